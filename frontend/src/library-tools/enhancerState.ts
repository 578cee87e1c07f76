// The sample enhancer view's state and every change it goes through, as one reducer: the loaded
// files and the one auditioned, its metrics before and after, the vibe and its settings, the batch,
// the naming fields and the view's flags. Requests live in useEnhancer; this stays pure.
import { loadedStatus, mergePaths, type BatchResult, type EnhancerParams, type SampleMetrics } from "./enhancerRules";

export type ParameterTab = "fix" | "sweeten" | "all";
export type AuditionSide = "A" | "B";

export interface EnhancerState {
  vibes: string[];
  vibe: string;
  settings: EnhancerParams | null;
  files: string[];
  currentFile: string;
  pre: SampleMetrics | null;
  post: SampleMetrics | null;
  enhancedPath: string;
  analysing: boolean;
  rendering: boolean;
  batchRunning: boolean;
  kitPolishing: boolean;
  batch: BatchResult | null;
  tab: ParameterTab;
  side: AuditionSide;
  playing: boolean;
  matchedRms: boolean;
  author: string;
  kitName: string;
  template: string;
  preview: string;
  status: string | null;
  dragHover: boolean;
}

export interface NamingFields {
  author: string;
  kitName: string;
  template: string;
}

export type EnhancerAction =
  | { type: "vibesLoaded"; vibes: string[] }
  | { type: "vibeChosen"; vibe: string }
  // The first preset only fills settings nothing has set yet; a chosen vibe's preset replaces them.
  | { type: "presetLoaded"; settings: EnhancerParams; onlyIfNone: boolean }
  | { type: "settingChanged"; key: keyof EnhancerParams; value: EnhancerParams[keyof EnhancerParams] }
  | { type: "filesLoaded"; paths: string[]; append: boolean }
  | { type: "fileSelected"; file: string }
  | { type: "fileRemoved"; file: string }
  | { type: "cleared" }
  | { type: "analysing"; busy: boolean }
  | { type: "analysed"; metrics: SampleMetrics }
  | { type: "rendering"; busy: boolean }
  | { type: "rendered"; metrics: SampleMetrics; outputPath: string }
  | { type: "batchRunning"; busy: boolean }
  | { type: "batchDone"; batch: BatchResult }
  | { type: "kitPolishing"; busy: boolean }
  | { type: "status"; text: string }
  | { type: "tab"; tab: ParameterTab }
  | { type: "side"; side: AuditionSide }
  | { type: "playing"; playing: boolean }
  | { type: "matchedRms"; matched: boolean }
  | { type: "naming"; change: Partial<NamingFields> }
  | { type: "preview"; name: string }
  | { type: "dragHover"; hover: boolean };

export function initialEnhancerState(): EnhancerState {
  return {
    vibes: [],
    vibe: "Modern Trap",
    settings: null,
    files: [],
    currentFile: "",
    pre: null,
    post: null,
    enhancedPath: "",
    analysing: false,
    rendering: false,
    batchRunning: false,
    kitPolishing: false,
    batch: null,
    tab: "fix",
    side: "B",
    playing: false,
    matchedRms: true,
    author: "FERROW",
    kitName: "TrapKit",
    template: "{author}_{kit}_{instrument}_{n}",
    preview: "",
    status: null,
    dragHover: false,
  };
}

// Auditioning another file drops the old one's B side until its render answers.
function select(state: EnhancerState, file: string): EnhancerState {
  return { ...state, currentFile: file, post: null, enhancedPath: "" };
}

const NOTHING_AUDITIONED = { currentFile: "", pre: null, post: null, enhancedPath: "" } as const;

export function enhancerReducer(state: EnhancerState, action: EnhancerAction): EnhancerState {
  switch (action.type) {
    case "vibesLoaded":
      return { ...state, vibes: action.vibes };
    case "vibeChosen":
      return { ...state, vibe: action.vibe };
    case "presetLoaded":
      return action.onlyIfNone && state.settings ? state : { ...state, settings: action.settings };
    case "settingChanged":
      return state.settings ? { ...state, settings: { ...state.settings, [action.key]: action.value } } : state;
    case "filesLoaded": {
      const files = mergePaths(state.files, action.paths, action.append);
      return { ...select(state, files[0]), files, batch: null, status: loadedStatus(files) };
    }
    case "fileSelected":
      return select(state, action.file);
    case "fileRemoved": {
      const files = state.files.filter((file) => file !== action.file);
      if (action.file !== state.currentFile) return { ...state, files };
      return files.length > 0 ? { ...select(state, files[0]), files } : { ...state, ...NOTHING_AUDITIONED, files };
    }
    case "cleared":
      return { ...state, ...NOTHING_AUDITIONED, files: [], batch: null, status: "🧹 Sample batch cleared." };
    case "analysing":
      return { ...state, analysing: action.busy };
    case "analysed": {
      // The chain's notch starts where the analysis heard the mud.
      const mud = action.metrics.detected_mud_hz;
      const settings = mud !== undefined && state.settings ? { ...state.settings, mud_freq: Math.round(mud) } : state.settings;
      return { ...state, pre: action.metrics, settings };
    }
    case "rendering":
      return { ...state, rendering: action.busy };
    case "rendered":
      return { ...state, post: action.metrics, enhancedPath: action.outputPath };
    case "batchRunning":
      return { ...state, batchRunning: action.busy };
    case "batchDone":
      return {
        ...state,
        batch: action.batch,
        status: `🎉 Batch Complete: Successfully polished ${action.batch.count} drum samples!`,
      };
    case "kitPolishing":
      return { ...state, kitPolishing: action.busy };
    case "status":
      return { ...state, status: action.text };
    case "tab":
      return { ...state, tab: action.tab };
    case "side":
      return { ...state, side: action.side };
    case "playing":
      return { ...state, playing: action.playing };
    case "matchedRms":
      return { ...state, matchedRms: action.matched };
    case "naming":
      return { ...state, ...action.change };
    case "preview":
      return { ...state, preview: action.name };
    case "dragHover":
      return { ...state, dragHover: action.hover };
  }
}
