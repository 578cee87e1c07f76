import { ViewPlaceholder } from "../frame/ViewPlaceholder";

export function DetailScannerView(_props: { apiBaseUrl: string }) {
  return <ViewPlaceholder title="Detail scanner" />;
}
