// Pure rules of the quick build view: which 16 pads a kit shows and the colour of a pad tile.

export interface AutoSampleItem {
  pad_index?: number;
  quadrant_index?: number;
  quadrant_code?: string;
  name?: string;
  filename?: string;
  instrument_category?: string;
  filepath: string;
  dsp_notes?: string;
  [key: string]: unknown;
}

// A kit of at most 16 samples shows them all; a 64-zone kit shows each pad's quadrant-0 ("LL")
// sample, else any sample of that pad, else the sample at 4p, else the one at p.
export function shownPads<T extends AutoSampleItem>(samples: T[]): T[] {
  if (samples.length <= 16) return samples;
  const pads: T[] = [];
  for (let pad = 0; pad < 16; pad += 1) {
    const chosen =
      samples.find((sample) => sample.pad_index === pad && (sample.quadrant_index === 0 || sample.quadrant_code === "LL")) ??
      samples.find((sample) => sample.pad_index === pad) ??
      samples[pad * 4] ??
      samples[pad];
    if (chosen) pads.push(chosen);
  }
  return pads;
}

export type TileColour = "red" | "amber" | "rose" | "blue" | "yellow" | "cyan" | "purple" | "green";

export function tileColour(category: string | undefined): TileColour {
  const text = (category ?? "").toLowerCase();
  if (text.includes("kick")) return "red";
  if (text.includes("snare")) return "amber";
  if (text.includes("clap")) return "rose";
  if (text.includes("bass") || text.includes("808")) return "blue";
  if (text.includes("hat")) return "yellow";
  if (text.includes("cymbal")) return "cyan";
  if (text.includes("vox") || text.includes("vocal")) return "purple";
  return "green";
}

// ---- The kit and its requests ----

export type CurationMode = "short_one_shots" | "extended_samples" | "loops_and_truncate";
export type PadLayoutMode = "standard" | "mpce_64";

export interface QuickKickStyle {
  id: string;
  name: string;
  description?: string;
  sub_freq_hz?: number;
  attack_boost_db?: number;
  mud_cut_hz?: number;
  saturation_mode?: string;
  [key: string]: unknown;
}

export interface QuickGenre {
  id: string;
  name: string;
  badge?: string;
  description?: string;
  default_bpm?: number;
  color_theme?: string[];
  visual_prompt?: string;
  kick_styles?: QuickKickStyle[];
  [key: string]: unknown;
}

export interface QuickImageEngines {
  sd_webui_available?: boolean;
  sd_models?: string[];
  comfyui_available?: boolean;
  comfyui_models?: string[];
  local_api_available?: boolean;
  disk_checkpoints?: string[];
  recommended_engine?: string;
  [key: string]: unknown;
}

export interface QuickQualityReport {
  tonal_root_note?: string;
  tonal_total?: number;
  tonal_compatibility_ratio?: number;
  tonal_clashes?: string[];
  kick_808_decoupled?: boolean;
  collision_guard_notes?: string;
  [key: string]: unknown;
}

export interface QuickKit {
  success?: boolean;
  kit_name: string;
  genre_id?: string;
  genre_name?: string;
  kick_style_name?: string;
  kit_mode?: string;
  output_folder: string;
  xtd_path?: string;
  xpm_path?: string;
  artwork_path?: string;
  samples: AutoSampleItem[];
  local_engines?: QuickImageEngines;
  visual_prompt?: string;
  quality_report?: QuickQualityReport | null;
  [key: string]: unknown;
}

export const NEGATIVE_PROMPT = "blurry, low quality, distorted, signature, text, watermark";

// Every kit request carries the longest sample the chosen curation allows.
export function maxDurationFor(mode: CurationMode): number {
  return mode === "extended_samples" ? 8 : 2;
}

export function currentGenre(genres: QuickGenre[], genreId: string): QuickGenre | undefined {
  return genres.find((genre) => genre.id === genreId) ?? genres[0];
}

export function currentKickStyle(genre: QuickGenre | undefined, kickStyleId: string): QuickKickStyle | undefined {
  const styles = genre?.kick_styles ?? [];
  return styles.find((style) => style.id === kickStyleId) ?? styles[0];
}

export interface KitRequestFields {
  genreId: string;
  kickStyleId: string;
  kitName: string;
  kitMode: PadLayoutMode;
  polish: boolean;
  presetId: string;
  curationMode: CurationMode;
}

// The body of the kit request; a blank name is left out so the engine names the kit itself.
export function kitRequestBody(fields: KitRequestFields): Record<string, unknown> {
  const name = fields.kitName.trim();
  return {
    genre_id: fields.genreId,
    kick_style_id: fields.kickStyleId,
    ...(name ? { kit_name: name } : {}),
    kit_mode: fields.kitMode,
    polish_samples: fields.polish,
    pad_preset_id: fields.presetId,
    curation_mode: fields.curationMode,
    max_duration_sec: maxDurationFor(fields.curationMode),
  };
}

