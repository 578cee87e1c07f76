import { ViewPlaceholder } from "../frame/ViewPlaceholder";

export function KitFormatsView(_props: { apiBaseUrl: string }) {
  return <ViewPlaceholder title="Kit formats" />;
}
