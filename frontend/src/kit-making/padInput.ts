// Pad input: note-ons from the engine's MIDI event stream (with polling as fallback), from the web
// view's own MIDI access where it exists (WebKitGTK has none) and from the computer keyboard,
// each turned into a pad 0-15 and a velocity.
import { useCallback, useEffect, useRef, useState } from "react";
import { useLatest } from "../frame/useLatest";
import { kitApi } from "./kitApi";

export type MappingMode = "mpc" | "minilab" | "chromatic" | "gm";

export interface MidiDeviceEntry {
  id: string;
  name: string;
  manufacturer: string;
  isNative: boolean;
}

export const DEDUP_WINDOW_MS = 15;
export const POLL_INTERVAL_MS = 80;
export const MIDI_FLASH_MS = 160;
export const KEY_FLASH_MS = 150;

const NOTE_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];

export function midiNoteName(note: number): string {
  return `${NOTE_NAMES[((note % 12) + 12) % 12]}${Math.floor(note / 12) - 2}`;
}

const GM_PADS: Readonly<Record<number, number>> = {
  35: 0,
  36: 0,
  38: 1,
  40: 1,
  39: 2,
  37: 3,
  41: 3,
  42: 4,
  44: 4,
  46: 5,
  69: 6,
  70: 6,
  60: 7,
  61: 7,
  43: 8,
  45: 8,
  56: 9,
  75: 9,
  49: 10,
  57: 10,
  51: 11,
  59: 11,
  54: 12,
};

const mod16 = (value: number) => ((value % 16) + 16) % 16;

export function notePad(note: number, mode: MappingMode): number {
  if (mode === "chromatic") return note >= 48 && note <= 63 ? note - 48 : mod16(note);
  if (mode === "gm") return GM_PADS[note] ?? mod16(note);
  if (note >= 36 && note <= 51) return note - 36;
  if (note >= 52 && note <= 67) return note - 52;
  return mod16(note - 36);
}

export interface KeyboardPad {
  pad: number;
  note: number;
  label: string;
}

function keyboardMap(): Record<string, KeyboardPad> {
  const map: Record<string, KeyboardPad> = {};
  const rows: [string[], number][] = [
    [["KeyZ", "KeyX", "KeyC", "KeyV"], 0],
    [["KeyA", "KeyS", "KeyD", "KeyF"], 4],
    [["KeyQ", "KeyW", "KeyE", "KeyR"], 8],
    [["Digit1", "Digit2", "Digit3", "Digit4"], 12],
  ];
  for (const [codes, first] of rows) {
    codes.forEach((code, offset) => {
      const pad = first + offset;
      const key = code.replace(/^Key|^Digit/, "");
      map[code] = { pad, note: 36 + pad, label: `${key} (Pad ${pad + 1})` };
    });
  }
  for (let digit = 1; digit <= 9; digit += 1) map[`Numpad${digit}`] = { pad: digit - 1, note: 35 + digit, label: `Num${digit}` };
  return map;
}

export const keyboardPadMap: Readonly<Record<string, KeyboardPad>> = keyboardMap();

export interface AcceptedHit {
  pad: number;
  velocity: number;
  velocity127: number;
  note: number;
  noteName: string;
}

// The note-acceptance rule shared by every MIDI source of one input: note-ons above velocity 0,
// the same note again within 15 ms dropped.
export class NoteAcceptor {
  private lastNote: number | null = null;
  private lastAt = -Infinity;

  accept(
    message: ArrayLike<number>,
    mode: MappingMode,
    fullLevel: boolean,
    at: number,
    deviceName?: string | null,
  ): AcceptedHit | undefined {
    if (message.length < 3) return undefined;
    const [status, note, velocity] = [message[0], message[1], message[2]];
    if ((status & 0xf0) !== 0x90 || velocity <= 0) return undefined;
    if (note === this.lastNote && at - this.lastAt < DEDUP_WINDOW_MS) return undefined;
    this.lastNote = note;
    this.lastAt = at;
    const word = deviceName ? deviceName.trim().split(/\s+/)[0] : "";
    return {
      pad: notePad(note, mode),
      velocity: fullLevel ? 1 : Math.max(0.1, velocity / 127),
      velocity127: fullLevel ? 127 : velocity,
      note,
      noteName: `${word ? `[${word}] ` : ""}${midiNoteName(note)}`,
    };
  }
}

export function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  const tag = target.tagName;
  if (tag === "TEXTAREA" || tag === "SELECT") return true;
  if (tag !== "INPUT") return false;
  const type = (target as HTMLInputElement).type;
  return !["checkbox", "radio", "button", "submit", "reset", "range", "color", "file"].includes(type);
}

