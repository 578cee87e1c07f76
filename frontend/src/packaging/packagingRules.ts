// The packaging views' pure rules: the stored destination, which sounds an export sends, when an
// export result is stale, and the list limits of the Kit formats view.
import { KIT_FORMATS, type KitFormat } from "./formatTable";

export const KIT_FORMAT_STORAGE_KEY = "kit-format";
export const DEFAULT_FORMAT_ID = "mpc";
export const MAX_KIT_SOUNDS = 128;
export const DEFAULT_EXPORT_FOLDER_TEXT = "Music / MPC / Expansions / Format Exports";

export function findFormat(id: string): KitFormat | undefined {
  return KIT_FORMATS.find((format) => format.id === id);
}

export function formatOrDefault(id: string): KitFormat {
  return findFormat(id) ?? (findFormat(DEFAULT_FORMAT_ID) as KitFormat);
}

// The stored choice, when storage can be read and it names a destination of the table.
export function initialFormatId(readStorage: () => string | null): string {
  try {
    const stored = readStorage();
    if (stored !== null && findFormat(stored)) return stored;
  } catch {
    // Blocked storage starts on the default.
  }
  return DEFAULT_FORMAT_ID;
}

// The quadrant sounds of a 64-zone kit go out only to destinations other than the MPC, when asked.
export function soundsToExport(formatId: string, includeAll: boolean, samplePaths: string[], allSamplePaths?: string[]): string[] {
  if (formatId !== DEFAULT_FORMAT_ID && includeAll && allSamplePaths && allSamplePaths.length > 0) return allSamplePaths;
  return samplePaths;
}

export function showIncludeAll(formatId: string, samplePaths: string[], allSamplePaths?: string[]): boolean {
  return formatId !== DEFAULT_FORMAT_ID && (allSamplePaths?.length ?? 0) > samplePaths.length;
}

export function exportSignature(formatId: string, kitName: string, sounds: string[], outputFolder: string): string {
  return JSON.stringify([formatId, kitName, sounds, outputFolder]);
}

export function exportFootnote(format: KitFormat): string {
  const kind = format.kind === "aiff" ? "mono AIFF" : "WAV";
  const limit = format.kind === "native" ? 16 : 128;
  const closing =
    format.kind === "native"
      ? "Use the MPC builder for MPCe programs."
      : "Effects, envelopes and quadrant assignments stay in the source kit.";
  return `WAV input or 16-bit PCM AIFF · converted to 44.1 kHz / 16-bit · ${kind} · up to ${limit} sounds · ${format.max_sample_seconds}s per sound. ${closing}`;
}

export function selectorLine(format: KitFormat): string {
  return format.kind === "native"
    ? "Build, audition, and export an MPC drum program."
    : "Build and audition here. Import the sounds and save the final kit in your chosen device or app.";
}

export const OVERFLOW_TEXT = "Only the first 128 sounds were added. Create a second kit for the rest.";

// Appends picked sounds and keeps the first 128; `overflow` tells whether some were left out.
export function appendSounds(current: string[], added: string[] | null | undefined): { sounds: string[]; overflow: boolean } {
  const incoming = added ?? [];
  const sounds = [...current, ...incoming].slice(0, MAX_KIT_SOUNDS);
  return { sounds, overflow: current.length + incoming.length > MAX_KIT_SOUNDS };
}

export function moveSound(sounds: string[], index: number, offset: -1 | 1): string[] {
  const other = index + offset;
  if (index < 0 || other < 0 || index >= sounds.length || other >= sounds.length) return sounds;
  const next = [...sounds];
  [next[index], next[other]] = [next[other], next[index]];
  return next;
}

export function fileName(path: string): string {
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1] || path;
}

export function twoDigits(position: number): string {
  return String(position).padStart(2, "0");
}

export function percentage(current: number, total: number): number {
  return total > 0 ? Math.round((current / total) * 100) : 0;
}
