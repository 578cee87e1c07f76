// The quick build view's state and every change it goes through, as one reducer: the step, the
// genre catalog and the choices of step 1, the kit (kept in memory only) with the count of kits
// held, the pads' audition and swap state, the layout rewrite line, the keygroup panel, the open
// dialogs and the state of the artwork and export steps. Requests live in useQuickBuild and
// useQuickPads; this stays pure.
import { applyPresetToSamples, fallbackPreset, type PadTopographyPreset } from "../kit-making/padPresets";
import { followMoves } from "../kit-making/writtenPaths";
import type { ArtworkStepState } from "./QuickBuildArtwork";
import type { ExportStepState } from "./QuickBuildExport";
import {
  NEGATIVE_PROMPT,
  applySwap,
  remapKit,
  replaceShownSample,
  withWrittenFolder,
  type AutoSampleItem,
  type CurationMode,
  type KitWriteState,
  type PadLayoutMode,
  type QuickGenre,
  type QuickKit,
  type SampleRecord,
} from "./quickBuildRules";

export type QuickDialog = "slicer" | "detective" | "studio" | "agent" | "vault";

// What step 1 asks besides the genre and kick style.
export interface KitSetup {
  kitMode: PadLayoutMode;
  kitName: string;
  polish: boolean;
  curationMode: CurationMode;
}

export interface KeygroupSettings {
  rootNote: number;
  glideMs: number;
}

export interface QuickBuildState extends KitSetup, KeygroupSettings {
  step: number;
  genres: QuickGenre[];
  genresLoading: boolean;
  genreId: string;
  kickStyleId: string;
  preset: PadTopographyPreset;
  kit: QuickKit | null;
  // Counts the kits this view has held (built, chopped, cleared): a folder rewrite queued for one
  // kit leaves a kit that came after it alone.
  kitEpoch: number;
  selectedPad: number;
  soundingPad: number | null;
  swapping: number | null;
  swapMessage: string;
  layoutWrite: KitWriteState | null;
  keygroupMessage: string;
  keygroupBusy: boolean;
  volumesScanned: number;
  building: boolean;
  chopping: boolean;
  dialogs: Record<QuickDialog, boolean>;
  artwork: ArtworkStepState;
  exportState: ExportStepState;
}

export type QuickBuildAction =
  | { type: "genresRequested" }
  | { type: "genresLoaded"; genres: QuickGenre[] }
  | { type: "genresSettled" }
  | { type: "hardwareAudited"; volumes: number }
  | { type: "genreChosen"; genre: QuickGenre }
  | { type: "kickStyleChosen"; id: string }
  | { type: "setup"; change: Partial<KitSetup> }
  | { type: "step"; step: number }
  | { type: "building"; busy: boolean }
  | { type: "chopping"; busy: boolean }
  // A built or chopped kit: step 2 opens on it with everything of the kit before cleared.
  | { type: "kitTaken"; kit: QuickKit; visualPrompt: string; coverStamp: number }
  | { type: "startedOver" }
  | { type: "presetLoaded"; preset: PadTopographyPreset }
  // Another layout: the kit on screen (if any) is re-seated onto it, each pad's zones with it.
  | { type: "layoutChosen"; preset: PadTopographyPreset }
  | { type: "layoutWrite"; write: KitWriteState | null }
  // A folder rewrite answered: the files it renamed are followed, and the folder it wrote.
  | { type: "folderWritten"; moves: ReadonlyMap<string, string>; folder: string | undefined }
  | { type: "padSelected"; position: number }
  | { type: "sounding"; position: number }
  | { type: "soundEnded"; position: number }
  | { type: "padReplaced"; position: number; change: Partial<AutoSampleItem> }
  | { type: "swapStarted"; position: number }
  | { type: "swapApplied"; list: SampleRecord[]; padIndex: number }
  | { type: "swapMessage"; text: string }
  | { type: "swapEnded" }
  | { type: "keygroup"; change: Partial<KeygroupSettings> }
  | { type: "keygroupStarted" }
  | { type: "keygroupMessage"; text: string }
  | { type: "keygroupEnded" }
  | { type: "dialog"; dialog: QuickDialog; open: boolean }
  | { type: "kitChanged"; change: Partial<QuickKit> }
  | { type: "artwork"; change: Partial<ArtworkStepState> }
  | { type: "exportState"; change: Partial<ExportStepState> };

