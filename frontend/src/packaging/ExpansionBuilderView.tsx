import { ViewPlaceholder } from "../frame/ViewPlaceholder";

export interface ExpansionBuilderViewProps {
  apiBaseUrl: string;
  initialSourcePath: string;
  onReturnToKit: () => void;
  hasActiveKit: boolean;
}

export function ExpansionBuilderView({ initialSourcePath }: ExpansionBuilderViewProps) {
  return (
    <ViewPlaceholder title="Package a collection">
      {initialSourcePath ? <p data-testid="builder-source">{initialSourcePath}</p> : null}
    </ViewPlaceholder>
  );
}
