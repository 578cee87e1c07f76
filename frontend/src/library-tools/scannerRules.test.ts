import { describe, expect, it } from "vitest";
import type { SampleInfo } from "../frame/types";
import type { AudioDetail } from "./libraryApi";
import { companionMatches, keyCompatibility, pitchClass, punchIndex, quickPick, scoreCompanion, textureProfile } from "./scannerRules";

function detail(overrides: Partial<AudioDetail> = {}): AudioDetail {
  return {
    filepath: "/lib/Kick.wav",
    filename: "Kick.wav",
    category_heuristic: "Kick",
    note: "C",
    pitch_hz: 55,
    duration: 0.5,
    attack_ms: 20,
    decay_ms: 200,
    peak_db: -1,
    rms_db: -12,
    crest_db: 10,
    flatness: 0.2,
    band_energy: [],
    ...overrides,
  };
}

function sample(filename: string, overrides: Partial<SampleInfo> = {}): SampleInfo {
  return {
    filepath: `/lib/${filename}`,
    filename,
    category_heuristic: "Percussion",
    perc_type: null,
    duration: 0.3,
    sample_rate: 44100,
    channels: 1,
    bit_depth: 16,
    bpm: 0,
    note: "C",
    brightness: 0,
    peak_db: 0,
    rms_db: 0,
    rating: 0,
    ...overrides,
  };
}

const bands = (values: Record<string, number>) => Object.entries(values).map(([band, pct]) => ({ band, range: "", pct }));

describe("texture profile", () => {
  it.each<[string, Partial<AudioDetail>, string]>([
    ["sub-heavy", { band_energy: bands({ Sub: 40 }) }, "Deep 808 Sub Fundamental"],
    ["bass with some sub", { category_heuristic: "Bass", band_energy: bands({ Sub: 25 }) }, "Deep 808 Sub Fundamental"],
    ["sharp and dynamic", { crest_db: 16, attack_ms: 8 }, "Tight Studio Punch"],
    ["airy", { band_energy: bands({ Air: 20 }) }, "Crisp Modern Sheen"],
    ["bright", { brightness_hz: 5000 }, "Crisp Modern Sheen"],
    ["warm", { band_energy: bands({ Low: 30, "Low-Mid": 20, Mid: 20 }), flatness: 0.08 }, "Warm Analog Saturation"],
    ["percussion", { category_heuristic: "Percussion" }, "Organic Acoustic Transient"],
    ["otherwise", {}, "Balanced Studio Tone"],
  ])("%s", (_name, overrides, expected) => {
    expect(textureProfile(detail(overrides)).name).toBe(expected);
  });

  it("names the percussion type in the description", () => {
    expect(textureProfile(detail({ category_heuristic: "Snare", perc_type: "wood" })).description).toBe(
      "Organic resonance with non-linear decay characteristic of wood materials.",
    );
  });
});

describe("punch index", () => {
  it.each([
    [{ attack_ms: 3, crest_db: 0, punch: null }, 34],
    [{ attack_ms: 3, crest_db: 0, punch: 10 }, 50],
    [{ attack_ms: 10, crest_db: 12, punch: 1 }, 49],
    [{ attack_ms: 40, crest_db: 0, punch: 0 }, 15],
    [{ attack_ms: 1, crest_db: 48, punch: 5 }, 100],
  ])("%j → %s", (values, expected) => {
    expect(punchIndex(values)).toBe(expected);
  });
});

describe("key compatibility", () => {
  it.each([
    ["C", "G", 96],
    ["C", "F", 96],
    ["C", "F#", 35],
    ["C", "C#", 25],
    ["C", "D", 78],
    ["C", "E", 88],
    ["A", "C", 88],
    ["Am", "A3", 100],
    ["Db", "C#", 100],
    ["Unknown", "C", 80],
    ["", "C", 80],
    ["X", "C", 80],
  ])("%s against %s scores %s", (a, b, score) => {
    expect(keyCompatibility(a, b)).toBe(score);
  });

  it("pitch classes of flats and sharps", () => {
    expect([pitchClass("gb2"), pitchClass("Bb"), pitchClass("EB"), pitchClass("unk")]).toEqual([6, 10, 3, null]);
  });
});

