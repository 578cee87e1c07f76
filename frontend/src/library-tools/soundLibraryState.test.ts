import { describe, expect, it } from "vitest";
import { initialSoundLibraryState, soundLibraryReducer, type SoundLibraryAction, type SoundLibraryState } from "./soundLibraryState";

const state = (change: Partial<SoundLibraryState> = {}): SoundLibraryState => ({ ...initialSoundLibraryState(), ...change });

const running = { running: true, total: 10, processed: 4, reclassified: 1, skipped_missing: 0, cancelled: false, error: null };

// Each case: the state before, the action, and the fields it must have after.
const cases: [string, SoundLibraryState, SoundLibraryAction, Partial<SoundLibraryState>][] = [
  ["figures replace the old ones and keep the spinner until settled", state(), { type: "statsLoaded", stats: { total_sounds: 12 } }, {
    stats: { total_sounds: 12 },
    loading: true,
  }],
  ["settled figures end the spinner, answered or not", state(), { type: "statsSettled" }, { loading: false, stats: null }],
  ["an import marks only itself busy", state(), { type: "task", task: "adding", busy: true }, { adding: true, rescanning: false, picking: false }],
  ["a rescan ends", state({ rescanning: true, adding: true }), { type: "task", task: "rescanning", busy: false }, { rescanning: false, adding: true }],
  ["the folder picker opens", state(), { type: "task", task: "picking", busy: true }, { picking: true }],
  ["the folder field follows typing", state(), { type: "folderInput", text: "/s/Drums" }, { folderInput: "/s/Drums" }],
  ["a banner replaces the shown one", state({ banner: { kind: "ok", text: "old" } }), { type: "banner", banner: { kind: "error", text: "new" } }, {
    banner: { kind: "error", text: "new" },
  }],
  ["a banner's timer clears whatever is shown", state({ banner: { kind: "ok", text: "old" } }), { type: "banner", banner: null }, { banner: null }],
  ["a started re-catalog shows as running at once", state(), { type: "recatalogStarted", queued: 7 }, {
    recatalog: { running: true, total: 7, processed: 0, reclassified: 0, skipped_missing: 0, cancelled: false, error: null },
  }],
  ["a poll's record replaces the job's", state({ recatalog: running }), { type: "recatalog", record: { ...running, running: false, processed: 10 } }, {
    recatalog: { ...running, running: false, processed: 10 },
  }],
  ["the slicer opens alone", state(), { type: "dialog", dialog: "slicer", open: true }, { slicerOpen: true, duplicatesOpen: false }],
  ["the duplicate detective closes alone", state({ slicerOpen: true, duplicatesOpen: true }), { type: "dialog", dialog: "duplicates", open: false }, {
    slicerOpen: true,
    duplicatesOpen: false,
  }],
  ["a folder's inspector opens", state(), { type: "inspect", path: "/s/Drums" }, { inspected: "/s/Drums" }],
  ["the inspector closes", state({ inspected: "/s/Drums" }), { type: "inspect", path: null }, { inspected: null }],
  ["a resume marks its folder", state(), { type: "resuming", path: "/s/Drums" }, { resumingPath: "/s/Drums" }],
];

describe("the sound library's state changes", () => {
  it.each(cases)("%s", (_name, before, action, expected) => {
    const copy = structuredClone(before);
    expect(soundLibraryReducer(before, action)).toMatchObject(expected);
    expect(before).toEqual(copy);
  });

  it("starts with the spinner and nothing running", () => {
    expect(initialSoundLibraryState()).toMatchObject({ loading: true, adding: false, rescanning: false, picking: false, banner: null, recatalog: null, inspected: null });
  });
});
