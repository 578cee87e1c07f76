import { describe, expect, it } from "vitest";
import type { SampleInfo } from "../frame/types";
import type { GeneratedKit } from "./generation";
import { initialKitResultsState, kitResultsReducer, type KitResultsAction, type KitResultsState } from "./kitResultsState";

const sample = (filepath: string, extra: Partial<SampleInfo> = {}) => ({ filepath, filename: filepath.slice(1), category_heuristic: "Kick", ...extra }) as SampleInfo;
const lovedKit: GeneratedKit = {
  kit_name: "Kit",
  selected_samples: [sample("/a.wav", { rating: 1 } as Partial<SampleInfo>), sample("/b.wav")],
  quadrant_samples: [{ ...sample("/a.wav"), articulation_role: "Open / Sizzle" } as SampleInfo],
};
const start = (changes: Partial<KitResultsState> = {}): KitResultsState => ({ ...initialKitResultsState(null), ...changes });

describe("the results step's first state", () => {
  it("starts from the kit's articulations and ratings, or from nothing", () => {
    expect(initialKitResultsState(null)).toMatchObject({ followedKit: null, arts: { pads: {}, zones: {} }, ratings: {}, hovered: null, noteRepeat: 0 });
    const state = initialKitResultsState(lovedKit);
    expect(state.followedKit).toBe(lovedKit);
    expect(state.ratings).toEqual({ "/a.wav": 1, "/b.wav": 0 });
    expect(state.arts).toEqual(kitResultsReducer(start(), { type: "kitFollowed", kit: lovedKit }).arts);
  });
});

describe("results step actions", () => {
  const cases: [string, Partial<KitResultsState>, KitResultsAction, Partial<KitResultsState>][] = [
    ["a zone hovered", {}, { type: "zoneHovered", zone: { pad: 3, quad: 2 } }, { hovered: { pad: 3, quad: 2 } }],
    [
      "a zone's articulation",
      { arts: { pads: { 0: "Body" }, zones: { "1:0": "Open" } } },
      { type: "zoneArticulationSet", pad: 1, quad: 3, name: "Rim" },
      { arts: { pads: { 0: "Body" }, zones: { "1:0": "Open", "1:3": "Rim" } } },
    ],
    ["a pad's articulation", { arts: { pads: { 0: "Body" }, zones: {} } }, { type: "padArticulationSet", pad: 0, name: "Off" }, { arts: { pads: { 0: "Off" }, zones: {} } }],
    ["regenerated articulations", {}, { type: "articulationsRegenerated", arts: { pads: { 2: "Roll" }, zones: {} } }, { arts: { pads: { 2: "Roll" }, zones: {} } }],
    ["a note repeat rate", {}, { type: "noteRepeatChosen", index: 3 }, { noteRepeat: 3 }],
    ["a loved sample", { ratings: { "/b.wav": 0 } }, { type: "sampleRated", filepath: "/a.wav", rating: 1 }, { ratings: { "/b.wav": 0, "/a.wav": 1 } }],
    ["a swap under way", { swapping: { 1: true } }, { type: "swapStarted", pad: 4 }, { swapping: { 1: true, 4: true } }],
    ["a swap ended", { swapping: { 1: true, 4: true } }, { type: "swapEnded", pad: 4 }, { swapping: { 1: true } }],
    ["a swap brings a sound not loved yet", { pendingRatings: { "/old.wav": 0 } }, { type: "swapBrought", filepath: "/new.wav" }, { pendingRatings: { "/new.wav": 0 } }],
    ["curation under way", {}, { type: "curating", running: true }, { curating: true }],
    ["stars hovered", {}, { type: "starHovered", stars: 4 }, { hoverStar: 4 }],
    ["a zone flashed", {}, { type: "flashed", zone: { pad: 0, quad: 0 } }, { flash: { pad: 0, quad: 0 } }],
    ["the flash over", { flash: { pad: 0, quad: 0 } }, { type: "flashed", zone: null }, { flash: null }],
    ["the slicer", {}, { type: "slicerToggled", open: true }, { slicerOpen: true }],
    ["the duplicate detective", { detectiveOpen: true }, { type: "detectiveToggled", open: false }, { detectiveOpen: false }],
  ];

  it.each(cases)("%s", (_case, before, action, expected) => {
    expect(kitResultsReducer(start(before), action)).toMatchObject(expected);
  });

  it("a new kit brings its own articulations and ratings, and the swap's pending ratings win", () => {
    const swapped: GeneratedKit = { ...lovedKit, selected_samples: [sample("/a.wav", { rating: 1 } as Partial<SampleInfo>), sample("/new.wav", { rating: 1 } as Partial<SampleInfo>)] };
    const before = start({ arts: { pads: { 0: "Roll" }, zones: {} }, ratings: { "/gone.wav": 1 }, pendingRatings: { "/new.wav": 0 } });
    const after = kitResultsReducer(before, { type: "kitFollowed", kit: swapped });
    expect(after.followedKit).toBe(swapped);
    expect(after.arts).toEqual(initialKitResultsState(swapped).arts);
    expect(after.ratings).toEqual({ "/a.wav": 1, "/new.wav": 0 });
    expect(after.pendingRatings).toEqual({});
  });

  it("never changes the state it is given", () => {
    for (const [, before, action] of cases) {
      const state = start(before);
      const copy = structuredClone(state);
      kitResultsReducer(state, action);
      expect(state).toEqual(copy);
    }
  });
});
