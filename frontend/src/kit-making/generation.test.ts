import { describe, expect, it } from "vitest";
import type { SampleInfo } from "../frame/types";
import {
  BAD_GATEWAY_TEXT,
  PAYLOAD_TOO_LARGE_TEXT,
  generationBody,
  generationFailureText,
  holdingFolder,
  kitSummary,
  mergeScannedSamples,
  readKitSession,
  storeKitSession,
  summariseScans,
  type GeneratorSettings,
} from "./generation";

function sample(path: string, extra: Partial<SampleInfo> = {}): SampleInfo {
  return {
    filepath: path,
    filename: path.split("/").pop()!,
    category_heuristic: "Kick",
    perc_type: null,
    duration: 0.4,
    sample_rate: 44100,
    channels: 1,
    bit_depth: 16,
    bpm: 0,
    note: "C",
    brightness: 0.5,
    peak_db: -1,
    rms_db: -12,
    rating: 0,
    ...extra,
  };
}

const settings: GeneratorSettings = {
  folderPaths: ["/a", "/b"],
  modelName: "model-x",
  llmUrl: "http://127.0.0.1:1234",
  vibe: "Dusty",
  nPitchSample: "",
  mpcLive3Features: false,
  strictMode: false,
  includeMelodic: false,
  includeLoops: false,
  kitType: "standard",
  kitMode: "standard_16",
  useLibrary: false,
  scannedSamples: Array.from({ length: 350 }, (_, index) => sample(`/s/${index}.wav`)),
  padPresetId: "mpc-standard",
  curationMode: "short_one_shots",
  maxDurationSec: 2,
  articulationsEnabled: true,
  outputDir: "/out",
};

describe("the generation body", () => {
  it("lists its keys in the engine's order and sends at most 200 scanned samples", () => {
    const body = generationBody(settings);
    expect(Object.keys(body)).toEqual([
      "folder_paths",
      "model_name",
      "base_url",
      "vibe",
      "n_pitch_mode_sample",
      "mpc_live3_features",
      "strict_mode",
      "include_melodic",
      "include_loops",
      "kit_type",
      "target_os",
      "kit_mode",
      "use_library",
      "pre_scanned_samples",
      "pad_preset_id",
      "curation_mode",
      "max_duration_sec",
      "articulations_enabled",
      "output_dir",
    ]);
    expect((body.pre_scanned_samples as SampleInfo[]).length).toBe(200);
    expect((body.pre_scanned_samples as SampleInfo[])[199].filepath).toBe("/s/199.wav");
    expect(body.n_pitch_mode_sample).toBeNull();
    expect(body.target_os).toBe("3.10");
    expect(body.folder_paths).toEqual(["/a", "/b"]);
  });

  it("in library mode sends no folders and no scanned samples", () => {
    const body = generationBody({ ...settings, useLibrary: true });
    expect(body.folder_paths).toEqual([]);
    expect("pre_scanned_samples" in body).toBe(false);
    expect(body.use_library).toBe(true);
  });

  it.each([
    [false, "standard_16", false],
    [true, "standard_16", true],
    [false, "mpce_64", true],
    [false, "clip_8x8", false],
  ] as const)("MPCe features %s with kit mode %s → %s", (features, kitMode, expected) => {
    expect(generationBody({ ...settings, mpcLive3Features: features, kitMode }).mpc_live3_features).toBe(expected);
  });
});

describe("texts of a failed generation", () => {
  it.each([
    [413, "Payload Too Large", PAYLOAD_TOO_LARGE_TEXT],
    [502, "Bad Gateway", BAD_GATEWAY_TEXT],
    [500, "engine exploded", "engine exploded"],
    [500, "", "Generation failed (500)"],
    [500, "   ", "Generation failed (500)"],
    [413, '{"error":"too big"}', "too big"],
    [422, '{"detail":"Failed to deserialize"}', "Failed to deserialize"],
    [502, '{"status":"error"}', "Generation failed (502)"],
    [400, "[1,2]", "Generation failed (400)"],
  ])("HTTP %i with %j", (status, body, text) => {
    expect(generationFailureText(status, body)).toBe(text);
  });
});

