import { describe, expect, it } from "vitest";
import type { EnhancerParams, SampleMetrics } from "./enhancerRules";
import { enhancerReducer, initialEnhancerState, type EnhancerAction, type EnhancerState } from "./enhancerState";

const metrics = (rms: number, mud?: number): SampleMetrics => ({
  peak_db: -1,
  true_peak_db: -0.7,
  rms_db: rms,
  sample_rate: 44100,
  bit_depth: 16,
  channels: 1,
  duration_sec: 0.5,
  spectrum_8bands: [],
  ...(mud === undefined ? {} : { detected_mud_hz: mud }),
});

const params = (mud: number, vibe = "Modern Trap"): EnhancerParams =>
  ({ vibe_name: vibe, highpass_freq: 30, mud_freq: mud, mud_cut_db: 2 }) as EnhancerParams;

const state = (change: Partial<EnhancerState> = {}): EnhancerState => ({ ...initialEnhancerState(), ...change });

const auditioning = state({
  files: ["/s/a.wav", "/s/b.wav", "/s/c.wav"],
  currentFile: "/s/b.wav",
  pre: metrics(-12),
  post: metrics(-9),
  enhancedPath: "/s/b_enhanced.wav",
  batch: { count: 3, outputDir: "/out", outputPaths: [] },
});

// Each case: the state before, the action, and the fields it must have after.
const cases: [string, EnhancerState, EnhancerAction, Partial<EnhancerState>][] = [
  ["a first load auditions its first file", state(), { type: "filesLoaded", paths: ["/s/a.wav", "/s/b.wav"], append: false }, {
    files: ["/s/a.wav", "/s/b.wav"],
    currentFile: "/s/a.wav",
    status: `📥 Loaded 2 audio files into Sample Source! Auditioning "a.wav". Click 'Enhance All' to batch process.`,
  }],
  ["a load replaces the list, drops the B side and the batch", auditioning, { type: "filesLoaded", paths: ["/t/x.wav"], append: false }, {
    files: ["/t/x.wav"],
    currentFile: "/t/x.wav",
    pre: metrics(-12),
    post: null,
    enhancedPath: "",
    batch: null,
  }],
  ["an appended load keeps the list without repeats and auditions its head", auditioning, { type: "filesLoaded", paths: ["/s/c.wav", "/t/x.wav"], append: true }, {
    files: ["/s/a.wav", "/s/b.wav", "/s/c.wav", "/t/x.wav"],
    currentFile: "/s/a.wav",
  }],
  ["selecting a file drops its B side until the render answers", auditioning, { type: "fileSelected", file: "/s/c.wav" }, {
    currentFile: "/s/c.wav",
    pre: metrics(-12),
    post: null,
    enhancedPath: "",
  }],
  ["removing another file keeps the audition", auditioning, { type: "fileRemoved", file: "/s/a.wav" }, {
    files: ["/s/b.wav", "/s/c.wav"],
    currentFile: "/s/b.wav",
    enhancedPath: "/s/b_enhanced.wav",
  }],
  ["removing the auditioned file auditions the first one left", auditioning, { type: "fileRemoved", file: "/s/b.wav" }, {
    files: ["/s/a.wav", "/s/c.wav"],
    currentFile: "/s/a.wav",
    post: null,
    enhancedPath: "",
  }],
  ["removing the last file leaves nothing auditioned", state({ files: ["/s/a.wav"], currentFile: "/s/a.wav", pre: metrics(-12) }), { type: "fileRemoved", file: "/s/a.wav" }, {
    files: [],
    currentFile: "",
    pre: null,
    post: null,
  }],
  ["clearing empties the list, the audition and the batch", auditioning, { type: "cleared" }, {
    files: [],
    currentFile: "",
    pre: null,
    post: null,
    enhancedPath: "",
    batch: null,
    status: "🧹 Sample batch cleared.",
  }],
  ["the first preset fills empty settings", state(), { type: "presetLoaded", settings: params(300), onlyIfNone: true }, { settings: params(300) }],
  ["the first preset leaves settings already there", state({ settings: params(250, "Lo-Fi") }), { type: "presetLoaded", settings: params(300), onlyIfNone: true }, {
    settings: params(250, "Lo-Fi"),
  }],
  ["a chosen vibe's preset replaces the settings", state({ settings: params(250, "Lo-Fi") }), { type: "presetLoaded", settings: params(300), onlyIfNone: false }, {
    settings: params(300),
  }],
  ["a slider changes one setting", state({ settings: params(300) }), { type: "settingChanged", key: "mud_cut_db", value: 4.5 }, {
    settings: { ...params(300), mud_cut_db: 4.5 },
  }],
  ["a slider does nothing before the settings arrive", state(), { type: "settingChanged", key: "mud_cut_db", value: 4.5 }, { settings: null }],
  ["an analysis moves the notch to the mud it heard", state({ settings: params(300) }), { type: "analysed", metrics: metrics(-12, 271.6) }, {
    pre: metrics(-12, 271.6),
    settings: { ...params(300), mud_freq: 272 },
  }],
  ["an analysis without mud keeps the notch", state({ settings: params(300) }), { type: "analysed", metrics: metrics(-12) }, { settings: params(300) }],
  ["an analysis before the settings only sets the metrics", state(), { type: "analysed", metrics: metrics(-12, 271.6) }, { pre: metrics(-12, 271.6), settings: null }],
  ["a render sets the B side", state({ currentFile: "/s/a.wav" }), { type: "rendered", metrics: metrics(-8), outputPath: "/s/a_enhanced.wav" }, {
    post: metrics(-8),
    enhancedPath: "/s/a_enhanced.wav",
  }],
  ["a batch result says how many it polished", state(), { type: "batchDone", batch: { count: 2, outputDir: "/out", outputPaths: ["/out/1.wav", "/out/2.wav"] } }, {
    batch: { count: 2, outputDir: "/out", outputPaths: ["/out/1.wav", "/out/2.wav"] },
    status: "🎉 Batch Complete: Successfully polished 2 drum samples!",
  }],
  ["naming fields change one at a time", state(), { type: "naming", change: { kitName: "Dusty" } }, { author: "FERROW", kitName: "Dusty" }],
  ["flags and texts are set as given", state(), { type: "dragHover", hover: true }, { dragHover: true }],
];

describe("the enhancer's state changes", () => {
  it.each(cases)("%s", (_name, before, action, expected) => {
    const copy = structuredClone(before);
    expect(enhancerReducer(before, action)).toMatchObject(expected);
    // The reducer never changes the state it was given.
    expect(before).toEqual(copy);
  });

  it("starts with the defaults the view shows", () => {
    expect(initialEnhancerState()).toMatchObject({ vibe: "Modern Trap", side: "B", matchedRms: true, tab: "fix", author: "FERROW", kitName: "TrapKit" });
  });
});
