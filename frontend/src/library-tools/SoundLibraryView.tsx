import { ViewPlaceholder } from "../frame/ViewPlaceholder";

export function SoundLibraryView(_props: { apiBaseUrl: string }) {
  return <ViewPlaceholder title="Sound library" />;
}
