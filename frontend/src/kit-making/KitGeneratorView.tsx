import { ViewPlaceholder } from "../frame/ViewPlaceholder";
import type { ActiveKit, ExternalPolishedKit } from "../frame/types";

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

// Stand-in for the kit generator view; it keeps its kit under the session key
// "mpc_active_kit_session" once it exists.
export function KitGeneratorView({ initialVibe, activeKitData }: KitGeneratorViewProps) {
  return (
    <ViewPlaceholder title="Build your kit">
      <p data-testid="generator-direction">{initialVibe}</p>
      {activeKitData ? <p>{`${activeKitData.kitName}: ${activeKitData.samples.length} pads`}</p> : null}
    </ViewPlaceholder>
  );
}
