import { useMemo } from "react";
import { RotateCw, ShieldCheck } from "lucide-react";
import { GroovePlayer } from "../kit-making/GroovePlayer";
import { MidiBar } from "../kit-making/midiInput";
import { PresetSelector } from "../kit-making/PresetSelector";
import { WaveformView } from "../library-tools/WaveformView";
import { QuickBuildPads } from "./QuickBuildPads";
import { ROOT_NOTE_CHOICES, grooveStyleHint, harmonicMatch, showsKeygroupPanel, type QuickKit } from "./quickBuildRules";
import { CARD, PRIMARY } from "./quickBuildUi";
import { BUTTON, FIELD } from "./ui";
import type { QuickBuild } from "./useQuickBuild";
import { GROOVE_FLASH_MS, type QuickPads } from "./useQuickPads";

// Step 2: the built kit's summary and cohesion report, then the pad rack: layout, MIDI, groove,
// the 16 pads, the selected pad's waveform and (for an 808) its keygroup, and the way on.
export function QuickBuildPlay({ quick, pads, kit, apiBaseUrl }: { quick: QuickBuild; pads: QuickPads; kit: QuickKit; apiBaseUrl: string }) {
  const { state, dispatch } = quick;
  const { preset, layoutWrite, swapMessage, soundingPad, selectedPad, rootNote, glideMs, keygroupBusy, keygroupMessage } = state;
  const { selectedSample } = pads;
  const grooveSamples = useMemo(() => quick.pads.map((sample) => ({ filepath: sample.filepath, category_heuristic: sample.instrument_category })), [quick.pads]);
  return (
    <div className="flex flex-col gap-4" data-testid="quick-step-play">
      <KitSummary quick={quick} kit={kit} />
      <section className={CARD}>
        <div className="flex flex-wrap items-center gap-2">
          <ShieldCheck className="h-4 w-4 text-[#76c7a2]" aria-hidden="true" />
          <strong className="text-[13px] text-[#f4f0e7]">MPC Pad Audition Rack (Pristine Mastered WAVs)</strong>
          <span className="rounded bg-[#20272b] px-1.5 py-0.5 text-[10px] text-[#aab3b7]">
            {kit.kit_mode === "mpce_64" ? "Mode: 64-Zone 4-Quadrant Mode" : "Mode: 16-Pad Standard"}
          </span>
          <button type="button" className={`${BUTTON} ml-auto`} onClick={() => dispatch({ type: "dialog", dialog: "detective", open: true })}>
            Audit Kit Duplicates &amp; Re-Vibe
          </button>
        </div>
        <PresetSelector
          className="my-3"
          apiBaseUrl={apiBaseUrl}
          activePreset={preset}
          onPresetChanged={quick.changePreset}
          onOpenStudioModal={() => dispatch({ type: "dialog", dialog: "studio", open: true })}
          compact
        />
        {layoutWrite ? (
          <p
            className={`m-0 mb-3 break-words rounded-md px-3 py-2 text-[11px] ${
              layoutWrite.status === "failed" ? "bg-[#2a1416] text-[#f3b5b3]" : "bg-[#132a1f] text-[#b1e3cb]"
            }`}
            role={layoutWrite.status === "failed" ? "alert" : "status"}
            data-testid="layout-write"
            data-state={layoutWrite.status}
          >
            {layoutWrite.text}
          </p>
        ) : null}
        <MidiBar midi={pads.midi} className="mb-3" />
        <GroovePlayer
          samples={grooveSamples}
          styleHint={grooveStyleHint(kit.genre_id || state.genreId, kit.kick_style_name ?? "")}
          onPadTriggered={(pad) => pads.light(pad, GROOVE_FLASH_MS)}
          compact
        />
        {swapMessage ? (
          <p className="m-0 mt-3 rounded-md bg-[#2a1416] px-3 py-2 text-[11px] text-[#f3b5b3]" role="alert" data-testid="swap-message">
            {swapMessage}
          </p>
        ) : null}
        <QuickBuildPads quick={quick} pads={pads} />
        {selectedSample ? (
          <div className="mt-3">
            <WaveformView
              filepath={selectedSample.filepath}
              isPlaying={soundingPad === selectedPad}
              label={`Pad ${selectedPad + 1}: ${selectedSample.name ?? ""} (${selectedSample.instrument_category || "Percussion"})`}
            />
          </div>
        ) : null}
        {showsKeygroupPanel(selectedSample) ? (
          <div className="mt-3 flex flex-col gap-2 rounded-lg border border-[#69a8f5]/40 bg-[#141c24] p-3" data-testid="keygroup-panel">
            <div className="flex flex-wrap items-end gap-3">
              <label className="flex flex-col gap-1 text-[10px] text-[#a9c8ee]">
                Root Note
                <select className={FIELD} value={rootNote} onChange={(event) => dispatch({ type: "keygroup", change: { rootNote: Number(event.target.value) } })}>
                  {ROOT_NOTE_CHOICES.map(([value, label]) => (
                    <option key={value} value={value}>
                      {label}
                    </option>
                  ))}
                </select>
              </label>
              <label className="flex flex-col gap-1 text-[10px] text-[#a9c8ee]">
                {`Glide ${glideMs}ms`}
                <input type="range" min={10} max={200} value={glideMs} onChange={(event) => dispatch({ type: "keygroup", change: { glideMs: Number(event.target.value) } })} />
              </label>
              <button type="button" className={BUTTON} disabled={keygroupBusy} onClick={() => void pads.exportKeygroup()}>
                Export as Tuned 808 Keygroup
              </button>
            </div>
            {keygroupMessage ? (
              <p className="m-0 break-all text-[11px] text-[#b1e3cb]" role="status" data-testid="keygroup-message">
                {keygroupMessage}
              </p>
            ) : null}
          </div>
        ) : null}
        <div className="mt-4 flex flex-wrap gap-2">
          <button type="button" className={BUTTON} onClick={() => dispatch({ type: "step", step: 1 })}>
            ← Back to Style Options
          </button>
          <button type="button" className={`${PRIMARY} ml-auto`} onClick={() => dispatch({ type: "step", step: 3 })}>
            Proceed to Expansion Builder &amp; AI Artwork ➔
          </button>
        </div>
      </section>
    </div>
  );
}

