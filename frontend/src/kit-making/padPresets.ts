// Pad layout presets on the page's side. The engine keeps custom presets and the active id in
// memory only, so local storage is where a user's layouts survive a restart; the page also keeps
// its own copy of the built-ins for the time the engine cannot be reached.
import { builtinPadPresets } from "./builtinPadPresets";
import { kitApi } from "./kitApi";

export interface PadLayerDefinition {
  layer_index: number;
  role: string;
  category: string;
  keyword_hint: string | null;
  vel_start: number;
  vel_end: number;
  active: boolean;
}

export interface PadSlotDefinition {
  pad_index: number;
  pad_name: string;
  role: string;
  category: string;
  keyword_hint: string | null;
  gm_note: number;
  play_mode?: string | null;
  layers?: PadLayerDefinition[] | null;
  mute_group?: number | null;
}

export interface PadTopographyPreset {
  id: string;
  name: string;
  platform: string;
  description: string;
  is_builtin: boolean;
  slots: PadSlotDefinition[];
}

export { builtinPadPresets };

export const CUSTOM_PRESETS_KEY = "mpc_pad_topography_presets_v1";
export const ACTIVE_PRESET_KEY = "mpc_pad_topography_active_id";
export const PAD_SETUP_DONE_KEY = "mpc_pad_topography_onboarded_v1";
export const DEFAULT_PRESET_ID = "mpc-standard";

export function fallbackPreset(): PadTopographyPreset {
  return builtinPadPresets[0];
}

