import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppShell } from "./AppShell";
import { ACTIVE_KIT_SESSION_KEY, SESSION_BOOT_ID_KEY } from "./session";
import type { ShellEventHandler } from "./shell/bridge";

const API = "http://127.0.0.1:8001";

function engineAnswering(bootId: string) {
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => new Response(JSON.stringify({ status: "success", boot_id: bootId }), {
      headers: { "content-type": "application/json" },
    })),
  );
}

function nav(label: string): HTMLElement {
  const sidebar = document.querySelector<HTMLElement>(".studio-sidebar")!;
  return within(sidebar).getByRole("button", { name: new RegExp(`^${label}`) });
}

const title = () => screen.getByTestId("topbar-title").textContent;
const shownSlot = () =>
  [...document.querySelectorAll<HTMLElement>("[data-view-slot]")].filter((slot) => !slot.hidden).map((slot) => slot.dataset.viewSlot);

beforeEach(() => {
  sessionStorage.clear();
  localStorage.clear();
  window.scrollTo = vi.fn() as unknown as typeof window.scrollTo;
  engineAnswering("boot_1");
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  delete window.__TESSALOOM__;
});

describe("the frame", () => {
  it("starts on the start view with every view mounted and only it shown", () => {
    render(<AppShell apiBaseUrl={API} />);
    expect(title()).toBe("Make a kit");
    expect(document.querySelectorAll("[data-view-slot]")).toHaveLength(8);
    expect(shownSlot()).toEqual(["start"]);
    expect(nav("Make a kit").getAttribute("aria-current")).toBe("page");
    expect(nav("Make a kit").dataset.accent).toBe("yellow");
    expect(nav("Quick build").dataset.accent).toBe("red");
  });

  it("switches views from the navigation and scrolls to the top", () => {
    render(<AppShell apiBaseUrl={API} />);
    fireEvent.click(nav("Sound library"));
    expect(title()).toBe("Sound library");
    expect(shownSlot()).toEqual(["library"]);
    expect(nav("Sound library").className).toBe("active");
    expect(nav("Make a kit").getAttribute("aria-current")).toBeNull();
    expect(window.scrollTo).toHaveBeenLastCalledWith(0, 0);
  });

  it("replaces the views with the settings while they are open", () => {
    render(<AppShell apiBaseUrl={API} />);
    fireEvent.click(nav("Studio settings"));
    expect(title()).toBe("Studio settings");
    expect(document.querySelectorAll("[data-view-slot]")).toHaveLength(0);
    expect(document.querySelectorAll("[aria-current]")).toHaveLength(0);
    expect(screen.queryByTestId("kit-format-selector")).toBeNull();
    expect(screen.queryByTestId("midi-bar")).toBeNull();
    expect(screen.getByText("Studio connections & incoming samples")).toBeTruthy();
    fireEvent.click(nav("Inspect a sound"));
    expect(title()).toBe("Inspect a sound");
    expect(screen.getByTestId("kit-format-selector")).toBeTruthy();
  });

  it("gives every new direction a fresh kit generator and keeps Make a kit marked", () => {
    render(<AppShell apiBaseUrl={API} />);
    fireEvent.change(document.getElementById("kit-idea")!, { target: { value: "Dark Drill" } });
    fireEvent.click(screen.getByRole("button", { name: /Find my drums/ }));
    expect(title()).toBe("Build your kit");
    const first = screen.getByTestId("generation-wizard");
    const direction = screen.getByLabelText(/Your kit direction/) as HTMLTextAreaElement;
    expect(direction.value).toContain("My direction: Dark Drill");
    expect(nav("Make a kit").getAttribute("aria-current")).toBe("page");

    fireEvent.click(screen.getByRole("button", { name: /Back to your direction/ }));
    expect(title()).toBe("Make a kit");
    fireEvent.click(screen.getByRole("button", { name: /Find my drums/ }));
    expect(screen.getByTestId("generation-wizard")).not.toBe(first);
  });
});

describe("restoring the active kit", () => {
  const stored = {
    kit_name: "Dusty_Kit",
    output_dir: "/home/me/Music/MPC Expansions/Dusty_Kit",
    selected_samples: [{ filepath: "/a.wav" }, { filepath: "/b.wav" }],
    vibe: "Lo-fi",
  };

  it("shows a kit stored for the same engine in the sidebar and the top bar", async () => {
    sessionStorage.setItem(SESSION_BOOT_ID_KEY, "boot_1");
    sessionStorage.setItem(ACTIVE_KIT_SESSION_KEY, JSON.stringify(stored));
    render(<AppShell apiBaseUrl={API} />);
    await screen.findByText("Kit: Dusty_Kit (2 pads)");
    expect(screen.getByTitle("Return to your generated drum kit in Step 3")).toBeTruthy();
    fireEvent.click(nav("Package a collection"));
    expect((screen.getByTestId("builder-source") as HTMLInputElement).value).toBe(stored.output_dir);
    fireEvent.click(screen.getByRole("button", { name: /Return →/ }));
    expect(title()).toBe("Build your kit");
  });

  it("drops a kit stored for an engine that has restarted", async () => {
    sessionStorage.setItem(SESSION_BOOT_ID_KEY, "boot_0");
    sessionStorage.setItem(ACTIVE_KIT_SESSION_KEY, JSON.stringify(stored));
    render(<AppShell apiBaseUrl={API} />);
    await waitFor(() => expect(sessionStorage.getItem(SESSION_BOOT_ID_KEY)).toBe("boot_1"));
    expect(sessionStorage.getItem(ACTIVE_KIT_SESSION_KEY)).toBeNull();
    expect(screen.queryByText(/^Kit: /)).toBeNull();
  });
});

describe("files dropped onto the window", () => {
  function fakeShell() {
    const handlers = new Map<string, ShellEventHandler>();
    const unlisten = vi.fn();
    window.__TESSALOOM__ = {
      event: {
        listen: async (event: string, handler: ShellEventHandler) => {
          handlers.set(event, handler);
          return unlisten;
        },
      },
    };
    const emit = (event: string, payload: unknown) => act(() => handlers.get(event)?.({ event, payload }));
    return { handlers, emit, unlisten };
  }

  it("opens the sample enhancer with a non-empty drop and ignores an empty one", async () => {
    const shell = fakeShell();
    const { unmount } = render(<AppShell apiBaseUrl={API} />);
    await waitFor(() => expect(shell.handlers.has("native-file-drop")).toBe(true));
    shell.emit("native-file-drop", []);
    expect(title()).toBe("Make a kit");
    shell.emit("native-file-drop", ["/home/me/Drops/kick.wav", "/home/me/Drops/snare.WAV"]);
    expect(title()).toBe("Polish samples");
    // The enhancer loads the dropped files: both are in its queue.
    expect(screen.getByTestId("batch-queue").textContent).toContain("snare.WAV");
    unmount();
    expect(shell.unlisten).toHaveBeenCalled();
  });

  it("does nothing without the shell's bridge", () => {
    render(<AppShell apiBaseUrl={API} />);
    expect(title()).toBe("Make a kit");
  });
});
