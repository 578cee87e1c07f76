// The results step's state hook: the view's reducer (`kitResultsState`), how pads and zones play,
// and the edits of the kit (`useKitResultEdits`), which build on the kit the previous answer left.
import { useEffect, useLayoutEffect, useReducer, useRef, type Dispatch, type PointerEvent as ReactPointerEvent } from "react";
import type { SampleInfo } from "../frame/types";
import type { GeneratedKit } from "./generation";
import { layerIndex, nextPadArticulation, padArticulationNames, regeneratedArticulations, withZoneRole } from "./kitEdits";
import { initialKitResultsState, kitResultsReducer, type KitResultsAction, type KitResultsState } from "./kitResultsState";
import { useKitResultEdits, type KitResultEdits } from "./useKitResultEdits";
import type { KitResultsProps } from "./KitResults";
import {
  defaultArticulation,
  noteRepeatRate,
  noteRepeatRates,
  padEngine,
  playProfile,
  pointerExpression,
  quadrantExpression,
  resolveArticulation,
  type HitExpression,
} from "./padEngine";

export interface KitResultsController extends KitResultEdits {
  state: KitResultsState;
  dispatch: Dispatch<KitResultsAction>;
  pads: SampleInfo[];
  layers: SampleInfo[];
  // The note repeat's rate, 0 when it is off.
  repeatMultiplier: number;
  zoneSample: (pad: number, quad: number) => SampleInfo | undefined;
  playZone: (pad: number, quad: number, name: string, sample?: SampleInfo) => void;
  flashZone: (pad: number, quad: number, ms: number) => void;
  setZoneArticulation: (pad: number, quad: number, name: string) => void;
  cyclePad: (pad: number) => void;
  pressPad: (pad: number, event: ReactPointerEvent<HTMLElement>) => void;
  dragPad: (pad: number, event: ReactPointerEvent<HTMLElement>) => void;
  regenerate: () => void;
}

// How a pad plays with its articulation: profile, pitch and whether the chain shapes it.
function padVoice(sample: SampleInfo, name: string | undefined, on: boolean) {
  const articulation = name ?? defaultArticulation(sample.category_heuristic, sample.perc_type);
  const articulate = on && articulation !== "Off";
  if (!articulate) return { profile: playProfile(sample.category_heuristic, sample.perc_type), pitch: 0, articulate };
  const resolved = resolveArticulation(sample.category_heuristic, sample.perc_type, articulation);
  return { profile: resolved.profile, pitch: resolved.pitch, articulate };
}

