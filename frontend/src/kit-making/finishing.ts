// Plain rules of finishing and delivering a kit: the hand-off records, a polished kit taken back
// into its pads, the kit record of the notes vault, and the texts each answer becomes.
import type { ActiveKit, SampleInfo } from "../frame/types";
import type { VaultKit } from "../packaging/integrationRules";
import { hasPads, type GeneratedKit } from "./generation";

export const POLISH_VIBES = [
  "Modern Trap",
  "Boom Bap",
  "Lo-fi",
  "Drill / Grime",
  "Vintage Vinyl",
  "R&B Silk",
  "EDM / Club",
  "Acoustic / Live",
] as const;

export const DEFAULT_POLISH_VIBE = POLISH_VIBES[0];

export interface HandoffItem {
  filepath: string;
  filename: string;
  instrument?: string;
  category?: string;
  pad_index?: number;
}

export interface HandoffRecord {
  source_suite: string;
  target_suite: string;
  payload_type: string;
  title: string;
  kit_name: string;
  vibe?: string;
  files: HandoffItem[];
}

// The last part of a path ("" for none), whichever separator it uses.
export function lastPathPart(path: string | null | undefined): string {
  if (!path) return "";
  const trimmed = path.replace(/[\\/]+$/, "");
  const cut = Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf("\\"));
  return trimmed.slice(cut + 1);
}

export function kitNameOrDefault(kit: GeneratedKit): string {
  return kit.kit_name || "My_Kit";
}

export function handoffVibe(directionText: string): string {
  return directionText || "Modern Trap";
}

export function enhancerHandoffRecord(kit: GeneratedKit, directionText: string): HandoffRecord {
  const name = kitNameOrDefault(kit);
  return {
    source_suite: "Tessaloom",
    target_suite: "Brightwell Enhancer",
    payload_type: "staged_kit",
    title: `Staged Kit: ${name} (16 Pads)`,
    kit_name: name,
    vibe: handoffVibe(directionText),
    files: (kit.selected_samples ?? []).map((sample, position) => {
      const category = sample.category_heuristic || "Drums";
      return {
        filepath: sample.filepath,
        filename: sample.filename || lastPathPart(sample.filepath) || "sample.wav",
        instrument: category,
        category,
        pad_index: position,
      };
    }),
  };
}

export function builderHandoffRecord(kitFolder: string, kitName: string): HandoffRecord {
  return {
    source_suite: "Tessaloom",
    target_suite: "Quarryline Builder",
    payload_type: "expansion",
    title: `Package Collection: ${kitName}`,
    kit_name: kitName,
    files: [{ filepath: kitFolder, filename: kitName }],
  };
}

// What the frame receives with the hand-off to the sample enhancer.
export function enhancerHandoffKit(kit: GeneratedKit, directionText: string): ActiveKit {
  return {
    kitName: kitNameOrDefault(kit),
    kitDir: kit.output_dir || "",
    vibe: handoffVibe(directionText),
    samples: kit.selected_samples ?? [],
    quadrantSamples: kit.quadrant_samples ?? [],
  };
}

// ---- A polished kit sent back by the sample enhancer ----

export interface PolishedSample {
  filepath: string;
  filename?: string;
  name?: string;
  pad_index?: number;
}

export interface PolishedKit {
  kitName: string;
  samples: readonly PolishedSample[];
  timestamp: number;
}

// A pad position is a whole number from 0; anything else falls back to the sample's place.
function padPosition(sample: PolishedSample, position: number): number {
  const index = sample.pad_index;
  return typeof index === "number" && Number.isInteger(index) && index >= 0 ? index : position;
}

// Each polished sample goes to its pad: within the pad list it takes the polished file and keeps
// the pad's other fields; beyond the list it is added at the end.
export function mergePolishedKit(base: GeneratedKit, polished: PolishedKit): GeneratedKit {
  const pads: SampleInfo[] = [...(base.selected_samples ?? [])];
  polished.samples.forEach((sample, position) => {
    if (!sample || typeof sample.filepath !== "string") return;
    const index = padPosition(sample, position);
    const filename = sample.filename || lastPathPart(sample.filepath);
    if (index < pads.length && pads[index]) {
      const pad = pads[index] as SampleInfo & { name?: string };
      pads[index] = { ...pad, filepath: sample.filepath, filename, name: sample.name ?? pad.name, is_polished: true } as SampleInfo;
    } else {
      pads.push({ ...sample, is_polished: true } as unknown as SampleInfo);
    }
  });
  return { ...base, selected_samples: pads, is_polished: true, polished_timestamp: polished.timestamp };
}

