import { describe, expect, it } from "vitest";
import { canStart, cohesionBrief, composeDirectionPrompt, directions, surpriseDirection } from "./directions";

describe("composeDirectionPrompt", () => {
  it.each([
    [
      "Trap",
      "dark piano",
      "idea",
      "Match this beat idea: Trap. Hard kicks, crisp claps, tight hats and space for an 808. My direction: dark piano",
    ],
    ["Trap", "  dark piano  ", "idea", "Match this beat idea: Trap. Hard kicks, crisp claps, tight hats and space for an 808. My direction: dark piano"],
    ["Boom bap", "", "inspire", "Find a fresh starting point: Boom bap. Dusty kicks, dry snares, loose hats and warm percussion."],
    ["House", "   ", "inspire", "Find a fresh starting point: House. Solid kicks, snappy claps, open hats and crisp percussion."],
    [
      "Lo-fi",
      "warm keys",
      "guide",
      "Help me choose drums that work together: Lo-fi. Muted kicks, textured snares, soft hats and dusty percussion. My direction: warm keys",
    ],
    // A name the table does not know uses the first direction.
    ["Polka", "", "inspire", "Find a fresh starting point: Boom bap. Dusty kicks, dry snares, loose hats and warm percussion."],
  ] as const)("%s / %j / %s", (direction, words, mode, firstLine) => {
    expect(composeDirectionPrompt(direction, words, mode)).toBe(`${firstLine}\n${cohesionBrief}`);
  });
});

describe("the main button", () => {
  it.each([
    ["idea", "", false],
    ["idea", "    ", false],
    ["idea", "x", true],
    ["inspire", "", true],
    ["guide", "  ", true],
  ] as const)("mode %s with %j → %s", (mode, words, ready) => {
    expect(canStart(mode, words)).toBe(ready);
  });
});

describe("Surprise me", () => {
  it("never returns the current direction and reaches every other one", () => {
    for (const current of directions) {
      const seen = new Set<string>();
      for (let step = 0; step < 50; step += 1) seen.add(surpriseDirection(current.name, () => step / 50));
      expect(seen.has(current.name)).toBe(false);
      expect(seen.size).toBe(5);
    }
    expect(surpriseDirection("Trap", () => 0.9999999)).not.toBe("Trap");
  });
});
