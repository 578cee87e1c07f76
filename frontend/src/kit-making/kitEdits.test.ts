import { describe, expect, it } from "vitest";
import type { SampleInfo } from "../frame/types";
import type { GeneratedKit } from "./generation";
import {
  applyCuration,
  applyPadSwap,
  applyZoneSwap,
  articulationsForKit,
  auditTiles,
  clipRows,
  completedLayers,
  curateBody,
  curationModeBadge,
  curationTiles,
  distributionText,
  flippedRating,
  loadSoundsOntoPad,
  matrixCells,
  nextPadArticulation,
  nextZoneArticulation,
  offersClipMatrix,
  padSwapBody,
  placeFileInZone,
  placeToolSound,
  promptRatingFeedback,
  ratingsForKit,
  regeneratedArticulations,
  reseatPads,
  shownZoneArticulation,
  stampLayer,
  followSyncAnswer,
  syncBody,
  toolSoundSample,
  withZoneRole,
  zoneArticulationFromRole,
  zoneKey,
  zoneSwapBody,
  type EditSettings,
} from "./kitEdits";
import { builtinPadPresets } from "./padPresets";

const CATEGORIES = ["Kick", "Snare", "Hihat", "Hihat", "Percussion", "Clap", "Bass", "Percussion"];

function sample(name: string, category = "Percussion", extra: Partial<SampleInfo> = {}): SampleInfo {
  return {
    filepath: `/s/${name}.wav`,
    filename: `${name}.wav`,
    category_heuristic: category,
    perc_type: null,
    duration: 0.3,
    sample_rate: 44100,
    channels: 1,
    bit_depth: 16,
    bpm: 0,
    note: "C",
    brightness: 1000,
    peak_db: -1,
    rms_db: -12,
    rating: 0,
    ...extra,
  };
}

function padKit(extra: Partial<GeneratedKit> = {}): GeneratedKit {
  return {
    kit_name: "Dusty Kit",
    output_dir: "/out/Dusty Kit",
    kit_mode: "standard_16",
    target_os: "3.10",
    selected_samples: Array.from({ length: 16 }, (_, pad) => sample(`pad${pad + 1}`, CATEGORIES[pad % CATEGORIES.length], { pad_index: pad })),
    quadrant_samples: [],
    ...extra,
  };
}

function layeredKit(count = 64): GeneratedKit {
  const kit = padKit({ kit_mode: "mpce_64" });
  kit.quadrant_samples = Array.from({ length: count }, (_, index) =>
    stampLayer(sample(`layer${index}`, kit.selected_samples![Math.floor(index / 4)].category_heuristic), Math.floor(index / 4), index % 4),
  );
  return kit;
}

const settings: EditSettings = {
  useLibrary: false,
  folderPaths: ["/drums"],
  scannedSamples: [sample("scanned")],
  outputFolder: "/elsewhere",
  kitMode: "standard_16",
  includeLoops: false,
  curationMode: "short_one_shots",
  maxDurationSec: 2,
};

describe("the completed layer list", () => {
  it("copies a full list unchanged", () => {
    const kit = layeredKit();
    const layers = completedLayers(kit);
    expect(layers).toEqual(kit.quadrant_samples);
    expect(layers).not.toBe(kit.quadrant_samples);
  });

  it("fills every zone of a kit without layers with its pad, stamped for the zone", () => {
    const kit = padKit();
    const layers = completedLayers(kit);
    expect(layers).toHaveLength(64);
    expect(layers.slice(20, 24).map((layer) => [layer.filepath, layer.pad_index, layer.quadrant_index, layer.quadrant_code, layer.quadrant_role])).toEqual([
      ["/s/pad6.wav", 5, 0, "LL", "Body / Fundamental"],
      ["/s/pad6.wav", 5, 1, "LR", "Open / Sizzle"],
      ["/s/pad6.wav", 5, 2, "UL", "Muted / Ghost"],
      ["/s/pad6.wav", 5, 3, "UR", "Accent / Rim"],
    ]);
    expect(kit.selected_samples![5].quadrant_code).toBeUndefined(); // the pads are not touched
  });

  it("keeps layers that have a file, fills the others, and stands in a blank record for a missing pad", () => {
    const kit = padKit({ selected_samples: padKit().selected_samples!.slice(0, 15) });
    kit.quadrant_samples = [sample("kept"), { ...sample("no-file"), filepath: "" }];
    const layers = completedLayers(kit);
    expect(layers[0].filepath).toBe("/s/kept.wav");
    expect(layers[0].quadrant_code).toBeUndefined();
    expect(layers[1].filepath).toBe("/s/pad1.wav");
    expect(layers[63]).toMatchObject({ filepath: "", category_heuristic: "", pad_index: 15, quadrant_index: 3, quadrant_code: "UR", rating: 0 });
  });
});

