// The kit on the results step and every edit of it, as plain functions: each takes the kit (and
// what the user or the engine supplied) and returns the next kit, so the view only sends requests
// and stores what these return. Also the texts and cells the results step shows.
import type { SampleInfo } from "../frame/types";
import type { GeneratedKit } from "./generation";
import { holdingFolder } from "./generation";
import { applyPresetToSamples, type PadTopographyPreset } from "./padPresets";
import { followMoves, syncAnswerMoves } from "./writtenPaths";
import { articulationsFor, defaultArticulation, quadrantArticulationName, randomArticulation } from "./padEngine";

export const PAD_COUNT = 16;
export const ZONES_PER_PAD = 4;
export const LAYER_COUNT = PAD_COUNT * ZONES_PER_PAD;

export const QUADRANT_CODES = ["LL", "LR", "UL", "UR"] as const;
export const QUADRANT_ROLES = ["Body / Fundamental", "Open / Sizzle", "Muted / Ghost", "Accent / Rim"] as const;

// Zone articulations in the order a zone's badge cycles through them.
export const ZONE_ARTICULATIONS = ["Body", "Open", "Ghost", "Accent", "Mute", "Rim", "Choke", "Roll", "Sub", "Off"] as const;

export type GridView = "mpce_16" | "matrix_8x8" | "clip_matrix";

// A record with every field the engine requires, standing for a pad the kit does not have.
export function blankSample(): SampleInfo {
  return {
    filepath: "",
    filename: "",
    category_heuristic: "",
    perc_type: null,
    duration: 0,
    sample_rate: 0,
    channels: 0,
    bit_depth: 0,
    bpm: 0,
    note: "",
    brightness: 0,
    peak_db: 0,
    rms_db: 0,
    rating: 0,
  };
}

export function layerIndex(pad: number, quadrant: number): number {
  return pad * ZONES_PER_PAD + quadrant;
}

// A copy of the sample placed on one zone: its pad, its quadrant and that quadrant's code and role.
export function stampLayer(sample: SampleInfo, pad: number, quadrant: number): SampleInfo {
  return {
    ...sample,
    pad_index: pad,
    quadrant_index: quadrant,
    quadrant_code: QUADRANT_CODES[quadrant],
    quadrant_role: QUADRANT_ROLES[quadrant],
  };
}

function padsOf(kit: GeneratedKit): SampleInfo[] {
  return Array.isArray(kit.selected_samples) ? kit.selected_samples : [];
}

function layersOf(kit: GeneratedKit): SampleInfo[] {
  return Array.isArray(kit.quadrant_samples) ? kit.quadrant_samples : [];
}

// Exactly 64 layers: a full list as it is; otherwise each zone keeps its layer when that has a
// file, and every other zone gets a copy of its pad stamped for that zone.
export function completedLayers(kit: GeneratedKit): SampleInfo[] {
  const layers = layersOf(kit);
  if (layers.length === LAYER_COUNT) return [...layers];
  const pads = padsOf(kit);
  const completed: SampleInfo[] = [];
  for (let pad = 0; pad < PAD_COUNT; pad += 1) {
    for (let quadrant = 0; quadrant < ZONES_PER_PAD; quadrant += 1) {
      const existing = layers[layerIndex(pad, quadrant)];
      completed.push(existing?.filepath ? existing : stampLayer({ ...(pads[pad] ?? blankSample()) }, pad, quadrant));
    }
  }
  return completed;
}

export function fileStem(name: string | null | undefined): string {
  const text = name ?? "";
  const base = text.slice(Math.max(text.lastIndexOf("/"), text.lastIndexOf("\\")) + 1);
  const dot = base.lastIndexOf(".");
  return dot > 0 ? base.slice(0, dot) : base;
}

function sampleName(sample: SampleInfo | undefined): string {
  return fileStem(sample?.filename || sample?.filepath || "");
}

// ---- Articulations ----

export type ZoneKey = `${number}:${number}`;
export const zoneKey = (pad: number, quadrant: number): ZoneKey => `${pad}:${quadrant}`;

export interface ArticulationState {
  pads: Record<number, string>;
  zones: Record<ZoneKey, string>;
}

