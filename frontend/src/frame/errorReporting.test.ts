import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import {
  answerNotice,
  engineRoute,
  installApiErrorReporting,
  isErrorShaped,
  isQuietRoute,
  routeLabel,
} from "./errorReporting";
import { getNoticeState, resetNoticesForTests } from "./notices";

const ENGINE = "http://127.0.0.1:8001";

describe("isErrorShaped", () => {
  it.each<[string, unknown, boolean]>([
    ["status error", { status: "error", message: "x" }, true],
    ["status Failed, any case", { status: "Failed" }, true],
    ["status failure", { status: "failure" }, true],
    ["success false", { success: false }, true],
    ["success false but cancelled", { status: "cancelled", success: false }, false],
    ["success false with CANCELLED", { status: "CANCELLED", success: false }, false],
    ["bare error text", { error: "no such folder" }, true],
    ["blank error text", { error: "  " }, false],
    ["error text beside a status", { status: "complete", error: "partial" }, false],
    ["error text with an empty status", { status: "", error: "x" }, true],
    ["error text with a numeric status", { status: 3, error: "x" }, true],
    ["complete", { status: "complete" }, false],
    ["array", [{ status: "error" }], false],
    ["text", "error", false],
    ["null", null, false],
  ])("%s", (_case, body, expected) => {
    expect(isErrorShaped(body)).toBe(expected);
  });
});

describe("routeLabel", () => {
  it.each<[string, string]>([
    ["/api/generate", "Building the kit"],
    ["/api/builder/upload-artwork", "Reading the image"],
    ["/api/scan", "Scanning folders"],
    ["/api/library/remove-path", 'Request "library remove path"'],
    ["/api/enhancer/polish_kit", 'Request "enhancer polish kit"'],
    ["/api/a//b--c__d", 'Request "a b c d"'],
    ["/api/", "A request"],
    ["/api/-_/", "A request"],
  ])("%s → %s", (route, label) => {
    expect(routeLabel(route)).toBe(label);
  });
});

describe("isQuietRoute", () => {
  it.each<[string, boolean]>([
    ["/api/play", true],
    ["/api/midi/poll", true],
    ["/api/builder/status", true],
    ["/api/handoff/pending/extra", true],
    ["/api/playlist", false],
    ["/api/builder/start", false],
  ])("%s → %s", (route, quiet) => {
    expect(isQuietRoute(route)).toBe(quiet);
  });
});

describe("engineRoute", () => {
  const page = "tessaloom://localhost/index.html";
  it.each<[unknown, string | undefined]>([
    ["http://127.0.0.1:8001/api/generate", "/api/generate"],
    ["http://localhost:8001/api/midi/poll?since=0", "/api/midi/poll"],
    [new URL("http://127.0.0.1:8001/api/scan"), "/api/scan"],
    [new Request("http://127.0.0.1:8001/api/swap-pad", { method: "POST" }), "/api/swap-pad"],
    ["http://127.0.0.1:8001/", undefined],
    ["http://127.0.0.1:1234/api/generate", undefined],
    ["http://localhost:11434/v1/chat/completions", undefined],
    ["http://example.test:8001/api/generate", undefined],
    ["/api/generate", undefined],
    [42, undefined],
  ])("%s", (input, route) => {
    expect(engineRoute(input, ENGINE, page)).toBe(route);
  });
});

describe("answerNotice", () => {
  it.each<[string, string, number, string, string, { title: string; detail?: string } | undefined]>([
    [
      "an error body on 200",
      "/api/generate",
      200,
      "OK",
      '{"status":"error","message":"No sounds in the library"}',
      { title: "Building the kit failed", detail: "No sounds in the library" },
    ],
    ["a cancelled body", "/api/builder/start", 200, "OK", '{"status":"cancelled","success":false}', undefined],
    ["a bare error field", "/api/scan", 200, "OK", '{"error":"Folder not found"}', { title: "Scanning folders failed", detail: "Folder not found" }],
    ["error beside complete", "/api/scan", 200, "OK", '{"status":"complete","error":"x"}', undefined],
    [
      "a plain-text refusal",
      "/api/pick-folder",
      403,
      "Forbidden",
      "Requests to the Tessaloom engine must come from the app",
      { title: "Opening the folder chooser failed", detail: "Requests to the Tessaloom engine must come from the app" },
    ],
    [
      "an empty 500",
      "/api/kit-formats/export",
      500,
      "Internal Server Error",
      "",
      { title: "Exporting the kit failed", detail: "The engine answered 500 Internal Server Error." },
    ],
    ["success false without text", "/api/swap-pad", 200, "OK", '{"success":false}', { title: "Swapping the pad failed" }],
  ])("%s", (_case, route, status, statusText, body, expected) => {
    expect(answerNotice(route, status, statusText, body)).toEqual(expected);
  });
});

