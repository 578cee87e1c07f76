import { useEffect, useRef, useState } from "react";
import { useLatest } from "../frame/useLatest";
import { ChevronDown, Minus, Play, Plus, Square } from "lucide-react";
import {
  StepSequencer,
  builtinGrooves,
  grooveForStyle,
  grooveTargetPad,
  readCustomGrooves,
  type GroovePattern,
  type GrooveSample,
} from "./grooves";
import { padEngine, playProfile } from "./padEngine";

export interface GroovePlayerProps {
  samples: readonly (GrooveSample | null | undefined)[];
  onPadTriggered?: (pad: number) => void;
  styleHint?: string;
  compact?: boolean;
}

export const REPLACEMENT_FAILED = "A replacement sound could not be loaded. The previous kit remains in the loop.";
const NO_KIT = "Generate or load a kit before playing a groove.";
const LOAD_FAILED = "Some kit sounds could not be loaded. Check the sample files and try again.";

function kitKey(samples: readonly (GrooveSample | null | undefined)[]): string {
  return JSON.stringify(samples.map((sample) => [sample?.filepath ?? "", sample?.category_heuristic ?? "", sample?.perc_type ?? ""]));
}

function kitFiles(samples: readonly (GrooveSample | null | undefined)[]): string[] {
  return [...new Set(samples.map((sample) => sample?.filepath ?? "").filter((path) => path !== ""))];
}

async function loadAll(paths: string[]): Promise<boolean> {
  const sounds = await Promise.all(paths.map((path) => padEngine.load(path)));
  return sounds.every((sound) => sound !== undefined);
}

