import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  CUSTOM_GROOVES_KEY,
  StepSequencer,
  builtinGrooves,
  grooveForStyle,
  grooveTargetPad,
  readCustomGrooves,
  removeCustomGroove,
  storeCustomGroove,
  type GroovePattern,
  type SequencerClock,
} from "./grooves";

const byId = (id: string) => builtinGrooves.find((groove) => groove.id === id)!;
// Events of one pad as "step:velocity", in list order.
const padHits = (groove: GroovePattern, pad: number) =>
  groove.events.filter((event) => event.padIndex === pad).map((event) => `${event.step}:${event.velocity}`);
const bar = (base: number, hits: [number, number][]) => hits.map(([step, velocity]) => `${base + step}:${velocity}`);
const even = (velocity: (step: number) => number) => Array.from({ length: 8 }, (_, i) => [i * 2, velocity(i * 2)] as [number, number]);

describe("the eleven built-in grooves", () => {
  it("come in menu order with their names, genres, tempos and four bars", () => {
    expect(builtinGrooves.map((groove) => [groove.id, groove.name, groove.genre, groove.defaultBpm, groove.bars])).toEqual([
      ["boombap_4bar", "Classic Boom Bap", "Boom Bap", 90, 4],
      ["trap_4bar", "Modern Trap / 808", "Trap", 140, 4],
      ["drill_4bar", "UK / NY Drill Bounce", "Drill", 142, 4],
      ["afrobeat_4bar", "Afrobeat / Amapiano Groove", "Afrobeat", 112, 4],
      ["house_4bar", "Classic House / 4-on-Floor", "House", 124, 4],
      ["rnb_4bar", "Neo-Soul / Laid-Back R&B", "R&B", 85, 4],
      ["lofi_4bar", "Lo-Fi Chill Hop", "Lo-Fi", 82, 4],
      ["pop_club_4bar", "Pop / Club", "Pop / Club", 120, 4],
      ["latin_dembow_4bar", "Reggaeton / Dembow", "Latin Dembow", 96, 4],
      ["garage_4bar", "UK Garage / 2-Step", "Garage", 132, 4],
      ["amapiano_4bar", "Amapiano / Log Drum", "Amapiano", 112, 4],
    ]);
    expect(byId("garage_4bar").description).toBe("132 BPM · four-bar Garage kit preview");
    for (const groove of builtinGrooves) {
      for (const event of groove.events) {
        expect(event.step).toBeGreaterThanOrEqual(0);
        expect(event.step).toBeLessThan(64);
        expect(event.velocity).toBeGreaterThan(0);
        expect(event.velocity).toBeLessThanOrEqual(1);
      }
    }
  });

  it("boom bap, event by event for its bar-dependent pads", () => {
    const groove = byId("boombap_4bar");
    expect(padHits(groove, 0)).toEqual([
      ...bar(0, [[0, 0.95], [10, 0.85]]),
      ...bar(16, [[0, 0.95], [10, 0.85], [14, 0.8]]),
      ...bar(32, [[0, 0.95], [10, 0.85]]),
      ...bar(48, [[0, 0.95], [10, 0.85], [14, 0.8]]),
    ]);
    expect(padHits(groove, 2)).toEqual(["63:0.65"]);
    expect(padHits(groove, 3)).toEqual(["0:0.8", "32:0.8"]);
    expect(padHits(groove, 13)).toEqual(["12:0.65", "44:0.65"]);
    expect(padHits(groove, 5)).toEqual(["30:0.75", "62:0.75"]);
    expect(padHits(groove, 4).slice(0, 8)).toEqual(bar(0, even((step) => (step % 4 === 0 ? 0.85 : 0.6))));
    expect(padHits(groove, 1).slice(0, 3)).toEqual(["4:0.95", "12:1", "7:0.35"]);
  });

  it("trap hats roll at 0.7 in the last four steps of bar 4", () => {
    const hats = byId("trap_4bar").events.filter((event) => event.padIndex === 4);
    expect(hats).toHaveLength(64);
    expect(hats.slice(0, 4).map((event) => event.velocity)).toEqual([0.8, 0.55, 0.8, 0.55]);
    expect(hats.slice(60).map((event) => [event.step, event.velocity])).toEqual([
      [60, 0.7],
      [61, 0.7],
      [62, 0.7],
      [63, 0.7],
    ]);
    expect(padHits(byId("trap_4bar"), 12)).toEqual(["8:0.75", "40:0.75"]);
  });

  it.each([
    ["afrobeat_4bar", 6, (step: number) => (step % 4 === 0 || step % 4 === 3 ? 0.85 : 0.45), 16],
    ["house_4bar", 4, () => 0.55, 12],
    ["lofi_4bar", 4, (step: number) => (step % 4 === 0 ? 0.7 : 0.45), 8],
  ] as const)("%s pad %i, one bar", (id, pad, velocity, perBar) => {
    const hits = byId(id).events.filter((event) => event.padIndex === pad && event.step < 16);
    expect(hits).toHaveLength(perBar);
    for (const hit of hits) expect(hit.velocity).toBe(velocity(hit.step));
  });

  it("house rides only in bars 2 and 4; the row grooves repeat every bar", () => {
    expect(byId("house_4bar").events.filter((event) => event.padIndex === 11).map((event) => Math.floor(event.step / 16))).toEqual([
      1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3,
    ]);
    expect(padHits(byId("latin_dembow_4bar"), 1)).toEqual(
      [0, 16, 32, 48].flatMap((base) => bar(base, [[3, 0.9], [6, 0.9], [11, 0.9], [14, 0.9]])),
    );
    expect(padHits(byId("amapiano_4bar"), 6).slice(0, 12)).toEqual(bar(0, [0, 2, 3, 4, 6, 7, 8, 10, 11, 12, 14, 15].map((step) => [step, 0.6])));
  });
});

