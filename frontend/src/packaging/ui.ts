// Shared Tailwind class strings of the packaging views' small controls.
export const BUTTON =
  "inline-flex items-center justify-center gap-1.5 rounded-md border border-[#39434a] bg-[#1f262b] px-2.5 py-1.5 text-[11px] font-semibold text-[#d9d5cc] hover:border-[#69a8f5] disabled:cursor-not-allowed disabled:opacity-45";
export const ICON_BUTTON =
  "inline-flex h-7 w-7 shrink-0 items-center justify-center rounded-md border border-[#39434a] bg-[#1f262b] text-[#d9d5cc] hover:border-[#69a8f5] disabled:cursor-not-allowed disabled:opacity-35";
export const FIELD =
  "min-w-0 rounded-md border border-[#39434a] bg-[#14181b] px-2 py-1.5 text-[11px] text-[#f4f0e7] placeholder:text-[#6c767d]";
