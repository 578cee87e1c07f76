import { describe, expect, it } from "vitest";
import { builtinPadPresets, padLayers, type PadTopographyPreset } from "./padPresets";
import { clonePreset, newCustomPreset } from "./presetStudio";
import { initialPresetStudioState, presetStudioReducer, type PresetStudioAction, type PresetStudioState } from "./presetStudioState";

const NOW = 1_700_000_000_000;
const builtin = builtinPadPresets[0];
const custom: PadTopographyPreset = { ...newCustomPreset(NOW - 5), id: "user-preset-1", name: "Mine" };
const start = (changes: Partial<PresetStudioState> = {}): PresetStudioState => ({ ...initialPresetStudioState(true), ...changes });
const cellOf = (state: PresetStudioState, pad: number, cell: number) => padLayers(state.working.slots[pad])[cell];

describe("the studio's first state", () => {
  it.each([
    [true, true],
    [false, false],
  ])("on a wide window (%s) the catalog starts unfolded (%s)", (wide, open) => {
    const state = initialPresetStudioState(wide);
    expect(state).toMatchObject({ open: false, sidebarOpen: open, activeId: "mpc-standard", filter: "all", pad: 0, cell: 0, view: "64-cell", scope: "layer", status: null });
    expect(state.working).toEqual(builtin);
    expect(state.working).not.toBe(builtin);
  });
});

