import type { MutableRefObject, ReactNode } from "react";
import { DuplicateDetective } from "../library-tools/DuplicateDetective";
import { TransientSlicer } from "../library-tools/TransientSlicer";
import type { GeneratedKit, KitMode } from "./generation";
import { Panel } from "./generatorUi";
import { GroovePlayer } from "./GroovePlayer";
import { offersClipMatrix, type CurationReport, type EditSettings, type GridView, type QualityReport } from "./kitEdits";
import { ClipMatrix, ZoneMatrix } from "./KitMatrices";
import { KitPadGrid } from "./KitPadGrid";
import { AuditPanel, CurationPanel, GenerationFailed, GenerationPending, KitHeading, PromptRatingPanel } from "./KitReportPanels";
import { KitViewTools } from "./KitViewTools";
import { MidiBar } from "./midiInput";
import type { PadInput } from "./padInput";
import type { PadTopographyPreset } from "./padPresets";
import { PresetSelector } from "./PresetSelector";
import { useKitResults } from "./useKitResults";
import { ZoneBar } from "./ZoneBar";


export interface KitResultsProps {
  apiBaseUrl: string;
  kit: GeneratedKit | null;
  setKit: (kit: GeneratedKit) => void;
  generating: boolean;
  decoded: ReadonlySet<string>;
  vibe: string;
  kitId: number | null;
  promptRating: number;
  setPromptRating: (rating: number) => void;
  settings: EditSettings;
  setKitMode: (mode: KitMode) => void;
  mpcFeatures: boolean;
  articulations: boolean;
  onArticulationsChange: (on: boolean) => void;
  gridView: GridView;
  setGridView: (view: GridView) => void;
  noteRepeatTempo: number;
  setNoteRepeatTempo: (bpm: number) => void;
  preset: PadTopographyPreset;
  onPresetChanged: (preset: PadTopographyPreset) => void;
  onOpenStudio: () => void;
  padInput: PadInput;
  // Set by this view: what a hardware pad or computer key plays.
  padHitRef: MutableRefObject<((pad: number, velocity: number) => void) | null>;
  onReroll: () => void;
  onStartOver: () => void;
  // Buttons shown above the layout selector, and the blocks shown under the kit views.
  integrationButtons?: ReactNode;
  children?: ReactNode;
}


// Step 3 of the generator: the kit's reports, its pads and zones to play and reshape, and the
// edits that go through the engine. Every edit hands the next kit to `setKit`; the view's own
// state is the reducer of `useKitResults`, and each panel is its own component.
export function KitResults(props: KitResultsProps) {
  const { apiBaseUrl, kit, generating, decoded, vibe, promptRating, settings, mpcFeatures, articulations, onArticulationsChange, gridView, setGridView } = props;
  const results = useKitResults(props);
  const { state, dispatch, pads, flashZone, placeFromTool } = results;

  if (generating) return <GenerationPending />;

  if (kit?.error) return <GenerationFailed kit={kit} onReroll={props.onReroll} onStartOver={props.onStartOver} />;

  if (!kit || pads.length === 0) {
    return (
      <Panel>
        <p className="m-0 text-[12px] text-[#aab3b7]">No kit yet.</p>
      </Panel>
    );
  }

  const quality = kit.quality_report as QualityReport | undefined;
  const clipOffered = offersClipMatrix(kit);
  const view: GridView = gridView === "clip_matrix" && !clipOffered ? "mpce_16" : gridView;

  return (
    <div className="flex flex-col gap-4" data-testid="kit-results">
      <KitHeading kit={kit} />

      {quality ? <AuditPanel quality={quality} /> : null}

      <CurationPanel curation={(kit.curation_report ?? {}) as CurationReport} settings={settings} curating={state.curating} onRecurate={results.recurate} />

      <PromptRatingPanel
        vibe={vibe}
        promptRating={promptRating}
        hoverStar={state.hoverStar}
        onStarHovered={(stars) => dispatch({ type: "starHovered", stars })}
        onRate={results.ratePrompt}
      />

      {mpcFeatures ? (
        <div className="flex flex-wrap items-center gap-2 rounded-lg border border-[#69a8f5]/40 bg-[#69a8f5]/10 px-3 py-2 text-[11px] text-[#aab3b7]">
          <span className="rounded bg-[#69a8f5] px-1.5 text-[10px] font-black text-[#101417]">3D</span>
          <strong className="text-[#f4f0e7]">MPCe Pads Active</strong>
          <span> — X/Y one-shot layer control · Seamless 3-zone velocity blending · Pressure-to-filter · Dynamic note repeat articulations</span>
        </div>
      ) : null}

      <Panel>
        {props.integrationButtons}
        <PresetSelector className="mb-3" apiBaseUrl={apiBaseUrl} activePreset={props.preset} onPresetChanged={props.onPresetChanged} onOpenStudioModal={props.onOpenStudio} compact />
        <MidiBar midi={props.padInput} className="mb-3" />
        <GroovePlayer samples={pads} styleHint={vibe} onPadTriggered={(pad) => flashZone(pad, 0, 140)} compact />
      </Panel>

      <Panel>
        <KitViewTools
          results={results}
          view={view}
          clipOffered={clipOffered}
          onGridView={setGridView}
          articulations={articulations}
          onArticulationsChange={onArticulationsChange}
          noteRepeatTempo={props.noteRepeatTempo}
          setNoteRepeatTempo={props.setNoteRepeatTempo}
        />

        <ZoneBar results={results} articulations={articulations} />

        {view === "mpce_16" ? <KitPadGrid results={results} kit={kit} decoded={decoded} articulations={articulations} /> : null}

        {view === "matrix_8x8" ? <ZoneMatrix kit={kit} articulations={articulations} /> : null}

        {view === "clip_matrix" ? <ClipMatrix kit={kit} articulations={articulations} /> : null}
      </Panel>

      {props.children}

      <TransientSlicer
        isOpen={state.slicerOpen}
        onClose={() => dispatch({ type: "slicerToggled", open: false })}
        apiBaseUrl={apiBaseUrl}
        currentKey="C"
        initialPadIndex={0}
        onPlaceOnPad={(sound) => placeFromTool({ ...sound, category: sound.category })}
      />
      <DuplicateDetective
        isOpen={state.detectiveOpen}
        onClose={() => dispatch({ type: "detectiveToggled", open: false })}
        apiBaseUrl={apiBaseUrl}
        mode="kit"
        kitSamples={pads}
        onKitSampleReplaced={(padIndex, sound) => placeFromTool({ ...sound, pad_index: padIndex })}
      />
    </div>
  );
}
