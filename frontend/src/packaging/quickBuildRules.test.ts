import { describe, expect, test } from "vitest";
import {
  applySwap,
  chopKitName,
  exportPaths,
  grooveStyleHint,
  isAudioFileName,
  isImageFile,
  kitFromChops,
  kitIdentifier,
  kitRequestBody,
  parentFolder,
  remapKit,
  shellDropImage,
  showsKeygroupPanel,
  shownPads,
  swapOutcome,
  swapRequestBody,
  syncRequestBody,
  tileColour,
  transferTarget,
  vaultKit,
  withWrittenFolder,
  type AutoSampleItem,
  type QuickKit,
  type SampleRecord,
} from "./quickBuildRules";

describe("the 16 shown pads", () => {
  test("a 64-zone kit shows each pad's quadrant-0 sample, wherever it stands in the list", () => {
    const samples: AutoSampleItem[] = [];
    for (let pad = 15; pad >= 0; pad -= 1) {
      for (const [quadrant, code] of [[3, "UR"], [2, "UL"], [1, "LR"], [0, "LL"]] as const) {
        samples.push({ pad_index: pad, quadrant_index: quadrant, quadrant_code: code, filepath: `/k/${pad}-${code}.wav` });
      }
    }
    const shown = shownPads(samples);
    expect(shown).toHaveLength(16);
    expect(shown.map((sample) => sample.filepath)).toEqual(Array.from({ length: 16 }, (_, pad) => `/k/${pad}-LL.wav`));
  });
  test("fallbacks: the code LL, any sample of the pad, then position 4p", () => {
    const samples: AutoSampleItem[] = Array.from({ length: 20 }, (_, index) => ({ filepath: `/k/${index}.wav` }));
    samples[5] = { pad_index: 0, quadrant_code: "LL", filepath: "/k/ll.wav" };
    samples[6] = { pad_index: 1, quadrant_index: 2, filepath: "/k/any.wav" };
    const shown = shownPads(samples);
    expect(shown[0].filepath).toBe("/k/ll.wav");
    expect(shown[1].filepath).toBe("/k/any.wav");
    expect(shown[2].filepath).toBe("/k/8.wav");
    expect(shown[4].filepath).toBe("/k/16.wav");
    // Past the list's end at 4p, the sample at position p.
    expect(shown[5].filepath).toBe("/k/ll.wav");
    expect(shown[7].filepath).toBe("/k/7.wav");
    expect(shown).toHaveLength(16);
  });
  test("a kit of at most 16 samples shows them as they are", () => {
    const samples = [{ filepath: "/a.wav" }, { filepath: "/b.wav" }];
    expect(shownPads(samples)).toBe(samples);
  });
});

test.each([
  ["Kick", "red"],
  ["Snare", "amber"],
  ["Clap", "rose"],
  ["808 Bass", "blue"],
  ["Sub Bass", "blue"],
  ["Hihat", "yellow"],
  ["Cymbal", "cyan"],
  ["Vox Chop", "purple"],
  ["Vocal", "purple"],
  ["Percussion", "green"],
  [undefined, "green"],
  ["Kick Snare", "red"],
])("tile colour of %s is %s", (category, colour) => {
  expect(tileColour(category)).toBe(colour);
});

function kitOf(samples: AutoSampleItem[], extra: Partial<QuickKit> = {}): QuickKit {
  return { kit_name: "Gold", output_folder: "/out/kits/Gold", kit_mode: "standard", samples, ...extra };
}

function zones(): AutoSampleItem[] {
  const samples: AutoSampleItem[] = [];
  for (let pad = 0; pad < 16; pad += 1) {
    ["LL", "LR", "UL", "UR"].forEach((code, quadrant) =>
      samples.push({ pad_index: pad, quadrant_index: quadrant, quadrant_code: code, name: `p${pad}${code}`, instrument_category: "Kick", filepath: `/z/${pad}-${code}.wav` }),
    );
  }
  return samples;
}

function record(filepath: string, extra: Partial<SampleRecord> = {}): SampleRecord {
  return {
    filepath,
    filename: filepath.split("/").pop()!,
    category_heuristic: "Snare",
    perc_type: null,
    duration: 0,
    sample_rate: 44100,
    channels: 2,
    bit_depth: 16,
    bpm: 0,
    note: "D",
    brightness: 0,
    peak_db: 0,
    rms_db: 0,
    rating: 0,
    ...extra,
  };
}

