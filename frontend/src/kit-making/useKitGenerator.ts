// The kit generator's state hook: the reducer of `generatorState`, the loads made once at
// creation, the kit kept in the session and the requests of each step.
import { useEffect, useReducer, useRef, useState, type Dispatch } from "react";
import type { ActiveKit, ExternalPolishedKit, SampleInfo } from "../frame/types";
import {
  GENERATION_TIMEOUT_MS,
  GENERATION_TIMEOUT_TEXT,
  GENERATION_UNREACHABLE_TEXT,
  generationBody,
  generationFailureText,
  hasPads,
  kitPaths,
  kitSummary,
  mergeScannedSamples,
  readKitSession,
  storeKitSession,
  summariseScans,
  type FolderScanOutcome,
  type GeneratedKit,
} from "./generation";
import { generatorReducer, initialGeneratorState, normaliseFigures, type GeneratorAction, type GeneratorState } from "./generatorState";
import { kitApi } from "./kitApi";
import { reseatPads, syncBody, type EditSettings } from "./kitEdits";
import { rewriteKitFolder } from "./useKitResultEdits";
import { loadPadPresets, type PadTopographyPreset } from "./padPresets";
import { padEngine } from "./padEngine";
import { localStore, sessionStore, useFinishingStatus, useReturnedPolishedKit, type FinishingStatus } from "./finishingState";

const FOLDER_PICKER_TIMEOUT_MS = 60_000;

// A stored session that cannot be read restores nothing, not even the frame's active kit.
function startingState(initialVibe: string, activeKit: ActiveKit | null): GeneratorState {
  try {
    return initialGeneratorState(initialVibe, readKitSession(sessionStore()), activeKit);
  } catch (error) {
    console.warn("Session restore non-fatal:", error);
    return initialGeneratorState(initialVibe, undefined, null);
  }
}

export interface KitGeneratorOptions {
  initialVibe: string;
  llmUrl: string;
  modelName: string;
  apiBaseUrl: string;
  externalPolishedKit: ExternalPolishedKit | null;
  onKitChanged: (kit: ActiveKit) => void;
  activeKitData: ActiveKit | null;
}

export interface KitGenerator {
  state: GeneratorState;
  dispatch: Dispatch<GeneratorAction>;
  // Which of the kit's files are decoded and ready to play.
  decoded: ReadonlySet<string>;
  editSettings: EditSettings;
  finishingStatus: FinishingStatus;
  browseSourceFolder: () => Promise<void>;
  browseOutputFolder: () => Promise<void>;
  scanFolders: () => Promise<void>;
  continueWithLibrary: () => Promise<void>;
  generate: () => Promise<void>;
  changeLayout: (preset: PadTopographyPreset) => void;
  changeArticulations: (on: boolean) => void;
  reloadPreset: () => void;
}

// The kit on screen: its files are fetched before the first strike and kept decoded. Each pad
// says whether its sound is ready.
function useDecodedSounds(kit: GeneratedKit | null): ReadonlySet<string> {
  const [decoded, setDecoded] = useState<ReadonlySet<string>>(() => new Set());
  useEffect(() => {
    const paths = kitPaths(kit);
    padEngine.setPinned(paths);
    padEngine.preload(paths);
    let current = true;
    for (const path of paths) {
      void padEngine.load(path).then((sound) => {
        if (sound && current) setDecoded((known) => (known.has(path) ? known : new Set(known).add(path)));
      });
    }
    return () => {
      current = false;
    };
  }, [kit]);
  return decoded;
}

