import { Pause, Play } from "lucide-react";
import { SPECTRUM_BANDS, decibels, spectrumBarHeight, type SampleMetrics } from "./enhancerRules";
import type { NamingFields } from "./enhancerState";
import { BUTTON, CARD, PRIMARY_BUTTON } from "./enhancerUi";
import type { Enhancer } from "./useEnhancer";
import { WaveformView } from "./WaveformView";

// A and B of the auditioned file, played at matched loudness when asked, with the side's waveform.
export function AuditionCompare({ enhancer }: { enhancer: Enhancer }) {
  const { state, dispatch, playSide, pause } = enhancer;
  const { matchedRms, side, playing, enhancedPath, currentFile } = state;
  const waveformPath = side === "B" && enhancedPath ? enhancedPath : currentFile;
  return (
    <section className={CARD} data-testid="audition-compare">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <span className="text-[12px] font-bold">Audition Compare</span>
        <label className="flex items-center gap-1 text-[11px]">
          <input type="checkbox" checked={matchedRms} onChange={(event) => dispatch({ type: "matchedRms", matched: event.target.checked })} /> Matched RMS
        </label>
      </div>
      <div className="mt-2 flex flex-wrap gap-1.5">
        {(["A", "B"] as const).map((which) => (
          <button
            key={which}
            type="button"
            aria-pressed={side === which}
            className={`${BUTTON} ${side === which ? "border-[#e6a176] text-[#e6a176]" : ""}`}
            onClick={() => {
              dispatch({ type: "side", side: which });
              playSide(which);
            }}
          >
            {which === "A" ? "A: Original" : "B: Enhanced"}
          </button>
        ))}
        <button type="button" className={PRIMARY_BUTTON} onClick={() => (playing ? pause() : playSide(side))}>
          {playing ? <Pause size={14} /> : <Play size={14} />}
          {playing ? "Pause Audition" : `Play (${side === "A" ? "Original" : "Enhanced"})`}
        </button>
      </div>
      <div className="mt-2">
        <WaveformView
          filepath={waveformPath}
          isPlaying={playing}
          label={side === "B" && enhancedPath ? "B: Enhanced DSP Waveform (Mud Cut + Limiter)" : "A: Original Raw Waveform (Transients & Peaks)"}
          accentColor={side === "B" ? "#e6a176" : "#b99268"}
        />
      </div>
    </section>
  );
}

// The levels a delivery is judged by: after polishing when there is a B side, else before.
export function DeliveryReadout({ pre, post }: { pre: SampleMetrics | null; post: SampleMetrics | null }) {
  const shown = post ?? pre;
  return (
    <section className={CARD} data-testid="delivery-readout">
      <div className="text-[12px] font-bold">Delivery Readout</div>
      <dl className="m-0 mt-2 grid grid-cols-2 gap-x-3 gap-y-1 text-[11px]">
        <dt className="text-[#aab3b7]">Peak Level</dt>
        <dd className="m-0 text-right" data-testid="readout-peak">{shown ? `${decibels(shown.peak_db)} dBFS` : "—"}</dd>
        <dt className="text-[#aab3b7]">RMS Loudness</dt>
        <dd className="m-0 text-right" data-testid="readout-rms">{shown ? `${decibels(shown.rms_db)} dBFS` : "—"}</dd>
        <dt className="text-[#aab3b7]">True Peak</dt>
        <dd className="m-0 text-right">{shown ? `${decibels(shown.true_peak_db)} dBTP` : "—"}</dd>
        <dt className="text-[#aab3b7]">Resonance Mud</dt>
        <dd className="m-0 text-right">{pre?.detected_mud_hz !== undefined ? `${Math.round(pre.detected_mud_hz)} Hz` : "—"}</dd>
      </dl>
    </section>
  );
}

export function SpectrumPanel({ pre, post }: { pre: SampleMetrics | null; post: SampleMetrics | null }) {
  return (
    <section className={CARD}>
      <div className="flex items-center justify-between text-[12px] font-bold">
        <span>Spectrum Energy (Pre vs Post)</span>
        <span className="flex gap-2 text-[10px] font-normal">
          <span className="flex items-center gap-1">
            <span className="inline-block h-2 w-2 rounded-sm bg-[#b99268]" /> Pre
          </span>
          <span className="flex items-center gap-1">
            <span className="inline-block h-2 w-2 rounded-sm bg-[#e6a176]" /> Post
          </span>
        </span>
      </div>
      <div className="mt-2 flex h-32 items-end gap-1.5" data-testid="spectrum-bars">
        {SPECTRUM_BANDS.map((band, index) => {
          const before = pre?.spectrum_8bands[index] ?? 0;
          const after = post?.spectrum_8bands[index] ?? before;
          return (
            <div key={band} className="flex h-full min-w-0 flex-1 flex-col items-center">
              <div className="flex w-full flex-1 items-end justify-center gap-0.5">
                <div className="w-1/2 rounded-t bg-[#b99268]" style={{ height: `${spectrumBarHeight(before)}%` }} title={`Pre: ${Math.round(before * 100)}%`} />
                <div className="w-1/2 rounded-t bg-[#e6a176]" style={{ height: `${spectrumBarHeight(after)}%` }} title={`Post: ${Math.round(after * 100)}%`} />
              </div>
              <span className="mt-1 text-[9px] text-[#aab3b7]">{band}</span>
            </div>
          );
        })}
      </div>
    </section>
  );
}

const NAMING_FIELDS: readonly [string, keyof NamingFields][] = [
  ["Author", "author"],
  ["Kit Name", "kitName"],
  ["Template", "template"],
];

// The fields the batch names its files from, and the engine's preview of the first name.
export function NamingPanel({ naming, preview, onChange }: { naming: NamingFields; preview: string; onChange: (change: Partial<NamingFields>) => void }) {
  return (
    <section className={CARD}>
      <div className="text-[12px] font-bold">Smart File Naming</div>
      <div className="mt-2 grid gap-2 text-[11px]">
        {NAMING_FIELDS.map(([label, field]) => (
          <label key={label} className="flex flex-col gap-0.5">
            <span className="text-[#aab3b7]">{label}</span>
            <input
              className="rounded-md border border-white/15 bg-black/30 px-2 py-1 text-[12px] text-[#f4f0e7]"
              value={naming[field]}
              onChange={(event) => onChange({ [field]: event.target.value })}
            />
          </label>
        ))}
        {preview ? (
          <div className="break-all font-mono text-[11px] text-[#e6a176]" data-testid="name-preview">
            {`Preview: ${preview}`}
          </div>
        ) : null}
      </div>
    </section>
  );
}
