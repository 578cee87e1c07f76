// The page's one sound source for pads. The engine produces no sound: a sample's raw bytes come
// from its file-serving route, are decoded once and played through a short chain of the browser's
// audio graph (source → low-pass → gain) whose pitch, brightness and loudness follow the strike.
// Every view plays through the one `padEngine`, so a file is fetched once whoever plays it first.
import { engineFetch } from "../frame/engineRequest";
import { kitApi } from "./kitApi";

// ---- Hit expression and play profile ----

export interface HitExpression {
  velocity: number;
  filter: number;
  pitch?: number;
}

export interface PlayProfile {
  brightBias: number;
  dynamics: number;
  pitchByX: number;
  repeatBias: number;
}

export const defaultPlayProfile: Readonly<PlayProfile> = { brightBias: 0, dynamics: 0.78, pitchByX: 0, repeatBias: 1 };

export const categoryProfiles: Readonly<Record<string, PlayProfile>> = {
  Kick: { brightBias: -0.15, dynamics: 0.55, pitchByX: 0, repeatBias: 0.5 },
  Snare: { brightBias: 0.05, dynamics: 0.9, pitchByX: 0, repeatBias: 1 },
  Clap: { brightBias: 0.1, dynamics: 0.85, pitchByX: 0, repeatBias: 1 },
  Hihat: { brightBias: 0.22, dynamics: 0.7, pitchByX: 0, repeatBias: 1.5 },
  Percussion: { brightBias: 0.08, dynamics: 0.75, pitchByX: 3, repeatBias: 1.25 },
  Bass: { brightBias: -0.2, dynamics: 0.6, pitchByX: 0, repeatBias: 0.5 },
  Synth: { brightBias: 0, dynamics: 0.7, pitchByX: 5, repeatBias: 0.5 },
  Vocal: { brightBias: 0.05, dynamics: 0.8, pitchByX: 0, repeatBias: 0.5 },
  Loop: { brightBias: 0, dynamics: 0.5, pitchByX: 0, repeatBias: 0.25 },
};

// Tried in this order; the first word found in the lower-cased percussion type overrides.
export const percTypeProfiles: readonly [string, Partial<PlayProfile>][] = [
  ["shaker", { brightBias: 0.28, dynamics: 0.6, repeatBias: 2 }],
  ["tambourine", { brightBias: 0.28, dynamics: 0.6, repeatBias: 2 }],
  ["conga", { brightBias: 0.05, pitchByX: 5, repeatBias: 1.25 }],
  ["bongo", { brightBias: 0.1, pitchByX: 6, repeatBias: 1.5 }],
  ["cowbell", { brightBias: 0.15, dynamics: 0.5, repeatBias: 1 }],
  ["rim", { brightBias: 0.1, dynamics: 0.9, repeatBias: 1 }],
  ["clap", { brightBias: 0.1, dynamics: 0.85, repeatBias: 1 }],
  ["tom", { brightBias: 0, pitchByX: 7, repeatBias: 1 }],
];

// ---- Articulations ----

export interface Articulation {
  name: string;
  profile: Pick<PlayProfile, "dynamics" | "brightBias" | "repeatBias">;
  pitch?: number;
}

function art(name: string, dynamics: number, brightBias: number, repeatBias: number, pitch?: number): Articulation {
  return pitch === undefined
    ? { name, profile: { dynamics, brightBias, repeatBias } }
    : { name, profile: { dynamics, brightBias, repeatBias }, pitch };
}