// The articulation a layer's role stands for.
export function zoneArticulationFromRole(role: string | null | undefined, quadrant: number): string {
  if (!role) return quadrantArticulationName(quadrant);
  const lower = role.toLowerCase();
  if (lower.includes("body")) return "Body";
  if (lower.includes("open") || lower.includes("sizzle")) return "Open";
  if (lower.includes("mute") || lower.includes("ghost")) return "Ghost";
  if (lower.includes("accent") || lower.includes("rim")) return "Accent";
  return role;
}

// Rebuilt whenever the kit changes: pads take their category's default, zones their layer's role.
export function articulationsForKit(kit: GeneratedKit): ArticulationState {
  const pads = padsOf(kit);
  const layers = layersOf(kit);
  const state: ArticulationState = { pads: {}, zones: {} };
  for (let pad = 0; pad < PAD_COUNT; pad += 1) {
    const sample = pads[pad];
    state.pads[pad] = sample ? defaultArticulation(sample.category_heuristic, sample.perc_type) : defaultArticulation("Percussion");
  }
  layers.forEach((layer, index) => {
    const quadrant = index % ZONES_PER_PAD;
    state.zones[zoneKey(Math.floor(index / ZONES_PER_PAD), quadrant)] = zoneArticulationFromRole(layer?.quadrant_role, quadrant);
  });
  return state;
}

export function shownZoneArticulation(state: ArticulationState, pad: number, quadrant: number, enabled: boolean): string {
  if (!enabled) return "Off";
  return state.zones[zoneKey(pad, quadrant)] ?? quadrantArticulationName(quadrant);
}

export function nextZoneArticulation(current: string | null | undefined): string {
  const at = ZONE_ARTICULATIONS.indexOf((current ?? "") as (typeof ZONE_ARTICULATIONS)[number]);
  return at < 0 ? "Body" : ZONE_ARTICULATIONS[(at + 1) % ZONE_ARTICULATIONS.length];
}

// The next entry of the pad's list: without an articulation yet it moves from the first entry to
// the second; a name the list lacks starts over at the first.
export function nextPadArticulation(current: string | null | undefined, names: readonly string[]): string {
  if (names.length === 0) return "Off";
  if (!current) return names[1 % names.length];
  const at = names.indexOf(current);
  return at < 0 ? names[0] : names[(at + 1) % names.length];
}

export function padArticulationNames(sample: SampleInfo | undefined): string[] {
  return articulationsFor(sample?.category_heuristic, sample?.perc_type).map((entry) => entry.name);
}

// A fresh, musically sensible variation: a random articulation per pad; zones Body, Open or Roll,
// Ghost or Mute, Accent or Rim.
export function regeneratedArticulations(pads: readonly (SampleInfo | undefined)[], random: () => number = Math.random): ArticulationState {
  const state: ArticulationState = { pads: {}, zones: {} };
  const either = (a: string, b: string) => (random() < 0.5 ? a : b);
  for (let pad = 0; pad < PAD_COUNT; pad += 1) {
    const sample = pads[pad];
    state.pads[pad] = randomArticulation(sample?.category_heuristic ?? "Percussion", sample?.perc_type, random);
    state.zones[zoneKey(pad, 0)] = "Body";
    state.zones[zoneKey(pad, 1)] = either("Open", "Roll");
    state.zones[zoneKey(pad, 2)] = either("Ghost", "Mute");
    state.zones[zoneKey(pad, 3)] = either("Accent", "Rim");
  }
  return state;
}

// A zone's articulation travels as its layer's role, so the next synchronisation writes it.
export function withZoneRole(kit: GeneratedKit, pad: number, quadrant: number, name: string): GeneratedKit {
  const layers = layersOf(kit);
  const index = layerIndex(pad, quadrant);
  if (index >= layers.length || !layers[index]) return kit;
  const next = [...layers];
  next[index] = { ...layers[index], quadrant_role: name };
  return { ...kit, quadrant_samples: next };
}

// ---- Requests ----

// What the edits need of the generator's settings.
export interface EditSettings {
  useLibrary: boolean;
  folderPaths: readonly string[];
  scannedSamples: readonly SampleInfo[];
  outputFolder: string;
  kitMode: string;
  includeLoops: boolean;
  curationMode: string;
  maxDurationSec: number;
}

// Where kit-writing routes put the kit: they add the kit's folder name to the folder they are
// given, so a kit that already has a folder is rewritten in its own place.
export function writeFolder(kit: GeneratedKit, settings: Pick<EditSettings, "outputFolder">): string {
  return kit.output_dir ? holdingFolder(kit.output_dir) : settings.outputFolder;
}

