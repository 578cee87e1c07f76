// The studio's 16-pad matrix in hardware order, with the proximity macros above it. A pad shows
// its four cells (64-cell view) or its role (16-pad view); pads swap by drag and drop.
import type { DragEvent } from "react";
import { CELL_CORNERS, COLOUR_CLASSES, HARDWARE_PAD_ORDER, categoryColourKey, layerShortLabel } from "./presetStudio";
import { padLayers, padMuteGroup } from "./padPresets";
import { chip } from "./studioUi";
import type { PresetStudio } from "./usePresetStudio";

function StudioPad({ studio, padIndex }: { studio: PresetStudio; padIndex: number }) {
  const { dispatch, dropOn } = studio;
  const { working, pad, cell, view, dragOver } = studio.state;
  const padSlot = working.slots[padIndex];
  if (!padSlot) return null;
  const padLayerList = padLayers(padSlot);
  const activeCells = padLayerList.filter((entry) => entry.active);
  const padGroup = padMuteGroup(padSlot);
  const mode = padSlot.play_mode === "velocity" ? "VEL" : padSlot.play_mode === "roundrobin" ? "RR" : padSlot.play_mode === "random" ? "RND" : `${activeCells.length}L`;
  const selected = padIndex === pad;
  const dragProps = {
    draggable: true,
    onDragStart: () => dispatch({ type: "dragStarted", pad: padIndex }),
    onDragOver: (event: DragEvent) => {
      event.preventDefault();
      dispatch({ type: "draggedOver", pad: padIndex });
    },
    onDragLeave: () => dispatch({ type: "draggedOver", pad: null }),
    onDrop: (event: DragEvent) => {
      event.preventDefault();
      dropOn(padIndex);
      dispatch({ type: "dragEnded" });
    },
    onDragEnd: () => dispatch({ type: "dragEnded" }),
  };
  const frame = `rounded-lg border p-1.5 ${selected ? "border-[#f2c14e] bg-[#f2c14e]/10" : dragOver === padIndex ? "border-[#69a8f5]" : "border-[#39434a] bg-[#20272b]"}`;
  if (view === "16-pad") {
    return (
      <button
        type="button"
        data-pad={padIndex + 1}
        {...dragProps}
        onClick={() => dispatch({ type: "padChosen", pad: padIndex, cell: 0 })}
        className={`${frame} flex min-w-0 flex-col items-start gap-0.5 text-left text-[#f4f0e7]`}
      >
        <span className="flex w-full items-center gap-1 text-[10px] font-bold">
          {`Pad ${padIndex + 1}`}
          {padGroup > 0 ? <span className="rounded bg-[#e0644f]/25 px-1 text-[9px] text-[#ff9a88]">{`M${padGroup}`}</span> : null}
          <span className="ml-auto text-[9px] text-[#89938c]">{`#${padSlot.gm_note}`}</span>
        </span>
        <span className="w-full truncate text-[10px] text-[#d9d5cc]">{padSlot.role}</span>
        <span className="flex w-full items-center gap-1 text-[9px] text-[#89938c]">
          <i className={`inline-block h-2 w-2 rounded-full ${COLOUR_CLASSES[categoryColourKey(padSlot.category)]}`} />
          <span className="truncate">{padSlot.category}</span>
          <span className="ml-auto">{`${activeCells.length}/4 L`}</span>
        </span>
      </button>
    );
  }
  return (
    <div data-pad={padIndex + 1} {...dragProps} className={`${frame} flex min-w-0 flex-col gap-1`}>
      <div className="flex items-center gap-1 text-[9px] font-bold text-[#f4f0e7]">
        <span>{`P${padIndex + 1}`}</span>
        <span className="text-[#89938c]">{`#${padSlot.gm_note}`}</span>
        {padGroup > 0 ? (
          <span title={`MPC Choke Group ${padGroup}`} className="rounded bg-[#e0644f]/25 px-1 text-[#ff9a88]">
            {`M${padGroup}`}
          </span>
        ) : null}
        <span className="ml-auto rounded bg-[#39434a] px-1 text-[8px] text-[#d9d5cc]">{mode}</span>
      </div>
      <div className="grid grid-cols-2 gap-1">
        {padLayerList.map((entry, index) => {
          const label = layerShortLabel(entry);
          const title = entry.active
            ? `Pad ${padIndex + 1} · Cell L${index + 1} (${CELL_CORNERS[index]}) · ${entry.role} · ${entry.category}`
            : `Pad ${padIndex + 1} · Cell L${index + 1} (${CELL_CORNERS[index]}) · Empty (Click to assign any instrument)`;
          const chosen = selected && index === cell;
          return (
            <button
              key={index}
              type="button"
              title={title}
              data-cell={`${padIndex + 1}-${index + 1}`}
              onClick={() => dispatch({ type: "padChosen", pad: padIndex, cell: index })}
              className={`flex min-w-0 items-center gap-1 rounded px-1 py-0.5 text-left text-[9px] ${chosen ? "bg-[#f2c14e]/25 text-[#fff3c4]" : entry.active ? "bg-[#262e33] text-[#d9d5cc]" : "bg-[#1b2024] text-[#5d6a72]"}`}
            >
              <span className="text-[8px] text-[#89938c]">{`L${index + 1}`}</span>
              <i className={`inline-block h-1.5 w-1.5 shrink-0 rounded-full ${entry.active ? COLOUR_CLASSES[categoryColourKey(entry.category)] : "bg-[#39434a]"}`} />
              <span className="truncate">{label}</span>
            </button>
          );
        })}
      </div>
      <button
        type="button"
        onClick={() => dispatch({ type: "padChosen", pad: padIndex })}
        className="flex min-w-0 items-center gap-1 bg-transparent p-0 text-left text-[9px] text-[#89938c]"
      >
        <span className="truncate">{activeCells.length > 0 ? activeCells.map(layerShortLabel).join("·") : padSlot.role}</span>
        <span className="ml-auto shrink-0">{`${activeCells.length}/4`}</span>
      </button>
    </div>
  );
}

