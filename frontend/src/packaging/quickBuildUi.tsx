import type { ReactNode } from "react";

// Tailwind class strings and the heading shared by the quick build's steps.
export const CARD = "rounded-xl border border-[#2b3338] bg-[#1b2024] p-4";
export const PRIMARY =
  "inline-flex items-center justify-center gap-2 rounded-lg border-0 bg-[#ed7b79] px-4 py-2.5 text-[13px] font-bold text-[#1b1414] hover:bg-[#f29593] disabled:cursor-not-allowed disabled:opacity-45";

export function Heading({ children }: { children: ReactNode }) {
  return <h3 className="m-0 flex items-center gap-2 text-[14px] font-bold text-[#f4f0e7]">{children}</h3>;
}
