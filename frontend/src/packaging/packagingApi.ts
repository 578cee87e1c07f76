// The engine routes the packaging views call, one typed function each, over the page's one
// request helper. They pass the frame's error reporting; background polls that show no failure of
// their own go around the notices. Functions answer {ok, status, statusText, body}; a body that is
// not JSON reads as an empty record.
import { BACKGROUND, engineFetch, engineReply, jsonRequest, postJson } from "../frame/engineRequest";
import type { ChopReply, QuickGenre, QuickKit, SampleRecord, SwapReply, SyncRequest } from "./quickBuildRules";

export interface StatusReply {
  status?: string;
  message?: string;
  detail?: string;
  error?: string;
}

export interface ExportReply extends StatusReply {
  delivery?: string;
  output_folder?: string;
}

export interface ImportReply extends StatusReply {
  sample_paths?: string[];
  kit_name?: string;
  format_id?: string;
}

export interface RemovableDriveInfo {
  name: string;
  mount_path: string;
  free_formatted?: string;
  has_mpc_structure?: boolean;
}

export interface HandoffEntry {
  id: string;
  source_suite?: string;
  target_suite?: string;
  payload_type: string;
  title?: string;
  files?: unknown[];
  [key: string]: unknown;
}

export interface SuiteInfo {
  id: string;
  name: string;
  description?: string;
  is_available?: boolean;
  is_running?: boolean;
}

export interface ScannedKit {
  name: string;
  sample_count?: number;
  patch_count?: number;
  midi_count?: number;
}

export interface ScanReply extends StatusReply {
  kits?: ScannedKit[];
  total?: number;
  bundle_artwork?: string | null;
}

export interface KitBuildSummary {
  name: string;
  display_name?: string;
  programs?: number;
  samples?: number;
  midi?: number;
  renamed?: number;
  artwork_status?: string;
}

export interface BuildProgress {
  is_running: boolean;
  cancel_requested?: boolean;
  current_kit?: string;
  current_index?: number;
  total_kits?: number;
  built_count?: number;
  skipped_count?: number;
  renamed_count?: number;
  logs?: string[];
  kit_summaries?: KitBuildSummary[];
  error?: string | null;
  message?: string | null;
  target_folder?: string | null;
}

export interface KickStyle {
  id: string;
  name: string;
  [key: string]: unknown;
}

export interface Genre {
  id: string;
  name: string;
  kick_styles?: KickStyle[];
  [key: string]: unknown;
}

export interface ArtworkReply extends StatusReply {
  artwork_path?: string;
  engine?: string;
}

export interface BatchReply extends StatusReply {
  kit_count?: number;
  pack_name?: string;
  pack_folder?: string;
}

