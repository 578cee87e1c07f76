import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppShell } from "./AppShell";
import { getNoticeState, resetNoticesForTests } from "./notices";

const API = "http://127.0.0.1:8001";

type ModelServers = Record<string, string[] | "hang" | undefined>;

function json(body: unknown): Response {
  return new Response(JSON.stringify(body), { headers: { "content-type": "application/json" } });
}

// The engine as the page sees it: boot id, and a model route that answers for the servers given
// (by base address), failing like the engine for every other address.
function engineWith(servers: ModelServers) {
  const asked: string[] = [];
  const fetchMock = vi.fn((input: RequestInfo | URL, init?: RequestInit) => {
    const url = String(input);
    if (url.endsWith("/api/models")) {
      const baseUrl = JSON.parse(String(init?.body)).base_url as string;
      asked.push(baseUrl);
      const models = servers[baseUrl];
      if (models === "hang") {
        return new Promise<Response>((_resolve, reject) =>
          init?.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))),
        );
      }
      return Promise.resolve(
        models
          ? json({ status: "success", models })
          : json({ status: "error", message: `Request to ${baseUrl}/api/tags failed: Couldn't connect to server` }),
      );
    }
    return Promise.resolve(json({ status: "success", boot_id: "boot_1" }));
  });
  vi.stubGlobal("fetch", fetchMock);
  return asked;
}

const topbarStatus = () => document.querySelector(".engine-status")!.textContent;

function openSettings() {
  fireEvent.click(screen.getByRole("button", { name: "AI setup" }));
}

beforeEach(() => {
  sessionStorage.clear();
  localStorage.clear();
  resetNoticesForTests();
  window.scrollTo = vi.fn() as unknown as typeof window.scrollTo;
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("the start-up search", () => {
  it("connects to Ollama without any user action and never asks LM Studio", async () => {
    const asked = engineWith({ "http://localhost:11434/v1": ["mistral", "llama3:latest"] });
    render(<AppShell apiBaseUrl={API} />);
    await waitFor(() => expect(topbarStatus()).toBe("AI connected"));
    expect(asked).toEqual(["http://localhost:11434/v1"]);
    fireEvent.click(screen.getByRole("button", { name: "AI connected" }));
    expect(screen.getByTestId("llm-connection-status").textContent).toBe("Connected to Ollama! Found 2 models.");
    expect((screen.getByLabelText("Select Model") as HTMLSelectElement).value).toBe("llama3:latest");
  });

  it("settles on LM Studio's address and first model when only LM Studio runs", async () => {
    const asked = engineWith({ "http://localhost:1234/v1": ["qwen2.5-7b-instruct", "phi-3"] });
    render(<AppShell apiBaseUrl={API} />);
    await waitFor(() => expect(topbarStatus()).toBe("AI connected"));
    expect(asked).toEqual(["http://localhost:11434/v1", "http://localhost:1234/v1"]);
    fireEvent.click(screen.getByRole("button", { name: "AI connected" }));
    expect((screen.getByLabelText("Local LLM API Base URL") as HTMLInputElement).value).toBe("http://localhost:1234/v1");
    expect((screen.getByLabelText("Select Model") as HTMLSelectElement).value).toBe("qwen2.5-7b-instruct");
    expect(screen.getByTestId("llm-connection-status").textContent).toBe("Connected to LM Studio! Found 2 models.");
    expect(screen.getByRole("button", { name: "LM Studio (1234)" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("stays idle and quiet when neither server runs", async () => {
    const asked = engineWith({});
    render(<AppShell apiBaseUrl={API} />);
    await waitFor(() => expect(asked).toHaveLength(2));
    await act(async () => undefined);
    expect(topbarStatus()).toBe("AI setup");
    openSettings();
    expect(screen.queryByTestId("llm-connection-status")).toBeNull();
    expect((screen.getByLabelText("Select Model") as HTMLInputElement).placeholder).toBe("e.g. llama3:latest");
    expect(getNoticeState().notices).toEqual([]);
  });

  it("does not overwrite what the user tested meanwhile", async () => {
    vi.useFakeTimers();
    engineWith({ "http://localhost:11434/v1": "hang", "http://localhost:1234/v1": ["lm-model"], "http://127.0.0.1:9/v1": ["mine"] });
    render(<AppShell apiBaseUrl={API} />);
    openSettings();
    fireEvent.change(screen.getByLabelText("Local LLM API Base URL"), { target: { value: "http://127.0.0.1:9/v1" } });
    fireEvent.click(screen.getByRole("button", { name: "Test" }));
    await act(async () => vi.advanceTimersByTimeAsync(6_000));
    expect(screen.getByTestId("llm-connection-status").textContent).toBe("Connected! Found 1 model(s).");
    expect((screen.getByLabelText("Local LLM API Base URL") as HTMLInputElement).value).toBe("http://127.0.0.1:9/v1");
    expect((screen.getByLabelText("Select Model") as HTMLSelectElement).value).toBe("mine");
  });
});

describe("the settings panel", () => {
  it("tests the typed address, shows the spinner state and the engine's failure text", async () => {
    const asked = engineWith({});
    render(<AppShell apiBaseUrl={API} />);
    await waitFor(() => expect(asked).toHaveLength(2));
    openSettings();
    fireEvent.change(screen.getByLabelText("Local LLM API Base URL"), { target: { value: "http://127.0.0.1:5999/v1" } });
    // Editing the address tests nothing.
    expect(asked).toHaveLength(2);
    fireEvent.click(screen.getByRole("button", { name: "Test" }));
    expect((screen.getByRole("button", { name: "Test" }) as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() => expect(screen.getByTestId("llm-connection-status").dataset.status).toBe("error"));
    expect(asked[2]).toBe("http://127.0.0.1:5999/v1");
    expect(screen.getByTestId("llm-connection-status").textContent).toBe(
      "Request to http://127.0.0.1:5999/v1/api/tags failed: Couldn't connect to server",
    );
    expect((screen.getByRole("button", { name: "Test" }) as HTMLButtonElement).disabled).toBe(false);
    expect(topbarStatus()).toBe("AI setup");
    expect(getNoticeState().notices).toEqual([]);
  });

  it("LM Studio's preset selects the first listed model when local-model is not listed", async () => {
    const asked = engineWith({});
    render(<AppShell apiBaseUrl={API} />);
    await waitFor(() => expect(asked).toHaveLength(2));
    openSettings();
    engineWith({ "http://localhost:1234/v1": ["qwen", "gemma"] });
    fireEvent.click(screen.getByRole("button", { name: "LM Studio (1234)" }));
    expect((screen.getByLabelText("Local LLM API Base URL") as HTMLInputElement).value).toBe("http://localhost:1234/v1");
    await waitFor(() => expect(screen.getByTestId("llm-connection-status").textContent).toBe("Connected! Found 2 model(s)."));
    expect((screen.getByLabelText("Select Model") as HTMLSelectElement).value).toBe("qwen");
    expect(topbarStatus()).toBe("AI connected");
  });

  it("keeps the settings when the panel closes and opens again", async () => {
    const asked = engineWith({});
    render(<AppShell apiBaseUrl={API} />);
    await waitFor(() => expect(asked).toHaveLength(2));
    openSettings();
    fireEvent.change(screen.getByLabelText("Select Model"), { target: { value: "my-model:7b" } });
    fireEvent.click(screen.getByRole("button", { name: /^Sound library/ }));
    openSettings();
    expect((screen.getByLabelText("Select Model") as HTMLInputElement).value).toBe("my-model:7b");
    expect(screen.getByRole("img", { name: "App Icon" })).toBeTruthy();
  });
});
