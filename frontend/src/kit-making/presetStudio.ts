// The preset studio's edits as plain functions of a preset. Every change to the slots goes
// through `forkForEdit`: a built-in preset is never changed in place but becomes a new custom one.
import {
  defaultPadLayers,
  padLayers,
  padMuteGroup,
  builtinPadPresets,
  type PadLayerDefinition,
  type PadSlotDefinition,
  type PadTopographyPreset,
} from "./padPresets";

export function clonePreset(preset: PadTopographyPreset): PadTopographyPreset {
  return JSON.parse(JSON.stringify(preset)) as PadTopographyPreset;
}

export function newPresetId(now: number = Date.now()): string {
  return `user-preset-${now}`;
}

// The fork rule: a built-in preset becomes a custom copy carrying the change; a custom one keeps
// its identity.
export function forkForEdit(preset: PadTopographyPreset, slots: PadSlotDefinition[], now: number = Date.now()): PadTopographyPreset {
  if (!preset.is_builtin) return { ...preset, slots };
  return {
    ...preset,
    id: newPresetId(now),
    name: preset.name.includes("(Custom)") ? preset.name : `${preset.name} (Custom)`,
    platform: "custom",
    description: `Customized drum topography based on ${preset.name}.`,
    is_builtin: false,
    slots,
  };
}

export type PresetField = "name" | "platform" | "description";

export function editPresetField(preset: PadTopographyPreset, field: PresetField, value: string, now: number = Date.now()): PadTopographyPreset {
  const forked = forkForEdit(preset, preset.slots, now);
  return { ...forked, [field]: value };
}

export function newCustomPreset(now: number = Date.now()): PadTopographyPreset {
  return {
    id: newPresetId(now),
    name: "My Custom 64-Cell Layout",
    platform: "custom",
    description: "4-layer per pad custom drum topography (16 pads × 4 quadrant cells = 64 one-shot layers).",
    is_builtin: false,
    slots: clonePreset(builtinPadPresets[0]).slots,
  };
}

export function duplicatePreset(preset: PadTopographyPreset, now: number = Date.now()): PadTopographyPreset {
  return { ...clonePreset(preset), id: newPresetId(now), name: `${preset.name} (Copy)`, is_builtin: false };
}

export const instrumentPalette: readonly { id: string; label: string }[] = [
  { id: "Kick", label: "Kick Drum" },
  { id: "Bass", label: "808 / Bass" },
  { id: "Snare", label: "Snare Drum" },
  { id: "Clap", label: "Hand Clap / Snap" },
  { id: "Hihat", label: "Closed Hi-Hat" },
  { id: "Hihat-Open", label: "Open Hi-Hat" },
  { id: "Shaker", label: "Shaker / Tambourine" },
  { id: "Percussion", label: "Perc / Conga / Tom" },
  { id: "Cymbal", label: "Crash Cymbal" },
  { id: "Ride", label: "Ride Cymbal / Bell" },
  { id: "Vocal", label: "Vocal Chop / Chant" },
  { id: "Synth", label: "Synth Stab / Lead" },
  { id: "Melodic", label: "Melodic / Guitar Riff" },
  { id: "FX", label: "Transition FX / Sweep" },
  { id: "Any", label: "Any Sound / Sample" },
];

export const cellAssignButtons: readonly { id: string; label: string }[] = [
  { id: "Kick", label: "Kick" },
  { id: "Bass", label: "808/Bass" },
  { id: "Snare", label: "Snare" },
  { id: "Clap", label: "Clap" },
  { id: "Hihat", label: "Closed Hat" },
  { id: "Hihat-Open", label: "Open Hat" },
  { id: "Shaker", label: "Shaker" },
  { id: "Percussion", label: "Perc/Tom" },
  { id: "Cymbal", label: "Cymbal" },
  { id: "Vocal", label: "Vocal Chop" },
  { id: "Synth", label: "Synth" },
  { id: "FX", label: "FX Sweep" },
];

