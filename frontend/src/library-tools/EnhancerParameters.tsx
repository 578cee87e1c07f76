import type { ReactNode } from "react";
import type { EnhancerParams } from "./enhancerRules";
import type { ParameterTab } from "./enhancerState";
import { CARD } from "./enhancerUi";

type NumericKey = { [K in keyof EnhancerParams]-?: EnhancerParams[K] extends number | undefined ? K : never }[keyof EnhancerParams];

interface SliderSpec {
  key: NumericKey;
  label?: string;
  min: number;
  max: number;
  step: number;
  fallback?: number;
}

interface ControlSpec {
  group: "fix" | "sweeten";
  title: string;
  badge?: string;
  value: (settings: EnhancerParams) => string;
  sliders?: SliderSpec[];
  toggle?: boolean;
  description?: string;
}

const CONTROLS: ControlSpec[] = [
  {
    group: "fix",
    title: "Sub-Rumble High-Pass Filter",
    badge: "HPF",
    value: (s) => `${Math.round(s.highpass_freq)} Hz`,
    sliders: [{ key: "highpass_freq", min: 15, max: 60, step: 1 }],
    description: "Surgically cuts inaudible sub-sonic mud and DC offset below 30Hz, recovering up to +3dB mix headroom.",
  },
  {
    group: "fix",
    title: "Strict Mono Sub Guard (<120 Hz)",
    badge: "M/S ELLIPTICAL",
    value: (s) => (s.strict_mono_sub ? "● Active" : "○ Bypassed"),
    toggle: true,
    description:
      "Eliminates out-of-phase low-end stereo mud below 120Hz via a 4th-order Linkwitz-Riley Mid/Side elliptical filter. Sums sub energy to strict mono for club systems and phone speakers, while keeping stereo spread on mids and highs.",
  },
  {
    group: "fix",
    title: "Boxiness & Mud Notch Filter",
    badge: "CORRECTIVE EQ",
    value: (s) => `${Math.round(s.mud_freq)} Hz · -${s.mud_cut_db.toFixed(1)} dB`,
    sliders: [
      { key: "mud_freq", label: "Notch Center", min: 150, max: 500, step: 1 },
      { key: "mud_cut_db", label: "Cut Depth (dB)", min: 0, max: 6, step: 0.5 },
    ],
    description: "Carves out hollow cardboard boxiness, room resonances, and muddy lower-mid buildup (200-450Hz).",
  },
  {
    group: "fix",
    title: "Piercing Harshness Tamer",
    badge: "DE-HARSH",
    value: (s) => `${Math.round(s.harshness_freq ?? 3800)} Hz · -${(s.harshness_cut_db ?? 1.5).toFixed(1)} dB`,
    sliders: [
      { key: "harshness_freq", label: "Harshness Freq", min: 2500, max: 6000, step: 100, fallback: 3800 },
      { key: "harshness_cut_db", label: "Tame Cut (dB)", min: 0, max: 6, step: 0.5, fallback: 1.5 },
    ],
    description: "Tames abrasive clatter, aggressive hi-hat glare, and painful ear-piercing digital clipping resonances (2.5-5.5kHz).",
  },
  {
    group: "fix",
    title: "200 Hz Boxiness Shelf",
    value: (s) => `${s.eq_200hz.toFixed(1)} dB`,
    sliders: [{ key: "eq_200hz", min: -6, max: 2, step: 0.5 }],
  },
  {
    group: "sweeten",
    title: "Transient Attack Shaper",
    badge: "PUNCH",
    value: (s) => `+${s.transient_attack_boost.toFixed(1)} dB`,
    sliders: [{ key: "transient_attack_boost", min: 0, max: 5, step: 0.25 }],
    description: "Injects aggressive initial transient crack and slap to punch straight through dense productions.",
  },
  {
    group: "sweeten",
    title: "Analog Harmonic Saturation",
    badge: "WARMTH",
    value: (s) => `${Math.round(s.saturation_drive * 100)}% Drive`,
    sliders: [{ key: "saturation_drive", min: 0, max: 1, step: 0.05 }],
    description: "Enriches dry samples with vacuum tube even-harmonics or tape-style saturation warmth.",
  },
  {
    group: "sweeten",
    title: "Presence / Snap Boost",
    badge: "AIR",
    value: (s) => `+${s.presence_boost_db.toFixed(1)} dB`,
    sliders: [{ key: "presence_boost_db", min: 0, max: 5, step: 0.25 }],
    description: "Enhances high-frequency sizzle, snare wire snap, and expensive studio sheen.",
  },
  {
    group: "sweeten",
    title: "Lo-Fi Tape Wobble",
    badge: "VINTAGE",
    value: (s) => `${Math.round(s.wow_flutter * 100)}%`,
    sliders: [{ key: "wow_flutter", min: 0, max: 1, step: 0.05 }],
    description: "Vintage cassette motor wow & flutter modulation for lo-fi character.",
  },
];

