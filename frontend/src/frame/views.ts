import { Boxes, Library, Package, ScanSearch, Sparkles, WandSparkles, Zap, type LucideIcon } from "lucide-react";
import type { ViewId } from "./types";

export type Accent = "yellow" | "blue" | "green" | "red";

export interface NavigationEntry {
  id: ViewId;
  label: string;
  accent: Accent;
  icon: LucideIcon;
  plus?: boolean;
}

export const WORKSPACE_VIEWS: readonly NavigationEntry[] = [
  { id: "start", label: "Make a kit", accent: "yellow", icon: Sparkles, plus: true },
  { id: "library", label: "Sound library", accent: "green", icon: Library },
  { id: "auto", label: "Quick build", accent: "red", icon: Zap },
];

export const FINISHING_VIEWS: readonly NavigationEntry[] = [
  { id: "enhancer", label: "Polish samples", accent: "blue", icon: WandSparkles },
  { id: "scanner", label: "Inspect a sound", accent: "blue", icon: ScanSearch },
  { id: "formats", label: "Kit formats", accent: "yellow", icon: Boxes },
  { id: "builder", label: "Package a collection", accent: "green", icon: Package },
];

export const VIEW_TITLES: Readonly<Record<ViewId, string>> = {
  start: "Make a kit",
  library: "Sound library",
  auto: "Quick build",
  enhancer: "Polish samples",
  scanner: "Inspect a sound",
  formats: "Kit formats",
  builder: "Package a collection",
  generate: "Build your kit",
};

// "Make a kit" stays marked while the kit generator it leads to is shown.
export function isNavigationCurrent(entry: ViewId, current: ViewId, settingsOpen: boolean): boolean {
  if (settingsOpen) return false;
  return entry === current || (entry === "start" && current === "generate");
}