export const categoryArticulations: Readonly<Record<string, readonly Articulation[]>> = {
  Kick: [art("Punch", 0.55, -0.1, 0.5), art("Sub Boom", 0.5, -0.3, 0.25), art("Tight", 0.6, 0, 0.5)],
  Snare: [art("Crack", 0.9, 0.1, 1), art("Ghost Roll", 0.95, -0.05, 1.5), art("Rimshot", 0.85, 0.2, 1, 2)],
  Hihat: [art("Closed Tick", 0.7, 0.22, 1.75), art("Open Sizzle", 0.65, 0.3, 1), art("Pedal Chick", 0.6, 0.15, 1.25, -1)],
  Percussion: [art("Hit", 0.75, 0.05, 1.25), art("Roll", 0.7, 0.1, 2)],
  Bass: [art("Sustain", 0.6, -0.2, 0.5), art("Pluck", 0.7, 0, 0.5)],
  Synth: [art("Sustain", 0.65, 0, 0.5), art("Stab", 0.75, 0.1, 0.75)],
  Vocal: [art("One-Shot", 0.8, 0.05, 0.5), art("Chop", 0.85, 0.1, 1)],
  Loop: [art("One-Shot", 0.5, 0, 0.25)],
};

export const percTypeArticulations: readonly [string, readonly Articulation[]][] = [
  ["shaker", [art("16th Roll", 0.6, 0.28, 2), art("Accent", 0.7, 0.28, 1)]],
  ["tambourine", [art("Shake", 0.6, 0.28, 2), art("Hit", 0.75, 0.25, 1)]],
  ["conga", [art("Open Tone", 0.75, 0.05, 1.25, 3), art("Slap", 0.85, 0.25, 1, 1), art("Muff", 0.7, -0.1, 1, -2)]],
  ["bongo", [art("Hi Tone", 0.8, 0.1, 1.5, 5), art("Lo Tone", 0.8, 0.05, 1.5, 0), art("Rim", 0.85, 0.2, 1, 2)]],
  ["cowbell", [art("Ring", 0.5, 0.15, 1), art("Muted", 0.6, 0, 1.25, -1)]],
  ["rim", [art("Rimshot", 0.85, 0.2, 1)]],
  ["tom", [art("Tom Hit", 0.75, 0, 1, 0), art("Roll", 0.7, 0, 1.75)]],
];

export const offArticulation: Articulation = art("Off", 0, 0, 1, 0);

const RAW_NAMES = new Set(["Off", "None", "Raw"]);

export function isRawArticulation(name: string | null | undefined): boolean {
  return !name || RAW_NAMES.has(name);
}

function percWord<T>(table: readonly [string, T][], percType: string | null | undefined): T | undefined {
  if (!percType) return undefined;
  const lower = percType.toLowerCase();
  return table.find(([word]) => lower.includes(word))?.[1];
}

export function playProfile(category: string | null | undefined, percType?: string | null): PlayProfile {
  const profile: PlayProfile = { ...defaultPlayProfile, ...(category ? categoryProfiles[category] : undefined) };
  return { ...profile, ...percWord(percTypeProfiles, percType) };
}

export function articulationsFor(category: string | null | undefined, percType?: string | null): Articulation[] {
  const list = percWord(percTypeArticulations, percType) ?? (category ? categoryArticulations[category] : undefined) ?? categoryArticulations.Percussion;
  return [...list, offArticulation];
}

export function resolveArticulation(
  category: string | null | undefined,
  percType: string | null | undefined,
  name: string | null | undefined,
): { profile: PlayProfile; pitch: number } {
  if (isRawArticulation(name)) return { profile: { ...defaultPlayProfile }, pitch: 0 };
  const list = articulationsFor(category, percType);
  const chosen = list.find((entry) => entry.name === name) ?? list[0];
  return { profile: { ...playProfile(category, percType), ...chosen.profile }, pitch: chosen.pitch ?? 0 };
}

export function defaultArticulation(category: string | null | undefined, percType?: string | null): string {
  return articulationsFor(category, percType)[0].name;
}

export function randomArticulation(category: string | null | undefined, percType?: string | null, random: () => number = Math.random): string {
  const list = articulationsFor(category, percType);
  return list[Math.min(list.length - 1, Math.floor(random() * list.length))].name;
}

// ---- Quadrants of a 64-zone pad ----

