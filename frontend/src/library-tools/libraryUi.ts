// Tailwind class strings shared by the sound library view's cards.
export const CARD = "rounded-xl border border-white/10 bg-[#1b1612] p-4";
export const BUTTON =
  "inline-flex items-center gap-1.5 rounded-md border border-white/15 bg-white/5 px-3 py-1.5 text-[12px] font-semibold text-[#f4f0e7] hover:bg-white/10 disabled:cursor-not-allowed disabled:opacity-50";
export const PRIMARY_BUTTON =
  "inline-flex items-center gap-1.5 rounded-md bg-[#e6a176] px-3 py-1.5 text-[12px] font-bold text-[#18130f] hover:bg-[#f0b48c] disabled:cursor-not-allowed disabled:opacity-50";
