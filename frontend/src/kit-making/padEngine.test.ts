import { afterEach, describe, expect, it, vi } from "vitest";
import {
  AUDIO_SUSPENDED_MESSAGE,
  MAX_CUTOFF_HZ,
  MIN_CUTOFF_HZ,
  PadEngine,
  articulationsFor,
  defaultArticulation,
  defaultPlayProfile,
  noteRepeatRate,
  playProfile,
  pointerExpression,
  quadrantArticulationName,
  quadrantExpression,
  randomArticulation,
  resolveArticulation,
  voiceSettings,
  type AudioContextLike,
} from "./padEngine";

// ---- A stub audio graph that records what the engine asks of it ----

class Param {
  value: number;
  events: [string, number, number?][] = [];
  constructor(value = 0) {
    this.value = value;
  }
  setValueAtTime(value: number, at: number) {
    this.events.push(["set", value, at]);
  }
  linearRampToValueAtTime(value: number, at: number) {
    this.events.push(["ramp", value, at]);
  }
  cancelScheduledValues(at: number) {
    this.events.push(["cancel", at]);
  }
}

class Source {
  buffer: unknown;
  playbackRate = new Param(1);
  started = false;
  stoppedAt: number | undefined;
  onended: (() => void) | null = null;
  connect() {}
  start() {
    this.started = true;
  }
  stop(at = 0) {
    this.stoppedAt = at;
  }
}

class StubContext implements AudioContextLike {
  currentTime = 10;
  state = "running";
  destination = {};
  sources: Source[] = [];
  filters: { type: string; frequency: Param; Q: Param; connect(): void }[] = [];
  gains: { gain: Param; connect(): void }[] = [];
  decoded = 0;
  async resume() {}
  async decodeAudioData(data: ArrayBuffer) {
    this.decoded += 1;
    const length = data.byteLength;
    return { length, numberOfChannels: 1, duration: 1 } as unknown as AudioBuffer;
  }
  createBufferSource() {
    const source = new Source();
    this.sources.push(source);
    return source as unknown as AudioBufferSourceNode;
  }
  createBiquadFilter() {
    const filter = { type: "", frequency: new Param(), Q: new Param(), connect() {} };
    this.filters.push(filter);
    return filter as unknown as BiquadFilterNode;
  }
  createGain() {
    const gain = { gain: new Param(1), connect() {} };
    this.gains.push(gain);
    return gain as unknown as GainNode;
  }
}

function engineWith(options: { bytes?: number; fail?: Set<string>; limit?: number } = {}) {
  const ctx = new StubContext();
  const fetched: string[] = [];
  const fetchStub = vi.fn(async (url: string) => {
    fetched.push(url);
    const path = decodeURIComponent(url.split("filepath=")[1]);
    if (options.fail?.has(path)) return new Response("gone", { status: 404 });
    return new Response(new Uint8Array(options.bytes ?? 8));
  });
  const engine = new PadEngine({ createContext: () => ctx, fetch: fetchStub as unknown as typeof fetch, cacheLimitBytes: options.limit });
  return { engine, ctx, fetched };
}

afterEach(() => {
  vi.useRealTimers();
});

