// The engine routes the kit-making pages call, one typed function each, over the page's one
// request helper. They pass the frame's error reporting, except the background requests (pad
// layout synchronisation, library figures, the default output folder, MIDI devices and polls),
// which fail silently.
import {
  BACKGROUND,
  EngineHttpError,
  engineFetch,
  engineJson,
  engineReply,
  engineSend,
  jsonRequest,
  recordOf,
  type EngineReply,
} from "../frame/engineRequest";
import type { SampleInfo } from "../frame/types";
import type { NativeMidiEvent } from "./padInput";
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

// An engine answer: whether the HTTP status was a success, and the JSON it sent (empty when none).
export interface EngineAnswer {
  ok: boolean;
  body: Record<string, unknown>;
}

async function answerOf(url: string, init?: RequestInit): Promise<EngineAnswer> {
  const { ok, body } = await engineReply<unknown>(url, init);
  return { ok, body: recordOf(body) };
}

export interface NativeMidiDevice {
  id?: string;
  name?: string;
  manufacturer?: string;
}

export const kitApi = {
  // GET /api/pad-presets
  async listPadPresets(base: string): Promise<{ status?: string; presets?: unknown; active_id?: string | null }> {
    return engineJson(`${base}/api/pad-presets`, undefined, BACKGROUND);
  },
  // POST /api/pad-presets
  async savePadPreset(base: string, preset: PadTopographyPreset): Promise<void> {
    await engineFetch(`${base}/api/pad-presets`, jsonRequest("POST", preset), BACKGROUND);
  },
  // POST /api/pad-presets/active
  async activatePadPreset(base: string, id: string): Promise<void> {
    await engineFetch(`${base}/api/pad-presets/active`, jsonRequest("POST", { id }), BACKGROUND);
  },
  // DELETE /api/pad-presets/:id — the id is one path segment whatever it holds.
  async deletePadPreset(base: string, id: string): Promise<void> {
    await engineFetch(`${base}/api/pad-presets/${encodeURIComponent(id)}`, { method: "DELETE" }, BACKGROUND);
  },
  // GET /api/library/stats
  async libraryStats(base: string, signal?: AbortSignal): Promise<LibraryStats> {
    return engineJson(`${base}/api/library/stats`, { signal }, BACKGROUND);
  },
  // GET /api/library/samples
  async librarySamples(base: string): Promise<{ samples?: SampleInfo[] }> {
    return engineJson(`${base}/api/library/samples`);
  },
  // POST /api/scan — one folder; an HTTP failure keeps the answer so its `detail` can be shown.
  async scanFolder(base: string, folderPath: string): Promise<{ ok: boolean; body: ScanReply }> {
    const { ok, body } = await engineReply<ScanReply>(`${base}/api/scan`, jsonRequest("POST", { folder_path: folderPath }));
    return { ok, body };
  },
  // GET /api/pick-folder
  async pickFolder(base: string, signal?: AbortSignal): Promise<{ ok: boolean; body: PickFolderReply }> {
    const { ok, body } = await engineReply<PickFolderReply>(`${base}/api/pick-folder`, { signal });
    return { ok, body };
  },
  // GET /api/default-output-dir
  async defaultOutputDir(base: string): Promise<{ path?: string }> {
    return engineJson(`${base}/api/default-output-dir`, undefined, BACKGROUND);
  },
  // POST /api/generate — the raw answer: its status and text decide which message the page shows.
  async generate(base: string, body: unknown, signal: AbortSignal): Promise<Response> {
    return engineFetch(`${base}/api/generate`, jsonRequest("POST", body, { signal }));
  },
  // POST /api/sync-kit — rewrites the kit folder from the kit's lists; the answer names the files
  // as written. An HTTP failure rejects.
  async syncKit(base: string, body: unknown): Promise<EngineAnswer> {
    const reply = await engineReply<unknown>(`${base}/api/sync-kit`, jsonRequest("POST", body));
    if (!reply.ok) throw new EngineHttpError(reply.status, reply.statusText, "");
    return { ok: reply.ok, body: recordOf(reply.body) };
  },
  // POST /api/swap-pad, /api/swap-quadrant, /api/agent/curate-kit — the kit edits the engine
  // makes; the answer is handed back whole, the caller decides what it means.
  async swapPad(base: string, body: unknown): Promise<EngineAnswer> {
    return answerOf(`${base}/api/swap-pad`, jsonRequest("POST", body));
  },
  async swapQuadrant(base: string, body: unknown): Promise<EngineAnswer> {
    return answerOf(`${base}/api/swap-quadrant`, jsonRequest("POST", body));
  },
  async curateKit(base: string, body: unknown): Promise<EngineAnswer> {
    return answerOf(`${base}/api/agent/curate-kit`, jsonRequest("POST", body));
  },
  // GET /api/pick-file, /api/pick-multiple-files — the desktop's file chooser.
  async pickFile(base: string): Promise<EngineAnswer> {
    return answerOf(`${base}/api/pick-file`);
  },
  async pickMultipleFiles(base: string): Promise<EngineAnswer> {
    return answerOf(`${base}/api/pick-multiple-files`);
  },
  // POST /api/library/rate — the answer is not read.
  async rateSample(base: string, filepath: string, rating: number, vibe: string): Promise<void> {
    return engineSend(`${base}/api/library/rate`, jsonRequest("POST", { filepath, rating, vibe }));
  },
  // POST /api/library/rate-kit-prompt — the answer is not read.
  async rateKitPrompt(base: string, kitId: number, rating: number): Promise<void> {
    return engineSend(`${base}/api/library/rate-kit-prompt`, jsonRequest("POST", { kit_id: kitId, rating }));
  },
  // GET /api/midi/devices — the engine's MIDI inputs (a background load).
  async midiDevices(base: string): Promise<EngineReply<{ status?: string; devices?: NativeMidiDevice[] }>> {
    return engineReply(`${base}/api/midi/devices`, undefined, BACKGROUND);
  },
  // GET /api/midi/poll — note events after `since` (a background poll).
  async midiPoll(base: string, since: number): Promise<EngineReply<{ status?: string; events?: NativeMidiEvent[] }>> {
    return engineReply(`${base}/api/midi/poll?since=${since}`, undefined, BACKGROUND);
  },
  // POST /api/midi/select — which input the engine listens to ("all" for every one).
  async selectMidiDevice(base: string, deviceId: string): Promise<void> {
    await engineFetch(`${base}/api/midi/select`, jsonRequest("POST", { device_id: deviceId }), BACKGROUND);
  },
  // GET /api/midi/events — the address of the engine's note event stream.
  midiEventsUrl(base: string): string {
    return `${base}/api/midi/events`;
  },
  // GET /api/play — a sample file's raw bytes.
  playUrl(base: string, filepath: string): string {
    return `${base}/api/play?filepath=${encodeURIComponent(filepath)}`;
  },
};
