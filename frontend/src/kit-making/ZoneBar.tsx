// The bar over the kit views: the hovered zone's articulation, file and edits (browse, swap,
// four sounds), or how to use the zones when none is hovered.
import { Files, FolderOpen, Shuffle, SkipForward } from "lucide-react";
import { ZONE_ARTICULATIONS, fileStem, nextZoneArticulation, padArticulationNames, shownZoneArticulation } from "./kitEdits";
import { small } from "./resultsUi";
import type { KitResultsController } from "./useKitResults";

const STANDARD_ROLES: readonly [string, string][] = [
  ["Body", "Body (Fundamental 0st)"],
  ["Open", "Open (Sizzle / Bright +2st)"],
  ["Ghost", "Ghost (Soft Mute -2st)"],
  ["Accent", "Accent (High Rim / Crack +4st)"],
  ["Mute", "Mute (Damped Choke -1st)"],
  ["Rim", "Rim (Sharp Transient +2st)"],
  ["Choke", "Choke (Tight Dry Hit 0st)"],
  ["Roll", "Roll (Dynamic Roll +1st)"],
  ["Sub", "Sub (Deep Low Weight -3st)"],
];

export function ZoneBar({ results, articulations }: { results: KitResultsController; articulations: boolean }) {
  const { pads, zoneSample, setZoneArticulation, browseIntoZone, swapZone, loadFourSounds } = results;
  const { hovered, arts } = results.state;
  const hoveredSample = hovered ? zoneSample(hovered.pad, hovered.quad) : undefined;
  const hoveredArticulation = hovered ? shownZoneArticulation(arts, hovered.pad, hovered.quad, articulations) : "";
  return (
    <div className="mt-3 rounded-lg border border-[#2b3338] bg-[#161b1e] px-3 py-2 text-[11px] text-[#aab3b7]" data-testid="zone-bar">
      {hovered ? (
        <div className="flex flex-wrap items-center gap-2">
          <strong className="text-[#f4f0e7]">{`Pad ${hovered.pad + 1}`}</strong>
          <span className="rounded bg-[#39434a] px-1.5 text-[10px] font-bold text-[#f4f0e7]">{["LL", "LR", "UL", "UR"][hovered.quad]}</span>
          <label className="flex items-center gap-1">
            Articulation:
            <select
              value={hoveredArticulation}
              disabled={!articulations}
              title="Set what articulation is on this quadrant of the pad"
              onChange={(event) => setZoneArticulation(hovered.pad, hovered.quad, event.target.value)}
              className="max-w-[220px] rounded-md border border-[#39434a] bg-[#20272b] px-1.5 py-1 text-[11px] text-[#f4f0e7]"
            >
              <option value="Off">Off (Raw Sample Audio)</option>
              <optgroup label="Standard Quadrant Roles">
                {STANDARD_ROLES.map(([value, label]) => (
                  <option key={value} value={value}>
                    {label}
                  </option>
                ))}
              </optgroup>
              <optgroup label="Instrument Articulations">
                {padArticulationNames(pads[hovered.pad])
                  .filter((name) => name !== "Off")
                  .map((name) => (
                    <option key={name} value={name}>
                      {name}
                    </option>
                  ))}
              </optgroup>
              {hoveredArticulation !== "Off" &&
              !ZONE_ARTICULATIONS.includes(hoveredArticulation as (typeof ZONE_ARTICULATIONS)[number]) &&
              !padArticulationNames(pads[hovered.pad]).includes(hoveredArticulation) ? (
                <option value={hoveredArticulation}>{hoveredArticulation}</option>
              ) : null}
            </select>
          </label>
          <button
            type="button"
            className={small}
            title="Cycle next articulation for this quadrant"
            disabled={!articulations}
            onClick={() => setZoneArticulation(hovered.pad, hovered.quad, nextZoneArticulation(hoveredArticulation))}
          >
            <SkipForward className="h-3.5 w-3.5" aria-hidden="true" />
            {" Next"}
          </button>
          <span className="min-w-0 max-w-[240px] truncate text-[#d9d5cc]" data-testid="zone-bar-file">
            {fileStem(hoveredSample?.filename || hoveredSample?.filepath)}
          </span>
          <span className="ml-auto flex flex-wrap gap-2">
            <button type="button" className={small} title="Browse audio file from computer to load into this zone" onClick={() => void browseIntoZone(hovered.pad, hovered.quad)}>
              <FolderOpen className="h-3.5 w-3.5" aria-hidden="true" />
              {" Browse File"}
            </button>
            <button
              type="button"
              className={small}
              title="Swap this specific zone's sound with another matching sound from library"
              onClick={() => void swapZone(hovered.pad, hovered.quad)}
            >
              <Shuffle className="h-3.5 w-3.5" aria-hidden="true" />
              {" Swap Sound"}
            </button>
            <button type="button" className={small} title="Select up to 4 audio files to load all 4 zones of this pad" onClick={() => void loadFourSounds(hovered.pad)}>
              <Files className="h-3.5 w-3.5" aria-hidden="true" />
              {" Load 4 Sounds"}
            </button>
          </span>
        </div>
      ) : (
        <div className="flex flex-wrap items-center justify-between gap-2">
          <span>Click any zone (UL, UR, LL, LR) to audition. Hover to set quadrant articulation, browse, or swap sounds.</span>
          <strong className={articulations ? "text-[#76c7a2]" : "text-[#e0a080]"}>
            {articulations ? "64-Zone MPCe Articulations Active" : "Articulations Bypassed (Raw Audio)"}
          </strong>
        </div>
      )}
    </div>
  );
}