describe("studio actions", () => {
  const cases: [string, Partial<PresetStudioState>, PresetStudioAction, (state: PresetStudioState) => unknown, unknown][] = [
    ["an opening on a narrow window folds the catalog", {}, { type: "opened", wide: false }, (s) => [s.open, s.sidebarOpen], [true, false]],
    ["an opening on a wide window unfolds it", { sidebarOpen: false }, { type: "opened", wide: true }, (s) => [s.open, s.sidebarOpen], [true, true]],
    ["closing keeps the rest", { open: true, pad: 3 }, { type: "closed" }, (s) => [s.open, s.pad], [false, 3]],
    [
      "a load takes the active preset when nothing was edited meanwhile",
      { workingVersion: 4 },
      { type: "loaded", presets: [builtin, custom], activeId: "user-preset-1", startedAt: 4 },
      (s) => [s.activeId, s.presets.length, s.working.id, s.workingVersion],
      ["user-preset-1", 2, "user-preset-1", 5],
    ],
    [
      "a load keeps an edit made while it travelled",
      { workingVersion: 5, working: clonePreset(custom) },
      { type: "loaded", presets: [builtin], activeId: "mpc-standard", startedAt: 4 },
      (s) => [s.activeId, s.working.id, s.workingVersion],
      ["mpc-standard", "user-preset-1", 5],
    ],
    ["a load with an unknown active id takes the first preset", {}, { type: "loaded", presets: [custom, builtin], activeId: "gone", startedAt: 0 }, (s) => s.working.id, "user-preset-1"],
    ["activation", {}, { type: "activated", id: "user-preset-1" }, (s) => s.activeId, "user-preset-1"],
    ["a platform filter", {}, { type: "filterChosen", filter: "mpc-live-3" }, (s) => s.filter, "mpc-live-3"],
    [
      "a preset chosen from the catalog starts at pad 1, cell L1, without a status",
      { pad: 5, cell: 2, status: { kind: "success", text: "x" } },
      { type: "presetChosen", preset: custom },
      (s) => [s.working.id, s.working !== custom, s.pad, s.cell, s.status],
      ["user-preset-1", true, 0, 0, null],
    ],
    ["a pad and cell", {}, { type: "padChosen", pad: 6, cell: 3 }, (s) => [s.pad, s.cell], [6, 3]],
    ["a pad keeps the cell", { cell: 2 }, { type: "padChosen", pad: 6 }, (s) => [s.pad, s.cell], [6, 2]],
    ["the 16-pad view", {}, { type: "viewChosen", view: "16-pad" }, (s) => s.view, "16-pad"],
    ["the catalog folded", {}, { type: "sidebarToggled", open: false }, (s) => s.sidebarOpen, false],
    ["the whole pad as target", {}, { type: "scopeChosen", scope: "entire-pad" }, (s) => s.scope, "entire-pad"],
    ["a status", {}, { type: "statusShown", status: { kind: "error", text: "Failed to save preset." } }, (s) => s.status, { kind: "error", text: "Failed to save preset." }],
    ["a drag", {}, { type: "dragStarted", pad: 2 }, (s) => s.dragFrom, 2],
    ["a drag over a pad", { dragFrom: 2 }, { type: "draggedOver", pad: 7 }, (s) => [s.dragFrom, s.dragOver], [2, 7]],
    ["a drag ended", { dragFrom: 2, dragOver: 7 }, { type: "dragEnded" }, (s) => [s.dragFrom, s.dragOver], [null, null]],
    [
      "a built-in preset's name edit forks it at the edit's instant",
      {},
      { type: "fieldEdited", field: "name", value: "Dusty", now: NOW },
      (s) => [s.working.id, s.working.name, s.working.is_builtin, s.workingVersion],
      [`user-preset-${NOW}`, "Dusty", false, 1],
    ],
    ["a custom preset keeps its id", { working: clonePreset(custom) }, { type: "fieldEdited", field: "description", value: "Notes", now: NOW }, (s) => [s.working.id, s.working.description], ["user-preset-1", "Notes"]],
    ["the chosen cell's role", { pad: 2, cell: 1 }, { type: "cellEdited", change: { kind: "patch", patch: { role: "Rim" } }, now: NOW }, (s) => cellOf(s, 2, 1).role, "Rim"],
    ["the chosen cell muted", { pad: 2, cell: 1 }, { type: "cellEdited", change: { kind: "toggle" }, now: NOW }, (s) => cellOf(s, 2, 1).active, !padLayers(builtin.slots[2])[1].active],
    ["a velocity start past the end moves the end", { pad: 0, cell: 0 }, { type: "cellEdited", change: { kind: "velocityStart", value: 127 }, now: NOW }, (s) => [cellOf(s, 0, 0).vel_start, cellOf(s, 0, 0).vel_end], [127, 127]],
    ["a velocity end below the start moves the start", { pad: 0, cell: 0 }, { type: "cellEdited", change: { kind: "velocityEnd", value: 0 }, now: NOW }, (s) => [cellOf(s, 0, 0).vel_start, cellOf(s, 0, 0).vel_end], [0, 0]],
    ["a cleared cell", { pad: 1, cell: 3 }, { type: "cellCleared", now: NOW }, (s) => [cellOf(s, 1, 3).role, cellOf(s, 1, 3).active], ["Empty", false]],
    ["an instrument for the chosen cell", { pad: 3, cell: 2 }, { type: "instrumentAssigned", id: "Shaker", scope: "layer", now: NOW }, (s) => [cellOf(s, 3, 2).category, s.working.slots[3].category === "Shaker"], ["Shaker", false]],
    ["an instrument for the whole pad", { pad: 3 }, { type: "instrumentAssigned", id: "Shaker", scope: "entire-pad", now: NOW }, (s) => [s.working.slots[3].category, padLayers(s.working.slots[3]).every((layer) => layer.category === "Shaker")], ["Shaker", true]],
    ["a trigger mode", { pad: 4 }, { type: "slotFieldSet", field: "play_mode", value: "roundrobin", now: NOW }, (s) => s.working.slots[4].play_mode, "roundrobin"],
    ["a choke group", { pad: 4 }, { type: "slotFieldSet", field: "mute_group", value: 2, now: NOW }, (s) => s.working.slots[4].mute_group, 2],
    ["a round-robin pad", { pad: 4 }, { type: "roundRobinSet", now: NOW }, (s) => s.working.slots[4].play_mode, "roundrobin"],
    ["split velocities", { pad: 4 }, { type: "velocitiesSplit", now: NOW }, (s) => padLayers(s.working.slots[4]).map((layer) => layer.vel_start), [0, 32, 64, 96]],
    [
      "two pads swapped; the target is chosen",
      { pad: 0 },
      { type: "padsSwapped", from: 0, to: 5, now: NOW },
      (s) => [s.working.slots[5].category, s.working.slots[0].category, s.pad],
      [builtin.slots[0].category, builtin.slots[5].category, 5],
    ],
    ["the hats cluster from pad 5", {}, { type: "macroApplied", macro: "cluster-hats", now: NOW }, (s) => [s.pad, s.working.slots[6].category], [4, "Shaker"]],
    ["the 808 beside the kick", {}, { type: "macroApplied", macro: "808-next-to-kick", now: NOW }, (s) => s.pad, 1],
    ["the classic anchor", { pad: 9 }, { type: "macroApplied", macro: "classic-mpc", now: NOW }, (s) => s.pad, 0],
    ["a new custom layout", { pad: 5, cell: 3 }, { type: "presetCreated", now: NOW }, (s) => [s.working.id, s.pad, s.cell], [`user-preset-${NOW}`, 0, 0]],
    ["a duplicate", {}, { type: "presetDuplicated", copy: custom }, (s) => [s.working, s.workingVersion], [custom, 1]],
  ];

  it.each(cases)("%s", (_case, before, action, read, expected) => {
    expect(read(presetStudioReducer(start(before), action))).toEqual(expected);
  });

  it("an edit that changes nothing leaves the version", () => {
    const state = start();
    expect(presetStudioReducer(state, { type: "padsSwapped", from: 3, to: 3, now: NOW }).workingVersion).toBe(0);
  });

  it("never changes the state it is given", () => {
    for (const [, before, action] of cases) {
      const state = start(before);
      const copy = structuredClone(state);
      presetStudioReducer(state, action);
      expect(state).toEqual(copy);
    }
  });
});
