import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { ArrowLeft, ArrowRight, Cpu, FolderOpen, Library, Loader2, Plus, Trash2, Wand2, X } from "lucide-react";
import type { ActiveKit, ExternalPolishedKit, SampleInfo } from "../frame/types";
import { KitFormatExport } from "../packaging/KitFormatExport";
import {
  GENERATION_TIMEOUT_MS,
  GENERATION_TIMEOUT_TEXT,
  GENERATION_UNREACHABLE_TEXT,
  generationBody,
  generationFailureText,
  hasPads,
  holdingFolder,
  kitPaths,
  kitSummary,
  mergeScannedSamples,
  readKitSession,
  storeKitSession,
  summariseScans,
  type CurationMode,
  type FolderScanOutcome,
  type GeneratedKit,
  type KitMode,
  type KitType,
} from "./generation";
import { kitApi, type LibraryStats } from "./kitApi";
import { fallbackPreset, loadPadPresets, type PadTopographyPreset } from "./padPresets";
import { padEngine } from "./padEngine";
import { PresetStudio } from "./PresetStudio";
import { usePadInput } from "./padInput";
import { KitResults } from "./KitResults";
import { followSyncAnswer, reseatPads, syncBody, type EditSettings, type GridView } from "./kitEdits";
import { KitFinishing } from "./KitFinishing";
import { KitIntegrations } from "./KitIntegrations";
import { useFinishingStatus, useReturnedPolishedKit } from "./finishingState";

export interface KitGeneratorViewProps {
  initialVibe: string;
  llmUrl: string;
  modelName: string;
  apiBaseUrl: string;
  onHandoffToEnhancer: (kit: ActiveKit) => void;
  onHandoffToBuilder: (folder: string, kitName: string) => void;
  externalPolishedKit: ExternalPolishedKit | null;
  onKitChanged: (kit: ActiveKit) => void;
  activeKitData: ActiveKit | null;
}

const FOLDER_PICKER_TIMEOUT_MS = 60_000;

const PERCUSSION_SUGGESTIONS = [
  "Afro-Cuban Congas & Bongos",
  "Brazilian Samba Batucada",
  "West African Djembe Ensemble",
  "Latin Salsa Percussion",
  "Trap Perc Toolkit",
  "Dusty Foley & Found Percussion",
  "Reggaeton / Dembow Percs",
];
const STANDARD_SUGGESTIONS = [
  "Boom Bap / Lofi",
  "Dynamic Soul / R&B",
  "Modern Trap / Drill",
  "Synthwave / Retro",
  "Raw Cratez / Vintage Sampling",
  "Dark Parallax / Cinematic",
  "Expressive Multi-Layer Kit",
];

const CURATION_CARDS: readonly {
  title: string;
  text: string;
  mode: CurationMode;
  max: number;
}[] = [
  {
    title: "⚡ Short One-Shots (~2.0s)",
    text: "Strict one-shots only. Blocks loops & auto-truncates any sample over ~2s with a clean cosine fade.",
    mode: "short_one_shots",
    max: 2,
  },
  {
    title: "🎵 Extended Samples (≤8.0s)",
    text: "Allows longer vocal chops, chord swells, and sustained 808 tails up to 8 seconds.",
    mode: "extended_samples",
    max: 8,
  },
  {
    title: "✂️ Loops & Auto-Truncate (~2.0s)",
    text: "Targets loops & long stems and automatically chops them at the first transient to ~2s one-shots.",
    mode: "loops_and_truncate",
    max: 2,
  },
];

const KIT_MODE_CARDS: readonly { mode: KitMode; title: string; text: string }[] = [
  { mode: "mpce_64", title: " 64-Zone MPCe Mode", text: "16 pads × 4 position-sensed quadrants (64 zones). Live III & MPC XL." },
  { mode: "clip_8x8", title: " 8×8 Clip Matrix", text: "64-slot performance matrix with Follow Actions & Row launch tempos." },
  { mode: "standard_16", title: " 16-Pad Classic Kit", text: "Universal 4×4 drum kit for One, X, Key, Live II, MPC Beats, Desktop." },
];

const STEPS = ["Choose sounds", "Match a sample", "Play & export"];

function safeSession(): Storage | undefined {
  try {
    return window.sessionStorage;
  } catch {
    return undefined;
  }
}

