import { describe, expect, it, vi } from "vitest";
import { MAX_GROOVE_EVENTS, cleanJsonEvents, fallbackBeat, importGrooveFile, midiNoteToPad, parseMidiGroove } from "./grooveImport";

// ---- Crafted MIDI files ----

function vlq(value: number): number[] {
  const bytes = [value & 0x7f];
  let rest = Math.floor(value / 128);
  while (rest > 0) {
    bytes.unshift((rest & 0x7f) | 0x80);
    rest = Math.floor(rest / 128);
  }
  return bytes;
}

function header(division: number, tracks = 1): number[] {
  return [0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 1, 0, tracks, (division >> 8) & 0xff, division & 0xff];
}

function track(body: number[], declared = body.length): number[] {
  return [0x4d, 0x54, 0x72, 0x6b, (declared >>> 24) & 0xff, (declared >> 16) & 0xff, (declared >> 8) & 0xff, declared & 0xff, ...body];
}

const file = (...parts: number[][]) => new Uint8Array(parts.flat());

describe("parseMidiGroove", () => {
  it("reads division 0 at 480, running status, sysex, meta, wrapping and out-of-table notes", () => {
    const body = [
      ...vlq(0), 0xf0, 0x05, 0x7e, 0x7f, 0x09, 0x01, 0xf7, // sysex skipped through its closing byte
      ...vlq(0), 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20, // tempo meta skipped
      ...vlq(0), 0x99, 36, 100, // kick at step 0 (channel 10)
      ...vlq(120), 38, 127, // running status: snare one sixteenth later (480 / 4 = 120 ticks)
      ...vlq(120), 38, 0, // note-on at velocity 0: nothing
      ...vlq(0), 0x80, 38, 0, // note off
      ...vlq(0), 0xc0, 5, // program change, one data byte
      ...vlq(7680 - 240), 0x90, 20, 10, // tick 7,680 wraps to step 0 in 4 bars; note 20 → pad 0; velocity held to 0.2
      ...vlq(0), 81, 64, // note 81 → pad 13
      ...vlq(0), 0xff, 0x2f, 0x00,
    ];
    const events = parseMidiGroove(file(header(0), track(body)), 4);
    expect(events).toEqual([
      { step: 0, padIndex: 0, velocity: 100 / 127 },
      { step: 1, padIndex: 1, velocity: 1 },
      { step: 0, padIndex: 0, velocity: 0.2 },
      { step: 0, padIndex: 13, velocity: 64 / 127 },
    ]);
  });

  it.each([
    [0x8000 | 0x1e28, 480], // timecode division
    [96, 96],
  ])("division %i reads at %i ticks per quarter", (division, ticks) => {
    const events = parseMidiGroove(file(header(division), track([...vlq(ticks), 0x90, 42, 127])), 4);
    expect(events).toEqual([{ step: 4, padIndex: 4, velocity: 1 }]);
  });

  it.each([
    [35, 3],
    [36, 0],
    [40, 1],
    [39, 2],
    [46, 5],
    [64, 7],
    [48, 8],
    [75, 9],
    [55, 10],
    [53, 11],
    [20, 0],
    [81, 13],
    [0, 12],
  ])("note %i → pad %i", (note, pad) => {
    expect(midiNoteToPad(note)).toBe(pad);
  });

  it("bytes between chunks are skipped; every track starts at time 0", () => {
    const events = parseMidiGroove(
      file(header(480, 2), [1, 2, 3], track([...vlq(480), 0x99, 36, 127]), track([...vlq(240), 0x99, 38, 127])),
      4,
    );
    expect(events.map((event) => [event.step, event.padIndex])).toEqual([
      [4, 0],
      [2, 1],
    ]);
  });

  it("stops at a bad file with what it found, and warns", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    // A delta of five continuation bytes: refused; the first note stays.
    const events = parseMidiGroove(file(header(480), track([...vlq(0), 0x99, 36, 127, 0x81, 0x81, 0x81, 0x81, 0x81, 0x00])), 4);
    expect(events).toEqual([{ step: 0, padIndex: 0, velocity: 1 }]);
    expect(warn).toHaveBeenCalledWith("MIDI parse warning:", expect.anything());
  });

  it("holds a chunk's length to the file and the number of events to 20,000", () => {
    const truncated = parseMidiGroove(file(header(480), track([...vlq(0), 0x99, 38, 127], 0x7fffffff)), 4);
    expect(truncated).toEqual([{ step: 0, padIndex: 1, velocity: 1 }]);
    const many: number[] = [];
    for (let index = 0; index < MAX_GROOVE_EVENTS + 50; index += 1) many.push(0, 0x99, 36, 127);
    expect(parseMidiGroove(file(header(480), track(many)), 4)).toHaveLength(MAX_GROOVE_EVENTS);
  });

  it("gives the fallback beat for a file without MThd or without notes", () => {
    expect(parseMidiGroove(new TextEncoder().encode('{"events":[]}'), 4)).toEqual(fallbackBeat(4));
    expect(parseMidiGroove(file(header(480), track([0, 0xff, 0x2f, 0])), 8)).toEqual(fallbackBeat(8));
    expect(fallbackBeat(1)).toEqual([
      { step: 0, padIndex: 0, velocity: 1 },
      { step: 8, padIndex: 0, velocity: 0.95 },
      { step: 4, padIndex: 1, velocity: 0.9 },
      { step: 12, padIndex: 1, velocity: 1 },
      ...[0, 2, 4, 6, 8, 10, 12, 14].map((step) => ({ step, padIndex: 4, velocity: 0.65 })),
    ]);
  });
});