export function kitBuildFailure(reply: { message?: string; error?: string } | undefined): string {
  return reply?.message || reply?.error || "Make sure your Sound library has samples for this style.";
}

// The export box offers every sample; the pads it exports are those without a quadrant or in quadrant 0.
export function exportPaths(kit: QuickKit): { samplePaths: string[]; allSamplePaths: string[] } {
  return {
    allSamplePaths: kit.samples.map((sample) => sample.filepath),
    samplePaths: kit.samples
      .filter((sample) => sample.quadrant_index === undefined || sample.quadrant_index === null || sample.quadrant_index === 0)
      .map((sample) => sample.filepath),
  };
}

// ---- Regenerating a pad ----

export interface SampleRecord {
  filepath: string;
  filename: string;
  category_heuristic: string;
  perc_type: string | null;
  duration: number;
  sample_rate: number;
  channels: number;
  bit_depth: number;
  bpm: number;
  note: string;
  brightness: number;
  peak_db: number;
  rms_db: number;
  rating: number;
  pad_index?: number;
  quadrant_index?: number | null;
  quadrant_code?: string | null;
  [key: string]: unknown;
}

function text(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

export function toSampleRecord(item: AutoSampleItem): SampleRecord {
  const brightness = typeof item.spectral_centroid === "number" ? item.spectral_centroid : 0;
  return {
    filepath: item.filepath,
    filename: item.filename || item.name || "",
    category_heuristic: item.instrument_category ?? "",
    perc_type: text(item.perc_type) ?? null,
    duration: 0,
    sample_rate: 44100,
    channels: 2,
    bit_depth: 16,
    bpm: 0,
    note: text(item.root_note) ?? "",
    brightness,
    peak_db: 0,
    rms_db: 0,
    rating: 0,
    pad_index: item.pad_index,
    quadrant_index: item.quadrant_index,
    quadrant_code: item.quadrant_code,
  };
}

// The folder that holds a path's last segment.
export function parentFolder(path: string): string {
  const trimmed = path.replace(/[/\\]+$/, "");
  const cut = Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf("\\"));
  if (cut < 0) return "";
  return cut === 0 ? trimmed.slice(0, 1) : trimmed.slice(0, cut);
}

export function swapRequestBody(kit: QuickKit, padIndex: number, curationMode: CurationMode, genreName: string): Record<string, unknown> {
  return {
    current_samples: shownPads(kit.samples).map(toSampleRecord),
    pad_index: padIndex,
    use_library: true,
    folder_paths: [],
    kit_name: kit.kit_name,
    output_dir: parentFolder(kit.output_folder),
    kit_mode: kit.kit_mode,
    ...(kit.samples.length > 16 ? { quadrant_samples: kit.samples.map(toSampleRecord) } : {}),
    curation_mode: curationMode,
    max_duration_sec: maxDurationFor(curationMode),
    model_name: "",
    base_url: "",
    vibe: genreName,
    include_melodic: true,
  };
}

export interface SwapReply {
  selected_samples?: SampleRecord[];
  quadrant_samples?: SampleRecord[];
  error?: string;
  message?: string;
  detail?: string;
}

// The replacement list of a swap reply, or the text of its failure.
export function swapOutcome(ok: boolean, reply: SwapReply | undefined): { list: SampleRecord[] } | { failure: string } {
  if (!ok || !reply || !Array.isArray(reply.selected_samples)) {
    return { failure: reply?.error || reply?.message || reply?.detail || "No matching replacement available." };
  }
  return { list: Array.isArray(reply.quadrant_samples) ? reply.quadrant_samples : reply.selected_samples };
}

export const SWAP_PREVIEW_FAILED = "Replacement was exported but could not be previewed. Check its audio file.";

// The kit after a swap: each sample takes the new list's item at its position; only the
// regenerated pad's samples are marked as replaced.
export function applySwap(samples: AutoSampleItem[], list: SampleRecord[], padIndex: number): AutoSampleItem[] {
  return samples.map((sample, index) => {
    const item = list[index];
    if (!item) return sample;
    const pad = typeof item.pad_index === "number" ? item.pad_index : list.length > 16 ? Math.floor(index / 4) : index;
    return {
      ...sample,
      filepath: item.filepath,
      name: item.filename,
      filename: item.filename,
      instrument_category: item.category_heuristic,
      perc_type: item.perc_type,
      root_note: item.note,
      pad_index: pad,
      dsp_notes: pad === padIndex ? "Matched replacement" : sample.dsp_notes ?? "",
    };
  });
}

// ---- Another pad layout ----

