// Pure rules of the expansion builder view and its cover panel: the start body, path cleaning,
// image paths, and the texts that depend only on their inputs.

export interface BuildStartFields {
  source: string;
  target: string;
  manufacturer: string;
  overwrite: boolean;
  browserNaming: boolean;
  themedNaming: boolean;
  theme: string;
  customImagePath: string;
  artworkChoice: ArtworkChoice;
}

export type ArtworkChoice = "custom" | "generate" | "procedural";

// The start request's body, keys in this order; the cover path is left out when there is none.
export function buildStartBody(fields: BuildStartFields): Record<string, unknown> {
  const cover = cleanPath(fields.customImagePath);
  return {
    source: fields.source,
    target: fields.target,
    manufacturer: fields.manufacturer,
    overwrite: fields.overwrite,
    browser_naming: fields.browserNaming,
    themed_naming: fields.themedNaming,
    theme: fields.theme,
    artwork_prompts: false,
    pack_type: "all",
    ...(cover ? { custom_image_path: cover } : {}),
    artwork_choice: fields.artworkChoice,
  };
}

function decodeUrl(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

// A path as typed, pasted or dropped: quotes, a file URL and shell-escaped blanks removed.
export function cleanPath(raw: string): string {
  let text = raw.trim();
  while (text.length >= 2 && (text[0] === '"' || text[0] === "'") && text[text.length - 1] === text[0]) {
    text = text.slice(1, -1).trim();
  }
  if (text.startsWith('"') || text.startsWith("'")) text = text.slice(1).trim();
  if (text.endsWith('"') || text.endsWith("'")) text = text.slice(0, -1).trim();
  if (text.startsWith("file://")) text = decodeUrl(text.slice("file://".length));
  return text.replace(/\\ /g, " ");
}

// What the cover path field shows while typing: the cleaned path once cleaning did more than trim
// (a pasted file URL or quoted path), else exactly what was typed, so typing is never fought.
export function pathFieldText(typed: string): string {
  const cleaned = cleanPath(typed);
  return cleaned !== typed && cleaned !== typed.trim() ? cleaned : typed;
}

export function displayName(path: string): string {
  const parts = path.replace(/\\/g, "/").split("/");
  return parts[parts.length - 1] || "image";
}

const CROPPABLE = /\.(png|jpe?g|webp|tiff?|bmp|gif)$/i;

export function isCroppableImage(path: string): boolean {
  return CROPPABLE.test(path);
}

export function kitsDetectedText(total: number): string {
  return `${total} ${total === 1 ? "kit" : "kits"} detected`;
}

export function lastLogs(logs: string[] | undefined, count = 15): string[] {
  return (logs ?? []).slice(-count);
}

// Joins a folder and a name the way the engine's paths read on this machine.
export function joinPath(folder: string, name: string): string {
  if (!folder) return name;
  return folder.endsWith("/") || folder.endsWith("\\") ? `${folder}${name}` : `${folder}/${name}`;
}

export function generationPrompt(prompt: string, batchMode: boolean, packTitle: string): string {
  const trimmed = prompt.trim();
  if (trimmed) return trimmed;
  return `${batchMode ? packTitle : "MPC Expansion"} drum collection album cover, high resolution graphic art`;
}

export function engineLabel(engine: string): string {
  if (engine === "sd_webui") return "SD WebUI";
  if (engine === "local_api") return "Local AI";
  return "Studio Graphic Engine";
}

// The engine a generated cover names: the built-in one (or its stand-in after a failure) by its
// name, any other as the engine says, or the one asked for when the answer names none.
export function usedEngineLabel(answered: string | undefined, asked: string): string {
  if (answered === "procedural" || answered === "procedural_fallback") return "Studio Prompt-Reactive Engine";
  return answered ?? asked;
}

export function modelLabel(name: string): string {
  return name.length > 34 ? `${name.slice(0, 32)}...` : name;
}

export interface LocalImageEngines {
  sd_webui_available?: boolean;
  local_api_available?: boolean;
  sd_models?: string[];
  current_sd_model?: string | null;
  [key: string]: unknown;
}

export function chooseImageEngine(engines: LocalImageEngines | undefined): { engine: string; model: string } {
  if (engines?.sd_webui_available) {
    const models = engines.sd_models ?? [];
    return { engine: "sd_webui", model: models.length > 0 ? engines.current_sd_model || models[0] : "" };
  }
  if (engines?.local_api_available) return { engine: "local_api", model: "" };
  return { engine: "procedural", model: "" };
}

// Leaves out every key whose value is undefined, as JSON.stringify does, made explicit for tests.
export function withoutUndefined(body: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(body).filter(([, value]) => value !== undefined));
}
