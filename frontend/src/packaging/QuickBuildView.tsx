import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent } from "react";
import { BookOpen, Cpu, Disc3, Layers, Loader2, RotateCw, Scissors, ShieldCheck, Sparkles, Zap } from "lucide-react";
import { notify, notifyError, reportError } from "../frame/notices";
import { DuplicateDetective } from "../library-tools/DuplicateDetective";
import { TransientSlicer } from "../library-tools/TransientSlicer";
import { WaveformView } from "../library-tools/WaveformView";
import { useSlotShown } from "../library-tools/useSlotShown";
import { GroovePlayer } from "../kit-making/GroovePlayer";
import { MidiBar } from "../kit-making/midiInput";
import { padEngine, playProfile } from "../kit-making/padEngine";
import { usePadInput } from "../kit-making/padInput";
import { applyPresetToSamples, fallbackPreset, loadPadPresets, type PadTopographyPreset } from "../kit-making/padPresets";
import { PresetSelector } from "../kit-making/PresetSelector";
import { PresetStudio } from "../kit-making/PresetStudio";
import { followMoves, syncAnswerMoves } from "../kit-making/writtenPaths";
import { AgentPanel } from "./AgentPanel";
import { KitFormatExport } from "./KitFormatExport";
import { packagingApi } from "./packagingApi";
import { QuickBuildArtwork, type ArtworkStepState } from "./QuickBuildArtwork";
import { QuickBuildExport, type ExportStepState } from "./QuickBuildExport";
import {
  NEGATIVE_PROMPT,
  ROOT_NOTE_CHOICES,
  SWAP_PREVIEW_FAILED,
  applySwap,
  chopFailure,
  chopKitName,
  currentGenre,
  currentKickStyle,
  droppedFilePath,
  exportPaths,
  grooveStyleHint,
  harmonicMatch,
  isAudioFileName,
  kitBuildFailure,
  kitFromChops,
  kitRequestBody,
  layoutFailedText,
  layoutWrittenText,
  LAYOUT_WRITING,
  remapKit,
  replaceShownSample,
  showsKeygroupPanel,
  shownPads,
  swapOutcome,
  swapRequestBody,
  syncRequestBody,
  tileColour,
  vaultKit,
  withWrittenFolder,
  withoutExtension,
  type AutoSampleItem,
  type CurationMode,
  type KitWriteState,
  type PadLayoutMode,
  type QuickGenre,
  type QuickKit,
  type TileColour,
} from "./quickBuildRules";
import { BUTTON, FIELD } from "./ui";
import { VaultPanel } from "./VaultPanel";

export interface QuickBuildViewProps {
  apiBaseUrl: string;
  onKitExported?: (destination: string) => void;
}

const STEP_TABS = ["01 Style", "02 Play drums", "03 Artwork", "04 Export"];

const CURATION_CARDS: readonly { mode: CurationMode; title: string; text: string }[] = [
  { mode: "short_one_shots", title: "⚡ Short One-Shots (~2.0s)", text: "Crisp ~2s one-shots only. Blocks loops & auto-trims long tails." },
  { mode: "extended_samples", title: "🎵 Extended Samples (≤8.0s)", text: "Allows longer vocal chops, chord swells & sustained 808s." },
  { mode: "loops_and_truncate", title: "✂️ Loops & Auto-Truncate (~2.0s)", text: "Selects loops/stems & chops them at the first transient to ~2s." },
];

const TILE_ACCENTS: Readonly<Record<TileColour, string>> = {
  red: "bg-[#e0644f]",
  amber: "bg-[#f29e4c]",
  rose: "bg-[#f07396]",
  blue: "bg-[#69a8f5]",
  yellow: "bg-[#f2cb58]",
  cyan: "bg-[#5fd0d8]",
  purple: "bg-[#b48cf2]",
  green: "bg-[#76c7a2]",
};

// Physical MPC order: pad 1 sits bottom left.
const GRID_ORDER = [12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3];

const SOUNDING_MS = 180;
const GROOVE_FLASH_MS = 140;

const CARD = "rounded-xl border border-[#2b3338] bg-[#1b2024] p-4";
const PRIMARY =
  "inline-flex items-center justify-center gap-2 rounded-lg border-0 bg-[#ed7b79] px-4 py-2.5 text-[13px] font-bold text-[#1b1414] hover:bg-[#f29593] disabled:cursor-not-allowed disabled:opacity-45";

function Heading({ children }: { children: React.ReactNode }) {
  return <h3 className="m-0 flex items-center gap-2 text-[14px] font-bold text-[#f4f0e7]">{children}</h3>;
}

