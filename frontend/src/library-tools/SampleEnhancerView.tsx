import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { FolderOpen, Loader2, Pause, Play, Plus, X } from "lucide-react";
import { confirmTransfer, notify } from "../frame/notices";
import { NATIVE_FILE_HOVER, subscribeShellEvent } from "../frame/shellEvents";
import type { ActiveKit, SampleInfo } from "../frame/types";
import { libraryApi } from "./libraryApi";
import {
  DEFAULT_BATCH_FOLDER,
  FILE_INPUT_ACCEPT,
  RenderSequence,
  SPECTRUM_BANDS,
  fileName,
  isEnhancerParams,
  isSampleMetrics,
  isSupportedAudio,
  loadedStatus,
  matchedVolume,
  mergePaths,
  originalName,
  sendBackList,
  spectrumBarHeight,
  type BatchResult,
  type EnhancerParams,
  type SampleMetrics,
} from "./enhancerRules";
import { WaveformView } from "./WaveformView";
import { useSlotShown } from "./useSlotShown";

export interface SampleEnhancerViewProps {
  apiBaseUrl: string;
  activeKit: ActiveKit | null;
  initialDroppedFiles: string[];
  onSendToTessaloom: (samples: SampleInfo[], kitName: string) => void;
  onReturnToKit: () => void;
  onSendToExpansionBuilder: (path?: string) => void;
}

type Tab = "fix" | "sweeten" | "all";
type NumericKey = { [K in keyof EnhancerParams]-?: EnhancerParams[K] extends number | undefined ? K : never }[keyof EnhancerParams];

const card = "rounded-xl border border-white/10 bg-[#1b1612] p-3";
const button =
  "inline-flex items-center gap-1.5 whitespace-nowrap rounded-md border border-white/15 bg-white/5 px-2.5 py-1.5 text-[11px] font-semibold text-[#f4f0e7] hover:bg-white/10 disabled:cursor-not-allowed disabled:opacity-50";
const primaryButton =
  "inline-flex items-center justify-center gap-1.5 rounded-md bg-[#e6a176] px-3 py-1.5 text-[12px] font-bold text-[#18130f] hover:bg-[#f0b48c] disabled:cursor-not-allowed disabled:opacity-50";

function folderOf(path: string): string {
  const index = path.lastIndexOf("/");
  return index > 0 ? path.slice(0, index) : "";
}

const db = (value: number | undefined) => (value === undefined || !Number.isFinite(value) ? "—" : value.toFixed(1));

