// The preset studio's state as one reducer: the catalog, the preset being edited with its chosen
// pad and cell, the view and the status line. Every edit of the working preset is a rule of
// `presetStudio.ts`; an action carries the instant of the edit, because editing a built-in preset
// forks it under an id made of that instant.
import { builtinPadPresets, type PadLayerDefinition, type PadSlotDefinition, type PadTopographyPreset } from "./padPresets";
import {
  assignEntirePad,
  assignToCell,
  autoRoundRobin,
  autoSplitVelocities,
  clearCell,
  clonePreset,
  editCell,
  editPresetField,
  macro808NextToKick,
  macroClassicMpc,
  macroClusterHats,
  newCustomPreset,
  setSlotField,
  setVelocityEnd,
  setVelocityStart,
  swapPads,
  type PresetField,
} from "./presetStudio";

export type StudioView = "64-cell" | "16-pad";
export type AssignScope = "layer" | "entire-pad";
export type StudioStatus = { kind: "success" | "error"; text: string } | null;
export type ProximityMacro = "808-next-to-kick" | "cluster-hats" | "classic-mpc";

export interface PresetStudioState {
  // Whether the studio was open at the last render: each opening decides the catalog's width.
  open: boolean;
  presets: PadTopographyPreset[];
  activeId: string;
  filter: string;
  working: PadTopographyPreset;
  // Counts changes of the working preset: a load that finishes after the user already edited
  // must not throw the edit away.
  workingVersion: number;
  pad: number;
  cell: number;
  view: StudioView;
  sidebarOpen: boolean;
  status: StudioStatus;
  scope: AssignScope;
  dragFrom: number | null;
  dragOver: number | null;
}

// A change of the chosen cell: its role and keywords, whether it plays, its velocity range.
export type CellChange =
  | { kind: "patch"; patch: Partial<Pick<PadLayerDefinition, "role" | "keyword_hint" | "vel_start" | "vel_end">> }
  | { kind: "toggle" }
  | { kind: "velocityStart"; value: number }
  | { kind: "velocityEnd"; value: number };

export type PresetStudioAction =
  | { type: "opened"; wide: boolean }
  | { type: "closed" }
  | { type: "loaded"; presets: PadTopographyPreset[]; activeId: string; startedAt: number }
  | { type: "activated"; id: string }
  | { type: "filterChosen"; filter: string }
  | { type: "presetChosen"; preset: PadTopographyPreset }
  | { type: "padChosen"; pad: number; cell?: number }
  | { type: "viewChosen"; view: StudioView }
  | { type: "sidebarToggled"; open: boolean }
  | { type: "scopeChosen"; scope: AssignScope }
  | { type: "statusShown"; status: StudioStatus }
  | { type: "dragStarted"; pad: number }
  | { type: "draggedOver"; pad: number | null }
  | { type: "dragEnded" }
  | { type: "fieldEdited"; field: PresetField; value: string; now: number }
  | { type: "cellEdited"; change: CellChange; now: number }
  | { type: "cellCleared"; now: number }
  | { type: "instrumentAssigned"; id: string; scope: AssignScope; now: number }
  | { type: "slotFieldSet"; field: "play_mode"; value: PadSlotDefinition["play_mode"]; now: number }
  | { type: "slotFieldSet"; field: "mute_group"; value: PadSlotDefinition["mute_group"]; now: number }
  | { type: "roundRobinSet"; now: number }
  | { type: "velocitiesSplit"; now: number }
  | { type: "padsSwapped"; from: number; to: number; now: number }
  | { type: "macroApplied"; macro: ProximityMacro; now: number }
  | { type: "presetCreated"; now: number }
  | { type: "presetDuplicated"; copy: PadTopographyPreset };

export function initialPresetStudioState(wide: boolean): PresetStudioState {
  return {
    open: false,
    presets: [...builtinPadPresets],
    activeId: "mpc-standard",
    filter: "all",
    working: clonePreset(builtinPadPresets[0]),
    workingVersion: 0,
    pad: 0,
    cell: 0,
    view: "64-cell",
    // On a narrow window the catalog starts folded so that the matrix keeps readable cells.
    sidebarOpen: wide,
    status: null,
    scope: "layer",
    dragFrom: null,
    dragOver: null,
  };
}