describe("profiles and articulations", () => {
  it.each([
    ["Kick", null, { brightBias: -0.15, dynamics: 0.55, pitchByX: 0, repeatBias: 0.5 }],
    ["Cymbal", null, defaultPlayProfile],
    ["kick", null, defaultPlayProfile], // exact and case-sensitive
    ["Percussion", "Big SHAKER", { brightBias: 0.28, dynamics: 0.6, pitchByX: 3, repeatBias: 2 }],
    ["Percussion", "conga", { brightBias: 0.05, dynamics: 0.75, pitchByX: 5, repeatBias: 1.25 }],
    ["Snare", "rimshot", { brightBias: 0.1, dynamics: 0.9, pitchByX: 0, repeatBias: 1 }],
    ["Percussion", "tambourine shaker", { brightBias: 0.28, dynamics: 0.6, pitchByX: 3, repeatBias: 2 }],
  ] as const)("playProfile(%s, %s)", (category, perc, profile) => {
    expect(playProfile(category, perc)).toEqual(profile);
  });

  it.each([
    ["Kick", null, ["Punch", "Sub Boom", "Tight", "Off"]],
    ["Clap", null, ["Hit", "Roll", "Off"]],
    ["FX", null, ["Hit", "Roll", "Off"]],
    ["Percussion", "bongo", ["Hi Tone", "Lo Tone", "Rim", "Off"]],
    ["Kick", "tom", ["Tom Hit", "Roll", "Off"]],
  ] as const)("articulationsFor(%s, %s)", (category, perc, names) => {
    expect(articulationsFor(category, perc).map((entry) => entry.name)).toEqual(names);
  });

  it("resolves names", () => {
    for (const raw of [undefined, "Off", "None", "Raw"]) expect(resolveArticulation("Kick", null, raw)).toEqual({ profile: defaultPlayProfile, pitch: 0 });
    expect(resolveArticulation("Snare", null, "Rimshot")).toEqual({
      profile: { brightBias: 0.2, dynamics: 0.85, pitchByX: 0, repeatBias: 1 },
      pitch: 2,
    });
    expect(resolveArticulation("Snare", null, "Unknown")).toEqual({
      profile: { brightBias: 0.1, dynamics: 0.9, pitchByX: 0, repeatBias: 1 },
      pitch: 0,
    });
    expect(defaultArticulation("Hihat")).toBe("Closed Tick");
    expect(randomArticulation("Kick", null, () => 0.99)).toBe("Off");
  });

  it.each([
    [2, "Ghost Roll", { velocity: 0.55, filter: 0.45, pitch: -2 }],
    [0, undefined, { velocity: 0.85, filter: 0.75, pitch: 0 }],
    [5, undefined, { velocity: 0.95, filter: 1, pitch: 2 }],
    [1, "Rimshot", { velocity: 1, filter: 0.95, pitch: 4 }],
    [1, "Rim", { velocity: 0.9, filter: 1, pitch: 2 }],
    [3, "Sub Boom", { velocity: 0.9, filter: 0.6, pitch: -3 }],
    [3, "Off", { velocity: 0.85, filter: 1, pitch: 0 }],
    [3, "Tom Hit", { velocity: 1, filter: 0.95, pitch: 4 }],
    [2, "Pluck", { velocity: 0.55, filter: 0.45, pitch: -2 }],
  ] as const)("quadrantExpression(%i, %s)", (quadrant, name, expression) => {
    expect(quadrantExpression(quadrant, name)).toEqual(expression);
  });

  it("quadrant names, raw expression and pointer expression", () => {
    expect([0, 1, 2, 3, 4].map(quadrantArticulationName)).toEqual(["Body", "Open", "Ghost", "Accent", "Body"]);
    expect(quadrantExpression(2, "Ghost", false)).toEqual({ velocity: 0.85, filter: 1, pitch: 0 });
    const pad = { getBoundingClientRect: () => ({ left: 100, top: 50, width: 200, height: 100 }) };
    expect(pointerExpression({ clientX: 150, clientY: 125 }, pad, true)).toEqual({ velocity: 0.75, filter: 0.25, pitch: 0 });
    expect(pointerExpression({ clientX: 999, clientY: 0 }, pad, true)).toEqual({ velocity: 0, filter: 1, pitch: 0 });
    expect(pointerExpression({ clientX: 150, clientY: 125 }, pad, false)).toEqual({ velocity: 0.85, filter: 1, pitch: 0 });
    expect(pointerExpression({ clientX: 150, clientY: 125 }, pad, true, false)).toEqual({ velocity: 0.85, filter: 1, pitch: 0 });
  });

  it.each([
    [90, 0, 0],
    [90, -1, 0],
    [90, 4, 6],
    [120, 6, 12],
  ])("noteRepeatRate(%i, %i) = %d", (bpm, multiplier, rate) => {
    expect(noteRepeatRate(bpm, multiplier)).toBe(rate);
  });
});

