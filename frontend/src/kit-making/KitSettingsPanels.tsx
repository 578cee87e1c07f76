// Step 1's settings of the kit to make: pad layout and kit type, the direction text with its
// switches, and how samples are curated and trimmed.
import type { Dispatch } from "react";
import { Cpu, Wand2 } from "lucide-react";
import { settingChanged, type GeneratorAction, type GeneratorState } from "./generatorState";
import { CURATION_CARDS, Card, Check, KIT_MODE_CARDS, PERCUSSION_SUGGESTIONS, Panel, STANDARD_SUGGESTIONS } from "./generatorUi";

interface SettingsProps {
  state: GeneratorState;
  dispatch: Dispatch<GeneratorAction>;
}

function LayoutDetails({ state, dispatch }: SettingsProps) {
  const { kitMode, kitType } = state;
  return (
    <details className="studio-advanced rounded-xl border border-[#2b3338] bg-[#1b2024] p-4">
      <summary>
        <strong className="text-[#f4f0e7]">Pad layout &amp; kit type </strong>
        <span>16 pads by default · more options</span>
      </summary>
      <div className="mt-3 flex flex-wrap items-center gap-2">
        <Cpu className="h-4 w-4 text-[#f2c14e]" aria-hidden="true" />
        <span className="text-[12px] font-bold text-[#f4f0e7]">MPC OS 3.10 Architecture Target</span>
        <span className="rounded bg-[#f2c14e]/15 px-1.5 text-[9px] text-[#f2c14e]">Native 3.10 Format</span>
      </div>
      <div className="mt-2 grid gap-2 sm:grid-cols-3">
        {KIT_MODE_CARDS.map((card) => (
          <Card key={card.mode} selected={kitMode === card.mode} onClick={() => dispatch({ type: "kitModeChosen", mode: card.mode })} title={card.title} text={card.text} testId={`kit-mode-${card.mode}`} />
        ))}
      </div>
      <div className="mt-2 grid gap-2 sm:grid-cols-2">
        <Card
          selected={kitType === "standard"}
          onClick={() => dispatch(settingChanged("kitType", "standard"))}
          title="Standard Drum Kit"
          text="Full 16-pad beat kit: kicks, snares, hats, percs — optionally bass, synths, vocals, and loops."
        />
        <Card
          selected={kitType === "percussion"}
          onClick={() => dispatch(settingChanged("kitType", "percussion"))}
          title="Percussion Kit"
          text="Hand-percussion ensemble: congas, bongos, shakers, tambs, cowbells, toms, rims, claps — max timbre variety, no kicks or melodic sounds."
        />
      </div>
    </details>
  );
}

function DirectionPanel({ state, dispatch, onArticulationsChange }: SettingsProps & { onArticulationsChange: (on: boolean) => void }) {
  const { strictMode, vibe, kitType, mpcLive3, articulations } = state;
  return (
    <Panel>
      <Check
        checked={strictMode}
        onChange={(on) => dispatch(settingChanged("strictMode", on))}
        label="Strict Kit Matching"
        text="Rejects generations with weak tonal compatibility or missing core drum roles."
      />
      <div className="mt-4">
        <label htmlFor="kit-direction" className="flex items-center gap-1 text-[13px] font-bold text-[#f4f0e7]">
          <Wand2 className="h-4 w-4 text-[#f2c14e]" aria-hidden="true" />
          {" Your kit direction"}
        </label>
        <p className="m-0 mt-0.5 text-[11px] text-[#89938c]">Describe the feel, texture and space you want your drums to have.</p>
        <textarea
          id="kit-direction"
          rows={4}
          value={vibe}
          placeholder="e.g. Grimy 90s Boom Bap with dusty vinyl kicks and soulful percussion..."
          onChange={(event) => dispatch(settingChanged("vibe", event.target.value))}
          className="mt-2 w-full resize-y rounded-lg border border-[#39434a] bg-[#20272b] p-3 text-[12px] text-[#f4f0e7]"
        />
        <div className="mt-2 flex flex-wrap gap-1.5">
          {(kitType === "percussion" ? PERCUSSION_SUGGESTIONS : STANDARD_SUGGESTIONS).map((text) => (
            <button key={text} type="button" onClick={() => dispatch(settingChanged("vibe", text))} className="rounded-full border border-[#39434a] bg-[#20272b] px-2.5 py-1 text-[10px] text-[#d9d5cc]">
              {text}
            </button>
          ))}
        </div>
      </div>
      <div className="mt-4 flex flex-col gap-3">
        <Check
          checked={mpcLive3}
          onChange={(on) => dispatch(settingChanged("mpcLive3", on))}
          label="Optimize for MPC Live III MPCe Pads"
          text="Enables 3D-sensing pad features: X/Y one-shot layer control, seamless sample blending across 3 velocity zones, and pressure-to-filter."
        />
        <Check
          checked={articulations}
          onChange={onArticulationsChange}
          label="Enable Pad & Quadrant Articulations"
          text="Applies dynamic velocity, filter, and pitch articulations across pad quadrants. Turn OFF to audition and export pure raw samples without artificial pitch shifts or filtering."
        />
      </div>
    </Panel>
  );
}

