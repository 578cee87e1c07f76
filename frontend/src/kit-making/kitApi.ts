// The engine routes the kit-making pages call, one typed function each. They all go through the
// page's global request function, which the frame's error reporting wraps, except the background
// requests, which fail silently.
import { backgroundFetch } from "../frame/errorReporting";
import type { SampleInfo } from "../frame/types";
import type { PadTopographyPreset } from "./padPresets";

export interface LibraryStats {
  status?: string;
  total_sounds?: number;
  fresh_count?: number;
  recently_used_count?: number;
  kits_generated?: number;
  offline_sound_count?: number;
  offline_paths?: string[];
  message?: string;
}

export interface ScanReply {
  status?: string;
  samples?: SampleInfo[];
  detail?: string;
}

export interface PickFolderReply {
  status?: string;
  folder_path?: string;
  detail?: string;
}

const JSON_HEADERS = { "Content-Type": "application/json" };

// An engine answer: whether the HTTP status was a success, and the JSON it sent (empty when none).
export interface EngineAnswer {
  ok: boolean;
  body: Record<string, unknown>;
}

async function answerOf(response: Response): Promise<EngineAnswer> {
  let body: Record<string, unknown> = {};
  try {
    const parsed: unknown = await response.json();
    if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) body = parsed as Record<string, unknown>;
  } catch {
    body = {};
  }
  return { ok: response.ok, body };
}

async function readJson<T>(response: Response): Promise<T> {
  return (await response.json()) as T;
}

// A request that failed at the HTTP level, with the answer's own text when it sent one.
export class HttpFailure extends Error {
  readonly status: number;
  readonly body: unknown;
  constructor(status: number, body: unknown) {
    super(`HTTP ${status}`);
    this.status = status;
    this.body = body;
  }
}

async function jsonOrFailure<T>(response: Response): Promise<T> {
  if (!response.ok) {
    let body: unknown;
    try {
      body = await response.json();
    } catch {
      body = undefined;
    }
    throw new HttpFailure(response.status, body);
  }
  return readJson<T>(response);
}