// The request that writes the kit folder again after its pads were re-seated: the shown pads in
// pad order and, for a 64-zone kit, all zones in the kit's (pad-major) order, so each pad's
// zones move with it.
export interface SyncRequest {
  kit_name: string;
  output_dir: string;
  is_mpce: boolean;
  target_os: string;
  selected_samples: SampleRecord[];
  quadrant_samples: SampleRecord[];
}

export function syncRequestBody(kit: QuickKit): SyncRequest {
  const zones = kit.samples.length > 16;
  return {
    kit_name: kit.kit_name,
    output_dir: parentFolder(kit.output_folder),
    is_mpce: zones || kit.kit_mode === "mpce_64",
    target_os: "3.10",
    selected_samples: shownPads(kit.samples).map(toSampleRecord),
    quadrant_samples: zones ? kit.samples.map(toSampleRecord) : [],
  };
}

export interface KitWriteState {
  status: "writing" | "written" | "failed";
  text: string;
}

export const LAYOUT_WRITING = "Writing the kit folder in the new pad order…";
export const layoutWrittenText = (folder: string) => `Kit folder rewritten in the new pad order: ${folder}`;
export const layoutFailedText = (reason: string) =>
  `The kit folder could not be rewritten, so it still holds the previous pad order: ${reason}`;

// The kit after its folder was written: the engine may have put it in another folder (the
// default output folder when the kit's own could not be written), and the kit's paths follow.
export function withWrittenFolder(kit: QuickKit, folder: string | undefined): QuickKit {
  if (!folder || folder === kit.output_folder) return kit;
  const old = kit.output_folder;
  const moved = (path: string | undefined) => (path && old && path.startsWith(`${old}/`) ? `${folder}${path.slice(old.length)}` : path);
  return { ...kit, output_folder: folder, xtd_path: moved(kit.xtd_path), xpm_path: moved(kit.xpm_path), artwork_path: moved(kit.artwork_path) };
}

// ---- Loop chops ----

export interface ChopReply {
  status?: string;
  chops?: { new_filename?: string; output_path?: string }[];
  kit_name?: string;
  output_dir?: string;
  xtd_path?: string;
  artwork_path?: string;
  message?: string;
  error?: string;
}

export const NO_IMAGE_ENGINES: QuickImageEngines = {
  sd_webui_available: false,
  sd_models: [],
  comfyui_available: false,
  comfyui_models: [],
  local_api_available: false,
  disk_checkpoints: [],
  recommended_engine: "procedural",
};

function chopCategory(position: number): string {
  if (position === 0) return "Kick";
  if (position === 4 || position === 12) return "Snare";
  if (position === 2 || position === 6) return "Hihat";
  return "Percussion";
}

export function chopKitName(typed: string, genre: QuickGenre | undefined): string {
  return typed.trim() || `${genre?.badge ?? ""}_BreakChops`;
}

// A successful chop reply as a kit of its own.
export function kitFromChops(reply: ChopReply, genre: QuickGenre | undefined): QuickKit {
  const kitName = reply.kit_name ?? "";
  const folder = reply.output_dir ?? "";
  const genreName = genre?.name ?? "";
  return {
    success: true,
    kit_name: kitName,
    output_folder: folder,
    genre_id: genre?.id ?? "",
    genre_name: genreName,
    kick_style_name: "Breakbeat Onset Chop",
    kit_mode: "standard",
    xtd_path: reply.xtd_path || `${folder}/${kitName}.xtd`,
    xpm_path: `${folder}/${kitName}.xpm`,
    artwork_path: reply.artwork_path || `${folder}/com.tessaloom.kits.${kitName.toLowerCase()}.jpg`,
    samples: (reply.chops ?? []).map((chop, position) => ({
      pad_index: position,
      name: (chop.new_filename ?? "").replace(".wav", ""),
      instrument_category: chopCategory(position),
      filepath: chop.output_path ?? "",
      dsp_notes: `Slice ${position + 1} • Attack Punch • Mud Notch`,
    })),
    local_engines: { ...NO_IMAGE_ENGINES },
    visual_prompt: `Vintage vinyl breakbeat chops, ${genreName} typography`,
  };
}

export function chopFailure(reply: ChopReply | undefined): string {
  return reply?.message || reply?.error || "The loop could not be sliced.";
}

// ---- Drops ----

const AUDIO_FILE = /\.(wav|aif|aiff|mp3|flac)$/i;
const IMAGE_FILE = /\.(png|jpe?g|webp|tiff?|bmp|gif)$/i;

export function isAudioFileName(name: string): boolean {
  return AUDIO_FILE.test(name);
}

export function isImageFile(name: string, type = ""): boolean {
  return type.startsWith("image/") || IMAGE_FILE.test(name);
}