function textFile(name: string, text: string) {
  const bytes = new TextEncoder().encode(text);
  return { name, text: async () => text, arrayBuffer: async () => bytes.buffer.slice(0) as ArrayBuffer };
}

describe("importGrooveFile", () => {
  it("reads a JSON pattern, keeping only events that fit", async () => {
    const groove = await importGrooveFile(
      textFile(
        "bounce.pattern.json",
        JSON.stringify({
          genre: "Jersey",
          bpm: 140,
          events: [
            { step: 0, padIndex: 0, velocity: 1 },
            { step: 63, padIndex: 15, velocity: 40 },
            { step: 64, padIndex: 0, velocity: 1 },
            { step: 1.5, padIndex: 0, velocity: 1 },
            { step: 2, padIndex: 16, velocity: 1 },
            { step: 3, padIndex: 2, velocity: -1 },
          ],
        }),
      ),
      4,
      "",
      5,
    );
    expect(groove).toEqual({
      id: "custom_5",
      name: "bounce.pattern",
      genre: "Jersey",
      defaultBpm: 140,
      bars: 4,
      description: "Custom 4-bar drum pattern",
      events: [
        { step: 0, padIndex: 0, velocity: 1 },
        { step: 63, padIndex: 15, velocity: 1 },
        { step: 3, padIndex: 2, velocity: 0 },
      ],
      isCustom: true,
    });
    expect(cleanJsonEvents("nope", 4)).toEqual([]);
  });

  it("fails on malformed JSON", async () => {
    await expect(importGrooveFile(textFile("x.json", "{oops"), 4)).rejects.toThrow();
  });

  it("reads a MIDI file (and upper-case .JSON as MIDI: the fallback beat) with its given name", async () => {
    const upper = await importGrooveFile(textFile("beat.JSON", '{"events":[]}'), 8, "  My Bounce  ", 9);
    expect(upper).toMatchObject({
      id: "custom_midi_9",
      name: "My Bounce",
      genre: "Custom Groove",
      defaultBpm: 120,
      bars: 8,
      description: `Uploaded 8-bar MIDI pattern (${fallbackBeat(8).length} notes parsed)`,
      isCustom: true,
    });
    expect(upper.events).toEqual(fallbackBeat(8));
  });
});
