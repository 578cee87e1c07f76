// The studio's preset bar: the working preset's name, target platform and notes, and its actions
// (save, set as the active default, duplicate, delete) with the status line.
import { Copy, Save, Star, Trash2 } from "lucide-react";
import { duplicatePreset, targetPlatforms } from "./presetStudio";
import { chip } from "./studioUi";
import type { PresetStudio } from "./usePresetStudio";

export function StudioPresetBar({ studio }: { studio: PresetStudio }) {
  const { state, dispatch, isActiveDefault, say, save, activate, remove } = studio;
  const { working, status } = state;
  return (
    <>
      <div className="flex flex-wrap items-center gap-2 border-b border-[#2b3338] px-4 py-2 text-[11px]">
        <label className="flex items-center gap-1">
          <span className="text-[#89938c]">Preset:</span>
          <input
            aria-label="Preset name"
            value={working.name}
            onChange={(event) => dispatch({ type: "fieldEdited", field: "name", value: event.target.value, now: Date.now() })}
            className="w-[220px] rounded-md border border-[#39434a] bg-[#20272b] px-2 py-1 text-[12px] text-[#f4f0e7]"
          />
        </label>
        <label className="flex items-center gap-1">
          <span className="text-[#89938c]">Target:</span>
          <select
            aria-label="Target platform"
            value={working.platform}
            onChange={(event) => dispatch({ type: "fieldEdited", field: "platform", value: event.target.value, now: Date.now() })}
            className="rounded-md border border-[#39434a] bg-[#20272b] px-2 py-1 text-[12px] text-[#f4f0e7]"
          >
            {targetPlatforms.map((entry) => (
              <option key={entry.id} value={entry.id}>
                {entry.label}
              </option>
            ))}
          </select>
        </label>
        <label className="flex min-w-[200px] flex-1 items-center gap-1">
          <span className="text-[#89938c]">Notes:</span>
          <input
            aria-label="Preset notes"
            value={working.description}
            placeholder="e.g. 4-layer MPC drum program with custom sound layering..."
            onChange={(event) => dispatch({ type: "fieldEdited", field: "description", value: event.target.value, now: Date.now() })}
            className="min-w-0 flex-1 rounded-md border border-[#39434a] bg-[#20272b] px-2 py-1 text-[12px] text-[#f4f0e7]"
          />
        </label>
        <span className={`text-[10px] ${working.is_builtin ? "text-[#f2c14e]" : "text-[#76c7a2]"}`} data-testid="studio-preset-kind">
          {working.is_builtin ? "⚡ Built-in Template (Edits auto-fork to Custom)" : "✓ Custom User Layout (Fully Editable)"}
        </span>
      </div>

      <div className="flex flex-wrap items-center gap-2 border-b border-[#2b3338] px-4 py-2">
        <button type="button" onClick={() => void save()} className="primary-action !w-auto !py-1.5 text-[12px]">
          <Save className="h-3.5 w-3.5" aria-hidden="true" /> Save 64-Cell Layout
        </button>
        <button type="button" onClick={() => void activate()} className={chip} disabled={isActiveDefault}>
          <Star className="mr-1 inline h-3.5 w-3.5" aria-hidden="true" />
          {isActiveDefault ? "Active Default Layout" : "Set as Active Default"}
        </button>
        <button
          type="button"
          onClick={() => {
            const copy = duplicatePreset(working);
            dispatch({ type: "presetDuplicated", copy });
            say(`Duplicated as "${copy.name}". Click Save to persist!`);
          }}
          className={chip}
        >
          <Copy className="mr-1 inline h-3.5 w-3.5" aria-hidden="true" />
          Duplicate
        </button>
        {!working.is_builtin ? (
          <button type="button" onClick={() => void remove()} className={`${chip} !text-[#ff9a88]`}>
            <Trash2 className="mr-1 inline h-3.5 w-3.5" aria-hidden="true" />
            Delete
          </button>
        ) : null}
        {status ? (
          <p role="status" className={`m-0 text-[11px] ${status.kind === "error" ? "text-[#ff9a88]" : "text-[#76c7a2]"}`} data-testid="studio-status">
            {status.text}
          </p>
        ) : null}
      </div>
    </>
  );
}
