// The kit generator's small building blocks and fixed choices, shared by its steps and the
// results step.
import type { ReactNode } from "react";
import type { CurationMode, KitMode } from "./generation";

export const PERCUSSION_SUGGESTIONS = [
  "Afro-Cuban Congas & Bongos",
  "Brazilian Samba Batucada",
  "West African Djembe Ensemble",
  "Latin Salsa Percussion",
  "Trap Perc Toolkit",
  "Dusty Foley & Found Percussion",
  "Reggaeton / Dembow Percs",
];
export const STANDARD_SUGGESTIONS = [
  "Boom Bap / Lofi",
  "Dynamic Soul / R&B",
  "Modern Trap / Drill",
  "Synthwave / Retro",
  "Raw Cratez / Vintage Sampling",
  "Dark Parallax / Cinematic",
  "Expressive Multi-Layer Kit",
];

export interface CurationCard {
  title: string;
  text: string;
  mode: CurationMode;
  max: number;
}

export const CURATION_CARDS: readonly CurationCard[] = [
  {
    title: "⚡ Short One-Shots (~2.0s)",
    text: "Strict one-shots only. Blocks loops & auto-truncates any sample over ~2s with a clean cosine fade.",
    mode: "short_one_shots",
    max: 2,
  },
  {
    title: "🎵 Extended Samples (≤8.0s)",
    text: "Allows longer vocal chops, chord swells, and sustained 808 tails up to 8 seconds.",
    mode: "extended_samples",
    max: 8,
  },
  {
    title: "✂️ Loops & Auto-Truncate (~2.0s)",
    text: "Targets loops & long stems and automatically chops them at the first transient to ~2s one-shots.",
    mode: "loops_and_truncate",
    max: 2,
  },
];

export const KIT_MODE_CARDS: readonly { mode: KitMode; title: string; text: string }[] = [
  { mode: "mpce_64", title: " 64-Zone MPCe Mode", text: "16 pads × 4 position-sensed quadrants (64 zones). Live III & MPC XL." },
  { mode: "clip_8x8", title: " 8×8 Clip Matrix", text: "64-slot performance matrix with Follow Actions & Row launch tempos." },
  { mode: "standard_16", title: " 16-Pad Classic Kit", text: "Universal 4×4 drum kit for One, X, Key, Live II, MPC Beats, Desktop." },
];

export const STEPS = ["Choose sounds", "Match a sample", "Play & export"];

export const digits = (value: number | undefined) => (value ?? 0).toLocaleString();

export function Card({
  selected,
  onClick,
  title,
  text,
  testId,
}: {
  selected: boolean;
  onClick: () => void;
  title: string;
  text: string;
  testId?: string;
}) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      data-testid={testId}
      onClick={onClick}
      className={`flex min-w-0 flex-col gap-1 rounded-lg border p-3 text-left ${selected ? "border-[#f2c14e] bg-[#f2c14e]/10" : "border-[#39434a] bg-[#20272b]"}`}
    >
      <strong className="text-[12px] text-[#f4f0e7]">{title}</strong>
      <span className="text-[10px] leading-snug text-[#aab3b7]">{text}</span>
    </button>
  );
}

export function Check({
  checked,
  onChange,
  label,
  text,
  disabled,
}: {
  checked: boolean;
  onChange: (value: boolean) => void;
  label: string;
  text: string;
  disabled?: boolean;
}) {
  return (
    <label className={`flex items-start gap-2 ${disabled ? "opacity-50" : ""}`}>
      <input type="checkbox" className="mt-0.5" checked={checked} disabled={disabled} onChange={(event) => onChange(event.target.checked)} />
      <span>
        <span className="block text-[12px] font-semibold text-[#f4f0e7]">{label}</span>
        <span className="block text-[10px] leading-snug text-[#89938c]">{text}</span>
      </span>
    </label>
  );
}

// The framed block every panel of the generator and its results sits in.
export function Panel({ children, className, testId }: { children: ReactNode; className?: string; testId?: string }) {
  return (
    <section className={`rounded-xl border border-[#2b3338] bg-[#1b2024] p-4 ${className ?? ""}`} data-testid={testId}>
      {children}
    </section>
  );
}