describe("zone edits", () => {
  it("a file browsed into UR of a 16-pad kit gives 64 layers and a 64-zone kit", () => {
    const kit = padKit();
    const picked = sample("picked", "Snare");
    const next = placeFileInZone(kit, 2, 3, picked);
    expect(next.kit_mode).toBe("mpce_64");
    expect(next.quadrant_samples).toHaveLength(64);
    expect(next.quadrant_samples![11]).toMatchObject({ filepath: "/s/picked.wav", pad_index: 2, quadrant_index: 3, quadrant_code: "UR", quadrant_role: "Accent / Rim" });
    for (const [index, layer] of next.quadrant_samples!.entries()) {
      if (index === 11) continue;
      expect(layer.filepath).toBe(`/s/pad${Math.floor(index / 4) + 1}.wav`);
      expect(layer.quadrant_code).toBe(["LL", "LR", "UL", "UR"][index % 4]);
    }
    expect(next.selected_samples).toEqual(kit.selected_samples); // only LL changes the pad
  });

  it("a file browsed into LL becomes the pad's sound as well", () => {
    const next = placeFileInZone(padKit(), 4, 0, sample("low"));
    expect(next.selected_samples![4]).toEqual(next.quadrant_samples![16]);
    expect(next.selected_samples![4].quadrant_role).toBe("Body / Fundamental");
  });

  it.each([
    ["six files use the first four", 6, ["f0", "f1", "f2", "f3"]],
    ["two files change LL and LR only", 2, ["f0", "f1", "layer26", "layer27"]],
  ])("Load 4 Sounds: %s", (_, files, expected) => {
    const kit = layeredKit();
    const next = loadSoundsOntoPad(kit, 6, Array.from({ length: files }, (__, index) => sample(`f${index}`)));
    expect(next.quadrant_samples!.slice(24, 28).map((layer) => layer.filename.replace(".wav", ""))).toEqual(expected);
    expect(next.quadrant_samples!.slice(24, 28).map((layer) => layer.quadrant_code)).toEqual(["LL", "LR", "UL", "UR"]);
    expect(next.selected_samples![6].filepath).toBe("/s/f0.wav");
    expect(next.kit_mode).toBe("mpce_64");
    expect(next.quadrant_samples!.filter((_, index) => index < 24 || index >= 28)).toEqual(kit.quadrant_samples!.filter((_, index) => index < 24 || index >= 28));
  });

  it("a sound from the loop or duplicate tool takes the pad and its LL zone", () => {
    const fromDuplicate = toolSoundSample({ pad_index: 3, name: "Morph.wav", filepath: "/m/morph.wav", category: "", instrument_category: "Hihat", note: "D", pitch_hz: 220 });
    expect(fromDuplicate).toEqual({
      filepath: "/m/morph.wav",
      filename: "Morph.wav",
      category_heuristic: "Hihat",
      perc_type: null,
      duration: 0.5,
      sample_rate: 44100,
      channels: 2,
      bit_depth: 16,
      bpm: 120,
      note: "D",
      pitch_hz: 220,
      brightness: 2000,
      peak_db: -0.5,
      rms_db: -12,
      rating: 1,
      pad_index: 3,
    });
    expect(toolSoundSample({ pad_index: 0, name: "a", filepath: "/a", category: "Kick", instrument_category: "Hihat" }).category_heuristic).toBe("Kick");
    const next = placeToolSound(padKit(), fromDuplicate);
    expect(next.selected_samples![3]).toBe(fromDuplicate);
    expect(next.quadrant_samples).toHaveLength(64);
    expect(next.quadrant_samples![12]).toMatchObject({ filepath: "/m/morph.wav", quadrant_index: 0, quadrant_code: "LL", quadrant_role: "Body / Fundamental" });
    expect(next.quadrant_samples![13].filepath).toBe("/m/morph.wav"); // the other zones are copies of the new pad
    expect(next.quadrant_samples![13].quadrant_code).toBe("LR");
    // Beyond the pad count the pads stay; the zone list is not grown past 64.
    const beyond = placeToolSound(padKit(), { ...fromDuplicate, pad_index: 20 });
    expect(beyond.selected_samples).toEqual(padKit().selected_samples);
  });

  it("setting a zone's articulation writes its role, which the next synchronisation sends", () => {
    const kit = layeredKit();
    const next = withZoneRole(kit, 1, 2, "Open");
    expect(next.quadrant_samples![6].quadrant_role).toBe("Open");
    expect((syncBody(next, settings)!.quadrant_samples as SampleInfo[])[6].quadrant_role).toBe("Open");
    expect(withZoneRole(padKit(), 1, 2, "Open")).toEqual(padKit()); // no layer, nothing to write
  });
});

