// The frame's engine routes, one typed function each, typed after the engine's records. They go
// through the page's one request helper (`engineRequest.ts`) and so pass the error-reporting
// wrapper; the polled and probing routes among them are quiet there.
import { EngineHttpError, engineJson, jsonRequest } from "./engineRequest";

export { EngineHttpError };

export const apiBaseUrl = "http://127.0.0.1:8001";

export interface EngineStatus {
  status: string;
  message: string;
}

export interface BootIdReply {
  status: string;
  boot_id: string;
}

export interface StudioBranding {
  manufacturer: string;
  product: string;
  tagline: string;
  version: string;
  updates_url: string | null;
  palette: Record<"yellow" | "blue" | "green" | "red" | "copper", string>;
}

export interface DefaultOutputDirReply {
  path: string;
}

function getJson<T>(base: string, path: string, init?: RequestInit): Promise<T> {
  return engineJson<T>(`${base}${path}`, init);
}

// GET / — says that the engine is up.
export function getEngineStatus(base: string = apiBaseUrl, init?: RequestInit): Promise<EngineStatus> {
  return getJson<EngineStatus>(base, "/", init);
}

// GET /api/session/boot-id — an id that changes whenever the engine process restarts.
export function getBootId(base: string = apiBaseUrl, init?: RequestInit): Promise<BootIdReply> {
  return getJson<BootIdReply>(base, "/api/session/boot-id", init);
}

// GET /api/studio-branding
export function getStudioBranding(base: string = apiBaseUrl, init?: RequestInit): Promise<StudioBranding> {
  return getJson<StudioBranding>(base, "/api/studio-branding", init);
}

// GET /api/default-output-dir
export function getDefaultOutputDir(base: string = apiBaseUrl, init?: RequestInit): Promise<DefaultOutputDirReply> {
  return getJson<DefaultOutputDirReply>(base, "/api/default-output-dir", init);
}

// GET /api/play — the address that serves a file on disk to audio and image elements.
export function fileUrl(filepath: string, base: string = apiBaseUrl): string {
  return `${base}/api/play?filepath=${encodeURIComponent(filepath)}`;
}

// POST /api/models — the model names that the language-model server at `base_url` lists. The
// engine answers 200 in both cases and reports through `status`.
export type ModelsReply =
  | { status: "success"; models: string[] }
  | { status: "error"; message: string };

export function getModels(baseUrl: string, base: string = apiBaseUrl, init?: RequestInit): Promise<ModelsReply> {
  return getJson<ModelsReply>(base, "/api/models", jsonRequest("POST", { base_url: baseUrl }, init));
}

// GET /api/agent/capabilities — the agent manifest. The page reads only how many skills and tools
// it lists, so the entries stay opaque here.
export interface AgentCapabilities {
  version?: string;
  name?: string;
  skills?: unknown[];
  tools?: unknown[];
}

export function getAgentCapabilities(base: string = apiBaseUrl, init?: RequestInit): Promise<AgentCapabilities> {
  return getJson<AgentCapabilities>(base, "/api/agent/capabilities", init);
}