// The chain's settings of the chosen vibe, as sliders and a toggle in two groups.
export function ParameterPanel({
  settings,
  tab,
  onTab,
  rendering,
  onChange,
}: {
  settings: EnhancerParams | null;
  tab: ParameterTab;
  onTab: (tab: ParameterTab) => void;
  rendering: boolean;
  onChange: <K extends keyof EnhancerParams>(key: K, value: EnhancerParams[K]) => void;
}) {
  const group = (which: "fix" | "sweeten", heading?: string): ReactNode => (
    <div className="flex flex-col gap-2">
      {heading ? <div className="mt-1 text-[11px] font-bold uppercase tracking-wide text-[#89938c]">{heading}</div> : null}
      {CONTROLS.filter((control) => control.group === which).map((control) => (
        <div key={control.title} className="rounded-md border border-white/10 bg-black/20 p-2" data-control={control.title}>
          <div className="flex flex-wrap items-center gap-1.5 text-[11px]">
            <span className="font-semibold">{control.title}</span>
            {control.badge ? <span className="rounded bg-white/10 px-1 text-[9px] font-bold">{control.badge}</span> : null}
            {control.toggle ? (
              <button
                type="button"
                className="ml-auto text-[11px] font-bold text-[#e6a176]"
                aria-pressed={settings!.strict_mono_sub === true}
                onClick={() => onChange("strict_mono_sub", !settings!.strict_mono_sub)}
              >
                {control.value(settings!)}
              </button>
            ) : (
              <span className="ml-auto font-mono text-[#e6a176]" data-testid="control-value">
                {control.value(settings!)}
              </span>
            )}
          </div>
          {control.sliders?.map((slider) => (
            <label key={slider.key} className="mt-1 flex items-center gap-2 text-[10px] text-[#aab3b7]">
              {slider.label ? <span className="w-24 shrink-0">{slider.label}</span> : null}
              <input
                type="range"
                className="min-w-0 flex-1 accent-[#e6a176]"
                min={slider.min}
                max={slider.max}
                step={slider.step}
                data-setting={slider.key}
                aria-label={slider.label ?? control.title}
                value={(settings![slider.key] as number | undefined) ?? slider.fallback ?? 0}
                onChange={(event) => onChange(slider.key, Number(event.target.value))}
              />
            </label>
          ))}
          {control.description ? <p className="m-0 mt-1 text-[10px] leading-snug text-[#89938c]">{control.description}</p> : null}
        </div>
      ))}
    </div>
  );

  return (
    <section className={CARD} data-testid="dsp-parameters">
      <div className="flex items-center justify-between gap-2">
        <span className="text-[12px] font-bold">Applied DSP Parameters</span>
        {rendering ? <span className="text-[10px] text-[#e6a176]">Rendering...</span> : null}
      </div>
      <p className="m-0 text-[10px] text-[#aab3b7]">Surgical corrective fixes (bad frequencies) &amp; analog color sweeteners</p>
      <div className="mt-2 flex gap-1" role="tablist">
        {(
          [
            ["fix", "FIX & CLEAN"],
            ["sweeten", "SWEETEN & PUNCH"],
            ["all", "ALL"],
          ] as const
        ).map(([id, label]) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} className={`rounded-md border px-2 py-1 text-[10px] font-bold ${tab === id ? "border-[#e6a176] text-[#e6a176]" : "border-white/15"}`} onClick={() => onTab(id)}>
            {label}
          </button>
        ))}
      </div>
      <div className="mt-2">
        {!settings ? (
          <p className="text-[11px] text-[#aab3b7]">Loading parameters...</p>
        ) : tab === "all" ? (
          <>
            {group("fix", "Problematic Frequency Filters (FIX)")}
            <div className="mt-3">{group("sweeten", "Punch & Color Sweeteners (SWEETEN)")}</div>
          </>
        ) : (
          group(tab)
        )}
      </div>
    </section>
  );
}