// A dropped file's own path when the browser gives one that reads as an absolute path.
export function droppedFilePath(file: { path?: unknown; webkitRelativePath?: unknown }): string | undefined {
  const candidate = typeof file.path === "string" && file.path !== "" ? file.path : file.webkitRelativePath;
  return typeof candidate === "string" && candidate.startsWith("/") ? candidate : undefined;
}

// The first image path of a shell drop notification (a payload with `paths`, or a list).
export function shellDropImage(payload: unknown): string | undefined {
  const paths = Array.isArray(payload) ? payload : (payload as { paths?: unknown } | null | undefined)?.paths;
  if (!Array.isArray(paths)) return undefined;
  return paths.find((path): path is string => typeof path === "string" && IMAGE_FILE.test(path));
}

export function withoutExtension(name: string): string {
  const base = name.replace(/\\/g, "/").split("/").pop() ?? name;
  const dot = base.lastIndexOf(".");
  return dot > 0 ? base.slice(0, dot) : base;
}

// ---- The 808 keygroup ----

export const ROOT_NOTE_CHOICES: readonly [number, string][] = [
  [24, "C0 (MIDI 24)"],
  [36, "C1 (MIDI 36) - Standard 808"],
  [48, "C2 (MIDI 48)"],
  [33, "A0 (MIDI 33)"],
  [38, "D1 (MIDI 38)"],
  [41, "F1 (MIDI 41)"],
];

export function showsKeygroupPanel(sample: AutoSampleItem | undefined): boolean {
  if (!sample) return false;
  return (sample.instrument_category ?? "").toLowerCase().includes("bass") || (sample.name ?? "").toLowerCase().includes("808");
}

// ---- Texts ----

export function kitIdentifier(kitName: string): string {
  return `com.tessaloom.kits.${kitName.toLowerCase().replace(/[^a-z0-9]/g, "")}`;
}

// The groove player's style hint: the genre id ("house_garage" reads as house) and the kick style.
export function grooveStyleHint(genreId: string, kickStyleName: string): string {
  return `${genreId === "house_garage" ? "house" : genreId} ${kickStyleName}`;
}

export function harmonicMatch(ratio: number | undefined): string {
  return `${Math.round((ratio ?? 0) * 100)}%`;
}

export type ExportTarget = "hardware" | "mpc3_desktop" | "custom";

export function transferTarget(target: ExportTarget, folder: string): { destination: string; external?: boolean } {
  if (target === "hardware") return { external: true, destination: "the connected MPC drive or SD card" };
  if (target === "mpc3_desktop") return { destination: "MPC 3 Desktop (Music / MPC Expansions)" };
  return { destination: folder };
}

export function vaultKit(kit: QuickKit, genreId: string) {
  return {
    kit_name: kit.kit_name,
    kit_mode: kit.kit_mode,
    vibe: genreId,
    bpm: 92,
    root_key: kit.quality_report?.tonal_root_note || "C",
    samples: shownPads(kit.samples).map((sample, index) => ({
      filename: sample.filename || sample.name || `Pad ${index + 1}`,
      filepath: sample.filepath,
      pad_index: sample.pad_index,
      category_heuristic: sample.instrument_category || "Percussion",
      note: text(sample.root_note) ?? null,
    })),
  };
}

// ---- Changing pads ----

// Replaces fields of one shown pad's sample (the entry the grid shows for that pad).
export function replaceShownSample(samples: AutoSampleItem[], shownPosition: number, change: Partial<AutoSampleItem>): AutoSampleItem[] {
  const target = shownPads(samples)[shownPosition];
  if (!target) return samples;
  return samples.map((sample) => (sample === target ? { ...sample, ...change } : sample));
}

// Re-seats a kit onto a pad layout. `seat` places the shown pads; in a 64-zone kit every
// quadrant moves with its pad, so no sample is lost.
export function remapKit(
  samples: AutoSampleItem[],
  seat: (pads: AutoSampleItem[]) => (AutoSampleItem & { pad_index: number })[],
): AutoSampleItem[] {
  const shown = shownPads(samples);
  const seated = seat(shown);
  if (samples.length <= 16) return seated;
  const moves = new Map<number, number>();
  shown.forEach((sample) => {
    const placed = seated.find((entry) => entry.filepath === sample.filepath);
    if (placed && typeof sample.pad_index === "number") moves.set(sample.pad_index, placed.pad_index);
  });
  const moved = samples.map((sample) =>
    typeof sample.pad_index === "number" && moves.has(sample.pad_index) ? { ...sample, pad_index: moves.get(sample.pad_index) } : sample,
  );
  return moved
    .map((sample, index) => ({ sample, index }))
    .sort((a, b) => (a.sample.pad_index ?? 99) - (b.sample.pad_index ?? 99) || (a.sample.quadrant_index ?? 0) - (b.sample.quadrant_index ?? 0) || a.index - b.index)
    .map(({ sample }) => sample);
}