export const quadrantArticulations: Readonly<Record<string, HitExpression>> = {
  Body: { velocity: 0.85, filter: 0.85, pitch: 0 },
  Open: { velocity: 0.95, filter: 1, pitch: 2 },
  Ghost: { velocity: 0.55, filter: 0.45, pitch: -2 },
  Accent: { velocity: 1, filter: 0.95, pitch: 4 },
  Mute: { velocity: 0.65, filter: 0.4, pitch: -1 },
  Rim: { velocity: 0.9, filter: 1, pitch: 2 },
  Choke: { velocity: 0.8, filter: 0.5, pitch: 0 },
  Roll: { velocity: 0.85, filter: 0.9, pitch: 1 },
  Sub: { velocity: 0.9, filter: 0.6, pitch: -3 },
  Off: { velocity: 0.85, filter: 1, pitch: 0 },
};

const QUADRANT_NAMES = ["Body", "Open", "Ghost", "Accent"] as const;
const QUADRANT_DEFAULTS: readonly HitExpression[] = [
  { velocity: 0.85, filter: 0.75, pitch: 0 },
  { velocity: 0.95, filter: 1, pitch: 2 },
  { velocity: 0.55, filter: 0.45, pitch: -2 },
  { velocity: 1, filter: 0.95, pitch: 4 },
];

export const rawExpression: Readonly<HitExpression> = { velocity: 0.85, filter: 1, pitch: 0 };

function quadrantSlot(quadrant: number): number {
  return ((Math.trunc(quadrant) % 4) + 4) % 4;
}

export function quadrantArticulationName(quadrant: number): string {
  return QUADRANT_NAMES[quadrantSlot(quadrant)];
}

const NAME_RULES: readonly [readonly string[], string][] = [
  [["ghost", "soft"], "Ghost"],
  [["accent", "rim", "crack"], "Accent"],
  [["open", "sizzle"], "Open"],
  [["mute", "choke"], "Mute"],
  [["sub", "boom"], "Sub"],
  [["punch", "body"], "Body"],
];

export function quadrantExpression(quadrant: number, name?: string | null, articulate = true): HitExpression {
  if (!articulate || (name && RAW_NAMES.has(name))) return { ...rawExpression };
  if (name && Object.prototype.hasOwnProperty.call(quadrantArticulations, name)) return { ...quadrantArticulations[name] };
  if (name) {
    const lower = name.toLowerCase();
    const rule = NAME_RULES.find(([words]) => words.some((word) => lower.includes(word)));
    if (rule) return { ...quadrantArticulations[rule[1]] };
  }
  return { ...QUADRANT_DEFAULTS[quadrantSlot(quadrant)] };
}

function clamp01(value: number): number {
  return Math.min(1, Math.max(0, value));
}

export function pointerExpression(
  event: { clientX: number; clientY: number },
  pad: { getBoundingClientRect(): { left: number; top: number; width: number; height: number } },
  xy: boolean,
  articulate = true,
): HitExpression {
  if (!articulate || !xy) return { ...rawExpression };
  const box = pad.getBoundingClientRect();
  const y = box.height > 0 ? clamp01((event.clientY - box.top) / box.height) : 0;
  const x = box.width > 0 ? clamp01((event.clientX - box.left) / box.width) : 0;
  return { velocity: y, filter: x, pitch: 0 };
}

export const noteRepeatRates: readonly { label: string; multiplier: number }[] = [
  { label: "Off", multiplier: 0 },
  { label: "1/4", multiplier: 1 },
  { label: "1/8", multiplier: 2 },
  { label: "1/8T", multiplier: 3 },
  { label: "1/16", multiplier: 4 },
  { label: "1/16T", multiplier: 6 },
];

export function noteRepeatRate(bpm: number, multiplier: number): number {
  return multiplier <= 0 ? 0 : (bpm / 60) * multiplier;
}

// ---- Voice formulas ----

export const MIN_CUTOFF_HZ = 450;
export const MAX_CUTOFF_HZ = 19000;

export interface VoiceSettings {
  playbackRate: number; // 1 when the pitch is 0
  cutoffHz: number;
  q: number;
  gain: number;
}