function poolKeys(settings: EditSettings): Record<string, unknown> {
  return settings.useLibrary
    ? { folder_paths: [], use_library: true }
    : { folder_paths: [...settings.folderPaths], use_library: false, pre_scanned_samples: [...settings.scannedSamples] };
}

export function padSwapBody(kit: GeneratedKit, pad: number, settings: EditSettings): Record<string, unknown> {
  const pool = poolKeys(settings);
  const body: Record<string, unknown> = {
    current_samples: padsOf(kit),
    pad_index: pad,
    folder_paths: pool.folder_paths,
    kit_name: kit.kit_name,
    output_dir: writeFolder(kit, settings),
    use_library: pool.use_library,
    include_loops: settings.includeLoops,
  };
  if (!settings.useLibrary) body.pre_scanned_samples = pool.pre_scanned_samples;
  body.kit_mode = kit.kit_mode || settings.kitMode;
  body.quadrant_samples = layersOf(kit);
  body.curation_mode = settings.curationMode;
  body.max_duration_sec = settings.maxDurationSec;
  return body;
}

export function zoneSwapBody(kit: GeneratedKit, pad: number, quadrant: number, settings: EditSettings): Record<string, unknown> {
  const pool = poolKeys(settings);
  const body: Record<string, unknown> = {
    pad_index: pad,
    quadrant_index: quadrant,
    current_samples: padsOf(kit),
    quadrant_samples: completedLayers(kit),
    folder_paths: pool.folder_paths,
    use_library: pool.use_library,
  };
  if (!settings.useLibrary) body.pre_scanned_samples = pool.pre_scanned_samples;
  body.kit_name = kit.kit_name;
  body.output_dir = writeFolder(kit, settings);
  body.target_os = "3.10";
  return body;
}

export function curateBody(kit: GeneratedKit, presetId: string | undefined, settings: EditSettings): Record<string, unknown> {
  return {
    kit_name: kit.kit_name || "Curated Kit",
    selected_samples: padsOf(kit),
    quadrant_samples: layersOf(kit),
    curation_mode: settings.curationMode,
    max_duration_sec: settings.maxDurationSec,
    pad_preset_id: presetId || "mpc-standard",
    output_dir: writeFolder(kit, settings),
    target_os: kit.target_os || "3.10",
    kit_mode: kit.kit_mode || settings.kitMode,
  };
}

export interface SyncBody {
  kit_name: string;
  output_dir: string;
  is_mpce: boolean;
  target_os: string;
  selected_samples: SampleInfo[];
  quadrant_samples: SampleInfo[];
}

// The body that rewrites the kit folder after a local edit; none for a kit without a name.
export function syncBody(kit: GeneratedKit, settings: Pick<EditSettings, "outputFolder" | "kitMode">): SyncBody | undefined {
  if (!kit.kit_name) return undefined;
  const layers = layersOf(kit);
  return {
    kit_name: kit.kit_name,
    output_dir: writeFolder(kit, settings),
    is_mpce: settings.kitMode === "mpce_64" || layers.length > 0,
    target_os: "3.10",
    selected_samples: padsOf(kit),
    quadrant_samples: layers,
  };
}

// The kit after the engine wrote its folder: pads and zones that named the kit's own copies of
// their sounds name the files those copies were renamed to (samples are numbered by position).
export function followSyncAnswer(kit: GeneratedKit, sent: SyncBody, answer: Record<string, unknown> | undefined): GeneratedKit {
  const moves = syncAnswerMoves(sent, answer);
  if (moves.size === 0) return kit;
  return { ...kit, selected_samples: followMoves(kit.selected_samples, moves), quadrant_samples: followMoves(kit.quadrant_samples, moves) };
}

// ---- The edits ----

type Answer = Record<string, unknown> | null | undefined;

function list(answer: Answer, key: string): SampleInfo[] | undefined {
  const value = answer?.[key];
  return Array.isArray(value) ? (value as SampleInfo[]) : undefined;
}

// 1. A pad swap: the engine's pads and (when it sent them) layers; anything else changes nothing.
export function applyPadSwap(kit: GeneratedKit, answer: Answer): GeneratedKit | undefined {
  const pads = list(answer, "selected_samples");
  if (!pads) return undefined;
  return { ...kit, selected_samples: pads, quadrant_samples: list(answer, "quadrant_samples") ?? kit.quadrant_samples };
}