export function keyboardHit(
  event: Pick<KeyboardEvent, "code" | "key" | "repeat" | "metaKey" | "ctrlKey" | "altKey" | "target">,
  fullLevel: boolean,
): (KeyboardPad & { velocity: number; velocity127: number; noteName: string }) | undefined {
  if (event.repeat || event.metaKey || event.ctrlKey || event.altKey || isTypingTarget(event.target)) return undefined;
  const entry = keyboardPadMap[event.code];
  if (!entry) return undefined;
  return {
    ...entry,
    velocity: fullLevel ? 1 : 0.9,
    velocity127: fullLevel ? 127 : 115,
    noteName: `KEY: ${event.key.toUpperCase()}`,
  };
}

export interface NativeMidiEvent {
  event_type?: string;
  note?: number;
  velocity?: number;
  device_name?: string;
  timestamp_ms?: number;
}

export function defaultEngineAddress(): string {
  try {
    if (window.location.port === "8001") return window.location.origin;
  } catch {
    // No location: the default below.
  }
  return "http://127.0.0.1:8001";
}

export type PadCallback = (pad: number, velocity: number, note: number) => void;

export interface PadInput {
  devices: MidiDeviceEntry[];
  connectedDevices: string[];
  hasDevice: boolean;
  selectedDeviceId: string | null;
  setSelectedDeviceId: (id: string | null) => void;
  mappingMode: MappingMode;
  setMappingMode: (mode: MappingMode) => void;
  fullLevel: boolean;
  setFullLevel: (on: boolean) => void;
  activePad: number | null;
  lastNote: number | null;
  lastNoteName: string;
  lastVelocity127: number;
  rescanMidi: () => void;
  isScanning: boolean;
  keyboardTriggerEnabled: boolean;
  setKeyboardTriggerEnabled: (on: boolean) => void;
}

interface MidiInputLike {
  id?: string;
  name?: string | null;
  manufacturer?: string | null;
  onmidimessage: ((event: { data: Uint8Array }) => void) | null;
}

interface MidiAccessLike {
  inputs: Map<string, MidiInputLike> | { forEach(callback: (input: MidiInputLike) => void): void };
  onstatechange: (() => void) | null;
}

