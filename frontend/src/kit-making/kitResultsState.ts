// The results step's own state as one reducer: what the view shows of the kit the wizard holds
// (hovered zone, articulations, love ratings, swap marks, flashes, open dialogs). The kit itself
// belongs to the wizard; `kitFollowed` brings the articulations and ratings in line with a new one.
import type { GeneratedKit } from "./generation";
import { articulationsForKit, ratingsForKit, zoneKey, type ArticulationState } from "./kitEdits";

export interface Zone {
  pad: number;
  quad: number;
}

export interface KitResultsState {
  // The kit the articulations and ratings were made for.
  followedKit: GeneratedKit | null;
  hovered: Zone | null;
  arts: ArticulationState;
  noteRepeat: number;
  ratings: Record<string, number>;
  // Ratings the next kit starts with: a sound a swap just brought in is not loved yet.
  pendingRatings: Record<string, number>;
  swapping: Record<number, boolean>;
  curating: boolean;
  hoverStar: number;
  flash: Zone | null;
  slicerOpen: boolean;
  detectiveOpen: boolean;
}

export type KitResultsAction =
  | { type: "kitFollowed"; kit: GeneratedKit }
  | { type: "zoneHovered"; zone: Zone }
  | { type: "zoneArticulationSet"; pad: number; quad: number; name: string }
  | { type: "padArticulationSet"; pad: number; name: string }
  | { type: "articulationsRegenerated"; arts: ArticulationState }
  | { type: "noteRepeatChosen"; index: number }
  | { type: "sampleRated"; filepath: string; rating: number }
  | { type: "swapStarted"; pad: number }
  | { type: "swapBrought"; filepath: string }
  | { type: "swapEnded"; pad: number }
  | { type: "curating"; running: boolean }
  | { type: "starHovered"; stars: number }
  | { type: "flashed"; zone: Zone | null }
  | { type: "slicerToggled"; open: boolean }
  | { type: "detectiveToggled"; open: boolean };

export function initialKitResultsState(kit: GeneratedKit | null): KitResultsState {
  return {
    followedKit: kit,
    hovered: null,
    arts: kit ? articulationsForKit(kit) : { pads: {}, zones: {} },
    noteRepeat: 0,
    ratings: ratingsForKit(kit),
    pendingRatings: {},
    swapping: {},
    curating: false,
    hoverStar: 0,
    flash: null,
    slicerOpen: false,
    detectiveOpen: false,
  };
}

export function kitResultsReducer(state: KitResultsState, action: KitResultsAction): KitResultsState {
  switch (action.type) {
    case "kitFollowed":
      return {
        ...state,
        followedKit: action.kit,
        arts: articulationsForKit(action.kit),
        ratings: { ...ratingsForKit(action.kit), ...state.pendingRatings },
        pendingRatings: {},
      };
    case "zoneHovered":
      return { ...state, hovered: action.zone };
    case "zoneArticulationSet":
      return { ...state, arts: { ...state.arts, zones: { ...state.arts.zones, [zoneKey(action.pad, action.quad)]: action.name } } };
    case "padArticulationSet":
      return { ...state, arts: { ...state.arts, pads: { ...state.arts.pads, [action.pad]: action.name } } };
    case "articulationsRegenerated":
      return { ...state, arts: action.arts };
    case "noteRepeatChosen":
      return { ...state, noteRepeat: action.index };
    case "sampleRated":
      return { ...state, ratings: { ...state.ratings, [action.filepath]: action.rating } };
    case "swapStarted":
      return { ...state, swapping: { ...state.swapping, [action.pad]: true } };
    case "swapBrought":
      return { ...state, pendingRatings: { [action.filepath]: 0 } };
    case "swapEnded": {
      const swapping = { ...state.swapping };
      delete swapping[action.pad];
      return { ...state, swapping };
    }
    case "curating":
      return { ...state, curating: action.running };
    case "starHovered":
      return { ...state, hoverStar: action.stars };
    case "flashed":
      return { ...state, flash: action.zone };
    case "slicerToggled":
      return { ...state, slicerOpen: action.open };
    case "detectiveToggled":
      return { ...state, detectiveOpen: action.open };
  }
}