// 2. A zone swap: the engine's layers and pads; the kit becomes a 64-zone kit.
export function applyZoneSwap(kit: GeneratedKit, answer: Answer): GeneratedKit | undefined {
  const layers = list(answer, "quadrant_samples");
  if (!layers) return undefined;
  return { ...kit, kit_mode: "mpce_64", quadrant_samples: layers, selected_samples: list(answer, "selected_samples") ?? kit.selected_samples };
}

function withLayers(kit: GeneratedKit, pad: number, layers: SampleInfo[], padSample: SampleInfo | undefined): GeneratedKit {
  const pads = [...padsOf(kit)];
  if (padSample && pad < pads.length) pads[pad] = padSample;
  return { ...kit, kit_mode: "mpce_64", selected_samples: pads, quadrant_samples: layers };
}

// 3. A file from disk on one zone; on the lower-left zone it is the pad's sound too.
export function placeFileInZone(kit: GeneratedKit, pad: number, quadrant: number, sample: SampleInfo): GeneratedKit {
  const layers = completedLayers(kit);
  const stamped = stampLayer(sample, pad, quadrant);
  layers[layerIndex(pad, quadrant)] = stamped;
  return withLayers(kit, pad, layers, quadrant === 0 ? stamped : undefined);
}

// 4. Up to four files on a pad's zones in order; the pad takes its lower-left layer.
export function loadSoundsOntoPad(kit: GeneratedKit, pad: number, samples: readonly SampleInfo[]): GeneratedKit {
  const layers = completedLayers(kit);
  samples.slice(0, ZONES_PER_PAD).forEach((sample, quadrant) => {
    layers[layerIndex(pad, quadrant)] = stampLayer(sample, pad, quadrant);
  });
  return withLayers(kit, pad, layers, layers[layerIndex(pad, 0)]);
}

// 5. A sound placed by the loop transient tool or the duplicate tool.
export interface ToolSound {
  pad_index: number;
  name: string;
  filepath: string;
  category?: string;
  instrument_category?: string;
  note?: string;
  pitch_hz?: number;
}

export function toolSoundSample(sound: ToolSound): SampleInfo {
  const sample: SampleInfo = {
    filepath: sound.filepath,
    filename: sound.name,
    category_heuristic: sound.category || sound.instrument_category || "",
    perc_type: null,
    duration: 0.5,
    sample_rate: 44100,
    channels: 2,
    bit_depth: 16,
    bpm: 120,
    note: sound.note ?? "",
    brightness: 2000,
    peak_db: -0.5,
    rms_db: -12,
    rating: 1,
    pad_index: sound.pad_index,
  };
  if (typeof sound.pitch_hz === "number") sample.pitch_hz = sound.pitch_hz;
  return sample;
}

export function placeToolSound(kit: GeneratedKit, sample: SampleInfo): GeneratedKit {
  const pad = sample.pad_index ?? 0;
  const pads = [...padsOf(kit)];
  if (pad < pads.length) pads[pad] = sample;
  const next = { ...kit, selected_samples: pads };
  if (pad >= PAD_COUNT) return next;
  const layers = completedLayers(next);
  layers[layerIndex(pad, 0)] = { ...sample, quadrant_index: 0, quadrant_code: "LL", quadrant_role: "Body / Fundamental" };
  return { ...next, quadrant_samples: layers };
}

// 6. Re-curation: pads, layers, report and folder from the engine.
export function applyCuration(kit: GeneratedKit, answer: Answer): GeneratedKit | undefined {
  const pads = list(answer, "selected_samples");
  if (!pads) return undefined;
  const next: GeneratedKit = { ...kit, selected_samples: pads, quadrant_samples: list(answer, "quadrant_samples") ?? kit.quadrant_samples };
  if (answer?.curation_report !== undefined) next.curation_report = answer.curation_report;
  if (typeof answer?.output_dir === "string" && answer.output_dir !== "") next.output_dir = answer.output_dir;
  return next;
}

// 8. A sample's love rating flips between 1 and 0.
export function flippedRating(current: number | undefined): 0 | 1 {
  return current === 1 ? 0 : 1;
}

export function ratingsForKit(kit: GeneratedKit | null | undefined): Record<string, number> {
  const ratings: Record<string, number> = {};
  for (const pad of kit ? padsOf(kit) : []) if (pad?.filepath) ratings[pad.filepath] = typeof pad.rating === "number" ? pad.rating : 0;
  return ratings;
}