export function usePadInput(onPad?: PadCallback, apiBaseUrl: string = defaultEngineAddress()): PadInput {
  const [devices, setDevices] = useState<MidiDeviceEntry[]>([]);
  const [connectedDevices, setConnectedDevices] = useState<string[]>([]);
  const [selectedDeviceId, setSelectedId] = useState<string | null>(null);
  const [mappingMode, setMappingMode] = useState<MappingMode>("mpc");
  const [fullLevel, setFullLevel] = useState(false);
  const [activePad, setActivePad] = useState<number | null>(null);
  const [lastNote, setLastNote] = useState<number | null>(null);
  const [lastNoteName, setLastNoteName] = useState("");
  const [lastVelocity127, setLastVelocity127] = useState(0);
  const [scanRound, setScanRound] = useState(0);
  // The device query of each run: scanning lasts until the run that asked has its answer.
  const scanKey = `${apiBaseUrl}\n${scanRound}\n${selectedDeviceId}`;
  const [answeredScan, setAnsweredScan] = useState<string | null>(null);
  const isScanning = answeredScan !== scanKey;
  const [keyboardTriggerEnabled, setKeyboardTriggerEnabled] = useState(true);

  const acceptor = useRef(new NoteAcceptor());
  const flashTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  // The latest settings, read by long-lived listeners.
  const live = useLatest({ onPad, mappingMode, fullLevel, selectedDeviceId });

  const show = useCallback((pad: number, note: number, name: string, velocity127: number, clearAfter: number) => {
    setActivePad(pad);
    setLastNote(note);
    setLastNoteName(name);
    setLastVelocity127(velocity127);
    clearTimeout(flashTimer.current);
    flashTimer.current = setTimeout(() => setActivePad(null), clearAfter);
  }, []);

  const acceptMessage = useCallback(
    (message: ArrayLike<number>, deviceName?: string | null) => {
      const settings = live.current;
      const hit = acceptor.current.accept(message, settings.mappingMode, settings.fullLevel, performance.now(), deviceName);
      if (!hit) return;
      if (settings.onPad && hit.pad >= 0 && hit.pad <= 15) settings.onPad(hit.pad, hit.velocity, hit.note);
      show(hit.pad, hit.note, hit.noteName, hit.velocity127, MIDI_FLASH_MS);
    },
    [show, live],
  );

  const acceptNative = useCallback(
    (event: NativeMidiEvent) => {
      if (event.event_type !== "note_on" || typeof event.note !== "number") return;
      acceptMessage([0x90, event.note, typeof event.velocity === "number" ? event.velocity : 0], event.device_name);
    },
    [acceptMessage],
  );

  // Engine devices and its event stream; when the stream fails it is closed and the poll takes
  // over, so a note never arrives by both paths. A new run opens the stream again.
  useEffect(() => {
    let ended = false;
    let source: EventSource | undefined;
    let pollTimer: ReturnType<typeof setInterval> | undefined;
    let cursor = Date.now();
    kitApi
      .midiDevices(apiBaseUrl)
      .then(({ ok, body }) => {
        if (!ok) return;
        if (ended || body.status !== "success" || !Array.isArray(body.devices) || body.devices.length === 0) return;
        const list = body.devices.map((device) => ({
          id: String(device.id ?? device.name ?? ""),
          name: String(device.name ?? ""),
          manufacturer: device.manufacturer || "Hardware CoreMIDI",
          isNative: true,
        }));
        setDevices(list);
        setConnectedDevices(list.map((device) => device.name));
        const minilab = list.find((device) => device.name.toLowerCase().includes("minilab"));
        if (minilab && live.current.selectedDeviceId === null) {
          setSelectedId(minilab.id);
          setMappingMode("mpc");
        }
      })
      .catch((error) => console.warn("Native CoreMIDI devices query:", error))
      .finally(() => {
        if (!ended) setAnsweredScan(scanKey);
      });

    const poll = () => {
      const since = cursor;
      kitApi
        .midiPoll(apiBaseUrl, since)
        .then(({ ok, body }) => {
          if (!ok) return;
          if (ended || body.status !== "success" || !Array.isArray(body.events)) return;
          for (const event of body.events) if ((event.timestamp_ms ?? 0) > since) acceptNative(event);
          cursor = Date.now();
        })
        .catch(() => undefined);
    };

    if (typeof EventSource !== "undefined") {
      try {
        source = new EventSource(kitApi.midiEventsUrl(apiBaseUrl));
        source.onmessage = (message) => {
          try {
            acceptNative(JSON.parse(message.data) as NativeMidiEvent);
          } catch {
            // Not an event: ignored.
          }
        };
        source.onerror = () => {
          source?.close();
          source = undefined;
          if (!ended && pollTimer === undefined) pollTimer = setInterval(poll, POLL_INTERVAL_MS);
        };
      } catch {
        pollTimer = setInterval(poll, POLL_INTERVAL_MS);
      }
    } else {
      pollTimer = setInterval(poll, POLL_INTERVAL_MS);
    }
    return () => {
      ended = true;
      source?.close();
      if (pollTimer !== undefined) clearInterval(pollTimer);
    };
  }, [apiBaseUrl, scanRound, selectedDeviceId, acceptNative, live, scanKey]);

  // The web view's own MIDI access, where it exists.
  useEffect(() => {
    const request = (navigator as Navigator & { requestMIDIAccess?: (options: { sysex: boolean }) => Promise<MidiAccessLike> }).requestMIDIAccess;
    if (typeof request !== "function") return;
    let ended = false;
    let access: MidiAccessLike | undefined;
    const attached: MidiInputLike[] = [];
    const attach = () => {
      if (!access || ended) return;
      access.inputs.forEach((input: MidiInputLike) => {
        if (!input.name) return;
        const name = input.name;
        const id = input.id || name;
        setDevices((list) => (list.some((device) => device.name === name) ? list : [...list, { id, name, manufacturer: input.manufacturer || "Hardware MIDI Device", isNative: false }]));
        setConnectedDevices((names) => (names.includes(name) ? names : [...names, name]));
        input.onmidimessage = (event) => {
          const chosen = live.current.selectedDeviceId;
          if (chosen === null || chosen === id) acceptMessage(event.data, name);
        };
        attached.push(input);
      });
    };
    request
      .call(navigator, { sysex: false })
      .then((granted) => {
        if (ended) return;
        access = granted;
        access.onstatechange = attach;
        attach();
      })
      .catch(() => undefined);
    return () => {
      ended = true;
      if (access) access.onstatechange = null;
      for (const input of attached) input.onmidimessage = null;
    };
  }, [scanRound, selectedDeviceId, acceptMessage, live]);

  // Computer keys, by physical key code.
  useEffect(() => {
    if (!keyboardTriggerEnabled) return;
    const onKey = (event: KeyboardEvent) => {
      const hit = keyboardHit(event, live.current.fullLevel);
      if (!hit) return;
      event.preventDefault();
      live.current.onPad?.(hit.pad, hit.velocity, hit.note);
      show(hit.pad, hit.note, hit.noteName, hit.velocity127, KEY_FLASH_MS);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [keyboardTriggerEnabled, show, live]);

  useEffect(() => () => clearTimeout(flashTimer.current), []);

  const setSelectedDeviceId = useCallback(
    (id: string | null) => {
      setSelectedId(id);
      void kitApi.selectMidiDevice(apiBaseUrl, id ?? "all").catch(() => undefined);
    },
    [apiBaseUrl],
  );

  return {
    devices,
    connectedDevices,
    hasDevice: devices.length > 0,
    selectedDeviceId,
    setSelectedDeviceId,
    mappingMode,
    setMappingMode,
    fullLevel,
    setFullLevel,
    activePad,
    lastNote,
    lastNoteName,
    lastVelocity127,
    rescanMidi: () => setScanRound((round) => round + 1),
    isScanning,
    keyboardTriggerEnabled,
    setKeyboardTriggerEnabled,
  };
}
