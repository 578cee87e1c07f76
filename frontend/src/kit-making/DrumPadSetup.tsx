import { useEffect, useState } from "react";
import { ArrowRight, Grid3x3, Library, X } from "lucide-react";
import { activatePadPreset, builtinPadPresets, markPadSetupDone, type PadTopographyPreset } from "./padPresets";
import { PlatformBadge } from "./PresetSelector";

export interface DrumPadSetupProps {
  isOpen: boolean;
  onClose: () => void;
  apiBaseUrl: string;
  onContinueStandard: () => void;
  onCreateCustomPreset: () => void;
  onPresetSelected: (preset: PadTopographyPreset) => void;
  onBrowseLibrary?: () => void;
}

// The first-run dialog: the studio, the standard layout or a factory layout.
export function DrumPadSetup({
  isOpen,
  onClose,
  apiBaseUrl,
  onContinueStandard,
  onCreateCustomPreset,
  onPresetSelected,
  onBrowseLibrary,
}: DrumPadSetupProps) {
  const [chosen, setChosen] = useState("mpc-standard");
  const [remember, setRemember] = useState(true);

  const finishStandard = () => {
    if (remember) markPadSetupDone();
    onContinueStandard();
  };
  const finishCustom = () => {
    if (remember) markPadSetupDone();
    onCreateCustomPreset();
  };
  const browse = () => {
    if (remember) markPadSetupDone();
    onClose();
    if (onBrowseLibrary) onBrowseLibrary();
    else onContinueStandard();
  };
  const pick = async (preset: PadTopographyPreset) => {
    setChosen(preset.id);
    await activatePadPreset(apiBaseUrl, preset.id);
    onPresetSelected(preset);
  };

  useEffect(() => {
    if (!isOpen) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") finishStandard();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  if (!isOpen) return null;
  return (
    <div
      className="fixed inset-0 z-[200] flex items-center justify-center bg-black/70 p-4"
      onClick={(event) => {
        if (event.target === event.currentTarget) finishStandard();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="pad-setup-heading"
        className="relative max-h-[94vh] w-full max-w-[760px] overflow-y-auto rounded-2xl border border-[#39434a] bg-[#1b2024] p-6 text-[#f4f0e7] shadow-2xl"
      >
        <div className="flex items-start gap-3">
          <p className="m-0 text-[10px] font-bold uppercase tracking-[2px] text-[#f2c14e]">Drum Pad Setup</p>
          <span className="flex-1" />
          <button
            type="button"
            title="Skip setup and browse sound library directly"
            onClick={browse}
            className="flex items-center gap-1 rounded-md border border-[#39434a] bg-transparent px-2 py-1 text-[11px] text-[#d9d5cc]"
          >
            <Library className="h-3.5 w-3.5" aria-hidden="true" /> Browse Library
          </button>
          <button
            type="button"
            title="Close and continue with standard layout (Esc)"
            aria-label="Close"
            onClick={finishStandard}
            className="rounded-md border border-[#39434a] bg-transparent p-1 text-[#d9d5cc]"
          >
            <X className="h-4 w-4" aria-hidden="true" />
          </button>
        </div>
        <h2 id="pad-setup-heading" className="m-0 mt-3 text-[22px] font-extrabold leading-tight">
          How do you like your drum pads laid out?
        </h2>
        <p className="m-0 mt-2 text-[12px] leading-relaxed text-[#aab3b7]">
          Tessaloom matches generated samples to where you like each sound placed. Make your own custom preset, or click Next to continue
          with standard placement.
        </p>
        <div className="mt-5 grid gap-3 sm:grid-cols-2">
          <section className="rounded-xl border border-[#f2c14e]/40 bg-[#f2c14e]/5 p-4">
            <div className="flex items-center gap-2">
              <Grid3x3 className="h-4 w-4 text-[#f2c14e]" aria-hidden="true" />
              <h3 className="m-0 text-[14px] font-bold">Design My Custom Layout</h3>
              <span className="rounded bg-[#f2c14e]/20 px-1.5 text-[9px] font-bold text-[#f2c14e]">64-CELL</span>
            </div>
            <p className="m-0 mt-2 text-[11px] leading-relaxed text-[#aab3b7]">
              Decide exactly which pads hold your Kicks, Snares, 808 Sub-bass, Hi-Hats, Vocal Chops, and FX. Save your signature layout
              forever.
            </p>
            <button type="button" onClick={finishCustom} className="primary-action mt-3 !w-auto">
              Create first preset
            </button>
          </section>
          <section className="rounded-xl border border-[#39434a] bg-[#20272b] p-4">
            <h3 className="m-0 text-[14px] font-bold">Next: Continue with Hardware Standard</h3>
            <p className="m-0 mt-2 text-[11px] leading-relaxed text-[#aab3b7]">
              Canonical hardware placement: Pad 1 Kick, Pad 2 Snare, Pad 3 Clap, Pad 4 808 Sub, Pads 5-6 Hats, Pads 13-16 FX &amp; Stems.
            </p>
            <button
              type="button"
              onClick={finishStandard}
              className="mt-3 flex items-center gap-1 rounded-lg border border-[#39434a] bg-[#262e33] px-3 py-2 text-[12px] font-semibold text-[#f4f0e7]"
            >
              Next &amp; Continue <ArrowRight className="h-3.5 w-3.5" aria-hidden="true" />
            </button>
          </section>
        </div>
        <div className="mt-5">
          <p className="m-0 text-[11px] font-bold text-[#d9d5cc]">
            {" Or pick a factory DAW layout:"} <span className="font-normal text-[#89938c]">(Click to activate)</span>
          </p>
          <div className="mt-2 grid gap-2 sm:grid-cols-2">
            {builtinPadPresets.slice(0, 4).map((preset) => (
              <button
                key={preset.id}
                type="button"
                aria-pressed={chosen === preset.id}
                onClick={() => void pick(preset)}
                className={`flex items-center gap-2 rounded-lg border px-3 py-2 text-left text-[12px] ${chosen === preset.id ? "border-[#f2c14e] bg-[#f2c14e]/10" : "border-[#39434a] bg-[#20272b]"} text-[#f4f0e7]`}
              >
                <PlatformBadge platform={preset.platform} />
                <span className="min-w-0 truncate">{preset.name}</span>
              </button>
            ))}
          </div>
        </div>
        <label className="mt-5 flex items-center gap-2 text-[11px] text-[#aab3b7]">
          <input type="checkbox" checked={remember} onChange={(event) => setRemember(event.target.checked)} />
          Remember my choice (don't show on every launch)
        </label>
        <div className="mt-4 flex flex-wrap gap-2">
          <button
            type="button"
            title="Skip setup and go directly to browsing sound library"
            onClick={browse}
            className="rounded-lg border border-[#39434a] bg-transparent px-3 py-2 text-[12px] text-[#d9d5cc]"
          >
            Browse Sound Library
          </button>
          <button type="button" onClick={finishCustom} className="rounded-lg border border-[#f2c14e]/40 bg-transparent px-3 py-2 text-[12px] text-[#f2c14e]">
            Customize Layout (64-Cell)
          </button>
          <span className="flex-1" />
          <button type="button" onClick={finishStandard} className="primary-action !w-auto">
            Next: Continue to Tessaloom
          </button>
        </div>
      </div>
    </div>
  );
}