describe("voice formulas", () => {
  const kick = playProfile("Kick");
  it.each([
    [{ velocity: 0, filter: 1 }, kick, 0.45],
    [{ velocity: 1, filter: 1 }, kick, 1],
    [{ velocity: 0.5, filter: 1 }, defaultPlayProfile, 1 - 0.78 + 0.78 * 0.25],
  ])("gain of %j", (expression, profile, gain) => {
    expect(voiceSettings(expression, profile, true).gain).toBeCloseTo(gain, 10);
  });

  it("sweeps the cut-off exponentially and clamps the brightness", () => {
    const full = voiceSettings({ velocity: 1, filter: 1 }, defaultPlayProfile, true);
    expect(full.cutoffHz).toBeCloseTo(MAX_CUTOFF_HZ, 6);
    expect(full.q).toBe(0.6);
    const dark = voiceSettings({ velocity: 0, filter: 0 }, { ...defaultPlayProfile, brightBias: -2 }, true);
    expect(dark.cutoffHz).toBeCloseTo(MIN_CUTOFF_HZ, 6);
    const bright = voiceSettings({ velocity: 1, filter: 1 }, { ...defaultPlayProfile, brightBias: 0.5 }, true);
    expect(bright.cutoffHz).toBeCloseTo(MAX_CUTOFF_HZ, 6);
    const middle = voiceSettings({ velocity: 0.5, filter: 0.5 }, defaultPlayProfile, true);
    const brightness = (0.35 + 0.325) * (0.55 + 0.225);
    expect(middle.cutoffHz).toBeCloseTo(450 * Math.pow(19000 / 450, brightness), 6);
  });

  it("without articulation: 19 kHz, Q 0, gain = velocity, only the expression's pitch", () => {
    const raw = voiceSettings({ velocity: 0.3, filter: 0, pitch: 12 }, playProfile("Synth"), false);
    expect(raw).toEqual({ playbackRate: 2, cutoffHz: 19000, q: 0, gain: 0.3 });
    const swung = voiceSettings({ velocity: 1, filter: 1 }, playProfile("Synth"), true);
    expect(swung.playbackRate).toBeCloseTo(Math.pow(2, 5 / 12), 10);
  });
});