export interface PolishedKitSources {
  current: GeneratedKit | null | undefined;
  stored: GeneratedKit | null | undefined;
  active: ActiveKit | null | undefined;
  kitModeSetting: string;
  outputDirSetting: string;
  directionText: string;
}

// The kit a returned polished kit updates: the kit on screen, else the stored one, else the
// frame's active kit, else a new kit made of the polished samples.
export function polishedKitBase(sources: PolishedKitSources, polished: PolishedKit): GeneratedKit {
  const { current, stored, active } = sources;
  if (hasPads(current) && !current.error) return current;
  if (hasPads(stored)) return stored;
  if (active && Array.isArray(active.samples) && active.samples.length > 0) {
    return {
      kit_name: active.kitName,
      output_dir: active.kitDir,
      vibe: active.vibe,
      selected_samples: active.samples,
      quadrant_samples: active.quadrantSamples ?? [],
      kit_mode: sources.kitModeSetting || "standard_16",
      target_os: "3.10",
    };
  }
  return {
    kit_name: polished.kitName || "My_Kit",
    output_dir: sources.outputDirSetting || "",
    vibe: sources.directionText || "Modern Trap",
    selected_samples: polished.samples as unknown as SampleInfo[],
    target_os: "3.10",
    kit_mode: "standard_16",
  };
}

// The kit after a polished kit came back, or undefined when there is nothing to take: no
// samples, or this very polished kit was already taken (a generator created again meets the
// frame's last polished kit once more).
export function takePolishedKit(sources: PolishedKitSources, polished: PolishedKit | null | undefined): GeneratedKit | undefined {
  if (!polished || !Array.isArray(polished.samples) || polished.samples.length === 0) return undefined;
  const base = polishedKitBase(sources, polished);
  if (base.polished_timestamp === polished.timestamp) return undefined;
  return mergePolishedKit(base, polished);
}

// ---- Polishing in place ----

export interface PolishReply {
  status?: string;
  selected_samples?: SampleInfo[];
  quadrant_samples?: SampleInfo[];
  polished_count?: number;
  message?: string;
}

export function polishRequestBody(kit: GeneratedKit, vibe: string, strictMonoSub: boolean): Record<string, unknown> {
  return {
    kit_dir: kit.output_dir,
    kit_name: kit.kit_name,
    vibe,
    strict_mono_sub: strictMonoSub,
    samples: kit.selected_samples ?? [],
    quadrant_samples: kit.quadrant_samples ?? [],
    target_os: kit.target_os || "3.10",
  };
}

// The engine counts the pads it polished; fewer than were sent is a partial polish, and its
// message names the pads it left as they were.
export function isPartialPolish(reply: PolishReply, sentCount: number): boolean {
  return typeof reply.polished_count === "number" && reply.polished_count < sentCount;
}

// Levels travel as 32-bit floats through the engine, so a pad sent back unchanged compares equal
// only at that precision.
const sameLevel = (a: number | undefined, b: number | undefined) => Math.fround(a ?? 0) === Math.fround(b ?? 0);

// Which of the sent pads the engine polished. A pad it could not polish (a file the chain cannot
// read, a missing file) comes back exactly as it was sent; a polished pad names the polished file
// and carries the polished file's levels.
export function polishedPadFlags(sent: readonly SampleInfo[], reply: PolishReply): boolean[] {
  const answered = Array.isArray(reply.selected_samples) ? reply.selected_samples : [];
  if (!isPartialPolish(reply, sent.length) && typeof reply.polished_count === "number") return sent.map(() => true);
  return sent.map((before, index) => {
    const after = answered[index];
    if (!after) return false;
    return (
      after.filepath !== before.filepath ||
      after.filename !== before.filename ||
      !sameLevel(after.peak_db, before.peak_db) ||
      !sameLevel(after.rms_db, before.rms_db) ||
      !sameLevel(after.brightness, before.brightness)
    );
  });
}

