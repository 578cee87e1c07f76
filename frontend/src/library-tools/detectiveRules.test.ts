import { describe, expect, it } from "vitest";
import { duplicateKey, kitScanSamples, matchLine, morphReplacement, swapReplacement } from "./detectiveRules";

describe("duplicate keys", () => {
  it.each([
    [{ filepath: "/a.wav", filename: "a.wav", category: "Kick" }, "/a.wav"],
    [{ filepath: "/a.wav", filename: "a.wav", category: "Kick", pad_index: 0 }, "/a.wav_pad_0"],
    [{ filepath: "/a.wav", filename: "a.wav", category: "Kick", pad_index: 3 }, "/a.wav_pad_3"],
    [{ filepath: "/a.wav", filename: "a.wav", category: "Kick", pad_index: null }, "/a.wav"],
  ])("%j → %s", (sound, key) => {
    expect(duplicateKey(sound)).toBe(key);
  });
});

describe("kit-mode scan records", () => {
  it("fills the defaults of a bare pad and keeps a pad's own values", () => {
    const [bare, full] = kitScanSamples([
      { filepath: "/k/1.wav" },
      { filepath: "/k/2.wav", name: "Snare A", filename: "s.wav", instrument_category: "Snare", category_heuristic: "Clap", note: "D", pitch_hz: 200, duration: 0.2, brightness: 5000, pad_index: 7, perc_type: "snare" },
    ]);
    expect(bare).toEqual({
      filepath: "/k/1.wav",
      filename: "Pad_1.wav",
      category_heuristic: "Percussion",
      perc_type: null,
      duration: 0.4,
      sample_rate: 44100,
      channels: 2,
      bit_depth: 16,
      bpm: 120,
      note: "C",
      brightness: 2000,
      peak_db: -0.5,
      rms_db: -12,
      rating: 1,
      pad_index: 0,
    });
    expect(full).toMatchObject({ filename: "Snare A", category_heuristic: "Snare", note: "D", pitch_hz: 200, duration: 0.2, brightness: 5000, pad_index: 7, perc_type: "snare" });
  });
});

describe("replacement records", () => {
  const sound = { filepath: "/k/dup.wav", filename: "dup.wav", category: "Snare", pad_index: 2 };
  it("a morph names the vibe and its notes", () => {
    expect(
      morphReplacement(sound, 2, { output_path: "/t/dup_Vibe_tape.wav", filename: "dup_Vibe_tape.wav", tweak_vibe: "tape", applied_notes: "warm", note: "E", pitch_hz: 330, status: "ok" }),
    ).toEqual({
      pad_index: 2,
      name: "dup_Vibe_tape",
      filepath: "/t/dup_Vibe_tape.wav",
      dsp_notes: "Morphed • tape (warm)",
      instrument_category: "Snare",
      category: "Snare",
      note: "E",
      pitch_hz: 330,
    });
  });
  it("a swap names the category", () => {
    expect(swapReplacement(sound, 2, { filepath: "/l/fresh.wav", filename: "fresh.wav", note: "F", pitch_hz: 175 })).toMatchObject({
      name: "fresh",
      filepath: "/l/fresh.wav",
      dsp_notes: "Swapped with fresh Snare from library",
    });
  });
  it("the match line rounds the score", () => {
    expect(matchLine({ group_id: 1, match_type: "Exact Binary Match", similarity_score: 1, original: sound, duplicates: [] })).toBe("Exact Binary Match (100% Match)");
    expect(matchLine({ group_id: 1, match_type: "Acoustic Twin", similarity_score: 0.926, original: sound, duplicates: [] })).toBe("Acoustic Twin (93% Match)");
  });
});