export interface CategoryDefaults {
  role: string;
  hint: string;
  note: number;
  group: number;
}

const CATEGORY_DEFAULTS: Readonly<Record<string, CategoryDefaults>> = {
  Kick: { role: "Main Foundation Kick", hint: "kick", note: 36, group: 0 },
  Bass: { role: "808 Sub / Bass Anchor", hint: "808", note: 35, group: 2 },
  Snare: { role: "Main Backbeat Snare", hint: "snare", note: 38, group: 0 },
  Clap: { role: "Crisp Hand Clap", hint: "clap", note: 39, group: 0 },
  Hihat: { role: "Closed Hi-Hat", hint: "closed", note: 42, group: 1 },
  "Hihat-Open": { role: "Open Hi-Hat", hint: "open", note: 46, group: 1 },
  Shaker: { role: "Shaker / Tambourine", hint: "shaker", note: 70, group: 0 },
  Percussion: { role: "Perc / Conga / Tom", hint: "perc", note: 64, group: 0 },
  Cymbal: { role: "Crash Cymbal", hint: "crash", note: 49, group: 0 },
  Ride: { role: "Ride Cymbal / Bell", hint: "ride", note: 51, group: 0 },
  Vocal: { role: "Vocal Chop / Chant", hint: "vocal", note: 53, group: 3 },
  Synth: { role: "Synth Stab / Lead", hint: "synth", note: 55, group: 0 },
  Melodic: { role: "Melodic / Guitar Riff", hint: "melody", note: 57, group: 0 },
  FX: { role: "Transition FX / Sweep", hint: "sweep", note: 59, group: 0 },
  Any: { role: "Any Sound / Sample", hint: "any", note: 60, group: 0 },
};

export function categoryDefaults(id: string): CategoryDefaults {
  return CATEGORY_DEFAULTS[id] ?? { role: `${id} Sound`, hint: id.toLowerCase(), note: 60, group: 0 };
}

export const presetPlatformFilters: readonly { id: string; label: string }[] = [
  { id: "all", label: "All Layouts" },
  { id: "mpc", label: "Hardware / Standalone" },
  { id: "flstudio", label: "FL Studio (FPC)" },
  { id: "logic", label: "Logic Pro (DMD)" },
  { id: "live", label: "Ableton Live" },
  { id: "universal", label: "Universal Styles" },
  { id: "custom", label: "User Custom" },
];

export function filterPresets(presets: readonly PadTopographyPreset[], filter: string): PadTopographyPreset[] {
  if (filter === "all") return [...presets];
  if (filter === "custom") return presets.filter((preset) => !preset.is_builtin);
  return presets.filter((preset) => preset.platform === filter);
}

export const targetPlatforms: readonly { id: string; label: string }[] = [
  { id: "mpc", label: "MPC Standalone Hardware" },
  { id: "flstudio", label: "FL Studio (FPC)" },
  { id: "logic", label: "Logic Pro (DMD)" },
  { id: "live", label: "Ableton Live (Rack)" },
  { id: "universal", label: "Universal Genre Style" },
  { id: "custom", label: "Custom User Preset" },
];

export const chokeGroups: readonly { id: number; label: string; description: string }[] = [
  { id: 0, label: "Off", description: "No choke (Polyphonic)" },
  { id: 1, label: "G1", description: "Hi-Hats choke group (Closed cuts Open)" },
  { id: 2, label: "G2", description: "808 / Bass choke group (Cuts sub rumble overlap)" },
  { id: 3, label: "G3", description: "Vocal / Slices choke group (Monophonic chop play)" },
  { id: 4, label: "G4", description: "Percussion choke group" },
];

export function chokeGroupMessage(pad: number, group: number): string {
  const names: Record<number, string> = {
    0: "Disabled Choke (Poly)",
    1: "Choke Group 1 (Hi-Hats)",
    2: "Choke Group 2 (808 / Bass)",
    3: "Choke Group 3 (Vocal / Slices)",
  };
  return `Pad ${pad} set to ${names[group] ?? `Choke Group ${group}`}`;
}