describe("companion score", () => {
  it.each([
    ["808 too close to the kick", detail({ pitch_hz: 55 }), sample("808.wav", { category_heuristic: "808", pitch_hz: 45 }), 38],
    ["808 far below", detail({ pitch_hz: 55 }), sample("808.wav", { category_heuristic: "808", pitch_hz: 30 }), 98],
    ["both without pitch: 65 against 42", detail({ category_heuristic: "808 Bass", pitch_hz: null }), sample("k.wav", { category_heuristic: "Kick" }), 98],
    ["kick against snare", detail(), sample("s.wav", { category_heuristic: "Snare" }), 94],
    ["hats", detail({ category_heuristic: "Synth" }), sample("h.wav", { category_heuristic: "Hihat" }), 96],
  ])("%s: frequency %s", (_name, scanned, candidate, frequency) => {
    expect(scoreCompanion(scanned, candidate).frequencyScore).toBe(frequency);
  });

  it("a sub clash: caution in the verdict, tier and role", () => {
    const match = scoreCompanion(detail({ pitch_hz: 55, note: "A" }), sample("808.wav", { category_heuristic: "808", pitch_hz: 45, note: "A" }));
    // 0.4 × 38 + 0.35 × 100 + 0.25 × 82 = 70.7
    expect(match).toMatchObject({ synergyScore: 71, tier: "C", role: "Decoupled 808 Sub Partner", harmonicScore: 100, dynamicsScore: 82 });
    expect(match.verdict).toBe("C-Tier Synergy (71%) — Caution: Sub frequencies overlap. Use collision guard.");
  });

  it("a tonal lock and the dynamics bonuses", () => {
    const match = scoreCompanion(detail({ attack_ms: 5, note: "C" }), sample("s.wav", { category_heuristic: "Snare", note: "C", duration: 0.5 }));
    // 0.4 × 94 + 0.35 × 100 + 0.25 × 92 = 95.6
    expect(match).toMatchObject({ synergyScore: 96, tier: "S", dynamicsScore: 92, role: "Matched Snare (Pocket Snap)" });
    expect(match.verdict).toBe("S-Tier Synergy (96%) — Perfect tonal lock with Root C & C. Acoustic pocket clear.");
    expect(scoreCompanion(detail({ crest_db: 15 }), sample("p.wav")).dynamicsScore).toBe(88);
  });

  it.each([
    ["Kick", "Hihat", "Top Hi-Hat Articulation"],
    ["Kick", "Tom", "Percussion Accent"],
    ["Bass", "Kick", "Punchy Kick (Sub-Clear)"],
    ["808", "Vocal", "Harmonic Vocal Bed"],
    ["Bass", "Synth", "Melodic Anchor"],
    ["Snare", "Kick", "Foundation Kick"],
    ["Snare", "Hihat", "Hi-Hat Counterpoint"],
    ["Snare", "Clap", "Secondary Clap / Layer"],
    ["Synth", "Kick", "Low-End Foundation"],
    ["Synth", "Snare", "Mid-Range Anchor"],
    ["Synth", "Pad", "Complementary Timbre"],
  ])("role of a %s companion %s: %s", (scanned, candidate, role) => {
    expect(scoreCompanion(detail({ category_heuristic: scanned }), sample("x.wav", { category_heuristic: candidate })).role).toBe(role);
  });
});

describe("match list", () => {
  const library = [
    sample("KICK.wav", { filepath: "/LIB/kick.WAV", category_heuristic: "Kick" }),
    sample("Snare.wav", { category_heuristic: "Snare" }),
    sample("Clap.wav", { category_heuristic: "Clap" }),
    sample("Sub.wav", { category_heuristic: "Sub Bass" }),
    sample("Hat.wav", { category_heuristic: "Hihat" }),
  ];
  it("never lists the scanned file, sorts by synergy and filters by category words", () => {
    const scanned = detail({ filepath: "/lib/Kick.wav" });
    const all = companionMatches(scanned, library, "all");
    expect(all.map((match) => match.sample.filename)).not.toContain("KICK.wav");
    expect(all.map((match) => match.synergyScore)).toEqual([...all.map((match) => match.synergyScore)].sort((a, b) => b - a));
    expect(companionMatches(scanned, library, "snare").map((match) => match.sample.filename)).toEqual(["Snare.wav"]);
    expect(companionMatches(scanned, library, "bass").map((match) => match.sample.filename)).toEqual(["Sub.wav"]);
    expect(companionMatches(null, library, "all")).toEqual([]);
  });

  it("the quick pick takes 25 entries, filtered by name or category", () => {
    const many = Array.from({ length: 30 }, (_, index) => sample(`s${index}.wav`));
    expect(quickPick(many, "  ")).toHaveLength(25);
    expect(quickPick(library, "HIHAT").map((entry) => entry.filename)).toEqual(["Hat.wav"]);
  });
});
