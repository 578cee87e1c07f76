import { describe, expect, test } from "vitest";
import { fallbackPreset, type PadSlotDefinition, type PadTopographyPreset } from "../kit-making/padPresets";
import type { AutoSampleItem, QuickGenre, QuickKit } from "./quickBuildRules";
import { initialQuickBuildState, quickBuildReducer, type QuickBuildAction, type QuickBuildState } from "./quickBuildState";

const state = (change: Partial<QuickBuildState> = {}): QuickBuildState => ({ ...initialQuickBuildState(), ...change });

const kick: AutoSampleItem = { filepath: "/k/Kit/kick.wav", name: "kick", instrument_category: "Kick", pad_index: 0 };
const snare: AutoSampleItem = { filepath: "/k/Kit/snare.wav", name: "snare", instrument_category: "Snare", pad_index: 1 };
const kit = (samples: AutoSampleItem[] = [kick, snare], change: Partial<QuickKit> = {}): QuickKit => ({
  kit_name: "Kit",
  output_folder: "/k/Kit",
  xpm_path: "/k/Kit/Kit.xpm",
  samples,
  ...change,
});

const genre = (id: string, kicks: string[]): QuickGenre => ({ id, name: id, kick_styles: kicks.map((kickId) => ({ id: kickId, name: kickId })) });

const slot = (pad: number, category: string): PadSlotDefinition => ({ pad_index: pad, pad_name: `Pad ${pad + 1}`, role: category, category, keyword_hint: null, gm_note: 36 + pad });
const snareFirst: PadTopographyPreset = { ...fallbackPreset(), id: "snare-first", is_builtin: false, slots: [slot(0, "snare"), slot(1, "kick")] };

// A view deep into a kit: step 3, a selected pad, messages of the kit, a keygroup line, an export result.
const working = state({
  step: 3,
  kit: kit(),
  kitEpoch: 2,
  selectedPad: 1,
  swapMessage: "old swap",
  layoutWrite: { status: "written", text: "written" },
  keygroupMessage: "keygroup written",
  exportState: { busy: false, result: { status: "success", text: "exported" } },
  artwork: { ...initialQuickBuildState().artwork, visualPrompt: "old", message: "old cover", coverStamp: 1, busy: true },
});

const freshKitLines = { selectedPad: 0, swapMessage: "", layoutWrite: null, keygroupMessage: "", exportState: { busy: false, result: null } };