export const triggerModes: readonly { id: string; label: string; description: string }[] = [
  { id: "simultaneous", label: "Stack", description: "All active layers fire together" },
  { id: "velocity", label: "Vel Split", description: "Switches layers by velocity" },
  { id: "roundrobin", label: "Cycle", description: "Cycles 1-4 on each strike" },
  { id: "random", label: "Random", description: "Random layer per strike" },
];

export const CELL_CORNERS = ["TL", "TR", "BL", "BR"] as const;
export const CELL_CORNER_NAMES = ["Top-Left", "Top-Right", "Bot-Left", "Bot-Right"] as const;

export function layerShortLabel(layer: PadLayerDefinition): string {
  if (!layer.active) return "Empty";
  const category = layer.category || "Any";
  const role = (layer.role || "").toLowerCase();
  if (category === "Hihat-Open" || role.includes("open hat") || role.includes("open hi-hat")) return "Open Hat";
  if (category === "Hihat" || role.includes("hat")) return "Hihat";
  switch (category) {
    case "Bass":
      return role.includes("808") ? "808" : "Bass";
    case "Clap":
    case "Snare":
    case "Kick":
    case "Vocal":
    case "Synth":
    case "Melodic":
    case "FX":
      return category;
    case "Percussion":
      if (role.includes("shaker")) return "Shaker";
      if (role.includes("tom")) return "Tom";
      if (role.includes("conga")) return "Conga";
      if (role.includes("bongo")) return "Bongo";
      return "Perc";
    case "Cymbal":
      return role.includes("ride") ? "Ride" : "Cymbal";
    default:
      return category;
  }
}

// Colour key of a category: the first keyword found, in this order.
const COLOUR_KEYS: readonly [readonly string[], string][] = [
  [["kick"], "kick"],
  [["snare"], "snare"],
  [["clap"], "clap"],
  [["bass", "808"], "bass"],
  [["hat"], "hat"],
  [["shaker", "perc"], "perc"],
  [["cymbal", "crash", "ride"], "cymbal"],
  [["vocal", "vox"], "vocal"],
  [["synth"], "synth"],
  [["melodic", "guitar"], "melodic"],
  [["fx"], "fx"],
];

export function categoryColourKey(category: string | null | undefined): string {
  const lower = (category ?? "").toLowerCase();
  return COLOUR_KEYS.find(([words]) => words.some((word) => lower.includes(word)))?.[1] ?? "other";
}

export const COLOUR_CLASSES: Readonly<Record<string, string>> = {
  kick: "bg-[#f2c14e]",
  snare: "bg-[#69a8f5]",
  clap: "bg-[#8fb8ff]",
  bass: "bg-[#e0644f]",
  hat: "bg-[#76c7a2]",
  perc: "bg-[#d9a17c]",
  cymbal: "bg-[#b7c7d1]",
  vocal: "bg-[#c9687a]",
  synth: "bg-[#8e6bbf]",
  melodic: "bg-[#b08bdc]",
  fx: "bg-[#5fc2c9]",
  other: "bg-[#5d6a72]",
};

// ---- Editing one pad ----

function cloneSlot(slot: PadSlotDefinition): PadSlotDefinition {
  return JSON.parse(JSON.stringify(slot)) as PadSlotDefinition;
}

function withSlot(preset: PadTopographyPreset, pad: number, change: (slot: PadSlotDefinition) => PadSlotDefinition, now?: number) {
  const slots = preset.slots.map((slot, index) => (index === pad ? change(cloneSlot(slot)) : slot));
  return forkForEdit(preset, slots, now);
}