// Loops a groove with the sounds of the kit on screen.
export function GroovePlayer({ samples, onPadTriggered, styleHint = "", compact }: GroovePlayerProps) {
  const [sequencer] = useState(() => {
    const created = new StepSequencer();
    created.setPattern(grooveForStyle(styleHint));
    return created;
  });
  const [customGrooves] = useState<GroovePattern[]>(() => readCustomGrooves());
  const [pattern, setPattern] = useState<GroovePattern>(() => sequencer.getPattern());
  const [bpm, setBpm] = useState(() => sequencer.getBpm());
  const [playing, setPlaying] = useState(false);
  const [loading, setLoading] = useState(false);
  const [message, setMessage] = useState("");
  const [position, setPosition] = useState({ step: 0, bar: 1, beat: 1 });
  const [menuOpen, setMenuOpen] = useState(false);
  const run = useRef(0);
  // The kit the loop plays: switched only when every file of a new kit decoded.
  const playingKit = useRef(samples);
  const playingKey = useRef<string | null>(null);
  const live = useLatest({ onPadTriggered, pattern });

  useEffect(() => {
    const key = kitKey(samples);
    if (key === playingKey.current) return;
    const first = playingKey.current === null;
    if (first) {
      playingKit.current = samples;
      playingKey.current = key;
    }
    let current = true;
    void loadAll(kitFiles(samples)).then((ok) => {
      if (!current) return;
      if (ok) {
        playingKit.current = samples;
        playingKey.current = key;
      } else {
        setMessage(REPLACEMENT_FAILED);
      }
    });
    return () => {
      current = false;
    };
  }, [samples]);

  useEffect(() => {
    const engine = sequencer;
    engine.setCallbacks(
      (pad, velocity) => {
        const kit = playingKit.current;
        const target = live.current.pattern.isCustom ? pad : grooveTargetPad(pad, kit);
        const sample = kit[target];
        if (!sample?.filepath) return;
        padEngine.hitLoaded(sample.filepath, { velocity, filter: 1 }, playProfile(sample.category_heuristic, sample.perc_type), `groove-${target}`);
        live.current.onPadTriggered?.(target);
      },
      (step, bar, beat) => setPosition({ step, bar, beat }),
    );
    return () => {
      engine.stop();
      padEngine.stopVoices("groove-");
    };
  }, [live, sequencer]);

  const stop = () => {
    run.current += 1;
    sequencer.stop();
    padEngine.stopVoices("groove-");
    setPlaying(false);
    setLoading(false);
  };

  const start = async () => {
    const mine = (run.current += 1);
    setMessage("");
    setLoading(true);
    try {
      await padEngine.unlock();
      const paths = kitFiles(playingKit.current);
      if (paths.length === 0) throw new Error(NO_KIT);
      const ok = await loadAll(paths);
      if (mine !== run.current) return;
      if (!ok) throw new Error(LOAD_FAILED);
      const engine = sequencer;
      engine.setPattern(live.current.pattern, true);
      engine.setBpm(engine.getBpm());
      setBpm(engine.getBpm());
      engine.start();
      setPlaying(true);
    } catch (error) {
      if (mine !== run.current) return;
      setMessage(error instanceof Error && error.message ? error.message : "Unable to start audio.");
    } finally {
      if (mine === run.current) setLoading(false);
    }
  };

  const choose = (groove: GroovePattern) => {
    sequencer.setPattern(groove);
    setPattern(groove);
    setBpm(sequencer.getBpm());
    setMenuOpen(false);
  };

  const nudge = (delta: number) => {
    sequencer.setBpm(sequencer.getBpm() + delta);
    setBpm(sequencer.getBpm());
  };

  const status = message
    ? message
    : loading
      ? "Loading kit sounds… press Stop to cancel."
      : playing
        ? "Looping · regenerate a pad to hear its replacement. Press Stop to finish."
        : "Preview your kit with an embedded groove.";

  return (
    <div className={`relative rounded-xl border border-[#2b3338] bg-[#1b2024] ${compact ? "p-2" : "p-3"}`} data-testid="groove-player">
      <div className="flex flex-wrap items-center gap-2">
        <button
          type="button"
          aria-label={playing || loading ? "Stop groove" : "Play groove"}
          title={playing || loading ? "Stop Beat Playback" : "Play Beat with Kit Sounds"}
          onClick={() => (playing || loading ? stop() : void start())}
          className="flex h-9 w-9 items-center justify-center rounded-full border-0 bg-[#f2c14e] text-[#262516]"
        >
          {playing || loading ? <Square className="h-4 w-4" aria-hidden="true" /> : <Play className="h-4 w-4" aria-hidden="true" />}
        </button>
        <button
          type="button"
          aria-expanded={menuOpen}
          onClick={() => setMenuOpen((open) => !open)}
          className="flex min-w-0 flex-col items-start rounded-lg border border-[#39434a] bg-[#20272b] px-2 py-1 text-left"
        >
          <span className="text-[9px] text-[#89938c]">{`Pattern Groove (${pattern.bars}-Bar)`}</span>
          <span className="flex items-center gap-1 text-[12px] font-semibold text-[#f4f0e7]" data-testid="groove-name">
            {pattern.name}
            {pattern.isCustom ? <span className="rounded bg-[#8e6bbf]/25 px-1 text-[9px] text-[#c8a8f5]">Custom</span> : null}
            <ChevronDown className="h-3 w-3" aria-hidden="true" />
          </span>
        </button>
        <div className="flex items-center gap-1">
          <button type="button" title="Decrease 1 BPM" aria-label="Decrease 1 BPM" onClick={() => nudge(-1)} className="rounded-md border border-[#39434a] bg-transparent p-1 text-[#d9d5cc]">
            <Minus className="h-3 w-3" aria-hidden="true" />
          </button>
          <span className="min-w-[58px] text-center text-[12px] font-bold text-[#f4f0e7]" data-testid="groove-bpm">{`${bpm} BPM`}</span>
          <button type="button" title="Increase 1 BPM" aria-label="Increase 1 BPM" onClick={() => nudge(1)} className="rounded-md border border-[#39434a] bg-transparent p-1 text-[#d9d5cc]">
            <Plus className="h-3 w-3" aria-hidden="true" />
          </button>
        </div>
        <span className="flex items-center gap-1 text-[10px] text-[#aab3b7]">
          <i className={`inline-block h-2 w-2 rounded-full ${playing && position.step % 4 === 0 ? "bg-[#f2c14e]" : "bg-[#39434a]"}`} />
          {`BAR ${position.bar}.${position.beat}`}
        </span>
        <div className="flex gap-0.5" aria-hidden="true">
          {Array.from({ length: 16 }, (_, index) => (
            <i
              key={index}
              className={`inline-block h-2 w-2 rounded-sm ${playing && position.step % 16 === index ? "bg-[#f2c14e]" : index % 4 === 0 ? "bg-[#5d6a72]" : "bg-[#39434a]"}`}
            />
          ))}
        </div>
      </div>
      <p className="m-0 mt-1.5 text-[10px] text-[#89938c]" role="status" data-testid="groove-status">
        {status}
      </p>
      {menuOpen ? (
        <div role="menu" className="absolute left-0 top-full z-30 mt-1 max-h-[360px] w-[min(420px,90vw)] overflow-y-auto rounded-lg border border-[#39434a] bg-[#1b2024] p-2 shadow-xl">
          <p className="m-0 px-2 py-1 text-[10px] font-bold tracking-wide text-[#89938c]">Genre Beat Presets</p>
          {builtinGrooves.map((groove) => (
            <button key={groove.id} type="button" role="menuitem" onClick={() => choose(groove)} className="flex w-full items-start gap-2 rounded-md bg-transparent px-2 py-1.5 text-left hover:bg-[#262e33]">
              <span className="min-w-0 flex-1">
                <span className="block text-[12px] font-semibold text-[#f4f0e7]">{groove.name}</span>
                <span className="block text-[10px] text-[#89938c]">{groove.description}</span>
              </span>
              <span className="shrink-0 text-[10px] text-[#aab3b7]">{`${groove.defaultBpm} BPM`}</span>
            </button>
          ))}
          {customGrooves.length > 0 ? (
            <>
              <p className="m-0 mt-1 px-2 py-1 text-[10px] font-bold tracking-wide text-[#89938c]">Uploaded Custom Grooves</p>
              {customGrooves.map((groove) => (
                <button key={groove.id} type="button" role="menuitem" onClick={() => choose(groove)} className="flex w-full items-start gap-2 rounded-md bg-transparent px-2 py-1.5 text-left hover:bg-[#262e33]">
                  <span className="min-w-0 flex-1">
                    <span className="block text-[12px] font-semibold text-[#f4f0e7]">{groove.name}</span>
                    <span className="block text-[10px] text-[#89938c]">{`${groove.bars}-bar MIDI groove`}</span>
                  </span>
                  <span className="shrink-0 text-[10px] text-[#aab3b7]">{`${groove.defaultBpm} BPM`}</span>
                </button>
              ))}
            </>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

