// The preset studio's small button style, shared by its bars and panels.
export const chip = "rounded-md border border-[#39434a] bg-[#20272b] px-2 py-1 text-[11px] text-[#e8e4da] hover:border-[#f2c14e]/60";