describe("grooveForStyle", () => {
  it.each([
    ["", "boombap_4bar"],
    ["Dusty soul", "boombap_4bar"],
    ["AMAPIANO log drum", "amapiano_4bar"],
    ["log-drum", "amapiano_4bar"],
    ["Afro House", "afrobeat_4bar"],
    ["amapiano afro", "amapiano_4bar"],
    ["UK drill", "drill_4bar"],
    ["2-step garage", "garage_4bar"],
    ["2step", "boombap_4bar"],
    ["perreo", "latin_dembow_4bar"],
    ["club trap", "pop_club_4bar"],
    ["Modern Trap", "trap_4bar"],
    ["Neo-Soul", "rnb_4bar"],
    ["R&B", "rnb_4bar"],
    ["lofi", "lofi_4bar"],
    ["Lo-fi", "lofi_4bar"],
    ["deep house", "house_4bar"],
  ])("%j → %s", (hint, id) => {
    expect(grooveForStyle(hint).id).toBe(id);
  });
});

describe("grooveTargetPad", () => {
  const kit = (categories: [string, string?][]) => categories.map(([category_heuristic, perc_type], index) => ({ filepath: `/k/${index}.wav`, category_heuristic, perc_type }));

  it.each([
    [0, kit([["Kick"], ["Snare"]]), 0],
    [0, kit([["Snare"], ["Snare"], ["Clap"], ["kick"]]), 3],
    [1, kit([["Kick"], ["FX"]]), 1],
    [4, kit([["Kick"], ["Hihat", "open hat"], ["Hihat", "closed hat"]]), 2],
    [5, kit([["Kick"], ["Hihat", "closed"], ["Hihat", "OPEN"]]), 2],
    [4, kit([["Kick"], ["Hihat"], ["Hihat"]]), 1],
    [20, kit([["Kick"]]), 20],
  ])("groove pad %i", (pad, samples, target) => {
    expect(grooveTargetPad(pad, samples)).toBe(target);
  });
});

describe("custom groove storage", () => {
  beforeEach(() => localStorage.clear());
  const groove = (id: string): GroovePattern => ({ id, name: id, genre: "Custom", description: "", defaultBpm: 120, bars: 4, events: [], isCustom: true });

  it("stores newest first, replaces an id and removes", () => {
    storeCustomGroove(groove("a"));
    storeCustomGroove(groove("b"));
    storeCustomGroove({ ...groove("a"), name: "again" });
    expect(readCustomGrooves().map((entry) => entry.name)).toEqual(["again", "b"]);
    removeCustomGroove("b");
    expect(readCustomGrooves().map((entry) => entry.id)).toEqual(["a"]);
    localStorage.setItem(CUSTOM_GROOVES_KEY, "{oops");
    expect(readCustomGrooves()).toEqual([]);
  });

  it("logs a storage failure", () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    storeCustomGroove(groove("x"));
    expect(log).toHaveBeenCalledWith("Failed to save custom drum pattern:", expect.anything());
    setItem.mockRestore();
  });
});

