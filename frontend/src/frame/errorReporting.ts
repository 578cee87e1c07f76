// Reports failed engine requests as error notices without changing what the caller receives.
// Views mostly handle only the happy path; this wrapper makes sure no failure goes unseen.
import { errorText, isAbortError, isNetworkTypeError, notifyError } from "./notices";

// Polled and probing routes: their failures are expected and handled by their callers.
export const QUIET_ROUTES: readonly string[] = [
  "/api/session/boot-id",
  "/api/models",
  "/api/midi/poll",
  "/api/handoff/pending",
  "/api/agent/capabilities",
  "/api/builder/status",
  "/api/library/recatalog-status",
  "/api/play",
];

export const ROUTE_LABELS: Readonly<Record<string, string>> = {
  "/api/auto/generate-kit": "Building the kit",
  "/api/auto/export-to-mpc": "Exporting to MPC",
  "/api/auto/apply-custom-image": "Setting the cover image",
  "/api/auto/generate-image": "Generating artwork",
  "/api/auto/chop-loop": "Chopping the loop",
  "/api/auto/export-keygroup": "Exporting the keygroup",
  "/api/builder/upload-artwork": "Reading the image",
  "/api/builder/apply-artwork": "Setting the cover image",
  "/api/builder/generate-artwork": "Generating artwork",
  "/api/builder/start": "Starting the expansion build",
  "/api/kit-formats/export": "Exporting the kit",
  "/api/kit-formats/import": "Importing the kit",
  "/api/generate": "Building the kit",
  "/api/swap-pad": "Swapping the pad",
  "/api/upload-to-mpc": "Sending to the MPC",
  "/api/pick-folder": "Opening the folder chooser",
  "/api/pick-file": "Opening the file chooser",
  "/api/library/add-path": "Adding the folder to the library",
  "/api/scan": "Scanning folders",
};

export const UNREACHABLE_TITLE = "Can't reach the Tessaloom engine";

export function isQuietRoute(route: string): boolean {
  return QUIET_ROUTES.some((quiet) => route === quiet || route.startsWith(`${quiet}/`));
}

export function routeLabel(route: string): string {
  const known = ROUTE_LABELS[route];
  if (known) return known;
  const rest = route.startsWith("/api/") ? route.slice("/api/".length) : route;
  const words = rest.split(/[/_-]+/).filter((word) => word !== "");
  return words.length > 0 ? `Request "${words.join(" ")}"` : "A request";
}

export function isErrorShaped(body: unknown): boolean {
  if (typeof body !== "object" || body === null || Array.isArray(body)) return false;
  const record = body as Record<string, unknown>;
  const status = typeof record.status === "string" ? record.status.toLowerCase() : "";
  if (status === "error" || status === "failed" || status === "failure") return true;
  if (record.success === false && status !== "cancelled") return true;
  if (status === "" && typeof record.error === "string" && record.error.trim() !== "") return true;
  return false;
}

// What the wrapper makes of one answer; undefined when there is nothing to report.
export function answerNotice(
  route: string,
  status: number,
  statusText: string,
  bodyText: string,
): { title: string; detail?: string } | undefined {
  let body: unknown = bodyText;
  try {
    body = JSON.parse(bodyText);
  } catch {
    // Plain-text answers (the layers' refusals) are reported by their text.
  }
  const success = status >= 200 && status <= 299;
  if (success && !isErrorShaped(body)) return undefined;
  let detail = errorText(body);
  if (detail === undefined && !success) detail = `The engine answered ${status} ${statusText}.`;
  const title = `${routeLabel(route)} failed`;
  return detail === undefined ? { title } : { title, detail };
}

// The route of an engine request, or undefined for every other request.
export function engineRoute(input: unknown, engineAddress: string, pageAddress: string): string | undefined {
  try {
    const engine = new URL(engineAddress);
    let address: string;
    if (typeof input === "string") address = input;
    else if (input instanceof URL) address = input.href;
    else if (typeof Request !== "undefined" && input instanceof Request) address = input.url;
    else return undefined;
    const url = new URL(address, pageAddress);
    const hostOk = url.hostname === "127.0.0.1" || url.hostname === "localhost" || url.hostname === engine.hostname;
    if (!hostOk || url.port !== engine.port || !url.pathname.startsWith("/api/")) return undefined;
    return url.pathname;
  } catch {
    return undefined;
  }
}

// The page's request function before the wrapper: background requests (preset synchronisation,
// library figures, the default output folder) fail silently and show what matters in their own
// view, so they bypass the notices.
let unwrappedFetch: typeof fetch | undefined;

export function backgroundFetch(...args: Parameters<typeof fetch>): Promise<Response> {
  return (unwrappedFetch ?? window.fetch)(...args);
}

declare global {
  interface Window {
    __apiErrorReportingInstalled?: boolean;
  }
}

export function installApiErrorReporting(engineAddress: string): void {
  if (window.__apiErrorReportingInstalled) return;
  window.__apiErrorReportingInstalled = true;

  const original = window.fetch.bind(window);
  unwrappedFetch = original;
  const wrapped = async (...args: Parameters<typeof fetch>): Promise<Response> => {
    const route = engineRoute(args[0], engineAddress, window.location.href);
    if (route === undefined || isQuietRoute(route)) return original(...args);

    let response: Response;
    try {
      response = await original(...args);
    } catch (error) {
      if (!isAbortError(error)) {
        notifyError(
          UNREACHABLE_TITLE,
          `${routeLabel(route)} didn't go through. If this keeps happening, quit and reopen the app.`,
        );
      }
      throw error;
    }

    const success = response.status >= 200 && response.status <= 299;
    const contentType = response.headers.get("content-type") ?? "";
    if (!success || contentType.includes("json")) {
      // The copy is taken now, before the caller can consume the body.
      const copy = response.clone();
      void copy
        .text()
        .then((text) => {
          const notice = answerNotice(route, response.status, response.statusText, text);
          if (notice) notifyError(notice.title, notice.detail);
        })
        .catch(() => undefined);
    }
    return response;
  };
  window.fetch = wrapped as typeof fetch;

  window.addEventListener("unhandledrejection", (event: PromiseRejectionEvent) => {
    const reason: unknown = event.reason;
    if (isAbortError(reason) || isNetworkTypeError(reason)) return;
    notifyError("Something went wrong", errorText(reason) ?? "An action failed unexpectedly.");
  });
  window.addEventListener("error", (event: ErrorEvent) => {
    const message = event.message ?? "";
    if (message === "" || message.toLowerCase().includes("resizeobserver loop")) return;
    notifyError("Something went wrong", message);
  });
}
