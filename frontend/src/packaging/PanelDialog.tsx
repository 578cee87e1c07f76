import type { ReactNode } from "react";
import { X } from "lucide-react";

// The overlay and frame of the packaging views' dialogs (agent, vault, suite bus).
export function PanelDialog({ label, onClose, children, wide = false }: { label: string; onClose: () => void; children: ReactNode; wide?: boolean }) {
  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-black/60 p-4" onClick={onClose}>
      <div
        role="dialog"
        aria-modal="true"
        aria-label={label}
        className={`relative max-h-[calc(100vh-32px)] w-full ${wide ? "max-w-[820px]" : "max-w-[620px]"} overflow-y-auto rounded-xl border border-[#2b3338] bg-[#161b1e] p-5 text-[#d9d5cc] shadow-2xl`}
        onClick={(event) => event.stopPropagation()}
      >
        <button
          type="button"
          aria-label="Close"
          className="absolute right-3 top-3 inline-flex h-7 w-7 items-center justify-center rounded-md border border-[#39434a] bg-transparent text-[#d9d5cc]"
          onClick={onClose}
        >
          <X className="h-3.5 w-3.5" aria-hidden="true" />
        </button>
        {children}
      </div>
    </div>
  );
}

export function Badge({ children, tone = "green" }: { children: ReactNode; tone?: "green" | "blue" | "yellow" }) {
  const colours = {
    green: "border-[#76c7a2]/50 text-[#76c7a2]",
    blue: "border-[#69a8f5]/50 text-[#69a8f5]",
    yellow: "border-[#f2cb58]/50 text-[#f2cb58]",
  }[tone];
  return <span className={`inline-block rounded border px-1.5 py-0.5 text-[9px] font-bold tracking-wider ${colours}`}>{children}</span>;
}
