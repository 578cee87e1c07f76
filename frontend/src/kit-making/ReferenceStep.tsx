// Step 2 of the kit generator: what was found, an optional tonal reference (N PITCH) and the
// folder the kit is written into.
import type { Dispatch } from "react";
import { ArrowLeft, Wand2 } from "lucide-react";
import { settingChanged, type GeneratorAction, type GeneratorState } from "./generatorState";
import { Panel, digits } from "./generatorUi";

export interface ReferenceStepProps {
  state: GeneratorState;
  dispatch: Dispatch<GeneratorAction>;
  onBrowseOutput: () => Promise<void>;
  onGenerate: () => Promise<void>;
}

export function ReferenceStep({ state, dispatch, onBrowseOutput, onGenerate }: ReferenceStepProps) {
  const { summary, useLibrary, figures, message, kitType, nPitchSample, outputDir } = state;
  // Drums are matched to the reference, so kicks and hats are never one.
  const eligibleReferences = state.scanned.filter((sample) => sample.category_heuristic !== "Kick" && sample.category_heuristic !== "Hihat").slice(0, 50);
  return (
    <div className="flex flex-col gap-4" data-testid="generator-step-2">
      {summary ? (
        <Panel>
          {useLibrary ? (
            <div className="flex flex-wrap gap-6 text-[12px] text-[#aab3b7]" data-testid="scan-summary">
              <strong className="w-full text-[13px] text-[#f4f0e7]">Library Mode Active</strong>
              <span>
                Total in Library <strong className="text-[#f4f0e7]">{digits(summary.uniqueSamples)}</strong>
              </span>
              <span>
                {"Anti-Repetition "}
                <strong className="text-[#76c7a2]">{`ON — ${digits(figures?.fresh_count)} fresh sounds`}</strong>
              </span>
            </div>
          ) : (
            <div className="flex flex-wrap gap-6 text-[12px] text-[#aab3b7]" data-testid="scan-summary">
              <strong className="w-full text-[13px] text-[#f4f0e7]">Scan Summary</strong>
              <span>
                Folders Selected <strong className="text-[#f4f0e7]">{summary.totalFolders}</strong>
              </span>
              <span>
                Folders Scanned <strong className="text-[#f4f0e7]">{summary.successfulFolders}</strong>
              </span>
              <span>
                Folders Failed <strong className="text-[#f4f0e7]">{summary.failedFolders}</strong>
              </span>
              <span>
                Unique Samples <strong className="text-[#f4f0e7]" data-testid="unique-samples">{summary.uniqueSamples}</strong>
              </span>
            </div>
          )}
          {message ? <p className="m-0 mt-2 text-[11px] text-[#e0a080]" data-testid="folder-message">{message}</p> : null}
        </Panel>
      ) : null}

      <Panel>
        {kitType === "percussion" ? (
          <>
            <h3 className="m-0 text-[13px] font-bold text-[#f4f0e7]">Percussion Kit Mode</h3>
            <p className="m-0 mt-1 text-[11px] text-[#aab3b7]">
              N PITCH tonal matching is skipped — the AI focuses on covering 6+ distinct percussion timbres (lows, mids, highs) instead.
            </p>
          </>
        ) : (
          <>
            <h3 className="m-0 flex items-center gap-2 text-[13px] font-bold text-[#f4f0e7]">
              {"N PITCH MODE "}
              <span className="rounded bg-[#39434a] px-1.5 text-[9px] font-normal text-[#d9d5cc]">Optional</span>
            </h3>
            <p className="m-0 mt-1 text-[11px] text-[#aab3b7]">
              Each sample's key has been estimated. Choose a foundational melodic loop or 808 and the AI will pick drums that sit in key with
              it.
            </p>
            {eligibleReferences.length === 0 ? (
              <p className="m-0 mt-2 text-[11px] text-[#89938c]">
                No eligible melodic samples found in your library. Add Bass, Synth, Loop, or Vocal sounds to use N PITCH mode.
              </p>
            ) : (
              <ul className="custom-scrollbar m-0 mt-2 flex max-h-[240px] list-none flex-col gap-1 overflow-y-auto p-0">
                {eligibleReferences.map((sample) => (
                  <li key={sample.filepath}>
                    <button
                      type="button"
                      aria-pressed={nPitchSample === sample.filepath}
                      onClick={() => dispatch({ type: "referenceToggled", filepath: sample.filepath })}
                      className={`flex w-full items-center gap-3 rounded-md border px-2 py-1.5 text-left text-[11px] ${nPitchSample === sample.filepath ? "border-[#f2c14e] bg-[#f2c14e]/10" : "border-transparent bg-[#20272b]"} text-[#d9d5cc]`}
                    >
                      <span className="min-w-0 flex-1 truncate">{sample.filename}</span>
                      <span className="text-[#89938c]">{`BPM: ${sample.bpm ? sample.bpm : "--"}`}</span>
                      <span className="text-[#89938c]">{`Key: ${sample.note}`}</span>
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </>
        )}
      </Panel>

      <Panel>
        <label htmlFor="output-dir" className="text-[13px] font-bold text-[#f4f0e7]">
          {" Output Location"}
        </label>
        <div className="mt-2 flex gap-2">
          <input
            id="output-dir"
            value={outputDir}
            placeholder="Defaults to Music/MPC/Expansions"
            onChange={(event) => dispatch(settingChanged("outputDir", event.target.value))}
            className="min-w-0 flex-1 rounded-md border border-[#39434a] bg-[#20272b] px-3 py-1.5 text-[12px] text-[#f4f0e7]"
          />
          <button type="button" onClick={() => void onBrowseOutput()} className="rounded-md border border-[#39434a] bg-[#262e33] px-3 py-1.5 text-[12px] text-[#f4f0e7]">
            {" Browse"}
          </button>
        </div>
      </Panel>

      <div className="flex justify-between">
        <button type="button" onClick={() => dispatch({ type: "stepChosen", step: 1 })} className="flex items-center gap-1 rounded-lg border border-[#39434a] bg-transparent px-3 py-2 text-[12px] text-[#d9d5cc]">
          <ArrowLeft className="h-3.5 w-3.5" aria-hidden="true" /> Back
        </button>
        <button type="button" className="primary-action !w-auto" onClick={() => void onGenerate()}>
          <Wand2 className="h-4 w-4" aria-hidden="true" />
          {" Construct AI Kit"}
        </button>
      </div>
    </div>
  );
}
