// The language-model connection settings and the probe that finds a server. They live only in the
// page's memory: every page load starts from these defaults and searches again.
import { EngineHttpError, getModels, type ModelsReply } from "./api";
import { isAbortError } from "./notices";

export type ConnectionStatus = "idle" | "success" | "error";

export interface LlmSettings {
  baseUrl: string;
  modelName: string;
  models: string[];
  testing: boolean;
  connection: { status: ConnectionStatus; message: string };
}

export const INITIAL_LLM_SETTINGS: LlmSettings = {
  baseUrl: "http://localhost:11434/v1",
  modelName: "llama3:latest",
  models: [],
  testing: false,
  connection: { status: "idle", message: "" },
};

// The page counts as "AI connected" exactly while the last probe or test succeeded.
export function isLlmConnected(settings: LlmSettings): boolean {
  return settings.connection.status === "success";
}

export interface LlmPreset {
  label: string;
  baseUrl: string;
  modelName: string;
  // The preset shows as chosen while the address contains this text (its port).
  marker: string;
}

export const LLM_PRESETS: readonly LlmPreset[] = [
  { label: "Ollama (11434)", baseUrl: "http://localhost:11434/v1", modelName: "llama3:latest", marker: "11434" },
  { label: "LM Studio (1234)", baseUrl: "http://localhost:1234/v1", modelName: "local-model", marker: "1234" },
];

export function isPresetChosen(preset: LlmPreset, baseUrl: string): boolean {
  return baseUrl.includes(preset.marker);
}

// The silent start-up probe gives up sooner than a test the user asked for and is watching.
export const PROBE_TIMEOUT_MS = 5_000;
export const TEST_TIMEOUT_MS = 8_000;

function modelNames(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((name): name is string => typeof name === "string") : [];
}

// Asks the engine for the model list with a deadline. `timedOut` tells a deadline apart from an
// abort by the caller.
async function askWithDeadline(
  apiBaseUrl: string,
  baseUrl: string,
  timeoutMs: number,
  signal?: AbortSignal,
): Promise<{ reply?: ModelsReply; error?: unknown; timedOut: boolean }> {
  const controller = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, timeoutMs);
  const forward = () => controller.abort();
  signal?.addEventListener("abort", forward);
  try {
    const reply = await getModels(baseUrl, apiBaseUrl, { signal: controller.signal });
    return { reply, timedOut: false };
  } catch (error) {
    return { error, timedOut: timedOut && isAbortError(error) };
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener("abort", forward);
  }
}

// One silent probe: the models when the engine read a non-empty list, otherwise nothing.
export async function probeModels(
  apiBaseUrl: string,
  baseUrl: string,
  timeoutMs: number = PROBE_TIMEOUT_MS,
  signal?: AbortSignal,
): Promise<string[] | null> {
  const { reply } = await askWithDeadline(apiBaseUrl, baseUrl, timeoutMs, signal);
  if (!reply || reply.status !== "success") return null;
  const models = modelNames(reply.models);
  return models.length > 0 ? models : null;
}

// The two servers the page looks for by itself, in this order: an Ollama server keeps the model
// name the page already has when it lists it; LM Studio's first model is always taken.
export const STARTUP_CANDIDATES = [
  { baseUrl: "http://localhost:11434/v1", server: "Ollama", keepsModelName: true, setsAddress: false },
  { baseUrl: "http://localhost:1234/v1", server: "LM Studio", keepsModelName: false, setsAddress: true },
] as const;

export type StartupCandidate = (typeof STARTUP_CANDIDATES)[number];

export interface StartupFind {
  candidate: StartupCandidate;
  models: string[];
}

// Probes the candidates one after the other and stops at the first that lists models.
export async function searchForServer(probe: (baseUrl: string) => Promise<string[] | null>): Promise<StartupFind | null> {
  for (const candidate of STARTUP_CANDIDATES) {
    const models = await probe(candidate.baseUrl);
    if (models && models.length > 0) return { candidate, models };
  }
  return null;
}

export function applyStartupFind(current: LlmSettings, find: StartupFind): LlmSettings {
  const { candidate, models } = find;
  const keep = candidate.keepsModelName && models.includes(current.modelName);
  return {
    ...current,
    baseUrl: candidate.setsAddress ? candidate.baseUrl : current.baseUrl,
    models,
    modelName: keep ? current.modelName : models[0],
    connection: { status: "success", message: `Connected to ${candidate.server}! Found ${models.length} models.` },
  };
}

export type TestOutcome = { kind: "models"; models: string[] } | { kind: "error"; message: string };

// A test the user started: always ends in an outcome with a message for the settings panel.
export async function runConnectionTest(
  apiBaseUrl: string,
  baseUrl: string,
  timeoutMs: number = TEST_TIMEOUT_MS,
): Promise<TestOutcome> {
  const { reply, error, timedOut } = await askWithDeadline(apiBaseUrl, baseUrl, timeoutMs);
  if (reply) {
    if (reply.status === "success") return { kind: "models", models: modelNames(reply.models) };
    const message = typeof reply.message === "string" && reply.message !== "" ? reply.message : "Connection failed.";
    return { kind: "error", message };
  }
  if (error instanceof EngineHttpError) {
    return { kind: "error", message: `Backend error (${error.status}). Ensure native engine is running.` };
  }
  if (timedOut) return { kind: "error", message: "Connection timed out. Check that your local LLM server is running." };
  return { kind: "error", message: `Failed to reach backend engine on ${apiBaseUrl}.` };
}

export function startTest(current: LlmSettings): LlmSettings {
  return { ...current, testing: true, connection: { status: "idle", message: "" } };
}

// A listed model replaces the chosen one only when the list does not already hold it.
export function applyTestOutcome(current: LlmSettings, outcome: TestOutcome): LlmSettings {
  if (outcome.kind === "error") {
    return { ...current, testing: false, connection: { status: "error", message: outcome.message } };
  }
  const { models } = outcome;
  const modelName = models.length > 0 && !models.includes(current.modelName) ? models[0] : current.modelName;
  return {
    ...current,
    testing: false,
    models,
    modelName,
    connection: { status: "success", message: `Connected! Found ${models.length} model(s).` },
  };
}
