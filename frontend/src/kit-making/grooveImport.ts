// The user's MIDI and JSON drum patterns turned into custom grooves. Both are files from outside:
// the MIDI reader is bounded (variable-length numbers of at most 4 bytes, chunk lengths held to
// the file, at most 20,000 events) and JSON events are kept only when they fit the groove.
import type { GrooveEvent, GroovePattern } from "./grooves";

export const MAX_GROOVE_EVENTS = 20_000;
const DEFAULT_TICKS_PER_QUARTER = 480;

// General MIDI drum notes on the standard hardware pads.
const GM_TO_PAD: Readonly<Record<number, number>> = {
  35: 3,
  36: 0,
  37: 1,
  38: 1,
  40: 1,
  39: 2,
  42: 4,
  44: 4,
  46: 5,
  69: 6,
  70: 6,
  60: 7,
  61: 7,
  62: 7,
  63: 7,
  64: 7,
  41: 8,
  43: 8,
  45: 8,
  47: 8,
  48: 8,
  54: 9,
  56: 9,
  75: 9,
  49: 10,
  55: 10,
  57: 10,
  51: 11,
  52: 11,
  53: 11,
  59: 11,
};

export function midiNoteToPad(note: number): number {
  return GM_TO_PAD[note] ?? ((((note - 36) % 16) + 16) % 16);
}

export function fallbackBeat(bars: number): GrooveEvent[] {
  const events: GrooveEvent[] = [];
  for (let bar = 0; bar < bars; bar += 1) {
    const base = bar * 16;
    events.push({ step: base, padIndex: 0, velocity: 1 });
    events.push({ step: base + 8, padIndex: 0, velocity: 0.95 });
    events.push({ step: base + 4, padIndex: 1, velocity: 0.9 });
    events.push({ step: base + 12, padIndex: 1, velocity: 1 });
    for (let step = 0; step < 16; step += 2) events.push({ step: base + step, padIndex: 4, velocity: 0.65 });
  }
  return events;
}

class ReadError extends Error {}

export function parseMidiGroove(bytes: Uint8Array, bars: number): GrooveEvent[] {
  const totalSteps = Math.max(1, bars * 16);
  const events: GrooveEvent[] = [];
  const text = (at: number) => String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
  try {
    if (bytes.length < 14 || text(0) !== "MThd") return fallbackBeat(bars);
    const division = (bytes[12] << 8) | bytes[13];
    const ticksPerQuarter = division > 0 && (division & 0x8000) === 0 ? division : DEFAULT_TICKS_PER_QUARTER;
    const ticksPerStep = ticksPerQuarter / 4;

    let at = 14;
    while (at <= bytes.length - 8 && events.length < MAX_GROOVE_EVENTS) {
      if (text(at) !== "MTrk") {
        at += 1;
        continue;
      }
      const declared = ((bytes[at + 4] << 24) >>> 0) + (bytes[at + 5] << 16) + (bytes[at + 6] << 8) + bytes[at + 7];
      const start = at + 8;
      const end = Math.min(bytes.length, start + declared); // a length is held to the file
      at = end;
      let position = start;
      let time = 0;
      let running = 0; // the last channel status, reused by running status
      const byte = () => {
        if (position >= end) throw new ReadError("unexpected end of track");
        return bytes[position++];
      };
      const variableLength = () => {
        let value = 0;
        for (let count = 0; count < 4; count += 1) {
          const next = byte();
          value = value * 128 + (next & 0x7f);
          if ((next & 0x80) === 0) return value;
        }
        throw new ReadError("variable-length number longer than 4 bytes");
      };
      while (position < end && events.length < MAX_GROOVE_EVENTS) {
        time += variableLength();
        let first = byte();
        if (first === 0xff) {
          byte(); // meta type
          const length = variableLength(); // read before `position` is: the read moves it
          position += length;
          continue;
        }
        if (first === 0xf0 || first === 0xf7) {
          while (byte() !== 0xf7) {
            // system exclusive: skipped up to and including the closing byte
          }
          continue;
        }
        if (first & 0x80) {
          running = first;
          first = byte();
        } else if (running === 0) {
          throw new ReadError("data byte without a status");
        }
        const kind = running & 0xf0;
        if (kind === 0x90) {
          const velocity = byte();
          if (velocity > 0) {
            const step = ((Math.round(time / ticksPerStep) % totalSteps) + totalSteps) % totalSteps;
            events.push({ step, padIndex: midiNoteToPad(first), velocity: Math.max(0.2, velocity / 127) });
          }
        } else if (kind === 0x80 || kind === 0xa0 || kind === 0xb0 || kind === 0xe0) {
          byte();
        }
        // Program change and channel pressure carry one data byte, already read.
      }
    }
  } catch (error) {
    console.warn("MIDI parse warning:", error);
  }
  return events.length > 0 ? events : fallbackBeat(bars);
}

