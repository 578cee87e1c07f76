// The kit generator's state as one reducer: the sources and settings of step 1, the reference and
// output folder of step 2, the generation and the kit of step 3. Every change is an action here;
// the requests that lead to them live in `useKitGenerator`.
import type { ActiveKit, SampleInfo } from "../frame/types";
import { holdingFolder, type CurationMode, type GeneratedKit, type KitMode, type KitType, type ScanResult } from "./generation";
import type { LibraryStats } from "./kitApi";
import { followSyncAnswer, type GridView, type SyncBody } from "./kitEdits";
import { fallbackPreset, type PadTopographyPreset } from "./padPresets";

export type Step = 1 | 2 | 3;

export interface LibraryFigures {
  total_sounds: number;
  fresh_count: number;
  recently_used_count: number;
  kits_generated: number;
  offline_sound_count: number;
  offline_paths: string[];
}

export type ScanSummary = NonNullable<ScanResult["summary"]>;

export interface GeneratorState {
  step: Step;
  folders: string[];
  folderText: string;
  outputDir: string;
  vibe: string;
  useLibrary: boolean;
  scanned: SampleInfo[];
  nPitchSample: string;
  mpcLive3: boolean;
  strictMode: boolean;
  kitType: KitType;
  kitMode: KitMode;
  includeMelodic: boolean;
  includeLoops: boolean;
  curationMode: CurationMode;
  maxDuration: number;
  articulations: boolean;
  preset: PadTopographyPreset;
  busy: boolean;
  message: string;
  summary: ScanSummary | null;
  pickerBusy: boolean;
  figures: LibraryFigures | null;
  figuresLoading: boolean;
  generating: boolean;
  kit: GeneratedKit | null;
  kitId: number | null;
  studioOpen: boolean;
  gridView: GridView;
  noteRepeatTempo: number;
  promptRating: number;
}

// The settings a user switches on and off; each is a plain value of the state.
export type GeneratorSetting = "vibe" | "nPitchSample" | "mpcLive3" | "strictMode" | "kitType" | "includeMelodic" | "includeLoops" | "articulations" | "outputDir" | "folderText";

export type GeneratorAction =
  | { type: "settingChanged"; setting: GeneratorSetting; value: GeneratorState[GeneratorSetting] }
  | { type: "referenceToggled"; filepath: string }
  | { type: "curationChosen"; mode: CurationMode; maxDuration: number }
  | { type: "kitModeChosen"; mode: KitMode }
  | { type: "folderAdded" }
  | { type: "folderPicked"; folder: string }
  | { type: "folderRemoved"; folder: string }
  | { type: "foldersCleared" }
  | { type: "messageShown"; message: string }
  | { type: "pickerBusy"; busy: boolean }
  | { type: "defaultOutputDir"; path: string }
  | { type: "figuresLoaded"; figures: LibraryFigures }
  | { type: "figuresFailed" }
  | { type: "libraryToggled" }
  | { type: "scanStarted" }
  | { type: "scanFinished"; result: ScanResult }
  | { type: "libraryLoadStarted" }
  | { type: "libraryLoaded"; samples: SampleInfo[] }
  | { type: "stepChosen"; step: Step }
  | { type: "generationStarted" }
  | { type: "generationFinished"; kit: GeneratedKit; fromEngine: boolean }
  | { type: "kitChanged"; kit: GeneratedKit }
  // A change computed from the kit as it is when the change lands (the polish answer's).
  | { type: "kitUpdated"; update: (current: GeneratedKit | null) => GeneratedKit | null }
  | { type: "kitSynced"; sent: SyncBody; answer: Record<string, unknown> }
  | { type: "kitReturned"; kit: GeneratedKit }
  | { type: "layoutChosen"; preset: PadTopographyPreset; kit?: GeneratedKit }
  | { type: "presetLoaded"; preset: PadTopographyPreset }
  | { type: "studioToggled"; open: boolean }
  | { type: "gridViewChosen"; view: GridView }
  | { type: "kitModeSet"; mode: KitMode }
  | { type: "noteRepeatTempo"; bpm: number }
  | { type: "promptRated"; rating: number }
  | { type: "createAnother" };

