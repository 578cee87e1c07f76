import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  ACTIVE_PRESET_KEY,
  CUSTOM_PRESETS_KEY,
  applyPresetToSamples,
  builtinPadPresets,
  defaultPadLayers,
  deletePadPreset,
  hasCustomPresets,
  loadPadPresets,
  mergePresetLists,
  padLayers,
  padMuteGroup,
  readCustomPresets,
  sampleFitsCategory,
  savePadPreset,
  type PadSlotDefinition,
  type PadTopographyPreset,
} from "./padPresets";

const API = "http://127.0.0.1:8001";

function custom(id: string, name = id): PadTopographyPreset {
  return { ...JSON.parse(JSON.stringify(builtinPadPresets[0])), id, name, platform: "custom", is_builtin: false };
}

function slot(category: string, role: string, mute_group?: number | null): PadSlotDefinition {
  return { pad_index: 0, pad_name: "Pad 1", role, category, keyword_hint: null, gm_note: 36, mute_group };
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.unstubAllGlobals());

describe("the page's built-ins", () => {
  it("are the seven layouts with the page's own texts and completed mute groups", () => {
    expect(builtinPadPresets.map((preset) => preset.id)).toEqual([
      "mpc-standard",
      "mpc-808-adjacent",
      "fl-fpc-standard",
      "logic-dmd-standard",
      "live-drum-rack",
      "trap-808-lead",
      "boombap-classic",
    ]);
    expect(builtinPadPresets[0].name).toBe("Hardware Pad Standard");
    expect(builtinPadPresets[1].name).toBe("Hardware Live (808 Next to Kick)");
    expect(builtinPadPresets[3].description).toBe(
      "Apple Logic Pro Drum Machine Designer (DMD) General MIDI kit layout. Direct 1:1 mapping with Quick Sampler cells.",
    );
    for (const preset of builtinPadPresets) {
      expect(preset.is_builtin).toBe(true);
      expect(preset.slots).toHaveLength(16);
      preset.slots.forEach((entry, index) => {
        expect(entry.pad_index).toBe(index);
        expect(entry.pad_name).toBe(`Pad ${index + 1}`);
        if (preset.id === "mpc-808-adjacent") expect(typeof entry.mute_group).toBe("number");
        else expect(entry.mute_group ?? 0).toBe(padMuteGroup({ ...entry, mute_group: undefined }));
      });
    }
  });
});

describe("padMuteGroup", () => {
  it.each([
    [slot("Percussion", "Low Tom / Sub Perc"), 2],
    [slot("Percussion", "Closed HAT layer"), 1],
    [slot("Hihat", "Anything"), 1],
    [slot("Hihat", "Anything", 0), 0],
    [slot("Bass", "Anchor"), 2],
    [slot("Kick", "808 kick"), 2],
    [slot("Loop", "Main"), 3],
    [slot("Vocal", "Lead"), 3],
    [slot("FX", "Vocal Chop"), 3],
    [slot("FX", "Crowd Chant"), 3],
    [slot("Kick", "Main Foundation Kick"), 0],
    [slot("Kick", "Main", 4), 4],
  ])("%j → %i", (entry, group) => {
    expect(padMuteGroup(entry)).toBe(group);
  });
});

describe("pad layers", () => {
  it("fills four default layers from category, role and hint", () => {
    expect(defaultPadLayers("Snare", "", null)).toEqual([
      { layer_index: 0, role: "Snare Main", category: "Snare", keyword_hint: "punch", vel_start: 0, vel_end: 127, active: true },
      { layer_index: 1, role: "Snare Top / Click", category: "Snare", keyword_hint: "click", vel_start: 64, vel_end: 127, active: false },
      { layer_index: 2, role: "Snare Sub / Body", category: "Snare", keyword_hint: "sub", vel_start: 32, vel_end: 96, active: false },
      { layer_index: 3, role: "Snare Ghost / Alt", category: "Snare", keyword_hint: "ghost", vel_start: 96, vel_end: 127, active: false },
    ]);
    expect(defaultPadLayers("Kick", "Big Kick", "boom")[0]).toMatchObject({ role: "Big Kick", keyword_hint: "boom" });
  });

  it("uses a slot's own layers only when it has exactly four", () => {
    const own = defaultPadLayers("Kick", "Own", "own");
    expect(padLayers({ ...slot("Kick", "K"), layers: own })).toBe(own);
    expect(padLayers({ ...slot("Kick", "K"), layers: own.slice(0, 3) })[0].role).toBe("K");
    expect(padLayers(slot("Kick", "K"))).toHaveLength(4);
  });
});

