// The results step's view switch (16 pads, 8 × 8 matrix, clip matrix) and its tools: the duplicate
// audit, the loop slicer, articulations and note repeat.
import { Clapperboard, Copy, Grid3x3, LayoutGrid, Scissors, Sparkles } from "lucide-react";
import type { GridView } from "./kitEdits";
import { noteRepeatRates } from "./padEngine";
import { small, viewButton } from "./resultsUi";
import type { KitResultsController } from "./useKitResults";

export interface KitViewToolsProps {
  results: KitResultsController;
  view: GridView;
  clipOffered: boolean;
  onGridView: (view: GridView) => void;
  articulations: boolean;
  onArticulationsChange: (on: boolean) => void;
  noteRepeatTempo: number;
  setNoteRepeatTempo: (bpm: number) => void;
}

export function KitViewTools({ results, view, clipOffered, onGridView, articulations, onArticulationsChange, noteRepeatTempo, setNoteRepeatTempo }: KitViewToolsProps) {
  const { dispatch, regenerate, repeatMultiplier } = results;
  const { noteRepeat } = results.state;
  return (
    <>
      <div className="flex flex-wrap gap-2" role="group" aria-label="Kit view">
        <button type="button" aria-pressed={view === "mpce_16"} className={viewButton(view === "mpce_16")} onClick={() => onGridView("mpce_16")}>
          <LayoutGrid className="h-3.5 w-3.5" aria-hidden="true" />
          {" 16 MPCe Pads (4 Quadrants)"}
        </button>
        <button type="button" aria-pressed={view === "matrix_8x8"} className={viewButton(view === "matrix_8x8")} onClick={() => onGridView("matrix_8x8")}>
          <Grid3x3 className="h-3.5 w-3.5" aria-hidden="true" />
          {" 8×8 64-Zone Matrix"}
        </button>
        {clipOffered ? (
          <button type="button" aria-pressed={view === "clip_matrix"} className={viewButton(view === "clip_matrix")} onClick={() => onGridView("clip_matrix")}>
            <Clapperboard className="h-3.5 w-3.5" aria-hidden="true" />
            {" Clip Matrix & Follow Actions"}
          </button>
        ) : null}
      </div>

      <div className="mt-3 flex flex-wrap items-center gap-2" data-testid="kit-tools">
        <button type="button" className={small} title="Scan kit for duplicates and offer solutions to tweak them into new vibes" onClick={() => dispatch({ type: "detectiveToggled", open: true })}>
          <Copy className="h-3.5 w-3.5" aria-hidden="true" />
          {" Audit Duplicates & Re-Vibe"}
        </button>
        <button
          type="button"
          className={small}
          title="Extract single-shot transient from any drum loop or breakbeat and auto-tune to kit key"
          onClick={() => dispatch({ type: "slicerToggled", open: true })}
        >
          <Scissors className="h-3.5 w-3.5" aria-hidden="true" />
          {" Extract Transient from Loop"}
        </button>
        <button
          type="button"
          className={small}
          aria-pressed={articulations}
          title={
            articulations
              ? "Articulations are currently ON (pitch/filter dynamics active). Click to turn OFF."
              : "Articulations are currently OFF (pure raw audio). Click to turn ON."
          }
          onClick={() => onArticulationsChange(!articulations)}
        >
          {"Articulations: "}
          <span className={articulations ? "text-[#76c7a2]" : "text-[#e0a080]"}>{articulations ? "ON" : "OFF"}</span>
        </button>
        <button
          type="button"
          className={small}
          title={articulations ? "Re-roll a musically-sensible articulation for every pad and quadrant" : "Turn articulations ON and regenerate variations"}
          onClick={regenerate}
        >
          <Sparkles className="h-3.5 w-3.5" aria-hidden="true" />
          {" Regenerate Articulations"}
        </button>
        <label className="flex items-center gap-1 text-[11px] text-[#aab3b7]">
          Note repeat
          <select
            value={noteRepeat}
            onChange={(event) => dispatch({ type: "noteRepeatChosen", index: Number(event.target.value) })}
            className="rounded-md border border-[#39434a] bg-[#20272b] px-1.5 py-1 text-[11px] text-[#f4f0e7]"
          >
            {noteRepeatRates.map((rate, index) => (
              <option key={rate.label} value={index}>
                {rate.label}
              </option>
            ))}
          </select>
        </label>
        {repeatMultiplier !== 0 ? (
          <label className="flex items-center gap-1 text-[11px] text-[#aab3b7]">
            BPM
            <input
              type="number"
              min={40}
              max={200}
              value={noteRepeatTempo}
              onChange={(event) => {
                const value = Number.parseInt(event.target.value, 10);
                setNoteRepeatTempo(Number.isNaN(value) ? 90 : value);
              }}
              className="w-16 rounded-md border border-[#39434a] bg-[#20272b] px-1.5 py-1 text-[11px] text-[#f4f0e7]"
            />
          </label>
        ) : null}
      </div>
    </>
  );
}