// Only events that fit the groove: an integer step inside it, an integer pad 0-15, and a velocity
// held to 0-1 (the velocity enters the gain squared).
export function cleanJsonEvents(value: unknown, bars: number): GrooveEvent[] {
  if (!Array.isArray(value)) return [];
  const totalSteps = bars * 16;
  const events: GrooveEvent[] = [];
  for (const entry of value) {
    if (events.length >= MAX_GROOVE_EVENTS) break;
    if (!entry || typeof entry !== "object") continue;
    const { step, padIndex, velocity } = entry as Record<string, unknown>;
    if (!Number.isInteger(step) || (step as number) < 0 || (step as number) >= totalSteps) continue;
    if (!Number.isInteger(padIndex) || (padIndex as number) < 0 || (padIndex as number) > 15) continue;
    const level = typeof velocity === "number" && Number.isFinite(velocity) ? Math.min(1, Math.max(0, velocity)) : 1;
    events.push({ step: step as number, padIndex: padIndex as number, velocity: level });
  }
  return events;
}

function baseName(fileName: string): string {
  const dot = fileName.lastIndexOf(".");
  return dot > 0 ? fileName.slice(0, dot) : fileName;
}

export interface GrooveFile {
  name: string;
  arrayBuffer(): Promise<ArrayBuffer>;
  text(): Promise<string>;
}

export async function importGrooveFile(file: GrooveFile, bars = 4, name?: string, now: number = Date.now()): Promise<GroovePattern> {
  const title = name?.trim() || baseName(file.name);
  if (file.name.endsWith(".json")) {
    const parsed: unknown = JSON.parse(await file.text());
    if (parsed && typeof parsed === "object" && Array.isArray((parsed as Record<string, unknown>).events)) {
      const record = parsed as Record<string, unknown>;
      const fileBars = Number.isInteger(record.bars) && (record.bars as number) > 0 && (record.bars as number) <= 64 ? (record.bars as number) : bars;
      const bpm = typeof record.bpm === "number" && Number.isFinite(record.bpm) && record.bpm > 0 ? record.bpm : 120;
      return {
        id: `custom_${now}`,
        name: title,
        genre: typeof record.genre === "string" && record.genre ? record.genre : "Custom",
        defaultBpm: bpm,
        bars: fileBars,
        description: typeof record.description === "string" && record.description ? record.description : `Custom ${bars}-bar drum pattern`,
        events: cleanJsonEvents(record.events, fileBars),
        isCustom: true,
      };
    }
  }
  const events = parseMidiGroove(new Uint8Array(await file.arrayBuffer()), bars);
  return {
    id: `custom_midi_${now}`,
    name: title,
    genre: "Custom Groove",
    defaultBpm: 120,
    bars,
    description: `Uploaded ${bars}-bar MIDI pattern (${events.length} notes parsed)`,
    events,
    isCustom: true,
  };
}