describe("the engine on a stub audio graph", () => {
  it("fetches a file once for concurrent loads and retries a failed one", async () => {
    const fail = new Set(["/s/missing.wav"]);
    const { engine, fetched } = engineWith({ fail });
    const [a, b] = await Promise.all([engine.load("/s/kick one.wav"), engine.load("/s/kick one.wav")]);
    expect(a).toBe(b);
    expect(fetched).toEqual(["http://127.0.0.1:8001/api/play?filepath=%2Fs%2Fkick%20one.wav"]);
    await engine.load("/s/kick one.wav");
    expect(fetched).toHaveLength(1);
    expect(await engine.load("/s/missing.wav")).toBeUndefined();
    expect(engine.loading.size).toBe(0);
    fail.clear();
    expect(await engine.load("/s/missing.wav")).toBeDefined();
    expect(fetched).toHaveLength(3);
    expect(await engine.load("")).toBeUndefined();
  });

  it("hitLoaded plays nothing and fetches nothing for a file not yet decoded", () => {
    const { engine, ctx, fetched } = engineWith();
    engine.hitLoaded("/s/a.wav", { velocity: 1, filter: 1 });
    expect(fetched).toEqual([]);
    expect(ctx.sources).toEqual([]);
  });

  it("sets filter and gain on the voice it fires", async () => {
    const { engine, ctx } = engineWith();
    await engine.hit("/s/kick.wav", { velocity: 0, filter: 1 }, playProfile("Kick"));
    expect(ctx.sources[0].started).toBe(true);
    expect(ctx.gains[0].gain.value).toBeCloseTo(0.45, 10);
    expect(ctx.filters[0].type).toBe("lowpass");
    engine.setArticulationsEnabled(false);
    await engine.hit("/s/kick.wav", { velocity: 0.4, filter: 0 }, playProfile("Kick"));
    expect(ctx.gains[1].gain.value).toBe(0.4);
    expect(ctx.filters[1].frequency.value).toBe(19000);
  });

  it("cuts a retriggered voice and lets different keys overlap", async () => {
    const { engine, ctx } = engineWith();
    await engine.hit("/s/snare.wav", { velocity: 1, filter: 1 });
    await engine.hit("/s/snare.wav", { velocity: 1, filter: 1 });
    expect(ctx.gains[0].gain.events).toEqual([
      ["cancel", 10],
      ["set", 1, 10],
      ["ramp", 0.001, 10.008],
    ]);
    expect(ctx.sources[0].stoppedAt).toBeCloseTo(10.01, 10);
    expect(ctx.sources[1].stoppedAt).toBeUndefined();
    await engine.hit("/s/clap.wav", { velocity: 1, filter: 1 });
    expect(ctx.sources[1].stoppedAt).toBeUndefined();
    expect(engine.activeVoices.size).toBe(2);
  });

  it("a closed hat chokes open hats; groove keys never choke each other", async () => {
    const { engine, ctx } = engineWith();
    await engine.hit("/s/hihat_open.wav", { velocity: 1, filter: 1 });
    await engine.hit("/s/hihat_closed.wav", { velocity: 1, filter: 1 });
    expect(ctx.gains[0].gain.events.at(-1)).toEqual(["ramp", 0.001, 10.015]);
    expect(ctx.sources[0].stoppedAt).toBeCloseTo(10.02, 10);
    expect(engine.activeVoices.has("/s/hihat_open.wav")).toBe(false);

    const buffer = (await engine.load("/s/hihat_open.wav"))!;
    engine.hitLoaded("/s/hihat_open.wav", { velocity: 1, filter: 1 }, defaultPlayProfile, "groove-5");
    engine.hitLoaded("/s/hihat_closed.wav", { velocity: 1, filter: 1 }, defaultPlayProfile, "groove-4");
    expect(ctx.sources.at(-2)!.stoppedAt).toBeUndefined();
    engine.stopVoices("groove-");
    expect(ctx.sources.at(-1)!.stoppedAt).toBe(10);
    expect([...engine.activeVoices.keys()].some((key) => key.startsWith("groove-"))).toBe(false);
    void buffer;
  });

  it("removes a voice that ended only when it is still the one under its key", async () => {
    const { engine, ctx } = engineWith();
    await engine.hit("/s/a.wav", { velocity: 1, filter: 1 });
    const first = ctx.sources[0];
    await engine.hit("/s/a.wav", { velocity: 1, filter: 1 });
    first.onended?.();
    expect(engine.activeVoices.has("/s/a.wav")).toBe(true);
    ctx.sources[1].onended?.();
    expect(engine.activeVoices.has("/s/a.wav")).toBe(false);
  });

  it("note repeat fires overlapping voices on an interval until release", async () => {
    vi.useFakeTimers();
    const { engine, ctx } = engineWith();
    // 90 BPM at 1/16 on a hi-hat (repeat bias 1.5) repeats nine times a second.
    await engine.press("pad-5", "/s/hat.wav", { velocity: 1, filter: 1 }, noteRepeatRate(90, 4), playProfile("Hihat"));
    expect(ctx.sources).toHaveLength(1);
    vi.advanceTimersByTime(1000);
    expect(ctx.sources).toHaveLength(10);
    expect(ctx.sources.every((source) => source.stoppedAt === undefined)).toBe(true);
    engine.release("pad-5");
    vi.advanceTimersByTime(1000);
    expect(ctx.sources).toHaveLength(10);
  });

  it("press without a rate, or released before the load, starts no timer", async () => {
    vi.useFakeTimers();
    const { engine, ctx } = engineWith();
    await engine.press("pad-1", "/s/k.wav", { velocity: 1, filter: 1 }, 0);
    expect(engine.repeatTimers.size).toBe(0);
    const pending = engine.press("pad-2", "/s/x.wav", { velocity: 1, filter: 1 }, 8);
    engine.release("pad-2");
    await pending;
    expect(engine.repeatTimers.size).toBe(0);
    vi.advanceTimersByTime(1000);
    expect(ctx.sources).toHaveLength(2);
    engine.releaseAll();
  });

  it("unlock fails with the message when audio stays suspended; resume never creates a context", async () => {
    const ctx = new StubContext();
    ctx.state = "suspended";
    const created = vi.fn(() => ctx);
    const engine = new PadEngine({ createContext: created });
    engine.resume();
    expect(created).not.toHaveBeenCalled();
    await expect(engine.unlock()).rejects.toThrow(AUDIO_SUSPENDED_MESSAGE);
    ctx.resume = async () => {
      ctx.state = "running";
    };
    await expect(engine.unlock()).resolves.toBeUndefined();
  });

  it("keeps decoded sounds within the cap, least recently played first, never the kit on screen", async () => {
    // Each stub sound is 100 bytes × 4 = 400 bytes decoded; the cap holds two.
    const { engine, fetched } = engineWith({ bytes: 100, limit: 800 });
    engine.setPinned(["/kit/a.wav"]);
    await engine.load("/kit/a.wav");
    await engine.load("/other/b.wav");
    await engine.hit("/kit/a.wav", { velocity: 1, filter: 1 });
    await engine.load("/other/c.wav");
    expect([...engine.buffers.keys()].sort()).toEqual(["/kit/a.wav", "/other/c.wav"]);
    await engine.load("/other/d.wav");
    expect([...engine.buffers.keys()].sort()).toEqual(["/kit/a.wav", "/other/d.wav"]);
    expect(fetched).toHaveLength(4);
  });

  it("setApiBase ignores an empty address", async () => {
    const { engine, fetched } = engineWith();
    engine.setApiBase("");
    engine.setApiBase("http://localhost:9000");
    await engine.load("/a.wav");
    expect(fetched[0].startsWith("http://localhost:9000/api/play?")).toBe(true);
  });
});
