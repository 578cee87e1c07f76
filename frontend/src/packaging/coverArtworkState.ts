// The cover panel's own state and every change it goes through, as one reducer: the prompt and
// engine fields, the detected image engines, the path field, the busy flag, the message line and
// the drag highlight. The chosen cover itself belongs to the view that holds the panel.
import { chooseImageEngine, type ArtworkChoice, type LocalImageEngines } from "./builderRules";

// The cover of the next build or batch, held by the view that holds the panel.
export interface ArtworkState {
  choice: ArtworkChoice;
  customImagePath: string;
  // Changes with every new cover, so the preview fetches the file again under the same path.
  coverStamp: number;
}

export const INITIAL_ARTWORK: ArtworkState = { choice: "custom", customImagePath: "", coverStamp: Date.now() };

export interface ArtworkMessage {
  type: "success" | "error" | "info";
  text: string;
  // Offers to make the cover with the built-in engine instead.
  fallback: boolean;
}

export interface CoverFields {
  prompt: string;
  negativePrompt: string;
  engine: string;
  serverUrl: string;
  modelName: string;
  pathText: string;
}

export interface CoverArtworkState extends CoverFields {
  engines: LocalImageEngines | undefined;
  busy: boolean;
  message: ArtworkMessage | null;
  advanced: boolean;
  dragging: boolean;
}

export type CoverArtworkAction =
  | { type: "enginesDetected"; engines: LocalImageEngines }
  | { type: "typed"; change: Partial<CoverFields> }
  | { type: "busy"; busy: boolean }
  | { type: "message"; message: ArtworkMessage | null }
  | { type: "advancedToggled" }
  | { type: "dragging"; dragging: boolean }
  // A cover the engine made from a picture: its path goes into the path field.
  | { type: "pictureApplied"; path: string; message: ArtworkMessage }
  | { type: "cleared" };

export function initialCoverArtworkState(): CoverArtworkState {
  return {
    prompt: "",
    negativePrompt: "blurry, low quality, distorted, signature, watermark",
    engine: "procedural",
    serverUrl: "",
    modelName: "",
    pathText: "",
    engines: undefined,
    busy: false,
    message: null,
    advanced: false,
    dragging: false,
  };
}

export const info = (text: string): ArtworkMessage => ({ type: "info", text, fallback: false });

export function coverArtworkReducer(state: CoverArtworkState, action: CoverArtworkAction): CoverArtworkState {
  switch (action.type) {
    case "enginesDetected": {
      // The best engine found is chosen; a model is only set when that engine lists one.
      const choice = chooseImageEngine(action.engines);
      return { ...state, engines: action.engines, engine: choice.engine, modelName: choice.model || state.modelName };
    }
    case "typed":
      return { ...state, ...action.change };
    case "busy":
      return { ...state, busy: action.busy };
    case "message":
      return { ...state, message: action.message };
    case "advancedToggled":
      return { ...state, advanced: !state.advanced };
    case "dragging":
      return { ...state, dragging: action.dragging };
    case "pictureApplied":
      return { ...state, pathText: action.path, message: action.message };
    case "cleared":
      return { ...state, pathText: "", message: info("Custom artwork cleared. Will use procedural default.") };
  }
}
