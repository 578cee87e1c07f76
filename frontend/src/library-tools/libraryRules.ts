// Pure rules of the sound library view and the folder inspector: figures of a scan folder, the
// fresh share, dates, category tints, pitch classes, the key radar and the sample filters, the
// re-catalog job's record and the busy card's heading.
import type { SampleInfo } from "../frame/types";
import type { RecatalogStatus, ScanPathItem } from "./libraryApi";

export interface CheckpointFigures {
  total: number;
  done: number;
  percent: number;
  complete: boolean;
}

function checkpointFigures(total: number, done: number, status: string | undefined): CheckpointFigures {
  const percent = total === 0 ? 100 : Math.min(100, Math.round((done / total) * 100));
  return { total, done, percent, complete: status === "complete" || (done >= total && total > 0) };
}

// A registered folder's row: the total falls back to the files found, and so does the count done.
export function scanPathFigures(item: ScanPathItem): CheckpointFigures {
  const total = item.total_files ?? item.files_found ?? 0;
  const done = item.checkpoint_index ?? item.files_found ?? 0;
  return checkpointFigures(total, done, item.status);
}

// The folder inspector's figures fall back to the number of samples it was sent.
export function folderFigures(info: ScanPathItem | null | undefined, sampleCount: number): CheckpointFigures {
  const total = info?.total_files ?? sampleCount;
  const done = info?.checkpoint_index ?? sampleCount;
  return checkpointFigures(total, done, info?.status);
}

// Share of the library not used in recent kits, in whole per cent; an empty library is all fresh.
export function freshShare(freshCount: number | undefined, totalSounds: number | undefined): number {
  const total = totalSounds ?? 0;
  if (total <= 0) return 100;
  return Math.round(((freshCount ?? 0) / total) * 100);
}

export function formatDate(text: string | null | undefined): string {
  if (!text) return "—";
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? text : date.toLocaleString();
}

export function formatCount(value: number | undefined): string {
  return (typeof value === "number" ? value : 0).toLocaleString();
}

const CATEGORY_TINTS: Record<string, string> = {
  Kick: "border-red-500/40 bg-red-500/10 text-red-300",
  Snare: "border-orange-500/40 bg-orange-500/10 text-orange-300",
  Hihat: "border-yellow-500/40 bg-yellow-500/10 text-yellow-300",
  Bass: "border-blue-500/40 bg-blue-500/10 text-blue-300",
  Synth: "border-purple-500/40 bg-purple-500/10 text-purple-300",
  Vocal: "border-pink-500/40 bg-pink-500/10 text-pink-300",
  Loop: "border-cyan-500/40 bg-cyan-500/10 text-cyan-300",
  Percussion: "border-green-500/40 bg-green-500/10 text-green-300",
};
const NEUTRAL_TINT = "border-neutral-500/40 bg-neutral-500/10 text-neutral-300";

// The library view tints Percussion green, the folder inspector emerald.
export function categoryTint(category: string, percussionEmerald = false): string {
  if (percussionEmerald && category === "Percussion") return "border-emerald-500/40 bg-emerald-500/10 text-emerald-300";
  return CATEGORY_TINTS[category] ?? NEUTRAL_TINT;
}

export function categoriesByCount(categories: Record<string, number> | undefined): [string, number][] {
  if (typeof categories !== "object" || categories === null) return [];
  return Object.entries(categories).sort((a, b) => b[1] - a[1]);
}

export const PITCH_CLASSES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"] as const;

// The folder inspector's pitch class: the note without digits, trimmed and upper-cased (so "Gb3"
// reads "GB", which is none of the radar keys).
export function notePitchClass(note: string | null | undefined): string {
  return (note ?? "").replace(/[0-9]/g, "").trim().toUpperCase();
}

export function keyCounts(info: ScanPathItem | null | undefined, samples: SampleInfo[]): Record<string, number> {
  const given = info?.key_distribution;
  if (given && Object.keys(given).length > 0) return given;
  const counts: Record<string, number> = {};
  for (const sample of samples) {
    const key = notePitchClass(sample.note);
    if (key) counts[key] = (counts[key] ?? 0) + 1;
  }
  return counts;
}

export function categoryCounts(info: ScanPathItem | null | undefined, samples: SampleInfo[]): Record<string, number> {
  const given = info?.category_counts;
  if (given && Object.keys(given).length > 0) return given;
  const counts: Record<string, number> = {};
  for (const sample of samples) {
    const category = sample.category_heuristic;
    if (category) counts[category] = (counts[category] ?? 0) + 1;
  }
  return counts;
}

export type SampleTypeFilter = "all" | "one_shot" | "loop";

export interface FolderFilters {
  search: string;
  key: string | null;
  category: string | null;
  type: SampleTypeFilter;
}

export function sampleMatches(sample: SampleInfo, filters: FolderFilters): boolean {
  if (filters.search.trim() !== "") {
    const needle = filters.search.toLowerCase();
    const fields = [sample.filename, sample.category_heuristic, sample.note, ...(sample.tags ?? [])];
    if (!fields.some((field) => (field ?? "").toLowerCase().includes(needle))) return false;
  }
  if (filters.key !== null && notePitchClass(sample.note) !== filters.key) return false;
  if (filters.category !== null && sample.category_heuristic !== filters.category) return false;
  if (filters.type === "one_shot" && sample.sample_type === "loop") return false;
  if (filters.type === "loop" && sample.sample_type !== "loop") return false;
  return true;
}

export function filterSamples(samples: SampleInfo[], filters: FolderFilters): SampleInfo[] {
  return samples.filter((sample) => sampleMatches(sample, filters));
}

// "1.25s" from one second up, else whole milliseconds.
export function formatLength(seconds: number | undefined, decimals = 2): string {
  const value = seconds ?? 0;
  return value >= 1 ? `${value.toFixed(decimals)}s` : `${Math.round(value * 1000)}ms`;
}

export function lastPathElement(path: string): string {
  const parts = path.split(/[\\/]/).filter((part) => part !== "");
  return parts[parts.length - 1] ?? path;
}

// The re-catalog job as the view shows it: every missing field of the engine's status is zero, off
// or no error.
export interface RecatalogRecord {
  running: boolean;
  total: number;
  processed: number;
  reclassified: number;
  skipped_missing: number;
  cancelled: boolean;
  error: string | null;
}

export function recatalogRecord(reply: RecatalogStatus): RecatalogRecord {
  return {
    running: reply.running ?? false,
    total: reply.total ?? 0,
    processed: reply.processed ?? 0,
    reclassified: reply.reclassified ?? 0,
    skipped_missing: reply.skipped_missing ?? 0,
    cancelled: reply.cancelled ?? false,
    error: reply.error ?? null,
  };
}

// What the busy card says: an import names its folder, a rescan and the folder picker say so.
export function busyHeading(adding: boolean, rescanning: boolean, folderInput: string): string {
  if (adding) return `IMPORTING & SCANNING SOUNDS: ${folderInput.trim() || "Selected Folder"}`;
  return rescanning ? "RE-SCANNING ALL REGISTERED PATHS..." : "OPENING SYSTEM FOLDER PICKER...";
}