// A clock the test moves by hand; timers fire when their due time is reached.
function manualClock() {
  let now = 0;
  let next = 1;
  const timers = new Map<number, { at: number; callback: () => void }>();
  const clock: SequencerClock & { advance(ms: number): void; jump(ms: number): void; pending(): number } = {
    now: () => now,
    setTimeout(callback, ms) {
      const id = next++;
      timers.set(id, { at: now + ms, callback });
      return id as unknown as ReturnType<typeof setTimeout>;
    },
    clearTimeout(id) {
      timers.delete(id as unknown as number);
    },
    advance(ms) {
      const end = now + ms;
      for (;;) {
        const due = [...timers.entries()].filter(([, timer]) => timer.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        timers.delete(due[0]);
        now = Math.max(now, due[1].at);
        due[1].callback();
      }
      now = end;
    },
    // Time passes without the timers firing (a busy page).
    jump(ms) {
      now += ms;
    },
    pending: () => timers.size,
  };
  return clock;
}

describe("the step sequencer", () => {
  let clock: ReturnType<typeof manualClock>;
  let triggers: [number, number][];
  let steps: [number, number, number][];
  let sequencer: StepSequencer;

  beforeEach(() => {
    clock = manualClock();
    triggers = [];
    steps = [];
    sequencer = new StepSequencer(clock);
    sequencer.setCallbacks(
      (pad, velocity) => triggers.push([pad, velocity]),
      (step, barNumber, beat) => steps.push([step, barNumber, beat]),
    );
  });
  afterEach(() => sequencer.stop());

  it("starts with boom bap at 90, ticks at once and every sixteenth", () => {
    expect(sequencer.getPattern().id).toBe("boombap_4bar");
    expect(sequencer.getBpm()).toBe(90);
    sequencer.start();
    expect(steps).toEqual([[0, 1, 1]]);
    expect(triggers).toEqual([
      [0, 0.95],
      [4, 0.85],
      [3, 0.8],
    ]);
    const sixteenth = 60000 / 90 / 4;
    clock.advance(sixteenth * 4);
    expect(steps.map((entry) => entry[0])).toEqual([0, 1, 2, 3, 4]);
    expect(steps[4]).toEqual([4, 1, 2]);
    sequencer.start(); // ignored while playing
    expect(steps).toHaveLength(5);
  });

  it("resynchronises after a late tick instead of firing a burst", () => {
    sequencer.setBpm(120); // 125 ms per sixteenth
    sequencer.start();
    clock.jump(1000); // eight sixteenths late
    clock.advance(0);
    expect(steps).toHaveLength(2);
    clock.advance(124);
    expect(steps).toHaveLength(2);
    clock.advance(1);
    expect(steps).toHaveLength(3);
  });

  it.each([
    [10, 40],
    [300, 220],
    [119.6, 120],
    [40, 40],
  ])("setBpm(%d) = %d", (value, clamped) => {
    sequencer.setBpm(value);
    expect(sequencer.getBpm()).toBe(clamped);
  });

  it("setPattern keeps the step modulo the new length and takes a custom tempo unclamped", () => {
    const eightBars: GroovePattern = { ...builtinGrooves[0], id: "custom_8", bars: 8, defaultBpm: 300, isCustom: true };
    sequencer.setPattern(eightBars);
    expect(sequencer.getBpm()).toBe(300);
    sequencer.currentStep = 100;
    sequencer.setPattern(builtinGrooves[1], true);
    expect(sequencer.currentStep).toBe(36);
    expect(sequencer.getBpm()).toBe(300);
    sequencer.setBpm(sequencer.getBpm() + 1);
    expect(sequencer.getBpm()).toBe(220);
  });

  it("stop reports step 0, bar 1, beat 1 and cancels the pending tick; toggle", () => {
    sequencer.toggle();
    clock.advance(500);
    sequencer.toggle();
    expect(steps.at(-1)).toEqual([0, 1, 1]);
    expect(sequencer.getIsPlaying()).toBe(false);
    expect(clock.pending()).toBe(0);
    const count = steps.length;
    clock.advance(5000);
    expect(steps).toHaveLength(count);
  });
});
