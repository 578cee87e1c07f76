// The 16 pads of the kit, each with its four zones to audition and reshape: articulation badges,
// the polished mark, and the round buttons (four sounds, love, swap).
import type { ReactNode } from "react";
import { Files, Heart, Loader2, Shuffle } from "lucide-react";
import type { GeneratedKit } from "./generation";
import { fileStem, isPolishedPad, layerIndex, nextZoneArticulation, padColour, shownZoneArticulation } from "./kitEdits";
import { padEngine } from "./padEngine";
import type { KitResultsController } from "./useKitResults";

const QUADRANT_LABELS = ["Lower-Left: ", "Lower-Right: ", "Upper-Left: ", "Upper-Right: "];
const EMPTY_ZONE_NAMES = ["", "Open", "Mute", "Accent"];
// Zones as they sit on a pad: upper row over lower row.
const ZONE_ORDER = [2, 3, 0, 1];

export interface KitPadGridProps {
  results: KitResultsController;
  kit: GeneratedKit;
  decoded: ReadonlySet<string>;
  articulations: boolean;
}

export function KitPadGrid({ results, kit, decoded, articulations }: KitPadGridProps) {
  const { dispatch, pads, layers, pressPad, dragPad, cyclePad, loadFourSounds, love, swapPad, flashZone, playZone, setZoneArticulation } = results;
  const { arts, ratings, swapping, flash } = results.state;
  return (
    <div className="mt-3 grid grid-cols-4 gap-2" data-testid="kit-pads">
      {Array.from({ length: 16 }, (_, pad) => {
        const sample = pads[pad];
        if (!sample) return <div key={pad} className="min-h-[150px] rounded-xl border border-dashed border-[#2b3338]" />;
        const padArticulation = arts.pads[pad];
        const loved = ratings[sample.filepath] === 1;
        return (
          <div
            key={pad}
            data-pad={pad + 1}
            data-decoded={decoded.has(sample.filepath) ? "true" : "false"}
            title={sample.filepath}
            onPointerDown={(event) => pressPad(pad, event)}
            onPointerUp={() => padEngine.release(String(pad))}
            onPointerLeave={() => padEngine.release(String(pad))}
            onPointerMove={(event) => dragPad(pad, event)}
            className={`group relative flex min-w-0 select-none flex-col gap-1.5 overflow-hidden rounded-xl border p-2 ${padColour(sample.category_heuristic)}`}
          >
            {["left-1 top-1", "right-1 top-1", "bottom-1 left-1", "bottom-1 right-1"].map((corner) => (
              <i key={corner} className={`pointer-events-none absolute h-1 w-1 rounded-full bg-white/25 ${corner}`} aria-hidden="true" />
            ))}
            <span className="pointer-events-none absolute bottom-0 right-2 text-[44px] font-black leading-none text-white/[0.06]" aria-hidden="true">
              {pad + 1}
            </span>
            <div className="flex min-h-[22px] min-w-0 items-center gap-1 pr-[74px]">
              <button
                type="button"
                data-testid="pad-articulation"
                onPointerDown={(event) => event.stopPropagation()}
                onClick={() => cyclePad(pad)}
                title={
                  articulations
                    ? `Pad articulation: ${padArticulation || "Default"}. Click to cycle or set Off.`
                    : "Articulations are OFF (bypassed)"
                }
                className="min-w-0 truncate rounded bg-black/30 px-1.5 py-0.5 text-[9px] font-bold text-[#f4f0e7]"
              >
                {articulations ? padArticulation || "…" : "Off"}
              </button>
              {isPolishedPad(sample, kit) ? (
                <span className="shrink-0 text-[9px] text-[#f2c14e]" title="Polished studio sample (DSP Mastered)">
                  ✨ Polished
                </span>
              ) : null}
            </div>
            <div
              className={`absolute right-1.5 top-1.5 flex gap-1 transition-opacity focus-within:opacity-100 group-hover:opacity-100 ${swapping[pad] ? "opacity-100" : "opacity-0"}`}
            >
              <RoundButton label={`Load 4 Sounds onto Pad ${pad + 1}`} onClick={() => void loadFourSounds(pad)}>
                <Files className="h-3 w-3" aria-hidden="true" />
              </RoundButton>
              <RoundButton label="Love this sample! Use it more often." lit={loved} onClick={() => love(sample)}>
                <Heart className="h-3 w-3" fill={loved ? "currentColor" : "none"} aria-hidden="true" />
              </RoundButton>
              <RoundButton label="Swap All Sounds on Pad" disabled={swapping[pad] === true} onClick={() => void swapPad(pad)}>
                {swapping[pad] ? <Loader2 className="h-3 w-3 animate-spin" aria-hidden="true" /> : <Shuffle className="h-3 w-3" aria-hidden="true" />}
              </RoundButton>
            </div>
            <div className="grid grid-cols-2 gap-1">
              {ZONE_ORDER.map((quad) => {
                const layer = layers[layerIndex(pad, quad)];
                const shown = shownZoneArticulation(arts, pad, quad, articulations);
                const code = ["LL", "LR", "UL", "UR"][quad];
                const name = layers.length > 0 ? fileStem(layer?.filename || layer?.filepath) : quad === 0 ? fileStem(sample.filename || sample.filepath) : EMPTY_ZONE_NAMES[quad];
                const lit = flash?.pad === pad && flash.quad === quad;
                return (
                  <div
                    key={quad}
                    role="button"
                    tabIndex={0}
                    data-zone={code}
                    data-flash={lit ? "true" : "false"}
                    title={`${QUADRANT_LABELS[quad]}${shown} (Click to audition, click badge to cycle)`}
                    onPointerDown={(event) => event.stopPropagation()}
                    onPointerEnter={() => dispatch({ type: "zoneHovered", zone: { pad, quad } })}
                    onClick={() => {
                      flashZone(pad, quad, 200);
                      playZone(pad, quad, shown);
                    }}
                    onKeyDown={(event) => {
                      if (event.key !== "Enter" && event.key !== " ") return;
                      event.preventDefault();
                      flashZone(pad, quad, 200);
                      playZone(pad, quad, shown);
                    }}
                    className={`flex min-w-0 cursor-pointer flex-col gap-0.5 rounded-md border px-1.5 py-1 ${lit ? "border-[#f2c14e] bg-[#f2c14e]/25" : "border-white/10 bg-black/25 hover:border-white/25"}`}
                  >
                    <span className="flex min-w-0 items-center justify-between gap-1">
                      <span className="text-[8px] font-bold text-[#89938c]">{code}</span>
                      <button
                        type="button"
                        title={`Click to cycle articulation for ${code} quadrant`}
                        onClick={(event) => {
                          event.stopPropagation();
                          setZoneArticulation(pad, quad, nextZoneArticulation(shown));
                        }}
                        className="min-w-0 truncate rounded bg-white/10 px-1 text-[8px] font-semibold text-[#d9d5cc]"
                      >
                        {shown}
                      </button>
                    </span>
                    <span className="line-clamp-2 min-w-0 break-all text-[10px] leading-tight text-[#f4f0e7]">{name}</span>
                  </div>
                );
              })}
            </div>
          </div>
        );
      })}
    </div>
  );
}

function RoundButton({ label, onClick, disabled, lit, children }: { label: string; onClick: () => void; disabled?: boolean; lit?: boolean; children: ReactNode }) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      aria-pressed={lit === undefined ? undefined : lit}
      disabled={disabled}
      onPointerDown={(event) => event.stopPropagation()}
      onClick={onClick}
      className={`flex h-6 w-6 items-center justify-center rounded-full border disabled:cursor-not-allowed disabled:opacity-50 ${lit ? "border-rose-400 bg-rose-500/30 text-rose-300" : "border-white/20 bg-black/50 text-[#f4f0e7] hover:bg-black/70"}`}
    >
      {children}
    </button>
  );
}
