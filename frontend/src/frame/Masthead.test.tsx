import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Masthead } from "./Masthead";

const API = "http://127.0.0.1:8001";

function json(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json" } });
}

function renderMasthead(overrides: Partial<Parameters<typeof Masthead>[0]> = {}) {
  const props = {
    connected: false,
    apiBaseUrl: API,
    onHome: vi.fn(),
    onSettings: vi.fn(),
    onVisibilityChange: vi.fn(),
    ...overrides,
  };
  render(<Masthead {...props} />);
  return props;
}

const hub = () => document.querySelector<HTMLDialogElement>(".studio-hub-dialog")!;

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal("fetch", vi.fn(async () => json({ skills: [1, 2, 3, 4, 5, 6], tools: new Array(16).fill({}) })));
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  delete window.__TESSALOOM__;
});

describe("the masthead", () => {
  it("hides itself after three seconds once, and the pill brings it back", async () => {
    const props = renderMasthead();
    expect(screen.queryByTitle("Show Corvane Header & Updates")).toBeNull();
    await act(async () => vi.advanceTimersByTimeAsync(3_000));
    expect(props.onVisibilityChange).toHaveBeenLastCalledWith(false);
    fireEvent.click(screen.getByTitle("Show Corvane Header & Updates"));
    expect(props.onVisibilityChange).toHaveBeenLastCalledWith(true);
    expect(screen.queryByTitle("Show Corvane Header & Updates")).toBeNull();
    await act(async () => vi.advanceTimersByTimeAsync(10_000));
    expect(props.onVisibilityChange).toHaveBeenCalledTimes(2);
    fireEvent.click(screen.getByTitle("Hide Header (Maximize screen space)"));
    expect(props.onVisibilityChange).toHaveBeenLastCalledWith(false);
  });

  it("names the hub button after the connection and goes home from the product mark", () => {
    const props = renderMasthead({ connected: true });
    expect(screen.getByRole("button", { name: "Studio hub, AI connected" }).querySelector(".module-dot.connected")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Tessaloom home" }));
    expect(props.onHome).toHaveBeenCalled();
    cleanup();
    renderMasthead({ connected: false });
    expect(screen.getByRole("button", { name: "Studio hub, AI setup needed" })).toBeTruthy();
  });
});

describe("the studio hub", () => {
  it("shows About with the version and the agent capabilities", async () => {
    renderMasthead({ connected: true });
    fireEvent.click(screen.getByRole("button", { name: /Studio hub/ }));
    await act(async () => vi.advanceTimersByTimeAsync(0));
    expect(hub().open).toBe(true);
    const dialog = within(hub());
    expect(dialog.getByRole("heading").textContent).toBe("Your drums. Your direction.");
    expect(dialog.getByRole("button", { name: "About" }).getAttribute("aria-pressed")).toBe("true");
    expect(hub().querySelector(".hub-status")!.textContent).toContain(" Version 3.10.0");
    expect(dialog.getByRole("button", { name: "AI connected" })).toBeTruthy();
    expect(hub().querySelector(".hub-capabilities")!.textContent).toBe(
      "6 embedded skills · 16 connected app tools · 16 kit destinations",
    );
    expect(vi.mocked(fetch).mock.calls[0][0]).toBe("http://127.0.0.1:8001/api/agent/capabilities");
  });

  it.each([
    ["an answer without lists reads 0 and 0", async () => json({ status: "error", message: "Not available yet" }), "0 embedded skills · 0 connected app tools · 16 kit destinations"],
    ["an HTTP error shows no line", async () => json({}, 500), null],
    ["a failed request shows no line", async () => Promise.reject(new TypeError("Failed to fetch")), null],
  ])("%s", async (_name, answer, line) => {
    vi.stubGlobal("fetch", vi.fn(answer));
    renderMasthead();
    fireEvent.click(screen.getByTitle("About Corvane"));
    await act(async () => vi.advanceTimersByTimeAsync(0));
    expect(hub().querySelector(".hub-capabilities")?.textContent ?? null).toBe(line);
  });

  it("sends the user to settings from About", () => {
    const props = renderMasthead();
    fireEvent.click(screen.getByRole("button", { name: /Studio hub/ }));
    fireEvent.click(within(hub()).getByRole("button", { name: "Set up your AI" }));
    expect(props.onSettings).toHaveBeenCalled();
    expect(hub().open).toBe(false);
  });

  it("shows Updates outside the desktop app with no buttons", () => {
    renderMasthead();
    fireEvent.click(screen.getByRole("button", { name: /CHECK FOR UPDATES/ }));
    const dialog = within(hub());
    expect(dialog.getByRole("heading").textContent).toBe("Keep your studio current.");
    expect(hub().querySelector(".hub-version")!.textContent).toBe("Installed version3.10.0");
    const panel = dialog.getByRole("status");
    expect(panel.className).toBe("hub-notice");
    expect(panel.textContent).toBe(
      "Automatic updates are not configured for this release.Updates require the desktop app.",
    );
    expect(panel.querySelectorAll("button")).toHaveLength(0);
    fireEvent.click(dialog.getByRole("button", { name: "Close studio hub" }));
    expect(hub().open).toBe(false);
  });

  it("closes on a click on its backdrop", () => {
    renderMasthead();
    fireEvent.click(screen.getByRole("button", { name: /Studio hub/ }));
    fireEvent.click(hub().querySelector(".hub-body")!);
    expect(hub().open).toBe(true);
    fireEvent.click(hub());
    expect(hub().open).toBe(false);
  });

  it("keeps the update timers running across opening and closing the hub", async () => {
    const check = vi.fn(async () => null);
    window.__TESSALOOM__ = { updater: { configured: true, check, downloadAndInstall: vi.fn() } };
    renderMasthead();
    await act(async () => vi.advanceTimersByTimeAsync(10_000));
    fireEvent.click(screen.getByRole("button", { name: /CHECK FOR UPDATES/ }));
    expect(within(hub()).getByRole("status").textContent).toBe("Ready to check for updates.Check now");
    fireEvent.click(within(hub()).getByRole("button", { name: "Close studio hub" }));
    fireEvent.click(screen.getByRole("button", { name: /CHECK FOR UPDATES/ }));
    await act(async () => vi.advanceTimersByTimeAsync(5_000));
    expect(check).toHaveBeenCalledTimes(1);
    expect(within(hub()).getByRole("status").textContent).toBe("You are up to date.Check now");
    fireEvent.click(within(hub()).getByRole("button", { name: "Check now" }));
    await act(async () => vi.advanceTimersByTimeAsync(0));
    expect(check).toHaveBeenCalledTimes(2);
  });
});
