import { describe, expect, it } from "vitest";
import type { SampleInfo } from "../frame/types";
import {
  busyHeading,
  categoriesByCount,
  categoryTint,
  filterSamples,
  folderFigures,
  formatDate,
  formatLength,
  freshShare,
  keyCounts,
  notePitchClass,
  recatalogRecord,
  scanPathFigures,
  type FolderFilters,
} from "./libraryRules";

function sample(overrides: Partial<SampleInfo>): SampleInfo {
  return {
    filepath: `/s/${overrides.filename ?? "a.wav"}`,
    filename: "a.wav",
    category_heuristic: "Kick",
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
    ...overrides,
  };
}

describe("checkpoint figures of a registered folder", () => {
  it.each([
    ["complete by status", { path: "/a", status: "complete", total_files: 10, checkpoint_index: 3, files_found: 3 }, { total: 10, done: 3, percent: 30, complete: true }],
    ["complete by count", { path: "/a", status: "in_progress", total_files: 10, checkpoint_index: 10 }, { total: 10, done: 10, percent: 100, complete: true }],
    ["part done", { path: "/a", status: "in_progress", total_files: 8, checkpoint_index: 3 }, { total: 8, done: 3, percent: 38, complete: false }],
    ["falls back to files found", { path: "/a", files_found: 5 }, { total: 5, done: 5, percent: 100, complete: true }],
    ["empty folder is not complete", { path: "/a", status: "in_progress", total_files: 0, files_found: 0 }, { total: 0, done: 0, percent: 100, complete: false }],
    ["over-count is capped", { path: "/a", total_files: 4, checkpoint_index: 9 }, { total: 4, done: 9, percent: 100, complete: true }],
  ])("%s", (_name, item, expected) => {
    expect(scanPathFigures(item)).toEqual(expected);
  });

  it("the inspector falls back to the number of samples", () => {
    expect(folderFigures(null, 7)).toEqual({ total: 7, done: 7, percent: 100, complete: true });
    expect(folderFigures({ path: "/a", total_files: 0, checkpoint_index: 0, status: "in_progress" }, 0)).toEqual({ total: 0, done: 0, percent: 100, complete: false });
  });
});

describe("library figures", () => {
  it.each([
    [5, 10, 50],
    [0, 0, 100],
    [undefined, undefined, 100],
    [2, 3, 67],
  ])("fresh %s of %s is %s%%", (fresh, total, expected) => {
    expect(freshShare(fresh, total)).toBe(expected);
  });

  it("dates: empty, unreadable and readable", () => {
    expect(formatDate(null)).toBe("—");
    expect(formatDate("")).toBe("—");
    expect(formatDate("not a date")).toBe("not a date");
    expect(formatDate("2026-01-02T03:04:05Z")).toBe(new Date("2026-01-02T03:04:05Z").toLocaleString());
  });

  it("categories sort by count and are tinted by name", () => {
    expect(categoriesByCount({ Snare: 2, Kick: 5, Odd: 1 })).toEqual([
      ["Kick", 5],
      ["Snare", 2],
      ["Odd", 1],
    ]);
    expect(categoryTint("Kick")).toContain("red");
    expect(categoryTint("Percussion")).toContain("green");
    expect(categoryTint("Percussion", true)).toContain("emerald");
    expect(categoryTint("Whatever")).toContain("neutral");
  });

  it.each([
    [1.234, "1.23s"],
    [0.25, "250ms"],
    [0.9996, "1000ms"],
  ])("length %s reads %s", (seconds, text) => {
    expect(formatLength(seconds)).toBe(text);
  });
});

describe("key radar", () => {
  it.each([
    ["F#2", "F#"],
    ["Gb3", "GB"],
    [" c4 ", "C"],
    ["", ""],
  ])("note %j has pitch class %j", (note, expected) => {
    expect(notePitchClass(note)).toBe(expected);
  });

  it("counts keys from the samples when the folder carries none, skipping empty notes", () => {
    const samples = [sample({ note: "C3" }), sample({ note: "C" }), sample({ note: "F#2" }), sample({ note: "" })];
    expect(keyCounts({ path: "/a", key_distribution: {} }, samples)).toEqual({ C: 2, "F#": 1 });
    expect(keyCounts({ path: "/a", key_distribution: { D: 4 } }, samples)).toEqual({ D: 4 });
  });
});

describe("folder filters", () => {
  const samples = [
    sample({ filename: "Kick_C.wav", note: "C", tags: ["punchy"] }),
    sample({ filename: "Kick_D.wav", note: "D", tags: ["punchy"] }),
    sample({ filename: "Other_C.wav", note: "C2", tags: ["dark"] }),
    sample({ filename: "Loop_C.wav", note: "C", sample_type: "loop", category_heuristic: "Loop" }),
  ];
  const none: FolderFilters = { search: "", key: null, category: null, type: "all" };
  it.each<[string, Partial<FolderFilters>, string[]]>([
    ["no filter", {}, ["Kick_C.wav", "Kick_D.wav", "Other_C.wav", "Loop_C.wav"]],
    ["key C with a tag-only search", { key: "C", search: "PUNCH" }, ["Kick_C.wav"]],
    ["category is exact", { category: "Loop" }, ["Loop_C.wav"]],
    ["one-shots drop loops", { type: "one_shot", key: "C" }, ["Kick_C.wav", "Other_C.wav"]],
    ["loops only", { type: "loop" }, ["Loop_C.wav"]],
    ["blank search is no filter", { search: "   " }, ["Kick_C.wav", "Kick_D.wav", "Other_C.wav", "Loop_C.wav"]],
    ["search is untrimmed", { search: " kick" }, []],
  ])("%s", (_name, filters, names) => {
    expect(filterSamples(samples, { ...none, ...filters }).map((entry) => entry.filename)).toEqual(names);
  });
});

describe("the re-catalog record", () => {
  it.each([
    ["an empty status", {}, { running: false, total: 0, processed: 0, reclassified: 0, skipped_missing: 0, cancelled: false, error: null }],
    [
      "a running job",
      { running: true, total: 40, processed: 12, reclassified: 3 },
      { running: true, total: 40, processed: 12, reclassified: 3, skipped_missing: 0, cancelled: false, error: null },
    ],
    [
      "a stopped job with an error",
      { running: false, total: 40, processed: 20, reclassified: 5, skipped_missing: 2, cancelled: true, error: "disk gone" },
      { running: false, total: 40, processed: 20, reclassified: 5, skipped_missing: 2, cancelled: true, error: "disk gone" },
    ],
  ])("%s", (_name, status, record) => {
    expect(recatalogRecord(status)).toEqual(record);
  });
});

describe("the busy card's heading", () => {
  it.each([
    [true, false, "  /s/Drums ", "IMPORTING & SCANNING SOUNDS: /s/Drums"],
    [true, false, "   ", "IMPORTING & SCANNING SOUNDS: Selected Folder"],
    [true, true, "/s", "IMPORTING & SCANNING SOUNDS: /s"],
    [false, true, "/s", "RE-SCANNING ALL REGISTERED PATHS..."],
    [false, false, "", "OPENING SYSTEM FOLDER PICKER..."],
  ])("adding %s, rescanning %s, field %j", (adding, rescanning, field, heading) => {
    expect(busyHeading(adding, rescanning, field)).toBe(heading);
  });
});