describe("engine answers", () => {
  it.each([
    ["an error with a status", { status: "error", message: "Invalid pad index" }],
    ["the no-candidate answer", { error: "No unused sound matches this pad category. Add more matching sounds to the library." }],
    ["nothing", undefined],
  ])("a pad swap answered with %s changes nothing", (_, answer) => {
    expect(applyPadSwap(padKit(), answer)).toBeUndefined();
  });

  it("a pad swap takes the answer's pads, its layers when sent, and keeps the curation report", () => {
    const kit = layeredKit();
    kit.curation_report = { auto_truncated_count: 2 };
    const pads = kit.selected_samples!.map((pad, index) => (index === 4 ? sample("swapped", pad.category_heuristic) : pad));
    const withoutLayers = applyPadSwap(kit, { status: "success", selected_samples: pads, quadrant_samples: null })!;
    expect(withoutLayers.selected_samples![4].filepath).toBe("/s/swapped.wav");
    expect(withoutLayers.quadrant_samples).toBe(kit.quadrant_samples);
    expect(withoutLayers.curation_report).toEqual({ auto_truncated_count: 2 });
    const layers = completedLayers(padKit());
    expect(applyPadSwap(kit, { status: "success", selected_samples: pads, quadrant_samples: layers })!.quadrant_samples).toBe(layers);
  });

  it("a zone swap makes a 64-zone kit; an error answer changes nothing", () => {
    const layers = completedLayers(padKit());
    const next = applyZoneSwap(padKit(), { status: "success", quadrant_samples: layers })!;
    expect(next.kit_mode).toBe("mpce_64");
    expect(next.quadrant_samples).toBe(layers);
    expect(next.selected_samples).toEqual(padKit().selected_samples);
    expect(applyZoneSwap(padKit(), { status: "error", message: "Invalid quadrant index" })).toBeUndefined();
  });

  it("re-curation takes pads, layers, report and the rewritten folder", () => {
    const pads = padKit().selected_samples!.slice().reverse();
    const next = applyCuration(padKit(), { status: "success", selected_samples: pads, quadrant_samples: [], output_dir: "/out/Dusty Kit 2", curation_report: { actions: ["x"] } })!;
    expect(next).toMatchObject({ selected_samples: pads, quadrant_samples: [], output_dir: "/out/Dusty Kit 2", curation_report: { actions: ["x"] } });
    expect(applyCuration(padKit(), { status: "success", selected_samples: pads, output_dir: null })!.output_dir).toBe("/out/Dusty Kit");
    expect(applyCuration(padKit(), { detail: "nope" })).toBeUndefined();
  });
});