export function settingChanged<K extends GeneratorSetting>(setting: K, value: GeneratorState[K]): GeneratorAction {
  return { type: "settingChanged", setting, value };
}

export function normaliseFigures(stats: LibraryStats): LibraryFigures {
  return {
    total_sounds: stats.total_sounds ?? 0,
    fresh_count: stats.fresh_count ?? 0,
    recently_used_count: stats.recently_used_count ?? 0,
    kits_generated: stats.kits_generated ?? 0,
    offline_sound_count: stats.offline_sound_count ?? 0,
    offline_paths: Array.isArray(stats.offline_paths) ? stats.offline_paths : [],
  };
}

function isKitMode(value: unknown): value is KitMode {
  return value === "mpce_64" || value === "clip_8x8" || value === "standard_16";
}

// The state a generator starts with: the kit kept in the session, else the frame's active kit,
// shown in step 3; without either, step 1. The library figures are asked for at once.
export function initialGeneratorState(initialVibe: string, stored: GeneratedKit | undefined, activeKit: ActiveKit | null): GeneratorState {
  const state: GeneratorState = {
    step: 1,
    folders: [],
    folderText: "",
    outputDir: "",
    vibe: initialVibe,
    useLibrary: false,
    scanned: [],
    nPitchSample: "",
    mpcLive3: false,
    strictMode: false,
    kitType: "standard",
    kitMode: "standard_16",
    includeMelodic: false,
    includeLoops: false,
    curationMode: "short_one_shots",
    maxDuration: 2,
    articulations: true,
    preset: fallbackPreset(),
    busy: false,
    message: "",
    summary: null,
    pickerBusy: false,
    figures: null,
    figuresLoading: true,
    generating: false,
    kit: null,
    kitId: null,
    studioOpen: false,
    gridView: "mpce_16",
    noteRepeatTempo: 90,
    promptRating: 0,
  };
  if (stored) {
    return {
      ...state,
      kit: stored,
      vibe: stored.vibe || state.vibe,
      // The kit's own folder is not where kits are written: keep the folder that holds it.
      outputDir: stored.output_dir ? holdingFolder(stored.output_dir) : state.outputDir,
      kitId: typeof stored.kit_id === "number" ? stored.kit_id : state.kitId,
      kitMode: isKitMode(stored.kit_mode) ? stored.kit_mode : state.kitMode,
      step: 3,
    };
  }
  if (activeKit && activeKit.samples.length > 0) {
    const restored: GeneratedKit = {
      kit_name: activeKit.kitName,
      output_dir: activeKit.kitDir,
      vibe: activeKit.vibe,
      selected_samples: activeKit.samples,
      quadrant_samples: activeKit.quadrantSamples ?? [],
      kit_mode: "standard_16",
      target_os: "3.10",
    };
    return {
      ...state,
      kit: restored,
      vibe: activeKit.vibe || state.vibe,
      outputDir: activeKit.kitDir ? holdingFolder(activeKit.kitDir) : state.outputDir,
      step: 3,
    };
  }
  return state;
}

