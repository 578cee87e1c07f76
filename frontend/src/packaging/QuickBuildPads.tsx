import { useState } from "react";
import { RotateCw, Scissors } from "lucide-react";
import { tileColour, type TileColour } from "./quickBuildRules";
import type { QuickBuild } from "./useQuickBuild";
import type { QuickPads } from "./useQuickPads";

const TILE_ACCENTS: Readonly<Record<TileColour, string>> = {
  red: "bg-[#e0644f]",
  amber: "bg-[#f29e4c]",
  rose: "bg-[#f07396]",
  blue: "bg-[#69a8f5]",
  yellow: "bg-[#f2cb58]",
  cyan: "bg-[#5fd0d8]",
  purple: "bg-[#b48cf2]",
  green: "bg-[#76c7a2]",
};

// Physical MPC order: pad 1 sits bottom left.
const GRID_ORDER = [12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3];

// The 16 shown pads as tiles: tap to hear, regenerate, extract a transient for the pad, or drop a
// file on it to replace and polish its sound.
export function QuickBuildPads({ quick, pads }: { quick: QuickBuild; pads: QuickPads }) {
  const { state, dispatch, pads: shown } = quick;
  const { soundingPad, selectedPad, swapping } = state;
  const [dragPad, setDragPad] = useState<number | null>(null);
  return (
    <div className="mt-3 grid grid-cols-4 gap-2" data-testid="quick-pads">
      {GRID_ORDER.map((position) => {
        const sample = shown[position];
        if (!sample) return <div key={position} className="rounded-lg border border-dashed border-[#2b3338]" />;
        const padNumber = position + 1;
        const category = sample.instrument_category || "Percussion";
        const sounding = soundingPad === position;
        const dragged = dragPad === position;
        return (
          <div
            key={position}
            data-pad={padNumber}
            className={`relative flex min-h-[118px] min-w-0 flex-col overflow-hidden rounded-lg border ${
              sounding ? "border-[#f2c14e] bg-[#f2c14e]/15" : selectedPad === position ? "border-[#ed7b79] bg-[#20272b]" : "border-[#39434a] bg-[#20272b]"
            }`}
            onDragOver={(event) => {
              event.preventDefault();
              setDragPad(position);
            }}
            onDragLeave={() => setDragPad((current) => (current === position ? null : current))}
            onDrop={(event) => {
                  setDragPad(null);
                  void pads.dropOnPad(event, position);
                }}
          >
            <i className={`absolute inset-x-0 top-0 h-[3px] ${TILE_ACCENTS[tileColour(category)]}`} />
            <div className="flex items-center gap-1 px-2 pt-2">
              <span className="text-[9px] font-bold text-[#89938c]">{`PAD ${padNumber}`}</span>
              <button
                type="button"
                aria-label={`Regenerate pad ${padNumber}`}
                title="Regenerate this pad while the groove keeps playing"
                disabled={swapping !== null}
                onClick={() => void pads.regeneratePad(position)}
                className="ml-auto inline-flex h-6 w-6 items-center justify-center rounded border border-[#39434a] bg-transparent text-[#d9d5cc] disabled:opacity-35"
              >
                <RotateCw className={`h-3 w-3 ${swapping === position ? "animate-spin" : ""}`} aria-hidden="true" />
              </button>
              <button
                type="button"
                aria-label={`Extract transient for pad ${padNumber}`}
                title="Extract transient from loop for this pad"
                onClick={() => {
                  dispatch({ type: "padSelected", position });
                  dispatch({ type: "dialog", dialog: "slicer", open: true });
                }}
                className="inline-flex h-6 w-6 items-center justify-center rounded border border-[#39434a] bg-transparent text-[#d9d5cc]"
              >
                <Scissors className="h-3 w-3" aria-hidden="true" />
              </button>
            </div>
            <button
              type="button"
              className="flex min-w-0 flex-1 flex-col items-start gap-0.5 border-0 bg-transparent px-2 pb-2 pt-1 text-left"
              title={sample.filepath}
              onClick={() => pads.playPad(position)}
            >
              <span className="text-[9px] font-bold uppercase tracking-wider text-[#aab3b7]">{category}</span>
              <span className="w-full break-all text-[11px] font-semibold leading-tight text-[#f4f0e7]" data-testid="pad-name">
                {sample.name}
              </span>
              <span className="w-full break-words text-[9px] leading-snug text-[#89938c]">{sample.dsp_notes}</span>
              <span className="mt-auto text-[9px] font-bold tracking-wider text-[#ed7b79]">{sounding ? "PLAYING..." : "TAP TO HEAR"}</span>
            </button>
            {dragged ? (
              <div className="pointer-events-none absolute inset-0 flex flex-col items-center justify-center gap-0.5 bg-[#132a1f]/95 p-2 text-center">
                <strong className="text-[11px] text-[#76c7a2]">DROP FILE</strong>
                <span className="text-[11px] font-semibold text-[#f4f0e7]">Replace &amp; Enhance</span>
                <span className="text-[9px] text-[#b1e3cb]">Drop audio to apply DSP polish</span>
                <span className="text-[9px] font-bold text-[#76c7a2]">RELEASE</span>
              </div>
            ) : null}
          </div>
        );
      })}
    </div>
  );
}
