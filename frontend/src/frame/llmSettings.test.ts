import { afterEach, describe, expect, it, vi } from "vitest";
import {
  INITIAL_LLM_SETTINGS,
  LLM_PRESETS,
  STARTUP_CANDIDATES,
  applyStartupFind,
  applyTestOutcome,
  isPresetChosen,
  probeModels,
  runConnectionTest,
  searchForServer,
  type LlmSettings,
} from "./llmSettings";

const API = "http://127.0.0.1:8001";

function json(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json" } });
}

// A fetch that answers only when aborted, as a server that never replies.
function hangingFetch() {
  return vi.fn(
    (_input: RequestInfo | URL, init?: RequestInit) =>
      new Promise<Response>((_resolve, reject) => {
        init?.signal?.addEventListener("abort", () => reject(new DOMException("The operation was aborted.", "AbortError")));
      }),
  );
}

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("the start-up search", () => {
  it("asks Ollama first and stops there when it lists models", async () => {
    const asked: string[] = [];
    const find = await searchForServer(async (baseUrl) => {
      asked.push(baseUrl);
      return ["llama3:latest", "mistral"];
    });
    expect(asked).toEqual(["http://localhost:11434/v1"]);
    expect(find?.candidate.server).toBe("Ollama");
  });

  it("asks LM Studio only after Ollama gave nothing", async () => {
    const asked: string[] = [];
    const find = await searchForServer(async (baseUrl) => {
      asked.push(baseUrl);
      return baseUrl.includes("1234") ? ["qwen2.5-7b"] : null;
    });
    expect(asked).toEqual(["http://localhost:11434/v1", "http://localhost:1234/v1"]);
    expect(find?.candidate.server).toBe("LM Studio");
    expect(find?.models).toEqual(["qwen2.5-7b"]);
  });

  it("finds nothing when neither answers", async () => {
    const asked: string[] = [];
    expect(await searchForServer(async (baseUrl) => (asked.push(baseUrl), null))).toBeNull();
    expect(asked).toEqual(STARTUP_CANDIDATES.map((candidate) => candidate.baseUrl));
  });

  const ollama = STARTUP_CANDIDATES[0];
  const lmStudio = STARTUP_CANDIDATES[1];
  it.each([
    ["Ollama listing the current model keeps it", ollama, ["mistral", "llama3:latest"], "http://localhost:11434/v1", "llama3:latest", "Connected to Ollama! Found 2 models."],
    ["Ollama without the current model takes its first", ollama, ["mistral", "phi3"], "http://localhost:11434/v1", "mistral", "Connected to Ollama! Found 2 models."],
    ["LM Studio moves the address and takes its first model", lmStudio, ["qwen", "llama3:latest", "x"], "http://localhost:1234/v1", "qwen", "Connected to LM Studio! Found 3 models."],
  ])("%s", (_name, candidate, models, baseUrl, modelName, message) => {
    const next = applyStartupFind(INITIAL_LLM_SETTINGS, { candidate, models });
    expect(next).toMatchObject({ baseUrl, modelName, models, connection: { status: "success", message } });
  });
});

describe("the silent probe", () => {
  it("posts the base address to the engine's model route", async () => {
    const fetchMock = vi.fn(async () => json({ status: "success", models: ["a"] }));
    vi.stubGlobal("fetch", fetchMock);
    expect(await probeModels(API, "http://localhost:1234/v1")).toEqual(["a"]);
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe("http://127.0.0.1:8001/api/models");
    expect(init.method).toBe("POST");
    expect(new Headers(init.headers).get("content-type")).toBe("application/json");
    expect(JSON.parse(String(init.body))).toEqual({ base_url: "http://localhost:1234/v1" });
  });

  it.each([
    ["an empty list", () => json({ status: "success", models: [] })],
    ["an error reply", () => json({ status: "error", message: "Unable to reach LLM server." })],
    ["an HTTP error", () => json({ status: "success", models: ["a"] }, 500)],
    ["a refused connection", () => Promise.reject(new TypeError("Failed to fetch"))],
  ])("gives nothing for %s", async (_name, answer) => {
    vi.stubGlobal("fetch", vi.fn(answer));
    expect(await probeModels(API, "http://localhost:11434/v1")).toBeNull();
  });

  it("gives up after five seconds", async () => {
    vi.useFakeTimers();
    vi.stubGlobal("fetch", hangingFetch());
    let result: string[] | null | undefined;
    void probeModels(API, "http://localhost:11434/v1").then((models) => (result = models));
    await vi.advanceTimersByTimeAsync(4_999);
    expect(result).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(result).toBeNull();
  });
});