describe("request bodies", () => {
  it("a pad swap names the folder that holds the kit, so the kit is rewritten in place", () => {
    const body = padSwapBody(padKit(), 4, settings);
    expect(Object.keys(body)).toEqual([
      "current_samples",
      "pad_index",
      "folder_paths",
      "kit_name",
      "output_dir",
      "use_library",
      "include_loops",
      "pre_scanned_samples",
      "kit_mode",
      "quadrant_samples",
      "curation_mode",
      "max_duration_sec",
    ]);
    expect(body).toMatchObject({ pad_index: 4, output_dir: "/out", folder_paths: ["/drums"], kit_mode: "standard_16", use_library: false });
    // A kit without a folder of its own is written where the settings say.
    expect(padSwapBody(padKit({ output_dir: undefined, kit_mode: undefined }), 0, { ...settings, kitMode: "mpce_64" })).toMatchObject({
      output_dir: "/elsewhere",
      kit_mode: "mpce_64",
    });
  });

  it("library mode sends no scanned samples and no folders", () => {
    const library = { ...settings, useLibrary: true };
    for (const body of [padSwapBody(padKit(), 0, library), zoneSwapBody(padKit(), 0, 1, library)]) {
      expect(body.folder_paths).toEqual([]);
      expect(body.use_library).toBe(true);
      expect("pre_scanned_samples" in body).toBe(false);
    }
  });

  it("a zone swap sends the completed layer list and target 3.10", () => {
    const body = zoneSwapBody(padKit(), 2, 3, settings);
    expect(body).toMatchObject({ pad_index: 2, quadrant_index: 3, target_os: "3.10", output_dir: "/out", kit_name: "Dusty Kit" });
    expect(body.quadrant_samples).toHaveLength(64);
  });

  it.each([
    ["the active layout", "user-preset-42", "user-preset-42"],
    ["no layout", "", "mpc-standard"],
  ])("re-curation with %s", (_, id, sent) => {
    const body = curateBody(padKit({ kit_name: undefined, target_os: undefined }), id, settings);
    expect(body).toMatchObject({ kit_name: "Curated Kit", pad_preset_id: sent, target_os: "3.10", kit_mode: "standard_16", max_duration_sec: 2 });
  });

  it.each([
    ["a 16-pad kit and setting", "standard_16", false, padKit()],
    ["the 64-zone setting", "mpce_64", true, padKit()],
    ["a kit with layers", "standard_16", true, layeredKit()],
  ])("synchronising %s", (_, kitMode, isMpce, kit) => {
    expect(syncBody(kit, { outputFolder: "/x", kitMode })).toMatchObject({ kit_name: "Dusty Kit", output_dir: "/out", is_mpce: isMpce, target_os: "3.10" });
  });

  it("a kit without a name is not synchronised", () => {
    expect(syncBody(padKit({ kit_name: "" }), settings)).toBeUndefined();
  });

  it("after a synchronisation the kit names the files its own copies were renamed to", () => {
    const own = (name: string) => `/out/Dusty Kit/Dusty Kit_[TrackData]/${name}.wav`;
    const kit = padKit();
    kit.selected_samples![0] = { ...kit.selected_samples![0], filepath: own("001_pad1") };
    kit.selected_samples![1] = { ...kit.selected_samples![1], filepath: own("002_pad2") };
    const reseated = { ...kit, selected_samples: [kit.selected_samples![1], kit.selected_samples![0], ...kit.selected_samples!.slice(2)] };
    const body = syncBody(reseated, settings)!;
    const answer = { status: "success", selected_samples: [{ filepath: own("001_pad2") }, { filepath: own("002_pad1") }, ...body.selected_samples.slice(2)], quadrant_samples: [] };
    const after = followSyncAnswer(reseated, body, answer);
    expect(after.selected_samples!.slice(0, 2).map((pad) => [pad.filename, pad.filepath])).toEqual([
      ["pad2.wav", own("001_pad2")],
      ["pad1.wav", own("002_pad1")],
    ]);
    expect(after.selected_samples!.slice(2)).toEqual(reseated.selected_samples.slice(2));
    // A failed synchronisation, or an engine that names nothing, leaves the kit as it was.
    expect(followSyncAnswer(reseated, body, { status: "error", message: "Failed to sync kit: x" })).toBe(reseated);
  });
});

