import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent } from "react";
import { Loader2, Pause, Play, X } from "lucide-react";
import type { SampleInfo } from "../frame/types";
import { libraryApi } from "./libraryApi";
import {
  KEYS,
  LIBRARY_TABS,
  PAD_NAMES,
  TARGETS,
  filterLibrary,
  firstLoop,
  placementRecord,
  sampleLength,
  shiftTile,
  type DetectedTransient,
  type ExtractResult,
  type LibraryTab,
  type PlacementRecord,
  type TransientTarget,
} from "./slicerRules";
import { lastPathElement } from "./libraryRules";
import { useSinglePlayer } from "./useSinglePlayer";

export interface TransientSlicerProps {
  isOpen: boolean;
  onClose: () => void;
  apiBaseUrl: string;
  currentKey?: string;
  initialPadIndex?: number;
  onPlaceOnPad: (record: PlacementRecord) => void;
}

const button =
  "inline-flex items-center gap-1.5 rounded-md border border-white/15 bg-white/5 px-3 py-1.5 text-[12px] font-semibold text-[#f4f0e7] hover:bg-white/10 disabled:cursor-not-allowed disabled:opacity-50";
const primaryButton =
  "inline-flex items-center gap-1.5 rounded-md bg-[#e6a176] px-3 py-1.5 text-[12px] font-bold text-[#18130f] hover:bg-[#f0b48c] disabled:cursor-not-allowed disabled:opacity-50";
const selected = "border-[#e6a176] bg-[#e6a176]/20 text-[#e6a176]";
const unselected = "border-white/15 bg-white/5";

