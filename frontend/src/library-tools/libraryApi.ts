// The engine routes the library and sample tools call, one typed function each, over the page's
// one request helper. They pass the frame's error reporting (the quiet routes, such as the
// re-catalog poll and playback, pass it untouched). Functions answer {ok, status, body}; a body
// that is not JSON reads as an empty record. Background loads that the views show no failure of
// (figures, lists, the vibe presets, the name preview) go around the notices.
import { BACKGROUND, engineReply, jsonRequest, postJson } from "../frame/engineRequest";
import type { SampleInfo } from "../frame/types";
import type { DetectedTransient, ExtractResult } from "./slicerRules";
import type { WaveformData } from "./waveformDrawing";
import type { EnhancerParams, SampleMetrics } from "./enhancerRules";
import type { DuplicateScanReport, KitScanSample, ResolveReply, TweakMorphResult, TweakVibe } from "./detectiveRules";

// ---- Library records ----

export interface ScanPathItem {
  path: string;
  files_found?: number;
  total_files?: number;
  checkpoint_index?: number;
  status?: string;
  online?: boolean;
  last_scanned_at?: string | null;
  key_distribution?: Record<string, number> | null;
  category_counts?: Record<string, number> | null;
  checkpoint_last_file?: string | null;
}

export interface RecentKit {
  kit_name: string;
  vibe?: string | null;
  created_at?: string | null;
}

export interface LibraryStats {
  total_sounds?: number;
  fresh_count?: number;
  recently_used_count?: number;
  kits_generated?: number;
  categories?: Record<string, number>;
  scan_paths?: ScanPathItem[];
  recent_kits?: RecentKit[];
}

export interface AddPathReply {
  status?: string;
  path?: string;
  files_found?: number;
  total_files?: number;
  checkpoint_index?: number;
  message?: string;
  detail?: string;
}

export interface ResumeScanReply {
  status?: string;
  message?: string;
  detail?: string;
  scan_status?: string;
}

export interface RescanReply {
  status?: string;
  total_found?: number;
  pruned?: number;
}

export interface RecatalogStartReply {
  status?: string;
  queued?: number;
}

export interface RecatalogStatus {
  running?: boolean;
  total?: number;
  processed?: number;
  reclassified?: number;
  skipped_missing?: number;
  cancelled?: boolean;
  error?: string | null;
}

export interface FolderDetails {
  folder_info?: ScanPathItem | null;
  samples?: SampleInfo[];
}

export interface PickFolderReply {
  status?: string;
  folder_path?: string;
}

export interface PickFileReply {
  status?: string;
  file_path?: string;
}

export interface BandEnergy {
  band: string;
  range: string;
  pct: number;
}

export interface AudioDetail {
  filepath: string;
  filename: string;
  category_heuristic: string;
  perc_type?: string | null;
  note?: string | null;
  pitch_hz?: number | null;
  bpm?: number | null;
  duration: number;
  analyzed_seconds?: number;
  waveform?: number[];
  attack_ms: number;
  decay_ms: number;
  peak_db: number;
  rms_db: number;
  crest_db: number;
  punch?: number | null;
  brightness_hz?: number | null;
  stereo_width?: number | null;
  channels?: number;
  flatness?: number;
  band_energy?: BandEnergy[];
}

export interface AnalyzeDetailReply {
  status?: string;
  detail?: AudioDetail | string;
  error?: string;
  message?: string;
}