export function initialQuickBuildState(): QuickBuildState {
  return {
    step: 1,
    genres: [],
    genresLoading: true,
    genreId: "afrobeat",
    kickStyleId: "punchy_afropop",
    kitMode: "standard",
    kitName: "",
    polish: true,
    curationMode: "short_one_shots",
    preset: fallbackPreset(),
    kit: null,
    kitEpoch: 0,
    selectedPad: 0,
    soundingPad: null,
    swapping: null,
    swapMessage: "",
    layoutWrite: null,
    rootNote: 36,
    glideMs: 50,
    keygroupMessage: "",
    keygroupBusy: false,
    volumesScanned: 0,
    building: false,
    chopping: false,
    dialogs: { slicer: false, detective: false, studio: false, agent: false, vault: false },
    artwork: { visualPrompt: "", negativePrompt: NEGATIVE_PROMPT, busy: false, message: "", coverStamp: Date.now(), dragging: false },
    exportState: { busy: false, result: null },
  };
}

// The lines of the kit before that a new kit (or none) must not show.
const FRESH_KIT = { selectedPad: 0, swapMessage: "", layoutWrite: null, keygroupMessage: "", exportState: { busy: false, result: null } } as const;

function withSamples(state: QuickBuildState, samples: (current: AutoSampleItem[]) => AutoSampleItem[]): QuickBuildState {
  return state.kit ? { ...state, kit: { ...state.kit, samples: samples(state.kit.samples) } } : state;
}

export function quickBuildReducer(state: QuickBuildState, action: QuickBuildAction): QuickBuildState {
  switch (action.type) {
    case "genresRequested":
      return { ...state, genresLoading: true };
    case "genresLoaded": {
      // The catalog's first genre and its first kick style are chosen.
      const first = action.genres[0];
      return first
        ? { ...state, genres: action.genres, genreId: first.id, kickStyleId: first.kick_styles?.[0]?.id ?? "" }
        : { ...state, genres: action.genres };
    }
    case "genresSettled":
      return { ...state, genresLoading: false };
    case "hardwareAudited":
      return { ...state, volumesScanned: action.volumes };
    case "genreChosen":
      return { ...state, genreId: action.genre.id, kickStyleId: action.genre.kick_styles?.[0]?.id ?? "" };
    case "kickStyleChosen":
      return { ...state, kickStyleId: action.id };
    case "setup":
      return { ...state, ...action.change };
    case "step":
      return { ...state, step: action.step };
    case "building":
      return { ...state, building: action.busy };
    case "chopping":
      return { ...state, chopping: action.busy };
    case "kitTaken":
      return {
        ...state,
        ...FRESH_KIT,
        kit: action.kit,
        kitEpoch: state.kitEpoch + 1,
        artwork: { ...state.artwork, visualPrompt: action.visualPrompt, message: "", coverStamp: action.coverStamp },
        step: 2,
      };
    case "startedOver":
      return {
        ...state,
        ...FRESH_KIT,
        kit: null,
        kitEpoch: state.kitEpoch + 1,
        artwork: { ...state.artwork, message: "", busy: false },
        step: 1,
      };
    case "presetLoaded":
      return { ...state, preset: action.preset };
    case "layoutChosen":
      return withSamples({ ...state, preset: action.preset }, (samples) => remapKit(samples, (shown) => applyPresetToSamples(shown, action.preset)));
    case "layoutWrite":
      return { ...state, layoutWrite: action.write };
    case "folderWritten":
      return state.kit ? { ...state, kit: withWrittenFolder({ ...state.kit, samples: followMoves(state.kit.samples, action.moves) }, action.folder) } : state;
    case "padSelected":
      return { ...state, selectedPad: action.position };
    case "sounding":
      return { ...state, soundingPad: action.position };
    case "soundEnded":
      return state.soundingPad === action.position ? { ...state, soundingPad: null } : state;
    case "padReplaced":
      return withSamples(state, (samples) => replaceShownSample(samples, action.position, action.change));
    case "swapStarted":
      return { ...state, swapping: action.position, swapMessage: "" };
    case "swapApplied":
      return withSamples(state, (samples) => applySwap(samples, action.list, action.padIndex));
    case "swapMessage":
      return { ...state, swapMessage: action.text };
    case "swapEnded":
      return { ...state, swapping: null };
    case "keygroup":
      return { ...state, ...action.change };
    case "keygroupStarted":
      return { ...state, keygroupBusy: true, keygroupMessage: "" };
    case "keygroupMessage":
      return { ...state, keygroupMessage: action.text };
    case "keygroupEnded":
      return { ...state, keygroupBusy: false };
    case "dialog":
      return { ...state, dialogs: { ...state.dialogs, [action.dialog]: action.open } };
    case "kitChanged":
      return state.kit ? { ...state, kit: { ...state.kit, ...action.change } } : state;
    case "artwork":
      return { ...state, artwork: { ...state.artwork, ...action.change } };
    case "exportState":
      return { ...state, exportState: { ...state.exportState, ...action.change } };
  }
}