export function voiceSettings(expression: HitExpression, profile: PlayProfile, articulate: boolean): VoiceSettings {
  const velocity = expression.velocity;
  const filter = expression.filter ?? 1;
  let pitch = expression.pitch ?? 0;
  if (articulate) pitch += profile.pitchByX * (filter - 0.5) * 2;
  const playbackRate = pitch !== 0 ? Math.pow(2, pitch / 12) : 1;
  if (!articulate) return { playbackRate, cutoffHz: MAX_CUTOFF_HZ, q: 0, gain: velocity };
  const brightness = clamp01(Math.min(1, 0.35 + 0.65 * velocity) * (0.55 + 0.45 * filter) + profile.brightBias);
  const cutoffHz = MIN_CUTOFF_HZ * Math.pow(MAX_CUTOFF_HZ / MIN_CUTOFF_HZ, brightness);
  const gain = 1 - profile.dynamics + profile.dynamics * velocity * velocity;
  return { playbackRate, cutoffHz, q: 0.6, gain };
}

// ---- The engine ----

// The part of the browser's audio graph the engine uses; tests give a stub.
export interface AudioContextLike {
  readonly currentTime: number;
  readonly state: string;
  readonly destination: unknown;
  resume(): Promise<void>;
  decodeAudioData(data: ArrayBuffer): Promise<AudioBuffer>;
  createBufferSource(): AudioBufferSourceNode;
  createBiquadFilter(): BiquadFilterNode;
  createGain(): GainNode;
}

interface Voice {
  src: AudioBufferSourceNode;
  gain: GainNode;
}

export const AUDIO_SUSPENDED_MESSAGE = "Audio is suspended. Click Play again to enable sound.";

// Decoded sounds are kept up to this many bytes; beyond it the least recently played go first,
// never one of the files of the kit on screen.
export const DECODED_CACHE_LIMIT_BYTES = 256 * 1024 * 1024;

function decodedBytes(buffer: AudioBuffer): number {
  return buffer.length * buffer.numberOfChannels * 4;
}

export interface PadEngineDeps {
  createContext?: () => AudioContextLike | undefined;
  fetch?: typeof fetch;
  now?: () => number;
  cacheLimitBytes?: number;
}

function defaultContextFactory(): AudioContextLike | undefined {
  const scope = globalThis as unknown as {
    AudioContext?: new () => AudioContextLike;
    webkitAudioContext?: new () => AudioContextLike;
  };
  const Constructor = scope.AudioContext ?? scope.webkitAudioContext;
  return Constructor ? new Constructor() : undefined;
}

export class PadEngine {
  ctx: AudioContextLike | undefined;
  readonly buffers = new Map<string, AudioBuffer>();
  readonly loading = new Map<string, Promise<AudioBuffer | undefined>>();
  readonly activeVoices = new Map<string, Voice>();
  readonly held = new Set<string>();
  readonly repeatTimers = new Map<string, ReturnType<typeof setInterval>>();
  apiBaseUrl = "http://127.0.0.1:8001";
  articulationsGloballyEnabled = true;

  private readonly lastUsed = new Map<string, number>();
  private readonly pressTokens = new Map<string, number>();
  private pinned = new Set<string>();
  private useCounter = 0;
  private readonly deps: Required<Omit<PadEngineDeps, "fetch">> & { fetch?: typeof fetch };

  constructor(deps: PadEngineDeps = {}) {
    this.deps = {
      createContext: deps.createContext ?? defaultContextFactory,
      fetch: deps.fetch,
      now: deps.now ?? (() => Date.now()),
      cacheLimitBytes: deps.cacheLimitBytes ?? DECODED_CACHE_LIMIT_BYTES,
    };
  }

  setApiBase(url: string): void {
    if (url) this.apiBaseUrl = url;
  }

  setArticulationsEnabled(on: boolean): void {
    this.articulationsGloballyEnabled = on;
  }

  isArticulationsEnabled(): boolean {
    return this.articulationsGloballyEnabled;
  }