describe("a sample fits a slot category", () => {
  it.each([
    ["Percussion", "bd_heavy.wav", "Kick", true],
    ["Kick", "kick_and_snare.wav", "Kick", false],
    ["", "BD.tight.wav", "kick", true],
    ["", "SD_dry.wav", "Snare", true],
    ["", "finger_snap.wav", "Clap", true],
    ["", "cp_room.wav", "Clap", true],
    ["", "sub_rumble.wav", "Bass", true],
    ["808", "x.wav", "Bass", true],
    ["", "hh_closed.wav", "Hihat", true],
    ["Cymbal", "x.wav", "Cymbal", true],
    ["", "ride_bell.wav", "Cymbal", true],
    ["", "vox_hey.wav", "Vocal", true],
    ["", "guitar_riff.wav", "Synth", true],
    ["Loop", "x.wav", "Melodic", true],
    ["", "riser_sweep.wav", "FX", true],
    ["Percussion", "conga.wav", "Percussion", true],
    ["Perc", "conga.wav", "Percussion", false],
    ["Snare", "anything.wav", "Any", true],
  ])("category %j, file %j, slot %s → %s", (category, filename, slotCategory, fits) => {
    expect(sampleFitsCategory({ filepath: `/s/${filename}`, category_heuristic: category, filename }, slotCategory)).toBe(fits);
  });

  it("reads the quick build's items (instrument_category, name)", () => {
    expect(sampleFitsCategory({ filepath: "/q/1.wav", instrument_category: "Snare", name: "x" }, "Snare")).toBe(true);
    expect(sampleFitsCategory({ filepath: "/q/2.wav", name: "kick_1" }, "Kick")).toBe(true);
  });
});

describe("applyPresetToSamples", () => {
  const layout = builtinPadPresets[0]; // Kick, Snare, Clap, Bass, Hihat, Hihat, Percussion…

  it("puts a bd_ file of category Percussion on the Kick pad and fills the rest in order", () => {
    const samples = [
      { filepath: "/s/hat.wav", filename: "hat.wav", category_heuristic: "Hihat" },
      { filepath: "/s/bd_low.wav", filename: "bd_low.wav", category_heuristic: "Percussion" },
      { filepath: "/s/snare.wav", filename: "snare.wav", category_heuristic: "Snare" },
    ];
    const seated = applyPresetToSamples(samples, layout);
    expect(seated.map((entry) => [entry.pad_index, entry.filepath])).toEqual([
      [0, "/s/bd_low.wav"],
      [1, "/s/snare.wav"],
      [4, "/s/hat.wav"],
    ]);
  });

  it("gives a second Kick pad a leftover sample", () => {
    const twoKicks: PadTopographyPreset = {
      ...layout,
      slots: [
        { ...layout.slots[0], pad_index: 0 },
        { ...layout.slots[0], pad_index: 1 },
      ],
    };
    const seated = applyPresetToSamples(
      [
        { filepath: "/s/kick.wav", filename: "kick.wav", category_heuristic: "Kick" },
        { filepath: "/s/tom.wav", filename: "tom.wav", category_heuristic: "Percussion" },
      ],
      twoKicks,
    );
    expect(seated.map((entry) => [entry.pad_index, entry.filepath])).toEqual([
      [0, "/s/kick.wav"],
      [1, "/s/tom.wav"],
    ]);
  });

  it("re-seats twelve samples as twelve records with their pads", () => {
    const samples = Array.from({ length: 12 }, (_, index) => ({ filepath: `/s/${index}.wav`, filename: `${index}.wav`, category_heuristic: "FX" }));
    const seated = applyPresetToSamples(samples, layout);
    expect(seated).toHaveLength(12);
    expect(new Set(seated.map((entry) => entry.filepath)).size).toBe(12);
    expect(seated.find((entry) => entry.filepath === "/s/0.wav")?.pad_index).toBe(15); // the FX slot
    expect(seated.every((entry, index, list) => index === 0 || list[index - 1].pad_index! < entry.pad_index!)).toBe(true);
  });

  it("returns the samples unchanged without samples or slots", () => {
    const samples = [{ filepath: "/s/a.wav" }];
    expect(applyPresetToSamples([], layout)).toEqual([]);
    expect(applyPresetToSamples(samples, { ...layout, slots: [] })).toBe(samples);
  });

  it("does not change the records it was given", () => {
    const samples = [{ filepath: "/s/kick.wav", filename: "kick.wav", category_heuristic: "Kick", pad_index: 9 }];
    applyPresetToSamples(samples, layout);
    expect(samples[0].pad_index).toBe(9);
  });
});

