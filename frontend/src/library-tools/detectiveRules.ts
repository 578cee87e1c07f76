// Pure rules of the duplicate detective: the key each duplicate's state is kept under, the sample
// records sent for a kit scan, and the replacement records handed back for a pad.
import type { SampleInfo } from "../frame/types";

export interface DuplicateSound {
  filepath: string;
  filename: string;
  category: string;
  pad_index?: number | null;
  duration?: number;
  note?: string | null;
  brightness?: number;
}

export interface DuplicateGroup {
  group_id: number | string;
  match_type: string;
  similarity_score: number;
  original: DuplicateSound;
  duplicates: DuplicateSound[];
}

export interface DuplicateScanReport {
  status?: string;
  total_scanned?: number;
  duplicate_groups_count?: number;
  total_duplicates_found?: number;
  groups?: DuplicateGroup[];
}

export interface TweakVibe {
  id: string;
  name: string;
  badge: string;
  icon: string;
}

export interface TweakMorphResult {
  status?: string;
  output_path: string;
  filename: string;
  tweak_vibe: string;
  applied_notes: string;
  note: string;
  pitch_hz: number;
  detail?: string;
}

export interface ResolveReply {
  status?: string;
  replacement?: { filepath: string; filename: string; note?: string; pitch_hz?: number };
  detail?: string;
  message?: string;
}

export const DEFAULT_TWEAK_VIBE = "vintage_12bit";

const hasPad = (sound: DuplicateSound): sound is DuplicateSound & { pad_index: number } => typeof sound.pad_index === "number";

// Two duplicates with one path on two pads keep separate state.
export function duplicateKey(sound: DuplicateSound): string {
  return hasPad(sound) ? `${sound.filepath}_pad_${sound.pad_index}` : sound.filepath;
}

export function padOf(sound: DuplicateSound): number | undefined {
  return hasPad(sound) ? sound.pad_index : undefined;
}

// A kit pad as the kit views hold it: a sample record, perhaps with the instrument category and a
// shown name of the kit generator.
export type KitPadRecord = Partial<SampleInfo> & { name?: string; instrument_category?: string };

export interface KitScanSample {
  filepath: string;
  filename: string;
  category_heuristic: string;
  perc_type: string | null;
  duration: number;
  sample_rate: number;
  channels: number;
  bit_depth: number;
  bpm: number;
  note: string;
  pitch_hz?: number;
  brightness: number;
  peak_db: number;
  rms_db: number;
  rating: number;
  pad_index: number;
}

export function kitScanSamples(pads: KitPadRecord[]): KitScanSample[] {
  return pads.map((pad, index) => ({
    filepath: pad.filepath ?? "",
    filename: pad.name || pad.filename || `Pad_${index + 1}.wav`,
    category_heuristic: pad.instrument_category || pad.category_heuristic || "Percussion",
    perc_type: pad.perc_type ?? null,
    duration: pad.duration || 0.4,
    sample_rate: 44100,
    channels: 2,
    bit_depth: 16,
    bpm: 120,
    note: pad.note || "C",
    ...(pad.pitch_hz !== undefined ? { pitch_hz: pad.pitch_hz } : {}),
    brightness: pad.brightness || 2000,
    peak_db: -0.5,
    rms_db: -12,
    rating: 1,
    pad_index: typeof pad.pad_index === "number" ? pad.pad_index : index,
  }));
}

export interface ReplacementRecord {
  pad_index: number;
  name: string;
  filepath: string;
  dsp_notes: string;
  instrument_category: string;
  category: string;
  note?: string;
  pitch_hz?: number;
}

function stem(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

export function morphReplacement(sound: DuplicateSound, padIndex: number, morph: TweakMorphResult): ReplacementRecord {
  return {
    pad_index: padIndex,
    name: stem(morph.filename),
    filepath: morph.output_path,
    dsp_notes: `Morphed • ${morph.tweak_vibe} (${morph.applied_notes})`,
    instrument_category: sound.category,
    category: sound.category,
    note: morph.note,
    pitch_hz: morph.pitch_hz,
  };
}

export function swapReplacement(
  sound: DuplicateSound,
  padIndex: number,
  replacement: NonNullable<ResolveReply["replacement"]>,
): ReplacementRecord {
  return {
    pad_index: padIndex,
    name: stem(replacement.filename),
    filepath: replacement.filepath,
    dsp_notes: `Swapped with fresh ${sound.category} from library`,
    instrument_category: sound.category,
    category: sound.category,
    note: replacement.note,
    pitch_hz: replacement.pitch_hz,
  };
}

export function matchLine(group: DuplicateGroup): string {
  return `${group.match_type} (${Math.round(group.similarity_score * 100)}% Match)`;
}
