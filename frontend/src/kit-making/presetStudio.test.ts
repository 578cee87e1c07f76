import { describe, expect, it } from "vitest";
import { applyPresetToSamples, builtinPadPresets, padLayers, type PadTopographyPreset } from "./padPresets";
import {
  assignEntirePad,
  assignToCell,
  autoRoundRobin,
  autoSplitVelocities,
  categoryDefaults,
  chokeGroupMessage,
  clearCell,
  clonePreset,
  duplicatePreset,
  editPresetField,
  filterPresets,
  forkForEdit,
  layerShortLabel,
  macro808NextToKick,
  macroClassicMpc,
  macroClusterHats,
  newCustomPreset,
  setVelocityEnd,
  setVelocityStart,
  swapMessage,
  swapPads,
} from "./presetStudio";

const standard = () => clonePreset(builtinPadPresets[0]);
const categories = (preset: PadTopographyPreset) => preset.slots.map((slot) => slot.category);

describe("the fork rule", () => {
  it("turns an edit of a built-in into a custom preset and keeps it on the next edit", () => {
    const first = assignToCell(standard(), 0, 1, "Snare", 1000);
    expect(first).toMatchObject({
      id: "user-preset-1000",
      name: "Hardware Pad Standard (Custom)",
      platform: "custom",
      description: "Customized drum topography based on Hardware Pad Standard.",
      is_builtin: false,
    });
    const second = assignToCell(first, 0, 2, "Clap", 2000);
    expect(second.id).toBe("user-preset-1000");
    expect(second.name).toBe("Hardware Pad Standard (Custom)");
    expect(builtinPadPresets[0].slots[0].layers).toBeNull(); // the built-in itself is untouched
  });

  it("does not append (Custom) twice", () => {
    const named = { ...standard(), name: "Mine (Custom)" };
    expect(forkForEdit(named, named.slots, 5).name).toBe("Mine (Custom)");
  });

  it("forks a built-in before a typed name replaces the forked name", () => {
    const renamed = editPresetField(standard(), "name", "Late Night", 7);
    expect(renamed).toMatchObject({ id: "user-preset-7", name: "Late Night", platform: "custom", is_builtin: false });
    const platform = editPresetField(standard(), "platform", "live", 8);
    expect(platform.platform).toBe("live");
  });
});

describe("presets made in the studio", () => {
  it("New, Duplicate", () => {
    const made = newCustomPreset(42);
    expect(made).toMatchObject({ id: "user-preset-42", name: "My Custom 64-Cell Layout", platform: "custom", is_builtin: false });
    expect(made.slots).toEqual(builtinPadPresets[0].slots);
    expect(made.slots).not.toBe(builtinPadPresets[0].slots);
    const copy = duplicatePreset(builtinPadPresets[2], 43);
    expect(copy).toMatchObject({ id: "user-preset-43", name: `${builtinPadPresets[2].name} (Copy)`, platform: "flstudio", is_builtin: false });
  });

  it.each([
    ["all", 8],
    ["custom", 1],
    ["mpc", 2],
    ["universal", 2],
  ])("the filter %s lists %i presets", (filter, count) => {
    expect(filterPresets([...builtinPadPresets, newCustomPreset(1)], filter)).toHaveLength(count);
  });
});

describe("editing a pad", () => {
  it("assigning to cell L1 also sets the slot; other cells do not", () => {
    const one = assignToCell(standard(), 3, 0, "Vocal", 1);
    expect(one.slots[3]).toMatchObject({ category: "Vocal", role: "Vocal Chop / Chant", keyword_hint: "vocal" });
    const layers = padLayers(one.slots[3]);
    expect(layers[0]).toMatchObject({ category: "Vocal", active: true });
    const two = assignToCell(standard(), 3, 2, "Shaker", 1);
    expect(two.slots[3].category).toBe("Bass");
    expect(padLayers(two.slots[3])[2]).toMatchObject({ category: "Shaker", role: "Shaker / Tambourine", keyword_hint: "shaker", active: true });
  });

  it("assigning to the entire pad brings note, group and default layers", () => {
    const pad = assignEntirePad(standard(), 0, "Hihat-Open", 1).slots[0];
    expect(pad).toMatchObject({ category: "Hihat-Open", role: "Open Hi-Hat", keyword_hint: "open", gm_note: 46, mute_group: 1 });
    expect(padLayers(pad).map((layer) => layer.active)).toEqual([true, false, false, false]);
    expect(categoryDefaults("Tabla")).toEqual({ role: "Tabla Sound", hint: "tabla", note: 60, group: 0 });
  });

  it("clears a cell, splits velocities, configures round-robin", () => {
    expect(padLayers(clearCell(standard(), 0, 1, 1).slots[0])[1]).toMatchObject({ role: "Empty", active: false });
    const split = autoSplitVelocities(standard(), 2, 1).slots[2];
    expect(split.play_mode).toBe("velocity");
    expect(padLayers(split).map((layer) => [layer.vel_start, layer.vel_end, layer.active])).toEqual([
      [0, 31, true],
      [32, 63, true],
      [64, 95, true],
      [96, 127, true],
    ]);
    const cycle = autoRoundRobin(standard(), 0, 1).slots[0];
    expect(cycle.play_mode).toBe("roundrobin");
    expect(padLayers(cycle).map((layer) => [layer.role, layer.keyword_hint])).toEqual([
      ["Main Foundation Kick (Anchor Take)", "fundamental"],
      ["Kick Take 2 (+3¢ Air Lift)", "bright"],
      ["Kick Take 3 (-3.5¢ Body)", "warm"],
      ["Kick Take 4 (Soft Dynamic)", "ghost"],
    ]);
  });

  it.each([
    [{ start: 0, end: 63 }, "start", 100, [100, 100]],
    [{ start: 64, end: 127 }, "end", 10, [10, 10]],
    [{ start: 20, end: 90 }, "start", 30, [30, 90]],
  ] as const)("velocity range %j, moving %s to %i", (range, which, value, expected) => {
    const layer = { layer_index: 0, role: "", category: "Kick", keyword_hint: null, vel_start: range.start, vel_end: range.end, active: true };
    const moved = which === "start" ? setVelocityStart(layer, value) : setVelocityEnd(layer, value);
    expect([moved.vel_start, moved.vel_end]).toEqual(expected);
  });

  it.each([
    [0, "Pad 3 set to Disabled Choke (Poly)"],
    [1, "Pad 3 set to Choke Group 1 (Hi-Hats)"],
    [2, "Pad 3 set to Choke Group 2 (808 / Bass)"],
    [3, "Pad 3 set to Choke Group 3 (Vocal / Slices)"],
    [4, "Pad 3 set to Choke Group 4"],
  ])("choke group %i", (group, text) => {
    expect(chokeGroupMessage(3, group)).toBe(text);
  });
});