function withWorking(state: PresetStudioState, working: PadTopographyPreset, changes: Partial<PresetStudioState> = {}): PresetStudioState {
  if (working === state.working) return { ...state, ...changes };
  return { ...state, ...changes, working, workingVersion: state.workingVersion + 1 };
}

function changedCell(layer: PadLayerDefinition, change: CellChange): PadLayerDefinition {
  switch (change.kind) {
    case "patch":
      return { ...layer, ...change.patch };
    case "toggle":
      return { ...layer, active: !layer.active };
    case "velocityStart":
      return setVelocityStart(layer, change.value);
    case "velocityEnd":
      return setVelocityEnd(layer, change.value);
  }
}

const MACROS: Record<ProximityMacro, { apply: (preset: PadTopographyPreset, now: number) => PadTopographyPreset; pad: number }> = {
  "808-next-to-kick": { apply: macro808NextToKick, pad: 1 },
  "cluster-hats": { apply: macroClusterHats, pad: 4 },
  "classic-mpc": { apply: macroClassicMpc, pad: 0 },
};

export function presetStudioReducer(state: PresetStudioState, action: PresetStudioAction): PresetStudioState {
  const { working, pad, cell } = state;
  switch (action.type) {
    case "opened":
      return { ...state, open: true, sidebarOpen: action.wide };
    case "closed":
      return { ...state, open: false };
    case "loaded": {
      const next = { ...state, presets: action.presets, activeId: action.activeId };
      if (state.workingVersion !== action.startedAt) return next;
      const chosen = action.presets.find((preset) => preset.id === action.activeId) ?? action.presets[0] ?? builtinPadPresets[0];
      return withWorking(next, clonePreset(chosen));
    }
    case "activated":
      return { ...state, activeId: action.id };
    case "filterChosen":
      return { ...state, filter: action.filter };
    case "presetChosen":
      return withWorking(state, clonePreset(action.preset), { pad: 0, cell: 0, status: null });
    case "padChosen":
      return { ...state, pad: action.pad, cell: action.cell ?? state.cell };
    case "viewChosen":
      return { ...state, view: action.view };
    case "sidebarToggled":
      return { ...state, sidebarOpen: action.open };
    case "scopeChosen":
      return { ...state, scope: action.scope };
    case "statusShown":
      return { ...state, status: action.status };
    case "dragStarted":
      return { ...state, dragFrom: action.pad };
    case "draggedOver":
      return { ...state, dragOver: action.pad };
    case "dragEnded":
      return { ...state, dragFrom: null, dragOver: null };
    case "fieldEdited":
      return withWorking(state, editPresetField(working, action.field, action.value, action.now));
    case "cellEdited":
      return withWorking(state, editCell(working, pad, cell, (layer) => changedCell(layer, action.change), action.now));
    case "cellCleared":
      return withWorking(state, clearCell(working, pad, cell, action.now));
    case "instrumentAssigned":
      return withWorking(state, action.scope === "entire-pad" ? assignEntirePad(working, pad, action.id, action.now) : assignToCell(working, pad, cell, action.id, action.now));
    case "slotFieldSet":
      return withWorking(
        state,
        action.field === "play_mode" ? setSlotField(working, pad, "play_mode", action.value, action.now) : setSlotField(working, pad, "mute_group", action.value, action.now),
      );
    case "roundRobinSet":
      return withWorking(state, autoRoundRobin(working, pad, action.now));
    case "velocitiesSplit":
      return withWorking(state, autoSplitVelocities(working, pad, action.now));
    case "padsSwapped":
      return withWorking(state, swapPads(working, action.from, action.to, action.now), { pad: action.to });
    case "macroApplied": {
      const macro = MACROS[action.macro];
      return withWorking(state, macro.apply(working, action.now), { pad: macro.pad });
    }
    case "presetCreated":
      return withWorking(state, newCustomPreset(action.now), { pad: 0, cell: 0 });
    case "presetDuplicated":
      return withWorking(state, action.copy);
  }
}
