// The results step's edits of the kit. Every edit is a rule of `kitEdits.ts`: the edit sends the
// rule's request and hands the kit the rule returns to the wizard, building on the kit the
// previous answer left (`kitRef`), so answers are taken in the order they arrive. Local edits end
// with a rewrite of the kit folder (POST /api/sync-kit).
import { useRef, type Dispatch, type MutableRefObject } from "react";
import type { SampleInfo } from "../frame/types";
import type { GeneratedKit } from "./generation";
import { kitApi } from "./kitApi";
import {
  applyCuration,
  applyPadSwap,
  applyZoneSwap,
  curateBody,
  flippedRating,
  followSyncAnswer,
  loadSoundsOntoPad,
  padSwapBody,
  placeFileInZone,
  placeToolSound,
  shownZoneArticulation,
  syncBody,
  toolSoundSample,
  zoneSwapBody,
  type ArticulationState,
  type EditSettings,
  type SyncBody,
  type ToolSound,
} from "./kitEdits";
import type { KitResultsAction } from "./kitResultsState";
import { padEngine } from "./padEngine";

export interface KitEditContext {
  apiBaseUrl: string;
  settings: EditSettings;
  // The kit as the last edit left it.
  kitRef: MutableRefObject<GeneratedKit | null>;
  commit: (kit: GeneratedKit) => void;
  dispatch: Dispatch<KitResultsAction>;
  playZone: (pad: number, quad: number, name: string, sample?: SampleInfo) => void;
  arts: ArticulationState;
  articulations: boolean;
  ratings: Record<string, number>;
  // A zone edit makes the kit a 64-zone kit shown on its pads.
  becomeZoneKit: () => void;
  presetId: string;
  vibe: string;
  kitId: number | null;
  setPromptRating: (rating: number) => void;
}

export interface KitResultEdits {
  swapPad: (pad: number) => Promise<void>;
  swapZone: (pad: number, quad: number) => Promise<void>;
  browseIntoZone: (pad: number, quad: number) => Promise<void>;
  loadFourSounds: (pad: number) => Promise<void>;
  placeFromTool: (sound: ToolSound) => void;
  recurate: () => Promise<void>;
  love: (sample: SampleInfo) => void;
  ratePrompt: (rating: number) => void;
}

// Rewrites the kit folder from the kit's lists (POST /api/sync-kit) and hands over the answer, which
// names the files as written. A failure leaves the folder in its previous order and is only logged.
export function rewriteKitFolder(apiBaseUrl: string, body: SyncBody, onWritten: (answer: Record<string, unknown>) => void): void {
  kitApi
    .syncKit(apiBaseUrl, body)
    .then(({ body: answer }) => {
      if (answer.status === "error") console.warn("Failed to sync kit:", answer.message);
      onWritten(answer);
    })
    .catch((error: unknown) => console.warn("Failed to sync kit:", error));
}