// Each case: the state before, the action, and the fields it must have after.
const cases: [string, QuickBuildState, QuickBuildAction, Partial<QuickBuildState>][] = [
  ["the catalog's first genre and its first kick style are chosen", state(), { type: "genresLoaded", genres: [genre("trap", ["hard", "soft"]), genre("drill", [])] }, {
    genreId: "trap",
    kickStyleId: "hard",
  }],
  ["an empty catalog keeps the defaults", state(), { type: "genresLoaded", genres: [] }, { genres: [], genreId: "afrobeat", kickStyleId: "punchy_afropop" }],
  ["a genre without kick styles chooses none", state(), { type: "genreChosen", genre: genre("drill", []) }, { genreId: "drill", kickStyleId: "" }],
  ["a chosen genre takes its first kick style", state({ kickStyleId: "x" }), { type: "genreChosen", genre: genre("trap", ["hard"]) }, { genreId: "trap", kickStyleId: "hard" }],
  ["the kit setup changes field by field", state(), { type: "setup", change: { kitMode: "mpce_64", polish: false } }, {
    kitMode: "mpce_64",
    polish: false,
    kitName: "",
    curationMode: "short_one_shots",
  }],
  ["a built kit opens step 2 with the kit before forgotten", working, { type: "kitTaken", kit: kit([snare]), visualPrompt: "gold", coverStamp: 42 }, {
    ...freshKitLines,
    step: 2,
    kit: kit([snare]),
    kitEpoch: 3,
    artwork: { ...working.artwork, visualPrompt: "gold", message: "", coverStamp: 42 },
  }],
  ["starting over clears the kit and returns to step 1", working, { type: "startedOver" }, {
    ...freshKitLines,
    step: 1,
    kit: null,
    kitEpoch: 3,
    artwork: { ...working.artwork, message: "", busy: false },
  }],
  ["another layout re-seats the kit's pads", state({ kit: kit() }), { type: "layoutChosen", preset: snareFirst }, {
    preset: snareFirst,
    kit: kit([{ ...snare, pad_index: 0 }, { ...kick, pad_index: 1 }]),
  }],
  ["another layout without a kit is only remembered", state(), { type: "layoutChosen", preset: snareFirst }, { preset: snareFirst, kit: null }],
  [
    "a written folder renames the files it moved, and the kit's own files follow the folder",
    state({ kit: kit() }),
    { type: "folderWritten", moves: new Map([["/k/Kit/kick.wav", "/k/Kit/Kit_02.wav"]]), folder: "/out/Kit" },
    { kit: kit([{ ...kick, filepath: "/k/Kit/Kit_02.wav" }, snare], { output_folder: "/out/Kit", xpm_path: "/out/Kit/Kit.xpm" }) },
  ],
  ["a folder written after the kit was cleared changes nothing", state(), { type: "folderWritten", moves: new Map(), folder: "/out/Kit" }, { kit: null }],
  ["a pad's sound replaced from a dialog", state({ kit: kit() }), { type: "padReplaced", position: 1, change: { filepath: "/t/clap.wav", name: "clap" } }, {
    kit: kit([kick, { ...snare, filepath: "/t/clap.wav", name: "clap" }]),
  }],
  ["a swap starts with its message cleared", state({ swapMessage: "old" }), { type: "swapStarted", position: 4 }, { swapping: 4, swapMessage: "" }],
  ["a swap ends", state({ swapping: 4 }), { type: "swapEnded" }, { swapping: null }],
  ["a sounding tile lights", state(), { type: "sounding", position: 3 }, { soundingPad: 3 }],
  ["its timer puts out only that tile", state({ soundingPad: 3 }), { type: "soundEnded", position: 3 }, { soundingPad: null }],
  ["an older timer leaves a newer tile lit", state({ soundingPad: 5 }), { type: "soundEnded", position: 3 }, { soundingPad: 5 }],
  ["a keygroup export starts with its line cleared", state({ keygroupMessage: "old" }), { type: "keygroupStarted" }, { keygroupBusy: true, keygroupMessage: "" }],
  ["keygroup settings change", state(), { type: "keygroup", change: { rootNote: 41 } }, { rootNote: 41, glideMs: 50 }],
  ["a dialog opens alone", state(), { type: "dialog", dialog: "detective", open: true }, {
    dialogs: { slicer: false, detective: true, studio: false, agent: false, vault: false },
  }],
  ["the cover step changes the kit it holds", state({ kit: kit() }), { type: "kitChanged", change: { artwork_path: "/k/Kit/artwork.jpg" } }, {
    kit: kit(undefined, { artwork_path: "/k/Kit/artwork.jpg" }),
  }],
  ["the cover step's state changes in part", state(), { type: "artwork", change: { busy: true } }, {
    artwork: { ...initialQuickBuildState().artwork, busy: true, coverStamp: expect.any(Number) as unknown as number },
  }],
  ["the export step's state changes in part", state(), { type: "exportState", change: { busy: true } }, { exportState: { busy: true, result: null } }],
];

describe("the quick build's state changes", () => {
  test.each(cases)("%s", (_name, before, action, expected) => {
    const copy = structuredClone(before);
    expect(quickBuildReducer(before, action)).toMatchObject(expected);
    expect(before).toEqual(copy);
  });

  test("starts on step 1 with no kit, the built-in layout and every dialog closed", () => {
    expect(initialQuickBuildState()).toMatchObject({
      step: 1,
      kit: null,
      kitEpoch: 0,
      genresLoading: true,
      preset: fallbackPreset(),
      dialogs: { slicer: false, detective: false, studio: false, agent: false, vault: false },
    });
  });
});
