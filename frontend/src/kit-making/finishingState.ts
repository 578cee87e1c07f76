// State of finishing that lives as long as the kit generator: the status message (which clears
// itself) and taking back a kit polished in the sample enhancer view.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useLatest } from "../frame/useLatest";
import type { ActiveKit, ExternalPolishedKit } from "../frame/types";
import { readKitSession, storeKitSession, kitPaths, type GeneratedKit } from "./generation";
import { STATUS_RECEIVED_MS, polishedKitReceivedText, takePolishedKit } from "./finishing";
import { padEngine } from "./padEngine";

// Polished files are written over the kit's own files, so a path may stay the same while its
// sound changes: the decoded copy is dropped before the new file is fetched.
export function reloadPadSounds(paths: readonly string[]): void {
  for (const path of paths) {
    padEngine.buffers.delete(path);
    padEngine.loading.delete(path);
  }
  padEngine.preload(paths);
}

export interface FinishingStatus {
  text: string;
  show: (text: string, milliseconds: number) => void;
  clear: () => void;
}

export function useFinishingStatus(): FinishingStatus {
  const [text, setText] = useState("");
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const clear = useCallback(() => {
    clearTimeout(timer.current);
    setText("");
  }, []);
  const show = useCallback((next: string, milliseconds: number) => {
    clearTimeout(timer.current);
    setText(next);
    timer.current = setTimeout(() => setText(""), milliseconds);
  }, []);
  useEffect(() => () => clearTimeout(timer.current), []);
  return useMemo(() => ({ text, show, clear }), [text, show, clear]);
}

// The browser's storages, or none where it refuses them (blocked storage throws on access).
export function sessionStore(): Storage | undefined {
  try {
    return window.sessionStorage;
  } catch {
    return undefined;
  }
}

export function localStore(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

export interface ReturnedPolishedKitOptions {
  externalPolishedKit: ExternalPolishedKit | null | undefined;
  kit: GeneratedKit | null;
  activeKitData: ActiveKit | null | undefined;
  kitMode: string;
  outputDir: string;
  directionText: string;
  status: FinishingStatus;
  // Receives the updated kit; the generator shows it in step 3.
  onKitReturned: (kit: GeneratedKit) => void;
}

// Whenever the sample enhancer sends a polished kit back, its files replace the pads' files.
export function useReturnedPolishedKit(options: ReturnedPolishedKitOptions): void {
  const latest = useLatest(options);
  const { externalPolishedKit } = options;
  useEffect(() => {
    const { kit, activeKitData, kitMode, outputDir, directionText, status, onKitReturned } = latest.current;
    let stored: GeneratedKit | undefined;
    try {
      stored = readKitSession(sessionStore());
    } catch {
      stored = undefined;
    }
    const next = takePolishedKit(
      { current: kit, stored, active: activeKitData, kitModeSetting: kitMode, outputDirSetting: outputDir, directionText },
      externalPolishedKit,
    );
    if (!next || !externalPolishedKit) return;
    storeKitSession(next, directionText, sessionStore(), localStore());
    onKitReturned(next);
    reloadPadSounds(kitPaths(next));
    status.show(polishedKitReceivedText(externalPolishedKit.samples.length), STATUS_RECEIVED_MS);
  }, [externalPolishedKit, latest]);
}