// The quick build view: a genre-based kit in one request, auditioned and refined pad by pad,
// then given a cover and delivered.
export function QuickBuildView({ apiBaseUrl, onKitExported = () => undefined }: QuickBuildViewProps) {
  const root = useRef<HTMLDivElement | null>(null);
  const shown = useSlotShown(root);
  const [step, setStep] = useState(1);
  const [genres, setGenres] = useState<QuickGenre[]>([]);
  const [genresLoading, setGenresLoading] = useState(true);
  const [genreId, setGenreId] = useState("afrobeat");
  const [kickStyleId, setKickStyleId] = useState("punchy_afropop");
  const [kitMode, setKitMode] = useState<PadLayoutMode>("standard");
  const [kitName, setKitName] = useState("");
  const [polish, setPolish] = useState(true);
  const [curationMode, setCurationMode] = useState<CurationMode>("short_one_shots");
  const [preset, setPreset] = useState<PadTopographyPreset>(() => fallbackPreset());
  const [kit, setKitState] = useState<QuickKit | null>(null);
  // The kit as the last change left it, ahead of the next render: a queued rewrite of the kit
  // folder reads it when its turn comes.
  const kitNow = useRef<QuickKit | null>(null);
  const setKit = useCallback((next: QuickKit | null | ((current: QuickKit | null) => QuickKit | null)) => {
    kitNow.current = typeof next === "function" ? next(kitNow.current) : next;
    setKitState(kitNow.current);
  }, []);
  // Counts the kits this view has held (built, chopped, cleared).
  const kitEpoch = useRef(0);
  const [selectedPad, setSelectedPad] = useState(0);
  const [soundingPad, setSoundingPad] = useState<number | null>(null);
  const [swapping, setSwapping] = useState<number | null>(null);
  const [swapMessage, setSwapMessage] = useState("");
  const [layoutWrite, setLayoutWrite] = useState<KitWriteState | null>(null);
  const [rootNote, setRootNote] = useState(36);
  const [glideMs, setGlideMs] = useState(50);
  const [keygroupMessage, setKeygroupMessage] = useState("");
  const [keygroupBusy, setKeygroupBusy] = useState(false);
  const [volumesScanned, setVolumesScanned] = useState(0);
  const [building, setBuilding] = useState(false);
  const [chopping, setChopping] = useState(false);
  const [chopDragging, setChopDragging] = useState(false);
  const [dragPad, setDragPad] = useState<number | null>(null);
  const [slicerOpen, setSlicerOpen] = useState(false);
  const [detectiveOpen, setDetectiveOpen] = useState(false);
  const [studioOpen, setStudioOpen] = useState(false);
  const [agentOpen, setAgentOpen] = useState(false);
  const [vaultOpen, setVaultOpen] = useState(false);
  const [artwork, setArtwork] = useState<ArtworkStepState>({
    visualPrompt: "",
    negativePrompt: NEGATIVE_PROMPT,
    busy: false,
    message: "",
    coverStamp: Date.now(),
    dragging: false,
  });
  const [exportState, setExportState] = useState<ExportStepState>({ busy: false, result: null });

  const genre = currentGenre(genres, genreId);
  const kickStyle = currentKickStyle(genre, kickStyleId);
  const genreName = genre?.name ?? "";
  const pads = useMemo(() => (kit ? shownPads(kit.samples) : []), [kit]);
  const selectedSample: AutoSampleItem | undefined = pads[selectedPad];

  // ---- Catalog, hardware audit, layouts ----

  const loadGenres = useCallback(() => {
    setGenresLoading(true);
    packagingApi
      .quickGenres(apiBaseUrl)
      .then((reply) => {
        const list = reply.body.genres;
        if (reply.body.status === "success" && Array.isArray(list)) {
          setGenres(list);
          if (list.length > 0) {
            setGenreId(list[0].id);
            setKickStyleId(list[0].kick_styles?.[0]?.id ?? "");
          }
        }
      })
      .catch((error) => console.error("Genre catalog request failed:", error))
      .finally(() => setGenresLoading(false));
  }, [apiBaseUrl]);

  useEffect(() => {
    padEngine.setApiBase(apiBaseUrl);
    loadGenres();
    packagingApi
      .auditHardware(apiBaseUrl)
      .then((reply) => setVolumesScanned(Array.isArray(reply.body.volumes_scanned) ? reply.body.volumes_scanned.length : 0))
      .catch((error) => console.error("Hardware audit failed:", error));
    void loadPadPresets(apiBaseUrl)
      .then((loaded) => setPreset(loaded.activePreset))
      .catch(() => undefined);
  }, [apiBaseUrl, loadGenres]);

  // The shown pads' files are fetched before the first strike.
  useEffect(() => {
    padEngine.preload(pads.map((sample) => sample.filepath));
  }, [pads]);

  // ---- Playing ----

  const soundTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const light = useCallback((position: number, ms: number) => {
    setSoundingPad(position);
    clearTimeout(soundTimer.current);
    soundTimer.current = setTimeout(() => setSoundingPad((current) => (current === position ? null : current)), ms);
  }, []);
  useEffect(() => () => clearTimeout(soundTimer.current), []);

  const padsRef = useRef(pads);
  padsRef.current = pads;
  const playPad = useCallback(
    (position: number, velocity = 0.85) => {
      const sample = padsRef.current[position];
      light(position, SOUNDING_MS);
      setSelectedPad(position);
      if (!sample?.filepath) return;
      padEngine.resume();
      const category = sample.instrument_category || "Percussion";
      const percType = typeof sample.perc_type === "string" ? sample.perc_type : undefined;
      void padEngine.hit(sample.filepath, { velocity, filter: 1 }, playProfile(category, percType), `${position}-${category.toLowerCase()}`);
    },
    [light],
  );

  // Hardware pads and computer keys play this kit only while the view is on screen.
  const shownRef = useRef(shown);
  shownRef.current = shown;
  const midi = usePadInput((pad, velocity) => {
    if (shownRef.current && padsRef.current.length > 0) playPad(pad, velocity);
  }, apiBaseUrl);

  // ---- Building ----

  const buildKit = async () => {
    if (!genre) return;
    setBuilding(true);
    try {
      const reply = await packagingApi.generateKit(
        apiBaseUrl,
        kitRequestBody({
          genreId: genre.id,
          kickStyleId: kickStyle?.id ?? "",
          kitName,
          kitMode,
          polish,
          presetId: preset.id,
          curationMode,
        }),
      );
      if (reply.body.status === "success" && reply.body.kit) {
        const built = reply.body.kit;
        kitEpoch.current += 1;
        setKit(built);
        setSelectedPad(0);
        setSwapMessage("");
        setLayoutWrite(null);
        setKeygroupMessage("");
        setArtwork((state) => ({ ...state, visualPrompt: built.visual_prompt || genre.visual_prompt || "", message: "", coverStamp: Date.now() }));
        setExportState({ busy: false, result: null });
        setStep(2);
      } else {
        notifyError("Couldn't build the kit", kitBuildFailure(reply.body));
      }
    } catch (error) {
      reportError("Couldn't build the kit", error);
    } finally {
      setBuilding(false);
    }
  };

  // ---- Loop chops ----

  const takeChops = (reply: Parameters<typeof kitFromChops>[0]) => {
    const chopped = kitFromChops(reply, genre);
    kitEpoch.current += 1;
    setKit(chopped);
    setSelectedPad(0);
    setSwapMessage("");
    setLayoutWrite(null);
    setKeygroupMessage("");
    setArtwork((state) => ({ ...state, visualPrompt: chopped.visual_prompt ?? "", message: "", coverStamp: Date.now() }));
    setExportState({ busy: false, result: null });
    setStep(2);
  };

  const chopRequest = (audioPath: string) =>
    packagingApi.chopLoop(apiBaseUrl, { audio_path: audioPath, kit_name: chopKitName(kitName, genre), vibe: genreName });

  const chopFromDialog = async () => {
    setChopping(true);
    try {
      const picked = await packagingApi.pickFile(apiBaseUrl);
      if (picked.body.status !== "success" || !picked.body.file_path) return;
      const reply = await chopRequest(picked.body.file_path);
      if (reply.body.status === "success" && Array.isArray(reply.body.chops)) takeChops(reply.body);
      else notifyError("Couldn't chop the loop", chopFailure(reply.body));
    } catch (error) {
      reportError("Couldn't chop the loop", error);
    } finally {
      setChopping(false);
    }
  };

  // A dropped file's path, or the path of its uploaded copy; undefined when the upload failed.
  const pathOfDroppedFile = async (file: File): Promise<string | undefined> => {
    const own = droppedFilePath(file as File & { path?: unknown });
    if (own) return own;
    const uploaded = await packagingApi.uploadSample(apiBaseUrl, file, file.name);
    return uploaded.body.status === "success" && uploaded.body.filepath ? uploaded.body.filepath : undefined;
  };

  const chopDropped = async (event: DragEvent) => {
    event.preventDefault();
    setChopDragging(false);
    const file = event.dataTransfer.files[0];
    if (!file || building || chopping) return;
    setChopping(true);
    try {
      const path = await pathOfDroppedFile(file);
      if (!path) return;
      const reply = await chopRequest(path);
      if (reply.body.status === "success" && Array.isArray(reply.body.chops)) takeChops(reply.body);
      else console.error("Loop chop failed:", chopFailure(reply.body));
    } catch (error) {
      console.error("Loop chop failed:", error);
    } finally {
      setChopping(false);
    }
  };

  // ---- Changing pads ----

  const replacePad = (position: number, change: Partial<AutoSampleItem>) => {
    setKit((current) => (current ? { ...current, samples: replaceShownSample(current.samples, position, change) } : current));
  };

  const playAfterChange = (position: number, filepath: string, category?: string) => {
    light(position, SOUNDING_MS);
    setSelectedPad(position);
    padEngine.resume();
    const kind = category || "Percussion";
    void padEngine.hit(filepath, { velocity: 0.85, filter: 1 }, playProfile(kind), `${position}-${kind.toLowerCase()}`);
  };

  const regeneratePad = async (position: number) => {
    if (!kit || swapping !== null) return;
    const padIndex = pads[position]?.pad_index ?? position;
    setSwapping(position);
    setSwapMessage("");
    try {
      const reply = await packagingApi.swapPad(apiBaseUrl, swapRequestBody(kit, padIndex, curationMode, genreName));
      const outcome = swapOutcome(reply.ok, reply.body);
      if ("failure" in outcome) throw new Error(outcome.failure);
      const loaded = await Promise.all(outcome.list.map((item) => padEngine.load(item.filepath)));
      // The engine has already written the new sound into the kit folder: the tiles show what the
      // kit holds whether or not the browser can play it (it cannot decode AIFF, for one).
      setKit((current) => (current ? { ...current, samples: applySwap(current.samples, outcome.list, padIndex) } : current));
      if (loaded.some((sound) => !sound)) setSwapMessage(SWAP_PREVIEW_FAILED);
    } catch (error) {
      setSwapMessage((error instanceof Error && error.message) || "Unable to replace pad.");
    } finally {
      setSwapping(null);
    }
  };

  const dropOnPad = async (event: DragEvent, position: number) => {
    event.preventDefault();
    setDragPad(null);
    const file = event.dataTransfer.files[0];
    if (!file) return;
    if (!isAudioFileName(file.name)) {
      notify("warning", "That file is not supported audio", "Drop a .wav, .aif, .aiff, .mp3 or .flac file.");
      return;
    }
    try {
      const path = await pathOfDroppedFile(file);
      if (!path) return;
      const polished = await packagingApi.polishSample(apiBaseUrl, path);
      const output = polished.body.result?.output_path || path;
      const category = pads[position]?.instrument_category;
      replacePad(position, { filepath: output, name: withoutExtension(file.name), dsp_notes: `Dropped & Polished • ${genreName} DSP` });
      playAfterChange(position, output, category);
    } catch (error) {
      console.error("Dropped audio could not be applied:", error);
    }
  };

  // Rewrites of the kit folder run one after another, each from the kit as it then is (the one
  // before may have renamed some of its files), so the folder ends in the last layout chosen;
  // only the newest one's outcome is shown.
  const folderWrites = useRef<Promise<void>>(Promise.resolve());
  const folderWriteNumber = useRef(0);
  const writeKitFolder = () => {
    const number = ++folderWriteNumber.current;
    const latest = () => number === folderWriteNumber.current;
    const epoch = kitEpoch.current;
    setLayoutWrite({ status: "writing", text: LAYOUT_WRITING });
    folderWrites.current = folderWrites.current.then(async () => {
      const written = kitNow.current;
      // A kit built or chopped since is not this write's business.
      if (!written || epoch !== kitEpoch.current) return;
      const body = syncRequestBody(written);
      try {
        const reply = await packagingApi.syncKit(apiBaseUrl, body);
        if (reply.ok && reply.body.status === "success") {
          const folder = reply.body.output_folder || written.output_folder;
          const moves = syncAnswerMoves(body, reply.body);
          if (epoch !== kitEpoch.current) return;
          setKit((current) => (current ? withWrittenFolder({ ...current, samples: followMoves(current.samples, moves) }, folder) : current));
          if (latest()) setLayoutWrite({ status: "written", text: layoutWrittenText(folder) });
        } else if (latest() && epoch === kitEpoch.current) {
          setLayoutWrite({ status: "failed", text: layoutFailedText(reply.body.message || reply.body.detail || `HTTP ${reply.status}`) });
        }
      } catch (error) {
        if (latest() && epoch === kitEpoch.current) {
          setLayoutWrite({ status: "failed", text: layoutFailedText((error instanceof Error && error.message) || "the engine did not answer.") });
        }
      }
    });
  };

  // Another layout re-seats the pads (each pad's zones move with it), then the kit folder is
  // written again, so that what is exported and installed is what the tiles show.
  const changePreset = (chosen: PadTopographyPreset) => {
    setPreset(chosen);
    if (!kitNow.current) return;
    setKit((current) => (current ? { ...current, samples: remapKit(current.samples, (shownList) => applyPresetToSamples(shownList, chosen)) } : current));
    writeKitFolder();
  };

  const exportKeygroup = async () => {
    if (!selectedSample) return;
    setKeygroupBusy(true);
    setKeygroupMessage("");
    try {
      const reply = await packagingApi.exportKeygroup(apiBaseUrl, {
        sample_path: selectedSample.filepath,
        instrument_name: `${selectedSample.name ?? ""}_Tuned808`,
        root_note: rootNote,
        glide_ms: glideMs,
      });
      if (reply.body.status === "success") {
        setKeygroupMessage(`Tuned 808 Keygroup program created (.xkg, .xpm, .xtd) at ${reply.body.package_path ?? ""}`);
      } else {
        notifyError("Couldn't export the keygroup", reply.body.message || reply.body.error || "The keygroup was not written.");
      }
    } catch (error) {
      reportError("Couldn't export the keygroup", error);
    } finally {
      setKeygroupBusy(false);
    }
  };

  const startOver = () => {
    kitEpoch.current += 1;
    setKit(null);
    setSelectedPad(0);
    setSwapMessage("");
    setLayoutWrite(null);
    setKeygroupMessage("");
    setExportState({ busy: false, result: null });
    setArtwork((state) => ({ ...state, message: "", busy: false }));
    setStep(1);
  };

  const grooveSamples = useMemo(() => pads.map((sample) => ({ filepath: sample.filepath, category_heuristic: sample.instrument_category })), [pads]);
  const exportBox = kit ? exportPaths(kit) : null;
  const quality = kit?.quality_report ?? null;
  const midiLabel = midi.connectedDevices[0] ? `MIDI: ${midi.connectedDevices[0]}` : "No MIDI connected";

  return (
    <div ref={root} className="flex flex-col gap-4" data-testid="quick-build-view">
      {kit && exportBox ? (
        <KitFormatExport apiBaseUrl={apiBaseUrl} kitName={kit.kit_name} samplePaths={exportBox.samplePaths} allSamplePaths={exportBox.allSamplePaths} />
      ) : null}

      <section className="rounded-xl border border-[#2b3338] border-t-[3px] border-t-[#ed7b79] bg-[#1b2024] p-5">
        <div className="flex flex-wrap items-center gap-2">
          <span className="inline-flex items-center gap-1 rounded border border-[#ed7b79]/50 px-1.5 py-0.5 text-[9px] font-bold tracking-wider text-[#ed7b79]">
            <Zap className="h-3 w-3" aria-hidden="true" /> QUICK BUILD
          </span>
          <span className="rounded border border-[#39434a] px-1.5 py-0.5 text-[9px] font-bold tracking-wider text-[#89938c]">Genre-based drum kits</span>
          <span className="ml-auto flex flex-wrap gap-2">
            <button type="button" className={BUTTON} onClick={() => setAgentOpen(true)}>
              <Cpu className="h-3.5 w-3.5" aria-hidden="true" /> MCP Tools
            </button>
            <button type="button" className={BUTTON} onClick={() => setVaultOpen(true)}>
              <BookOpen className="h-3.5 w-3.5" aria-hidden="true" /> Obsidian Vault
            </button>
          </span>
        </div>
        <h2 className="m-0 mt-3 text-[28px] font-extrabold text-[#f4f0e7]">Pick a feel. Build a kit.</h2>
        <p className="view-intro m-0 mt-1">
          Choose a style and kick sound. Build a kit from your collection, audition the drums, then choose artwork and an export
          destination.
        </p>
        <div className="mt-3 flex flex-wrap items-center gap-2 text-[11px]" data-testid="quick-midi-indicator">
          <span className={`inline-block h-2 w-2 rounded-full ${midi.hasDevice ? "bg-[#76c7a2]" : "bg-[#5d6a72]"}`} aria-hidden="true" />
          <span className="text-[#aab3b7]">{midiLabel}</span>
          {midi.activePad !== null ? <strong className="text-[#f2cb58]">{`PAD ${midi.activePad + 1}`}</strong> : null}
        </div>
        <div className="mt-3 flex flex-wrap gap-2" role="tablist" aria-label="Quick build steps">
          {STEP_TABS.map((label, index) => {
            const number = index + 1;
            return (
              <button
                key={label}
                type="button"
                role="tab"
                aria-selected={step === number}
                disabled={number > 1 && !kit}
                onClick={() => setStep(number)}
                className={`rounded-full border px-3 py-1 text-[11px] font-semibold disabled:cursor-not-allowed disabled:opacity-40 ${
                  step === number ? "border-[#ed7b79] bg-[#ed7b79]/15 text-[#f4f0e7]" : "border-[#39434a] bg-transparent text-[#aab3b7]"
                }`}
              >
                {label}
              </button>
            );
          })}
        </div>
      </section>

      {step === 1 ? (
        <div className="flex flex-col gap-4" data-testid="quick-step-style">
          <section className={CARD}>
            <div className="flex flex-wrap items-center gap-2">
              <Heading>
                <Disc3 className="h-4 w-4 text-[#ed7b79]" aria-hidden="true" />
                {" 1. Choose a style"}
              </Heading>
              <span className="text-[11px] text-[#89938c]">{`${genres.length} styles`}</span>
            </div>
            {genresLoading && genres.length === 0 ? (
              <p className="m-0 mt-3 flex items-center gap-2 text-[12px] text-[#aab3b7]">
                <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" />
                {" Loading Genre Catalogs..."}
              </p>
            ) : genres.length === 0 ? (
              <p className="m-0 mt-3 text-[12px] text-[#e0a080]">
                {"The style catalog is unavailable. Check that the desktop engine is running. "}
                <button type="button" className={BUTTON} onClick={loadGenres}>
                  Try again
                </button>
              </p>
            ) : (
              <div className="mt-3 grid grid-cols-[repeat(auto-fill,minmax(200px,1fr))] gap-2" data-testid="genre-cards">
                {genres.map((entry) => {
                  const chosen = entry.id === genre?.id;
                  return (
                    <button
                      key={entry.id}
                      type="button"
                      aria-pressed={chosen}
                      onClick={() => {
                        setGenreId(entry.id);
                        setKickStyleId(entry.kick_styles?.[0]?.id ?? "");
                      }}
                      className={`flex min-w-0 flex-col gap-1 rounded-lg border p-3 text-left ${chosen ? "border-[#ed7b79] bg-[#ed7b79]/10" : "border-[#39434a] bg-[#20272b]"}`}
                    >
                      <span className="flex w-full items-center justify-between gap-2">
                        <span className="text-[10px] font-extrabold tracking-wider" style={{ color: entry.color_theme?.[0] }}>
                          {entry.badge}
                        </span>
                        <span className="text-[10px] text-[#89938c]">{`${entry.default_bpm ?? ""} BPM`}</span>
                      </span>
                      <strong className="text-[13px] text-[#f4f0e7]">{entry.name}</strong>
                      <span className="text-[10px] leading-snug text-[#aab3b7]">{entry.description}</span>
                      <span className="text-[10px] text-[#89938c]">{`${entry.kick_styles?.length ?? 0} Kick Styles`}</span>
                    </button>
                  );
                })}
              </div>
            )}
          </section>

          {genre ? (
            <section className={CARD}>
              <Heading>{`2. Pick your kick for ${genre.name}`}</Heading>
              <p className="m-0 mt-1 text-[11px] text-[#89938c]">Choose how the low end should feel. Fine-tune the sound after you listen.</p>
              <div className="mt-3 grid grid-cols-[repeat(auto-fill,minmax(220px,1fr))] gap-2" data-testid="kick-cards">
                {(genre.kick_styles ?? []).map((style) => {
                  const chosen = style.id === kickStyle?.id;
                  return (
                    <button
                      key={style.id}
                      type="button"
                      aria-pressed={chosen}
                      onClick={() => setKickStyleId(style.id)}
                      className={`flex min-w-0 flex-col gap-1 rounded-lg border p-3 text-left ${chosen ? "border-[#ed7b79] bg-[#ed7b79]/10" : "border-[#39434a] bg-[#20272b]"}`}
                    >
                      <span className="flex w-full items-center justify-between gap-2">
                        <strong className="text-[12px] text-[#f4f0e7]">{style.name}</strong>
                        <span className="shrink-0 text-[10px] text-[#69a8f5]">{`${style.sub_freq_hz ?? ""}Hz Sub`}</span>
                      </span>
                      <span className="text-[10px] leading-snug text-[#aab3b7]">{style.description}</span>
                      <span className="flex flex-wrap gap-2 text-[9px] text-[#89938c]">
                        <span>{`Att: +${style.attack_boost_db ?? 0}dB`}</span>
                        <span>{`Mud: ${style.mud_cut_hz ?? 0}Hz`}</span>
                        <span>{style.saturation_mode}</span>
                      </span>
                    </button>
                  );
                })}
              </div>
            </section>
          ) : null}

          <section className={CARD}>
            <Heading>3. Kit setup</Heading>
            <div className="mt-3 grid grid-cols-1 gap-4 lg:grid-cols-2">
              <div className="flex min-w-0 flex-col gap-2">
                <span className="text-[11px] font-semibold text-[#d9d5cc]">Pad Layout Mode</span>
                <div className="flex flex-wrap gap-2">
                  {(
                    [
                      ["standard", "16 Pads (Standard)"],
                      ["mpce_64", "64 Zones (4 / Pad)"],
                    ] as const
                  ).map(([mode, label]) => (
                    <button
                      key={mode}
                      type="button"
                      aria-pressed={kitMode === mode}
                      onClick={() => setKitMode(mode)}
                      className={`rounded-md border px-3 py-1.5 text-[11px] font-semibold ${kitMode === mode ? "border-[#ed7b79] bg-[#ed7b79]/15 text-[#f4f0e7]" : "border-[#39434a] bg-transparent text-[#aab3b7]"}`}
                    >
                      {label}
                    </button>
                  ))}
                </div>
                <p className="m-0 text-[10px] text-[#89938c]">
                  {kitMode === "mpce_64"
                    ? "Uses stepped velocity shaper 10 to put 4 distinct sounds on every physical pad."
                    : "Classic 16-pad drum program layout with 1-to-1 pad mapping."}
                </p>
                <label className="mt-2 flex flex-col gap-1 text-[11px] font-semibold text-[#d9d5cc]">
                  Kit / Expansion Name (Optional)
                  <input
                    type="text"
                    className={FIELD}
                    placeholder={`e.g. ${genre?.badge ?? ""}_Gold_Edition`}
                    value={kitName}
                    onChange={(event) => setKitName(event.target.value)}
                  />
                </label>
                <p className="m-0 text-[10px] text-[#89938c]">Leave blank to auto-generate based on genre and kick style.</p>
                <label className="mt-2 flex items-start gap-2">
                  <input type="checkbox" className="mt-0.5" checked={polish} onChange={(event) => setPolish(event.target.checked)} />
                  <span>
                    <span className="block text-[12px] font-semibold text-[#f4f0e7]">Polish the drums</span>
                    <span className="block text-[10px] leading-snug text-[#89938c]">
                      Surgical EQ, resonance notch, transient punch, and headroom staging (-10dB kick anchor).
                    </span>
                  </span>
                </label>
              </div>
              <div className="flex min-w-0 flex-col gap-2">
                <span className="flex flex-wrap items-center gap-2 text-[11px] font-semibold text-[#d9d5cc]">
                  Agent Sample Curation &amp; Length Mode
                  <span className="rounded border border-[#69a8f5]/50 px-1.5 py-0.5 text-[9px] text-[#69a8f5]">Pre-Pad Anti-Clash &amp; Auto-Truncation</span>
                </span>
                {CURATION_CARDS.map((card) => (
                  <button
                    key={card.mode}
                    type="button"
                    aria-pressed={curationMode === card.mode}
                    onClick={() => setCurationMode(card.mode)}
                    className={`flex flex-col gap-0.5 rounded-lg border p-2.5 text-left ${curationMode === card.mode ? "border-[#f2c14e] bg-[#f2c14e]/10" : "border-[#39434a] bg-[#20272b]"}`}
                  >
                    <strong className="text-[12px] text-[#f4f0e7]">{card.title}</strong>
                    <span className="text-[10px] leading-snug text-[#aab3b7]">{card.text}</span>
                  </button>
                ))}
              </div>
            </div>
            <div className="mt-4 flex flex-wrap items-center gap-2">
              <button
                type="button"
                className={`${BUTTON} ${chopDragging ? "!border-[#76c7a2] !bg-[#132a1f]" : ""}`}
                disabled={building || chopping}
                onClick={() => void chopFromDialog()}
                onDragOver={(event) => {
                  event.preventDefault();
                  setChopDragging(true);
                }}
                onDragLeave={() => setChopDragging(false)}
                onDrop={(event) => void chopDropped(event)}
              >
                <Scissors className="h-3.5 w-3.5" aria-hidden="true" />
                {chopping ? "Slicing Loop to 16 Pads..." : chopDragging ? "Drop Breakbeat Loop Here to Chop" : "Chop a Breakbeat Loop (or Drop Here)"}
              </button>
              <button type="button" className={BUTTON} onClick={() => setSlicerOpen(true)}>
                <Layers className="h-3.5 w-3.5" aria-hidden="true" /> Extract Transient from Loop
              </button>
              <button type="button" className={`${PRIMARY} ml-auto`} disabled={!genre || building || chopping} onClick={() => void buildKit()}>
                {building ? <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" /> : <Sparkles className="h-4 w-4" aria-hidden="true" />}
                {building ? "Building your kit…" : "Build my kit ➔"}
              </button>
            </div>
            {building ? (
              <p className="m-0 mt-2 text-right text-[11px] text-[#a9c8ee]" role="status">
                Applying precision resonance notches &amp; transient punch...
              </p>
            ) : null}
          </section>
        </div>
      ) : null}

      {step === 2 && kit ? (
        <div className="flex flex-col gap-4" data-testid="quick-step-play">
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
              <button type="button" className={BUTTON} onClick={() => setStep(1)}>
                <RotateCw className="h-3.5 w-3.5" aria-hidden="true" /> Re-roll Kit
              </button>
              <button type="button" className={BUTTON} onClick={() => setStep(3)}>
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

          <section className={CARD}>
            <div className="flex flex-wrap items-center gap-2">
              <ShieldCheck className="h-4 w-4 text-[#76c7a2]" aria-hidden="true" />
              <strong className="text-[13px] text-[#f4f0e7]">MPC Pad Audition Rack (Pristine Mastered WAVs)</strong>
              <span className="rounded bg-[#20272b] px-1.5 py-0.5 text-[10px] text-[#aab3b7]">
                {kit.kit_mode === "mpce_64" ? "Mode: 64-Zone 4-Quadrant Mode" : "Mode: 16-Pad Standard"}
              </span>
              <button type="button" className={`${BUTTON} ml-auto`} onClick={() => setDetectiveOpen(true)}>
                Audit Kit Duplicates &amp; Re-Vibe
              </button>
            </div>
            <PresetSelector
              className="my-3"
              apiBaseUrl={apiBaseUrl}
              activePreset={preset}
              onPresetChanged={changePreset}
              onOpenStudioModal={() => setStudioOpen(true)}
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
            <MidiBar midi={midi} className="mb-3" />
            <GroovePlayer
              samples={grooveSamples}
              styleHint={grooveStyleHint(kit.genre_id || genreId, kit.kick_style_name ?? "")}
              onPadTriggered={(pad) => light(pad, GROOVE_FLASH_MS)}
              compact
            />
            {swapMessage ? (
              <p className="m-0 mt-3 rounded-md bg-[#2a1416] px-3 py-2 text-[11px] text-[#f3b5b3]" role="alert" data-testid="swap-message">
                {swapMessage}
              </p>
            ) : null}
            <div className="mt-3 grid grid-cols-4 gap-2" data-testid="quick-pads">
              {GRID_ORDER.map((position) => {
                const sample = pads[position];
                if (!sample) return <div key={position} className="rounded-lg border border-dashed border-[#2b3338]" />;
                const padNumber = position + 1;
                const category = sample.instrument_category || "Percussion";
                const sounding = soundingPad === position;
                const dragged = dragPad === position;
                return (
                  <div
                    key={position}
                    data-pad={padNumber}
                    className={`relative flex min-h-[118px] min-w-0 flex-col overflow-hidden rounded-lg border ${
                      sounding ? "border-[#f2c14e] bg-[#f2c14e]/15" : selectedPad === position ? "border-[#ed7b79] bg-[#20272b]" : "border-[#39434a] bg-[#20272b]"
                    }`}
                    onDragOver={(event) => {
                      event.preventDefault();
                      setDragPad(position);
                    }}
                    onDragLeave={() => setDragPad((current) => (current === position ? null : current))}
                    onDrop={(event) => void dropOnPad(event, position)}
                  >
                    <i className={`absolute inset-x-0 top-0 h-[3px] ${TILE_ACCENTS[tileColour(category)]}`} />
                    <div className="flex items-center gap-1 px-2 pt-2">
                      <span className="text-[9px] font-bold text-[#89938c]">{`PAD ${padNumber}`}</span>
                      <button
                        type="button"
                        aria-label={`Regenerate pad ${padNumber}`}
                        title="Regenerate this pad while the groove keeps playing"
                        disabled={swapping !== null}
                        onClick={() => void regeneratePad(position)}
                        className="ml-auto inline-flex h-6 w-6 items-center justify-center rounded border border-[#39434a] bg-transparent text-[#d9d5cc] disabled:opacity-35"
                      >
                        <RotateCw className={`h-3 w-3 ${swapping === position ? "animate-spin" : ""}`} aria-hidden="true" />
                      </button>
                      <button
                        type="button"
                        aria-label={`Extract transient for pad ${padNumber}`}
                        title="Extract transient from loop for this pad"
                        onClick={() => {
                          setSelectedPad(position);
                          setSlicerOpen(true);
                        }}
                        className="inline-flex h-6 w-6 items-center justify-center rounded border border-[#39434a] bg-transparent text-[#d9d5cc]"
                      >
                        <Scissors className="h-3 w-3" aria-hidden="true" />
                      </button>
                    </div>
                    <button
                      type="button"
                      className="flex min-w-0 flex-1 flex-col items-start gap-0.5 border-0 bg-transparent px-2 pb-2 pt-1 text-left"
                      title={sample.filepath}
                      onClick={() => playPad(position)}
                    >
                      <span className="text-[9px] font-bold uppercase tracking-wider text-[#aab3b7]">{category}</span>
                      <span className="w-full break-all text-[11px] font-semibold leading-tight text-[#f4f0e7]" data-testid="pad-name">
                        {sample.name}
                      </span>
                      <span className="w-full break-words text-[9px] leading-snug text-[#89938c]">{sample.dsp_notes}</span>
                      <span className="mt-auto text-[9px] font-bold tracking-wider text-[#ed7b79]">{sounding ? "PLAYING..." : "TAP TO HEAR"}</span>
                    </button>
                    {dragged ? (
                      <div className="pointer-events-none absolute inset-0 flex flex-col items-center justify-center gap-0.5 bg-[#132a1f]/95 p-2 text-center">
                        <strong className="text-[11px] text-[#76c7a2]">DROP FILE</strong>
                        <span className="text-[11px] font-semibold text-[#f4f0e7]">Replace &amp; Enhance</span>
                        <span className="text-[9px] text-[#b1e3cb]">Drop audio to apply DSP polish</span>
                        <span className="text-[9px] font-bold text-[#76c7a2]">RELEASE</span>
                      </div>
                    ) : null}
                  </div>
                );
              })}
            </div>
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
                    <select className={FIELD} value={rootNote} onChange={(event) => setRootNote(Number(event.target.value))}>
                      {ROOT_NOTE_CHOICES.map(([value, label]) => (
                        <option key={value} value={value}>
                          {label}
                        </option>
                      ))}
                    </select>
                  </label>
                  <label className="flex flex-col gap-1 text-[10px] text-[#a9c8ee]">
                    {`Glide ${glideMs}ms`}
                    <input type="range" min={10} max={200} value={glideMs} onChange={(event) => setGlideMs(Number(event.target.value))} />
                  </label>
                  <button type="button" className={BUTTON} disabled={keygroupBusy} onClick={() => void exportKeygroup()}>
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
              <button type="button" className={BUTTON} onClick={() => setStep(1)}>
                ← Back to Style Options
              </button>
              <button type="button" className={`${PRIMARY} ml-auto`} onClick={() => setStep(3)}>
                Proceed to Expansion Builder &amp; AI Artwork ➔
              </button>
            </div>
          </section>
        </div>
      ) : null}

      {step === 3 && kit ? (
        <QuickBuildArtwork
          apiBaseUrl={apiBaseUrl}
          kit={kit}
          genreId={genre?.id ?? genreId}
          genreName={kit.genre_name || genreName}
          kickStyleName={kickStyle?.name ?? kit.kick_style_name ?? ""}
          state={artwork}
          onState={(change) => setArtwork((current) => ({ ...current, ...change }))}
          onKitChange={(change) => setKit((current) => (current ? { ...current, ...change } : current))}
          listenForShellDrops={shown}
          onBack={() => setStep(2)}
          onNext={() => setStep(4)}
        />
      ) : null}

      {step === 4 && kit ? (
        <QuickBuildExport
          apiBaseUrl={apiBaseUrl}
          kit={kit}
          volumesScanned={volumesScanned}
          state={exportState}
          onState={(change) => setExportState((current) => ({ ...current, ...change }))}
          onKitExported={onKitExported}
          onBack={() => setStep(3)}
          onStartOver={startOver}
        />
      ) : null}

      <TransientSlicer
        isOpen={slicerOpen}
        onClose={() => setSlicerOpen(false)}
        apiBaseUrl={apiBaseUrl}
        currentKey={quality?.tonal_root_note || "C"}
        initialPadIndex={selectedPad}
        onPlaceOnPad={(record) => {
          replacePad(record.pad_index, {
            filepath: record.filepath,
            name: record.name,
            dsp_notes: record.dsp_notes,
            ...(record.category ? { instrument_category: record.category } : {}),
          });
          playAfterChange(record.pad_index, record.filepath, record.category || pads[record.pad_index]?.instrument_category);
        }}
      />
      <DuplicateDetective
        isOpen={detectiveOpen}
        onClose={() => setDetectiveOpen(false)}
        apiBaseUrl={apiBaseUrl}
        mode="kit"
        kitSamples={pads}
        onKitSampleReplaced={(padIndex, record) => {
          replacePad(padIndex, {
            filepath: record.filepath,
            name: record.name,
            dsp_notes: record.dsp_notes,
            instrument_category: record.instrument_category,
          });
          playAfterChange(padIndex, record.filepath, record.instrument_category);
        }}
      />
      <PresetStudio
        isOpen={studioOpen}
        apiBaseUrl={apiBaseUrl}
        onClose={() => setStudioOpen(false)}
        onPresetActivated={(chosen) => changePreset(chosen)}
      />
      <AgentPanel isOpen={agentOpen} onClose={() => setAgentOpen(false)} apiBaseUrl={apiBaseUrl} />
      <VaultPanel isOpen={vaultOpen} onClose={() => setVaultOpen(false)} apiBaseUrl={apiBaseUrl} currentKit={kit ? vaultKit(kit, genre?.id ?? genreId) : null} />
    </div>
  );
}
