import { useEffect, useState } from "react";
import { Check, ChevronDown, Grid3x3 } from "lucide-react";
import { activatePadPreset, builtinPadPresets, loadPadPresets, type PadTopographyPreset } from "./padPresets";

const BADGES: Readonly<Record<string, { label: string; className: string }>> = {
  mpc: { label: "MPC", className: "bg-[#e0644f]/20 text-[#ff9a88]" },
  flstudio: { label: "FL STUDIO", className: "bg-[#e08a3c]/20 text-[#ffb56b]" },
  logic: { label: "LOGIC PRO", className: "bg-[#4f7fc0]/25 text-[#9cc3ff]" },
  live: { label: "LIVE", className: "bg-[#3cb7c9]/20 text-[#7fe3f0]" },
};
const OTHER_BADGE = { label: "PRESET", className: "bg-[#8e6bbf]/25 text-[#c8a8f5]" };

export function platformBadge(platform: string) {
  return BADGES[platform] ?? OTHER_BADGE;
}

export function PlatformBadge({ platform }: { platform: string }) {
  const badge = platformBadge(platform);
  return (
    <span className={`shrink-0 rounded px-1.5 py-0.5 text-[9px] font-bold tracking-wide ${badge.className}`} data-platform-badge={platform}>
      {badge.label}
    </span>
  );
}

export interface PresetSelectorProps {
  apiBaseUrl: string;
  activePreset: PadTopographyPreset;
  onPresetChanged: (preset: PadTopographyPreset) => void;
  onOpenStudioModal: () => void;
  compact?: boolean;
  className?: string;
}

export function PresetSelector({ apiBaseUrl, activePreset, onPresetChanged, onOpenStudioModal, compact, className }: PresetSelectorProps) {
  const [presets, setPresets] = useState<PadTopographyPreset[]>([...builtinPadPresets]);
  const [open, setOpen] = useState(false);

  useEffect(() => {
    let current = true;
    void loadPadPresets(apiBaseUrl).then((loaded) => {
      if (current) setPresets(loaded.presets);
    });
    return () => {
      current = false;
    };
  }, [apiBaseUrl]);

  const choose = async (preset: PadTopographyPreset) => {
    setOpen(false);
    await activatePadPreset(apiBaseUrl, preset.id);
    onPresetChanged(preset);
  };

  return (
    <div className={`relative flex flex-wrap items-center gap-2 ${className ?? ""}`} data-testid="preset-selector">
      <span className="text-[10px] font-bold tracking-wide text-[#89938c]">Pad Layout:</span>
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen((value) => !value)}
        className={`flex min-w-0 items-center gap-2 rounded-lg border border-[#39434a] bg-[#20272b] text-left text-[#f4f0e7] ${compact ? "px-2 py-1 text-[11px]" : "px-3 py-1.5 text-[12px]"}`}
      >
        <PlatformBadge platform={activePreset.platform} />
        <span className="truncate font-semibold" data-testid="preset-selector-name">
          {activePreset.name}
        </span>
        <ChevronDown className="h-3.5 w-3.5 shrink-0" aria-hidden="true" />
      </button>
      <button
        type="button"
        title="Customize 64-cell 4-layer instrument positions for MPC, FL Studio, Logic Pro, or create your own custom layout"
        onClick={onOpenStudioModal}
        className={`flex items-center gap-1.5 rounded-lg border border-[#f2c14e]/40 bg-[#f2c14e]/10 font-semibold text-[#f2c14e] ${compact ? "px-2 py-1 text-[11px]" : "px-3 py-1.5 text-[12px]"}`}
      >
        <Grid3x3 className="h-3.5 w-3.5" aria-hidden="true" />
        64-Cell Pad Studio
        <span className="rounded bg-[#f2c14e]/20 px-1 text-[9px]">4-Layer</span>
      </button>
      {open ? (
        <div
          role="menu"
          className="absolute left-0 top-full z-30 mt-1 max-h-[360px] w-[min(440px,90vw)] overflow-y-auto rounded-lg border border-[#39434a] bg-[#1b2024] p-2 shadow-xl"
        >
          <p className="m-0 px-2 py-1 text-[10px] font-bold tracking-wide text-[#89938c]">Select Pad Topography Preset</p>
          {presets.map((preset) => {
            const active = preset.id === activePreset.id;
            return (
              <button
                key={preset.id}
                type="button"
                role="menuitem"
                onClick={() => void choose(preset)}
                className={`flex w-full items-start gap-2 rounded-md px-2 py-2 text-left ${active ? "bg-[#f2c14e]/10" : "bg-transparent hover:bg-[#262e33]"}`}
              >
                <PlatformBadge platform={preset.platform} />
                <span className="min-w-0 flex-1">
                  <span className="block text-[12px] font-semibold text-[#f4f0e7]">{preset.name}</span>
                  <span className="block text-[10px] leading-snug text-[#89938c]">{preset.description}</span>
                </span>
                {active ? <Check className="h-4 w-4 shrink-0 text-[#f2c14e]" aria-label="Active" /> : null}
              </button>
            );
          })}
        </div>
      ) : null}
    </div>
  );
}