describe("kit requests", () => {
  test.each([
    ["short_one_shots", 2],
    ["extended_samples", 8],
    ["loops_and_truncate", 2],
  ] as const)("curation %s sends max_duration_sec %d to the kit and the swap", (mode, seconds) => {
    const body = kitRequestBody({ genreId: "trap", kickStyleId: "k", kitName: "  ", kitMode: "standard", polish: true, presetId: "mpc-standard", curationMode: mode });
    expect(body.max_duration_sec).toBe(seconds);
    expect(swapRequestBody(kitOf([{ filepath: "/a.wav" }]), 0, mode, "Trap").max_duration_sec).toBe(seconds);
  });
  test("a blank name is left out; keys in the order the engine documents", () => {
    const blank = kitRequestBody({ genreId: "trap", kickStyleId: "k", kitName: " ", kitMode: "mpce_64", polish: false, presetId: "p", curationMode: "short_one_shots" });
    expect(Object.keys(blank)).toEqual(["genre_id", "kick_style_id", "kit_mode", "polish_samples", "pad_preset_id", "curation_mode", "max_duration_sec"]);
    const named = kitRequestBody({ genreId: "trap", kickStyleId: "k", kitName: " Gold ", kitMode: "standard", polish: true, presetId: "p", curationMode: "short_one_shots" });
    expect(named.kit_name).toBe("Gold");
  });
  test("the export box gets every file, and for its pads those without a quadrant or in quadrant 0", () => {
    const paths = exportPaths(kitOf(zones()));
    expect(paths.allSamplePaths).toHaveLength(64);
    expect(paths.samplePaths).toEqual(Array.from({ length: 16 }, (_, pad) => `/z/${pad}-LL.wav`));
    expect(exportPaths(kitOf([{ filepath: "/a.wav", quadrant_index: null as unknown as number }])).samplePaths).toEqual(["/a.wav"]);
  });
});

describe("regenerating a pad", () => {
  test("a 16-pad kit sends its pads as sample records and the folder that holds the kit", () => {
    const kit = kitOf([{ filepath: "/a.wav", name: "Kick_1.wav", instrument_category: "Kick", pad_index: 0, root_note: "C", spectral_centroid: 900 }]);
    const body = swapRequestBody(kit, 0, "short_one_shots", "Trap");
    expect(body.output_dir).toBe("/out/kits");
    expect(body).not.toHaveProperty("quadrant_samples");
    expect(body).toMatchObject({ use_library: true, folder_paths: [], vibe: "Trap", include_melodic: true, model_name: "", base_url: "" });
    expect((body.current_samples as SampleRecord[])[0]).toMatchObject({
      filepath: "/a.wav",
      filename: "Kick_1.wav",
      category_heuristic: "Kick",
      perc_type: null,
      note: "C",
      brightness: 900,
      sample_rate: 44100,
      channels: 2,
      bit_depth: 16,
    });
  });
  test("a 64-zone kit sends its 16 shown pads and all 64 samples", () => {
    const body = swapRequestBody(kitOf(zones(), { kit_mode: "mpce_64" }), 3, "short_one_shots", "Trap");
    expect((body.current_samples as SampleRecord[]).map((item) => item.filepath)).toEqual(Array.from({ length: 16 }, (_, pad) => `/z/${pad}-LL.wav`));
    expect(body.quadrant_samples).toHaveLength(64);
  });
  test.each([
    [false, { selected_samples: [] }, "No matching replacement available."],
    [true, {}, "No matching replacement available."],
    [false, { detail: "Bad body" }, "Bad body"],
    [true, { message: "Nothing fits", error: "Library empty" }, "Library empty"],
  ])("a failed swap (ok %s, %j) reads %s", (ok, reply, text) => {
    expect(swapOutcome(ok, reply)).toEqual({ failure: text });
  });
  test("the new list is the quadrant list when there is one", () => {
    expect(swapOutcome(true, { selected_samples: [record("/s.wav")], quadrant_samples: [record("/q.wav")] })).toEqual({ list: [record("/q.wav")] });
  });
  test("only the regenerated pad is marked; pad indexes come from the item, else from the position", () => {
    const before: AutoSampleItem[] = [
      { filepath: "/a.wav", name: "a", pad_index: 0, dsp_notes: "Punch" },
      { filepath: "/b.wav", name: "b", pad_index: 1 },
    ];
    const after = applySwap(before, [record("/a.wav", { pad_index: 0 }), record("/new.wav", { category_heuristic: "Clap", perc_type: "Clap" })], 1);
    expect(after[0]).toMatchObject({ filepath: "/a.wav", dsp_notes: "Punch", pad_index: 0 });
    expect(after[1]).toMatchObject({ filepath: "/new.wav", name: "new.wav", filename: "new.wav", instrument_category: "Clap", perc_type: "Clap", root_note: "D", pad_index: 1, dsp_notes: "Matched replacement" });
    const long = applySwap(zones(), zones().map((sample) => record(sample.filepath)), 2);
    expect(long[9].pad_index).toBe(2);
    expect(long[9].dsp_notes).toBe("Matched replacement");
    expect(long[4].dsp_notes).toBe("");
  });
});