export const packagingApi = {
  // GET /api/default-output-dir
  defaultOutputDir: (base: string) => engineReply<{ path?: string }>(`${base}/api/default-output-dir`, undefined, BACKGROUND),
  // POST /api/builder/scan
  builderScan: (base: string, sourcePath: string) => postJson<ScanReply>(`${base}/api/builder/scan`, { source_path: sourcePath }),
  // POST /api/builder/start
  builderStart: (base: string, body: Record<string, unknown>) => postJson<StatusReply>(`${base}/api/builder/start`, body),
  // GET /api/builder/status (a quiet poll)
  builderStatus: (base: string) => engineReply<BuildProgress>(`${base}/api/builder/status`, undefined, BACKGROUND),
  // POST /api/builder/cancel
  builderCancel: (base: string) => postJson<StatusReply>(`${base}/api/builder/cancel`),
  // GET /api/builder/themes
  builderThemes: (base: string) => engineReply<{ id: string; label: string }[]>(`${base}/api/builder/themes`, undefined, BACKGROUND),
  // GET /api/auto/image-models
  imageModels: (base: string) => engineReply<StatusReply & { engines?: Record<string, unknown> }>(`${base}/api/auto/image-models`, undefined, BACKGROUND),
  // GET /api/auto/genres
  genres: (base: string) => engineReply<StatusReply & { genres?: Genre[] }>(`${base}/api/auto/genres`, undefined, BACKGROUND),
  // POST /api/builder/apply-artwork
  applyArtwork: (base: string, body: Record<string, unknown>) => postJson<ArtworkReply>(`${base}/api/builder/apply-artwork`, body),
  // POST /api/builder/upload-artwork
  uploadArtwork: (base: string, query: string, bytes: Blob) =>
    engineReply<ArtworkReply>(`${base}/api/builder/upload-artwork${query}`, {
      method: "POST",
      headers: { "Content-Type": "application/octet-stream" },
      body: bytes,
    }),
  // POST /api/builder/generate-artwork
  generateArtwork: (base: string, body: Record<string, unknown>) => postJson<ArtworkReply>(`${base}/api/builder/generate-artwork`, body),
  // GET /api/pick-file?kind=image
  pickImage: (base: string) => engineReply<StatusReply & { file_path?: string }>(`${base}/api/pick-file?kind=image`),
  // POST /api/auto/batch-produce-pack
  batchProduce: (base: string, body: Record<string, unknown>) => postJson<BatchReply>(`${base}/api/auto/batch-produce-pack`, body),
  // POST /api/kit-formats/export
  exportKit: (base: string, body: { format_id: string; kit_name: string; sample_paths: string[]; output_dir: string }) =>
    postJson<ExportReply>(`${base}/api/kit-formats/export`, body),
  // POST /api/kit-formats/import
  importKit: (base: string, sourceDir: string) => postJson<ImportReply>(`${base}/api/kit-formats/import`, { source_dir: sourceDir }),
  // POST /api/builder/reveal
  reveal: (base: string, targetPath: string) => postJson<StatusReply>(`${base}/api/builder/reveal`, { target_path: targetPath }),
  // GET /api/pick-folder
  pickFolder: (base: string) => engineReply<{ folder_path?: string | null }>(`${base}/api/pick-folder`),
  // GET /api/pick-multiple-files
  pickFiles: (base: string) => engineReply<{ file_paths?: string[] | null }>(`${base}/api/pick-multiple-files`),
  // GET /api/mpc-310/detect-removable-drives (a background scan: failures are ignored)
  detectDrives: (base: string) => engineReply<{ drives?: RemovableDriveInfo[] }>(`${base}/api/mpc-310/detect-removable-drives`, undefined, BACKGROUND),
  // POST /api/mpc-310/sync-to-drive
  syncToDrive: (base: string, body: { kit_folder: string; drive_mount: string; subfolder: string }) =>
    postJson<StatusReply & { synced_path?: string }>(`${base}/api/mpc-310/sync-to-drive`, body),
  // GET /api/vault/info
  vaultInfo: (base: string) => engineReply<{ totalKitsTracked?: number; totalVotesRecorded?: number }>(`${base}/api/vault/info`, undefined, BACKGROUND),
  // POST /api/vault/sync
  vaultSync: (base: string, body: unknown) =>
    postJson<StatusReply & { kit_markdown_path?: string; ledger_markdown_path?: string; ledger_file?: string }>(`${base}/api/vault/sync`, body),
  // GET /api/handoff/pending (a quiet poll)
  pendingHandoffs: (base: string, target: string) =>
    engineReply<StatusReply & { pending?: HandoffEntry[] }>(`${base}/api/handoff/pending?target_suite=${encodeURIComponent(target)}`, undefined, BACKGROUND),
  // GET /api/handoff/suites (a quiet poll)
  suites: (base: string) => engineReply<StatusReply & { suites?: SuiteInfo[] }>(`${base}/api/handoff/suites`, undefined, BACKGROUND),
  // POST /api/handoff/accept
  acceptHandoff: (base: string, id: string) => postJson<StatusReply>(`${base}/api/handoff/accept`, { id }),
  // POST /api/handoff/dismiss
  dismissHandoff: (base: string, id: string) => postJson<StatusReply>(`${base}/api/handoff/dismiss`, { id }),
  // POST /api/handoff/launch
  launchSuite: (base: string, suiteId: string) => postJson<StatusReply>(`${base}/api/handoff/launch`, { suite_id: suiteId }),
  // GET /api/auto/genres (failures are only logged)
  quickGenres: (base: string) => engineReply<StatusReply & { genres?: QuickGenre[] }>(`${base}/api/auto/genres`, undefined, BACKGROUND),
  // GET /api/mpc-310/audit-hardware (failures are only logged)
  auditHardware: (base: string) => engineReply<{ volumes_scanned?: unknown[] }>(`${base}/api/mpc-310/audit-hardware`, undefined, BACKGROUND),
  // POST /api/auto/generate-kit
  generateKit: (base: string, body: Record<string, unknown>) => postJson<StatusReply & { kit?: QuickKit }>(`${base}/api/auto/generate-kit`, body),
  // POST /api/sync-kit (the kit folder rewritten from the page's pad and zone lists)
  syncKit: (base: string, body: SyncRequest) =>
    postJson<StatusReply & { output_folder?: string; selected_samples?: SampleRecord[]; quadrant_samples?: SampleRecord[] }>(`${base}/api/sync-kit`, body),
  // POST /api/swap-pad
  swapPad: (base: string, body: Record<string, unknown>) => postJson<SwapReply>(`${base}/api/swap-pad`, body),
  // GET /api/pick-file
  pickFile: (base: string) => engineReply<StatusReply & { file_path?: string }>(`${base}/api/pick-file`),
  // POST /api/auto/chop-loop
  chopLoop: (base: string, body: { audio_path: string; kit_name: string; vibe: string }) => postJson<ChopReply>(`${base}/api/auto/chop-loop`, body),
  // POST /api/enhancer/upload-sample (failures are handled by the caller)
  uploadSample: (base: string, file: Blob, name: string) =>
    engineReply<StatusReply & { filepath?: string }>(
      `${base}/api/enhancer/upload-sample?filename=${encodeURIComponent(name)}`,
      { method: "POST", headers: { "Content-Type": "application/octet-stream" }, body: file },
      BACKGROUND,
    ),
  // POST /api/enhancer/process (failures are handled by the caller)
  polishSample: (base: string, filepath: string) =>
    postJson<StatusReply & { result?: { output_path?: string } }>(`${base}/api/enhancer/process`, { filepath }, BACKGROUND),
  // POST /api/auto/export-keygroup
  exportKeygroup: (base: string, body: { sample_path: string; instrument_name: string; root_note: number; glide_ms: number }) =>
    postJson<StatusReply & { package_path?: string }>(`${base}/api/auto/export-keygroup`, body),
  // POST /api/auto/generate-image
  generateImage: (base: string, body: Record<string, unknown>) => postJson<StatusReply>(`${base}/api/auto/generate-image`, body),
  // POST /api/auto/apply-custom-image
  applyCustomImage: (base: string, body: Record<string, unknown>) =>
    postJson<StatusReply & { image_path?: string }>(`${base}/api/auto/apply-custom-image`, body),
  // POST /api/auto/export-to-mpc
  exportToMpc: (base: string, body: Record<string, unknown>) =>
    postJson<StatusReply & { result?: { message?: string; destination_path?: string } }>(`${base}/api/auto/export-to-mpc`, body),
  // POST /api/mcp — the agent panel's ping: a JSON-RPC tools/list. An HTTP failure rejects with its
  // status line, which the panel shows; otherwise the reply as sent.
  mcpToolsList: async (base: string): Promise<unknown> => {
    const response = await engineFetch(`${base}/api/mcp`, jsonRequest("POST", { jsonrpc: "2.0", id: 1, method: "tools/list", params: {} }));
    if (!response.ok) throw new Error(`HTTP ${response.status}: ${response.statusText}`);
    return (await response.json()) as unknown;
  },
};