describe("articulations", () => {
  it.each([
    ["Body / Fundamental", 0, "Body"],
    ["Open / Sizzle", 1, "Open"],
    ["Sizzle tail", 0, "Open"],
    ["Muted / Ghost", 2, "Ghost"],
    ["mute", 0, "Ghost"],
    ["Accent / Rim", 3, "Accent"],
    ["rimshot", 1, "Accent"],
    ["Choke", 1, "Choke"],
    ["", 3, "Accent"],
    [undefined, 1, "Open"],
  ])("role %j on quadrant %i reads as %s", (role, quadrant, expected) => {
    expect(zoneArticulationFromRole(role, quadrant)).toBe(expected);
  });

  it.each([
    ["Body", "Open"],
    ["Accent", "Mute"],
    ["Sub", "Off"],
    ["Off", "Body"],
    ["Closed Tick", "Body"],
    [undefined, "Body"],
  ])("a zone moves from %s to %s", (from, to) => {
    expect(nextZoneArticulation(from)).toBe(to);
  });

  it.each([
    [undefined, "Sub Boom"],
    ["Punch", "Sub Boom"],
    ["Tight", "Off"],
    ["Off", "Punch"],
    ["Crack", "Punch"],
  ])("a kick pad moves from %s to %s", (from, to) => {
    expect(nextPadArticulation(from, ["Punch", "Sub Boom", "Tight", "Off"])).toBe(to);
  });

  it("rebuilt from a kit: pads their category's default, zones their roles, missing pads percussion", () => {
    const kit = layeredKit(8);
    kit.selected_samples = kit.selected_samples!.slice(0, 2);
    kit.quadrant_samples![5] = { ...kit.quadrant_samples![5], quadrant_role: "Roll" };
    const state = articulationsForKit(kit);
    expect([state.pads[0], state.pads[1], state.pads[15]]).toEqual(["Punch", "Crack", "Hit"]);
    expect([state.zones[zoneKey(0, 0)], state.zones[zoneKey(1, 1)], state.zones[zoneKey(1, 3)]]).toEqual(["Body", "Roll", "Accent"]);
    expect(state.zones[zoneKey(5, 0)]).toBeUndefined();
    expect(shownZoneArticulation(state, 5, 2, true)).toBe("Ghost");
    expect(shownZoneArticulation(state, 1, 1, false)).toBe("Off");
  });

  it("regenerated: LL Body and each other zone one of its pair, both chosen", () => {
    let seed = 7;
    const random = () => {
      seed = (seed * 16807) % 2147483647;
      return seed / 2147483647;
    };
    const state = regeneratedArticulations(padKit().selected_samples!, random);
    const seen = new Set<string>();
    for (let pad = 0; pad < 16; pad += 1) {
      expect(state.zones[zoneKey(pad, 0)]).toBe("Body");
      expect(["Open", "Roll"]).toContain(state.zones[zoneKey(pad, 1)]);
      expect(["Ghost", "Mute"]).toContain(state.zones[zoneKey(pad, 2)]);
      expect(["Accent", "Rim"]).toContain(state.zones[zoneKey(pad, 3)]);
      for (const quadrant of [1, 2, 3]) seen.add(state.zones[zoneKey(pad, quadrant)]);
    }
    expect(seen.size).toBe(6);
    expect(["Punch", "Sub Boom", "Tight", "Off"]).toContain(state.pads[0]);
  });
});

describe("ratings", () => {
  it.each([
    [undefined, 1],
    [0, 1],
    [1, 0],
    [-1, 1],
    [5, 1],
  ])("love flips %j to %i", (from, to) => {
    expect(flippedRating(from)).toBe(to);
  });

  it("ratings come from each pad's own rating", () => {
    const kit = padKit();
    kit.selected_samples![2] = { ...kit.selected_samples![2], rating: 1 };
    expect(ratingsForKit(kit)["/s/pad3.wav"]).toBe(1);
    expect(ratingsForKit(kit)["/s/pad1.wav"]).toBe(0);
  });

  it.each([
    [1, "Feedback saved — the AI will try harder next time"],
    [2, "Feedback saved — the AI will try harder next time"],
    [3, "Feedback saved"],
    [4, "Feedback saved — AI will replicate this approach"],
    [5, "Feedback saved — AI will replicate this approach"],
  ])("a prompt rating of %i says %s", (rating, text) => {
    expect(promptRatingFeedback(rating)).toBe(text);
  });
});