export function useKitResultEdits(context: KitEditContext): KitResultEdits {
  const { apiBaseUrl, settings, kitRef, commit, dispatch, playZone, arts, articulations, ratings, becomeZoneKit, presetId, vibe, kitId, setPromptRating } = context;
  // The pads being swapped: one swap at a time, a second press while one travels is ignored.
  const swapsRunning = useRef(new Set<number>());

  const sync = (next: GeneratedKit) => {
    const body = syncBody(next, settings);
    if (!body) return;
    rewriteKitFolder(apiBaseUrl, body, (answer) => {
      const current = kitRef.current;
      if (current) commit(followSyncAnswer(current, body, answer));
    });
  };

  const swapPad = async (pad: number) => {
    const current = kitRef.current;
    if (!current || swapsRunning.current.size > 0) return;
    swapsRunning.current.add(pad);
    dispatch({ type: "swapStarted", pad });
    try {
      const { ok, body } = await kitApi.swapPad(apiBaseUrl, padSwapBody(current, pad, settings));
      const latest = kitRef.current ?? current;
      const next = ok ? applyPadSwap(latest, body) : undefined;
      if (next) {
        const replacement = next.selected_samples?.[pad]?.filepath;
        if (replacement) dispatch({ type: "swapBrought", filepath: replacement });
        commit(next);
        padEngine.preload((next.quadrant_samples ?? []).map((layer) => layer?.filepath));
      } else {
        console.warn("Swap failed", body);
      }
    } catch (error) {
      console.warn("Swap request failed:", error);
    } finally {
      swapsRunning.current.delete(pad);
      dispatch({ type: "swapEnded", pad });
    }
  };

  const swapZone = async (pad: number, quad: number) => {
    const current = kitRef.current;
    if (!current) return;
    try {
      const { ok, body } = await kitApi.swapQuadrant(apiBaseUrl, zoneSwapBody(current, pad, quad, settings));
      const next = ok ? applyZoneSwap(kitRef.current ?? current, body) : undefined;
      if (!next) {
        console.warn("Swap quadrant sound failed:", body);
        return;
      }
      becomeZoneKit();
      commit(next);
      const replacement = body.replacement_sample as SampleInfo | undefined;
      if (replacement?.filepath) {
        padEngine.preload([replacement.filepath]);
        playZone(pad, quad, shownZoneArticulation(arts, pad, quad, articulations), replacement);
      }
    } catch (error) {
      console.warn("Swap quadrant sound failed:", error);
    }
  };

  const browseIntoZone = async (pad: number, quad: number) => {
    try {
      const { body } = await kitApi.pickFile(apiBaseUrl);
      const sample = body.sample as SampleInfo | undefined;
      const current = kitRef.current;
      if (body.status !== "success" || !sample?.filepath || !current) return;
      const next = placeFileInZone(current, pad, quad, sample);
      becomeZoneKit();
      commit(next);
      padEngine.preload([sample.filepath]);
      playZone(pad, quad, shownZoneArticulation(arts, pad, quad, articulations), sample);
      sync(next);
    } catch (error) {
      console.warn("Browse quadrant sound failed:", error);
    }
  };

  const loadFourSounds = async (pad: number) => {
    try {
      const { body } = await kitApi.pickMultipleFiles(apiBaseUrl);
      const samples = Array.isArray(body.samples) ? (body.samples as SampleInfo[]).filter((sample) => sample?.filepath) : [];
      const current = kitRef.current;
      if (body.status !== "success" || samples.length === 0 || !current) return;
      const next = loadSoundsOntoPad(current, pad, samples);
      becomeZoneKit();
      commit(next);
      padEngine.preload(samples.slice(0, 4).map((sample) => sample.filepath));
      playZone(pad, 0, "Body", samples[0]);
      sync(next);
    } catch (error) {
      console.warn("Load 4 sounds failed:", error);
    }
  };

  const placeFromTool = (sound: ToolSound) => {
    const current = kitRef.current;
    if (!current) return;
    const sample = toolSoundSample(sound);
    const next = placeToolSound(current, sample);
    commit(next);
    padEngine.preload([sample.filepath]);
    playZone(sample.pad_index ?? 0, 0, "Body", sample);
    sync(next);
  };

  const recurate = async () => {
    const current = kitRef.current;
    if (!current || (current.selected_samples ?? []).length === 0) return;
    dispatch({ type: "curating", running: true });
    try {
      const { ok, body } = await kitApi.curateKit(apiBaseUrl, curateBody(current, presetId, settings));
      const next = ok ? applyCuration(kitRef.current ?? current, body) : undefined;
      if (next) {
        commit(next);
        padEngine.preload((next.selected_samples ?? []).map((sample) => sample?.filepath));
      } else {
        console.warn("Curate kit failed:", body);
      }
    } catch (error) {
      console.warn("Curate kit failed:", error);
    } finally {
      dispatch({ type: "curating", running: false });
    }
  };

  const love = (sample: SampleInfo) => {
    const rating = flippedRating(ratings[sample.filepath]);
    dispatch({ type: "sampleRated", filepath: sample.filepath, rating });
    kitApi.rateSample(apiBaseUrl, sample.filepath, rating, vibe).catch((error: unknown) => console.warn("Rating failed", error));
  };

  const ratePrompt = (rating: number) => {
    if (kitId === null) return;
    setPromptRating(rating);
    kitApi.rateKitPrompt(apiBaseUrl, kitId, rating).catch((error: unknown) => console.warn("Kit prompt rating failed", error));
  };

  return { swapPad, swapZone, browseIntoZone, loadFourSounds, placeFromTool, recurate, love, ratePrompt };
}
