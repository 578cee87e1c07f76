import { useEffect, useRef, useState } from "react";
import { apiBaseUrl as engineAddress } from "../frame/api";
import { CANVAS_WIDTH, drawWaveform, type WaveformData } from "./waveformDrawing";
import { libraryApi } from "./libraryApi";

export interface WaveformViewProps {
  filepath?: string | null;
  height?: number;
  isPlaying?: boolean;
  accentColor?: string;
  label?: string;
}

// One file's envelope, transient markers and playhead. It plays nothing: the caller says whether
// playback runs. It always asks the engine at its fixed loopback address.
export function WaveformView({
  filepath,
  height = 130,
  isPlaying = false,
  accentColor = "#76c7a2",
  label = "Native Real-Time DSP Waveform & Transient Inspector",
}: WaveformViewProps) {
  const [data, setData] = useState<WaveformData | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [progress, setProgress] = useState(0);
  const canvas = useRef<HTMLCanvasElement | null>(null);

  // Another file (or none): the figures of the previous one stay until the new answer comes, and
  // without a file there are none.
  const [shownFor, setShownFor] = useState<string | null | undefined>(undefined);
  if (filepath !== shownFor) {
    setShownFor(filepath);
    if (!filepath) setData(null);
    else {
      setLoading(true);
      setError(null);
    }
  }

  useEffect(() => {
    if (!filepath) return;
    // An answer for a file no longer shown (or after unmounting) is dropped.
    let current = true;
    libraryApi
      .waveformData(engineAddress, filepath, 240)
      .then((reply) => {
        if (!current) return;
        if (reply.body.status === "success" && reply.body.data) setData(reply.body.data);
        else setError(reply.body.message || "Failed to analyze waveform");
      })
      .catch((failure: unknown) => {
        if (current) setError((failure instanceof Error && failure.message) || "Error loading waveform");
      })
      .finally(() => {
        if (current) setLoading(false);
      });
    return () => {
      current = false;
    };
  }, [filepath]);

  const durationMs = data ? data.duration_sec * 1000 : 1000;
  // The playhead rests at the start while nothing plays.
  if (!isPlaying && progress !== 0) setProgress(0);
  useEffect(() => {
    if (!isPlaying) return;
    let frame = 0;
    const started = performance.now();
    const step = (now: number) => {
      const value = durationMs > 0 ? (now - started) / durationMs : 1;
      if (value >= 1) {
        setProgress(0);
        return;
      }
      setProgress(value);
      frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [isPlaying, durationMs]);

  useEffect(() => {
    const ctx = canvas.current?.getContext("2d");
    if (ctx) drawWaveform(ctx, height, data, progress, accentColor);
  }, [data, progress, accentColor, height]);

  return (
    <div className="rounded-lg border border-white/10 bg-black/20 p-2" data-testid="waveform-view">
      <div className="flex flex-wrap items-center gap-x-3 gap-y-1 text-[11px]">
        <span className="font-semibold text-[#f4f0e7]">{label}</span>
        {isPlaying ? <span className="animate-pulse text-[#f2cb58]">Auditioning</span> : null}
        {data ? (
          <span className="ml-auto flex flex-wrap items-center gap-2 text-[#aab3b7]" data-testid="waveform-figures">
            <span>{`Duration: ${data.duration_sec.toFixed(2)}s`}</span>
            <span>{`Peak: ${data.peak_db.toFixed(1)} dBFS`}</span>
            <span>{`RMS: ${data.rms_db.toFixed(1)} dBFS`}</span>
            <span className="rounded bg-amber-500/20 px-1.5 text-amber-300">{`Notch: ${Math.round(data.detected_mud_hz)} Hz`}</span>
          </span>
        ) : null}
      </div>
      <div className="relative mt-1.5">
        <canvas ref={canvas} width={CANVAS_WIDTH} height={height} className="block w-full rounded" style={{ height }} data-testid="waveform-canvas" />
        {loading ? (
          <div className="absolute inset-0 flex items-center justify-center text-[11px] text-[#aab3b7]">Analyzing audio transients &amp; frequency harmonics...</div>
        ) : error ? (
          <div className="absolute inset-0 flex items-center justify-center text-[11px] text-red-300" data-testid="waveform-error">
            {error}
          </div>
        ) : null}
      </div>
      <div className="mt-1.5 flex flex-wrap items-center gap-3 text-[10px] text-[#89938c]">
        <span className="flex items-center gap-1">
          <span className="inline-block h-2 w-2 rounded-full bg-emerald-400" /> Envelope PCM
        </span>
        <span className="flex items-center gap-1">
          <span className="inline-block h-2 w-2 rounded-full" style={{ background: "#69a8f5" }} /> Transient Attack Spike
        </span>
        <span className="flex items-center gap-1">
          <span className="inline-block h-2 w-2 rounded-full bg-amber-400" /> Mud Cut Center
        </span>
        <span className="ml-auto" data-testid="waveform-format">
          {data ? `${data.sample_rate} Hz • ${data.channels === 2 ? "Stereo" : "Mono"}` : "Ready"}
        </span>
      </div>
    </div>
  );
}
