import { X } from "lucide-react";
import type { PadTopographyPreset } from "./padPresets";
import { StudioCatalog } from "./StudioCatalog";
import { StudioPadDetails } from "./StudioPadDetails";
import { StudioMatrix } from "./StudioMatrix";
import { StudioPresetBar } from "./StudioPresetBar";
import { chip } from "./studioUi";
import { usePresetStudio } from "./usePresetStudio";

export interface PresetStudioProps {
  isOpen: boolean;
  onClose: () => void;
  apiBaseUrl: string;
  onPresetActivated?: (preset: PadTopographyPreset) => void;
  onBrowseLibrary?: () => void;
}

// The full-screen editor of pad layouts: 16 pads × 4 cells. Its state is one reducer
// (`usePresetStudio`); the preset bar, catalog, matrix and inspector are components of their own.
export function PresetStudio(props: PresetStudioProps) {
  const { isOpen, onClose, onBrowseLibrary } = props;
  const studio = usePresetStudio(props);
  const { dispatch } = studio;
  const { view } = studio.state;

  if (!isOpen) return null;

  return (
    <div
      className="fixed inset-0 z-[200] flex items-stretch justify-center bg-black/75 p-3"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="preset-studio-title"
        className="flex w-full max-w-[1400px] flex-col overflow-hidden rounded-2xl border border-[#39434a] bg-[#15191c] text-[#f4f0e7] shadow-2xl"
      >
        <header className="flex flex-wrap items-center gap-3 border-b border-[#2b3338] px-4 py-3">
          <div className="min-w-0">
            <h2 id="preset-studio-title" className="m-0 text-[16px] font-extrabold">
              Pad Topography Preset Studio{" "}
              <span className="ml-1 rounded bg-[#f2c14e]/15 px-1.5 py-0.5 align-middle text-[9px] font-bold tracking-wide text-[#f2c14e]">
                64-CELL UNRESTRICTED ARCHITECTURE
              </span>
            </h2>
            <p className="m-0 mt-0.5 text-[10px] text-[#89938c]">
              Each square contains 4 rectangle cells · Assign any instrument to any cell · Zero rules, zero bounds
            </p>
          </div>
          <span className="flex-1" />
          <div className="flex rounded-lg border border-[#39434a] p-0.5" role="group" aria-label="Matrix view">
            {(["64-cell", "16-pad"] as const).map((entry) => (
              <button
                key={entry}
                type="button"
                aria-pressed={view === entry}
                onClick={() => dispatch({ type: "viewChosen", view: entry })}
                className={`rounded-md px-2 py-1 text-[11px] ${view === entry ? "bg-[#f2c14e] text-[#15191c]" : "bg-transparent text-[#d9d5cc]"}`}
              >
                {entry === "64-cell" ? "64-Cell" : "16-Pad"}
              </button>
            ))}
          </div>
          <button type="button" onClick={onClose} className={chip}>
            Exit to Studio
          </button>
          <button type="button" aria-label="Close" onClick={onClose} className={chip}>
            <X className="h-4 w-4" aria-hidden="true" />
          </button>
        </header>

        <StudioPresetBar studio={studio} />

        <div className="flex min-h-0 flex-1 overflow-hidden">
          <StudioCatalog studio={studio} />

          <StudioMatrix studio={studio} />

          <StudioPadDetails studio={studio} onClose={onClose} onBrowseLibrary={onBrowseLibrary} />
        </div>
      </div>
    </div>
  );
}
