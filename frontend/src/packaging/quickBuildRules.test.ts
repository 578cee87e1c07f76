import { describe, expect, test } from "vitest";
import { shownPads, tileColour, type AutoSampleItem } from "./quickBuildRules";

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