describe("panels", () => {
  it("curation tiles: missing numbers are 0, role and sub fixes add up", () => {
    expect(curationTiles({ auto_truncated_count: 3, role_clashes_resolved: 1, sub_collisions_resolved: 2 }, 2)).toEqual([
      { label: "Length Cap", value: "≤2.0s", unit: " One-Shots" },
      { label: "Auto-Truncated", value: "3", unit: " samples trimmed" },
      { label: "Same-Pad Anti-Clash", value: "0", unit: " quadrant fixes" },
      { label: "Sub / Role Fixes", value: "3", unit: " resolved" },
    ]);
    expect(curationTiles({ max_duration_sec: 8 }, 2)[0].value).toBe("≤8.0s");
  });

  it.each([
    ["extended_samples", 8, "Extended Samples (≤8.0s)"],
    ["loops_and_truncate", 2, "Loops & Auto-Truncate (≤2.0s)"],
    ["short_one_shots", 2, "Short One-Shots (≤2.0s)"],
    ["short_one_shots", 1.25, "Short One-Shots (≤1.3s)"],
  ])("curation mode %s with %d s reads %s", (mode, max, text) => {
    expect(curationModeBadge(mode, max)).toBe(text);
  });

  it.each([
    [0.9, "90% (S-Tier)"],
    [0.894, "89% (A-Tier)"],
    [0.895, "90% (S-Tier)"],
  ])("a match of %d reads %s", (ratio, text) => {
    expect(auditTiles({ tonal_compatibility_ratio: ratio })[0].value).toBe(text);
  });

  it("audit tiles and lines", () => {
    const report = { tonal_root_note: "F", tonal_total: 5, tonal_clashes: ["a", "b"], category_counts: { Kick: 2, Snare: 3 } };
    expect(auditTiles(report).map((entry) => entry.value)).toEqual(["0% (A-Tier)", "F", "5", "2"]);
    expect(auditTiles({}).map((entry) => entry.value)).toEqual(["0% (A-Tier)", "None", "0", "0"]);
    expect(distributionText(report)).toBe("Kick:2 | Snare:3");
    expect(distributionText({})).toBe("N/A");
  });
});

describe("views", () => {
  it.each([
    ["a 64-layer kit", true, layeredKit()],
    ["a 60-layer 64-zone kit", false, layeredKit(60)],
    ["a clip kit without layers", true, padKit({ kit_mode: "clip_8x8" })],
    ["a 16-pad kit", false, padKit()],
  ])("%s offers the clip matrix: %s", (_, offered, kit) => {
    expect(offersClipMatrix(kit)).toBe(offered);
  });

  it("the 8×8 view shows one cell per layer, or 64 empty cells", () => {
    const cells = matrixCells(layeredKit(60));
    expect(cells).toHaveLength(60);
    expect(cells[9]).toMatchObject({ pad: 3, code: "LR", name: "layer9", title: "Pad 3 • Open / Sizzle • layer9", quadrant: 1 });
    const empty = matrixCells(padKit());
    expect(empty).toHaveLength(64);
    expect(empty[13]).toMatchObject({ pad: 4, code: "LR", name: "Zone 14", title: "Pad 4 • Q0: LR • Zone 14", filepath: "" });
  });

  it("the clip matrix: eight scenes with their tempos and follow actions, eight clips each", () => {
    const rows = clipRows(layeredKit());
    expect(rows.map((row) => `${row.name} ${row.info}`)).toEqual([
      "Scene 1 120 BPM • FA: To Next",
      "Scene 2 122 BPM • FA: To Next",
      "Scene 3 125 BPM • FA: To Next",
      "Scene 4 128 BPM • FA: To Next",
      "Scene 5 125 BPM • FA: To Next",
      "Scene 6 128 BPM • FA: To Next",
      "Scene 7 124 BPM • FA: To Previous or Last",
      "Scene 8 120 BPM • FA: Stop",
    ]);
    expect(rows[2].clips[5]).toMatchObject({ track: 6, name: "layer21", title: "Track 6: layer21" });
    expect(clipRows(padKit())[0].clips[0]).toMatchObject({ name: "Clip 1", title: "Track 1: Clip 1", category: "Loop" });
  });
});

describe("another layout", () => {
  it("re-seats the pads and leaves the layers", () => {
    const kit = layeredKit();
    const fl = builtinPadPresets.find((preset) => preset.id === "fl-fpc-standard") ?? builtinPadPresets[1];
    const next = reseatPads(kit, fl);
    expect(next.quadrant_samples).toBe(kit.quadrant_samples);
    expect(next.selected_samples!.map((pad) => pad.pad_index)).toEqual(Array.from({ length: 16 }, (_, index) => index));
    expect(new Set(next.selected_samples!.map((pad) => pad.filepath))).toEqual(new Set(kit.selected_samples!.map((pad) => pad.filepath)));
    expect(reseatPads(padKit({ selected_samples: [] }), fl).selected_samples).toEqual([]);
  });
});