function safeLocal(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

const digits = (value: number | undefined) => (value ?? 0).toLocaleString();

function normaliseStats(stats: LibraryStats): Required<Omit<LibraryStats, "status" | "message">> {
  return {
    total_sounds: stats.total_sounds ?? 0,
    fresh_count: stats.fresh_count ?? 0,
    recently_used_count: stats.recently_used_count ?? 0,
    kits_generated: stats.kits_generated ?? 0,
    offline_sound_count: stats.offline_sound_count ?? 0,
    offline_paths: Array.isArray(stats.offline_paths) ? stats.offline_paths : [],
  };
}

type Figures = ReturnType<typeof normaliseStats>;

function Card({
  selected,
  onClick,
  title,
  text,
  testId,
}: {
  selected: boolean;
  onClick: () => void;
  title: string;
  text: string;
  testId?: string;
}) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      data-testid={testId}
      onClick={onClick}
      className={`flex min-w-0 flex-col gap-1 rounded-lg border p-3 text-left ${selected ? "border-[#f2c14e] bg-[#f2c14e]/10" : "border-[#39434a] bg-[#20272b]"}`}
    >
      <strong className="text-[12px] text-[#f4f0e7]">{title}</strong>
      <span className="text-[10px] leading-snug text-[#aab3b7]">{text}</span>
    </button>
  );
}

function Check({
  checked,
  onChange,
  label,
  text,
  disabled,
}: {
  checked: boolean;
  onChange: (value: boolean) => void;
  label: string;
  text: string;
  disabled?: boolean;
}) {
  return (
    <label className={`flex items-start gap-2 ${disabled ? "opacity-50" : ""}`}>
      <input type="checkbox" className="mt-0.5" checked={checked} disabled={disabled} onChange={(event) => onChange(event.target.checked)} />
      <span>
        <span className="block text-[12px] font-semibold text-[#f4f0e7]">{label}</span>
        <span className="block text-[10px] leading-snug text-[#89938c]">{text}</span>
      </span>
    </label>
  );
}

function Panel({ children, className }: { children: ReactNode; className?: string }) {
  return <section className={`rounded-xl border border-[#2b3338] bg-[#1b2024] p-4 ${className ?? ""}`}>{children}</section>;
}