describe("installApiErrorReporting", () => {
  let engine: (input: RequestInfo | URL, init?: RequestInit) => Promise<Response>;
  const calls: unknown[] = [];

  beforeAll(() => {
    window.fetch = ((input: RequestInfo | URL, init?: RequestInit) => {
      calls.push(input);
      return engine(input, init);
    }) as typeof fetch;
    installApiErrorReporting(ENGINE);
    installApiErrorReporting(ENGINE);
  });

  beforeEach(() => {
    resetNoticesForTests();
    calls.length = 0;
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  const shown = () => getNoticeState().notices.map(({ title, detail }) => ({ title, detail }));
  const json = (body: unknown, status = 200) =>
    new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json" } });

  it("hands the caller the answer unchanged and reports an error body", async () => {
    const answer = json({ status: "error", message: "No sounds" });
    engine = async () => answer;
    const received = await fetch(`${ENGINE}/api/generate`, { method: "POST" });
    expect(received).toBe(answer);
    expect(await received.json()).toEqual({ status: "error", message: "No sounds" });
    await settle();
    expect(shown()).toEqual([{ title: "Building the kit failed", detail: "No sounds" }]);
  });

  it("never reads a successful answer that is not JSON", async () => {
    const answer = new Response("RIFF....WAVE", { status: 200, headers: { "content-type": "audio/wav" } });
    const clone = vi.spyOn(answer, "clone");
    engine = async () => answer;
    await fetch(`${ENGINE}/api/library/sounds`);
    await settle();
    expect(clone).not.toHaveBeenCalled();
    expect(shown()).toEqual([]);
  });

  it("stays silent for quiet routes whatever the answer", async () => {
    engine = async () => new Response("", { status: 500, statusText: "Internal Server Error" });
    await fetch(`${ENGINE}/api/play?filepath=%2Fx.wav`);
    await fetch(`${ENGINE}/api/midi/poll?since=0`);
    await expect(fetch(`${ENGINE}/api/session/boot-id`)).resolves.toBeInstanceOf(Response);
    await settle();
    expect(shown()).toEqual([]);
  });

  it("leaves requests to other servers alone", async () => {
    engine = async () => json({ status: "error", message: "model missing" }, 500);
    await fetch("http://localhost:11434/v1/chat/completions");
    await settle();
    expect(shown()).toEqual([]);
  });

  it("reports a refused connection once per label and passes the failure on", async () => {
    engine = async () => {
      throw new TypeError("Failed to fetch");
    };
    await expect(fetch(`${ENGINE}/api/generate`)).rejects.toThrow("Failed to fetch");
    await expect(fetch(`${ENGINE}/api/generate`)).rejects.toThrow("Failed to fetch");
    await expect(fetch(`${ENGINE}/api/auto/generate-kit`)).rejects.toThrow("Failed to fetch");
    await expect(fetch(`${ENGINE}/api/scan`)).rejects.toThrow("Failed to fetch");
    expect(shown()).toEqual([
      {
        title: "Can't reach the Tessaloom engine",
        detail: "Building the kit didn't go through. If this keeps happening, quit and reopen the app.",
      },
      {
        title: "Can't reach the Tessaloom engine",
        detail: "Scanning folders didn't go through. If this keeps happening, quit and reopen the app.",
      },
    ]);
  });

  it("stays silent for an aborted request", async () => {
    engine = async () => {
      throw new DOMException("The operation was aborted.", "AbortError");
    };
    await expect(fetch(`${ENGINE}/api/generate`)).rejects.toThrow();
    expect(shown()).toEqual([]);
  });

  it("turns unhandled rejections and script errors into notices, except the expected ones", () => {
    const reject = (reason: unknown) => {
      const event = new Event("unhandledrejection") as PromiseRejectionEvent;
      Object.defineProperty(event, "reason", { value: reason });
      window.dispatchEvent(event);
    };
    reject(new TypeError("Load failed"));
    reject(new DOMException("aborted", "AbortError"));
    reject(new Error("kit is undefined"));
    reject(42);
    window.dispatchEvent(new ErrorEvent("error", { message: "ResizeObserver loop completed with undelivered notifications." }));
    window.dispatchEvent(new ErrorEvent("error", { message: "" }));
    window.dispatchEvent(new ErrorEvent("error", { message: "Uncaught ReferenceError: pad is not defined" }));
    expect(shown()).toEqual([
      { title: "Something went wrong", detail: "kit is undefined" },
      { title: "Something went wrong", detail: "An action failed unexpectedly." },
      { title: "Something went wrong", detail: "Uncaught ReferenceError: pad is not defined" },
    ]);
  });
});
