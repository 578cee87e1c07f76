// Pure rules of the transient slicer: its library tabs and search, the first sound it loads, the
// pad each target moves to, and the record it hands to the caller for a pad.
import type { SampleInfo } from "../frame/types";

export const KEYS = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"] as const;

export type TransientTarget = "kick" | "snare" | "hihat" | "oneshot" | "manual";

export interface TargetInfo {
  id: TransientTarget;
  label: string;
  caption: string;
  icon: string;
  // The zero-based pad the target moves the destination to, when it moves it.
  pad: number | null;
}

export const TARGETS: readonly TargetInfo[] = [
  { id: "kick", label: "Kick Drum", caption: "Sub/Low punch", icon: "🥁", pad: 0 },
  { id: "snare", label: "Snare Drum", caption: "Snap / Noise body", icon: "💥", pad: 1 },
  { id: "hihat", label: "Hi-Hat", caption: "High sizzle / Crisp", icon: "🎩", pad: 4 },
  { id: "oneshot", label: "Full One-Shot", caption: "Complete hit body", icon: "⚡", pad: null },
  { id: "manual", label: "Manual Slices", caption: "{n} detected hits", icon: "🎛️", pad: null },
];

export const PAD_NAMES = [
  "Kick",
  "Snare",
  "Clap",
  "808/Bass",
  "Closed Hat",
  "Open Hat",
  "Mid Tom / Perc",
  "Hi Tom / Perc",
  "Cymbal / Crash",
  "Ride",
  "Rim / Shaker",
  "Snap / Cowbell",
  "Synth / Melodic",
  "Chop / Stab",
  "FX / Riser",
  "Vocal / One-Shot",
] as const;

export type LibraryTab = "loops" | "kicks" | "808" | "snares" | "hats" | "percs" | "melodic" | "all";

export const LIBRARY_TABS: readonly [LibraryTab, string][] = [
  ["loops", "Loops & Breaks"],
  ["kicks", "Kicks"],
  ["808", "808/Bass"],
  ["snares", "Snares"],
  ["hats", "Hats"],
  ["percs", "Percs"],
  ["melodic", "Melodic"],
  ["all", "All"],
];

const lower = (text: string | null | undefined) => (text ?? "").toLowerCase();
const categoryOf = (sample: SampleInfo) => lower(sample.category_heuristic);

// The sound the dialog loads by itself: tagged or named as a loop (duration does not count here).
export function isNamedLoop(sample: SampleInfo): boolean {
  const name = lower(sample.filename);
  return sample.sample_type === "loop" || categoryOf(sample).includes("loop") || name.includes("loop") || name.includes("break");
}

export function isLoopLike(sample: SampleInfo): boolean {
  return isNamedLoop(sample) || lower(sample.perc_type).includes("loop") || (sample.duration ?? 0) > 2;
}

export function firstLoop(samples: SampleInfo[]): SampleInfo | undefined {
  return samples.find(isNamedLoop) ?? samples[0];
}

function inTab(sample: SampleInfo, tab: LibraryTab): boolean {
  if (tab === "all") return true;
  if (tab === "loops") return isLoopLike(sample);
  if (isLoopLike(sample)) return false;
  const category = categoryOf(sample);
  const perc = lower(sample.perc_type);
  const name = lower(sample.filename);
  switch (tab) {
    case "kicks":
      return category.includes("kick") || perc.includes("kick") || name.includes("kick") || name.includes("bd_");
    case "808":
      return category.includes("808") || category.includes("bass") || perc.includes("808") || name.includes("808") || name.includes("bass");
    case "snares":
      return category.includes("snare") || category.includes("clap") || perc.includes("snare") || name.includes("snare") || name.includes("clap");
    case "hats":
      return category.includes("hat") || perc.includes("hat") || name.includes("hat") || name.includes("hh_");
    case "percs":
      return category.includes("perc") || perc.includes("perc") || category.includes("shaker") || name.includes("perc");
    case "melodic":
      return category.includes("melodic") || category.includes("synth") || category.includes("vocal") || name.includes("synth") || name.includes("vocal");
  }
}

export const LIBRARY_LIST_LIMIT = 80;

export function filterLibrary(samples: SampleInfo[], tab: LibraryTab, search: string): SampleInfo[] {
  const needle = search.toLowerCase();
  const searching = search.trim() !== "";
  return samples
    .filter((sample) => {
      if (searching) {
        const fields = [sample.filename, sample.category_heuristic, sample.perc_type, sample.note];
        if (!fields.some((field) => lower(field).includes(needle))) return false;
      }
      return inTab(sample, tab);
    })
    .slice(0, LIBRARY_LIST_LIMIT);
}

export interface ExtractResult {
  status?: string;
  output_path: string;
  filename: string;
  transient_type: string;
  detected_note: string;
  detected_pitch_hz: number;
  semitones_shifted: number;
  tuned_note: string;
  tuned_pitch_hz: number;
  duration_sec: number;
  all_transients?: DetectedTransient[];
  detail?: string;
}

export interface DetectedTransient {
  slice_index: number;
  detected_type: string;
  duration_sec: number;
  detected_note: string;
}

export interface PlacementRecord {
  pad_index: number;
  name: string;
  filepath: string;
  dsp_notes: string;
  category: string;
  note: string;
  pitch_hz: number;
}

export function withoutExtension(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

// The pad notes always sign the shift ("+0st"); the tile shows a plain 0.
export function placementRecord(result: ExtractResult, padIndex: number): PlacementRecord {
  const shift = result.semitones_shifted;
  return {
    pad_index: padIndex,
    name: withoutExtension(result.filename),
    filepath: result.output_path,
    dsp_notes: `Tuned to ${result.tuned_note} (${shift >= 0 ? "+" : ""}${shift}st)`,
    category: result.transient_type,
    note: result.tuned_note,
    pitch_hz: result.tuned_pitch_hz,
  };
}

export function shiftTile(shift: number): string {
  return shift > 0 ? `+${shift} st` : `${shift} st`;
}

export function sampleLength(seconds: number | undefined): string {
  const value = seconds ?? 0;
  return value >= 1 ? `${value.toFixed(1)}s` : `${Math.round(value * 1000)}ms`;
}