describe("the connection test", () => {
  it.each([
    ["a listed server", () => json({ status: "success", models: ["a", "b"] }), { kind: "models", models: ["a", "b"] }],
    ["an empty list", () => json({ status: "success", models: [] }), { kind: "models", models: [] }],
    [
      "the engine's failure text",
      () => json({ status: "error", message: "Endpoint http://localhost:1234/v1/models returned HTTP 404 Not Found" }),
      { kind: "error", message: "Endpoint http://localhost:1234/v1/models returned HTTP 404 Not Found" },
    ],
    ["an error without a message", () => json({ status: "error" }), { kind: "error", message: "Connection failed." }],
    ["an HTTP error status", () => new Response("Bad Gateway", { status: 502 }), { kind: "error", message: "Backend error (502). Ensure native engine is running." }],
    [
      "an engine that cannot be reached",
      () => Promise.reject(new TypeError("Failed to fetch")),
      { kind: "error", message: "Failed to reach backend engine on http://127.0.0.1:8001." },
    ],
  ])("reports %s", async (_name, answer, outcome) => {
    vi.stubGlobal("fetch", vi.fn(answer));
    expect(await runConnectionTest(API, "http://localhost:1234/v1")).toEqual(outcome);
  });

  it("times out after eight seconds, not five", async () => {
    vi.useFakeTimers();
    vi.stubGlobal("fetch", hangingFetch());
    let outcome: unknown;
    void runConnectionTest(API, "http://localhost:1234/v1").then((value) => (outcome = value));
    await vi.advanceTimersByTimeAsync(7_999);
    expect(outcome).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome).toEqual({ kind: "error", message: "Connection timed out. Check that your local LLM server is running." });
  });

  const testing: LlmSettings = { ...INITIAL_LLM_SETTINGS, modelName: "local-model", testing: true };
  it.each([
    ["a list without the chosen model selects its first", ["qwen", "phi3"], "qwen", "Connected! Found 2 model(s)."],
    ["a list with the chosen model keeps it", ["qwen", "local-model"], "local-model", "Connected! Found 2 model(s)."],
    ["an empty list keeps the model and still connects", [], "local-model", "Connected! Found 0 model(s)."],
  ])("%s", (_name, models, modelName, message) => {
    expect(applyTestOutcome(testing, { kind: "models", models })).toMatchObject({
      testing: false,
      models,
      modelName,
      connection: { status: "success", message },
    });
  });

  it("keeps the list and the model on a failure", () => {
    const before: LlmSettings = { ...testing, models: ["a"] };
    expect(applyTestOutcome(before, { kind: "error", message: "Connection failed." })).toEqual({
      ...before,
      testing: false,
      connection: { status: "error", message: "Connection failed." },
    });
  });
});

describe("the presets", () => {
  it.each([
    ["http://localhost:11434/v1", [true, false]],
    ["http://localhost:1234/v1", [false, true]],
    ["http://127.0.0.1:41234/v1", [false, true]],
    ["http://10.0.0.5:8080/v1", [false, false]],
  ])("%s shows as chosen %j", (baseUrl, chosen) => {
    expect(LLM_PRESETS.map((preset) => isPresetChosen(preset, baseUrl))).toEqual(chosen);
  });
});
