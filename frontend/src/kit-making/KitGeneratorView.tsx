import { useRef } from "react";
import type { ActiveKit, ExternalPolishedKit } from "../frame/types";
import { KitFormatExport } from "../packaging/KitFormatExport";
import { hasPads, kitPaths } from "./generation";
import { STEPS } from "./generatorUi";
import { PresetStudio } from "./PresetStudio";
import { usePadInput } from "./padInput";
import { KitResults } from "./KitResults";
import { KitFinishing } from "./KitFinishing";
import { KitIntegrations } from "./KitIntegrations";
import { ReferenceStep } from "./ReferenceStep";
import { SourcesStep } from "./SourcesStep";
import { useKitGenerator } from "./useKitGenerator";

export interface KitGeneratorViewProps {
  initialVibe: string;
  llmUrl: string;
  modelName: string;
  apiBaseUrl: string;
  onHandoffToEnhancer: (kit: ActiveKit) => void;
  onHandoffToBuilder: (folder: string, kitName: string) => void;
  externalPolishedKit: ExternalPolishedKit | null;
  onKitChanged: (kit: ActiveKit) => void;
  activeKitData: ActiveKit | null;
}

// The kit generator: sources and settings (step 1), an optional tonal reference and the output
// folder (step 2), the generation request, and the kit (step 3). Its state is one reducer
// (`useKitGenerator`); each step is its own component.
export function KitGeneratorView({
  initialVibe,
  llmUrl,
  modelName,
  apiBaseUrl,
  onHandoffToEnhancer,
  onHandoffToBuilder,
  externalPolishedKit,
  onKitChanged,
  activeKitData,
}: KitGeneratorViewProps) {
  // Hardware pads and computer keys play the kit on screen, as the results step decides.
  const padHit = useRef<((pad: number, velocity: number) => void) | null>(null);
  const padInput = usePadInput((pad, velocity) => padHit.current?.(pad, velocity), apiBaseUrl);
  const generator = useKitGenerator({ initialVibe, llmUrl, modelName, apiBaseUrl, externalPolishedKit, onKitChanged, activeKitData });
  const { state, dispatch, decoded, editSettings, finishingStatus, generate, changeLayout, changeArticulations, reloadPreset } = generator;
  const { step, kit, generating, vibe, kitId, promptRating } = state;
  const kitReady = hasPads(kit) && !kit.error;
  const pads = kitReady ? kit.selected_samples : [];

  return (
    <div className="generation-wizard" data-testid="generation-wizard">
      <style>{`.custom-scrollbar::-webkit-scrollbar{width:6px}.custom-scrollbar::-webkit-scrollbar-track{background:rgba(255,255,255,0.03)}.custom-scrollbar::-webkit-scrollbar-thumb{background:rgba(255,255,255,0.15);border-radius:3px}.generation-wizard .kit-format-export{position:static}`}</style>
      {kitReady ? (
        <KitFormatExport
          apiBaseUrl={apiBaseUrl}
          samplePaths={pads.map((sample) => sample.filepath)}
          kitName={kit.kit_name || "My_Kit"}
          allSamplePaths={kitPaths(kit)}
        />
      ) : null}

      <ol className="m-0 mb-4 flex list-none flex-wrap gap-2 p-0" aria-label="Steps">
        {STEPS.map((label, index) => (
          <li
            key={label}
            aria-current={step === index + 1 ? "step" : undefined}
            className={`flex items-center gap-2 rounded-full border px-3 py-1 text-[11px] ${step >= index + 1 ? "border-[#f2c14e]/50 text-[#f4f0e7]" : "border-[#2b3338] text-[#f4f0e7] opacity-40"}`}
          >
            <span className="flex h-5 w-5 items-center justify-center rounded-full bg-[#262e33] text-[10px] font-bold">{index + 1}</span>
            {label}
          </li>
        ))}
      </ol>

      {step === 1 ? (
        <SourcesStep
          state={state}
          dispatch={dispatch}
          onBrowseFolder={generator.browseSourceFolder}
          onScan={generator.scanFolders}
          onContinueWithLibrary={generator.continueWithLibrary}
          onArticulationsChange={changeArticulations}
        />
      ) : null}

      {step === 2 ? <ReferenceStep state={state} dispatch={dispatch} onBrowseOutput={generator.browseOutputFolder} onGenerate={generator.generate} /> : null}

      {step === 3 ? (
        <div className="flex flex-col gap-4" data-testid="generator-step-3">
          <KitResults
            apiBaseUrl={apiBaseUrl}
            kit={kit}
            setKit={(next) => dispatch({ type: "kitChanged", kit: next })}
            generating={generating}
            decoded={decoded}
            vibe={vibe}
            kitId={kitId}
            promptRating={promptRating}
            setPromptRating={(rating) => dispatch({ type: "promptRated", rating })}
            settings={editSettings}
            setKitMode={(mode) => dispatch({ type: "kitModeSet", mode })}
            mpcFeatures={state.mpcLive3}
            articulations={state.articulations}
            onArticulationsChange={changeArticulations}
            gridView={state.gridView}
            setGridView={(view) => dispatch({ type: "gridViewChosen", view })}
            noteRepeatTempo={state.noteRepeatTempo}
            setNoteRepeatTempo={(bpm) => dispatch({ type: "noteRepeatTempo", bpm })}
            preset={state.preset}
            onPresetChanged={changeLayout}
            onOpenStudio={() => dispatch({ type: "studioToggled", open: true })}
            padInput={padInput}
            padHitRef={padHit}
            onReroll={() => void generate()}
            onStartOver={() => dispatch({ type: "stepChosen", step: 1 })}
            integrationButtons={<KitIntegrations apiBaseUrl={apiBaseUrl} kit={kit} directionText={vibe} noteRepeatBpm={state.noteRepeatTempo} />}
          >
            {kitReady ? (
              <KitFinishing
                apiBaseUrl={apiBaseUrl}
                kit={kit}
                directionText={vibe}
                status={finishingStatus}
                onKitChange={(update) => dispatch({ type: "kitUpdated", update })}
                onHandoffToEnhancer={onHandoffToEnhancer}
                onHandoffToBuilder={onHandoffToBuilder}
                onReroll={() => void generate()}
                onCreateAnother={() => dispatch({ type: "createAnother" })}
              />
            ) : null}
          </KitResults>
        </div>
      ) : null}

      <PresetStudio
        isOpen={state.studioOpen}
        apiBaseUrl={apiBaseUrl}
        onClose={() => {
          dispatch({ type: "studioToggled", open: false });
          reloadPreset();
        }}
        onPresetActivated={(chosen) => dispatch({ type: "presetLoaded", preset: chosen })}
      />
    </div>
  );
}

export { KitGeneratorView as GenerationWizard };
