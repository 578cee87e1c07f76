// The preset studio's state hook: the reducer of `presetStudioState`, the catalog loaded on every
// opening, the status line that clears itself, and the requests (save, activate, delete).
import { useEffect, useReducer, useRef, type Dispatch } from "react";
import { requestConfirmation } from "../frame/notices";
import { activatePadPreset, deletePadPreset, loadPadPresets, padLayers, padMuteGroup, savePadPreset, type PadLayerDefinition, type PadSlotDefinition } from "./padPresets";
import { swapMessage } from "./presetStudio";
import { initialPresetStudioState, presetStudioReducer, type PresetStudioAction, type PresetStudioState } from "./presetStudioState";
import type { PresetStudioProps } from "./PresetStudio";

export interface PresetStudio {
  state: PresetStudioState;
  dispatch: Dispatch<PresetStudioAction>;
  // The chosen pad's slot and cell, numbered from 1 for the texts.
  slot: PadSlotDefinition | undefined;
  layer: PadLayerDefinition | undefined;
  P: number;
  k: number;
  group: number;
  isActiveDefault: boolean;
  say: (text: string, kind?: "success" | "error", forMs?: number) => void;
  save: () => Promise<void>;
  activate: () => Promise<void>;
  remove: () => Promise<void>;
  swapWith: (target: number) => void;
  dropOn: (target: number) => void;
  assign: (id: string) => void;
}

function errorMessage(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

const isWide = () => typeof window === "undefined" || window.innerWidth >= 1200;

export function usePresetStudio({ isOpen, onClose, apiBaseUrl, onPresetActivated }: PresetStudioProps): PresetStudio {
  const [state, dispatch] = useReducer(presetStudioReducer, undefined, () => initialPresetStudioState(isWide()));
  // Each opening unfolds the catalog on a wide window and folds it on a narrow one.
  if (isOpen !== state.open) dispatch(isOpen ? { type: "opened", wide: isWide() } : { type: "closed" });

  const statusTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const workingVersion = useRef(state.workingVersion);
  useEffect(() => {
    workingVersion.current = state.workingVersion;
  }, [state.workingVersion]);

  const say = (text: string, kind: "success" | "error" = "success", forMs?: number) => {
    clearTimeout(statusTimer.current);
    dispatch({ type: "statusShown", status: { kind, text } });
    if (forMs) statusTimer.current = setTimeout(() => dispatch({ type: "statusShown", status: null }), forMs);
  };

  const reload = async () => {
    const startedAt = workingVersion.current;
    const loaded = await loadPadPresets(apiBaseUrl);
    dispatch({ type: "loaded", presets: loaded.presets, activeId: loaded.activeId, startedAt });
  };

  useEffect(() => {
    if (isOpen) void reload();
    // Loads on every opening and whenever the address changes while open.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isOpen, apiBaseUrl]);

  useEffect(() => {
    if (!isOpen) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [isOpen, onClose]);

  useEffect(() => () => clearTimeout(statusTimer.current), []);

  const { working, pad, cell, dragFrom, scope, activeId } = state;
  const slot = working.slots[pad] ?? working.slots[0];
  const layer = slot ? padLayers(slot)[cell] : undefined;
  const P = pad + 1;
  const k = cell + 1;

  const save = async () => {
    try {
      await savePadPreset(apiBaseUrl, working);
      await reload();
      say(`Saved preset "${working.name}" successfully!`, "success", 3000);
    } catch {
      // The browser refused to keep it (quota, private mode): its own text means nothing to a user.
      say("Failed to save preset.", "error");
    }
  };

  const activate = async () => {
    try {
      await activatePadPreset(apiBaseUrl, working.id);
      dispatch({ type: "activated", id: working.id });
      onPresetActivated?.(working);
      say(`"${working.name}" is now the active default pad layout!`, "success", 3000);
    } catch (error) {
      say(errorMessage(error, "Failed to activate preset."), "error");
    }
  };

  const remove = async () => {
    const confirmed = await requestConfirmation(`Delete the preset "${working.name}"?`, {
      title: "Delete preset",
      confirmLabel: "Delete preset",
      danger: true,
    });
    if (!confirmed) return;
    try {
      await deletePadPreset(apiBaseUrl, working.id);
      await reload();
      say("Preset deleted.", "success", 3000);
    } catch (error) {
      say(errorMessage(error, "Failed to delete preset."), "error");
    }
  };

  const swapWith = (target: number) => {
    if (target === pad || target < 0 || target > 15) return;
    const message = swapMessage(working, pad, target);
    dispatch({ type: "padsSwapped", from: pad, to: target, now: Date.now() });
    say(message);
  };

  const dropOn = (target: number) => {
    if (dragFrom === null || dragFrom === target) return;
    const message = swapMessage(working, dragFrom, target);
    dispatch({ type: "padsSwapped", from: dragFrom, to: target, now: Date.now() });
    say(message);
  };

  const assign = (id: string) => {
    dispatch({ type: "instrumentAssigned", id, scope, now: Date.now() });
    say(scope === "entire-pad" ? `✓ Set entire Pad ${P} (all 4 cells) to ${id}!` : `✓ Assigned ${id} to Pad ${P} → Cell L${k}!`);
  };

  return {
    state,
    dispatch,
    slot,
    layer,
    P,
    k,
    group: slot ? padMuteGroup(slot) : 0,
    isActiveDefault: working.id === activeId,
    say,
    save,
    activate,
    remove,
    swapWith,
    dropOn,
    assign,
  };
}