// Picks one hit out of a loop or one-shot, tunes it to a root key and hands it over for a pad.
export function TransientSlicer({ isOpen, onClose, apiBaseUrl, currentKey = "C", initialPadIndex = 0, onPlaceOnPad }: TransientSlicerProps) {
  const [loadedPath, setLoadedPath] = useState("");
  const [transientType, setTransientType] = useState<TransientTarget>("kick");
  const [targetKey, setTargetKey] = useState(currentKey);
  const [autoTune, setAutoTune] = useState(true);
  const [targetPad, setTargetPad] = useState(initialPadIndex);
  const [slice, setSlice] = useState<number | null>(null);
  const [library, setLibrary] = useState<SampleInfo[]>([]);
  const [loadingLibrary, setLoadingLibrary] = useState(false);
  const [tab, setTab] = useState<LibraryTab>("loops");
  const [search, setSearch] = useState("");
  const [analysing, setAnalysing] = useState(false);
  const [extracting, setExtracting] = useState(false);
  const [transients, setTransients] = useState<DetectedTransient[]>([]);
  const [result, setResult] = useState<ExtractResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const player = useSinglePlayer(apiBaseUrl);
  const loadedRef = useRef("");
  const transientsRef = useRef<DetectedTransient[]>([]);

  // The caller's key and pad, whenever they change, replace what was chosen here.
  const [given, setGiven] = useState({ currentKey, initialPadIndex });
  if (given.currentKey !== currentKey || given.initialPadIndex !== initialPadIndex) {
    setGiven({ currentKey, initialPadIndex });
    if (given.currentKey !== currentKey) setTargetKey(currentKey);
    if (given.initialPadIndex !== initialPadIndex) setTargetPad(initialPadIndex);
  }

  interface Choice {
    type: TransientTarget;
    slice: number | null;
    key: string;
    autoTune: boolean;
    pad: number;
  }

  const extract = useCallback(
    async (path: string, choice: Choice) => {
      if (!path) return;
      setExtracting(true);
      setError(null);
      try {
        const reply = await libraryApi.extractTransient(apiBaseUrl, {
          loop_path: path,
          transient_type: choice.type === "manual" ? "auto" : choice.type,
          ...(choice.slice !== null ? { slice_index: choice.slice } : {}),
          target_key: choice.key,
          auto_tune: choice.autoTune,
          target_pad: choice.pad,
        });
        if (reply.body.status === "ok") {
          setResult(reply.body);
          if (transientsRef.current.length === 0 && Array.isArray(reply.body.all_transients)) {
            transientsRef.current = reply.body.all_transients;
            setTransients(reply.body.all_transients);
          }
        } else {
          setError(reply.body.detail || "Failed to extract transient.");
        }
      } catch {
        setError("Error communicating with backend.");
      } finally {
        setExtracting(false);
      }
    },
    [apiBaseUrl],
  );

  const current = (): Choice => ({ type: transientType, slice, key: targetKey, autoTune, pad: targetPad });

  const loadFile = async (path: string) => {
    loadedRef.current = path;
    setLoadedPath(path);
    setAnalysing(true);
    setError(null);
    setTransients([]);
    transientsRef.current = [];
    setResult(null);
    try {
      const reply = await libraryApi.analyzeTransients(apiBaseUrl, path);
      if (reply.body.status === "ok" && Array.isArray(reply.body.transients)) {
        const found = reply.body.transients;
        transientsRef.current = found;
        setTransients(found);
        const type = found.length === 1 ? "oneshot" : transientType;
        setTransientType(type);
        setSlice(null);
        setAnalysing(false);
        await extract(path, { ...current(), type, slice: null });
      } else {
        setError(reply.body.detail || "Could not detect audio transients.");
      }
    } catch {
      setError("Error analyzing audio transients.");
    } finally {
      setAnalysing(false);
    }
  };

  // Each opening (and another engine address while open) loads the library list afresh.
  const libraryKey = isOpen ? apiBaseUrl : null;
  const [libraryFor, setLibraryFor] = useState<string | null>(null);
  if (libraryKey !== libraryFor) {
    setLibraryFor(libraryKey);
    if (libraryKey !== null) setLoadingLibrary(true);
  }
  useEffect(() => {
    if (!isOpen) return;
    let live = true;
    libraryApi
      .samples(apiBaseUrl)
      .then((reply) => {
        if (!live) return;
        const samples = Array.isArray(reply.body.samples) ? reply.body.samples : [];
        setLibrary(samples);
        const first = firstLoop(samples);
        if (!loadedRef.current && first) void loadFile(first.filepath);
      })
      .catch(() => undefined)
      .finally(() => {
        if (live) setLoadingLibrary(false);
      });
    return () => {
      live = false;
    };
    // Loading the list belongs to opening the dialog only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isOpen, apiBaseUrl]);

  const { stop } = player;
  useEffect(() => {
    if (!isOpen) stop();
  }, [isOpen, stop]);

  const shown = useMemo(() => filterLibrary(library, tab, search), [library, tab, search]);

  if (!isOpen) return null;

  const pickFile = async () => {
    try {
      const reply = await libraryApi.pickFile(apiBaseUrl);
      if (reply.body.status === "success" && reply.body.file_path) await loadFile(reply.body.file_path);
    } catch {
      setError("Failed to open file picker.");
    }
  };

  const onDrop = (event: DragEvent<HTMLElement>) => {
    event.preventDefault();
    const file = event.dataTransfer.files[0] as (File & { path?: string }) | undefined;
    if (file?.path) void loadFile(file.path);
  };

  const chooseTarget = (target: (typeof TARGETS)[number]) => {
    if (target.id === "manual") {
      setTransientType("manual");
      return;
    }
    const pad = target.pad ?? targetPad;
    setTransientType(target.id);
    setTargetPad(pad);
    setSlice(null);
    if (loadedPath) void extract(loadedPath, { ...current(), type: target.id, slice: null, pad });
  };

  const chooseSlice = (index: number) => {
    setSlice(index);
    setTransientType("manual");
    void extract(loadedPath, { ...current(), type: "manual", slice: index });
  };

  const chooseKey = (key: string) => {
    setTargetKey(key);
    void extract(loadedPath, { ...current(), key });
  };

  const chooseAutoTune = (on: boolean) => {
    setAutoTune(on);
    void extract(loadedPath, { ...current(), autoTune: on });
  };

  const place = () => {
    if (!result) return;
    onPlaceOnPad(placementRecord(result, targetPad));
    onClose();
  };

  const close = () => {
    stop();
    onClose();
  };

  return (
    <div className="fixed inset-0 z-[300] flex bg-black/70 p-3" role="dialog" aria-modal="true" aria-label="Transient Surgical Slicer & Key Auto-Tuner" data-testid="transient-slicer" onDragOver={(event) => event.preventDefault()} onDrop={onDrop}>
      <div className="flex min-h-0 w-full flex-col overflow-hidden rounded-xl border border-white/10 bg-[#15110e] text-[#f4f0e7]">
        <header className="flex flex-wrap items-start gap-3 border-b border-white/10 p-4">
          <div className="min-w-0 flex-1">
            <div className="flex flex-wrap items-center gap-2">
              <h2 className="m-0 text-[16px] font-bold">Transient Surgical Slicer &amp; Key Auto-Tuner</h2>
              <span className="rounded bg-cyan-500/20 px-2 py-0.5 text-[10px] font-bold text-cyan-300">LOOPS &amp; ONE-SHOTS</span>
            </div>
            <p className="m-0 mt-1 text-[11px] text-[#aab3b7]">
              Browse scanned library sounds • Single-out transient hits • Auto-tune fundamental pitch to project key • Map straight to pad
            </p>
          </div>
          <button type="button" className={button} aria-label="Close" onClick={close}>
            <X size={14} />
          </button>
        </header>

        <div className="min-h-0 flex-1 overflow-y-auto p-4 custom-scrollbar">
          {error ? (
            <div className="mb-3 rounded-md border border-red-500/40 bg-red-500/10 px-3 py-2 text-[12px] text-red-300" data-testid="slicer-error">
              {`Error: ${error}`}
            </div>
          ) : null}

          <section>
            <div className="flex flex-wrap items-center justify-between gap-2">
              <h3 className="m-0 text-[13px] font-bold">{`1. Select Sound from Scanned Library (${library.length} Sounds Available)`}</h3>
              <button type="button" className={button} disabled={analysing} onClick={() => void pickFile()}>
                Or Pick External File...
              </button>
            </div>
            <input
              className="mt-2 w-full rounded-md border border-white/15 bg-black/30 px-3 py-1.5 text-[12px] text-[#f4f0e7]"
              placeholder="Instant filter by sound name, key, or category..."
              value={search}
              onChange={(event) => setSearch(event.target.value)}
            />
            <div className="mt-2 flex flex-wrap gap-1" role="tablist">
              {LIBRARY_TABS.map(([id, label]) => (
                <button key={id} type="button" role="tab" aria-selected={tab === id} className={`rounded-md border px-2 py-1 text-[11px] font-semibold ${tab === id ? selected : unselected}`} onClick={() => setTab(id)}>
                  {label}
                </button>
              ))}
            </div>
            <div className="mt-2 max-h-48 overflow-y-auto rounded-md border border-white/10 custom-scrollbar" data-testid="slicer-library">
              {loadingLibrary ? (
                <p className="m-0 p-3 text-[12px] text-[#aab3b7]">Loading scanned library sounds...</p>
              ) : shown.length === 0 ? (
                <p className="m-0 p-3 text-[12px] text-[#aab3b7]">No sounds match filter. Try changing category or clearing search.</p>
              ) : (
                shown.map((sample) => {
                  const active = sample.filepath === loadedPath;
                  return (
                    <div
                      key={sample.filepath}
                      data-testid="slicer-row"
                      data-path={sample.filepath}
                      className={`flex cursor-pointer items-center gap-2 border-b border-white/5 px-2 py-1 text-[12px] ${active ? "bg-[#e6a176]/10" : "hover:bg-white/5"}`}
                      onClick={() => void loadFile(sample.filepath)}
                    >
                      <button
                        type="button"
                        className="text-[#aab3b7]"
                        aria-label={player.playingPath === sample.filepath ? "Stop" : "Play"}
                        onClick={(event) => {
                          event.stopPropagation();
                          player.toggle(sample.filepath);
                        }}
                      >
                        {player.playingPath === sample.filepath ? <Pause size={12} /> : <Play size={12} />}
                      </button>
                      <span className="min-w-0 flex-1 truncate">{sample.filename}</span>
                      <span className="rounded bg-white/10 px-1.5 text-[10px]">{sample.category_heuristic || sample.perc_type || "Sound"}</span>
                      {sample.note && sample.note !== "0" ? <span className="text-[10px] text-[#e6a176]">{sample.note}</span> : null}
                      {sample.bpm ? <span className="text-[10px] text-[#aab3b7]">{`${Math.round(sample.bpm)} BPM`}</span> : null}
                      {sample.duration ? <span className="text-[10px] text-[#aab3b7]">{sampleLength(sample.duration)}</span> : null}
                      {active ? <span className="text-[10px] font-bold text-[#e6a176]">{analysing ? "Analyzing..." : "ACTIVE"}</span> : null}
                    </div>
                  );
                })
              )}
            </div>
            {loadedPath ? (
              <div className="mt-2 flex flex-wrap gap-3 text-[11px] text-[#aab3b7]">
                <span data-testid="slicer-loaded">{`Loaded: ${lastPathElement(loadedPath)}`}</span>
                <span data-testid="slicer-hit-count">{`${transients.length} Hit${transients.length > 1 ? "s" : ""} Detected`}</span>
              </div>
            ) : null}
          </section>

          <section className="mt-4">
            <h3 className="m-0 text-[13px] font-bold">2. Transient Target Single-Out</h3>
            <div className="mt-2 grid grid-cols-2 gap-2 md:grid-cols-5">
              {TARGETS.map((target) => (
                <button
                  key={target.id}
                  type="button"
                  data-target={target.id}
                  aria-pressed={transientType === target.id}
                  className={`flex flex-col items-start rounded-md border p-2 text-left ${transientType === target.id ? selected : unselected}`}
                  onClick={() => chooseTarget(target)}
                >
                  <span className="text-[16px]">{target.icon}</span>
                  <span className="text-[12px] font-bold">{target.label}</span>
                  <span className="text-[10px] text-[#aab3b7]">{target.caption.replace("{n}", String(transients.length))}</span>
                </button>
              ))}
            </div>
            {transientType === "manual" && transients.length > 0 ? (
              <div className="mt-3">
                <div className="text-[12px] font-semibold">{`Select Detected Transient Slice (${transients.length} Found)`}</div>
                <div className="text-[11px] text-[#aab3b7]">Click any slice to audition &amp; extract</div>
                <div className="mt-2 grid grid-cols-2 gap-2 md:grid-cols-4" data-testid="slice-cards">
                  {transients.map((hit) => (
                    <button
                      key={hit.slice_index}
                      type="button"
                      data-slice={hit.slice_index}
                      aria-pressed={slice === hit.slice_index}
                      className={`rounded-md border p-2 text-left text-[11px] ${slice === hit.slice_index ? selected : unselected}`}
                      onClick={() => chooseSlice(hit.slice_index)}
                    >
                      <div className="font-bold">{`Slice ${hit.slice_index + 1}`}</div>
                      <div>{hit.detected_type}</div>
                      <div className="text-[#aab3b7]">{`${Math.round(hit.duration_sec * 1000)}ms`}</div>
                      <div className="text-[#e6a176]">{hit.detected_note}</div>
                    </button>
                  ))}
                </div>
              </div>
            ) : null}
          </section>

          <section className="mt-4">
            <h3 className="m-0 text-[13px] font-bold">3. Zero-Phase Key Auto-Tuner</h3>
            <p className="m-0 text-[11px] text-[#aab3b7]">Calculates fundamental pitch (f₀) and locks harmonic frequency to match your project root key</p>
            <div className="mt-2 flex flex-wrap items-center gap-3 text-[12px]">
              <label className="flex items-center gap-1.5">
                <input type="checkbox" checked={autoTune} onChange={(event) => chooseAutoTune(event.target.checked)} />
                Auto-Tune Enabled (Default)
              </label>
              <span>Target Root Key:</span>
              <div className="flex flex-wrap gap-1">
                {KEYS.map((key) => (
                  <button key={key} type="button" data-key={key} aria-pressed={targetKey === key} className={`min-w-[2.4rem] rounded-md border px-1.5 py-0.5 text-[11px] font-semibold ${targetKey === key ? selected : unselected}`} onClick={() => chooseKey(key)}>
                    {key}
                  </button>
                ))}
              </div>
            </div>
            {result ? (
              <div className="mt-3 grid grid-cols-2 gap-2 md:grid-cols-4" data-testid="slicer-result">
                {(
                  [
                    ["Detected Note", `${result.detected_note} (${Math.round(result.detected_pitch_hz)} Hz)`],
                    ["Shift Applied", shiftTile(result.semitones_shifted)],
                    ["Tuned Note", `${result.tuned_note} (${Math.round(result.tuned_pitch_hz)} Hz)`],
                    ["Length", `${Math.round(result.duration_sec * 1000)} ms`],
                  ] as const
                ).map(([label, value]) => (
                  <div key={label} className="rounded-md border border-white/10 bg-black/20 p-2">
                    <div className="text-[10px] uppercase text-[#89938c]">{label}</div>
                    <div className="text-[13px] font-bold">{value}</div>
                  </div>
                ))}
              </div>
            ) : null}
          </section>

          <section className="mt-4">
            <h3 className="m-0 text-[13px] font-bold">4. Destination MPC Pad</h3>
            <div className="mt-2 grid grid-cols-2 gap-1.5 sm:grid-cols-4">
              {PAD_NAMES.map((name, index) => (
                <button key={name} type="button" data-pad={index} aria-pressed={targetPad === index} className={`rounded-md border px-2 py-1 text-left text-[11px] ${targetPad === index ? selected : unselected}`} onClick={() => setTargetPad(index)}>
                  {`Pad ${index + 1} (${name})`}
                </button>
              ))}
            </div>
          </section>
        </div>

        <footer className="flex flex-wrap items-center justify-end gap-2 border-t border-white/10 p-3">
          {result ? (
            <button type="button" className={button} onClick={() => player.toggle(result.output_path)}>
              {player.playingPath === result.output_path ? "Stop Audition" : "Audition Tuned Hit"}
            </button>
          ) : null}
          <button type="button" className={button} onClick={close}>
            Cancel
          </button>
          <button type="button" className={primaryButton} disabled={!result || extracting} onClick={place}>
            {extracting ? (
              <>
                <Loader2 size={14} className="animate-spin" /> Extracting &amp; Tuning...
              </>
            ) : (
              `Place on Pad ${targetPad + 1}`
            )}
          </button>
        </footer>
      </div>
    </div>
  );
}
