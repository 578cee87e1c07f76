import { describe, expect, it } from "vitest";
import type { SampleInfo } from "../frame/types";
import type { GeneratedKit } from "./generation";
import { generatorReducer, initialGeneratorState, normaliseFigures, settingChanged, type GeneratorAction, type GeneratorState } from "./generatorState";
import type { SyncBody } from "./kitEdits";
import { fallbackPreset } from "./padPresets";

const sample = (filepath: string, extra: Partial<SampleInfo> = {}) => ({ filepath, filename: filepath.slice(1), ...extra }) as SampleInfo;
const kit = (extra: Partial<GeneratedKit> = {}): GeneratedKit => ({ kit_name: "Kit", output_dir: "/out/Kit", selected_samples: [sample("/a.wav")], ...extra });
const figures = (total: number) => normaliseFigures({ total_sounds: total, fresh_count: 3 });
const start = (changes: Partial<GeneratorState> = {}): GeneratorState => ({ ...initialGeneratorState("Boom Bap", undefined, null), ...changes });

describe("the generator's first state", () => {
  it.each<[string, GeneratedKit | undefined, Parameters<typeof initialGeneratorState>[2], Partial<GeneratorState>]>([
    ["nothing to restore", undefined, null, { step: 1, kit: null, vibe: "Boom Bap", outputDir: "", figuresLoading: true }],
    [
      "the session's kit",
      kit({ vibe: "Dusty", kit_id: 7, kit_mode: "mpce_64" }),
      null,
      { step: 3, vibe: "Dusty", outputDir: "/out", kitId: 7, kitMode: "mpce_64" },
    ],
    ["a session kit of another mode keeps the default", kit({ kit_mode: "odd" }), null, { step: 3, kitMode: "standard_16", kitId: null, vibe: "Boom Bap" }],
    [
      "the frame's active kit",
      undefined,
      { kitName: "Live", kitDir: "/music/Live", vibe: "Soul", samples: [sample("/b.wav")] },
      { step: 3, vibe: "Soul", outputDir: "/music" },
    ],
    ["an active kit without samples", undefined, { kitName: "Live", kitDir: "/music/Live", vibe: "Soul", samples: [] }, { step: 1, kit: null }],
  ])("%s", (_case, stored, active, expected) => {
    expect(initialGeneratorState("Boom Bap", stored, active)).toMatchObject(expected);
  });

  it("makes a kit of the active kit's samples in the default mode", () => {
    const state = initialGeneratorState("", undefined, { kitName: "Live", kitDir: "/music/Live", vibe: "", samples: [sample("/b.wav")] });
    expect(state.kit).toEqual({
      kit_name: "Live",
      output_dir: "/music/Live",
      vibe: "",
      selected_samples: [sample("/b.wav")],
      quadrant_samples: [],
      kit_mode: "standard_16",
      target_os: "3.10",
    });
  });
});

