import { useRef } from "react";
import type { ActiveKit, SampleInfo } from "../frame/types";
import { AuditionCompare, DeliveryReadout, NamingPanel, SpectrumPanel } from "./EnhancerAudition";
import { enhancerDelivery } from "./enhancerDelivery";
import { EnhancerHeader, StagedKitCard, VibePresets } from "./EnhancerKitPanels";
import { ParameterPanel } from "./EnhancerParameters";
import { folderOf } from "./enhancerRules";
import { BatchQueue, SampleSource } from "./EnhancerSource";
import { useEnhancer } from "./useEnhancer";

export interface SampleEnhancerViewProps {
  apiBaseUrl: string;
  activeKit: ActiveKit | null;
  initialDroppedFiles: string[];
  onSendToTessaloom: (samples: SampleInfo[], kitName: string) => void;
  onReturnToKit: () => void;
  onSendToExpansionBuilder: (path?: string) => void;
}

// Loads samples, polishes them with a vibe's settings, compares A and B, batch-polishes, polishes a
// staged kit, and sends the results on. The state and its requests live in useEnhancer; each panel
// is its own component.
export function SampleEnhancerView({
  apiBaseUrl,
  activeKit,
  initialDroppedFiles,
  onSendToTessaloom,
  onReturnToKit,
  onSendToExpansionBuilder,
}: SampleEnhancerViewProps) {
  const root = useRef<HTMLDivElement | null>(null);
  const enhancer = useEnhancer(apiBaseUrl, activeKit, initialDroppedFiles, root);
  const { state, dispatch } = enhancer;
  const delivery = enhancerDelivery({ apiBaseUrl, activeKit, state, dispatch, onSendToTessaloom, onReturnToKit });
  const { author, kitName, template } = state;

  return (
    <div ref={root} className="enhancer-view flex flex-col gap-3 text-[#f4f0e7]" data-testid="enhancer-view">
      {activeKit ? (
        <StagedKitCard
          activeKit={activeKit}
          kitPolishing={state.kitPolishing}
          delivery={delivery}
          onReturnToKit={onReturnToKit}
          onSendToExpansionBuilder={onSendToExpansionBuilder}
        />
      ) : null}

      <EnhancerHeader
        hasKit={activeKit !== null}
        status={state.status}
        builderFolder={activeKit?.kitDir || folderOf(state.enhancedPath) || state.batch?.outputDir || ""}
        delivery={delivery}
        onReturnToKit={onReturnToKit}
        onSendToExpansionBuilder={onSendToExpansionBuilder}
      />

      <VibePresets vibes={state.vibes} vibe={state.vibe} onChoose={(name) => void enhancer.chooseVibe(name)} />

      <div className="grid gap-3 xl:grid-cols-3">
        <div className="flex min-w-0 flex-col gap-3">
          <SampleSource enhancer={enhancer} />
          {state.files.length > 1 ? <BatchQueue enhancer={enhancer} delivery={delivery} onSendToExpansionBuilder={onSendToExpansionBuilder} /> : null}
          {state.currentFile ? <AuditionCompare enhancer={enhancer} /> : null}
          <DeliveryReadout pre={state.pre} post={state.post} />
        </div>

        <div className="flex min-w-0 flex-col gap-3">
          <SpectrumPanel pre={state.pre} post={state.post} />
          <NamingPanel naming={{ author, kitName, template }} preview={state.preview} onChange={(change) => dispatch({ type: "naming", change })} />
        </div>

        <div className="min-w-0">
          <ParameterPanel settings={state.settings} tab={state.tab} onTab={(tab) => dispatch({ type: "tab", tab })} rendering={state.rendering} onChange={enhancer.change} />
        </div>
      </div>
    </div>
  );
}

export { SampleEnhancerView as EnhancerView };