describe("merging folder scans", () => {
  it("keeps a path's first position and its last record", () => {
    const merged = mergeScannedSamples([
      [sample("/x/kick.wav", { bpm: 1 }), sample("/x/snare.wav")],
      [sample("/x/hat.wav"), sample("/x/kick.wav", { bpm: 2 })],
    ]);
    expect(merged.map((entry) => entry.filepath)).toEqual(["/x/kick.wav", "/x/snare.wav", "/x/hat.wav"]);
    expect(merged[0].bpm).toBe(2);
  });

  it("continues past a failed folder with the warning", () => {
    const result = summariseScans([
      { folder: "/gone", failure: "/gone: Folder not found" },
      { folder: "/a", samples: [sample("/a/1.wav"), sample("/a/2.wav")] },
      { folder: "/b", samples: [sample("/a/2.wav")] },
    ]);
    expect(result.summary).toEqual({ totalFolders: 3, successfulFolders: 2, failedFolders: 1, uniqueSamples: 2 });
    expect(result.message).toBe("Warning: 1 folder(s) failed to scan. Continuing with 2 samples found.");
  });

  it.each([
    [[{ folder: "/x", failure: "/x: Scan failed" }, { folder: "/y", failure: "/y: Failed to connect to backend scanner." }], "/x: Scan failed"],
    [[{ folder: "/x", samples: [] }], "No samples found in selected folders."],
  ])("stays on step 1 without samples (%#)", (outcomes, message) => {
    const result = summariseScans(outcomes);
    expect(result.summary).toBeUndefined();
    expect(result.message).toBe(message);
  });
});

describe("the stored kit", () => {
  const kit = {
    status: "complete",
    kit_name: "Night_Kit",
    output_dir: "/music/MPC Expansions/Night_Kit",
    selected_samples: [sample("/k.wav"), sample("/s.wav")],
    quadrant_samples: [],
    vibe: "Engine vibe",
  };

  it("is stored with step 3 and the direction text, and the local copy removed", () => {
    sessionStorage.clear();
    localStorage.setItem("mpc_active_kit_session", "old");
    storeKitSession(kit, "My words", sessionStorage, localStorage);
    const stored = JSON.parse(sessionStorage.getItem("mpc_active_kit_session")!);
    expect(stored.step).toBe(3);
    expect(stored.vibe).toBe("My words");
    expect(stored.selected_samples).toHaveLength(2);
    expect(localStorage.getItem("mpc_active_kit_session")).toBeNull();
    expect(readKitSession(sessionStorage)?.kit_name).toBe("Night_Kit");
    storeKitSession(kit, "", sessionStorage, localStorage);
    expect(JSON.parse(sessionStorage.getItem("mpc_active_kit_session")!).vibe).toBe("Engine vibe");
  });

  it("is not restored without pads", () => {
    sessionStorage.setItem("mpc_active_kit_session", JSON.stringify({ kit_name: "x", selected_samples: [] }));
    expect(readKitSession(sessionStorage)).toBeUndefined();
  });

  it("gives the frame its summary", () => {
    expect(kitSummary(kit, "")).toEqual({
      kitName: "Night_Kit",
      kitDir: "/music/MPC Expansions/Night_Kit",
      vibe: "Engine vibe",
      samples: kit.selected_samples,
      quadrantSamples: [],
    });
    expect(kitSummary({ selected_samples: [] }, "").kitName).toBe("My_Kit");
    expect(kitSummary({ selected_samples: [] }, "").vibe).toBe("Modern Trap");
  });

  it.each([
    ["/music/MPC Expansions/Night_Kit", "/music/MPC Expansions"],
    ["/music/MPC Expansions/Night_Kit/", "/music/MPC Expansions"],
    ["/Night_Kit", "/"],
    ["Night_Kit", ""],
  ])("the folder holding %s is %s", (kitDir, holding) => {
    expect(holdingFolder(kitDir)).toBe(holding);
  });
});
