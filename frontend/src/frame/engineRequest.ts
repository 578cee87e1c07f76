// The one way a page module sends a request to the engine. Each area's api module (frame/api.ts,
// kit-making/kitApi.ts and finishingApi.ts, library-tools/libraryApi.ts, packaging/packagingApi.ts)
// builds its typed functions on these; views and components never call `fetch` themselves.
//
// A request goes one of two ways. By default it goes through the page's global request function,
// which the frame's error reporting wraps, so a failure raises a notice. A background request
// (library figures, lists, polls, preset synchronisation) goes around the wrapper: it fails
// silently and its caller shows what matters in its own view.
import { backgroundFetch } from "./errorReporting";

export const JSON_HEADERS: Readonly<Record<string, string>> = { "Content-Type": "application/json" };

// An engine answer read leniently: the HTTP outcome and the JSON it sent.
export interface EngineReply<T> {
  ok: boolean;
  status: number;
  statusText: string;
  body: T;
}

// A request that failed at the HTTP level; the message is the engine's own text when it sent one.
export class EngineHttpError extends Error {
  readonly status: number;
  constructor(status: number, statusText: string, body: string) {
    super(body.trim() || `The engine answered ${status} ${statusText}.`);
    this.name = "EngineHttpError";
    this.status = status;
  }
}

export interface RequestWay {
  // Around the notice wrapper: the caller handles every failure itself.
  background?: boolean;
}

export const BACKGROUND: RequestWay = { background: true };

export function engineFetch(url: string, init?: RequestInit, way: RequestWay = {}): Promise<Response> {
  // The global is looked up on every call: the wrapper (and a test's stand-in) replaces it.
  const request = way.background ? backgroundFetch : fetch;
  return init === undefined ? request(url) : request(url, init);
}

// A request with a JSON body; without a payload, just the method.
export function jsonRequest(method: string, payload?: unknown, init?: RequestInit): RequestInit {
  if (payload === undefined) return { ...init, method };
  return { ...init, method, headers: JSON_HEADERS, body: JSON.stringify(payload) };
}

export async function readReply<T>(response: Response): Promise<EngineReply<T>> {
  let body: T;
  try {
    body = (await response.json()) as T;
  } catch {
    // An empty or plain-text answer reads as an empty record.
    body = {} as T;
  }
  return { ok: response.ok, status: response.status, statusText: response.statusText, body };
}

// The answer whatever its status; a body that is not JSON reads as an empty record. A request
// that cannot reach the engine rejects.
export async function engineReply<T>(url: string, init?: RequestInit, way?: RequestWay): Promise<EngineReply<T>> {
  return readReply<T>(await engineFetch(url, init, way));
}

export async function postJson<T>(url: string, payload?: unknown, way?: RequestWay): Promise<EngineReply<T>> {
  return engineReply<T>(url, jsonRequest("POST", payload), way);
}

// The answer's JSON, or a rejection: `EngineHttpError` for an HTTP failure, the parser's error for
// a body that is not JSON.
export async function engineJson<T>(url: string, init?: RequestInit, way?: RequestWay): Promise<T> {
  const response = await engineFetch(url, init, way);
  if (!response.ok) throw new EngineHttpError(response.status, response.statusText, await response.text());
  return (await response.json()) as T;
}

// Only the HTTP outcome matters: an HTTP failure rejects, the body is not read.
export async function engineSend(url: string, init?: RequestInit, way?: RequestWay): Promise<void> {
  const response = await engineFetch(url, init, way);
  if (!response.ok) throw new EngineHttpError(response.status, response.statusText, "");
}

// Helpers for answers whose callers expect a plain record.
export function recordOf(body: unknown): Record<string, unknown> {
  return body && typeof body === "object" && !Array.isArray(body) ? (body as Record<string, unknown>) : {};
}