function CurationPanel({ state, dispatch }: SettingsProps) {
  const { curationMode, kitType, includeMelodic, includeLoops } = state;
  return (
    <Panel>
      <div className="flex flex-wrap items-center gap-2">
        <h3 className="m-0 text-[13px] font-bold text-[#f4f0e7]">Agent Sample Curation &amp; Length Mode</h3>
        <span className="rounded bg-[#76c7a2]/15 px-1.5 text-[9px] text-[#76c7a2]">Pre-Pad Anti-Clash &amp; Tail Trim Active</span>
      </div>
      <p className="m-0 mt-1 text-[11px] text-[#89938c]">
        Choose how the Agent Curator filters and trims samples before building the kit so pads never load unwanted long samples or clashing
        instruments.
      </p>
      <div className="mt-2 grid gap-2 sm:grid-cols-3">
        {CURATION_CARDS.map((card) => (
          <Card key={card.mode} selected={curationMode === card.mode} onClick={() => dispatch({ type: "curationChosen", mode: card.mode, maxDuration: card.max })} title={card.title} text={card.text} />
        ))}
      </div>
      <div className="mt-3">
        {kitType === "percussion" ? (
          <p className="m-0 text-[11px] text-[#aab3b7]">
            <strong className="text-[#f4f0e7]">Percussion Kit mode</strong>
            {" — the pool is limited to percussion-family one-shots (congas, bongos, shakers, tambourines, cowbells, toms, rims, claps…). Melodic and loop options don't apply."}
          </p>
        ) : (
          <div className="flex flex-col gap-3">
            <Check
              checked={includeMelodic}
              onChange={(on) => dispatch(settingChanged("includeMelodic", on))}
              label="Include Melodic Elements (Bass/Synth/Vocal)"
              text="Default is drum one-shots only (Kick, Snare, Hihat, Percussion). Enable this when you want tonal sounds and non-drum textures."
            />
            <Check
              checked={includeLoops}
              onChange={(on) => dispatch(settingChanged("includeLoops", on))}
              disabled={!includeMelodic}
              label="Include Long Samples / Loops"
              text="Only applies when melodic mode is enabled. When off, loops and long-form samples are excluded."
            />
          </div>
        )}
      </div>
    </Panel>
  );
}

export function KitSettingsPanels({ state, dispatch, onArticulationsChange }: SettingsProps & { onArticulationsChange: (on: boolean) => void }) {
  return (
    <>
      <LayoutDetails state={state} dispatch={dispatch} />

      <DirectionPanel state={state} dispatch={dispatch} onArticulationsChange={onArticulationsChange} />

      <CurationPanel state={state} dispatch={dispatch} />
    </>
  );
}
