// Pure rules of the sample enhancer view: which files it takes, how lists merge, the loudness-
// matched volume of side B, the spectrum bars, the records sent back to the kit generator, and the
// numbering that keeps only the newest render's answer.
import type { ActiveKit, SampleInfo } from "../frame/types";

export interface EnhancerParams {
  vibe_name: string;
  eq_200hz: number;
  highpass_freq: number;
  lowpass_freq: number;
  drive_db: number;
  comp_threshold: number;
  comp_ratio: number;
  comp_attack_ms: number;
  comp_release_ms: number;
  clipper_threshold: number;
  transient_attack_boost: number;
  transient_sustain_db: number;
  saturation_drive: number;
  saturation_mix: number;
  harmonic_odd_even: number;
  presence_boost_hz: number;
  presence_boost_db: number;
  mud_freq: number;
  mud_cut_db: number;
  mud_q: number;
  harshness_freq?: number;
  harshness_cut_db?: number;
  wow_flutter: number;
  strict_mono_sub?: boolean;
}

export interface SampleMetrics {
  peak_db: number;
  true_peak_db: number;
  rms_db: number;
  sample_rate: number;
  bit_depth: number;
  channels: number;
  duration_sec: number;
  spectrum_8bands: number[];
  detected_mud_hz?: number;
  instrument?: string;
}

export const SPECTRUM_BANDS = ["Sub", "Bass", "Mud", "Mid", "Punch", "Snap", "Air", "Ultra"] as const;
export const SUPPORTED_EXTENSIONS = [".wav", ".aif", ".aiff", ".mp3", ".flac", ".ogg", ".snd"] as const;
export const FILE_INPUT_ACCEPT = "audio/*,.wav,.aif,.aiff,.mp3,.flac,.ogg,.snd";
export const DEFAULT_BATCH_FOLDER = "~/Music/MPC/Enhanced_Samples";

export function isSupportedAudio(name: string): boolean {
  const lower = name.toLowerCase();
  return SUPPORTED_EXTENSIONS.some((extension) => lower.endsWith(extension));
}

// The new list: the paths alone, or the old list followed by the new ones without repeats.
export function mergePaths(old: string[], added: string[], append: boolean): string[] {
  const combined = append ? [...old, ...added] : added;
  return combined.filter((path, index) => combined.indexOf(path) === index);
}

// The folder holding a file, or "" for a bare name.
export function folderOf(path: string): string {
  const index = path.lastIndexOf("/");
  return index > 0 ? path.slice(0, index) : "";
}

// A level in decibels with one decimal, or a dash when there is none.
export function decibels(value: number | undefined): string {
  return value === undefined || !Number.isFinite(value) ? "—" : value.toFixed(1);
}

export function fileName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? path;
}

export function loadedStatus(paths: string[]): string {
  const n = paths.length;
  const more = n > 1 ? `Auditioning "${fileName(paths[0])}". Click 'Enhance All' to batch process.` : "";
  return `📥 Loaded ${n} audio file${n > 1 ? "s" : ""} into Sample Source! ${more}`;
}

// Side B plays quieter by the loudness it gained, so A and B compare at equal loudness.
export function matchedVolume(matched: boolean, pre: SampleMetrics | null, post: SampleMetrics | null): number {
  if (!matched || !pre || !post) return 1;
  const before = pre.rms_db;
  const after = post.rms_db;
  if (!Number.isFinite(before) || !Number.isFinite(after) || after <= before) return 1;
  return Math.max(0.1, Math.min(1, Math.pow(10, (before - after) / 20)));
}

export function spectrumBarHeight(value: number): number {
  return Math.max(6, Math.min(100, value * 100));
}

// Render answers arrive in any order: only the answer to the newest request counts.
export class RenderSequence {
  private latest = 0;
  next(): number {
    this.latest += 1;
    return this.latest;
  }
  isLatest(id: number): boolean {
    return id === this.latest;
  }
}

export interface BatchResult {
  count: number;
  outputDir: string;
  outputPaths: string[];
}

export type SendBackSample = Partial<SampleInfo> & {
  filepath: string;
  name?: string;
  instrument?: string;
  category?: string;
  is_polished?: boolean;
};

export function sendBackList(
  activeKit: ActiveKit | null,
  batch: BatchResult | null,
  enhancedPath: string,
  currentFile: string,
  preInstrument: string | undefined,
): SendBackSample[] {
  if (activeKit) {
    return activeKit.samples.map((sample, index) => {
      const polished =
        batch?.outputPaths[index] ||
        (enhancedPath && (currentFile === sample.filepath || currentFile === sample.filename) ? enhancedPath : "");
      const padIndex = typeof sample.pad_index === "number" ? sample.pad_index : index;
      return polished
        ? { ...sample, filepath: polished, filename: fileName(polished), is_polished: true, pad_index: padIndex }
        : { ...sample, pad_index: padIndex };
    });
  }
  if (batch) {
    return batch.outputPaths.map((path, index) => {
      const name = fileName(path);
      return {
        filepath: path,
        filename: name || "sample.wav",
        name: name.replace(/\.wav$/i, "") || "sample",
        instrument: "Drums",
        category: "Drums",
        category_heuristic: "Drums",
        pad_index: index,
        is_polished: true,
      };
    });
  }
  const path = enhancedPath || currentFile;
  if (!path) return [];
  const instrument = preInstrument || "Kick";
  return [{ filepath: path, instrument, category: instrument, category_heuristic: instrument, pad_index: 0 }];
}

export function originalName(currentFile: string): string {
  const name = fileName(currentFile);
  if (!name) return "sample";
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

// Answers are only taken when they carry the record's fields.
export function isEnhancerParams(value: unknown): value is EnhancerParams {
  const record = value as Partial<EnhancerParams> | null;
  return typeof record === "object" && record !== null && typeof record.highpass_freq === "number" && typeof record.mud_freq === "number";
}

export function isSampleMetrics(value: unknown): value is SampleMetrics {
  const record = value as Partial<SampleMetrics> | null;
  return typeof record === "object" && record !== null && typeof record.rms_db === "number" && Array.isArray(record.spectrum_8bands);
}