function storage(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

// ---- Local storage ----

export function readCustomPresets(): PadTopographyPreset[] {
  try {
    const text = storage()?.getItem(CUSTOM_PRESETS_KEY);
    if (!text) return [];
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? (value as PadTopographyPreset[]) : [];
  } catch {
    return [];
  }
}

function writeCustomPresets(presets: PadTopographyPreset[]): void {
  storage()?.setItem(CUSTOM_PRESETS_KEY, JSON.stringify(presets));
}

// Throws when the browser refuses to store (quota, private mode): saving must be able to say so.
export function storeCustomPreset(preset: PadTopographyPreset): void {
  const kept = readCustomPresets().filter((stored) => stored.id !== preset.id);
  kept.push({ ...preset, is_builtin: false });
  const target = storage();
  if (!target) throw new Error("Local storage is not available.");
  target.setItem(CUSTOM_PRESETS_KEY, JSON.stringify(kept));
}

export function removeCustomPreset(id: string): void {
  try {
    writeCustomPresets(readCustomPresets().filter((stored) => stored.id !== id));
  } catch {
    // Storage failures are ignored.
  }
}

export function hasCustomPresets(): boolean {
  return readCustomPresets().length > 0;
}

export function readActivePresetId(): string {
  try {
    return storage()?.getItem(ACTIVE_PRESET_KEY) || DEFAULT_PRESET_ID;
  } catch {
    return DEFAULT_PRESET_ID;
  }
}

export function storeActivePresetId(id: string): void {
  try {
    storage()?.setItem(ACTIVE_PRESET_KEY, id);
  } catch {
    // Storage failures are ignored.
  }
}

export function isPadSetupDone(): boolean {
  try {
    return storage()?.getItem(PAD_SETUP_DONE_KEY) === "true";
  } catch {
    return false;
  }
}

export function markPadSetupDone(): void {
  try {
    storage()?.setItem(PAD_SETUP_DONE_KEY, "true");
  } catch {
    // Storage failures are ignored.
  }
}

// ---- Synchronised with the engine ----

export interface LoadedPadPresets {
  presets: PadTopographyPreset[];
  activeId: string;
  activePreset: PadTopographyPreset;
}

export interface EnginePresetList {
  status?: string;
  presets?: unknown;
  active_id?: string | null;
}

// The engine's list wins: its copy of an id hides the local copy and its active id overrides the
// stored one. Stored custom presets the engine does not know (it forgets them on restart) are
// listed after its own and posted to it again, so that a stored layout the user picks is the one
// kit generation uses.
export function mergePresetLists(
  engine: EnginePresetList | undefined,
  stored: PadTopographyPreset[],
  storedActiveId: string,
): LoadedPadPresets & { missingOnEngine: PadTopographyPreset[] } {
  if (engine && engine.status === "success" && Array.isArray(engine.presets)) {
    const enginePresets = engine.presets as PadTopographyPreset[];
    const known = new Set(enginePresets.map((preset) => preset.id));
    const missingOnEngine = stored.filter((preset) => !known.has(preset.id));
    const presets = [...enginePresets, ...missingOnEngine];
    const activeId = typeof engine.active_id === "string" && engine.active_id !== "" ? engine.active_id : storedActiveId;
    const activePreset = presets.find((preset) => preset.id === activeId) ?? presets[0] ?? fallbackPreset();
    return { presets, activeId, activePreset, missingOnEngine };
  }
  const presets = [...builtinPadPresets, ...stored];
  const activePreset = presets.find((preset) => preset.id === storedActiveId) ?? fallbackPreset();
  return { presets, activeId: storedActiveId, activePreset, missingOnEngine: [] };
}

export async function loadPadPresets(apiBaseUrl: string): Promise<LoadedPadPresets> {
  let engine: EnginePresetList | undefined;
  try {
    engine = await kitApi.listPadPresets(apiBaseUrl);
  } catch {
    engine = undefined;
  }
  const merged = mergePresetLists(engine, readCustomPresets(), readActivePresetId());
  for (const preset of merged.missingOnEngine) {
    void kitApi.savePadPreset(apiBaseUrl, preset).catch(() => undefined);
  }
  return { presets: merged.presets, activeId: merged.activeId, activePreset: merged.activePreset };
}

export async function activatePadPreset(apiBaseUrl: string, id: string): Promise<void> {
  storeActivePresetId(id);
  try {
    await kitApi.activatePadPreset(apiBaseUrl, id);
  } catch {
    // The engine learns it at the next pick; the stored id holds meanwhile.
  }
}

// Fails only when the preset could not be kept locally; an unreachable engine stays silent
// because the local copy holds and is posted again by the next load.
export async function savePadPreset(apiBaseUrl: string, preset: PadTopographyPreset): Promise<void> {
  storeCustomPreset(preset);
  try {
    await kitApi.savePadPreset(apiBaseUrl, preset);
  } catch {
    // See above.
  }
}

export async function deletePadPreset(apiBaseUrl: string, id: string): Promise<void> {
  removeCustomPreset(id);
  try {
    await kitApi.deletePadPreset(apiBaseUrl, id);
  } catch {
    // Ignored like every other preset request.
  }
}

// ---- Slot helpers ----

export function padMuteGroup(slot: Pick<PadSlotDefinition, "mute_group" | "category" | "role">): number {
  if (typeof slot.mute_group === "number") return slot.mute_group;
  const category = (slot.category ?? "").toLowerCase();
  const role = (slot.role ?? "").toLowerCase();
  if (category === "hihat" || role.includes("hat")) return 1;
  if (category === "bass" || role.includes("808") || role.includes("sub")) return 2;
  if (category === "vocal" || category === "loop" || role.includes("chop") || role.includes("chant")) return 3;
  return 0;
}

export function defaultPadLayers(category: string, role: string, keywordHint: string | null | undefined): PadLayerDefinition[] {
  return [
    {
      layer_index: 0,
      role: role || `${category} Main`,
      category,
      keyword_hint: keywordHint || "punch",
      vel_start: 0,
      vel_end: 127,
      active: true,
    },
    { layer_index: 1, role: `${category} Top / Click`, category, keyword_hint: "click", vel_start: 64, vel_end: 127, active: false },
    { layer_index: 2, role: `${category} Sub / Body`, category, keyword_hint: "sub", vel_start: 32, vel_end: 96, active: false },
    { layer_index: 3, role: `${category} Ghost / Alt`, category, keyword_hint: "ghost", vel_start: 96, vel_end: 127, active: false },
  ];
}

export function padLayers(slot: PadSlotDefinition): PadLayerDefinition[] {
  if (Array.isArray(slot.layers) && slot.layers.length === 4) return slot.layers;
  return defaultPadLayers(slot.category, slot.role, slot.keyword_hint);
}

// ---- Re-seating a kit onto a layout ----

export interface SeatableSample {
  filepath: string;
  category_heuristic?: string;
  instrument_category?: string;
  filename?: string;
  name?: string;
  pad_index?: number;
}

function anyOf(text: string, words: readonly string[]): boolean {
  return words.some((word) => text.includes(word));
}

export function sampleFitsCategory(sample: SeatableSample, slotCategory: string): boolean {
  const category = (sample.category_heuristic || sample.instrument_category || "").toLowerCase();
  const name = (sample.filename || sample.name || "").toLowerCase();
  const slot = slotCategory.toLowerCase();
  switch (slot) {
    case "any":
      return true;
    case "kick":
      return (category.includes("kick") || anyOf(name, ["kick", "bd_", "bd."])) && !name.includes("snare");
    case "snare":
      return category.includes("snare") || anyOf(name, ["snare", "sd_", "sd."]);
    case "clap":
      return category.includes("clap") || anyOf(name, ["clap", "cp_", "snap"]);
    case "bass":
      return anyOf(category, ["808", "bass", "sub"]) || anyOf(name, ["808", "sub"]);
    case "hihat":
      return anyOf(category, ["hat", "hihat"]) || anyOf(name, ["hh_", "hat"]);
    case "cymbal":
      return anyOf(category, ["cymbal", "crash", "ride"]) || anyOf(name, ["crash", "ride"]);
    case "vocal":
      return category.includes("vocal") || anyOf(name, ["vox", "chant", "vocal"]);
    case "synth":
    case "melodic":
      return anyOf(category, ["synth", "loop", "melodic"]) || anyOf(name, ["guitar", "riff", "chord"]);
    case "fx":
      return anyOf(category, ["fx", "sweep"]) || anyOf(name, ["fx", "sweep"]);
    default:
      return category.includes(slot) || name.includes(slot);
  }
}

export function applyPresetToSamples<T extends SeatableSample>(
  samples: T[],
  preset: PadTopographyPreset | undefined,
): (T & { pad_index: number })[] {
  if (!samples || samples.length === 0 || !preset || !Array.isArray(preset.slots) || preset.slots.length === 0) {
    return samples as (T & { pad_index: number })[];
  }
  const pads: ((T & { pad_index: number }) | undefined)[] = new Array(16).fill(undefined);
  const used = new Set<string>();
  for (const slot of preset.slots) {
    if (!(slot.pad_index >= 0 && slot.pad_index < 16)) continue;
    if (pads[slot.pad_index] !== undefined) continue;
    const pick = samples.find((sample) => !used.has(sample.filepath) && sampleFitsCategory(sample, slot.category ?? ""));
    if (!pick) continue;
    used.add(pick.filepath);
    pads[slot.pad_index] = { ...pick, pad_index: slot.pad_index };
  }
  const leftovers = samples.filter((sample) => {
    if (used.has(sample.filepath)) return false;
    used.add(sample.filepath);
    return true;
  });
  for (let pad = 0; pad < 16 && leftovers.length > 0; pad += 1) {
    if (pads[pad] !== undefined) continue;
    const next = leftovers.shift()!;
    pads[pad] = { ...next, pad_index: pad };
  }
  return pads.filter((pad): pad is T & { pad_index: number } => pad !== undefined);
}
