import { ViewPlaceholder } from "../frame/ViewPlaceholder";

export function QuickBuildView(_props: { apiBaseUrl: string; onKitExported: () => void }) {
  return <ViewPlaceholder title="Quick build" />;
}
