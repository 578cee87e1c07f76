import { describe, expect, it } from "vitest";
import type { SampleInfo } from "../frame/types";
import { TARGETS, filterLibrary, firstLoop, placementRecord, shiftTile, type ExtractResult, type LibraryTab } from "./slicerRules";

function sample(filename: string, overrides: Partial<SampleInfo> = {}): SampleInfo {
  return {
    filepath: `/s/${filename}`,
    filename,
    category_heuristic: "",
    perc_type: null,
    duration: 0.3,
    sample_rate: 44100,
    channels: 1,
    bit_depth: 16,
    bpm: 0,
    note: "",
    brightness: 0,
    peak_db: 0,
    rms_db: 0,
    rating: 0,
    ...overrides,
  };
}

const library = [
  sample("kick_long.wav", { duration: 2.5, category_heuristic: "Kick" }),
  sample("BD_dusty.wav"),
  sample("808_C.wav", { category_heuristic: "Bass" }),
  sample("Clap_1.wav"),
  sample("hh_closed.wav"),
  sample("shake.wav", { category_heuristic: "Shaker" }),
  sample("Pad_synth.wav"),
  sample("amen_break.wav"),
  sample("groove.wav", { sample_type: "loop" }),
];

describe("slicer tabs", () => {
  it.each<[LibraryTab, string[]]>([
    ["loops", ["kick_long.wav", "amen_break.wav", "groove.wav"]],
    ["kicks", ["BD_dusty.wav"]],
    ["808", ["808_C.wav"]],
    ["snares", ["Clap_1.wav"]],
    ["hats", ["hh_closed.wav"]],
    ["percs", ["shake.wav"]],
    ["melodic", ["Pad_synth.wav"]],
    ["all", library.map((entry) => entry.filename)],
  ])("%s", (tab, names) => {
    expect(filterLibrary(library, tab, "").map((entry) => entry.filename)).toEqual(names);
  });

  it("search matches name, category, type or note and the list stops at 80", () => {
    expect(filterLibrary(library, "all", "BASS").map((entry) => entry.filename)).toEqual(["808_C.wav"]);
    const many = Array.from({ length: 100 }, (_, index) => sample(`loop_${index}.wav`));
    expect(filterLibrary(many, "loops", "")).toHaveLength(80);
  });

  it("the first sound loaded is the first named loop, else the first entry", () => {
    expect(firstLoop(library)?.filename).toBe("amen_break.wav");
    expect(firstLoop([sample("a.wav"), sample("b.wav")])?.filename).toBe("a.wav");
    expect(firstLoop([])).toBeUndefined();
  });
});

describe("targets and placement", () => {
  it("kick, snare and hi-hat move the pad; one-shot and manual keep it", () => {
    expect(TARGETS.map((target) => [target.id, target.pad])).toEqual([
      ["kick", 0],
      ["snare", 1],
      ["hihat", 4],
      ["oneshot", null],
      ["manual", null],
    ]);
  });

  const result: ExtractResult = {
    output_path: "/tmp/x/Loop_kick_C.wav",
    filename: "Loop_kick_C.wav",
    transient_type: "kick",
    detected_note: "C",
    detected_pitch_hz: 65.4,
    semitones_shifted: 0,
    tuned_note: "C",
    tuned_pitch_hz: 65.4,
    duration_sec: 0.2,
  };

  it.each([
    [0, "+0st", "0 st"],
    [3, "+3st", "+3 st"],
    [-2, "-2st", "-2 st"],
  ])("a shift of %s reads %s in the notes and %s in the tile", (shift, notes, tile) => {
    const record = placementRecord({ ...result, semitones_shifted: shift }, 4);
    expect(record).toEqual({
      pad_index: 4,
      name: "Loop_kick_C",
      filepath: "/tmp/x/Loop_kick_C.wav",
      dsp_notes: `Tuned to C (${notes})`,
      category: "kick",
      note: "C",
      pitch_hz: 65.4,
    });
    expect(shiftTile(shift)).toBe(tile);
  });
});
