// The studio's inspector beside the matrix: quick instruments for the chosen cell or pad, the
// chosen cell's editor, the pad's trigger mode and choke group, the one-click swap and the way out.
import { ArrowLeftRight, Library, Zap } from "lucide-react";
import { CELL_CORNER_NAMES, cellAssignButtons, chokeGroupMessage, chokeGroups, instrumentPalette, triggerModes } from "./presetStudio";
import type { CellChange } from "./presetStudioState";
import { chip } from "./studioUi";
import type { PresetStudio } from "./usePresetStudio";

export interface StudioPadDetailsProps {
  studio: PresetStudio;
  onClose: () => void;
  onBrowseLibrary?: () => void;
}

export function StudioPadDetails({ studio, onClose, onBrowseLibrary }: StudioPadDetailsProps) {
  const { dispatch, slot, layer, P, k, group, say, swapWith, assign } = studio;
  const { working, pad, cell, scope } = studio.state;
  const editCell = (change: CellChange) => dispatch({ type: "cellEdited", change, now: Date.now() });
  return (
    <aside className="w-[300px] shrink-0 overflow-y-auto border-l border-[#2b3338] p-3 text-[11px] xl:w-[330px]">
      <div className="rounded-lg border border-[#2b3338] bg-[#1b2024] p-2">
        <p className="m-0 flex items-center gap-1 font-bold">
          Quick Instruments <span className="rounded bg-[#76c7a2]/20 px-1 text-[9px] text-[#76c7a2]">NO BOUNDS</span>
        </p>
        <p className="m-0 mt-1 text-[10px] text-[#89938c]">
          {"Target: "}
          <span className="text-[#f2c14e]">{`P${P} → Cell L${k} (${CELL_CORNER_NAMES[cell]})`}</span>
        </p>
        <div className="mt-1.5 flex gap-1">
          <button type="button" aria-pressed={scope === "layer"} onClick={() => dispatch({ type: "scopeChosen", scope: "layer" })} className={`${chip} ${scope === "layer" ? "!border-[#f2c14e]" : ""}`}>
            {`Cell L${k}`}
          </button>
          <button
            type="button"
            aria-pressed={scope === "entire-pad"}
            onClick={() => dispatch({ type: "scopeChosen", scope: "entire-pad" })}
            className={`${chip} ${scope === "entire-pad" ? "!border-[#f2c14e]" : ""}`}
          >
            {`All 4 in P${P}`}
          </button>
        </div>
        <div className="mt-1.5 flex flex-wrap gap-1">
          {instrumentPalette.map((entry) => (
            <button key={entry.id} type="button" title={entry.label} onClick={() => assign(entry.id)} className={chip}>
              {entry.label.split(" ")[0]}
            </button>
          ))}
        </div>
      </div>

      {slot && layer ? (
        <div className="mt-2 rounded-lg border border-[#2b3338] bg-[#1b2024] p-2">
          <p className="m-0 flex items-center gap-2 font-bold">
            {`Pad ${P} · Cell L${k}`}
            <span className="text-[10px] font-normal text-[#89938c]">{`MIDI #${slot.gm_note}`}</span>
          </p>
          <p className="m-0 mt-0.5 text-[9px] text-[#89938c]">MPC OS 3.10 Architecture: 4 independent layers per pad, zero restrictions.</p>
          <p className="m-0 mt-2 text-[10px] font-bold text-[#d9d5cc]">{`Rectangle Cell L${k} Studio`}</p>
          <p className="m-0 mt-1 text-[10px] text-[#89938c]">{`1-Click Assign to Rectangle L${k}:`}</p>
          <div className="mt-1 flex flex-wrap gap-1">
            {cellAssignButtons.map((entry) => (
              <button
                key={entry.id}
                type="button"
                onClick={() => {
                  dispatch({ type: "instrumentAssigned", id: entry.id, scope: "layer", now: Date.now() });
                  say(`✓ Assigned ${entry.id} to Pad ${P} → Cell L${k}!`);
                }}
                className={chip}
              >
                {entry.label}
              </button>
            ))}
          </div>
          <label className="mt-2 block">
            <span className="text-[10px] text-[#89938c]">Rectangle Role / Name:</span>
            <input
              value={layer.role}
              onChange={(event) => editCell({ kind: "patch", patch: { role: event.target.value } })}
              className="mt-0.5 w-full rounded-md border border-[#39434a] bg-[#20272b] px-2 py-1 text-[11px] text-[#f4f0e7]"
            />
          </label>
          <label className="mt-1.5 block">
            <span className="text-[10px] text-[#89938c]">Sample Match Keywords:</span>
            <input
              value={layer.keyword_hint ?? ""}
              placeholder="e.g. 808, sub, shaker, vocal..."
              onChange={(event) => editCell({ kind: "patch", patch: { keyword_hint: event.target.value } })}
              className="mt-0.5 w-full rounded-md border border-[#39434a] bg-[#20272b] px-2 py-1 text-[11px] text-[#f4f0e7]"
            />
          </label>
          <div className="mt-1.5 flex gap-1">
            <button type="button" onClick={() => editCell({ kind: "toggle" })} className={chip}>
              {layer.active ? "● Active Cell" : "○ Muted Cell"}
            </button>
            <button
              type="button"
              onClick={() => {
                dispatch({ type: "cellCleared", now: Date.now() });
                say(`Cleared Pad ${P} Cell L${k} to Empty.`);
              }}
              className={chip}
            >
              Clear to Empty
            </button>
          </div>
          <p className="m-0 mt-2 text-[10px] text-[#d9d5cc]" data-testid="velocity-range">{`Velocity Range: ${layer.vel_start}–${layer.vel_end}`}</p>
          <div className="mt-1 flex gap-1">
            {(
              [
                ["0-127", 0, 127],
                ["Soft", 0, 63],
                ["Hard", 64, 127],
              ] as const
            ).map(([label, start, end]) => (
              <button key={label} type="button" onClick={() => editCell({ kind: "patch", patch: { vel_start: start, vel_end: end } })} className={chip}>
                {label}
              </button>
            ))}
          </div>
          <input
            type="range"
            min={0}
            max={127}
            aria-label="Velocity start"
            value={layer.vel_start}
            onChange={(event) => editCell({ kind: "velocityStart", value: Number(event.target.value) })}
            className="mt-1 w-full"
          />
          <input
            type="range"
            min={0}
            max={127}
            aria-label="Velocity end"
            value={layer.vel_end}
            onChange={(event) => editCell({ kind: "velocityEnd", value: Number(event.target.value) })}
            className="w-full"
          />
        </div>
      ) : null}

      {slot ? (
        <div className="mt-2 rounded-lg border border-[#2b3338] bg-[#1b2024] p-2">
          <p className="m-0 font-bold">{`Pad ${P} Hardware Trigger Mode:`}</p>
          <div className="mt-1 grid grid-cols-2 gap-1">
            {triggerModes.map((mode) => {
              const current = (slot.play_mode || "simultaneous") === mode.id;
              return (
                <button
                  key={mode.id}
                  type="button"
                  title={mode.description}
                  aria-pressed={current}
                  onClick={() => dispatch({ type: "slotFieldSet", field: "play_mode", value: mode.id, now: Date.now() })}
                  className={`${chip} ${current ? "!border-[#f2c14e] !text-[#f2c14e]" : ""}`}
                >
                  {mode.label}
                </button>
              );
            })}
          </div>
          <p className="m-0 mt-2 font-bold">
            {" MPC Choke Group"} <span className="font-normal text-[#89938c]">{group > 0 ? `Group ${group}` : "Off (Poly)"}</span>
          </p>
          <div className="mt-1 flex flex-wrap gap-1">
            {chokeGroups.map((entry) => (
              <button
                key={entry.id}
                type="button"
                title={entry.description}
                aria-pressed={group === entry.id}
                onClick={() => {
                  dispatch({ type: "slotFieldSet", field: "mute_group", value: entry.id, now: Date.now() });
                  say(chokeGroupMessage(P, entry.id));
                }}
                className={`${chip} ${group === entry.id ? "!border-[#f2c14e] !text-[#f2c14e]" : ""}`}
              >
                {entry.label}
              </button>
            ))}
          </div>
          <div className="mt-2 flex flex-col gap-1">
            <button
              type="button"
              onClick={() => {
                dispatch({ type: "roundRobinSet", now: Date.now() });
                say(`⚡ Configured Pad ${P} with 4-Layer Round-Robin Cycle for Standalone MPC Live 3!`);
              }}
              className={chip}
            >
              <Zap className="mr-1 inline h-3 w-3" aria-hidden="true" />
              ⚡ Auto Round-Robin 4-Layer <span className="rounded bg-[#39434a] px-1 text-[9px]">Cycle</span>
            </button>
            <button
              type="button"
              onClick={() => {
                dispatch({ type: "velocitiesSplit", now: Date.now() });
                say(`Auto-split velocities (0-31, 32-63, 64-95, 96-127) on Pad ${P}!`, "success", 3000);
              }}
              className={chip}
            >
              ⚡ Auto-Split 4 Velocities <span className="rounded bg-[#39434a] px-1 text-[9px]">0-127</span>
            </button>
          </div>
        </div>
      ) : null}

      <div className="mt-2 rounded-lg border border-[#2b3338] bg-[#1b2024] p-2">
        <p className="m-0 flex items-center gap-1 font-bold">
          <ArrowLeftRight className="h-3.5 w-3.5" aria-hidden="true" /> 1-Click Swap
        </p>
        <p className="m-0 mt-1 text-[10px] text-[#89938c]">{`Swap all sounds and settings on Pad ${P} with another pad:`}</p>
        <label className="mt-1 block">
          <span className="sr-only">{`Swap Entire Pad ${P}`}</span>
          <select
            aria-label={`Swap Entire Pad ${P}`}
            value=""
            onChange={(event) => {
              if (event.target.value !== "") swapWith(Number(event.target.value));
            }}
            className="w-full rounded-md border border-[#39434a] bg-[#20272b] px-2 py-1 text-[11px] text-[#f4f0e7]"
          >
            <option value="">{`Swap Entire Pad ${P}`}</option>
            {working.slots.map((other, index) =>
              index === pad ? null : (
                <option key={index} value={index}>
                  {`P${index + 1} (${other.category})`}
                </option>
              ),
            )}
          </select>
        </label>
      </div>

      <button
        type="button"
        onClick={() => {
          onClose();
          onBrowseLibrary?.();
        }}
        className="primary-action mt-3 w-full"
      >
        {onBrowseLibrary ? <Library className="h-4 w-4" aria-hidden="true" /> : null}
        {`Done · Exit to ${onBrowseLibrary ? "Library" : "Studio"}`}
      </button>
      {onBrowseLibrary ? (
        <button
          type="button"
          onClick={() => {
            onClose();
            onBrowseLibrary();
          }}
          className={`${chip} mt-2 w-full`}
        >
          Browse Library
        </button>
      ) : null}
    </aside>
  );
}
