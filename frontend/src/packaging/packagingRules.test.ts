import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, test } from "vitest";
import { KIT_FORMATS } from "./formatTable";
import {
  appendSounds,
  exportFootnote,
  exportSignature,
  fileName,
  formatOrDefault,
  initialFormatId,
  moveSound,
  percentage,
  showIncludeAll,
  soundsToExport,
} from "./packagingRules";

describe("destination table", () => {
  test("equals the engine's built-in catalog row for row", () => {
    const source = readFileSync(resolve(process.cwd(), "../src/kit_formats/format_catalog.cpp"), "utf8");
    const match = /R"json\(([\s\S]*?)\)json"/.exec(source);
    expect(match).not.toBeNull();
    expect(KIT_FORMATS).toEqual(JSON.parse(match![1]));
  });
});

describe("stored destination", () => {
  test.each([
    ["a known id", () => "opxy", "opxy"],
    ["an unknown id", () => "op2", "mpc"],
    ["a missing key", () => null, "mpc"],
    [
      "blocked storage",
      () => {
        throw new Error("SecurityError");
      },
      "mpc",
    ],
  ])("%s", (_name, read, expected) => {
    expect(initialFormatId(read)).toBe(expected);
  });
});

describe("sounds an export sends", () => {
  const pads = ["a.wav", "b.wav"];
  const zones = ["a.wav", "a2.wav", "b.wav", "b2.wav"];
  test("all quadrant sounds only off the MPC, when asked and when there are any", () => {
    expect(soundsToExport("live", true, pads, zones)).toEqual(zones);
    expect(soundsToExport("mpc", true, pads, zones)).toEqual(pads);
    expect(soundsToExport("live", false, pads, zones)).toEqual(pads);
    expect(soundsToExport("live", true, pads, [])).toEqual(pads);
    expect(soundsToExport("live", true, pads, undefined)).toEqual(pads);
  });
  test("the include-all box never shows for the MPC, even for a 64-zone kit", () => {
    const sixteen = Array.from({ length: 16 }, (_, index) => `${index}.wav`);
    const sixtyFour = Array.from({ length: 64 }, (_, index) => `${index}.wav`);
    expect(showIncludeAll("mpc", sixteen, sixtyFour)).toBe(false);
    expect(showIncludeAll("op1", sixteen, sixtyFour)).toBe(true);
    expect(showIncludeAll("op1", sixteen, sixteen)).toBe(false);
  });
});

describe("export signature", () => {
  test("any change of destination, name, sounds or folder makes the result stale; undoing it does not", () => {
    const base = exportSignature("mpc", "Kit", ["a.wav"], "");
    expect(exportSignature("mpc", "Kit", ["a.wav"], "")).toBe(base);
    for (const changed of [
      exportSignature("live", "Kit", ["a.wav"], ""),
      exportSignature("mpc", "Kit2", ["a.wav"], ""),
      exportSignature("mpc", "Kit", ["a.wav", "b.wav"], ""),
      exportSignature("mpc", "Kit", ["a.wav"], "/out"),
    ]) {
      expect(changed).not.toBe(base);
    }
  });
});

describe("footnote", () => {
  test("native, AIFF and sample destinations", () => {
    expect(exportFootnote(formatOrDefault("mpc"))).toBe(
      "WAV input or 16-bit PCM AIFF · converted to 44.1 kHz / 16-bit · WAV · up to 16 sounds · 120s per sound. Use the MPC builder for MPCe programs.",
    );
    expect(exportFootnote(formatOrDefault("op1"))).toContain("· mono AIFF · up to 128 sounds · 12s per sound. Effects, envelopes");
  });
});

describe("sound list", () => {
  test("60 + 100 sounds keep the first 128 and tell of the overflow", () => {
    const old = Array.from({ length: 60 }, (_, index) => `old${index}.wav`);
    const added = Array.from({ length: 100 }, (_, index) => `new${index}.wav`);
    const { sounds, overflow } = appendSounds(old, added);
    expect(sounds).toHaveLength(128);
    expect(sounds[59]).toBe("old59.wav");
    expect(sounds[127]).toBe("new67.wav");
    expect(overflow).toBe(true);
    expect(appendSounds(old, null)).toEqual({ sounds: old, overflow: false });
    expect(appendSounds([], Array(128).fill("x.wav")).overflow).toBe(false);
  });
  test("moving swaps with the neighbour and stops at the ends", () => {
    expect(moveSound(["a", "b", "c"], 1, -1)).toEqual(["b", "a", "c"]);
    expect(moveSound(["a", "b", "c"], 2, 1)).toEqual(["a", "b", "c"]);
  });
  test("file names split at either slash", () => {
    expect(fileName("/a/b/Kick.wav")).toBe("Kick.wav");
    expect(fileName("C:\\kits\\Snare.wav")).toBe("Snare.wav");
  });
});

test.each([
  [3, 4, 75],
  [1, 3, 33],
  [5, 0, 0],
])("percentage of %i of %i is %i", (current, total, expected) => {
  expect(percentage(current, total)).toBe(expected);
});
