import { describe, expect, it } from "vitest";
import { NoteAcceptor, isTypingTarget, keyboardHit, keyboardPadMap, midiNoteName, notePad } from "./padInput";

describe("note to pad", () => {
  it.each([
    [36, "mpc", 0],
    [51, "mpc", 15],
    [53, "mpc", 1],
    [67, "minilab", 15],
    [30, "mpc", 10],
    [68, "mpc", 0],
    [48, "chromatic", 0],
    [63, "chromatic", 15],
    [64, "chromatic", 0],
    [35, "gm", 0],
    [38, "gm", 1],
    [39, "gm", 2],
    [41, "gm", 3],
    [44, "gm", 4],
    [46, "gm", 5],
    [70, "gm", 6],
    [61, "gm", 7],
    [45, "gm", 8],
    [75, "gm", 9],
    [57, "gm", 10],
    [59, "gm", 11],
    [54, "gm", 12],
    [47, "gm", 15],
  ] as const)("note %i in %s → pad %i", (note, mode, pad) => {
    expect(notePad(note, mode)).toBe(pad);
  });

  it.each([
    [36, "C1"],
    [48, "C2"],
    [60, "C3"],
    [61, "C#3"],
    [0, "C-2"],
    [127, "G8"],
  ])("midiNoteName(%i) = %s", (note, name) => {
    expect(midiNoteName(note)).toBe(name);
  });
});

describe("accepting notes", () => {
  it("drops the same note within 15 ms, whatever its source, and plays different notes at once", () => {
    const acceptor = new NoteAcceptor();
    expect(acceptor.accept([0x90, 36, 100], "mpc", false, 1000)).toBeDefined();
    expect(acceptor.accept([0x99, 36, 50], "mpc", false, 1014)).toBeUndefined();
    expect(acceptor.accept([0x90, 38, 100], "mpc", false, 1014)).toBeDefined();
    expect(acceptor.accept([0x90, 38, 100], "mpc", false, 1029)).toBeDefined();
  });

  it.each([
    [[0x90, 36, 0], false, undefined],
    [[0x80, 36, 100], false, undefined],
    [[0x90, 36], false, undefined],
    [[0x9f, 36, 127], false, { velocity: 1, velocity127: 127 }],
    [[0x90, 36, 10], false, { velocity: 0.1, velocity127: 10 }],
    [[0x90, 36, 64], false, { velocity: 64 / 127, velocity127: 64 }],
    [[0x90, 36, 10], true, { velocity: 1, velocity127: 127 }],
  ] as const)("%j full level %s", (message, fullLevel, expected) => {
    const hit = new NoteAcceptor().accept(message, "mpc", fullLevel, 0);
    if (expected === undefined) expect(hit).toBeUndefined();
    else expect(hit).toMatchObject(expected);
  });

  it("names the note after the device's first word", () => {
    expect(new NoteAcceptor().accept([0x90, 36, 100], "mpc", false, 0, "MPC Studio MIDI 1")?.noteName).toBe("[MPC] C1");
    expect(new NoteAcceptor().accept([0x90, 48, 100], "mpc", false, 0)?.noteName).toBe("C2");
  });
});

describe("computer keys", () => {
  const key = (code: string, keyText: string, extra: Partial<KeyboardEvent> = {}) =>
    ({ code, key: keyText, repeat: false, metaKey: false, ctrlKey: false, altKey: false, target: document.body, ...extra }) as KeyboardEvent;

  it("map by physical key code", () => {
    expect(Object.keys(keyboardPadMap)).toHaveLength(25);
    expect(keyboardPadMap.KeyZ).toEqual({ pad: 0, note: 36, label: "Z (Pad 1)" });
    expect(keyboardPadMap.Digit4).toEqual({ pad: 15, note: 51, label: "4 (Pad 16)" });
    expect(keyboardPadMap.Numpad9).toEqual({ pad: 8, note: 44, label: "Num9" });
    expect(keyboardPadMap.Numpad0).toBeUndefined();
    // An AZERTY "a" on the physical Q key plays pad 9.
    expect(keyboardHit(key("KeyQ", "a"), false)).toMatchObject({ pad: 8, note: 44, velocity: 0.9, velocity127: 115, noteName: "KEY: A" });
    expect(keyboardHit(key("KeyZ", "z"), true)).toMatchObject({ velocity: 1, velocity127: 127 });
  });

  it.each([
    [{ repeat: true }, false],
    [{ metaKey: true }, false],
    [{ ctrlKey: true }, false],
    [{ altKey: true }, false],
    [{ shiftKey: true }, true],
  ])("modifiers %j → plays %s", (extra, plays) => {
    expect(keyboardHit(key("KeyZ", "Z", extra), false) !== undefined).toBe(plays);
  });

  it("never strikes from a text field", () => {
    const textarea = document.createElement("textarea");
    const text = document.createElement("input");
    const box = document.createElement("input");
    box.type = "checkbox";
    const select = document.createElement("select");
    const editable = document.createElement("div");
    editable.contentEditable = "true";
    Object.defineProperty(editable, "isContentEditable", { value: true });
    expect([textarea, text, select, editable].map(isTypingTarget)).toEqual([true, true, true, true]);
    expect(isTypingTarget(box)).toBe(false);
    expect(keyboardHit(key("KeyZ", "z", { target: textarea }), false)).toBeUndefined();
    expect(keyboardHit(key("KeyP", "p"), false)).toBeUndefined();
  });
});
