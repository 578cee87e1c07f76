import { describe, expect, it } from "vitest";
import type { ActiveKit, SampleInfo } from "../frame/types";
import {
  RenderSequence,
  decibels,
  folderOf,
  isSupportedAudio,
  loadedStatus,
  matchedVolume,
  mergePaths,
  sendBackList,
  spectrumBarHeight,
  type SampleMetrics,
} from "./enhancerRules";

const metrics = (rms: number): SampleMetrics => ({
  peak_db: -1,
  true_peak_db: -0.7,
  rms_db: rms,
  sample_rate: 44100,
  bit_depth: 16,
  channels: 1,
  duration_sec: 0.5,
  spectrum_8bands: [],
  instrument: "Snare",
});

describe("files the enhancer takes", () => {
  it.each([
    ["a.WAV", true],
    ["b.aif", true],
    ["c.AIFF", true],
    ["d.mp3", true],
    ["e.flac", true],
    ["f.ogg", true],
    ["g.snd", true],
    ["notes.txt", false],
    ["folder", false],
  ])("%s → %s", (name, expected) => {
    expect(isSupportedAudio(name)).toBe(expected);
  });

  it("appending keeps the first occurrence and replacing takes the new list", () => {
    expect(mergePaths(["/a", "/b"], ["/b", "/c", "/c"], true)).toEqual(["/a", "/b", "/c"]);
    expect(mergePaths(["/a"], ["/c", "/c"], false)).toEqual(["/c"]);
  });

  it("status line for one and for several files", () => {
    expect(loadedStatus(["/x/kick.wav"])).toBe("📥 Loaded 1 audio file into Sample Source! ");
    expect(loadedStatus(["/x/kick.wav", "/x/snare.wav"])).toBe(
      `📥 Loaded 2 audio files into Sample Source! Auditioning "kick.wav". Click 'Enhance All' to batch process.`,
    );
  });
});

describe("RMS-matched volume of side B", () => {
  it.each([
    ["quieter enhanced file", true, -12, -15, 1],
    ["6 dB louder", true, -18, -12, 0.501],
    ["30 dB louder hits the floor", true, -40, -10, 0.1],
    ["matching off", false, -18, -12, 1],
    ["non-finite level", true, Number.NEGATIVE_INFINITY, -12, 1],
  ])("%s", (_name, matched, before, after, volume) => {
    expect(matchedVolume(matched, metrics(before), metrics(after))).toBeCloseTo(volume, 3);
  });
  it("without both metrics plays at full volume", () => {
    expect(matchedVolume(true, null, metrics(-3))).toBe(1);
  });
});

describe("spectrum bars", () => {
  it.each([
    [0, 6],
    [0.5, 50],
    [2, 100],
  ])("%s → %s%%", (value, height) => {
    expect(spectrumBarHeight(value)).toBe(height);
  });
});

describe("render numbering", () => {
  it("only the newest request counts", () => {
    const renders = new RenderSequence();
    const first = renders.next();
    const second = renders.next();
    expect(renders.isLatest(first)).toBe(false);
    expect(renders.isLatest(second)).toBe(true);
  });
});

describe("send-back records", () => {
  const pad = (filepath: string, extra: Partial<SampleInfo> = {}) => ({ filepath, filename: filepath.split("/").pop()!, ...extra }) as SampleInfo;
  const kit: ActiveKit = {
    kitName: "Kit",
    kitDir: "/k",
    vibe: "Modern Trap",
    samples: [pad("/k/kick.wav", { pad_index: 5 }), pad("/k/snare.wav"), pad("/k/hat.wav")],
  };

  it("a staged kit: batch paths first, then the enhanced file of the current sample; pad indexes kept or numbered", () => {
    const list = sendBackList(kit, { count: 1, outputDir: "/o", outputPaths: ["/o/kick_enh.wav"] }, "/k/snare_enhanced.wav", "/k/snare.wav", "Snare");
    expect(list.map((entry) => [entry.filepath, entry.filename, entry.is_polished ?? false, entry.pad_index])).toEqual([
      ["/o/kick_enh.wav", "kick_enh.wav", true, 5],
      ["/k/snare_enhanced.wav", "snare_enhanced.wav", true, 1],
      ["/k/hat.wav", "hat.wav", false, 2],
    ]);
  });

  it("a batch without a kit", () => {
    expect(sendBackList(null, { count: 1, outputDir: "/o", outputPaths: ["/o/A.WAV"] }, "", "", undefined)).toEqual([
      { filepath: "/o/A.WAV", filename: "A.WAV", name: "A", instrument: "Drums", category: "Drums", category_heuristic: "Drums", pad_index: 0, is_polished: true },
    ]);
  });

  it("one file, and nothing", () => {
    expect(sendBackList(null, null, "", "/x/a.wav", undefined)).toEqual([
      { filepath: "/x/a.wav", instrument: "Kick", category: "Kick", category_heuristic: "Kick", pad_index: 0 },
    ]);
    expect(sendBackList(null, null, "", "", undefined)).toEqual([]);
  });
});

describe("folders and levels as shown", () => {
  it.each([
    ["/k/kick.wav", "/k"],
    ["/kick.wav", ""],
    ["kick.wav", ""],
    ["", ""],
  ])("the folder of %j is %j", (path, folder) => {
    expect(folderOf(path)).toBe(folder);
  });

  it.each([
    [-3.14159, "-3.1"],
    [0, "0.0"],
    [undefined, "—"],
    [Number.NEGATIVE_INFINITY, "—"],
    [Number.NaN, "—"],
  ])("%s dB reads %j", (value, text) => {
    expect(decibels(value)).toBe(text);
  });
});
