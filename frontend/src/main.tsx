import { createRoot } from "react-dom/client";
import "./frame/studio.css";
import { apiBaseUrl } from "./frame/api";
import { installApiErrorReporting } from "./frame/errorReporting";
import { AppShell } from "./frame/AppShell";
import { TermsGate } from "./frame/TermsGate";
import { CropDialogHost } from "./frame/CropDialog";
import { NoticeHost } from "./frame/NoticeHost";

// Before anything is drawn, so that no request of any view escapes the error reporting.
installApiErrorReporting(apiBaseUrl);

createRoot(document.getElementById("root")!).render(
  <>
    <TermsGate>
      <AppShell apiBaseUrl={apiBaseUrl} />
    </TermsGate>
    <CropDialogHost />
    <NoticeHost />
  </>,
);