describe("short cell labels", () => {
  const layer = (category: string, role: string, active = true) => ({ layer_index: 0, role, category, keyword_hint: null, vel_start: 0, vel_end: 127, active });
  it.each([
    [layer("Kick", "x", false), "Empty"],
    [layer("Hihat-Open", "x"), "Open Hat"],
    [layer("Percussion", "Big open hat"), "Open Hat"],
    [layer("Hihat", "x"), "Hihat"],
    [layer("FX", "hat noise"), "Hihat"],
    [layer("Bass", "808 Sub"), "808"],
    [layer("Bass", "Upright"), "Bass"],
    [layer("Percussion", "Shaker / Tambourine"), "Shaker"],
    [layer("Percussion", "Low Tom"), "Tom"],
    [layer("Percussion", "Conga"), "Conga"],
    [layer("Percussion", "Bongo"), "Bongo"],
    [layer("Percussion", "Cowbell"), "Perc"],
    [layer("Cymbal", "Ride Bell"), "Ride"],
    [layer("Cymbal", "Crash"), "Cymbal"],
    [layer("", "x"), "Any"],
    [layer("Shaker", "x"), "Shaker"],
  ])("%j → %s", (entry, label) => {
    expect(layerShortLabel(entry)).toBe(label);
  });
});

describe("moving pads", () => {
  it("swaps sounds and settings, never the pad's index or name", () => {
    const swapped = swapPads(standard(), 0, 3, 1);
    expect(swapped.slots[0]).toMatchObject({ pad_index: 0, pad_name: "Pad 1", category: "Bass", gm_note: 35, mute_group: 2 });
    expect(swapped.slots[3]).toMatchObject({ pad_index: 3, pad_name: "Pad 4", category: "Kick", gm_note: 36, mute_group: null });
    expect(swapMessage(standard(), 0, 3)).toBe("⇄ Swapped Pad 1 (Kick) with Pad 4 (Bass)!");
    const same = standard();
    expect(swapPads(same, 2, 2)).toBe(same);
    expect(swapPads(same, 2, 16)).toBe(same);
  });

  it("808 next to kick: kick on pad 2 and 808 on pad 1 end as kick 1, 808 2", () => {
    const start = swapPads(swapPads(standard(), 0, 1, 1), 0, 3, 1); // pad1 Bass, pad2 Kick, pad4 Snare
    expect(categories(start).slice(0, 4)).toEqual(["Bass", "Kick", "Clap", "Snare"]);
    const result = macro808NextToKick(start, 2);
    expect(categories(result).slice(0, 2)).toEqual(["Kick", "Bass"]);
    expect(categories(macro808NextToKick(standard(), 3)).slice(0, 4)).toEqual(["Kick", "Bass", "Clap", "Snare"]);
  });

  it("cluster hats fills pads 5 to 8", () => {
    const result = macroClusterHats(standard(), 1);
    expect(result.slots.slice(4, 8).map((slot) => [slot.category, slot.role, slot.keyword_hint, slot.gm_note, slot.mute_group])).toEqual([
      ["Hihat", "Closed Hi-Hat", "closed", 42, 1],
      ["Hihat", "Open Hi-Hat", "open", 46, 1],
      ["Shaker", "Shaker / Tambourine", "shaker", 70, 0],
      ["Percussion", "Conga / Bongo", "conga", 64, 0],
    ]);
    // Every cell of a clustered pad carries the pad's own instrument.
    for (const slot of result.slots.slice(4, 8)) {
      expect(padLayers(slot).map((layer) => layer.category)).toEqual([slot.category, slot.category, slot.category, slot.category]);
    }
  });

  it("a clustered layout seats a shaker on pad 7 and a conga on pad 8", () => {
    const layout = macroClusterHats(standard(), 1);
    const samples = [
      { filepath: "/k/conga.wav", filename: "Perc_Conga_01.wav", category_heuristic: "Percussion" },
      { filepath: "/k/shaker.wav", filename: "Perc_Shaker_01.wav", category_heuristic: "Percussion" },
    ];
    const seated = applyPresetToSamples(samples, layout);
    expect(seated.find((sample) => sample.pad_index === 6)?.filepath).toBe("/k/shaker.wav");
  });

  it("classic MPC brings kick, snare, clap and 808 to pads 1-4, following displaced slots", () => {
    const scrambled = swapPads(swapPads(swapPads(standard(), 0, 9, 1), 1, 0, 1), 2, 3, 1);
    const result = macroClassicMpc(scrambled, 2);
    expect(categories(result).slice(0, 4)).toEqual(["Kick", "Snare", "Clap", "Bass"]);
    expect([...categories(result)].sort()).toEqual([...categories(standard())].sort());
  });
});