export const kitApi = {
  // GET /api/pad-presets
  async listPadPresets(base: string): Promise<{ status?: string; presets?: unknown; active_id?: string | null }> {
    return jsonOrFailure(await backgroundFetch(`${base}/api/pad-presets`));
  },
  // POST /api/pad-presets
  async savePadPreset(base: string, preset: PadTopographyPreset): Promise<void> {
    await backgroundFetch(`${base}/api/pad-presets`, { method: "POST", headers: JSON_HEADERS, body: JSON.stringify(preset) });
  },
  // POST /api/pad-presets/active
  async activatePadPreset(base: string, id: string): Promise<void> {
    await backgroundFetch(`${base}/api/pad-presets/active`, { method: "POST", headers: JSON_HEADERS, body: JSON.stringify({ id }) });
  },
  // DELETE /api/pad-presets/:id — the id is one path segment whatever it holds.
  async deletePadPreset(base: string, id: string): Promise<void> {
    await backgroundFetch(`${base}/api/pad-presets/${encodeURIComponent(id)}`, { method: "DELETE" });
  },
  // GET /api/library/stats
  async libraryStats(base: string, signal?: AbortSignal): Promise<LibraryStats> {
    return jsonOrFailure(await backgroundFetch(`${base}/api/library/stats`, { signal }));
  },
  // GET /api/library/samples
  async librarySamples(base: string): Promise<{ samples?: SampleInfo[] }> {
    return jsonOrFailure(await fetch(`${base}/api/library/samples`));
  },
  // POST /api/scan — one folder; an HTTP failure keeps the answer so its `detail` can be shown.
  async scanFolder(base: string, folderPath: string): Promise<{ ok: boolean; body: ScanReply }> {
    const response = await fetch(`${base}/api/scan`, {
      method: "POST",
      headers: JSON_HEADERS,
      body: JSON.stringify({ folder_path: folderPath }),
    });
    let body: ScanReply = {};
    try {
      body = (await response.json()) as ScanReply;
    } catch {
      body = {};
    }
    return { ok: response.ok, body };
  },
  // GET /api/pick-folder
  async pickFolder(base: string, signal?: AbortSignal): Promise<{ ok: boolean; body: PickFolderReply }> {
    const response = await fetch(`${base}/api/pick-folder`, { signal });
    let body: PickFolderReply = {};
    try {
      body = (await response.json()) as PickFolderReply;
    } catch {
      body = {};
    }
    return { ok: response.ok, body };
  },
  // GET /api/default-output-dir
  async defaultOutputDir(base: string): Promise<{ path?: string }> {
    return jsonOrFailure(await backgroundFetch(`${base}/api/default-output-dir`));
  },
  // POST /api/generate — the raw answer: its status and text decide which message the page shows.
  async generate(base: string, body: unknown, signal: AbortSignal): Promise<Response> {
    return fetch(`${base}/api/generate`, { method: "POST", headers: JSON_HEADERS, body: JSON.stringify(body), signal });
  },
  // POST /api/sync-kit — rewrites the kit folder from the kit's lists; the answer names the files
  // as written.
  async syncKit(base: string, body: unknown): Promise<EngineAnswer> {
    const response = await fetch(`${base}/api/sync-kit`, { method: "POST", headers: JSON_HEADERS, body: JSON.stringify(body) });
    if (!response.ok) throw new HttpFailure(response.status, undefined);
    return answerOf(response);
  },
  // POST /api/swap-pad, /api/swap-quadrant, /api/agent/curate-kit — the kit edits the engine
  // makes; the answer is handed back whole, the caller decides what it means.
  async swapPad(base: string, body: unknown): Promise<EngineAnswer> {
    return answerOf(await fetch(`${base}/api/swap-pad`, { method: "POST", headers: JSON_HEADERS, body: JSON.stringify(body) }));
  },
  async swapQuadrant(base: string, body: unknown): Promise<EngineAnswer> {
    return answerOf(await fetch(`${base}/api/swap-quadrant`, { method: "POST", headers: JSON_HEADERS, body: JSON.stringify(body) }));
  },
  async curateKit(base: string, body: unknown): Promise<EngineAnswer> {
    return answerOf(await fetch(`${base}/api/agent/curate-kit`, { method: "POST", headers: JSON_HEADERS, body: JSON.stringify(body) }));
  },
  // GET /api/pick-file, /api/pick-multiple-files — the desktop's file chooser.
  async pickFile(base: string): Promise<EngineAnswer> {
    return answerOf(await fetch(`${base}/api/pick-file`));
  },
  async pickMultipleFiles(base: string): Promise<EngineAnswer> {
    return answerOf(await fetch(`${base}/api/pick-multiple-files`));
  },
  // POST /api/library/rate — the answer is not read.
  async rateSample(base: string, filepath: string, rating: number, vibe: string): Promise<void> {
    const response = await fetch(`${base}/api/library/rate`, { method: "POST", headers: JSON_HEADERS, body: JSON.stringify({ filepath, rating, vibe }) });
    if (!response.ok) throw new HttpFailure(response.status, undefined);
  },
  // POST /api/library/rate-kit-prompt — the answer is not read.
  async rateKitPrompt(base: string, kitId: number, rating: number): Promise<void> {
    const response = await fetch(`${base}/api/library/rate-kit-prompt`, {
      method: "POST",
      headers: JSON_HEADERS,
      body: JSON.stringify({ kit_id: kitId, rating }),
    });
    if (!response.ok) throw new HttpFailure(response.status, undefined);
  },
  // GET /api/play — a sample file's raw bytes.
  playUrl(base: string, filepath: string): string {
    return `${base}/api/play?filepath=${encodeURIComponent(filepath)}`;
  },
};
