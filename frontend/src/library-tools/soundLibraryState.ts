// The sound library view's state and every change it goes through, as one reducer: the figures,
// the running tasks, the folder field, the banner, the re-catalog job and the open dialogs.
// Requests live in useSoundLibrary; this stays pure.
import type { LibraryStats } from "./libraryApi";
import type { RecatalogRecord } from "./libraryRules";

export interface Banner {
  kind: "ok" | "error";
  text: string;
}

export type LibraryTask = "adding" | "rescanning" | "picking";
export type LibraryDialog = "slicer" | "duplicates";

export interface SoundLibraryState {
  stats: LibraryStats | null;
  // Until the first figures answer (or fail), the view shows a spinner.
  loading: boolean;
  adding: boolean;
  rescanning: boolean;
  picking: boolean;
  folderInput: string;
  banner: Banner | null;
  recatalog: RecatalogRecord | null;
  slicerOpen: boolean;
  duplicatesOpen: boolean;
  // The folder whose inspector is open.
  inspected: string | null;
  resumingPath: string | null;
}

export type SoundLibraryAction =
  | { type: "statsLoaded"; stats: LibraryStats }
  | { type: "statsSettled" }
  | { type: "task"; task: LibraryTask; busy: boolean }
  | { type: "folderInput"; text: string }
  | { type: "banner"; banner: Banner | null }
  | { type: "recatalog"; record: RecatalogRecord }
  | { type: "recatalogStarted"; queued: number }
  | { type: "dialog"; dialog: LibraryDialog; open: boolean }
  | { type: "inspect"; path: string | null }
  | { type: "resuming"; path: string | null };

export function initialSoundLibraryState(): SoundLibraryState {
  return {
    stats: null,
    loading: true,
    adding: false,
    rescanning: false,
    picking: false,
    folderInput: "",
    banner: null,
    recatalog: null,
    slicerOpen: false,
    duplicatesOpen: false,
    inspected: null,
    resumingPath: null,
  };
}

export function soundLibraryReducer(state: SoundLibraryState, action: SoundLibraryAction): SoundLibraryState {
  switch (action.type) {
    case "statsLoaded":
      return { ...state, stats: action.stats };
    case "statsSettled":
      return { ...state, loading: false };
    case "task":
      return { ...state, [action.task]: action.busy };
    case "folderInput":
      return { ...state, folderInput: action.text };
    case "banner":
      return { ...state, banner: action.banner };
    case "recatalog":
      return { ...state, recatalog: action.record };
    // Shown as running at once; the polls then follow the engine's own record.
    case "recatalogStarted":
      return {
        ...state,
        recatalog: { running: true, total: action.queued, processed: 0, reclassified: 0, skipped_missing: 0, cancelled: false, error: null },
      };
    case "dialog":
      return action.dialog === "slicer" ? { ...state, slicerOpen: action.open } : { ...state, duplicatesOpen: action.open };
    case "inspect":
      return { ...state, inspected: action.path };
    case "resuming":
      return { ...state, resumingPath: action.path };
  }
}