// The kit after a polish answer. `sent` is the pad list the request carried. The kit is marked as
// polished either way (its folder was rewritten); when the engine left pads as they were, every
// pad carries its own mark, true only for the pads it polished (or marked by an earlier polish of
// their own), and the pad's mark wins over the kit's.
export function applyPolishReply(kit: GeneratedKit, reply: PolishReply, vibe: string, sent: readonly SampleInfo[] = kit.selected_samples ?? []): GeneratedKit {
  const pads = Array.isArray(reply.selected_samples) ? reply.selected_samples : kit.selected_samples;
  const flags = polishedPadFlags(sent, reply);
  const complete = flags.every(Boolean);
  const own = (pad: SampleInfo | undefined) => (pad as (SampleInfo & { is_polished?: boolean }) | undefined)?.is_polished === true;
  return {
    ...kit,
    selected_samples:
      complete || !pads ? pads : pads.map((pad, index) => ({ ...pad, is_polished: flags[index] === true || own(sent[index]) }) as SampleInfo),
    quadrant_samples: Array.isArray(reply.quadrant_samples) ? reply.quadrant_samples : kit.quadrant_samples,
    is_polished: true,
    polished_vibe: vibe,
  };
}

export const polishSuccessText = (vibe: string) =>
  `✨ Kit Polished In-Place! All 16 pads enhanced with ${vibe} mastering. Program files saved for MPC Live 3.`;
// A partial polish shows the engine's own account (how many, and which pads were left as they were).
export const polishResultText = (reply: PolishReply, vibe: string, sentCount: number) =>
  isPartialPolish(reply, sentCount) ? reply.message || `Polished ${reply.polished_count} of ${sentCount} samples.` : polishSuccessText(vibe);
export const polishFailureText = (message: string | undefined) => `❌ Polish failed: ${message || "Unknown error"}`;
export const polishUnreachableText = (error: unknown) => `❌ Failed to connect to polish engine: ${errorMessage(error)}`;
export const polishedKitReceivedText = (count: number) =>
  `✨ Received polished kit from Sample Enhancer! ${count} pads updated. Ready to package with artwork or send to MPC.`;

export const STATUS_SUCCESS_MS = 7_000;
// A partial polish names the pads it skipped; that list takes longer to read.
export const STATUS_PARTIAL_MS = 12_000;
export const STATUS_FAILURE_MS = 5_000;
export const STATUS_RECEIVED_MS = 8_000;

// ---- Delivery ----

export interface UploadResult {
  status: string;
  message: string;
}

export const UPLOAD_UNREACHABLE: UploadResult = { status: "error", message: "Failed to communicate with local server." };

export function uploadResult(body: { status?: unknown; message?: unknown } | undefined): UploadResult {
  return {
    status: typeof body?.status === "string" ? body.status : "error",
    message: typeof body?.message === "string" ? body.message : "",
  };
}

export interface DeliveryReply {
  status?: string;
  destination?: string;
  message?: string;
}

function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return "";
}

export function mpc3Text(ok: boolean, reply: DeliveryReply, kitName: string | undefined): string {
  if (ok && reply.status === "success") return `🚀 Installed in MPC 3! (${reply.destination || kitName || ""})`;
  return `❌ ${reply.message || "Failed to install in MPC 3"}`;
}

export const mpc3UnreachableText = (error: unknown) => `❌ Error connecting to MPC 3: ${errorMessage(error) || "Network error"}`;

export function downloadText(ok: boolean, reply: DeliveryReply, kitName: string | undefined): string {
  if (ok && reply.status === "success") return `✅ ${reply.message || `Downloaded to ~/Downloads/${kitName || "Kit"}.zip`}`;
  return `❌ ${reply.message || "Failed to download kit to Downloads folder"}`;
}

export const downloadUnreachableText = (error: unknown) => `❌ Download failed: ${errorMessage(error) || "Network error"}`;

export const CREATE_ANOTHER_TEXT = "Start another kit direction? Your current kit stays saved in session history.";
export const CREATE_ANOTHER_CONFIRM = "Start new direction";

// ---- The notes vault ----

export function vaultKitRecord(kit: GeneratedKit | null | undefined, directionText: string, noteRepeatBpm?: number): VaultKit | null {
  if (!kit) return null;
  const quality = kit.quality_report as { tonal_root_note?: unknown } | undefined;
  const rootKey = typeof quality?.tonal_root_note === "string" && quality.tonal_root_note ? quality.tonal_root_note : "C";
  return {
    kit_name: kit.kit_name || "AI Generated Kit",
    kit_mode: kit.kit_mode || "standard_16",
    vibe: directionText,
    bpm: noteRepeatBpm || 92,
    root_key: rootKey,
    samples: (kit.selected_samples ?? []).map((sample, position) => {
      const named = sample as SampleInfo & { name?: string };
      return {
        filename: sample.filename || named.name || `Pad ${position + 1}`,
        filepath: sample.filepath,
        pad_index: sample.pad_index ?? position,
        category_heuristic: sample.category_heuristic,
        note: sample.note,
      };
    }),
  };
}
