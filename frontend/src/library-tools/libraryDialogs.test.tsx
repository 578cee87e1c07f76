import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DuplicateDetective } from "./DuplicateDetective";
import { SoundLibraryView } from "./SoundLibraryView";

const API = "http://engine.test";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

type Handler = (url: string, init?: RequestInit) => unknown;

// An engine stand-in: each answer is chosen by the request's path.
function engine(routes: Record<string, Handler>) {
  const calls: { path: string; body?: unknown; method: string }[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init?: RequestInit) => {
      const path = new URL(url).pathname;
      calls.push({ path, method: init?.method ?? "GET", body: init?.body ? JSON.parse(String(init.body)) : undefined });
      const handler = routes[path];
      return new Response(JSON.stringify(handler ? handler(url, init) : {}), { headers: { "content-type": "application/json" } });
    }),
  );
  return calls;
}

const report = (duplicate: Record<string, unknown>) => ({
  status: "ok",
  total_scanned: 2,
  duplicate_groups_count: 1,
  total_duplicates_found: 1,
  groups: [
    {
      group_id: 1,
      match_type: "Exact Binary Match",
      similarity_score: 1,
      original: { filepath: "/k/kick.wav", filename: "kick.wav", category: "Kick", pad_index: 0, duration: 0.3, note: "C", brightness: 900 },
      duplicates: [duplicate],
    },
  ],
});

describe("duplicate detective in kit mode", () => {
  it("scans the kit's pads and hands a morph back for the duplicate's pad", async () => {
    const calls = engine({
      "/api/duplicates/tweak-vibes": () => ({ status: "ok", vibes: [{ id: "vintage_12bit", name: "Vintage 12-Bit", badge: "SP-1200", icon: "Disc" }] }),
      "/api/duplicates/scan-kit": () => report({ filepath: "/k/kick.wav", filename: "kick.wav", category: "Kick", pad_index: 4 }),
      "/api/duplicates/tweak-morph": () => ({
        status: "ok",
        output_path: "/t/kick_Vibe_vintage_12bit.wav",
        filename: "kick_Vibe_vintage_12bit.wav",
        tweak_vibe: "vintage_12bit",
        applied_notes: "12-bit",
        note: "C",
        pitch_hz: 65,
      }),
    });
    vi.spyOn(HTMLMediaElement.prototype, "play").mockResolvedValue(undefined);
    vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => undefined);
    const replaced = vi.fn();
    const refreshed = vi.fn();
    render(
      <DuplicateDetective
        isOpen
        onClose={() => undefined}
        apiBaseUrl={API}
        mode="kit"
        kitSamples={[{ filepath: "/k/kick.wav", name: "Kick" }, { filepath: "/k/kick.wav" }]}
        onKitSampleReplaced={replaced}
        onLibraryRefreshed={refreshed}
      />,
    );
    expect(screen.getByTestId("detective-badge").textContent).toBe("KIT PAD AUDIT");
    await screen.findByText("PAD 5 • DUPLICATE");
    const scan = calls.find((call) => call.path === "/api/duplicates/scan-kit")!;
    expect((scan.body as { samples: { filename: string; pad_index: number }[] }).samples.map((entry) => [entry.filename, entry.pad_index])).toEqual([
      ["Kick", 0],
      ["Pad_2.wav", 1],
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Tweak & Audition" }));
    await screen.findByText("NEW MORPHED VARIATION");
    const morph = calls.find((call) => call.path === "/api/duplicates/tweak-morph")!;
    expect(morph.body).toEqual({ filepath: "/k/kick.wav", tweak_vibe: "vintage_12bit", target_pad: 4 });
    fireEvent.click(screen.getByRole("button", { name: "Apply & Replace Duplicate" }));
    expect(replaced).toHaveBeenCalledWith(4, expect.objectContaining({ pad_index: 4, name: "kick_Vibe_vintage_12bit", dsp_notes: "Morphed • vintage_12bit (12-bit)" }));
    expect(refreshed).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId("resolution").textContent).toBe("Morphed into vintage_12bit");
  });

  it("without pads scans the whole library but still says kit audit; a failed re-scan keeps the answer", async () => {
    let fail = false;
    const calls = engine({
      "/api/duplicates/tweak-vibes": () => ({ status: "ok", vibes: [] }),
      "/api/duplicates/scan-library": () =>
        fail ? { status: "error", detail: "unreadable library" } : report({ filepath: "/k/copy.wav", filename: "copy.wav", category: "Kick" }),
    });
    render(<DuplicateDetective isOpen onClose={() => undefined} apiBaseUrl={API} mode="kit" kitSamples={[]} />);
    expect(screen.getByTestId("detective-badge").textContent).toBe("KIT PAD AUDIT");
    await screen.findByText("DUPLICATE COPY");
    expect(calls.some((call) => call.path === "/api/duplicates/scan-kit")).toBe(false);
    fail = true;
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    fireEvent.click(screen.getByRole("button", { name: "Re-scan" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Re-scan" })).not.toHaveProperty("disabled", true));
    expect(screen.getByText("DUPLICATE COPY")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Keep Both" }));
    expect(screen.getByTestId("resolution").textContent).toBe("Kept as-is");
  });
});

describe("sound library banner", () => {
  it("the first banner's timer also clears a second shown within five seconds", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    engine({
      "/api/library/stats": () => ({ total_sounds: 0 }),
      "/api/library/recatalog-status": () => ({ running: false, processed: 0, total: 0, reclassified: 0 }),
      "/api/library/clear-history": () => ({ status: "success" }),
    });
    render(<SoundLibraryView apiBaseUrl={API} />);
    await screen.findByTestId("library-tiles");
    fireEvent.click(screen.getByRole("button", { name: "Clear Usage History" }));
    await screen.findByText("Usage history cleared — all sounds are fresh again.");
    await act(async () => {
      vi.advanceTimersByTime(3_000);
    });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Clear Usage History" }));
    });
    // The second banner replaces the first; the first one's timer fires two seconds later and clears it.
    expect(screen.queryByTestId("library-banner")).not.toBeNull();
    await act(async () => {
      vi.advanceTimersByTime(2_100);
    });
    expect(screen.queryByTestId("library-banner")).toBeNull();
  });
});
