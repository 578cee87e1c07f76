import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  centredSquare,
  displayScale,
  dragSquare,
  largestSide,
  minimumSide,
  needsCrop,
  nudgeSquare,
  nudgeStep,
  placeSquare,
  requestCrop,
  requestFileCrop,
  resizeSquare,
  squareForPointerDown,
  subscribeCropRequests,
  type CropRequest,
} from "./crop";

describe("square arithmetic", () => {
  it("starts a 3000 × 2000 image with the largest centred square", () => {
    expect(centredSquare(3000, 2000)).toEqual({ x: 500, y: 0, size: 2000 });
    expect(minimumSide(3000, 2000)).toBe(400);
    expect(largestSide(3000, 2000)).toBe(2000);
    expect(nudgeStep(3000, 2000, false)).toBe(20);
    expect(nudgeStep(3000, 2000, true)).toBe(200);
  });

  it.each<[number, number, number]>([
    [3, 8, 1], // 20 % of 3 rounds to 1
    [2, 9, 1], // and never below one pixel
    [1, 5, 1],
    [1003, 1500, 201],
  ])("minimum side of %i × %i is %i", (w, h, side) => {
    expect(minimumSide(w, h)).toBe(side);
  });

  it("never nudges by less than a pixel", () => {
    expect(nudgeStep(40, 90, false)).toBe(1);
  });

  it.each<[number, number, boolean]>([
    [1000, 1000, false],
    [1000, 999, false],
    [999, 1000, false],
    [1000, 998, true],
    [0, 500, false],
    [500, 0, false],
  ])("%i × %i needs a choice: %s", (w, h, expected) => {
    expect(needsCrop(w, h)).toBe(expected);
  });

  it("rounds the centred square of an odd margin", () => {
    expect(centredSquare(1001, 500)).toEqual({ x: 251, y: 0, size: 500 });
  });

  it("clamps then rounds a placed square, keeping its side", () => {
    expect(placeSquare(3000, 2000, -50, 10, 2000)).toEqual({ x: 0, y: 0, size: 2000 });
    expect(placeSquare(3000, 2000, 1200.6, 0, 2000)).toEqual({ x: 1000, y: 0, size: 2000 });
    expect(placeSquare(3000, 2000, 700.4, 300.5, 1000)).toEqual({ x: 700, y: 301, size: 1000 });
  });

  it("keeps the square for a pointer inside it, edges included, and centres it on one outside", () => {
    const square = { x: 500, y: 0, size: 1000 };
    expect(squareForPointerDown(3000, 2000, square, 1500, 1000)).toBe(square);
    expect(squareForPointerDown(3000, 2000, square, 500, 0)).toBe(square);
    expect(squareForPointerDown(3000, 2000, square, 2200, 1200)).toEqual({ x: 1700, y: 700, size: 1000 });
    // Clamped so that the square stays inside the image.
    expect(squareForPointerDown(3000, 2000, square, 2990, 1990)).toEqual({ x: 2000, y: 1000, size: 1000 });
    expect(squareForPointerDown(3000, 2000, square, 1600, 100)).toEqual({ x: 1100, y: 0, size: 1000 });
  });

  it("drags by the pointer's travel divided by the display scale", () => {
    const start = { x: 500, y: 0, size: 1000 };
    expect(dragSquare(3000, 2000, start, 30, 45, 0.15)).toEqual({ x: 700, y: 300, size: 1000 });
    expect(dragSquare(3000, 2000, start, -999, -999, 0.15)).toEqual({ x: 0, y: 0, size: 1000 });
  });

  it("nudges by steps and stops at the edges", () => {
    const square = { x: 500, y: 0, size: 2000 };
    expect(nudgeSquare(3000, 2000, square, 1, 0, false)).toEqual({ x: 520, y: 0, size: 2000 });
    expect(nudgeSquare(3000, 2000, square, -1, 0, true)).toEqual({ x: 300, y: 0, size: 2000 });
    expect(nudgeSquare(3000, 2000, { x: 950, y: 0, size: 2000 }, 1, 0, true)).toEqual({ x: 1000, y: 0, size: 2000 });
    expect(nudgeSquare(3000, 2000, square, 0, -1, false)).toEqual(square);
  });

  it("keeps the centre when shrinking to the minimum and growing again away from the edges", () => {
    const start = { x: 500, y: 0, size: 2000 };
    const small = resizeSquare(3000, 2000, start, 400);
    expect(small).toEqual({ x: 1300, y: 800, size: 400 });
    expect(resizeSquare(3000, 2000, small, 2000)).toEqual(start);
  });

  it("lets the edge move the centre when growing a square that sits near it", () => {
    const corner = { x: 0, y: 0, size: 400 };
    expect(resizeSquare(3000, 2000, corner, 1000)).toEqual({ x: 0, y: 0, size: 1000 });
  });

  it.each<[number, number, number, number, number]>([
    [3000, 2000, 1280, 850, 560 / 3000],
    [400, 300, 1280, 850, 1.4],
    [800, 1600, 1280, 850, 520 / 1600],
    [3000, 2000, 200, 400, 160 / 3000],
  ])("display scale of %i × %i in a %i × %i window", (w, h, ww, wh, expected) => {
    expect(displayScale(w, h, ww, wh)).toBeCloseTo(expected, 12);
  });
});

