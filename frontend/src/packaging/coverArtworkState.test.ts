import { describe, expect, test } from "vitest";
import { coverArtworkReducer, initialCoverArtworkState, type CoverArtworkAction, type CoverArtworkState } from "./coverArtworkState";

const state = (change: Partial<CoverArtworkState> = {}): CoverArtworkState => ({ ...initialCoverArtworkState(), ...change });

const success = { type: "success" as const, text: "✓ done", fallback: false };

// Each case: the state before, the action, and the fields it must have after.
const cases: [string, CoverArtworkState, CoverArtworkAction, Partial<CoverArtworkState>][] = [
  [
    "a running web UI with models is chosen with its current model",
    state(),
    { type: "enginesDetected", engines: { sd_webui_available: true, sd_models: ["a", "b"], current_sd_model: "b" } },
    { engine: "sd_webui", modelName: "b", engines: { sd_webui_available: true, sd_models: ["a", "b"], current_sd_model: "b" } },
  ],
  [
    "an engine without models keeps the model typed before",
    state({ modelName: "mine" }),
    { type: "enginesDetected", engines: { local_api_available: true } },
    { engine: "local_api", modelName: "mine" },
  ],
  ["no engine found leaves the built-in one", state({ engine: "sd_webui" }), { type: "enginesDetected", engines: {} }, { engine: "procedural" }],
  ["typing changes only the fields typed", state(), { type: "typed", change: { prompt: "gold pads" } }, {
    prompt: "gold pads",
    negativePrompt: "blurry, low quality, distorted, signature, watermark",
  }],
  ["a picked engine", state(), { type: "typed", change: { engine: "local_api" } }, { engine: "local_api" }],
  ["busy while a request runs", state(), { type: "busy", busy: true }, { busy: true }],
  ["a message replaces the last", state({ message: success }), { type: "message", message: { type: "error", text: "no", fallback: true } }, {
    message: { type: "error", text: "no", fallback: true },
  }],
  ["the close button drops the message", state({ message: success }), { type: "message", message: null }, { message: null }],
  ["advanced options open", state(), { type: "advancedToggled" }, { advanced: true }],
  ["advanced options close", state({ advanced: true }), { type: "advancedToggled" }, { advanced: false }],
  ["a drag over lights the panel", state(), { type: "dragging", dragging: true }, { dragging: true }],
  ["an applied picture fills the path field and says so", state({ pathText: "/typed.png" }), { type: "pictureApplied", path: "/cache/cover.jpg", message: success }, {
    pathText: "/cache/cover.jpg",
    message: success,
  }],
  ["clearing empties the path field and says the default is used", state({ pathText: "/cache/cover.jpg" }), { type: "cleared" }, {
    pathText: "",
    message: { type: "info", text: "Custom artwork cleared. Will use procedural default.", fallback: false },
  }],
];

describe("the cover panel's state changes", () => {
  test.each(cases)("%s", (_name, before, action, expected) => {
    const copy = structuredClone(before);
    expect(coverArtworkReducer(before, action)).toMatchObject(expected);
    expect(before).toEqual(copy);
  });

  test("starts with the built-in engine and nothing detected", () => {
    expect(initialCoverArtworkState()).toMatchObject({ engine: "procedural", engines: undefined, busy: false, message: null, pathText: "" });
  });
});