describe("loading presets", () => {
  const engineList = (presets: PadTopographyPreset[], active_id?: string) => ({ status: "success", presets, active_id });

  it("the engine's list wins and stored presets it lacks follow", () => {
    const engineCopy = custom("user-preset-1", "Engine copy");
    const merged = mergePresetLists(
      engineList([...builtinPadPresets, engineCopy], "user-preset-1"),
      [custom("user-preset-1", "Local copy"), custom("user-preset-2", "Only here")],
      "mpc-standard",
    );
    expect(merged.presets.map((preset) => preset.name).slice(7)).toEqual(["Engine copy", "Only here"]);
    expect(merged.activeId).toBe("user-preset-1");
    expect(merged.activePreset.name).toBe("Engine copy");
    expect(merged.missingOnEngine.map((preset) => preset.id)).toEqual(["user-preset-2"]);
  });

  it("falls back to the stored active id when the engine names none, and to the first preset", () => {
    expect(mergePresetLists(engineList([...builtinPadPresets]), [], "logic-dmd-standard").activePreset.id).toBe("logic-dmd-standard");
    expect(mergePresetLists(engineList([...builtinPadPresets], "gone"), [], "x").activePreset.id).toBe("mpc-standard");
  });

  it.each([undefined, { status: "error", message: "x" }, { status: "success", presets: "nope" }])(
    "without a usable engine answer uses the page's built-ins and the stored active id (%#)",
    (answer) => {
      const merged = mergePresetLists(answer as never, [custom("user-preset-9")], "user-preset-9");
      expect(merged.presets).toHaveLength(8);
      expect(merged.presets[0].name).toBe("Hardware Pad Standard");
      expect(merged.activePreset.id).toBe("user-preset-9");
      expect(mergePresetLists(answer as never, [], "gone").activePreset.id).toBe("mpc-standard");
    },
  );

  it("posts every stored custom preset the engine does not list", async () => {
    localStorage.setItem(CUSTOM_PRESETS_KEY, JSON.stringify([custom("user-preset-5")]));
    const calls: [string, RequestInit | undefined][] = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string, init?: RequestInit) => {
        calls.push([url, init]);
        return new Response(JSON.stringify(engineList([...builtinPadPresets], "mpc-standard")), { status: 200 });
      }),
    );
    const loaded = await loadPadPresets(API);
    expect(loaded.presets.map((preset) => preset.id)).toContain("user-preset-5");
    const posts = calls.filter(([, init]) => init?.method === "POST");
    expect(posts).toHaveLength(1);
    expect(posts[0][0]).toBe(`${API}/api/pad-presets`);
    expect(JSON.parse(String(posts[0][1]!.body)).id).toBe("user-preset-5");
  });

  it("with the engine down lists the built-ins and stored presets under the stored active id", async () => {
    localStorage.setItem(CUSTOM_PRESETS_KEY, JSON.stringify([custom("user-preset-7", "Mine")]));
    localStorage.setItem(ACTIVE_PRESET_KEY, "user-preset-7");
    vi.stubGlobal("fetch", vi.fn(async () => Promise.reject(new TypeError("Failed to fetch"))));
    const loaded = await loadPadPresets(API);
    expect(loaded.presets).toHaveLength(8);
    expect(loaded.activePreset.name).toBe("Mine");
  });

  it("reads unreadable or non-array storage as no custom presets", () => {
    localStorage.setItem(CUSTOM_PRESETS_KEY, "{broken");
    expect(readCustomPresets()).toEqual([]);
    localStorage.setItem(CUSTOM_PRESETS_KEY, '{"id":"x"}');
    expect(hasCustomPresets()).toBe(false);
  });
});

describe("saving and deleting", () => {
  it("saves locally first (replacing the same id) and fails only when storage refuses", async () => {
    const fetchStub = vi.fn(async () => Promise.reject(new TypeError("Failed to fetch")));
    vi.stubGlobal("fetch", fetchStub);
    await savePadPreset(API, { ...custom("user-preset-1", "First"), is_builtin: true });
    await savePadPreset(API, custom("user-preset-1", "Second"));
    expect(readCustomPresets().map((preset) => [preset.name, preset.is_builtin])).toEqual([["Second", false]]);

    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    await expect(savePadPreset(API, custom("user-preset-2"))).rejects.toThrow();
    setItem.mockRestore();
  });

  it("deletes an odd id as one address segment", async () => {
    localStorage.setItem(CUSTOM_PRESETS_KEY, JSON.stringify([custom("odd id?x"), custom("odd id")]));
    const fetchStub = vi.fn(async () => new Response("{}", { status: 200 }));
    vi.stubGlobal("fetch", fetchStub);
    await deletePadPreset(API, "odd id?x");
    expect(fetchStub).toHaveBeenCalledWith(`${API}/api/pad-presets/odd%20id%3Fx`, { method: "DELETE" });
    expect(readCustomPresets().map((preset) => preset.id)).toEqual(["odd id"]);
  });
});
