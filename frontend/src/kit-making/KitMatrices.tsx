// The kit's other two views: the 8 × 8 matrix of its 64 zones and the clip matrix of a kit made
// for clip launching.
import type { GeneratedKit } from "./generation";
import { clipRows, matrixCells, padColour } from "./kitEdits";
import { padEngine, playProfile, quadrantExpression } from "./padEngine";

export function ZoneMatrix({ kit, articulations }: { kit: GeneratedKit; articulations: boolean }) {
  return (
    <div className="mt-3 grid grid-cols-8 gap-1" data-testid="zone-matrix">
      {matrixCells(kit).map((cell) => (
        <button
          key={cell.position}
          type="button"
          title={cell.title}
          data-cell={cell.position + 1}
          onClick={() => {
            if (!cell.filepath) return;
            void padEngine.hit(
              cell.filepath,
              quadrantExpression(cell.quadrant, null, articulations),
              playProfile(cell.sample?.category_heuristic, cell.sample?.perc_type),
              undefined,
              articulations,
            );
          }}
          className={`flex min-w-0 flex-col items-start gap-0.5 rounded-md border px-1.5 py-1 text-left ${padColour(cell.sample?.category_heuristic)}`}
        >
          <span className="flex w-full justify-between text-[8px] font-bold text-[#89938c]">
            <span>{`P${cell.pad}`}</span>
            <span>{cell.code}</span>
          </span>
          <span className="w-full truncate text-[10px] text-[#f4f0e7]">{cell.name}</span>
        </button>
      ))}
    </div>
  );
}

export function ClipMatrix({ kit, articulations }: { kit: GeneratedKit; articulations: boolean }) {
  return (
    <div className="mt-3" data-testid="clip-matrix">
      <div className="flex flex-wrap items-baseline justify-between gap-2">
        <strong className="text-[12px] text-[#f4f0e7]">MPC OS 3.10 Clip Matrix (8 Tracks × 8 Scenes)</strong>
        <span className="text-[10px] text-[#76c7a2]">Legato Active • 1-Bar Quantize</span>
      </div>
      <div className="mt-2 flex flex-col gap-1">
        {clipRows(kit).map((row) => (
          <div key={row.name} className="grid grid-cols-[112px_repeat(8,minmax(0,1fr))] gap-1" data-testid="clip-row">
            <div className="flex min-w-0 flex-col justify-center rounded-md bg-[#20272b] px-1.5 py-1">
              <strong className="text-[10px] text-[#f4f0e7]">{row.name}</strong>
              <span className="text-[8px] leading-tight text-[#89938c]">{row.info}</span>
            </div>
            {row.clips.map((clip) => (
              <button
                key={clip.track}
                type="button"
                title={clip.title}
                onClick={() => {
                  if (!clip.filepath) return;
                  void padEngine.hit(clip.filepath, { velocity: 0.9, filter: 1 }, playProfile(clip.category), undefined, articulations);
                }}
                className={`min-w-0 truncate rounded-md border px-1.5 py-1.5 text-left text-[10px] text-[#f4f0e7] ${padColour(clip.category)}`}
              >
                {clip.name}
              </button>
            ))}
          </div>
        ))}
      </div>
    </div>
  );
}