export function useKitResults(props: KitResultsProps): KitResultsController {
  const { apiBaseUrl, kit, setKit, vibe, kitId, setPromptRating, settings, setKitMode, setGridView, mpcFeatures, articulations, onArticulationsChange, noteRepeatTempo, preset, padHitRef } = props;
  const [state, dispatch] = useReducer(kitResultsReducer, kit, initialKitResultsState);
  const { arts, ratings } = state;
  // Articulations and love ratings follow the kit (while it renders, so no frame shows a new kit
  // with the previous kit's marks).
  if (kit && kit !== state.followedKit) dispatch({ type: "kitFollowed", kit });

  const flashTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  // The kit as the last edit left it: answers arriving one after another build on each other.
  const kitRef = useRef(kit);
  useLayoutEffect(() => {
    kitRef.current = kit;
  }, [kit]);

  useEffect(() => () => clearTimeout(flashTimer.current), []);

  const commit = (next: GeneratedKit) => {
    kitRef.current = next;
    setKit(next);
  };

  const flashZone = (pad: number, quad: number, ms: number) => {
    dispatch({ type: "flashed", zone: { pad, quad } });
    clearTimeout(flashTimer.current);
    flashTimer.current = setTimeout(() => dispatch({ type: "flashed", zone: null }), ms);
  };

  const pads = kit?.selected_samples ?? [];
  const layers = kit?.quadrant_samples ?? [];

  // Hardware pads and computer keys play what is on screen now.
  const live = useRef({ pads, arts, articulations });
  useLayoutEffect(() => {
    live.current = { pads, arts, articulations };
    padHitRef.current = (pad: number, velocity: number) => {
      const current = live.current;
      const sample = current.pads[pad];
      if (pad >= current.pads.length || !sample?.filepath) return;
      const voice = padVoice(sample, current.arts.pads[pad], current.articulations);
      flashZone(pad, 0, 160);
      void padEngine.hit(sample.filepath, { velocity, filter: 1, pitch: voice.pitch }, voice.profile, undefined, voice.articulate);
    };
  });

  const zoneSample = (pad: number, quad: number): SampleInfo | undefined => {
    const layer = layers[layerIndex(pad, quad)];
    return layer?.filepath ? layer : pads[pad];
  };

  const playZone = (pad: number, quad: number, name: string, sample = zoneSample(pad, quad)) => {
    if (!sample?.filepath) return;
    const articulate = articulations && name !== "Off";
    void padEngine.hit(
      sample.filepath,
      quadrantExpression(quad, name, articulate),
      playProfile(sample.category_heuristic, sample.perc_type),
      undefined,
      articulate,
    );
  };

  const setZoneArticulation = (pad: number, quad: number, name: string) => {
    dispatch({ type: "zoneArticulationSet", pad, quad, name });
    const current = kitRef.current;
    if (current) {
      const next = withZoneRole(current, pad, quad, name);
      if (next !== current) commit(next);
    }
    playZone(pad, quad, name);
  };

  const cyclePad = (pad: number) => {
    const sample = pads[pad];
    if (!sample) return;
    const next = nextPadArticulation(arts.pads[pad], padArticulationNames(sample));
    dispatch({ type: "padArticulationSet", pad, name: next });
    const voice = padVoice(sample, next, articulations);
    void padEngine.hit(sample.filepath, { velocity: 0.85, filter: 1, pitch: voice.pitch }, voice.profile, undefined, voice.articulate);
  };

  // ---- Pad body ----

  const repeatMultiplier = noteRepeatRates[state.noteRepeat]?.multiplier ?? 0;

  const pressPad = (pad: number, event: ReactPointerEvent<HTMLElement>) => {
    if (event.button !== 0) return;
    const sample = pads[pad];
    if (!sample?.filepath) return;
    const voice = padVoice(sample, arts.pads[pad], articulations);
    const expression: HitExpression = { ...pointerExpression(event, event.currentTarget, mpcFeatures, voice.articulate), pitch: voice.pitch };
    void padEngine.press(String(pad), sample.filepath, expression, noteRepeatRate(noteRepeatTempo, repeatMultiplier), voice.profile, voice.articulate);
  };

  const dragPad = (pad: number, event: ReactPointerEvent<HTMLElement>) => {
    if (!mpcFeatures || repeatMultiplier !== 0 || (event.buttons & 1) === 0) return;
    const sample = pads[pad];
    if (!sample?.filepath) return;
    const voice = padVoice(sample, arts.pads[pad], articulations);
    const expression: HitExpression = { ...pointerExpression(event, event.currentTarget, true, voice.articulate), pitch: voice.pitch };
    void padEngine.hit(sample.filepath, expression, voice.profile, undefined, voice.articulate);
  };

  const edits = useKitResultEdits({
    apiBaseUrl,
    settings,
    kitRef,
    commit,
    dispatch,
    playZone,
    arts,
    articulations,
    ratings,
    becomeZoneKit: () => {
      setKitMode("mpce_64");
      setGridView("mpce_16");
    },
    presetId: preset.id,
    vibe,
    kitId,
    setPromptRating,
  });

  const regenerate = () => {
    if (!articulations) onArticulationsChange(true);
    dispatch({ type: "articulationsRegenerated", arts: regeneratedArticulations(pads) });
  };

  return {
    state,
    dispatch,
    pads,
    layers,
    repeatMultiplier,
    zoneSample,
    playZone,
    flashZone,
    setZoneArticulation,
    cyclePad,
    pressPad,
    dragPad,
    ...edits,
    regenerate,
  };
}