  // The files of the kit on screen: they stay decoded whatever else is played.
  setPinned(paths: readonly string[]): void {
    this.pinned = new Set(paths.filter((path) => path));
  }

  private audio(): AudioContextLike | undefined {
    if (!this.ctx) this.ctx = this.deps.createContext();
    const ctx = this.ctx;
    if (ctx && ctx.state === "suspended") void ctx.resume().catch(() => undefined);
    return ctx;
  }

  resume(): void {
    const ctx = this.ctx;
    if (!ctx || ctx.state !== "suspended") return;
    try {
      void ctx.resume().catch(() => undefined);
    } catch {
      // Ignored.
    }
  }

  async unlock(): Promise<void> {
    if (!this.ctx) this.ctx = this.deps.createContext();
    const ctx = this.ctx;
    if (ctx && ctx.state !== "running") {
      try {
        await ctx.resume();
      } catch {
        // Judged by the state below.
      }
    }
    if (!ctx || ctx.state !== "running") throw new Error(AUDIO_SUSPENDED_MESSAGE);
  }

  private touch(path: string): void {
    this.useCounter += 1;
    this.lastUsed.set(path, this.useCounter);
  }

  private evictBeyondLimit(keep: string): void {
    let total = 0;
    for (const buffer of this.buffers.values()) total += decodedBytes(buffer);
    if (total <= this.deps.cacheLimitBytes) return;
    const candidates = [...this.buffers.keys()]
      .filter((path) => path !== keep && !this.pinned.has(path))
      .sort((a, b) => (this.lastUsed.get(a) ?? 0) - (this.lastUsed.get(b) ?? 0));
    for (const path of candidates) {
      if (total <= this.deps.cacheLimitBytes) break;
      total -= decodedBytes(this.buffers.get(path)!);
      this.buffers.delete(path);
      this.lastUsed.delete(path);
    }
  }

  load(path: string): Promise<AudioBuffer | undefined> {
    if (!path) return Promise.resolve(undefined);
    const ready = this.buffers.get(path);
    if (ready) return Promise.resolve(ready);
    const pending = this.loading.get(path);
    if (pending) return pending;
    const run = (async () => {
      try {
        const address = kitApi.playUrl(this.apiBaseUrl, path);
        const response = await (this.deps.fetch ? this.deps.fetch(address) : engineFetch(address));
        if (!response.ok) return undefined;
        const bytes = await response.arrayBuffer();
        const ctx = this.audio();
        if (!ctx) return undefined;
        const buffer = await ctx.decodeAudioData(bytes);
        this.buffers.set(path, buffer);
        this.touch(path);
        this.evictBeyondLimit(path);
        return buffer;
      } catch {
        return undefined;
      }
    })();
    this.loading.set(path, run);
    void run.finally(() => {
      if (this.loading.get(path) === run) this.loading.delete(path);
    });
    return run;
  }

  preload(paths: readonly (string | null | undefined)[]): void {
    for (const path of paths) if (path) void this.load(path);
  }

  private cutVoice(key: string, fadeSeconds: number, stopSeconds: number): void {
    const voice = this.activeVoices.get(key);
    if (!voice || !this.ctx) return;
    const now = this.ctx.currentTime;
    try {
      voice.gain.gain.cancelScheduledValues(now);
      voice.gain.gain.setValueAtTime(voice.gain.gain.value, now);
      voice.gain.gain.linearRampToValueAtTime(0.001, now + fadeSeconds);
      voice.src.stop(now + stopSeconds);
    } catch {
      // Already stopped.
    }
    this.activeVoices.delete(key);
  }