// 9. How the prompt rating is acknowledged.
export function promptRatingFeedback(rating: number): string {
  if (rating <= 0) return "";
  if (rating <= 2) return "Feedback saved — the AI will try harder next time";
  if (rating === 3) return "Feedback saved";
  return "Feedback saved — AI will replicate this approach";
}

export const STAR_TITLES = ["Ignored prompt completely", "Poor match", "Partial match", "Good match", "Perfect — nailed it!"] as const;

// 10. Another pad layout re-seats the pads (layers stay).
export function reseatPads(kit: GeneratedKit, preset: PadTopographyPreset): GeneratedKit {
  const pads = padsOf(kit);
  if (pads.length === 0) return kit;
  return { ...kit, selected_samples: applyPresetToSamples(pads, preset) };
}

// ---- Panels ----

export interface QualityReport {
  tonal_root_note?: string | null;
  tonal_total?: number;
  tonal_compatibility_ratio?: number;
  tonal_clashes?: string[];
  category_counts?: Record<string, number>;
  missing_core_categories?: string[];
  kick_808_decoupled?: boolean;
  collision_guard_notes?: string | null;
}

export interface CurationReport {
  max_duration_sec?: number;
  auto_truncated_count?: number;
  intra_pad_clashes_resolved?: number;
  role_clashes_resolved?: number;
  sub_collisions_resolved?: number;
  actions?: string[];
}

const count = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

export function matchPercent(report: QualityReport): number {
  return Math.round(count(report.tonal_compatibility_ratio) * 100);
}

export function missingCoreText(report: QualityReport): string {
  const missing = Array.isArray(report.missing_core_categories) ? report.missing_core_categories : [];
  return missing.length > 0 ? missing.join(", ") : "None";
}

export function auditTiles(report: QualityReport): { label: string; value: string }[] {
  const percent = matchPercent(report);
  return [
    { label: "Matchmaker Synergy", value: `${percent}% (${percent >= 90 ? "S-Tier" : "A-Tier"})` },
    { label: "Kit Root Key", value: report.tonal_root_note || "None" },
    { label: "Tonal Elements", value: String(count(report.tonal_total)) },
    { label: "Tonal Clashes", value: String(Array.isArray(report.tonal_clashes) ? report.tonal_clashes.length : 0) },
  ];
}

export function distributionText(report: QualityReport): string {
  const entries = report.category_counts && typeof report.category_counts === "object" ? Object.entries(report.category_counts) : [];
  return entries.length > 0 ? entries.map(([category, number]) => `${category}:${number}`).join(" | ") : "N/A";
}

export function curationModeBadge(mode: string, maxDurationSec: number): string {
  if (mode === "extended_samples") return "Extended Samples (≤8.0s)";
  if (mode === "loops_and_truncate") return "Loops & Auto-Truncate (≤2.0s)";
  return `Short One-Shots (≤${maxDurationSec.toFixed(1)}s)`;
}

export function curationTiles(report: CurationReport, maxDurationSec: number): { label: string; value: string; unit: string }[] {
  const cap = typeof report.max_duration_sec === "number" ? report.max_duration_sec : maxDurationSec;
  return [
    { label: "Length Cap", value: `≤${cap.toFixed(1)}s`, unit: " One-Shots" },
    { label: "Auto-Truncated", value: String(count(report.auto_truncated_count)), unit: " samples trimmed" },
    { label: "Same-Pad Anti-Clash", value: String(count(report.intra_pad_clashes_resolved)), unit: " quadrant fixes" },
    { label: "Sub / Role Fixes", value: String(count(report.role_clashes_resolved) + count(report.sub_collisions_resolved)), unit: " resolved" },
  ];
}

// ---- Views ----

export function offersClipMatrix(kit: GeneratedKit): boolean {
  return kit.kit_mode === "clip_8x8" || layersOf(kit).length === LAYER_COUNT;
}

export interface MatrixCell {
  position: number;
  pad: number;
  quadrant: number;
  code: string;
  name: string;
  title: string;
  filepath: string;
  sample?: SampleInfo;
}

