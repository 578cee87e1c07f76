import { ViewPlaceholder } from "../frame/ViewPlaceholder";
import type { ActiveKit, SampleInfo } from "../frame/types";

export interface SampleEnhancerViewProps {
  apiBaseUrl: string;
  activeKit: ActiveKit | null;
  initialDroppedFiles: string[];
  onSendToTessaloom: (samples: SampleInfo[], kitName: string) => void;
  onReturnToKit: () => void;
  onSendToExpansionBuilder: (path?: string) => void;
}

// Stand-in for the sample enhancer view; it shows the files last dropped onto the window.
export function SampleEnhancerView({ initialDroppedFiles }: SampleEnhancerViewProps) {
  return (
    <ViewPlaceholder title="Polish samples">
      {initialDroppedFiles.length > 0 ? (
        <ul data-testid="dropped-files" className="m-0 mt-2 pl-5 text-[11px] text-[#aab4b8]">
          {initialDroppedFiles.map((path, index) => (
            <li key={`${index}:${path}`}>{path}</li>
          ))}
        </ul>
      ) : null}
    </ViewPlaceholder>
  );
}