export function generatorReducer(state: GeneratorState, action: GeneratorAction): GeneratorState {
  switch (action.type) {
    case "settingChanged":
      return { ...state, [action.setting]: action.value };
    case "referenceToggled":
      return { ...state, nPitchSample: state.nPitchSample === action.filepath ? "" : action.filepath };
    case "curationChosen": {
      // Each length mode brings the source options it needs.
      const next = { ...state, curationMode: action.mode, maxDuration: action.maxDuration };
      if (action.mode === "short_one_shots") next.includeLoops = false;
      if (action.mode === "extended_samples") next.includeMelodic = true;
      if (action.mode === "loops_and_truncate") {
        next.includeMelodic = true;
        next.includeLoops = true;
      }
      return next;
    }
    case "kitModeChosen": {
      const next = { ...state, kitMode: action.mode };
      if (action.mode === "mpce_64") next.mpcLive3 = true;
      if (action.mode === "clip_8x8") {
        next.includeLoops = true;
        next.includeMelodic = true;
      }
      return next;
    }
    case "folderAdded": {
      const folder = state.folderText.trim();
      const folders = folder !== "" && !state.folders.includes(folder) ? [...state.folders, folder] : state.folders;
      return { ...state, folders, folderText: "", message: "" };
    }
    case "folderPicked":
      return state.folders.includes(action.folder) ? state : { ...state, folders: [...state.folders, action.folder] };
    case "folderRemoved":
      return { ...state, folders: state.folders.filter((entry) => entry !== action.folder) };
    case "foldersCleared":
      return { ...state, folders: [] };
    case "messageShown":
      return { ...state, message: action.message };
    case "pickerBusy":
      return { ...state, pickerBusy: action.busy };
    case "defaultOutputDir":
      return { ...state, outputDir: state.outputDir || action.path };
    case "figuresLoaded":
      return { ...state, figures: action.figures, figuresLoading: false, useLibrary: action.figures.total_sounds > 0 ? true : state.useLibrary };
    case "figuresFailed":
      return { ...state, figuresLoading: false };
    case "libraryToggled":
      return { ...state, useLibrary: !state.useLibrary };
    case "scanStarted":
      return { ...state, useLibrary: false, message: "", summary: null, scanned: [], busy: true };
    case "scanFinished": {
      const { result } = action;
      if (!result.summary) return { ...state, message: result.message, busy: false };
      return { ...state, message: result.message, scanned: result.samples, summary: result.summary, step: 2, busy: false };
    }
    case "libraryLoadStarted":
      return { ...state, useLibrary: true, busy: true, summary: null };
    case "libraryLoaded":
      return {
        ...state,
        scanned: action.samples,
        summary: { totalFolders: 1, successfulFolders: 1, failedFolders: 0, uniqueSamples: state.figures?.total_sounds ?? 0 },
        step: 2,
        busy: false,
      };
    case "stepChosen":
      return { ...state, step: action.step };
    case "generationStarted":
      return { ...state, generating: true, step: 3, kit: null, kitId: null, promptRating: 0 };
    case "generationFinished": {
      const { kit } = action;
      const next = { ...state, kit, generating: false };
      if (!action.fromEngine) return next;
      if (typeof kit.kit_id === "number") next.kitId = kit.kit_id;
      if (kit.kit_mode === "clip_8x8") next.gridView = "clip_matrix";
      else if (kit.kit_mode === "mpce_64" || Array.isArray(kit.quadrant_samples)) next.gridView = "mpce_16";
      return next;
    }
    case "kitChanged":
      return { ...state, kit: action.kit };
    case "kitUpdated":
      return { ...state, kit: action.update(state.kit) };
    case "kitSynced":
      // The answer is applied to the kit as it is now, whatever was edited while it travelled.
      return state.kit ? { ...state, kit: followSyncAnswer(state.kit, action.sent, action.answer) } : state;
    case "kitReturned":
      return { ...state, kit: action.kit, step: 3 };
    case "layoutChosen":
      return action.kit ? { ...state, preset: action.preset, kit: action.kit } : { ...state, preset: action.preset };
    case "presetLoaded":
      return { ...state, preset: action.preset };
    case "studioToggled":
      return { ...state, studioOpen: action.open };
    case "gridViewChosen":
      return { ...state, gridView: action.view };
    case "kitModeSet":
      return { ...state, kitMode: action.mode };
    case "noteRepeatTempo":
      return { ...state, noteRepeatTempo: action.bpm };
    case "promptRated":
      return { ...state, promptRating: action.rating };
    case "createAnother":
      return { ...state, step: 1, outputDir: state.kit?.output_dir ? holdingFolder(state.kit.output_dir) : state.outputDir };
  }
}
