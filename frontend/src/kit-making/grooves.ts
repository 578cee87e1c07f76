// Four-bar drum grooves written for the standard 16-pad layout, the step sequencer that clocks
// them in sixteenth notes, and the user's own grooves in local storage.

export interface GrooveEvent {
  step: number;
  padIndex: number;
  velocity: number;
}

export interface GroovePattern {
  id: string;
  name: string;
  genre: string;
  description: string;
  defaultBpm: number;
  bars: number;
  events: GrooveEvent[];
  isCustom?: boolean;
}

export const standardPadMap: readonly string[] = [
  "Kick",
  "Snare",
  "Clap",
  "Bass",
  "Hihat",
  "Hihat",
  "Percussion",
  "Percussion",
  "Percussion",
  "Percussion",
  "Cymbal",
  "Cymbal",
  "Vocal",
  "Synth",
  "Synth",
  "FX",
];

const EVEN = [0, 2, 4, 6, 8, 10, 12, 14];
const EVERY = Array.from({ length: 16 }, (_, step) => step);

// One bar's hits, given the bar number (0-3); the groove repeats it over four bars.
type BarWriter = (bar: number, hit: (pad: number, step: number, velocity: number) => void) => void;

function fourBars(id: string, name: string, genre: string, defaultBpm: number, description: string, write: BarWriter): GroovePattern {
  const events: GrooveEvent[] = [];
  for (let bar = 0; bar < 4; bar += 1) {
    write(bar, (pad, step, velocity) => events.push({ step: bar * 16 + step, padIndex: pad, velocity }));
  }
  return { id, name, genre, description, defaultBpm, bars: 4, events };
}

const oddBar = (bar: number) => bar === 1 || bar === 3;
const evenBar = (bar: number) => bar === 0 || bar === 2;

function rows(id: string, name: string, genre: string, bpm: number, table: [number, number[], number][]): GroovePattern {
  return fourBars(id, name, genre, bpm, `${bpm} BPM · four-bar ${genre} kit preview`, (_, hit) => {
    for (const [pad, steps, velocity] of table) for (const step of steps) hit(pad, step, velocity);
  });
}