export function useKitGenerator(options: KitGeneratorOptions): KitGenerator {
  const { initialVibe, llmUrl, modelName, apiBaseUrl, externalPolishedKit, onKitChanged, activeKitData } = options;
  const [state, dispatch] = useReducer(generatorReducer, undefined, () => startingState(initialVibe, activeKitData));
  const { kit, vibe } = state;
  const created = useRef(false);
  const generationRun = useRef(0);

  // Creation: layouts, library figures, default output folder. It runs before the kit's sounds
  // are loaded below, so that they come from this engine.
  useEffect(() => {
    if (created.current) return;
    created.current = true;
    padEngine.setApiBase(apiBaseUrl);
    void loadPadPresets(apiBaseUrl).then((loaded) => dispatch({ type: "presetLoaded", preset: loaded.activePreset }));
    kitApi
      .libraryStats(apiBaseUrl)
      .then((stats) => dispatch({ type: "figuresLoaded", figures: normaliseFigures(stats) }))
      .catch(() => dispatch({ type: "figuresFailed" }));
    kitApi
      .defaultOutputDir(apiBaseUrl)
      .then((reply) => {
        if (typeof reply.path === "string") dispatch({ type: "defaultOutputDir", path: reply.path });
      })
      .catch(() => undefined);
  }, [apiBaseUrl]);

  // The stored session copy and the frame's summary follow the kit and the direction text.
  useEffect(() => {
    if (!hasPads(kit) || !kit.output_dir) return;
    storeKitSession(kit, vibe, sessionStore(), localStore());
    onKitChanged(kitSummary(kit, vibe));
    // onKitChanged is the frame's state setter: stable.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [kit, vibe]);

  const decoded = useDecodedSounds(kit);

  const editSettings: EditSettings = {
    useLibrary: state.useLibrary,
    folderPaths: state.folders,
    scannedSamples: state.scanned,
    outputFolder: state.outputDir,
    kitMode: state.kitMode,
    includeLoops: state.includeLoops,
    curationMode: state.curationMode,
    maxDurationSec: state.maxDuration,
  };

  const finishingStatus = useFinishingStatus();
  useReturnedPolishedKit({
    externalPolishedKit,
    kit,
    activeKitData,
    kitMode: state.kitMode,
    outputDir: state.outputDir,
    directionText: vibe,
    status: finishingStatus,
    onKitReturned: (next) => dispatch({ type: "kitReturned", kit: next }),
  });

  const browseSourceFolder = async () => {
    dispatch({ type: "messageShown", message: "" });
    dispatch({ type: "pickerBusy", busy: true });
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), FOLDER_PICKER_TIMEOUT_MS);
    try {
      const { ok, body } = await kitApi.pickFolder(apiBaseUrl, controller.signal);
      if (!ok) dispatch({ type: "messageShown", message: body.detail || "Unable to open folder picker." });
      else if (body.status === "success" && body.folder_path) dispatch({ type: "folderPicked", folder: body.folder_path });
    } catch {
      dispatch({
        type: "messageShown",
        message: controller.signal.aborted
          ? "Folder picker timed out or was blocked. Type your folder path manually and click Add."
          : "Failed to reach backend folder picker.",
      });
    } finally {
      clearTimeout(timer);
      dispatch({ type: "pickerBusy", busy: false });
    }
  };

  const browseOutputFolder = async () => {
    try {
      const { body } = await kitApi.pickFolder(apiBaseUrl);
      if (body.status === "success" && body.folder_path) dispatch({ type: "settingChanged", setting: "outputDir", value: body.folder_path });
    } catch (error) {
      console.warn("Output folder picker failed:", error);
    }
  };

  const scanFolders = async () => {
    dispatch({ type: "scanStarted" });
    const outcomes: FolderScanOutcome[] = [];
    for (const folder of state.folders) {
      try {
        const { ok, body } = await kitApi.scanFolder(apiBaseUrl, folder);
        if (!ok || body.status === "error") outcomes.push({ folder, failure: `${folder}: ${body.detail || "Scan failed"}` });
        else outcomes.push({ folder, samples: Array.isArray(body.samples) ? body.samples : [] });
      } catch {
        outcomes.push({ folder, failure: `${folder}: Failed to connect to backend scanner.` });
      }
    }
    dispatch({ type: "scanFinished", result: summariseScans(outcomes) });
  };

  const continueWithLibrary = async () => {
    if (!state.figures || state.figures.total_sounds < 1) return;
    dispatch({ type: "libraryLoadStarted" });
    let samples: SampleInfo[];
    try {
      const reply = await kitApi.librarySamples(apiBaseUrl);
      samples = mergeScannedSamples([Array.isArray(reply.samples) ? reply.samples : []]);
    } catch {
      samples = [];
    }
    dispatch({ type: "libraryLoaded", samples });
  };

  const generate = async () => {
    const run = (generationRun.current += 1);
    dispatch({ type: "generationStarted" });
    const body = generationBody({
      folderPaths: state.folders,
      modelName,
      llmUrl,
      vibe,
      nPitchSample: state.nPitchSample,
      mpcLive3Features: state.mpcLive3,
      strictMode: state.strictMode,
      includeMelodic: state.includeMelodic,
      includeLoops: state.includeLoops,
      kitType: state.kitType,
      kitMode: state.kitMode,
      useLibrary: state.useLibrary,
      scannedSamples: state.scanned,
      padPresetId: state.preset.id,
      curationMode: state.curationMode,
      maxDurationSec: state.maxDuration,
      articulationsEnabled: state.articulations,
      outputDir: state.outputDir,
    });
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), GENERATION_TIMEOUT_MS);
    let next: GeneratedKit;
    let fromEngine = false;
    try {
      const response = await kitApi.generate(apiBaseUrl, body, controller.signal);
      if (!response.ok) {
        next = { error: generationFailureText(response.status, await response.text()) };
      } else {
        // The engine already placed its picks on the active layout: its pad order is the
        // order of the kit folder on disk, so the kit is kept as it came.
        next = (await response.json()) as GeneratedKit;
        fromEngine = true;
      }
    } catch {
      next = { error: controller.signal.aborted ? GENERATION_TIMEOUT_TEXT : GENERATION_UNREACHABLE_TEXT };
    } finally {
      clearTimeout(timer);
    }
    // Only the newest generation is shown.
    if (run !== generationRun.current) return;
    dispatch({ type: "generationFinished", kit: next, fromEngine });
  };

  // Another layout for the kit on screen: re-seat its pads, then bring the kit folder in line
  // with them (its pads would otherwise no longer match the folder on disk).
  const changeLayout = (chosen: PadTopographyPreset) => {
    if (!hasPads(kit) || kit.error) {
      dispatch({ type: "layoutChosen", preset: chosen });
      return;
    }
    const reseated = reseatPads(kit, chosen);
    dispatch({ type: "layoutChosen", preset: chosen, kit: reseated });
    const body = syncBody(reseated, editSettings);
    if (body) rewriteKitFolder(apiBaseUrl, body, (answer) => dispatch({ type: "kitSynced", sent: body, answer }));
  };

  const changeArticulations = (on: boolean) => {
    dispatch({ type: "settingChanged", setting: "articulations", value: on });
    padEngine.setArticulationsEnabled(on);
  };

  // After the studio closes, the active layout may be another one.
  const reloadPreset = () => {
    void loadPadPresets(apiBaseUrl).then((loaded) => dispatch({ type: "presetLoaded", preset: loaded.activePreset }));
  };

  return {
    state,
    dispatch,
    decoded,
    editSettings,
    finishingStatus,
    browseSourceFolder,
    browseOutputFolder,
    scanFolders,
    continueWithLibrary,
    generate,
    changeLayout,
    changeArticulations,
    reloadPreset,
  };
}