export function StudioMatrix({ studio }: { studio: PresetStudio }) {
  const { dispatch, say } = studio;
  const { view } = studio.state;
  return (
    <main className="min-w-0 flex-1 overflow-y-auto p-3">
      <div className="flex flex-wrap items-center gap-2">
        <span className="text-[10px] font-bold text-[#89938c]">Proximity Macros:</span>
        <button
          type="button"
          className={chip}
          onClick={() => {
            dispatch({ type: "macroApplied", macro: "808-next-to-kick", now: Date.now() });
            say("⚡ Proximity Set: Pad 1 Kick & Pad 2 808 Sub-Bass side-by-side!");
          }}
        >
          ⚡ 808 Next to Kick (P1 Kick + P2 808)
        </button>
        <button
          type="button"
          className={chip}
          onClick={() => {
            dispatch({ type: "macroApplied", macro: "cluster-hats", now: Date.now() });
            say("⚡ Clustered Closed Hat (P5), Open Hat (P6), Shaker (P7), and Conga (P8) in Row 2!");
          }}
        >
          ⚡ Cluster Hats &amp; Shakers (P5-P8)
        </button>
        <button
          type="button"
          className={chip}
          onClick={() => {
            dispatch({ type: "macroApplied", macro: "classic-mpc", now: Date.now() });
            say("⚡ Classic MPC 4-Pad Anchor: P1 Kick, P2 Snare, P3 Clap, P4 808!");
          }}
        >
          Classic MPC (P1-P4)
        </button>
      </div>
      <div className="mt-3 flex flex-wrap items-baseline gap-2">
        <h3 className="m-0 text-[13px] font-bold">16-Pad Topography Matrix</h3>
        <span className="text-[10px] text-[#89938c]">Drag &amp; Drop pads to swap · Click any rectangle to edit</span>
        <span className="ml-auto text-[10px] text-[#aab3b7]">
          {view === "64-cell" ? "64 Quadrant Cells (4 Rectangles Per Pad)" : "16-Pad Standard"}
        </span>
      </div>
      <div className="mt-2 grid grid-cols-4 gap-2" data-testid="studio-matrix">
        {HARDWARE_PAD_ORDER.map((index) => (
          <StudioPad key={index} studio={studio} padIndex={index} />
        ))}
      </div>
    </main>
  );
}