export const builtinGrooves: readonly GroovePattern[] = [
  fourBars("boombap_4bar", "Classic Boom Bap", "Boom Bap", 90, "Swung 90 BPM pocket with heavy kick-snare backbeat and ghost rolls.", (bar, hit) => {
    hit(0, 0, 0.95);
    hit(0, 10, 0.85);
    if (oddBar(bar)) hit(0, 14, 0.8);
    hit(1, 4, 0.95);
    hit(1, 12, 1);
    hit(1, 7, 0.35);
    if (bar === 3) hit(2, 15, 0.65);
    for (const step of EVEN) hit(4, step, step % 4 === 0 ? 0.85 : 0.6);
    if (oddBar(bar)) hit(5, 14, 0.75);
    hit(6, 2, 0.5);
    hit(6, 6, 0.55);
    hit(6, 10, 0.5);
    hit(6, 14, 0.55);
    if (evenBar(bar)) {
      hit(3, 0, 0.8);
      hit(13, 12, 0.65);
    }
  }),
  fourBars("trap_4bar", "Modern Trap / 808", "Trap", 140, "140 BPM rolling sub-bass, half-time backbeat, and articulate hi-hat rolls.", (bar, hit) => {
    hit(0, 0, 1);
    hit(0, 6, 0.88);
    if (oddBar(bar)) {
      hit(0, 11, 0.92);
      hit(0, 14, 0.85);
    }
    hit(3, 0, 0.9);
    hit(3, 6, 0.85);
    hit(1, 8, 1);
    hit(2, 8, 0.85);
    for (const step of EVERY) hit(4, step, bar === 3 && step >= 12 ? 0.7 : step % 2 === 0 ? 0.8 : 0.55);
    hit(5, 4, 0.75);
    hit(5, 12, 0.7);
    if (evenBar(bar)) hit(12, 8, 0.75);
  }),
  fourBars("drill_4bar", "UK / NY Drill Bounce", "Drill", 142, "142 BPM syncopated sliding kicks and signature delayed counter-snares.", (_, hit) => {
    hit(0, 0, 1);
    hit(0, 5, 0.85);
    hit(0, 11, 0.9);
    hit(3, 0, 0.95);
    hit(1, 9, 1);
    hit(2, 14, 0.75);
    for (const step of EVEN) hit(4, step, 0.75);
    hit(4, 3, 0.55);
    hit(4, 7, 0.6);
    hit(7, 8, 0.65);
  }),
  fourBars("afrobeat_4bar", "Afrobeat / Amapiano Groove", "Afrobeat", 112, "112 BPM syncopated polyrhythmic shaker movement and woodblock bounce.", (_, hit) => {
    hit(0, 0, 1);
    hit(0, 6, 0.85);
    hit(0, 10, 0.9);
    hit(1, 4, 0.9);
    hit(1, 12, 0.95);
    hit(2, 14, 0.7);
    for (const step of EVERY) hit(6, step, step % 4 === 0 || step % 4 === 3 ? 0.85 : 0.45);
    hit(7, 2, 0.75);
    hit(7, 7, 0.8);
    hit(8, 8, 0.7);
    hit(9, 13, 0.75);
  }),
  fourBars("house_4bar", "Classic House / 4-on-Floor", "House", 124, "124 BPM driving four-on-the-floor kick, offbeat open hat, and backbeat clap.", (bar, hit) => {
    hit(0, 0, 1);
    hit(0, 4, 0.98);
    hit(0, 8, 1);
    hit(0, 12, 0.98);
    hit(2, 4, 0.95);
    hit(2, 12, 1);
    for (const step of [2, 6, 10, 14]) hit(5, step, 0.85);
    for (const step of EVERY) if (step % 4 !== 2) hit(4, step, 0.55);
    if (oddBar(bar)) for (const step of EVEN) hit(11, step, 0.7);
  }),
  fourBars("rnb_4bar", "Neo-Soul / Laid-Back R&B", "R&B", 85, "85 BPM laid-back swung pocket with rim clicks and organic percussion.", (bar, hit) => {
    hit(0, 0, 0.9);
    hit(0, 7, 0.8);
    if (oddBar(bar)) hit(0, 10, 0.75);
    hit(1, 4, 0.85);
    hit(1, 12, 0.9);
    for (const step of EVEN) hit(4, step, 0.65);
    hit(4, 3, 0.35);
    hit(6, 2, 0.45);
    hit(7, 14, 0.55);
  }),
  fourBars("lofi_4bar", "Lo-Fi Chill Hop", "Lo-Fi", 82, "82 BPM relaxed unquantized swing, dusty kicks, and subtle atmospheric textures.", (bar, hit) => {
    hit(0, 0, 0.85);
    hit(0, 8, 0.75);
    if (oddBar(bar)) hit(0, 13, 0.7);
    hit(1, 4, 0.8);
    hit(1, 12, 0.85);
    for (const step of EVEN) hit(4, step, step % 4 === 0 ? 0.7 : 0.45);
    hit(6, 10, 0.4);
    hit(14, 15, 0.6);
  }),
  rows("pop_club_4bar", "Pop / Club", "Pop / Club", 120, [
    [0, [0, 6, 8, 14], 1],
    [1, [4, 12], 0.9],
    [2, [4, 12], 0.7],
    [4, EVEN, 0.65],
  ]),
  rows("latin_dembow_4bar", "Reggaeton / Dembow", "Latin Dembow", 96, [
    [0, [0, 8], 1],
    [1, [3, 6, 11, 14], 0.9],
    [4, EVEN, 0.6],
    [7, [2, 7, 10, 15], 0.65],
  ]),
  rows("garage_4bar", "UK Garage / 2-Step", "Garage", 132, [
    [0, [0, 7, 10], 1],
    [1, [4, 12], 0.95],
    [4, [0, 3, 6, 8, 11, 14], 0.65],
    [5, [2, 10], 0.7],
    [6, [5, 15], 0.5],
  ]),
  rows("amapiano_4bar", "Amapiano / Log Drum", "Amapiano", 112, [
    [0, [0, 4, 8, 12], 0.8],
    [2, [4, 12], 0.65],
    [3, [3, 7, 10, 14], 0.85],
    [6, [0, 2, 3, 4, 6, 7, 8, 10, 11, 12, 14, 15], 0.6],
  ]),
];

const groove = (id: string) => builtinGrooves.find((entry) => entry.id === id)!;

const STYLE_RULES: readonly [RegExp, string][] = [
  [/amapiano|log.drum/, "amapiano_4bar"],
  [/drill/, "drill_4bar"],
  [/garage|2.step/, "garage_4bar"],
  [/latin|dembow|reggaeton|perreo/, "latin_dembow_4bar"],
  [/afro/, "afrobeat_4bar"],
  [/pop|club/, "pop_club_4bar"],
  [/trap/, "trap_4bar"],
  [/r&b|rnb|neo.soul/, "rnb_4bar"],
  [/lo.?fi/, "lofi_4bar"],
  [/house/, "house_4bar"],
];

export function grooveForStyle(hint: string | null | undefined): GroovePattern {
  const lower = (hint ?? "").toLowerCase();
  const rule = STYLE_RULES.find(([pattern]) => pattern.test(lower));
  return rule ? groove(rule[1]) : builtinGrooves[0];
}

export interface GrooveSample {
  filepath?: string;
  category_heuristic?: string;
  perc_type?: string | null;
}