// Loads samples, polishes them with a vibe's settings, compares A and B, batch-polishes, polishes a
// staged kit, and sends the results on.
export function SampleEnhancerView({
  apiBaseUrl,
  activeKit,
  initialDroppedFiles,
  onSendToTessaloom,
  onReturnToKit,
  onSendToExpansionBuilder,
}: SampleEnhancerViewProps) {
  const [vibes, setVibes] = useState<string[]>([]);
  const [vibe, setVibe] = useState("Modern Trap");
  const [settings, setSettings] = useState<EnhancerParams | null>(null);
  const [files, setFiles] = useState<string[]>([]);
  const [currentFile, setCurrentFile] = useState("");
  const [pre, setPre] = useState<SampleMetrics | null>(null);
  const [post, setPost] = useState<SampleMetrics | null>(null);
  const [enhancedPath, setEnhancedPath] = useState("");
  const [analysing, setAnalysing] = useState(false);
  const [rendering, setRendering] = useState(false);
  const [batchRunning, setBatchRunning] = useState(false);
  const [kitPolishing, setKitPolishing] = useState(false);
  const [batch, setBatch] = useState<BatchResult | null>(null);
  const [tab, setTab] = useState<Tab>("fix");
  const [side, setSide] = useState<"A" | "B">("B");
  const [playing, setPlaying] = useState(false);
  const [matchedRms, setMatchedRms] = useState(true);
  const [author, setAuthor] = useState("FERROW");
  const [kitName, setKitName] = useState("TrapKit");
  const [template, setTemplate] = useState("{author}_{kit}_{instrument}_{n}");
  const [preview, setPreview] = useState("");
  const [status, setStatus] = useState<string | null>(null);
  const [dragHover, setDragHover] = useState(false);
  const audio = useRef<HTMLAudioElement | null>(null);
  const filesRef = useRef<string[]>([]);
  filesRef.current = files;
  const fileInput = useRef<HTMLInputElement | null>(null);
  const appendNext = useRef(false);
  const renders = useRef(new RenderSequence());
  const settingsRef = useRef<EnhancerParams | null>(null);
  settingsRef.current = settings;
  const playingRef = useRef(false);
  playingRef.current = playing;
  const sideRef = useRef(side);
  sideRef.current = side;
  const state = useRef({ pre, post, matchedRms, currentFile });
  state.current = { pre, post, matchedRms, currentFile };

  // ---- Audition ----

  const playSide = useCallback(
    (which: "A" | "B", output?: string, postMetrics?: SampleMetrics | null) => {
      const { currentFile: file, pre: preMetrics, post: postNow, matchedRms: matched } = state.current;
      if (!file) return;
      const path = which === "A" ? file : output || enhancedPathRef.current || file;
      const element = audio.current ?? new Audio();
      audio.current = element;
      element.pause();
      element.onended = () => setPlaying(false);
      element.src = libraryApi.playUrl(apiBaseUrl, path);
      element.volume = which === "B" ? matchedVolume(matched, preMetrics, postMetrics ?? postNow) : 1;
      element.currentTime = 0;
      element.play().then(
        () => setPlaying(true),
        () => setPlaying(false),
      );
    },
    [apiBaseUrl],
  );
  const enhancedPathRef = useRef("");
  enhancedPathRef.current = enhancedPath;

  const pause = () => {
    audio.current?.pause();
    setPlaying(false);
  };

  useEffect(() => () => audio.current?.pause(), []);

  // ---- Analysis and rendering ----

  const render = useCallback(
    async (file: string, params: EnhancerParams | null) => {
      if (!file || !params) return;
      const id = renders.current.next();
      setRendering(true);
      try {
        const reply = await libraryApi.enhancerProcess(apiBaseUrl, file, params);
        // Only the newest request's answer may set B and its metrics.
        if (!renders.current.isLatest(id)) return;
        if (reply.body.status === "success" && reply.body.result && isSampleMetrics(reply.body.result.post_metrics)) {
          const result = reply.body.result;
          setPost(result.post_metrics);
          setEnhancedPath(result.output_path);
          enhancedPathRef.current = result.output_path;
          if (playingRef.current) playSide(sideRef.current, result.output_path, result.post_metrics);
        }
      } catch (error) {
        console.error(error);
      } finally {
        if (renders.current.isLatest(id)) setRendering(false);
      }
    },
    [apiBaseUrl, playSide],
  );

  const analyse = useCallback(
    async (file: string) => {
      setAnalysing(true);
      try {
        const reply = await libraryApi.enhancerAnalyze(apiBaseUrl, file);
        if (reply.body.status === "success" && isSampleMetrics(reply.body.metrics)) {
          const metrics = reply.body.metrics;
          setPre(metrics);
          if (metrics.detected_mud_hz !== undefined && settingsRef.current) {
            setSettings({ ...settingsRef.current, mud_freq: Math.round(metrics.detected_mud_hz) });
          }
        }
      } catch (error) {
        console.error(error);
      } finally {
        setAnalysing(false);
      }
    },
    [apiBaseUrl],
  );

  const select = useCallback(
    (file: string) => {
      setCurrentFile(file);
      setPost(null);
      setEnhancedPath("");
      void analyse(file);
      void render(file, settingsRef.current);
    },
    [analyse, render],
  );

  const loadPaths = useCallback(
    (paths: string[], append = false) => {
      const kept = paths.filter(isSupportedAudio);
      if (kept.length === 0) {
        notify("warning", "No supported audio files found", "Use .wav, .aif, .aiff, .mp3, .flac, .ogg or .snd files.");
        return;
      }
      const list = mergePaths(filesRef.current, kept, append);
      filesRef.current = list;
      setFiles(list);
      setBatch(null);
      select(list[0]);
      setStatus(loadedStatus(list));
    },
    [select],
  );

  const loadBrowserFiles = async (list: FileList | File[]) => {
    const supported = [...list].filter((file) => isSupportedAudio(file.name));
    if (supported.length === 0) {
      notify("warning", "Those files are not supported audio", "Drop .wav, .aif, .aiff, .mp3, .flac, .ogg or .snd files.");
      return;
    }
    const paths: string[] = [];
    for (const file of supported) {
      const own = (file as File & { path?: string }).path;
      if (own && own.startsWith("/")) {
        paths.push(own);
        continue;
      }
      try {
        const reply = await libraryApi.uploadSample(apiBaseUrl, file, file.name);
        if (reply.body.status === "success" && reply.body.filepath) paths.push(reply.body.filepath);
      } catch (error) {
        console.error(error);
      }
    }
    if (paths.length > 0) loadPaths(paths, appendNext.current);
    appendNext.current = false;
  };

  // ---- Mount: vibes and the chosen vibe's settings ----

  useEffect(() => {
    libraryApi
      .enhancerVibes(apiBaseUrl)
      .then((reply) => {
        if (reply.ok && Array.isArray(reply.body)) setVibes(reply.body.filter((name): name is string => typeof name === "string"));
      })
      .catch((error: unknown) => console.error(error));
    libraryApi
      .enhancerPreset(apiBaseUrl, "Modern Trap")
      .then((reply) => {
        if (reply.ok && isEnhancerParams(reply.body) && !settingsRef.current) setSettings(reply.body);
      })
      .catch((error: unknown) => console.error(error));
  }, [apiBaseUrl]);

  // Files dropped on the window elsewhere (the frame hands over the walked, accepted paths).
  useEffect(() => {
    if (initialDroppedFiles.length > 0) loadPaths(initialDroppedFiles);
    // Each hand-over is one load.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [initialDroppedFiles]);

  // A staged kit: its vibe when the engine knows it, and its samples when nothing is loaded. The
  // samples load once the view is opened, since loading renders each one beside its file.
  const root = useRef<HTMLDivElement | null>(null);
  const shown = useSlotShown(root);
  const stagedKitSeen = useRef<ActiveKit | null>(null);
  useEffect(() => {
    if (!activeKit || activeKit.samples.length === 0) return;
    if (vibes.includes(activeKit.vibe)) setVibe(activeKit.vibe);
  }, [activeKit, vibes]);
  useEffect(() => {
    if (!shown || !activeKit || activeKit.samples.length === 0 || stagedKitSeen.current === activeKit) return;
    stagedKitSeen.current = activeKit;
    if (filesRef.current.length === 0) {
      const paths = activeKit.samples.map((sample) => sample.filepath).filter(Boolean);
      if (paths.length > 0) loadPaths(paths);
    }
  }, [activeKit, shown, loadPaths]);

  // Window drag hover and browser drops anywhere on the page.
  useEffect(() => {
    const stopHover = subscribeShellEvent<boolean>(NATIVE_FILE_HOVER, (event) => setDragHover(event.payload === true));
    const over = (event: DragEvent) => {
      event.preventDefault();
      setDragHover(true);
    };
    const leave = (event: DragEvent) => {
      if (event.clientX <= 0 || event.clientY <= 0 || event.clientX >= window.innerWidth || event.clientY >= window.innerHeight) setDragHover(false);
    };
    const drop = (event: DragEvent) => {
      event.preventDefault();
      setDragHover(false);
      const list = event.dataTransfer?.files;
      if (list && list.length > 0) void loadBrowserFilesRef.current(list);
    };
    window.addEventListener("dragover", over);
    window.addEventListener("dragleave", leave);
    window.addEventListener("drop", drop);
    return () => {
      stopHover();
      window.removeEventListener("dragover", over);
      window.removeEventListener("dragleave", leave);
      window.removeEventListener("drop", drop);
    };
  }, []);
  const loadBrowserFilesRef = useRef(loadBrowserFiles);
  loadBrowserFilesRef.current = loadBrowserFiles;

  // Name preview.
  useEffect(() => {
    let current = true;
    libraryApi
      .enhancerFormatName(apiBaseUrl, {
        template,
        author,
        kit: kitName,
        instrument: pre?.instrument || "Kick",
        original_name: originalName(currentFile),
        vibe,
        index: 0,
      })
      .then((reply) => {
        if (current && reply.body.formatted_name !== undefined) setPreview(`${reply.body.formatted_name}.wav`);
      })
      .catch((error: unknown) => console.error(error));
    return () => {
      current = false;
    };
  }, [apiBaseUrl, template, author, kitName, pre, currentFile, vibe]);

  // ---- Actions ----

  const chooseVibe = async (name: string) => {
    setVibe(name);
    try {
      const reply = await libraryApi.enhancerPreset(apiBaseUrl, name);
      if (!reply.ok || !isEnhancerParams(reply.body)) return;
      setSettings(reply.body);
      if (currentFile) void render(currentFile, reply.body);
    } catch (error) {
      console.error(error);
    }
  };

  const change = <K extends keyof EnhancerParams>(key: K, value: EnhancerParams[K]) => {
    if (!settings) return;
    const next = { ...settings, [key]: value };
    setSettings(next);
    if (currentFile) void render(currentFile, next);
  };

  const chooseFiles = async (append: boolean) => {
    try {
      const reply = await libraryApi.pickMultipleFiles(apiBaseUrl);
      const paths = reply.body.file_paths ?? reply.body.samples?.map((sample) => sample.filepath) ?? [];
      if (reply.body.status === "success" && paths.length > 0) loadPaths(paths, append);
    } catch (error) {
      console.error(error);
    }
  };

  const remove = (path: string) => {
    const rest = files.filter((file) => file !== path);
    filesRef.current = rest;
    setFiles(rest);
    if (path === currentFile) {
      if (rest.length > 0) select(rest[0]);
      else {
        setCurrentFile("");
        setPre(null);
        setPost(null);
        setEnhancedPath("");
      }
    }
  };

  const clear = () => {
    filesRef.current = [];
    setFiles([]);
    setCurrentFile("");
    setPre(null);
    setPost(null);
    setEnhancedPath("");
    setBatch(null);
    setStatus("🧹 Sample batch cleared.");
  };

  const runBatch = async () => {
    if (files.length === 0) return;
    setBatchRunning(true);
    try {
      const reply = await libraryApi.enhancerBatch(apiBaseUrl, {
        filepaths: files,
        vibe,
        params: settings,
        author,
        kit_name: kitName,
        naming_template: template,
        output_dir: "",
      });
      if (reply.ok && reply.body.status === "success") {
        const count = reply.body.processed_count ?? 0;
        setBatch({
          count,
          outputDir: reply.body.output_dir || DEFAULT_BATCH_FOLDER,
          outputPaths: (reply.body.results ?? []).map((result) => result.output_path),
        });
        setStatus(`🎉 Batch Complete: Successfully polished ${count} drum samples!`);
      }
    } catch {
      setStatus("❌ Failed to complete batch enhancement.");
    } finally {
      setBatchRunning(false);
    }
  };

  const polishKit = async () => {
    if (!activeKit?.kitDir || activeKit.samples.length === 0) {
      setStatus("❌ No active kit directory found to polish.");
      return;
    }
    setKitPolishing(true);
    setStatus(`Mastering all 16 kit samples with ${vibe} DSP polish and updating MPC programs...`);
    try {
      const reply = await libraryApi.enhancerPolishKit(apiBaseUrl, {
        kit_dir: activeKit.kitDir,
        kit_name: activeKit.kitName,
        vibe,
        strict_mono_sub: true,
        samples: activeKit.samples,
        ...(activeKit.quadrantSamples && activeKit.quadrantSamples.length > 0 ? { quadrant_samples: activeKit.quadrantSamples } : {}),
        target_os: "3.10",
      });
      if (reply.ok && reply.body.status === "success") {
        // Pads the chain cannot read are copied unchanged; the engine then counts fewer and names them.
        const count = reply.body.polished_count;
        const partial = typeof count === "number" && count < activeKit.samples.length;
        setStatus(
          partial
            ? reply.body.message || `Polished ${count} of ${activeKit.samples.length} samples.`
            : `✨ Mastered all 16 pads with ${vibe} DSP! .xpm & .xtd programs updated on disk.`,
        );
        const samples = reply.body.selected_samples && reply.body.selected_samples.length > 0 ? reply.body.selected_samples : activeKit.samples;
        onSendToTessaloom(samples, activeKit.kitName);
      } else {
        setStatus(`❌ Failed to polish kit: ${reply.body.message || "Unknown error"}`);
      }
    } catch (error) {
      setStatus(`❌ Error polishing kit: ${(error instanceof Error && error.message) || "Network error"}`);
    } finally {
      setKitPolishing(false);
    }
  };

  const sendBack = async () => {
    const list = sendBackList(activeKit, batch, enhancedPath, currentFile, pre?.instrument);
    if (list.length === 0) {
      onReturnToKit();
      return;
    }
    const name = activeKit?.kitName || kitName;
    try {
      await libraryApi.handoffSend(apiBaseUrl, {
        source_suite: "Brightwell Enhancer",
        target_suite: "Tessaloom",
        payload_type: "sample_batch",
        title: `Enhanced ${vibe} Samples (${list.length})`,
        author,
        kit_name: name,
        vibe,
        files: list,
      });
    } catch {
      // The hand-off record is a courtesy; the samples still go back.
    }
    setStatus(`✨ Sent ${list.length} sample(s) back with the kit to Tessaloom!`);
    onSendToTessaloom(list as SampleInfo[], name);
  };

  const installInMpc3 = async () => {
    const folder = activeKit?.kitDir || folderOf(enhancedPath) || folderOf(currentFile);
    if (!folder) {
      setStatus("❌ No kit directory available to install in MPC 3.");
      return;
    }
    if (!(await confirmTransfer({ destination: "MPC 3 Desktop (Music / MPC Expansions)" }))) return;
    try {
      const reply = await libraryApi.sendToMpc3(apiBaseUrl, folder);
      if (reply.ok && reply.body.status === "success") setStatus(`🚀 Installed in MPC 3! (${reply.body.destination ?? ""})`);
      else setStatus("❌ Failed to install in MPC 3.");
    } catch {
      setStatus("❌ Error connecting to MPC 3 handoff.");
    }
  };

  const waveformPath = side === "B" && enhancedPath ? enhancedPath : currentFile;
  const position = files.indexOf(currentFile) + 1;

  return (
    <div ref={root} className="enhancer-view flex flex-col gap-3 text-[#f4f0e7]" data-testid="enhancer-view">
      {activeKit ? (
        <section className={`${card} border-[#f2c14e]/40`} data-testid="enhancer-active-kit">
          <div className="flex flex-wrap items-center gap-3">
            <div className="min-w-0 flex-1">
              <div className="text-[14px] font-bold">{`Active Kit Staged: ${activeKit.kitName}`}</div>
              <div className="text-[11px] text-[#aab3b7]">{`${activeKit.samples.length} pads • ${activeKit.vibe}`}</div>
              <div className="text-[11px] text-[#89938c]">
                Polish individual sounds or polish all 16 pads in 1 click, then return to the kit or send directly to be built with artwork and to MPC.
              </div>
            </div>
            <div className="flex flex-wrap gap-1.5">
              <button type="button" className={button} title="Return to your kit without losing changes" onClick={onReturnToKit}>
                Back to Kit
              </button>
              <button type="button" className={primaryButton} title="Polish all 16 pads with selected DSP mastering in-place and re-generate MPC programs" disabled={kitPolishing} onClick={() => void polishKit()}>
                {kitPolishing ? <Loader2 size={14} className="animate-spin" /> : null} Polish All 16 Pads
              </button>
              <button type="button" className={button} title="Send polished samples back to the kit in Step 3" onClick={() => void sendBack()}>
                Send Polished Kit Back
              </button>
              <button type="button" className={button} title="Send this kit directly to Expansion Builder with artwork" onClick={() => onSendToExpansionBuilder(activeKit.kitDir)}>
                Build with Artwork
              </button>
              <button type="button" className={button} title="Send directly to MPC 3 Expansions folder" onClick={() => void installInMpc3()}>
                Direct to MPC
              </button>
            </div>
          </div>
        </section>
      ) : null}

      <header className={card}>
        <div className="flex flex-wrap items-center gap-2">
          <h2 className="m-0 text-[16px] font-bold">Brightwell Enhancer</h2>
          <span className="rounded bg-blue-500/20 px-2 py-0.5 text-[10px] font-bold text-blue-300">Suite Module</span>
          <div className="ml-auto flex flex-wrap gap-1.5">
            {activeKit ? (
              <button type="button" className={button} onClick={onReturnToKit}>
                Back to Kit
              </button>
            ) : null}
            <button type="button" className={button} onClick={() => void sendBack()}>
              Send to Tessaloom
            </button>
            <button type="button" className={button} onClick={() => onSendToExpansionBuilder(activeKit?.kitDir || folderOf(enhancedPath) || batch?.outputDir || "")}>
              Send to Expansion Builder
            </button>
            <button type="button" className={button} onClick={() => void installInMpc3()}>
              1-Click to MPC 3
            </button>
          </div>
        </div>
        <p className="m-0 mt-1 text-[11px] text-[#aab3b7]">
          Drag &amp; Drop drum samples from Finder • Multi-file selection • Resonance mud notching, transient punch, harmonic saturation &amp; loudness-matched mastering.
        </p>
        {status ? (
          <p className="m-0 mt-1 break-words text-[12px] font-semibold text-green-300" data-testid="enhancer-status">
            {status}
          </p>
        ) : null}
      </header>

      <section className={card}>
        <div className="text-[12px] font-bold">Target Vibe Preset</div>
        <div className="mt-2 flex flex-wrap gap-1.5" data-testid="vibe-buttons">
          {vibes.map((name) => (
            <button
              key={name}
              type="button"
              aria-pressed={vibe === name}
              className={`rounded-md border px-2.5 py-1 text-[11px] font-semibold ${vibe === name ? "border-[#e6a176] bg-[#e6a176]/20 text-[#e6a176]" : "border-white/15 bg-white/5"}`}
              onClick={() => void chooseVibe(name)}
            >
              {name}
            </button>
          ))}
        </div>
      </section>

      <div className="grid gap-3 xl:grid-cols-3">
        <div className="flex min-w-0 flex-col gap-3">
          <section className={card} data-testid="sample-source">
            <div className="flex items-center justify-between gap-2 text-[12px] font-bold">
              <span>Sample Source</span>
              {pre ? <span className="text-[#aab3b7]">{`${pre.instrument ?? "Unknown"} (${pre.duration_sec.toFixed(2)}s)`}</span> : null}
            </div>
            <button
              type="button"
              className={`mt-2 w-full rounded-lg border-2 border-dashed p-3 text-center ${dragHover ? "border-[#e6a176] bg-[#e6a176]/10" : "border-white/15"}`}
              onClick={() => {
                appendNext.current = false;
                fileInput.current?.click();
              }}
            >
              <div className="text-[12px] font-semibold">{dragHover ? "Drop Drum Audio Files or Folders Now" : "Drag & Drop Audio Files Directly Here"}</div>
              <div className="text-[10px] text-[#aab3b7]">Select 1 or Multiple Files at once • Folders supported</div>
              <div className="text-[10px] text-[#89938c]">WAV, AIFF, MP3, FLAC, OGG • Click to browse</div>
            </button>
            <input
              ref={fileInput}
              type="file"
              multiple
              hidden
              accept={FILE_INPUT_ACCEPT}
              data-testid="enhancer-file-input"
              onChange={(event) => {
                const list = event.target.files;
                if (list && list.length > 0) void loadBrowserFiles([...list]);
                event.target.value = "";
              }}
            />
            <button type="button" className={`${button} mt-2 w-full justify-center`} onClick={() => void chooseFiles(false)}>
              <FolderOpen size={14} /> Choose Audio File(s) from Finder
            </button>
            {currentFile ? (
              <div className="mt-2 text-[11px]">
                <div className="truncate font-semibold" title={currentFile} data-testid="current-file">
                  {fileName(currentFile)}
                </div>
                {files.length > 1 ? <div className="text-[#aab3b7]">{`${position} of ${files.length}`}</div> : null}
                <div className="text-[#89938c]">
                  {analysing ? "Analyzing acoustics..." : pre ? `${pre.sample_rate} Hz · ${pre.bit_depth}-bit · ${pre.channels > 1 ? "Stereo" : "Mono"}` : "Ready"}
                </div>
              </div>
            ) : null}
          </section>

          {files.length > 1 ? (
            <section className={card} data-testid="batch-queue">
              <div className="flex items-center justify-between gap-2">
                <span className="text-[12px] font-bold">{`Batch Queue (${files.length} Files)`}</span>
                <div className="flex gap-1">
                  <button type="button" className={button} title="Add more files to the queue" onClick={() => void chooseFiles(true)}>
                    <Plus size={12} /> Add More
                  </button>
                  <button type="button" className={button} title="Clear batch list" onClick={clear}>
                    Clear
                  </button>
                </div>
              </div>
              <ul className="m-0 mt-2 flex max-h-40 list-none flex-col gap-1 overflow-y-auto p-0 custom-scrollbar">
                {files.map((path, index) => (
                  <li key={path} className={`flex items-center gap-2 rounded px-1.5 py-1 text-[11px] ${path === currentFile ? "bg-[#e6a176]/10" : ""}`}>
                    <button type="button" className="flex min-w-0 flex-1 items-center gap-2 text-left" onClick={() => select(path)}>
                      <span className="text-[#89938c]">{`#${index + 1}`}</span>
                      <span className="truncate">{fileName(path)}</span>
                      {path === currentFile ? <span className="text-[10px] font-bold text-[#e6a176]">Auditioning</span> : null}
                    </button>
                    <button type="button" title="Remove from batch" aria-label="Remove from batch" className="text-[#aab3b7]" onClick={() => remove(path)}>
                      <X size={12} />
                    </button>
                  </li>
                ))}
              </ul>
              <button type="button" className={`${primaryButton} mt-2 w-full`} disabled={batchRunning} onClick={() => void runBatch()}>
                {batchRunning ? `Polishing ${files.length} Drums with ${vibe}...` : `✨ Enhance All (${files.length}) Audio Files with ${vibe}`}
              </button>
              {batch ? (
                <div className="mt-2 text-[11px]" data-testid="batch-result">
                  <div className="font-semibold text-green-300">{`Enhanced ${batch.count} files into MPC library!`}</div>
                  <div className="break-all text-[#aab3b7]">{`Output: ${batch.outputDir}`}</div>
                  <div className="mt-1 flex flex-wrap gap-1">
                    <button type="button" className={button} onClick={() => void sendBack()}>
                      Send Batch to Tessaloom
                    </button>
                    <button type="button" className={button} onClick={() => onSendToExpansionBuilder(batch.outputDir)}>
                      Send to Expansion Builder
                    </button>
                  </div>
                </div>
              ) : null}
            </section>
          ) : null}

          {currentFile ? (
            <section className={card} data-testid="audition-compare">
              <div className="flex flex-wrap items-center justify-between gap-2">
                <span className="text-[12px] font-bold">Audition Compare</span>
                <label className="flex items-center gap-1 text-[11px]">
                  <input type="checkbox" checked={matchedRms} onChange={(event) => setMatchedRms(event.target.checked)} /> Matched RMS
                </label>
              </div>
              <div className="mt-2 flex flex-wrap gap-1.5">
                {(["A", "B"] as const).map((which) => (
                  <button
                    key={which}
                    type="button"
                    aria-pressed={side === which}
                    className={`${button} ${side === which ? "border-[#e6a176] text-[#e6a176]" : ""}`}
                    onClick={() => {
                      setSide(which);
                      playSide(which);
                    }}
                  >
                    {which === "A" ? "A: Original" : "B: Enhanced"}
                  </button>
                ))}
                <button type="button" className={primaryButton} onClick={() => (playing ? pause() : playSide(side))}>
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
          ) : null}

          <section className={card} data-testid="delivery-readout">
            <div className="text-[12px] font-bold">Delivery Readout</div>
            <dl className="m-0 mt-2 grid grid-cols-2 gap-x-3 gap-y-1 text-[11px]">
              <dt className="text-[#aab3b7]">Peak Level</dt>
              <dd className="m-0 text-right" data-testid="readout-peak">{(post ?? pre) ? `${db((post ?? pre)?.peak_db)} dBFS` : "—"}</dd>
              <dt className="text-[#aab3b7]">RMS Loudness</dt>
              <dd className="m-0 text-right" data-testid="readout-rms">{(post ?? pre) ? `${db((post ?? pre)?.rms_db)} dBFS` : "—"}</dd>
              <dt className="text-[#aab3b7]">True Peak</dt>
              <dd className="m-0 text-right">{(post ?? pre) ? `${db((post ?? pre)?.true_peak_db)} dBTP` : "—"}</dd>
              <dt className="text-[#aab3b7]">Resonance Mud</dt>
              <dd className="m-0 text-right">{pre?.detected_mud_hz !== undefined ? `${Math.round(pre.detected_mud_hz)} Hz` : "—"}</dd>
            </dl>
          </section>
        </div>

        <div className="flex min-w-0 flex-col gap-3">
          <section className={card}>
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

          <section className={card}>
            <div className="text-[12px] font-bold">Smart File Naming</div>
            <div className="mt-2 grid gap-2 text-[11px]">
              {(
                [
                  ["Author", author, setAuthor],
                  ["Kit Name", kitName, setKitName],
                  ["Template", template, setTemplate],
                ] as const
              ).map(([label, value, set]) => (
                <label key={label} className="flex flex-col gap-0.5">
                  <span className="text-[#aab3b7]">{label}</span>
                  <input className="rounded-md border border-white/15 bg-black/30 px-2 py-1 text-[12px] text-[#f4f0e7]" value={value} onChange={(event) => set(event.target.value)} />
                </label>
              ))}
              {preview ? (
                <div className="break-all font-mono text-[11px] text-[#e6a176]" data-testid="name-preview">
                  {`Preview: ${preview}`}
                </div>
              ) : null}
            </div>
          </section>
        </div>

        <div className="min-w-0">
          <ParameterPanel settings={settings} tab={tab} onTab={setTab} rendering={rendering} onChange={change} />
        </div>
      </div>
    </div>
  );
}

interface SliderSpec {
  key: NumericKey;
  label?: string;
  min: number;
  max: number;
  step: number;
  fallback?: number;
}

interface ControlSpec {
  group: "fix" | "sweeten";
  title: string;
  badge?: string;
  value: (settings: EnhancerParams) => string;
  sliders?: SliderSpec[];
  toggle?: boolean;
  description?: string;
}

const CONTROLS: ControlSpec[] = [
  {
    group: "fix",
    title: "Sub-Rumble High-Pass Filter",
    badge: "HPF",
    value: (s) => `${Math.round(s.highpass_freq)} Hz`,
    sliders: [{ key: "highpass_freq", min: 15, max: 60, step: 1 }],
    description: "Surgically cuts inaudible sub-sonic mud and DC offset below 30Hz, recovering up to +3dB mix headroom.",
  },
  {
    group: "fix",
    title: "Strict Mono Sub Guard (<120 Hz)",
    badge: "M/S ELLIPTICAL",
    value: (s) => (s.strict_mono_sub ? "● Active" : "○ Bypassed"),
    toggle: true,
    description:
      "Eliminates out-of-phase low-end stereo mud below 120Hz via a 4th-order Linkwitz-Riley Mid/Side elliptical filter. Sums sub energy to strict mono for club systems and phone speakers, while keeping stereo spread on mids and highs.",
  },
  {
    group: "fix",
    title: "Boxiness & Mud Notch Filter",
    badge: "CORRECTIVE EQ",
    value: (s) => `${Math.round(s.mud_freq)} Hz · -${s.mud_cut_db.toFixed(1)} dB`,
    sliders: [
      { key: "mud_freq", label: "Notch Center", min: 150, max: 500, step: 1 },
      { key: "mud_cut_db", label: "Cut Depth (dB)", min: 0, max: 6, step: 0.5 },
    ],
    description: "Carves out hollow cardboard boxiness, room resonances, and muddy lower-mid buildup (200-450Hz).",
  },
  {
    group: "fix",
    title: "Piercing Harshness Tamer",
    badge: "DE-HARSH",
    value: (s) => `${Math.round(s.harshness_freq ?? 3800)} Hz · -${(s.harshness_cut_db ?? 1.5).toFixed(1)} dB`,
    sliders: [
      { key: "harshness_freq", label: "Harshness Freq", min: 2500, max: 6000, step: 100, fallback: 3800 },
      { key: "harshness_cut_db", label: "Tame Cut (dB)", min: 0, max: 6, step: 0.5, fallback: 1.5 },
    ],
    description: "Tames abrasive clatter, aggressive hi-hat glare, and painful ear-piercing digital clipping resonances (2.5-5.5kHz).",
  },
  {
    group: "fix",
    title: "200 Hz Boxiness Shelf",
    value: (s) => `${s.eq_200hz.toFixed(1)} dB`,
    sliders: [{ key: "eq_200hz", min: -6, max: 2, step: 0.5 }],
  },
  {
    group: "sweeten",
    title: "Transient Attack Shaper",
    badge: "PUNCH",
    value: (s) => `+${s.transient_attack_boost.toFixed(1)} dB`,
    sliders: [{ key: "transient_attack_boost", min: 0, max: 5, step: 0.25 }],
    description: "Injects aggressive initial transient crack and slap to punch straight through dense productions.",
  },
  {
    group: "sweeten",
    title: "Analog Harmonic Saturation",
    badge: "WARMTH",
    value: (s) => `${Math.round(s.saturation_drive * 100)}% Drive`,
    sliders: [{ key: "saturation_drive", min: 0, max: 1, step: 0.05 }],
    description: "Enriches dry samples with vacuum tube even-harmonics or tape-style saturation warmth.",
  },
  {
    group: "sweeten",
    title: "Presence / Snap Boost",
    badge: "AIR",
    value: (s) => `+${s.presence_boost_db.toFixed(1)} dB`,
    sliders: [{ key: "presence_boost_db", min: 0, max: 5, step: 0.25 }],
    description: "Enhances high-frequency sizzle, snare wire snap, and expensive studio sheen.",
  },
  {
    group: "sweeten",
    title: "Lo-Fi Tape Wobble",
    badge: "VINTAGE",
    value: (s) => `${Math.round(s.wow_flutter * 100)}%`,
    sliders: [{ key: "wow_flutter", min: 0, max: 1, step: 0.05 }],
    description: "Vintage cassette motor wow & flutter modulation for lo-fi character.",
  },
];

function ParameterPanel({
  settings,
  tab,
  onTab,
  rendering,
  onChange,
}: {
  settings: EnhancerParams | null;
  tab: Tab;
  onTab: (tab: Tab) => void;
  rendering: boolean;
  onChange: <K extends keyof EnhancerParams>(key: K, value: EnhancerParams[K]) => void;
}) {
  const group = (which: "fix" | "sweeten", heading?: string): ReactNode => (
    <div className="flex flex-col gap-2">
      {heading ? <div className="mt-1 text-[11px] font-bold uppercase tracking-wide text-[#89938c]">{heading}</div> : null}
      {CONTROLS.filter((control) => control.group === which).map((control) => (
        <div key={control.title} className="rounded-md border border-white/10 bg-black/20 p-2" data-control={control.title}>
          <div className="flex flex-wrap items-center gap-1.5 text-[11px]">
            <span className="font-semibold">{control.title}</span>
            {control.badge ? <span className="rounded bg-white/10 px-1 text-[9px] font-bold">{control.badge}</span> : null}
            {control.toggle ? (
              <button
                type="button"
                className="ml-auto text-[11px] font-bold text-[#e6a176]"
                aria-pressed={settings!.strict_mono_sub === true}
                onClick={() => onChange("strict_mono_sub", !settings!.strict_mono_sub)}
              >
                {control.value(settings!)}
              </button>
            ) : (
              <span className="ml-auto font-mono text-[#e6a176]" data-testid="control-value">
                {control.value(settings!)}
              </span>
            )}
          </div>
          {control.sliders?.map((slider) => (
            <label key={slider.key} className="mt-1 flex items-center gap-2 text-[10px] text-[#aab3b7]">
              {slider.label ? <span className="w-24 shrink-0">{slider.label}</span> : null}
              <input
                type="range"
                className="min-w-0 flex-1 accent-[#e6a176]"
                min={slider.min}
                max={slider.max}
                step={slider.step}
                data-setting={slider.key}
                aria-label={slider.label ?? control.title}
                value={(settings![slider.key] as number | undefined) ?? slider.fallback ?? 0}
                onChange={(event) => onChange(slider.key, Number(event.target.value))}
              />
            </label>
          ))}
          {control.description ? <p className="m-0 mt-1 text-[10px] leading-snug text-[#89938c]">{control.description}</p> : null}
        </div>
      ))}
    </div>
  );

  return (
    <section className={card} data-testid="dsp-parameters">
      <div className="flex items-center justify-between gap-2">
        <span className="text-[12px] font-bold">Applied DSP Parameters</span>
        {rendering ? <span className="text-[10px] text-[#e6a176]">Rendering...</span> : null}
      </div>
      <p className="m-0 text-[10px] text-[#aab3b7]">Surgical corrective fixes (bad frequencies) &amp; analog color sweeteners</p>
      <div className="mt-2 flex gap-1" role="tablist">
        {(
          [
            ["fix", "FIX & CLEAN"],
            ["sweeten", "SWEETEN & PUNCH"],
            ["all", "ALL"],
          ] as const
        ).map(([id, label]) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} className={`rounded-md border px-2 py-1 text-[10px] font-bold ${tab === id ? "border-[#e6a176] text-[#e6a176]" : "border-white/15"}`} onClick={() => onTab(id)}>
            {label}
          </button>
        ))}
      </div>
      <div className="mt-2">
        {!settings ? (
          <p className="text-[11px] text-[#aab3b7]">Loading parameters...</p>
        ) : tab === "all" ? (
          <>
            {group("fix", "Problematic Frequency Filters (FIX)")}
            <div className="mt-3">{group("sweeten", "Punch & Color Sweeteners (SWEETEN)")}</div>
          </>
        ) : (
          group(tab)
        )}
      </div>
    </section>
  );
}

export { SampleEnhancerView as EnhancerView };