describe("generator actions", () => {
  const sent: SyncBody = { selected_samples: [sample("/out/Kit/01.wav")], quadrant_samples: [] } as unknown as SyncBody;
  const cases: [string, Partial<GeneratorState>, GeneratorAction, Partial<GeneratorState>][] = [
    ["a setting", {}, settingChanged("strictMode", true), { strictMode: true }],
    ["a reference chosen", {}, { type: "referenceToggled", filepath: "/loop.wav" }, { nPitchSample: "/loop.wav" }],
    ["the same reference again clears it", { nPitchSample: "/loop.wav" }, { type: "referenceToggled", filepath: "/loop.wav" }, { nPitchSample: "" }],
    [
      "short one-shots leave loops out",
      { includeLoops: true, includeMelodic: true },
      { type: "curationChosen", mode: "short_one_shots", maxDuration: 2 },
      { curationMode: "short_one_shots", maxDuration: 2, includeLoops: false, includeMelodic: true },
    ],
    ["extended samples bring melodic sounds", {}, { type: "curationChosen", mode: "extended_samples", maxDuration: 8 }, { maxDuration: 8, includeMelodic: true, includeLoops: false }],
    ["loops and truncation bring both", {}, { type: "curationChosen", mode: "loops_and_truncate", maxDuration: 2 }, { includeMelodic: true, includeLoops: true }],
    ["the 64-zone mode turns the MPCe pads on", {}, { type: "kitModeChosen", mode: "mpce_64" }, { kitMode: "mpce_64", mpcLive3: true }],
    ["the clip matrix brings loops and melodic sounds", {}, { type: "kitModeChosen", mode: "clip_8x8" }, { kitMode: "clip_8x8", includeLoops: true, includeMelodic: true, mpcLive3: false }],
    ["a typed folder is added trimmed", { folderText: "  /s  ", message: "old" }, { type: "folderAdded" }, { folders: ["/s"], folderText: "", message: "" }],
    ["a folder already listed is not added twice", { folders: ["/s"], folderText: "/s" }, { type: "folderAdded" }, { folders: ["/s"], folderText: "" }],
    ["an empty folder text adds nothing", { folderText: "   " }, { type: "folderAdded" }, { folders: [], folderText: "" }],
    ["a picked folder", { folders: ["/s"] }, { type: "folderPicked", folder: "/t" }, { folders: ["/s", "/t"] }],
    ["a picked folder already listed", { folders: ["/s"] }, { type: "folderPicked", folder: "/s" }, { folders: ["/s"] }],
    ["a folder removed", { folders: ["/s", "/t"] }, { type: "folderRemoved", folder: "/s" }, { folders: ["/t"] }],
    ["every folder removed", { folders: ["/s", "/t"] }, { type: "foldersCleared" }, { folders: [] }],
    ["the default output folder fills an empty field", {}, { type: "defaultOutputDir", path: "/Music/MPC" }, { outputDir: "/Music/MPC" }],
    ["the default output folder keeps a restored one", { outputDir: "/out" }, { type: "defaultOutputDir", path: "/Music/MPC" }, { outputDir: "/out" }],
    ["library figures with sounds choose the library", {}, { type: "figuresLoaded", figures: figures(5) }, { figuresLoading: false, useLibrary: true }],
    ["an empty library leaves the choice", {}, { type: "figuresLoaded", figures: figures(0) }, { figuresLoading: false, useLibrary: false }],
    ["figures that failed", {}, { type: "figuresFailed" }, { figuresLoading: false, figures: null }],
    ["the library switch", { useLibrary: true }, { type: "libraryToggled" }, { useLibrary: false }],
    [
      "a scan starts afresh",
      { useLibrary: true, message: "x", scanned: [sample("/a.wav")], summary: { totalFolders: 1, successfulFolders: 1, failedFolders: 0, uniqueSamples: 1 } },
      { type: "scanStarted" },
      { useLibrary: false, message: "", scanned: [], summary: null, busy: true },
    ],
    [
      "a scan that found samples moves on",
      { busy: true },
      {
        type: "scanFinished",
        result: { samples: [sample("/a.wav")], message: "", summary: { totalFolders: 1, successfulFolders: 1, failedFolders: 0, uniqueSamples: 1 } },
      },
      { busy: false, step: 2, scanned: [sample("/a.wav")], summary: { totalFolders: 1, successfulFolders: 1, failedFolders: 0, uniqueSamples: 1 } },
    ],
    [
      "a scan that found nothing stays with its message",
      { busy: true },
      { type: "scanFinished", result: { samples: [], message: "No samples found in selected folders." } },
      { busy: false, step: 1, message: "No samples found in selected folders.", summary: null },
    ],
    ["the library's samples move on", { figures: figures(12), busy: true }, { type: "libraryLoaded", samples: [sample("/a.wav")] }, { step: 2, busy: false, summary: { totalFolders: 1, successfulFolders: 1, failedFolders: 0, uniqueSamples: 12 } }],
    [
      "a generation starts in step 3 with nothing shown",
      { kit: kit(), kitId: 4, promptRating: 5 },
      { type: "generationStarted" },
      { generating: true, step: 3, kit: null, kitId: null, promptRating: 0 },
    ],
    [
      "an engine kit of the clip matrix shows the clip view",
      { generating: true },
      { type: "generationFinished", kit: kit({ kit_id: 9, kit_mode: "clip_8x8" }), fromEngine: true },
      { generating: false, kitId: 9, gridView: "clip_matrix" },
    ],
    [
      "an engine kit with zones shows the pads",
      { gridView: "clip_matrix" },
      { type: "generationFinished", kit: kit({ quadrant_samples: [] }), fromEngine: true },
      { gridView: "mpce_16", kitId: null },
    ],
    [
      "a failed generation keeps the view",
      { gridView: "clip_matrix", generating: true },
      { type: "generationFinished", kit: { error: "Failed to connect to backend engine.", kit_mode: "mpce_64" }, fromEngine: false },
      { gridView: "clip_matrix", generating: false, kit: { error: "Failed to connect to backend engine.", kit_mode: "mpce_64" } },
    ],
    ["a polished kit comes back in step 3", { step: 1 }, { type: "kitReturned", kit: kit({ is_polished: true }) }, { step: 3, kit: kit({ is_polished: true }) }],
    ["an update of the kit as it is", { kit: kit() }, { type: "kitUpdated", update: (current) => (current ? { ...current, kit_name: "Polished" } : current) }, { kit: kit({ kit_name: "Polished" }) }],
    ["another layout without a kit", {}, { type: "layoutChosen", preset: { ...fallbackPreset(), id: "x" } }, { kit: null }],
    ["another layout re-seats the kit", { kit: kit() }, { type: "layoutChosen", preset: fallbackPreset(), kit: kit({ kit_name: "Re-seated" }) }, { kit: kit({ kit_name: "Re-seated" }) }],
    [
      "a rewrite's answer follows the new file names",
      { kit: kit({ selected_samples: [sample("/out/Kit/01.wav")] }) },
      { type: "kitSynced", sent, answer: { status: "success", selected_samples: [sample("/out/Kit/02.wav")] } },
      { kit: kit({ selected_samples: [{ ...sample("/out/Kit/01.wav"), filepath: "/out/Kit/02.wav" }] }) },
    ],
    ["a rewrite's answer without a kit", {}, { type: "kitSynced", sent, answer: { status: "success" } }, { kit: null }],
    ["another kit", {}, { type: "createAnother" }, { step: 1 }],
    ["another kit is written beside this one", { step: 3, kit: kit({ output_dir: "/out/Kit" }), outputDir: "/elsewhere" }, { type: "createAnother" }, { step: 1, outputDir: "/out" }],
    ["the studio", {}, { type: "studioToggled", open: true }, { studioOpen: true }],
    ["the grid view", {}, { type: "gridViewChosen", view: "matrix_8x8" }, { gridView: "matrix_8x8" }],
    ["the kit becomes a zone kit", {}, { type: "kitModeSet", mode: "mpce_64" }, { kitMode: "mpce_64", mpcLive3: false }],
    ["the note repeat tempo", {}, { type: "noteRepeatTempo", bpm: 120 }, { noteRepeatTempo: 120 }],
    ["the prompt rating", {}, { type: "promptRated", rating: 4 }, { promptRating: 4 }],
  ];

  it.each(cases)("%s", (_case, before, action, expected) => {
    expect(generatorReducer(start(before), action)).toMatchObject(expected);
  });

  it("never changes the state it is given", () => {
    for (const [, before, action] of cases) {
      const state = start(before);
      const copy = structuredClone({ ...state, preset: undefined });
      generatorReducer(state, action);
      expect({ ...state, preset: undefined }).toEqual(copy);
    }
  });
});