// The kit's name and make, and the engine's account of its tonal and low-end cohesion.
function KitSummary({ quick, kit }: { quick: QuickBuild; kit: QuickKit }) {
  const { dispatch, genreName } = quick;
  const quality = kit.quality_report ?? null;
  return (
    <section className={CARD}>
      <div className="flex flex-wrap items-start gap-3">
        <div className="min-w-0 flex-1">
          <h3 className="m-0 break-words text-[15px] font-bold text-[#f4f0e7]" data-testid="quick-kit-title">
            {`Kit Created & Polished: ${kit.kit_name} (${kit.genre_name ?? genreName})`}
          </h3>
          <p className="m-0 mt-1 text-[11px] text-[#89938c]">
            {`${kit.samples.length} pristine audio samples engineered with ${kit.kick_style_name ?? ""} foundation. Tap any pad to audition.`}
          </p>
        </div>
        <button type="button" className={BUTTON} onClick={() => dispatch({ type: "step", step: 1 })}>
          <RotateCw className="h-3.5 w-3.5" aria-hidden="true" /> Re-roll Kit
        </button>
        <button type="button" className={BUTTON} onClick={() => dispatch({ type: "step", step: 3 })}>
          Expansion &amp; Artwork ➔
        </button>
      </div>
      {quality ? (
        <div className="mt-3 rounded-lg border border-[#2b3338] bg-[#161b1e] p-3" data-testid="quick-quality">
          <div className="flex flex-wrap items-center gap-2">
            <strong className="text-[12px] text-[#f4f0e7]">Acoustic &amp; Harmonic Cohesion</strong>
            <span
              className={`rounded border px-1.5 py-0.5 text-[9px] font-bold ${quality.kick_808_decoupled ? "border-[#76c7a2]/50 text-[#76c7a2]" : "border-[#f2cb58]/50 text-[#f2cb58]"}`}
            >
              {quality.kick_808_decoupled ? "🛡️ Sub Collision Guard: Decoupled" : "⚠️ Sub Frequency Overlap"}
            </span>
          </div>
          <div className="mt-2 grid grid-cols-2 gap-2 md:grid-cols-4">
            {(
              [
                ["Kit Root Key", quality.tonal_root_note || "Natural"],
                ["Harmonic Match", harmonicMatch(quality.tonal_compatibility_ratio)],
                ["Tonal Elements", String(quality.tonal_total ?? 0)],
                ["Tonal Clashes", String(quality.tonal_clashes?.length ?? 0)],
              ] as const
            ).map(([label, value]) => (
              <div key={label} className="rounded-md bg-[#20272b] px-2 py-1.5">
                <span className="block text-[9px] text-[#89938c]">{label}</span>
                <strong className="block text-[13px] text-[#f4f0e7]">{value}</strong>
              </div>
            ))}
          </div>
          {quality.collision_guard_notes ? <p className="m-0 mt-2 text-[10px] text-[#aab3b7]">{quality.collision_guard_notes}</p> : null}
        </div>
      ) : null}
    </section>
  );
}