describe("loop chops", () => {
  const genre = { id: "boombap", name: "Boom Bap", badge: "BOOMBAP" };
  test("a reply without cover or track paths gets the derived ones", () => {
    const kit = kitFromChops(
      { status: "success", kit_name: "Break 01", output_dir: "/out/Break 01", chops: Array.from({ length: 16 }, (_, n) => ({ new_filename: `Break 01_${n + 1}.wav`, output_path: `/out/Break 01/${n + 1}.wav` })) },
      genre,
    );
    expect(kit.artwork_path).toBe("/out/Break 01/com.tessaloom.kits.break 01.jpg");
    expect(kit.xtd_path).toBe("/out/Break 01/Break 01.xtd");
    expect(kit.xpm_path).toBe("/out/Break 01/Break 01.xpm");
    expect(kit.samples.map((sample) => sample.instrument_category).slice(0, 13)).toEqual([
      "Kick", "Percussion", "Hihat", "Percussion", "Snare", "Percussion", "Hihat", "Percussion", "Percussion", "Percussion", "Percussion", "Percussion", "Snare",
    ]);
    expect(kit.samples[0]).toMatchObject({ pad_index: 0, name: "Break 01_1", dsp_notes: "Slice 1 • Attack Punch • Mud Notch" });
    expect(kit).toMatchObject({ kick_style_name: "Breakbeat Onset Chop", kit_mode: "standard", genre_name: "Boom Bap", visual_prompt: "Vintage vinyl breakbeat chops, Boom Bap typography" });
    expect(kit.local_engines).toMatchObject({ sd_webui_available: false, recommended_engine: "procedural", disk_checkpoints: [] });
  });
  test("the engine's own paths win; a blank name becomes the badge's", () => {
    const kit = kitFromChops({ kit_name: "K", output_dir: "/o", xtd_path: "/o/x.xtd", artwork_path: "/o/c.jpg", chops: [] }, genre);
    expect([kit.xtd_path, kit.artwork_path]).toEqual(["/o/x.xtd", "/o/c.jpg"]);
    expect(chopKitName("  ", genre)).toBe("BOOMBAP_BreakChops");
    expect(chopKitName(" Mine ", genre)).toBe("Mine");
  });
});

describe("drops and texts", () => {
  test.each([
    ["kick.WAV", true],
    ["loop.aif", true],
    ["loop.AIFF", true],
    ["take.mp3", true],
    ["take.flac", true],
    ["notes.txt", false],
    ["wav", false],
  ])("audio file %s: %s", (name, ok) => expect(isAudioFileName(name)).toBe(ok));
  test.each([
    ["cover.PNG", "", true],
    ["cover.tif", "", true],
    ["scan", "image/heic", true],
    ["sheet.pdf", "application/pdf", false],
  ])("image file %s (%s): %s", (name, type, ok) => expect(isImageFile(name, type)).toBe(ok));
  test("a shell drop gives the first image path of its list", () => {
    expect(shellDropImage({ paths: ["/a/loop.wav", "/a/Cover.JPG"] })).toBe("/a/Cover.JPG");
    expect(shellDropImage(["/b.webp"])).toBe("/b.webp");
    expect(shellDropImage({ paths: ["/a.txt"] })).toBeUndefined();
    expect(shellDropImage(null)).toBeUndefined();
  });
  test("identifier, groove hint, folder of a path, keygroup panel", () => {
    expect(kitIdentifier("AFRO_Gold Edition-2")).toBe("com.tessaloom.kits.afrogoldedition2");
    expect(grooveStyleHint("house_garage", "Deep Thud")).toBe("house Deep Thud");
    expect(grooveStyleHint("trap", "Boom")).toBe("trap Boom");
    expect(parentFolder("/out/kits/Gold/")).toBe("/out/kits");
    expect(parentFolder("/Gold")).toBe("/");
    expect(showsKeygroupPanel({ filepath: "/x", instrument_category: "Sub Bass" })).toBe(true);
    expect(showsKeygroupPanel({ filepath: "/x", name: "Big_808_C" })).toBe(true);
    expect(showsKeygroupPanel({ filepath: "/x", instrument_category: "Kick", name: "Kick" })).toBe(false);
  });
  test("transfer confirmations", () => {
    expect(transferTarget("hardware", "")).toEqual({ external: true, destination: "the connected MPC drive or SD card" });
    expect(transferTarget("mpc3_desktop", "")).toEqual({ destination: "MPC 3 Desktop (Music / MPC Expansions)" });
    expect(transferTarget("custom", "/mnt/backup")).toEqual({ destination: "/mnt/backup" });
  });
  test("the vault gets the shown pads with their fallbacks", () => {
    const kit = kitOf([{ filepath: "/a.wav", pad_index: 0 }, { filepath: "/b.wav", name: "Snare", instrument_category: "Snare", pad_index: 1, root_note: "E" }], {
      quality_report: { tonal_root_note: "" },
    });
    expect(vaultKit(kit, "trap")).toEqual({
      kit_name: "Gold",
      kit_mode: "standard",
      vibe: "trap",
      bpm: 92,
      root_key: "C",
      samples: [
        { filename: "Pad 1", filepath: "/a.wav", pad_index: 0, category_heuristic: "Percussion", note: null },
        { filename: "Snare", filepath: "/b.wav", pad_index: 1, category_heuristic: "Snare", note: "E" },
      ],
    });
  });
});

