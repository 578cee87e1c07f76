import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { useLatest } from "./useLatest";
import { Check, ChevronDown, ChevronUp, Download, X } from "lucide-react";
import { getAgentCapabilities } from "./api";
import { BRAND, IMAGES } from "./brand";
import { UPDATE_TEXT, UpdaterController, shellUpdates, updaterButtons, type UpdaterState } from "./shell/updater";

export interface MastheadProps {
  connected: boolean;
  apiBaseUrl: string;
  onHome: () => void;
  onSettings: () => void;
  onVisibilityChange: (visible: boolean) => void;
}

export type HubTab = "about" | "updates";

// The masthead makes room for work a moment after start; the user can bring it back.
export const MASTHEAD_HIDE_DELAY_MS = 3_000;

// The updater's checks and timers belong to the masthead, not to the hub dialog, so they run for
// the life of the page whether or not the hub is open.
function useUpdater(): [UpdaterState, UpdaterController] {
  const [controller] = useState(() => new UpdaterController(shellUpdates(), (message) => window.confirm(message)));
  useEffect(() => controller.start(), [controller]);
  const state = useSyncExternalStore(controller.subscribe, controller.getState);
  return [state, controller];
}

export function UpdaterPanel({ state, controller }: { state: UpdaterState; controller: UpdaterController }) {
  const buttons = updaterButtons(state);
  return (
    <div className="hub-notice" role="status">
      <p data-testid="updater-status">{state.statusText}</p>
      {!state.shellPresent ? <p className="hub-notice-note">{UPDATE_TEXT.needsDesktop}</p> : null}
      {buttons.check || buttons.install || buttons.restart ? (
        <div className="hub-actions">
          {buttons.check ? (
            <button type="button" className="hub-primary" disabled={state.busy} onClick={() => void controller.check()}>
              Check now
            </button>
          ) : null}
          {buttons.install ? (
            <button type="button" className="hub-primary" disabled={state.busy} onClick={() => void controller.install()}>
              Install update
            </button>
          ) : null}
          {buttons.restart ? (
            <button type="button" className="hub-primary" onClick={() => void controller.restart()}>
              Restart app
            </button>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

interface Capabilities {
  skills: number;
  tools: number;
}

function listLength(value: unknown): number {
  return Array.isArray(value) ? value.length : 0;
}

function StudioHub({
  tab,
  onTab,
  connected,
  apiBaseUrl,
  onSettings,
  updater,
  updaterController,
}: {
  tab: HubTab | null;
  onTab: (tab: HubTab | null) => void;
  connected: boolean;
  apiBaseUrl: string;
  onSettings: () => void;
  updater: UpdaterState;
  updaterController: UpdaterController;
}) {
  const dialog = useRef<HTMLDialogElement>(null);
  const [capabilities, setCapabilities] = useState<Capabilities | null>(null);

  useEffect(() => {
    const element = dialog.current;
    if (!element) return;
    if (tab !== null && !element.open) {
      if (typeof element.showModal === "function") element.showModal();
      else element.setAttribute("open", "");
    } else if (tab === null && element.open) {
      if (typeof element.close === "function") element.close();
      else element.removeAttribute("open");
    }
  }, [tab]);

  // Asked each time About opens; a late answer after the tab changed is dropped.
  useEffect(() => {
    if (tab !== "about") return;
    const controller = new AbortController();
    getAgentCapabilities(apiBaseUrl, { signal: controller.signal })
      .then((answer) => setCapabilities({ skills: listLength(answer?.skills), tools: listLength(answer?.tools) }))
      .catch(() => undefined);
    return () => controller.abort();
  }, [tab, apiBaseUrl]);

  return (
    <dialog
      ref={dialog}
      className="studio-hub-dialog"
      aria-labelledby="studio-hub-title"
      onClose={() => onTab(null)}
      onClick={(event) => {
        // The content fills the dialog, so a click on the dialog itself is a click on its backdrop.
        if (event.target === dialog.current) onTab(null);
      }}
    >
      {tab !== null ? (
        <div className="studio-hub-content">
          <button type="button" className="hub-close" aria-label="Close studio hub" onClick={() => onTab(null)}>
            <X aria-hidden="true" />
          </button>
          <div className="hub-logo">
            <img src={IMAGES.logoFull} alt="Corvane — Production Tools" />
          </div>
          <div className="hub-body">
            <p className="hub-eyebrow">CORVANE</p>
            <h2 id="studio-hub-title">{tab === "updates" ? "Keep your studio current." : "Your drums. Your direction."}</h2>
            <div className="hub-tabs" role="group" aria-label="Studio information">
              <button type="button" aria-pressed={tab === "about"} onClick={() => onTab("about")}>
                About
              </button>
              <button type="button" aria-pressed={tab === "updates"} onClick={() => onTab("updates")}>
                Updates
              </button>
            </div>
            {tab === "about" ? (
              <div className="hub-section">
                <p className="hub-text">
                  Tessaloom brings your sample collection, kit building, and sound finishing into one studio. Designed by
                  Corvane.
                </p>
                <div className="hub-status">
                  <span>
                    <Check aria-hidden="true" /> Version {BRAND.version}
                  </span>
                  <button
                    type="button"
                    onClick={() => {
                      onTab(null);
                      onSettings();
                    }}
                  >
                    <span className={connected ? "live-dot" : "status-dot"} />
                    {connected ? "AI connected" : "Set up your AI"}
                  </button>
                </div>
                {capabilities ? (
                  <p className="hub-capabilities">
                    {`${capabilities.skills} embedded skills · ${capabilities.tools} connected app tools · 16 kit destinations`}
                  </p>
                ) : null}
              </div>
            ) : (
              <div className="hub-section">
                <div className="hub-version">
                  <Download aria-hidden="true" />
                  <span>Installed version</span>
                  <strong>{BRAND.version}</strong>
                </div>
                <UpdaterPanel state={updater} controller={updaterController} />
              </div>
            )}
          </div>
        </div>
      ) : null}
    </dialog>
  );
}

export function Masthead({ connected, apiBaseUrl, onHome, onSettings, onVisibilityChange }: MastheadProps) {
  const [visible, setVisible] = useState(true);
  const [tab, setTab] = useState<HubTab | null>(null);
  const [updater, updaterController] = useUpdater();
  const reportVisibility = useLatest(onVisibilityChange);

  const show = (next: boolean) => {
    setVisible(next);
    reportVisibility.current(next);
  };

  // Only once per page: after the user brings the masthead back it stays until they hide it.
  useEffect(() => {
    const timer = setTimeout(() => {
      setVisible(false);
      reportVisibility.current(false);
    }, MASTHEAD_HIDE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [reportVisibility]);

  return (
    <>
      <header className="studio-masthead" aria-label="Corvane product header" inert={!visible}>
        <button type="button" className="manufacturer-anchor" title="About Corvane" onClick={() => setTab("about")}>
          <img src={IMAGES.emblem} alt="Corvane manufacturer logo" />
          <span>
            <strong>{BRAND.manufacturer.toUpperCase()}</strong>
            <span>PRODUCTION TOOLS</span>
          </span>
        </button>
        <button type="button" className="product-anchor" aria-label="Tessaloom home" onClick={onHome}>
          <img className="product-app-icon" src={IMAGES.appIcon} alt="Tessaloom app icon" />
          <span>
            <strong>{BRAND.product.toUpperCase()}</strong>
            <span>{BRAND.tagline}</span>
          </span>
        </button>
        <button
          type="button"
          className="module-hub"
          aria-label={`Studio hub, AI ${connected ? "connected" : "setup needed"}`}
          onClick={() => setTab("about")}
        >
          <span className={connected ? "module-dot connected" : "module-dot"} />
          STUDIO HUB
        </button>
        <div className="masthead-utilities">
          <button type="button" className="updates-action" onClick={() => setTab("updates")}>
            <Download aria-hidden="true" />
            CHECK FOR UPDATES
          </button>
          <button type="button" className="masthead-hide" title="Hide Header (Maximize screen space)" onClick={() => show(false)}>
            <ChevronUp aria-hidden="true" />
          </button>
        </div>
      </header>
      {!visible ? (
        // The pill's own bar: a scrolled view passes under the bar, never under the pill.
        <div className="masthead-reveal-bar">
          <button type="button" className="masthead-reveal-pill" title="Show Corvane Header & Updates" onClick={() => show(true)}>
            <img src={IMAGES.emblem} alt="" />
            CORVANE
            <ChevronDown aria-hidden="true" />
          </button>
        </div>
      ) : null}
      <StudioHub
        tab={tab}
        onTab={setTab}
        connected={connected}
        apiBaseUrl={apiBaseUrl}
        onSettings={onSettings}
        updater={updater}
        updaterController={updaterController}
      />
    </>
  );
}