  fire(buffer: AudioBuffer, expression: HitExpression, profile: PlayProfile = defaultPlayProfile, voiceKey?: string, articulate = true): void {
    const ctx = this.audio();
    if (!ctx) return;
    const articulating = articulate && this.articulationsGloballyEnabled;

    if (voiceKey && this.activeVoices.has(voiceKey)) this.cutVoice(voiceKey, 0.008, 0.01);
    if (voiceKey && voiceKey.includes("hihat") && voiceKey.includes("closed")) {
      for (const key of [...this.activeVoices.keys()]) {
        if (key.includes("hihat") && key.includes("open")) this.cutVoice(key, 0.015, 0.02);
      }
    }

    const settings = voiceSettings(expression, profile, articulating);
    const src = ctx.createBufferSource();
    src.buffer = buffer;
    if (settings.playbackRate !== 1) src.playbackRate.value = settings.playbackRate;
    const filter = ctx.createBiquadFilter();
    filter.type = "lowpass";
    filter.frequency.value = settings.cutoffHz;
    filter.Q.value = settings.q;
    const gain = ctx.createGain();
    gain.gain.value = settings.gain;
    src.connect(filter);
    filter.connect(gain);
    gain.connect(ctx.destination as AudioNode);
    if (voiceKey) {
      const voice = { src, gain };
      this.activeVoices.set(voiceKey, voice);
      src.onended = () => {
        if (this.activeVoices.get(voiceKey) === voice) this.activeVoices.delete(voiceKey);
      };
    }
    src.start();
  }

  private usePath(path: string): AudioBuffer | undefined {
    const buffer = this.buffers.get(path);
    if (buffer) this.touch(path);
    return buffer;
  }

  async hit(path: string, expression: HitExpression, profile: PlayProfile = defaultPlayProfile, voiceKey?: string, articulate = true): Promise<void> {
    const buffer = await this.load(path);
    if (!buffer) return;
    this.touch(path);
    this.fire(buffer, expression, profile, voiceKey ?? path, articulate);
  }

  hitLoaded(path: string, expression: HitExpression, profile: PlayProfile = defaultPlayProfile, voiceKey?: string, articulate = true): void {
    const buffer = this.usePath(path);
    if (!buffer) return;
    this.fire(buffer, expression, profile, voiceKey ?? path, articulate);
  }

  hitQuadrant(
    _pad: number,
    quadrant: number,
    path: string,
    category: string | null | undefined,
    percType: string | null | undefined,
    articulationName: string | null | undefined,
    articulate = true,
  ): Promise<void> {
    const expression = quadrantExpression(quadrant, articulationName, articulate);
    const profile = articulate ? playProfile(category, percType) : { ...defaultPlayProfile };
    return this.hit(path, expression, profile, path, articulate);
  }

  async press(
    padKey: string,
    path: string,
    expression: HitExpression,
    repeatRate = 0,
    profile: PlayProfile = defaultPlayProfile,
    articulate = true,
  ): Promise<void> {
    this.release(padKey);
    this.held.add(padKey);
    // A later press of the same pad while this one was loading takes over its hold.
    const token = (this.pressTokens.get(padKey) ?? 0) + 1;
    this.pressTokens.set(padKey, token);
    const buffer = await this.load(path);
    if (!buffer || this.pressTokens.get(padKey) !== token) return;
    this.touch(path);
    this.fire(buffer, expression, profile, undefined, articulate);
    const rate = repeatRate * profile.repeatBias;
    if (rate > 0 && this.held.has(padKey)) {
      const timer = setInterval(() => {
        this.touch(path);
        this.fire(buffer, expression, profile, undefined, articulate);
      }, 1000 / rate);
      this.repeatTimers.set(padKey, timer);
    }
  }

  release(padKey: string): void {
    this.held.delete(padKey);
    const timer = this.repeatTimers.get(padKey);
    if (timer !== undefined) clearInterval(timer);
    this.repeatTimers.delete(padKey);
  }

  releaseAll(): void {
    for (const key of [...this.held, ...this.repeatTimers.keys()]) this.release(key);
  }

  stopVoices(prefix: string): void {
    if (!this.ctx) return;
    const now = this.ctx.currentTime;
    for (const [key, voice] of [...this.activeVoices]) {
      if (!key.startsWith(prefix)) continue;
      try {
        voice.src.stop(now);
      } catch {
        // Already stopped.
      }
      this.activeVoices.delete(key);
    }
  }
}

export const padEngine = new PadEngine();
