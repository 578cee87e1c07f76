// The studio's catalog of presets, filtered by platform, with a new custom layout; folded, it is a
// narrow button that unfolds it.
import { PanelLeftClose, PanelLeftOpen, Plus } from "lucide-react";
import { PlatformBadge } from "./PresetSelector";
import { filterPresets, presetPlatformFilters } from "./presetStudio";
import { chip } from "./studioUi";
import type { PresetStudio } from "./usePresetStudio";

export function StudioCatalog({ studio }: { studio: PresetStudio }) {
  const { dispatch, say } = studio;
  const { sidebarOpen, presets, filter, working, activeId } = studio.state;
  if (sidebarOpen) {
    return (
      <aside className="flex w-[210px] shrink-0 flex-col overflow-y-auto border-r border-[#2b3338] p-3 xl:w-[230px]">
        <div className="flex items-center gap-1">
          <p className="m-0 text-[11px] font-bold">{`Presets (${presets.length})`}</p>
          <span className="flex-1" />
          <button
            type="button"
            title="Create new custom layout"
            aria-label="Create new custom layout"
            onClick={() => {
              dispatch({ type: "presetCreated", now: Date.now() });
              say("Created new custom layout. Adjust any square and click Save!");
            }}
            className={chip}
          >
            <Plus className="h-3.5 w-3.5" aria-hidden="true" />
          </button>
          <button type="button" aria-label="Collapse presets" onClick={() => dispatch({ type: "sidebarToggled", open: false })} className={chip}>
            <PanelLeftClose className="h-3.5 w-3.5" aria-hidden="true" />
          </button>
        </div>
        <div className="mt-2 flex flex-wrap gap-1">
          {presetPlatformFilters.map((entry) => (
            <button
              key={entry.id}
              type="button"
              aria-pressed={filter === entry.id}
              onClick={() => dispatch({ type: "filterChosen", filter: entry.id })}
              className={`rounded px-1.5 py-0.5 text-[9px] ${filter === entry.id ? "bg-[#f2c14e] text-[#15191c]" : "bg-[#20272b] text-[#aab3b7]"}`}
            >
              {entry.label}
            </button>
          ))}
        </div>
        <div className="mt-2 flex flex-col gap-1.5" data-testid="studio-preset-list">
          {filterPresets(presets, filter).map((preset) => (
            <button
              key={`${preset.id}-${preset.is_builtin}`}
              type="button"
              onClick={() => dispatch({ type: "presetChosen", preset })}
              className={`rounded-lg border p-2 text-left ${preset.id === working.id ? "border-[#f2c14e] bg-[#f2c14e]/10" : "border-[#2b3338] bg-[#1b2024]"}`}
            >
              <span className="block text-[11px] font-semibold text-[#f4f0e7]">{preset.name}</span>
              <span className="mt-0.5 flex items-center gap-1">
                <PlatformBadge platform={preset.platform} />
                {preset.id === activeId ? <span className="text-[9px] text-[#f2c14e]"> Active Default</span> : null}
              </span>
              <span className="mt-0.5 block text-[9px] leading-snug text-[#89938c]">{preset.description}</span>
            </button>
          ))}
        </div>
      </aside>
    );
  }
  return (
    <button
      type="button"
      onClick={() => dispatch({ type: "sidebarToggled", open: true })}
      className="flex w-[34px] shrink-0 flex-col items-center gap-2 border-0 border-r border-[#2b3338] bg-transparent pt-3 text-[10px] text-[#aab3b7]"
    >
      <PanelLeftOpen className="h-4 w-4" aria-hidden="true" />
      <span className="[writing-mode:vertical-rl]">Presets Catalog</span>
    </button>
  );
}