describe("re-seating onto a layout", () => {
  const reverse = (pads: AutoSampleItem[]) => pads.map((pad, index) => ({ ...pad, pad_index: 15 - index }));
  test("a 64-zone kit keeps all 64 samples and each pad's quadrants move with it", () => {
    const moved = remapKit(zones(), reverse);
    expect(moved).toHaveLength(64);
    expect(shownPads(moved).map((sample) => sample.filepath)[0]).toBe("/z/15-LL.wav");
    expect(moved.filter((sample) => sample.pad_index === 0).map((sample) => sample.filepath)).toEqual(["/z/15-LL.wav", "/z/15-LR.wav", "/z/15-UL.wav", "/z/15-UR.wav"]);
  });
  test("a 16-pad kit is the seated list", () => {
    const seated = remapKit([{ filepath: "/a.wav", pad_index: 0 }], reverse);
    expect(seated).toEqual([{ filepath: "/a.wav", pad_index: 15 }]);
  });
});

describe("writing the kit folder after a layout change", () => {
  const reverse = (pads: AutoSampleItem[]) => pads.map((pad, index) => ({ ...pad, pad_index: 15 - index }));
  test("a 64-zone kit sends its 16 pads and all 64 zones pad by pad, each pad's zones with it", () => {
    const kit = kitOf(remapKit(zones(), reverse), { kit_mode: "mpce_64" });
    const body = syncRequestBody(kit);
    expect(body).toMatchObject({ kit_name: "Gold", output_dir: "/out/kits", is_mpce: true, target_os: "3.10" });
    const pads = body.selected_samples as SampleRecord[];
    const layers = body.quadrant_samples as SampleRecord[];
    expect(pads.map((pad) => pad.filepath)).toEqual(Array.from({ length: 16 }, (_, pad) => `/z/${15 - pad}-LL.wav`));
    expect(layers).toHaveLength(64);
    layers.forEach((layer, index) => {
      expect(layer.pad_index).toBe(Math.floor(index / 4));
      expect(layer.filepath).toBe(`/z/${15 - Math.floor(index / 4)}-${["LL", "LR", "UL", "UR"][index % 4]}.wav`);
    });
  });
  test("a 16-pad kit sends its pads in order and no zones", () => {
    const kit = kitOf([{ filepath: "/b.wav", pad_index: 0, instrument_category: "Snare" }, { filepath: "/a.wav", pad_index: 1, instrument_category: "Kick" }]);
    expect(syncRequestBody(kit)).toMatchObject({
      is_mpce: false,
      quadrant_samples: [],
      selected_samples: [{ filepath: "/b.wav", pad_index: 0, category_heuristic: "Snare" }, { filepath: "/a.wav", pad_index: 1, category_heuristic: "Kick" }],
    });
  });
  test.each([
    ["the same folder", "/out/kits/Gold", "/out/kits/Gold/Gold.xtd"],
    ["no folder in the answer", undefined, "/out/kits/Gold/Gold.xtd"],
    ["another folder", "/home/u/Kits/Gold", "/home/u/Kits/Gold/Gold.xtd"],
  ])("the kit follows the folder the engine wrote: %s", (_name, folder, xtd) => {
    const kit = kitOf([], { xtd_path: "/out/kits/Gold/Gold.xtd", artwork_path: "/elsewhere/cover.jpg" });
    const after = withWrittenFolder(kit, folder);
    expect(after.xtd_path).toBe(xtd);
    expect(after.output_folder).toBe(folder ?? "/out/kits/Gold");
    expect(after.artwork_path).toBe("/elsewhere/cover.jpg");
  });
});