// The kit generator: sources and settings (step 1), an optional tonal reference and the output
// folder (step 2), the generation request, and the kit (step 3).
export function KitGeneratorView({
  initialVibe,
  llmUrl,
  modelName,
  apiBaseUrl,
  onHandoffToEnhancer,
  onHandoffToBuilder,
  externalPolishedKit,
  onKitChanged,
  activeKitData,
}: KitGeneratorViewProps) {
  const [step, setStep] = useState(1);
  const [folders, setFolders] = useState<string[]>([]);
  const [folderText, setFolderText] = useState("");
  const [outputDir, setOutputDir] = useState("");
  const [vibe, setVibe] = useState(initialVibe);
  const [useLibrary, setUseLibrary] = useState(false);
  const [scanned, setScanned] = useState<SampleInfo[]>([]);
  const [nPitchSample, setNPitchSample] = useState("");
  const [mpcLive3, setMpcLive3] = useState(false);
  const [strictMode, setStrictMode] = useState(false);
  const [kitType, setKitType] = useState<KitType>("standard");
  const [kitMode, setKitMode] = useState<KitMode>("standard_16");
  const [includeMelodic, setIncludeMelodic] = useState(false);
  const [includeLoops, setIncludeLoops] = useState(false);
  const [curationMode, setCurationMode] = useState<CurationMode>("short_one_shots");
  const [maxDuration, setMaxDuration] = useState(2);
  const [articulations, setArticulations] = useState(true);
  const [preset, setPreset] = useState<PadTopographyPreset>(fallbackPreset());

  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState("");
  const [summary, setSummary] = useState<{ totalFolders: number; successfulFolders: number; failedFolders: number; uniqueSamples: number } | null>(null);
  const [pickerBusy, setPickerBusy] = useState(false);
  const [figures, setFigures] = useState<Figures | null>(null);
  const [figuresLoading, setFiguresLoading] = useState(false);
  const [generating, setGenerating] = useState(false);
  const [kit, setKit] = useState<GeneratedKit | null>(null);
  const [kitId, setKitId] = useState<number | null>(null);
  const [studioOpen, setStudioOpen] = useState(false);
  const [gridView, setGridView] = useState<GridView>("mpce_16");
  const [noteRepeatTempo, setNoteRepeatTempo] = useState(90);
  const [promptRating, setPromptRating] = useState(0);
  const created = useRef(false);
  // Hardware pads and computer keys play the kit on screen, as the results step decides.
  const padHit = useRef<((pad: number, velocity: number) => void) | null>(null);
  const padInput = usePadInput((pad, velocity) => padHit.current?.(pad, velocity), apiBaseUrl);
  const generationRun = useRef(0);

  // Creation: restore, layouts, library figures, default output folder.
  useEffect(() => {
    if (created.current) return;
    created.current = true;
    padEngine.setApiBase(apiBaseUrl);
    try {
      const stored = readKitSession(safeSession());
      if (stored) {
        setKit(stored);
        if (stored.vibe) setVibe(stored.vibe);
        // The kit's own folder is not where kits are written: keep the folder that holds it.
        if (stored.output_dir) setOutputDir(holdingFolder(stored.output_dir));
        if (typeof stored.kit_id === "number") setKitId(stored.kit_id);
        if (stored.kit_mode === "mpce_64" || stored.kit_mode === "clip_8x8" || stored.kit_mode === "standard_16") setKitMode(stored.kit_mode);
        setStep(3);
        padEngine.preload(kitPaths(stored));
      } else if (activeKitData && activeKitData.samples.length > 0) {
        const restored: GeneratedKit = {
          kit_name: activeKitData.kitName,
          output_dir: activeKitData.kitDir,
          vibe: activeKitData.vibe,
          selected_samples: activeKitData.samples,
          quadrant_samples: activeKitData.quadrantSamples ?? [],
          kit_mode: "standard_16",
          target_os: "3.10",
        };
        setKit(restored);
        if (activeKitData.vibe) setVibe(activeKitData.vibe);
        if (activeKitData.kitDir) setOutputDir(holdingFolder(activeKitData.kitDir));
        setStep(3);
        padEngine.preload(kitPaths(restored));
      }
    } catch (error) {
      console.warn("Session restore non-fatal:", error);
    }
    void loadPadPresets(apiBaseUrl).then((loaded) => setPreset(loaded.activePreset));
    setFiguresLoading(true);
    kitApi
      .libraryStats(apiBaseUrl)
      .then((stats) => {
        const normalised = normaliseStats(stats);
        setFigures(normalised);
        if (normalised.total_sounds > 0) setUseLibrary(true);
      })
      .catch(() => undefined)
      .finally(() => setFiguresLoading(false));
    kitApi
      .defaultOutputDir(apiBaseUrl)
      .then((reply) => {
        if (typeof reply.path === "string") setOutputDir((current) => current || reply.path!);
      })
      .catch(() => undefined);
  }, [apiBaseUrl, activeKitData]);

  // The stored session copy and the frame's summary follow the kit and the direction text.
  useEffect(() => {
    if (!hasPads(kit) || !kit.output_dir) return;
    storeKitSession(kit, vibe, safeSession(), safeLocal());
    onKitChanged(kitSummary(kit, vibe));
    // onKitChanged is the frame's state setter: stable.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [kit, vibe]);

  // The kit on screen: its files are fetched before the first strike and kept decoded. Each pad
  // says whether its sound is ready.
  const [decoded, setDecoded] = useState<ReadonlySet<string>>(() => new Set());
  useEffect(() => {
    const paths = kitPaths(kit);
    padEngine.setPinned(paths);
    padEngine.preload(paths);
    let current = true;
    for (const path of paths) {
      void padEngine.load(path).then((sound) => {
        if (sound && current) setDecoded((known) => (known.has(path) ? known : new Set(known).add(path)));
      });
    }
    return () => {
      current = false;
    };
  }, [kit]);

  const addFolder = () => {
    const folder = folderText.trim();
    if (folder !== "" && !folders.includes(folder)) setFolders((list) => [...list, folder]);
    setFolderText("");
    setMessage("");
  };

  const browseSourceFolder = async () => {
    setMessage("");
    setPickerBusy(true);
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), FOLDER_PICKER_TIMEOUT_MS);
    try {
      const { ok, body } = await kitApi.pickFolder(apiBaseUrl, controller.signal);
      if (!ok) setMessage(body.detail || "Unable to open folder picker.");
      else if (body.status === "success" && body.folder_path) {
        const picked = body.folder_path;
        setFolders((list) => (list.includes(picked) ? list : [...list, picked]));
      }
    } catch (error) {
      setMessage(
        controller.signal.aborted
          ? "Folder picker timed out or was blocked. Type your folder path manually and click Add."
          : "Failed to reach backend folder picker.",
      );
      void error;
    } finally {
      clearTimeout(timer);
      setPickerBusy(false);
    }
  };

  const browseOutputFolder = async () => {
    try {
      const { body } = await kitApi.pickFolder(apiBaseUrl);
      if (body.status === "success" && body.folder_path) setOutputDir(body.folder_path);
    } catch (error) {
      console.warn("Output folder picker failed:", error);
    }
  };

  const scanFolders = async () => {
    setUseLibrary(false);
    setMessage("");
    setSummary(null);
    setScanned([]);
    setBusy(true);
    const outcomes: FolderScanOutcome[] = [];
    for (const folder of folders) {
      try {
        const { ok, body } = await kitApi.scanFolder(apiBaseUrl, folder);
        if (!ok || body.status === "error") outcomes.push({ folder, failure: `${folder}: ${body.detail || "Scan failed"}` });
        else outcomes.push({ folder, samples: Array.isArray(body.samples) ? body.samples : [] });
      } catch {
        outcomes.push({ folder, failure: `${folder}: Failed to connect to backend scanner.` });
      }
    }
    const result = summariseScans(outcomes);
    setMessage(result.message);
    if (result.summary) {
      setScanned(result.samples);
      setSummary(result.summary);
      setStep(2);
    }
    setBusy(false);
  };

  const continueWithLibrary = async () => {
    if (!figures || figures.total_sounds < 1) return;
    setUseLibrary(true);
    setBusy(true);
    setSummary(null);
    let samples: SampleInfo[] = [];
    try {
      const reply = await kitApi.librarySamples(apiBaseUrl);
      samples = mergeScannedSamples([Array.isArray(reply.samples) ? reply.samples : []]);
    } catch {
      samples = [];
    }
    setScanned(samples);
    setSummary({ totalFolders: 1, successfulFolders: 1, failedFolders: 0, uniqueSamples: figures.total_sounds });
    setStep(2);
    setBusy(false);
  };

  const generate = useCallback(async () => {
    const run = (generationRun.current += 1);
    setGenerating(true);
    setStep(3);
    setKit(null);
    setKitId(null);
    setPromptRating(0);
    const body = generationBody({
      folderPaths: folders,
      modelName,
      llmUrl,
      vibe,
      nPitchSample,
      mpcLive3Features: mpcLive3,
      strictMode,
      includeMelodic,
      includeLoops,
      kitType,
      kitMode,
      useLibrary,
      scannedSamples: scanned,
      padPresetId: preset.id,
      curationMode,
      maxDurationSec: maxDuration,
      articulationsEnabled: articulations,
      outputDir,
    });
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), GENERATION_TIMEOUT_MS);
    let next: GeneratedKit;
    try {
      const response = await kitApi.generate(apiBaseUrl, body, controller.signal);
      if (!response.ok) {
        next = { error: generationFailureText(response.status, await response.text()) };
      } else {
        // The engine already placed its picks on the active layout: its pad order is the
        // order of the kit folder on disk, so the kit is kept as it came.
        next = (await response.json()) as GeneratedKit;
        if (typeof next.kit_id === "number" && run === generationRun.current) setKitId(next.kit_id);
        if (run === generationRun.current) {
          if (next.kit_mode === "clip_8x8") setGridView("clip_matrix");
          else if (next.kit_mode === "mpce_64" || Array.isArray(next.quadrant_samples)) setGridView("mpce_16");
        }
      }
    } catch {
      next = { error: controller.signal.aborted ? GENERATION_TIMEOUT_TEXT : GENERATION_UNREACHABLE_TEXT };
    } finally {
      clearTimeout(timer);
    }
    if (run !== generationRun.current) return;
    setKit(next);
    setGenerating(false);
  }, [
    apiBaseUrl,
    articulations,
    curationMode,
    folders,
    includeLoops,
    includeMelodic,
    kitMode,
    kitType,
    llmUrl,
    maxDuration,
    modelName,
    mpcLive3,
    nPitchSample,
    outputDir,
    preset.id,
    scanned,
    strictMode,
    useLibrary,
    vibe,
  ]);

  const editSettings: EditSettings = {
    useLibrary,
    folderPaths: folders,
    scannedSamples: scanned,
    outputFolder: outputDir,
    kitMode,
    includeLoops,
    curationMode,
    maxDurationSec: maxDuration,
  };

  // Another layout for the kit on screen: re-seat its pads, then bring the kit folder in line
  // with them (its pads would otherwise no longer match the folder on disk).
  const changeLayout = (chosen: PadTopographyPreset) => {
    setPreset(chosen);
    if (!hasPads(kit) || kit.error) return;
    const reseated = reseatPads(kit, chosen);
    setKit(reseated);
    const body = syncBody(reseated, editSettings);
    if (!body) return;
    kitApi
      .syncKit(apiBaseUrl, body)
      .then(({ body: answer }) => {
        if (answer.status === "error") console.warn("Failed to sync kit:", answer.message);
        setKit((current) => (current ? followSyncAnswer(current, body, answer) : current));
      })
      .catch((error: unknown) => console.warn("Failed to sync kit:", error));
  };

  const changeArticulations = (on: boolean) => {
    setArticulations(on);
    padEngine.setArticulationsEnabled(on);
  };

  const chooseCuration = (card: (typeof CURATION_CARDS)[number]) => {
    setCurationMode(card.mode);
    setMaxDuration(card.max);
    if (card.mode === "short_one_shots") setIncludeLoops(false);
    if (card.mode === "extended_samples") setIncludeMelodic(true);
    if (card.mode === "loops_and_truncate") {
      setIncludeMelodic(true);
      setIncludeLoops(true);
    }
  };

  const chooseKitMode = (mode: KitMode) => {
    setKitMode(mode);
    if (mode === "mpce_64") setMpcLive3(true);
    if (mode === "clip_8x8") {
      setIncludeLoops(true);
      setIncludeMelodic(true);
    }
  };

  const kitReady = hasPads(kit) && !kit.error;
  const directionLabel = vibe || kit?.vibe || "Ready";
  const pads = kitReady ? kit.selected_samples : [];
  const finishingStatus = useFinishingStatus();
  useReturnedPolishedKit({
    externalPolishedKit,
    kit,
    activeKitData,
    kitMode,
    outputDir,
    directionText: vibe,
    status: finishingStatus,
    onKitReturned: (next) => {
      setKit(next);
      setStep(3);
    },
  });
  const eligibleReferences = scanned.filter((sample) => sample.category_heuristic !== "Kick" && sample.category_heuristic !== "Hihat").slice(0, 50);

  return (
    <div className="generation-wizard" data-testid="generation-wizard">
      <style>{`.custom-scrollbar::-webkit-scrollbar{width:6px}.custom-scrollbar::-webkit-scrollbar-track{background:rgba(255,255,255,0.03)}.custom-scrollbar::-webkit-scrollbar-thumb{background:rgba(255,255,255,0.15);border-radius:3px}.generation-wizard .kit-format-export{position:static}`}</style>
      {kitReady ? (
        <KitFormatExport
          apiBaseUrl={apiBaseUrl}
          samplePaths={pads.map((sample) => sample.filepath)}
          kitName={kit.kit_name || "My_Kit"}
          allSamplePaths={kitPaths(kit)}
        />
      ) : null}

      <ol className="m-0 mb-4 flex list-none flex-wrap gap-2 p-0" aria-label="Steps">
        {STEPS.map((label, index) => (
          <li
            key={label}
            aria-current={step === index + 1 ? "step" : undefined}
            className={`flex items-center gap-2 rounded-full border px-3 py-1 text-[11px] ${step >= index + 1 ? "border-[#f2c14e]/50 text-[#f4f0e7]" : "border-[#2b3338] text-[#f4f0e7] opacity-40"}`}
          >
            <span className="flex h-5 w-5 items-center justify-center rounded-full bg-[#262e33] text-[10px] font-bold">{index + 1}</span>
            {label}
          </li>
        ))}
      </ol>

      {step === 1 ? (
        <div className="flex flex-col gap-4" data-testid="generator-step-1">
          {hasPads(kit) ? (
            <Panel className="border-[#f2c14e]/40">
              <div className="flex flex-wrap items-center gap-3">
                <p className="m-0 text-[13px] font-bold text-[#f4f0e7]">
                  {"Active Kit Ready: "}
                  {kit.kit_name || "My_Kit"}
                </p>
                <span className="rounded bg-[#f2c14e]/15 px-1.5 text-[10px] text-[#f2c14e]">{`${kit.selected_samples.length} pads • ${directionLabel}`}</span>
                <span className="flex-1" />
                <button type="button" className="primary-action !w-auto" onClick={() => setStep(3)}>
                  {" Return to Kit (Step 3) →"}
                </button>
                <p className="m-0 w-full text-[11px] text-[#89938c]">
                  Your generated kit is preserved and ready in Step 3. Return to audition pads, polish samples, or package into an expansion.
                </p>
              </div>
            </Panel>
          ) : null}

          <Panel>
            <div className="flex flex-wrap items-center gap-2">
              <Library className="h-4 w-4 text-[#76c7a2]" aria-hidden="true" />
              <h3 className="m-0 text-[13px] font-bold text-[#f4f0e7]">Sound Library</h3>
              {useLibrary && figures && figures.total_sounds > 0 ? (
                <span className="rounded bg-[#76c7a2]/20 px-1.5 text-[9px] font-bold text-[#76c7a2]">Active</span>
              ) : null}
              <span className="flex-1" />
              {figures && figures.total_sounds > 0 ? (
                <button
                  type="button"
                  disabled={busy}
                  onClick={() => setUseLibrary((on) => !on)}
                  className={`rounded-md border px-2 py-1 text-[11px] ${useLibrary ? "border-[#76c7a2] bg-[#76c7a2]/15 text-[#76c7a2]" : "border-[#39434a] bg-transparent text-[#d9d5cc]"}`}
                >
                  {useLibrary ? "Library Selected ✓" : "Use Library"}
                </button>
              ) : null}
            </div>
            <div className="mt-2 text-[12px] text-[#aab3b7]" data-testid="generator-library-figures">
              {figuresLoading ? (
                "Checking library…"
              ) : figures && figures.total_sounds > 0 ? (
                <>
                  <p className="m-0">
                    {digits(figures.total_sounds)}
                    {" sounds indexed · "}
                    <span className="text-[#76c7a2]">
                      {digits(figures.fresh_count)}
                      {" fresh"}
                    </span>
                    {" / "}
                    {digits(figures.recently_used_count)}
                    {" recently used"}
                  </p>
                  <p className="m-0 mt-1 text-[10px] text-[#89938c]">Anti-repetition is ON — sounds used in the last 3 kits are excluded from the LLM pool.</p>
                </>
              ) : (
                "No sounds in library yet. Add folders below or via the Library tab."
              )}
              {figures && figures.offline_sound_count > 0 ? (
                <p className="m-0 mt-1 text-[11px] text-[#e0a080]">
                  <strong>
                    {figures.offline_sound_count}
                    {" sounds are on an offline drive"}
                  </strong>
                  {figures.offline_paths.length > 0 ? ` (${figures.offline_paths.join(", ")})` : ""}
                  {" — they'll be skipped during generation. Plug the drive in to use them."}
                </p>
              ) : null}
              {useLibrary && figures && figures.fresh_count < 50 ? (
                <p className="m-0 mt-1 text-[11px] text-[#e0a080]">
                  {"Fresh pool is low. Go to the "}
                  <strong>Library</strong>
                  {" tab and clear usage history to reset all sounds."}
                </p>
              ) : null}
            </div>
          </Panel>

          <Panel>
            <h3 className="m-0 flex items-center gap-2 text-[13px] font-bold text-[#f4f0e7]">
              <FolderOpen className="h-4 w-4 text-[#69a8f5]" aria-hidden="true" /> Sample folders
            </h3>
            <div className="mt-2 flex flex-wrap gap-2">
              <input
                aria-label="Folder path"
                value={folderText}
                placeholder="/path/to/your/samples"
                onChange={(event) => setFolderText(event.target.value)}
                onKeyDown={(event) => {
                  if (event.key === "Enter") addFolder();
                }}
                className="min-w-[200px] flex-1 rounded-md border border-[#39434a] bg-[#20272b] px-3 py-1.5 text-[12px] text-[#f4f0e7]"
              />
              <button type="button" onClick={addFolder} className="flex items-center gap-1 rounded-md border border-[#39434a] bg-[#262e33] px-3 py-1.5 text-[12px] text-[#f4f0e7]">
                <Plus className="h-3.5 w-3.5" aria-hidden="true" /> Add
              </button>
              <button
                type="button"
                onClick={() => void browseSourceFolder()}
                disabled={pickerBusy}
                className="rounded-md border border-[#39434a] bg-[#262e33] px-3 py-1.5 text-[12px] text-[#f4f0e7]"
              >
                {pickerBusy ? "Opening..." : "Browse"}
              </button>
            </div>
            {folders.length > 0 ? (
              <ul className="custom-scrollbar m-0 mt-2 flex max-h-[160px] list-none flex-col gap-1 overflow-y-auto p-0" data-testid="folder-list">
                {folders.map((folder) => (
                  <li key={folder} className="flex items-center gap-2 rounded-md bg-[#20272b] px-2 py-1 text-[11px] text-[#d9d5cc]">
                    <span className="min-w-0 flex-1 truncate">{folder}</span>
                    <button
                      type="button"
                      aria-label={`Remove ${folder}`}
                      onClick={() => setFolders((list) => list.filter((entry) => entry !== folder))}
                      className="border-0 bg-transparent p-0 text-[#89938c]"
                    >
                      <X className="h-3.5 w-3.5" aria-hidden="true" />
                    </button>
                  </li>
                ))}
                <li>
                  <button type="button" onClick={() => setFolders([])} className="flex items-center gap-1 border-0 bg-transparent p-0 text-[10px] text-[#89938c]">
                    <Trash2 className="h-3 w-3" aria-hidden="true" /> Clear All
                  </button>
                </li>
              </ul>
            ) : null}
            {message ? (
              <p className="m-0 mt-2 text-[11px] text-[#e0a080]" role="status" data-testid="folder-message">
                {message}
              </p>
            ) : null}
          </Panel>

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
                <Card key={card.mode} selected={kitMode === card.mode} onClick={() => chooseKitMode(card.mode)} title={card.title} text={card.text} testId={`kit-mode-${card.mode}`} />
              ))}
            </div>
            <div className="mt-2 grid gap-2 sm:grid-cols-2">
              <Card
                selected={kitType === "standard"}
                onClick={() => setKitType("standard")}
                title="Standard Drum Kit"
                text="Full 16-pad beat kit: kicks, snares, hats, percs — optionally bass, synths, vocals, and loops."
              />
              <Card
                selected={kitType === "percussion"}
                onClick={() => setKitType("percussion")}
                title="Percussion Kit"
                text="Hand-percussion ensemble: congas, bongos, shakers, tambs, cowbells, toms, rims, claps — max timbre variety, no kicks or melodic sounds."
              />
            </div>
          </details>

          <Panel>
            <Check
              checked={strictMode}
              onChange={setStrictMode}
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
                onChange={(event) => setVibe(event.target.value)}
                className="mt-2 w-full resize-y rounded-lg border border-[#39434a] bg-[#20272b] p-3 text-[12px] text-[#f4f0e7]"
              />
              <div className="mt-2 flex flex-wrap gap-1.5">
                {(kitType === "percussion" ? PERCUSSION_SUGGESTIONS : STANDARD_SUGGESTIONS).map((text) => (
                  <button key={text} type="button" onClick={() => setVibe(text)} className="rounded-full border border-[#39434a] bg-[#20272b] px-2.5 py-1 text-[10px] text-[#d9d5cc]">
                    {text}
                  </button>
                ))}
              </div>
            </div>
            <div className="mt-4 flex flex-col gap-3">
              <Check
                checked={mpcLive3}
                onChange={setMpcLive3}
                label="Optimize for MPC Live III MPCe Pads"
                text="Enables 3D-sensing pad features: X/Y one-shot layer control, seamless sample blending across 3 velocity zones, and pressure-to-filter."
              />
              <Check
                checked={articulations}
                onChange={changeArticulations}
                label="Enable Pad & Quadrant Articulations"
                text="Applies dynamic velocity, filter, and pitch articulations across pad quadrants. Turn OFF to audition and export pure raw samples without artificial pitch shifts or filtering."
              />
            </div>
          </Panel>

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
                <Card key={card.mode} selected={curationMode === card.mode} onClick={() => chooseCuration(card)} title={card.title} text={card.text} />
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
                    onChange={setIncludeMelodic}
                    label="Include Melodic Elements (Bass/Synth/Vocal)"
                    text="Default is drum one-shots only (Kick, Snare, Hihat, Percussion). Enable this when you want tonal sounds and non-drum textures."
                  />
                  <Check
                    checked={includeLoops}
                    onChange={setIncludeLoops}
                    disabled={!includeMelodic}
                    label="Include Long Samples / Loops"
                    text="Only applies when melodic mode is enabled. When off, loops and long-form samples are excluded."
                  />
                </div>
              )}
            </div>
          </Panel>

          <div className="flex justify-end">
            {useLibrary ? (
              <button type="button" className="primary-action !w-auto" disabled={busy} onClick={() => void continueWithLibrary()}>
                {busy ? <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" /> : <Library className="h-4 w-4" aria-hidden="true" />}
                {busy ? "Loading Library..." : "Continue with Library"}
              </button>
            ) : (
              <button type="button" className="primary-action !w-auto" disabled={folders.length === 0 || busy} onClick={() => void scanFolders()}>
                {busy ? <Loader2 className="h-4 w-4 animate-spin" aria-hidden="true" /> : <ArrowRight className="h-4 w-4" aria-hidden="true" />}
                {busy ? "Analyzing Audio..." : "Scan Folder & Continue"}
              </button>
            )}
          </div>
        </div>
      ) : null}

      {step === 2 ? (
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
                          onClick={() => setNPitchSample((current) => (current === sample.filepath ? "" : sample.filepath))}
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
                onChange={(event) => setOutputDir(event.target.value)}
                className="min-w-0 flex-1 rounded-md border border-[#39434a] bg-[#20272b] px-3 py-1.5 text-[12px] text-[#f4f0e7]"
              />
              <button type="button" onClick={() => void browseOutputFolder()} className="rounded-md border border-[#39434a] bg-[#262e33] px-3 py-1.5 text-[12px] text-[#f4f0e7]">
                {" Browse"}
              </button>
            </div>
          </Panel>

          <div className="flex justify-between">
            <button type="button" onClick={() => setStep(1)} className="flex items-center gap-1 rounded-lg border border-[#39434a] bg-transparent px-3 py-2 text-[12px] text-[#d9d5cc]">
              <ArrowLeft className="h-3.5 w-3.5" aria-hidden="true" /> Back
            </button>
            <button type="button" className="primary-action !w-auto" onClick={() => void generate()}>
              <Wand2 className="h-4 w-4" aria-hidden="true" />
              {" Construct AI Kit"}
            </button>
          </div>
        </div>
      ) : null}

      {step === 3 ? (
        <div className="flex flex-col gap-4" data-testid="generator-step-3">
          <KitResults
            apiBaseUrl={apiBaseUrl}
            kit={kit}
            setKit={setKit}
            generating={generating}
            decoded={decoded}
            vibe={vibe}
            kitId={kitId}
            promptRating={promptRating}
            setPromptRating={setPromptRating}
            settings={editSettings}
            setKitMode={setKitMode}
            mpcFeatures={mpcLive3}
            articulations={articulations}
            onArticulationsChange={changeArticulations}
            gridView={gridView}
            setGridView={setGridView}
            noteRepeatTempo={noteRepeatTempo}
            setNoteRepeatTempo={setNoteRepeatTempo}
            preset={preset}
            onPresetChanged={changeLayout}
            onOpenStudio={() => setStudioOpen(true)}
            padInput={padInput}
            padHitRef={padHit}
            onReroll={() => void generate()}
            onStartOver={() => setStep(1)}
            integrationButtons={<KitIntegrations apiBaseUrl={apiBaseUrl} kit={kit} directionText={vibe} noteRepeatBpm={noteRepeatTempo} />}
          >
            {kitReady ? (
              <KitFinishing
                apiBaseUrl={apiBaseUrl}
                kit={kit}
                directionText={vibe}
                status={finishingStatus}
                onKitChange={setKit}
                onHandoffToEnhancer={onHandoffToEnhancer}
                onHandoffToBuilder={onHandoffToBuilder}
                onReroll={() => void generate()}
                onCreateAnother={() => {
                  setStep(1);
                  if (kit.output_dir) setOutputDir(holdingFolder(kit.output_dir));
                }}
              />
            ) : null}
          </KitResults>
        </div>
      ) : null}

      <PresetStudio
        isOpen={studioOpen}
        apiBaseUrl={apiBaseUrl}
        onClose={() => {
          setStudioOpen(false);
          void loadPadPresets(apiBaseUrl).then((loaded) => setPreset(loaded.activePreset));
        }}
        onPresetActivated={(chosen) => setPreset(chosen)}
      />
    </div>
  );
}

export { KitGeneratorView as GenerationWizard };
