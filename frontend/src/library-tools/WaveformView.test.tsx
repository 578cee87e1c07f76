import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { WaveformView } from "./WaveformView";
import { CANVAS_WIDTH, drawWaveform, type DrawingContext, type WaveformData } from "./waveformDrawing";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const record = (overrides: Partial<WaveformData> = {}): WaveformData => ({
  points: [0.5, 1],
  transients: [0, 1],
  duration_sec: 0.5,
  peak_db: -1.04,
  rms_db: -12.26,
  detected_mud_hz: 312.4,
  sample_rate: 44100,
  channels: 1,
  ...overrides,
});

// A context that records what is drawn.
function recorder() {
  const calls: [string, ...unknown[]][] = [];
  const ctx = {
    fillStyle: "" as unknown,
    strokeStyle: "" as unknown,
    lineWidth: 0,
    shadowBlur: 0,
    shadowColor: "",
    fillRect: (...args: number[]) => calls.push(["fillRect", ctx.fillStyle, ...args]),
    beginPath: () => undefined,
    moveTo: (x: number, y: number) => calls.push(["moveTo", ctx.strokeStyle, x, y]),
    lineTo: (x: number, y: number) => calls.push(["lineTo", ctx.strokeStyle, x, y]),
    stroke: () => undefined,
    arc: (x: number, y: number, r: number) => calls.push(["arc", x, y, r]),
    fill: () => undefined,
    createLinearGradient: () => ({ addColorStop: () => undefined, kind: "gradient" }),
  };
  return { ctx: ctx as unknown as DrawingContext, calls };
}

describe("waveform drawing", () => {
  it("no record: background, grid every 30 px and the middle line only", () => {
    const { ctx, calls } = recorder();
    drawWaveform(ctx, 130, record({ points: [] }), 0, "#76c7a2");
    expect(calls[0]).toEqual(["fillRect", "#18130f", 0, 0, CANVAS_WIDTH, 130]);
    expect(calls.filter((call) => call[0] === "fillRect")).toHaveLength(1);
    expect(calls.filter((call) => call[0] === "moveTo")).toHaveLength(CANVAS_WIDTH / 30 + 2);
  });

  it("bars fill their share of the width; transients at t × 720, the last on the right edge; the playhead", () => {
    const { ctx, calls } = recorder();
    drawWaveform(ctx, 130, record(), 0.25, "#76c7a2");
    const bars = calls.filter((call) => call[0] === "fillRect").slice(1);
    // Half-height = point × (65 − 8).
    expect(bars).toEqual([
      ["fillRect", expect.anything(), 0, 65 - 28.5, 359.5, 57],
      ["fillRect", expect.anything(), 360, 65 - 57, 359.5, 114],
    ]);
    const transientLines = calls.filter((call) => call[0] === "moveTo" && call[1] === "#69a8f5");
    expect(transientLines).toEqual([
      ["moveTo", "#69a8f5", 0, 4],
      ["moveTo", "#69a8f5", 720, 4],
    ]);
    expect(calls.filter((call) => call[0] === "moveTo" && call[1] === "#f2cb58")).toEqual([["moveTo", "#f2cb58", 180, 0]]);
  });
});

describe("waveform inspector", () => {
  // jsdom draws nothing; the drawing itself is tested above.
  beforeEach(() => {
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
  });

  it("switching files quickly shows only the second file's waveform, whatever order the answers come in", async () => {
    const pending = new Map<string, (response: Response) => void>();
    vi.stubGlobal(
      "fetch",
      vi.fn((_url: string, init: RequestInit) => {
        const { filepath } = JSON.parse(String(init.body)) as { filepath: string };
        return new Promise<Response>((resolve) => pending.set(filepath, resolve));
      }),
    );
    const answer = (path: string, duration: number) =>
      act(async () => {
        pending.get(path)!(new Response(JSON.stringify({ status: "success", data: record({ duration_sec: duration }) })));
      });
    const { rerender } = render(<WaveformView filepath="/a.wav" />);
    rerender(<WaveformView filepath="/b.wav" />);
    await waitFor(() => expect(pending.size).toBe(2));
    await answer("/b.wav", 2);
    await answer("/a.wav", 1);
    await waitFor(() => expect(screen.getByTestId("waveform-figures").textContent).toContain("Duration: 2.00s"));
    expect(screen.getByTestId("waveform-figures").textContent).toBe("Duration: 2.00sPeak: -1.0 dBFSRMS: -12.3 dBFSNotch: 312 Hz");
    expect(screen.getByTestId("waveform-format").textContent).toBe("44100 Hz • Mono");
  });

  it("an engine failure shows its message; without a file nothing is asked", async () => {
    const fetchMock = vi.fn(async () => new Response(JSON.stringify({ status: "error", message: "Can't read /x.wav: bad" })));
    vi.stubGlobal("fetch", fetchMock);
    const { rerender } = render(<WaveformView filepath="/x.wav" />);
    await waitFor(() => expect(screen.getByTestId("waveform-error").textContent).toBe("Can't read /x.wav: bad"));
    rerender(<WaveformView filepath={null} />);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId("waveform-format").textContent).toBe("Ready");
  });
});