export function grooveTargetPad(pad: number, samples: readonly (GrooveSample | null | undefined)[]): number {
  const wanted = standardPadMap[pad]?.toLowerCase();
  if (wanted === undefined) return pad;
  if ((samples[pad]?.category_heuristic ?? "").toLowerCase() === wanted) return pad;
  const candidates: number[] = [];
  samples.forEach((sample, index) => {
    if ((sample?.category_heuristic ?? "").toLowerCase() === wanted) candidates.push(index);
  });
  if (candidates.length === 0) return pad;
  const word = pad === 4 ? "closed" : pad === 5 ? "open" : undefined;
  if (word) {
    const preferred = candidates.find((index) => (samples[index]?.perc_type ?? "").toLowerCase().includes(word));
    if (preferred !== undefined) return preferred;
  }
  return candidates[0];
}

// ---- The user's own grooves ----

export const CUSTOM_GROOVES_KEY = "mpc_custom_uploaded_grooves_v1";

export function readCustomGrooves(): GroovePattern[] {
  try {
    const text = window.localStorage.getItem(CUSTOM_GROOVES_KEY);
    if (!text) return [];
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? (value as GroovePattern[]) : [];
  } catch {
    return [];
  }
}

export function storeCustomGroove(pattern: GroovePattern): void {
  try {
    const kept = readCustomGrooves().filter((stored) => stored.id !== pattern.id);
    window.localStorage.setItem(CUSTOM_GROOVES_KEY, JSON.stringify([pattern, ...kept]));
  } catch (error) {
    console.error("Failed to save custom drum pattern:", error);
  }
}

export function removeCustomGroove(id: string): void {
  try {
    window.localStorage.setItem(CUSTOM_GROOVES_KEY, JSON.stringify(readCustomGrooves().filter((stored) => stored.id !== id)));
  } catch (error) {
    console.error("Failed to delete custom drum pattern:", error);
  }
}

// ---- The step sequencer ----

export const MIN_BPM = 40;
export const MAX_BPM = 220;

export function clampBpm(value: number): number {
  return Math.min(MAX_BPM, Math.max(MIN_BPM, Math.round(value)));
}

export interface SequencerClock {
  now(): number;
  setTimeout(callback: () => void, ms: number): ReturnType<typeof setTimeout>;
  clearTimeout(id: ReturnType<typeof setTimeout>): void;
}

const browserClock: SequencerClock = {
  now: () => performance.now(),
  setTimeout: (callback, ms) => setTimeout(callback, ms),
  clearTimeout: (id) => clearTimeout(id),
};

export class StepSequencer {
  isPlaying = false;
  currentStep = 0;
  intervalId: ReturnType<typeof setTimeout> | null = null;
  pattern: GroovePattern = builtinGrooves[0];
  bpm = builtinGrooves[0].defaultBpm;
  onTriggerPad: ((pad: number, velocity: number) => void) | null = null;
  onStepChange: ((step: number, bar: number, beat: number) => void) | null = null;
  private nextDue = 0;
  private readonly clock: SequencerClock;

  constructor(clock: SequencerClock = browserClock) {
    this.clock = clock;
  }

  setCallbacks(trigger: (pad: number, velocity: number) => void, stepChange: (step: number, bar: number, beat: number) => void): void {
    this.onTriggerPad = trigger;
    this.onStepChange = stepChange;
  }

  private length(): number {
    return Math.max(1, this.pattern.bars * 16);
  }

  // A custom groove's tempo is taken as it stands here; `setBpm` clamps.
  setPattern(pattern: GroovePattern, keepTempo = false): void {
    this.pattern = pattern;
    if (!keepTempo) this.bpm = pattern.defaultBpm;
    this.currentStep = this.currentStep % this.length();
  }

  getPattern(): GroovePattern {
    return this.pattern;
  }

  setBpm(value: number): void {
    this.bpm = clampBpm(value);
  }

  getBpm(): number {
    return this.bpm;
  }

  getIsPlaying(): boolean {
    return this.isPlaying;
  }

  private sixteenthMs(): number {
    return 60000 / this.bpm / 4;
  }

  private tick = (): void => {
    if (!this.isPlaying) return;
    const step = this.currentStep;
    for (const event of this.pattern.events) if (event.step === step) this.onTriggerPad?.(event.padIndex, event.velocity);
    this.onStepChange?.(step, Math.floor(step / 16) + 1, Math.floor((step % 16) / 4) + 1);
    this.currentStep = (step + 1) % this.length();
    const now = this.clock.now();
    this.nextDue += this.sixteenthMs();
    // Late by more than a sixteenth: start again from now rather than firing a burst.
    if (this.nextDue < now) this.nextDue = now + this.sixteenthMs();
    this.intervalId = this.clock.setTimeout(this.tick, Math.max(0, this.nextDue - now));
  };

  start(): void {
    if (this.isPlaying) return;
    this.isPlaying = true;
    this.currentStep = 0;
    this.nextDue = this.clock.now();
    this.tick();
  }

  stop(): void {
    this.isPlaying = false;
    if (this.intervalId !== null) this.clock.clearTimeout(this.intervalId);
    this.intervalId = null;
    this.currentStep = 0;
    this.onStepChange?.(0, 1, 1);
  }

  toggle(): void {
    if (this.isPlaying) this.stop();
    else this.start();
  }
}
