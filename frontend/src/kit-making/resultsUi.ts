// Class names shared by the results step's panels and tools.
export const small =
  "inline-flex items-center gap-1 rounded-md border border-[#39434a] bg-[#262e33] px-2.5 py-1.5 text-[11px] font-semibold text-[#f4f0e7] hover:bg-[#2f383e] disabled:cursor-not-allowed disabled:opacity-50";
export const tile = "flex min-w-0 flex-col gap-0.5 rounded-lg border border-[#2b3338] bg-[#20272b] px-3 py-2";

export function viewButton(active: boolean): string {
  return `inline-flex items-center gap-1 rounded-lg border px-3 py-1.5 text-[11px] font-semibold ${active ? "border-[#f2c14e] bg-[#f2c14e]/15 text-[#f2c14e]" : "border-[#39434a] bg-transparent text-[#d9d5cc]"}`;
}