// One cell per layer, or 64 empty cells for a kit without layers.
export function matrixCells(kit: GeneratedKit): MatrixCell[] {
  const layers = layersOf(kit);
  const size = layers.length > 0 ? layers.length : LAYER_COUNT;
  return Array.from({ length: size }, (_, position) => {
    const layer = layers[position] as SampleInfo | undefined;
    const pad = typeof layer?.pad_index === "number" ? layer.pad_index + 1 : Math.floor(position / ZONES_PER_PAD) + 1;
    const quadrant = typeof layer?.quadrant_index === "number" ? layer.quadrant_index : 0;
    const code = layer?.quadrant_code || QUADRANT_CODES[position % ZONES_PER_PAD];
    const name = layer?.filepath ? sampleName(layer) || `Zone ${position + 1}` : `Zone ${position + 1}`;
    const role = layer?.quadrant_role || `Q${quadrant}: ${code}`;
    return { position, pad, quadrant, code, name, title: `Pad ${pad} • ${role} • ${name}`, filepath: layer?.filepath ?? "", sample: layer };
  });
}

export const CLIP_SCENES: readonly { tempo: number; action: string }[] = [
  { tempo: 120, action: "To Next" },
  { tempo: 122, action: "To Next" },
  { tempo: 125, action: "To Next" },
  { tempo: 128, action: "To Next" },
  { tempo: 125, action: "To Next" },
  { tempo: 128, action: "To Next" },
  { tempo: 124, action: "To Previous or Last" },
  { tempo: 120, action: "Stop" },
];

export interface ClipCell {
  track: number;
  name: string;
  title: string;
  filepath: string;
  category: string;
}

export function clipRows(kit: GeneratedKit): { name: string; info: string; clips: ClipCell[] }[] {
  const layers = layersOf(kit);
  return CLIP_SCENES.map((scene, row) => ({
    name: `Scene ${row + 1}`,
    info: `${scene.tempo} BPM • FA: ${scene.action}`,
    clips: Array.from({ length: 8 }, (_, column) => {
      const layer = layers[row * 8 + column] as SampleInfo | undefined;
      const track = column + 1;
      const name = layer?.filepath ? sampleName(layer) || `Clip ${track}` : `Clip ${track}`;
      return { track, name, title: `Track ${track}: ${name}`, filepath: layer?.filepath ?? "", category: layer?.category_heuristic || "Loop" };
    }),
  }));
}

// Pad colours by exact category: a tinted border and background.
export const PAD_COLOURS: Readonly<Record<string, string>> = {
  Kick: "border-red-500/50 bg-red-500/10 hover:shadow-[inset_0_0_14px_rgba(239,68,68,0.35)]",
  Snare: "border-orange-500/50 bg-orange-500/10 hover:shadow-[inset_0_0_14px_rgba(249,115,22,0.35)]",
  Hihat: "border-yellow-400/50 bg-yellow-400/10 hover:shadow-[inset_0_0_14px_rgba(250,204,21,0.35)]",
  Percussion: "border-green-500/50 bg-green-500/10 hover:shadow-[inset_0_0_14px_rgba(34,197,94,0.35)]",
  Bass: "border-blue-500/50 bg-blue-500/10 hover:shadow-[inset_0_0_14px_rgba(59,130,246,0.35)]",
  Vocal: "border-fuchsia-500/50 bg-fuchsia-500/10 hover:shadow-[inset_0_0_14px_rgba(217,70,239,0.35)]",
  Synth: "border-cyan-400/50 bg-cyan-400/10 hover:shadow-[inset_0_0_14px_rgba(34,211,238,0.35)]",
  Loop: "border-white/50 bg-white/10 hover:shadow-[inset_0_0_14px_rgba(255,255,255,0.3)]",
};
export const NEUTRAL_PAD_COLOUR = "border-neutral-500/40 bg-neutral-500/10 hover:shadow-[inset_0_0_14px_rgba(163,163,163,0.3)]";

export function padColour(category: string | null | undefined): string {
  return (category && PAD_COLOURS[category]) || NEUTRAL_PAD_COLOUR;
}

// A pad's own mark wins over the kit's: after a partial polish the kit is marked while the pads the
// engine left as they were are not.
export function isPolishedPad(sample: SampleInfo | undefined, kit: GeneratedKit): boolean {
  if (!sample) return false;
  const own = (sample as SampleInfo & { is_polished?: boolean }).is_polished;
  return own === true || (own === undefined && kit.is_polished === true) || (sample.filename ?? "").toLowerCase().includes("polished");
}
