// The kit generator's plain logic: the generation request body, the texts of a failed generation,
// merging folder scans, and the kit kept in session storage.
import type { ActiveKit, SampleInfo } from "../frame/types";
import { ACTIVE_KIT_SESSION_KEY } from "../frame/session";

export type KitMode = "standard_16" | "mpce_64" | "clip_8x8";
export type KitType = "standard" | "percussion";
export type CurationMode = "short_one_shots" | "extended_samples" | "loops_and_truncate";

// The kit as the engine answers it, with the page's own additions.
export interface GeneratedKit {
  status?: string;
  kit_name?: string;
  kit_id?: number | null;
  output_dir?: string;
  kit_mode?: string;
  target_os?: string;
  selected_samples?: SampleInfo[];
  quadrant_samples?: SampleInfo[];
  vibe?: string;
  is_polished?: boolean;
  polished_vibe?: string;
  polished_timestamp?: number;
  error?: string;
  step?: number;
  [key: string]: unknown;
}

export interface GeneratorSettings {
  folderPaths: string[];
  modelName: string;
  llmUrl: string;
  vibe: string;
  nPitchSample: string;
  mpcLive3Features: boolean;
  strictMode: boolean;
  includeMelodic: boolean;
  includeLoops: boolean;
  kitType: KitType;
  kitMode: KitMode;
  useLibrary: boolean;
  scannedSamples: SampleInfo[];
  padPresetId: string;
  curationMode: CurationMode;
  maxDurationSec: number;
  articulationsEnabled: boolean;
  outputDir: string;
}

export const MAX_PRESCANNED_SAMPLES = 200;
export const GENERATION_TIMEOUT_MS = 600_000;

// Keys in the order the engine's record declares them.
export function generationBody(settings: GeneratorSettings): Record<string, unknown> {
  const body: Record<string, unknown> = {
    folder_paths: settings.useLibrary ? [] : [...settings.folderPaths],
    model_name: settings.modelName,
    base_url: settings.llmUrl,
    vibe: settings.vibe,
    n_pitch_mode_sample: settings.nPitchSample || null,
    mpc_live3_features: settings.mpcLive3Features || settings.kitMode === "mpce_64",
    strict_mode: settings.strictMode,
    include_melodic: settings.includeMelodic,
    include_loops: settings.includeLoops,
    kit_type: settings.kitType,
    target_os: "3.10",
    kit_mode: settings.kitMode,
    use_library: settings.useLibrary,
  };
  if (!settings.useLibrary) body.pre_scanned_samples = settings.scannedSamples.slice(0, MAX_PRESCANNED_SAMPLES);
  body.pad_preset_id = settings.padPresetId;
  body.curation_mode = settings.curationMode;
  body.max_duration_sec = settings.maxDurationSec;
  body.articulations_enabled = settings.articulationsEnabled;
  body.output_dir = settings.outputDir;
  return body;
}

export const GENERATION_TIMEOUT_TEXT = "Generation timed out. The LLM may be overloaded — try again.";
export const GENERATION_UNREACHABLE_TEXT = "Failed to connect to backend engine.";
export const PAYLOAD_TOO_LARGE_TEXT =
  "Selected folder payload is too large. Please select a specific folder or use Sound Library mode.";
export const BAD_GATEWAY_TEXT =
  "Backend engine temporarily unavailable (502 Bad Gateway). Please ensure the native engine is running.";

// The text of a generation the engine answered with an HTTP failure status.
export function generationFailureText(status: number, bodyText: string): string {
  let parsed: unknown;
  let isJson: boolean;
  try {
    parsed = JSON.parse(bodyText);
    isJson = true;
  } catch {
    isJson = false;
  }
  const fallback = `Generation failed (${status})`;
  if (isJson) {
    if (parsed && typeof parsed === "object") {
      const record = parsed as Record<string, unknown>;
      const text = record.error ?? record.detail;
      if (typeof text === "string" && text !== "") return text;
    }
    return fallback;
  }
  if (status === 413) return PAYLOAD_TOO_LARGE_TEXT;
  if (status === 502) return BAD_GATEWAY_TEXT;
  return bodyText.trim() !== "" ? bodyText : fallback;
}

// Samples of several scans, one record per file: a path keeps its first position and the last
// record found for it.
export function mergeScannedSamples(lists: readonly SampleInfo[][]): SampleInfo[] {
  const byPath = new Map<string, SampleInfo>();
  for (const list of lists) for (const sample of list) byPath.set(sample.filepath, sample);
  return [...byPath.values()];
}

export interface FolderScanOutcome {
  folder: string;
  samples?: SampleInfo[];
  failure?: string;
}

export interface ScanResult {
  samples: SampleInfo[];
  message: string;
  summary?: { totalFolders: number; successfulFolders: number; failedFolders: number; uniqueSamples: number };
}

export function summariseScans(outcomes: readonly FolderScanOutcome[]): ScanResult {
  const failures = outcomes.filter((outcome) => outcome.failure !== undefined).map((outcome) => outcome.failure!);
  const scanned = outcomes.filter((outcome) => outcome.failure === undefined);
  const samples = mergeScannedSamples(scanned.map((outcome) => outcome.samples ?? []));
  if (samples.length === 0) return { samples, message: failures[0] ?? "No samples found in selected folders." };
  const message =
    failures.length > 0
      ? `Warning: ${failures.length} folder(s) failed to scan. Continuing with ${samples.length} samples found.`
      : "";
  return {
    samples,
    message,
    summary: {
      totalFolders: outcomes.length,
      successfulFolders: scanned.length,
      failedFolders: failures.length,
      uniqueSamples: samples.length,
    },
  };
}

export function kitPaths(kit: GeneratedKit | null | undefined): string[] {
  if (!kit) return [];
  const paths = [...(kit.selected_samples ?? []), ...(kit.quadrant_samples ?? [])].map((sample) => sample?.filepath);
  return paths.filter((path): path is string => typeof path === "string" && path !== "");
}

export function hasPads(kit: GeneratedKit | null | undefined): kit is GeneratedKit & { selected_samples: SampleInfo[] } {
  return !!kit && Array.isArray(kit.selected_samples) && kit.selected_samples.length > 0;
}

export function kitSummary(kit: GeneratedKit, directionText: string): ActiveKit {
  return {
    kitName: kit.kit_name || "My_Kit",
    kitDir: kit.output_dir || "",
    vibe: directionText || kit.vibe || "Modern Trap",
    samples: kit.selected_samples ?? [],
    quadrantSamples: kit.quadrant_samples ?? [],
  };
}

export function storeKitSession(kit: GeneratedKit, directionText: string, session?: Storage, local?: Storage): void {
  try {
    session?.setItem(ACTIVE_KIT_SESSION_KEY, JSON.stringify({ ...kit, step: 3, vibe: directionText || kit.vibe }));
    local?.removeItem(ACTIVE_KIT_SESSION_KEY);
  } catch {
    // Storage failures are ignored.
  }
}

export function readKitSession(session?: Storage): GeneratedKit | undefined {
  const text = session?.getItem(ACTIVE_KIT_SESSION_KEY);
  if (!text) return undefined;
  const value = JSON.parse(text) as GeneratedKit;
  return hasPads(value) ? value : undefined;
}

// The folder that holds a kit folder: where later generations and swaps write their kits.
export function holdingFolder(kitDir: string): string {
  const trimmed = kitDir.replace(/[\\/]+$/, "");
  const cut = Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf("\\"));
  if (cut < 0) return "";
  if (cut === 0) return trimmed.slice(0, 1);
  return trimmed.slice(0, cut);
}