// jsdom loads no images, so the image element is replaced by one that the test settles by hand.
class FakeImage {
  static last: FakeImage | undefined;
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  naturalWidth = 0;
  naturalHeight = 0;
  src = "";
  constructor() {
    FakeImage.last = this;
  }
  load(width: number, height: number) {
    this.naturalWidth = width;
    this.naturalHeight = height;
    this.onload?.();
  }
}

describe("requestCrop", () => {
  let shown: (CropRequest | null)[];
  let endHost: () => void;

  beforeEach(() => {
    vi.useFakeTimers();
    vi.stubGlobal("Image", FakeImage);
    shown = [];
    endHost = subscribeCropRequests((request) => shown.push(request));
  });

  afterEach(() => {
    endHost();
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it("answers nothing for an image square within a pixel, without a dialog", async () => {
    const answer = requestCrop("blob:a", "cover.png");
    FakeImage.last!.load(1000, 999);
    await expect(answer).resolves.toBeUndefined();
    expect(shown).toEqual([]);
  });

  it("opens the dialog for 1000 × 998 and answers the choice once, closing the dialog", async () => {
    const answer = requestCrop("blob:b", "cover.png");
    FakeImage.last!.load(1000, 998);
    expect(shown).toHaveLength(1);
    const request = shown[0]!;
    expect([request.src, request.name, request.width, request.height]).toEqual(["blob:b", "cover.png", 1000, 998]);
    request.resolve({ x: 1, y: 0, size: 998 });
    request.resolve(null);
    await expect(answer).resolves.toEqual({ x: 1, y: 0, size: 998 });
    expect(shown).toEqual([request, null]);
  });

  it("answers a cancellation as null, not nothing", async () => {
    const answer = requestCrop("blob:c");
    FakeImage.last!.load(3000, 2000);
    shown[0]!.resolve(null);
    await expect(answer).resolves.toBeNull();
  });

  it("shows a picked file from an object address and gives the address back once answered", async () => {
    const created: string[] = [];
    const revoked: string[] = [];
    vi.stubGlobal("URL", {
      createObjectURL: () => {
        created.push("blob:picked");
        return "blob:picked";
      },
      revokeObjectURL: (address: string) => revoked.push(address),
    });
    const answer = requestFileCrop(new File(["x"], "photo.png"));
    await Promise.resolve();
    FakeImage.last!.load(3000, 2000);
    expect([shown[0]!.src, shown[0]!.name]).toEqual(["blob:picked", "photo.png"]);
    expect(revoked).toEqual([]);
    shown[0]!.resolve(null);
    await expect(answer).resolves.toBeNull();
    expect([created, revoked]).toEqual([["blob:picked"], ["blob:picked"]]);
  });

  it("answers nothing for an image that fails, never loads, or has no size", async () => {
    const failed = requestCrop("blob:d");
    FakeImage.last!.onerror?.();
    await expect(failed).resolves.toBeUndefined();

    const slow = requestCrop("blob:e");
    const image = FakeImage.last!;
    vi.advanceTimersByTime(14_999);
    let settled = false;
    void slow.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    vi.advanceTimersByTime(1);
    await expect(slow).resolves.toBeUndefined();
    // A late load after the time-out opens nothing.
    image.load(3000, 2000);
    expect(shown).toEqual([]);

    const empty = requestCrop("blob:f");
    FakeImage.last!.load(0, 0);
    await expect(empty).resolves.toBeUndefined();
  });

  it("answers nothing when no host is registered, and a stale unsubscribe keeps the newer host", async () => {
    const second: (CropRequest | null)[] = [];
    const endSecond = subscribeCropRequests((request) => second.push(request));
    endHost();
    const answer = requestCrop("blob:g");
    FakeImage.last!.load(3000, 2000);
    expect(second).toHaveLength(1);
    second[0]!.resolve(null);
    await expect(answer).resolves.toBeNull();

    endSecond();
    const orphan = requestCrop("blob:h");
    FakeImage.last!.load(3000, 2000);
    await expect(orphan).resolves.toBeUndefined();
  });
});