export const libraryApi = {
  // GET /api/library/stats
  stats: (base: string) => engineReply<LibraryStats>(`${base}/api/library/stats`, undefined, BACKGROUND),
  // POST /api/library/add-path
  addPath: (base: string, path: string) => postJson<AddPathReply>(`${base}/api/library/add-path`, { path }),
  // POST /api/library/remove-path
  removePath: (base: string, path: string) => postJson<{ status?: string }>(`${base}/api/library/remove-path`, { path }),
  // POST /api/library/resume-scan — the inspector asks for batches of 100; the library view sends
  // only the folder and takes the engine's default.
  resumeScan: (base: string, folderPath: string, batchSize?: number) =>
    postJson<ResumeScanReply>(
      `${base}/api/library/resume-scan`,
      batchSize === undefined ? { folder_path: folderPath } : { folder_path: folderPath, batch_size: batchSize },
    ),
  // POST /api/library/rescan
  rescan: (base: string) => postJson<RescanReply>(`${base}/api/library/rescan`),
  // POST /api/library/recatalog
  recatalog: (base: string) => postJson<RecatalogStartReply>(`${base}/api/library/recatalog`),
  // GET /api/library/recatalog-status
  recatalogStatus: (base: string) => engineReply<RecatalogStatus>(`${base}/api/library/recatalog-status`),
  // POST /api/library/recatalog-cancel
  recatalogCancel: (base: string) => postJson<{ status?: string }>(`${base}/api/library/recatalog-cancel`),
  // POST /api/library/clear-history
  clearHistory: (base: string) => postJson<{ status?: string }>(`${base}/api/library/clear-history`),
  // POST /api/library/wipe
  wipe: (base: string) => postJson<{ status?: string }>(`${base}/api/library/wipe`),
  // GET /api/library/folder-details
  folderDetails: (base: string, folder: string, limit = 1000) =>
    engineReply<FolderDetails>(`${base}/api/library/folder-details?path=${encodeURIComponent(folder)}&limit=${limit}`),
  // GET /api/library/samples
  samples: (base: string) => engineReply<{ status?: string; samples?: SampleInfo[] }>(`${base}/api/library/samples`, undefined, BACKGROUND),
  // GET /api/pick-folder
  pickFolder: (base: string) => engineReply<PickFolderReply>(`${base}/api/pick-folder`),
  // GET /api/pick-file
  pickFile: (base: string) => engineReply<PickFileReply>(`${base}/api/pick-file`),
  // POST /api/analyze-detail — a missing file answers 404 {"error":"File not found"}.
  analyzeDetail: (base: string, filepath: string) => postJson<AnalyzeDetailReply>(`${base}/api/analyze-detail`, { filepath }),
  // POST /api/loop/analyze-transients
  analyzeTransients: (base: string, loopPath: string) =>
    postJson<{ status?: string; transients?: DetectedTransient[]; detail?: string }>(`${base}/api/loop/analyze-transients`, {
      loop_path: loopPath,
    }),
  // POST /api/loop/extract-transient — `slice_index` is left out when no slice is chosen.
  extractTransient: (base: string, request: ExtractRequest) =>
    postJson<ExtractResult>(`${base}/api/loop/extract-transient`, request),
  // GET /api/duplicates/tweak-vibes
  tweakVibes: (base: string) => engineReply<{ status?: string; vibes?: TweakVibe[] }>(`${base}/api/duplicates/tweak-vibes`),
  // GET /api/duplicates/scan-library
  scanLibraryDuplicates: (base: string) => engineReply<DuplicateScanReport>(`${base}/api/duplicates/scan-library`),
  // POST /api/duplicates/scan-kit
  scanKitDuplicates: (base: string, samples: KitScanSample[]) =>
    postJson<DuplicateScanReport>(`${base}/api/duplicates/scan-kit`, { samples }),
  // POST /api/duplicates/tweak-morph — `target_pad` is left out for a library sound.
  tweakMorph: (base: string, filepath: string, tweakVibe: string, targetPad?: number) =>
    postJson<TweakMorphResult>(`${base}/api/duplicates/tweak-morph`, {
      filepath,
      tweak_vibe: tweakVibe,
      ...(targetPad !== undefined ? { target_pad: targetPad } : {}),
    }),
  // POST /api/duplicates/resolve — "swap" or "delete" ("keep" needs no request).
  resolveDuplicate: (base: string, request: { action: "swap" | "delete"; original_path: string; duplicate_path: string; target_pad?: number }) =>
    postJson<ResolveReply>(`${base}/api/duplicates/resolve`, request),
  // POST /api/audio/waveform-data
  waveformData: (base: string, filepath: string, numPoints: number) =>
    postJson<{ status?: string; data?: WaveformData; message?: string }>(`${base}/api/audio/waveform-data`, {
      filepath,
      num_points: numPoints,
    }),
  // GET /api/enhancer/vibes — a bare list of names.
  enhancerVibes: (base: string) => engineReply<string[]>(`${base}/api/enhancer/vibes`, undefined, BACKGROUND),
  // GET /api/enhancer/preset — the vibe's settings record.
  enhancerPreset: (base: string, vibe: string) =>
    engineReply<EnhancerParams>(`${base}/api/enhancer/preset?vibe=${encodeURIComponent(vibe)}`, undefined, BACKGROUND),
  // POST /api/enhancer/analyze
  enhancerAnalyze: (base: string, filepath: string) =>
    postJson<{ status?: string; metrics?: SampleMetrics; message?: string }>(`${base}/api/enhancer/analyze`, { filepath }),
  // POST /api/enhancer/process
  enhancerProcess: (base: string, filepath: string, params: EnhancerParams) =>
    postJson<{ status?: string; result?: { post_metrics: SampleMetrics; output_path: string }; message?: string }>(
      `${base}/api/enhancer/process`,
      { filepath, params },
    ),
  // POST /api/enhancer/format-name
  enhancerFormatName: (base: string, request: FormatNameRequest) =>
    engineReply<{ formatted_name?: string }>(
      `${base}/api/enhancer/format-name`,
      jsonRequest("POST", request),
      BACKGROUND,
    ),
  // POST /api/enhancer/batch
  enhancerBatch: (base: string, request: BatchRequest) =>
    postJson<{ status?: string; processed_count?: number; output_dir?: string; results?: { output_path: string }[]; message?: string }>(
      `${base}/api/enhancer/batch`,
      request,
    ),
  // POST /api/enhancer/polish-kit
  enhancerPolishKit: (base: string, request: unknown) =>
    postJson<{ status?: string; selected_samples?: SampleInfo[]; polished_count?: number; message?: string }>(`${base}/api/enhancer/polish-kit`, request),
  // POST /api/enhancer/upload-sample — a browser file's bytes, stored by the engine.
  uploadSample: async (base: string, file: Blob, name: string) =>
    engineReply<{ status?: string; filepath?: string; message?: string }>(`${base}/api/enhancer/upload-sample?filename=${encodeURIComponent(name)}`, {
      method: "POST",
      headers: { "Content-Type": "application/octet-stream" },
      body: file,
    }),
  // GET /api/pick-multiple-files
  pickMultipleFiles: (base: string) =>
    engineReply<{ status?: string; file_paths?: string[]; samples?: { filepath: string }[] }>(`${base}/api/pick-multiple-files`),
  // POST /api/handoff/send — the answer is not read.
  handoffSend: (base: string, payload: unknown) => postJson<unknown>(`${base}/api/handoff/send`, payload),
  // POST /api/handoff/send-to-mpc3
  sendToMpc3: (base: string, kitPath: string) =>
    postJson<{ status?: string; destination?: string; message?: string }>(`${base}/api/handoff/send-to-mpc3`, { kit_path: kitPath }),
  // GET /api/play — the address audio elements load a file from.
  playUrl: (base: string, filepath: string) => `${base}/api/play?filepath=${encodeURIComponent(filepath)}`,
};

export interface ExtractRequest {
  loop_path: string;
  transient_type: string;
  slice_index?: number;
  target_key: string;
  auto_tune: boolean;
  target_pad: number;
}

export interface FormatNameRequest {
  template: string;
  author: string;
  kit: string;
  instrument: string;
  original_name: string;
  vibe: string;
  index: number;
}

export interface BatchRequest {
  filepaths: string[];
  vibe: string;
  params: EnhancerParams | null;
  author: string;
  kit_name: string;
  naming_template: string;
  output_dir: string;
}