// Replaces one cell; editing cell L1 also gives the slot that cell's role, category and hint.
export function editCell(
  preset: PadTopographyPreset,
  pad: number,
  cell: number,
  change: (layer: PadLayerDefinition) => PadLayerDefinition,
  now?: number,
): PadTopographyPreset {
  return withSlot(
    preset,
    pad,
    (slot) => {
      const layers = padLayers(slot).map((layer) => ({ ...layer }));
      layers[cell] = change(layers[cell]);
      const next: PadSlotDefinition = { ...slot, layers };
      if (cell === 0) {
        next.role = layers[0].role;
        next.category = layers[0].category;
        next.keyword_hint = layers[0].keyword_hint;
      }
      return next;
    },
    now,
  );
}

export function assignToCell(preset: PadTopographyPreset, pad: number, cell: number, id: string, now?: number): PadTopographyPreset {
  const defaults = categoryDefaults(id);
  return editCell(preset, pad, cell, (layer) => ({ ...layer, category: id, role: defaults.role, keyword_hint: defaults.hint, active: true }), now);
}

export function assignEntirePad(preset: PadTopographyPreset, pad: number, id: string, now?: number): PadTopographyPreset {
  const defaults = categoryDefaults(id);
  return withSlot(
    preset,
    pad,
    (slot) => ({
      ...slot,
      category: id,
      role: defaults.role,
      keyword_hint: defaults.hint,
      gm_note: defaults.note,
      mute_group: defaults.group,
      layers: defaultPadLayers(id, defaults.role, defaults.hint),
    }),
    now,
  );
}

export function clearCell(preset: PadTopographyPreset, pad: number, cell: number, now?: number): PadTopographyPreset {
  return editCell(preset, pad, cell, (layer) => ({ ...layer, role: "Empty", active: false }), now);
}

export function setVelocityStart(layer: PadLayerDefinition, start: number): PadLayerDefinition {
  return { ...layer, vel_start: start, vel_end: Math.max(layer.vel_end, start) };
}

export function setVelocityEnd(layer: PadLayerDefinition, end: number): PadLayerDefinition {
  return { ...layer, vel_end: end, vel_start: Math.min(layer.vel_start, end) };
}

export function setSlotField<K extends "play_mode" | "mute_group">(
  preset: PadTopographyPreset,
  pad: number,
  field: K,
  value: PadSlotDefinition[K],
  now?: number,
): PadTopographyPreset {
  return withSlot(preset, pad, (slot) => ({ ...slot, [field]: value }), now);
}

export function autoRoundRobin(preset: PadTopographyPreset, pad: number, now?: number): PadTopographyPreset {
  return withSlot(
    preset,
    pad,
    (slot) => {
      const category = slot.category;
      const layer = (index: number, role: string, hint: string): PadLayerDefinition => ({
        layer_index: index,
        role,
        category,
        keyword_hint: hint,
        vel_start: 0,
        vel_end: 127,
        active: true,
      });
      return {
        ...slot,
        play_mode: "roundrobin",
        layers: [
          layer(0, `${slot.role} (Anchor Take)`, "fundamental"),
          layer(1, `${category} Take 2 (+3¢ Air Lift)`, "bright"),
          layer(2, `${category} Take 3 (-3.5¢ Body)`, "warm"),
          layer(3, `${category} Take 4 (Soft Dynamic)`, "ghost"),
        ],
      };
    },
    now,
  );
}

export function autoSplitVelocities(preset: PadTopographyPreset, pad: number, now?: number): PadTopographyPreset {
  const ranges = [
    [0, 31],
    [32, 63],
    [64, 95],
    [96, 127],
  ];
  return withSlot(
    preset,
    pad,
    (slot) => ({
      ...slot,
      play_mode: "velocity",
      layers: padLayers(slot).map((layer, index) => ({ ...layer, active: true, vel_start: ranges[index][0], vel_end: ranges[index][1] })),
    }),
    now,
  );
}

// ---- Moving pads ----

const SWAPPED_FIELDS = ["role", "category", "keyword_hint", "gm_note", "play_mode", "layers", "mute_group"] as const;

function swapSlots(slots: PadSlotDefinition[], a: number, b: number): PadSlotDefinition[] {
  const next = slots.map((slot) => ({ ...slot }));
  const first = cloneSlot(slots[a]);
  const second = cloneSlot(slots[b]);
  for (const field of SWAPPED_FIELDS) {
    (next[a] as unknown as Record<string, unknown>)[field] = (second as unknown as Record<string, unknown>)[field];
    (next[b] as unknown as Record<string, unknown>)[field] = (first as unknown as Record<string, unknown>)[field];
  }
  return next;
}

// Pads counted from 0. Nothing happens for a swap with itself or outside the 16 pads.
export function swapPads(preset: PadTopographyPreset, a: number, b: number, now?: number): PadTopographyPreset {
  if (a === b || a < 0 || b < 0 || a > 15 || b > 15 || !preset.slots[a] || !preset.slots[b]) return preset;
  return forkForEdit(preset, swapSlots(preset.slots, a, b), now);
}

export function swapMessage(preset: PadTopographyPreset, a: number, b: number): string {
  return `⇄ Swapped Pad ${a + 1} (${preset.slots[a].category}) with Pad ${b + 1} (${preset.slots[b].category})!`;
}

function findSlot(slots: PadSlotDefinition[], test: (slot: PadSlotDefinition) => boolean, fallback: number): number {
  const index = slots.findIndex(test);
  return index >= 0 ? index : fallback;
}

export function macro808NextToKick(preset: PadTopographyPreset, now?: number): PadTopographyPreset {
  let slots = preset.slots;
  const kick = findSlot(slots, (slot) => slot.category.toLowerCase() === "kick" || slot.role.toLowerCase().includes("kick"), 0);
  let bass = findSlot(
    slots,
    (slot) => slot.category.toLowerCase() === "bass" || slot.role.toLowerCase().includes("808") || slot.role.toLowerCase().includes("bass"),
    3,
  );
  if (kick !== 0) {
    slots = swapSlots(slots, kick, 0);
    if (bass === 0) bass = kick;
  }
  if (bass !== 1) slots = swapSlots(slots, bass, 1);
  return forkForEdit(preset, slots, now);
}

export function macroClusterHats(preset: PadTopographyPreset, now?: number): PadTopographyPreset {
  const rows: [string, string, string, number, number][] = [
    ["Hihat", "Closed Hi-Hat", "closed", 42, 1],
    ["Hihat", "Open Hi-Hat", "open", 46, 1],
    ["Shaker", "Shaker / Tambourine", "shaker", 70, 0],
    ["Percussion", "Conga / Bongo", "conga", 64, 0],
  ];
  const slots = preset.slots.map((slot) => ({ ...slot }));
  rows.forEach(([category, role, hint, note, group], offset) => {
    const pad = 4 + offset;
    if (!slots[pad]) return;
    slots[pad] = {
      ...slots[pad],
      category,
      role,
      keyword_hint: hint,
      gm_note: note,
      mute_group: group,
      layers: defaultPadLayers(category, role, hint),
    };
  });
  return forkForEdit(preset, slots, now);
}

export function macroClassicMpc(preset: PadTopographyPreset, now?: number): PadTopographyPreset {
  let slots = preset.slots;
  const wanted = ["kick", "snare", "clap", "bass"];
  // Where each wanted slot is now; swaps move them, so positions are followed.
  const positions = wanted.map((category, index) => findSlot(slots, (slot) => slot.category.toLowerCase() === category, index));
  wanted.forEach((_, target) => {
    const from = positions[target];
    if (from === target) return;
    slots = swapSlots(slots, from, target);
    for (let other = 0; other < positions.length; other += 1) {
      if (positions[other] === target) positions[other] = from;
      else if (positions[other] === from) positions[other] = target;
    }
  });
  return forkForEdit(preset, slots, now);
}

export function slotMuteGroup(slot: PadSlotDefinition): number {
  return padMuteGroup(slot);
}

// Hardware order: the top row holds pads 13-16, the bottom row pads 1-4.
export const HARDWARE_PAD_ORDER: readonly number[] = [12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3];
