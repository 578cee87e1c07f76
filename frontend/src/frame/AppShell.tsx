import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { ArrowLeft, ArrowUpRight, Globe, Settings } from "lucide-react";
import { getBootId } from "./api";
import { Masthead } from "./Masthead";
import { SettingsPanel } from "./SettingsPanel";
import { isLlmConnected } from "./llmSettings";
import { useLlmConnection } from "./useLlmConnection";
import { clearStoredActiveKit, restoreActiveKit } from "./session";
import { NATIVE_FILE_DROP, subscribeShellEvent } from "./shellEvents";
import { MAKER_WEBSITE } from "./brand";
import type { ActiveKit, ExternalPolishedKit, HandoffPayload, SampleInfo, ViewId } from "./types";
import { FINISHING_VIEWS, VIEW_TITLES, WORKSPACE_VIEWS, isNavigationCurrent, type NavigationEntry } from "./views";
import { StartView } from "../kit-making/StartView";
import { KitGeneratorView } from "../kit-making/KitGeneratorView";
import { MidiBar } from "../kit-making/midiInput";
import { usePadInput } from "../kit-making/padInput";
import { SoundLibraryView } from "../library-tools/SoundLibraryView";
import { DetailScannerView } from "../library-tools/DetailScannerView";
import { SampleEnhancerView } from "../library-tools/SampleEnhancerView";
import { KitFormatProvider, KitFormatSelector } from "../packaging/kitDestinations";
import { HandoffInbox } from "../packaging/HandoffInbox";
import { KitFormatsView } from "../packaging/KitFormatsView";
import { ExpansionBuilderView } from "../packaging/ExpansionBuilderView";
import { QuickBuildView } from "../packaging/QuickBuildView";

function safeStorage(kind: "session" | "local"): Storage | undefined {
  try {
    return kind === "session" ? window.sessionStorage : window.localStorage;
  } catch {
    return undefined;
  }
}

async function fetchBootId(apiBaseUrl: string): Promise<string> {
  try {
    const reply = await getBootId(apiBaseUrl);
    return typeof reply.boot_id === "string" && reply.status !== "error" ? reply.boot_id : "";
  } catch (error) {
    console.warn("Boot ID fetch non-fatal:", error);
    return "";
  }
}

function NavigationButton({
  entry,
  current,
  settingsOpen,
  onOpen,
}: {
  entry: NavigationEntry;
  current: ViewId;
  settingsOpen: boolean;
  onOpen: (id: ViewId) => void;
}) {
  const active = isNavigationCurrent(entry.id, current, settingsOpen);
  const Icon = entry.icon;
  return (
    <button
      type="button"
      data-accent={entry.accent}
      data-view={entry.id}
      className={active ? "active" : undefined}
      aria-current={active ? "page" : undefined}
      onClick={() => onOpen(entry.id)}
    >
      <Icon aria-hidden="true" />
      <span>{entry.label}</span>
      {entry.plus ? (
        <span className="nav-plus" aria-hidden="true">
          +
        </span>
      ) : null}
    </button>
  );
}

function ViewSlot({ shown, id, children }: { shown: boolean; id: ViewId; children: ReactNode }) {
  // Hidden, not removed: a view keeps its state, requests and timers while the user is elsewhere.
  return (
    <div hidden={!shown} data-view-slot={id}>
      {children}
    </div>
  );
}

export function AppShell({ apiBaseUrl }: { apiBaseUrl: string }) {
  const [view, setView] = useState<ViewId>("start");
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [mastheadVisible, setMastheadVisible] = useState(true);
  const [directionText, setDirectionText] = useState("");
  const [generatorGeneration, setGeneratorGeneration] = useState(0);
  const { llm, change: changeLlm, test: testLlm, choosePreset } = useLlmConnection(apiBaseUrl);
  const [droppedFiles, setDroppedFiles] = useState<string[]>([]);
  const [activeKit, setActiveKit] = useState<ActiveKit | null>(null);
  const [builderSourcePath, setBuilderSourcePath] = useState("");
  const [externalPolishedKit, setExternalPolishedKit] = useState<ExternalPolishedKit | null>(null);
  // The frame's own pad input has no callback: hits light the bar and make no sound.
  const midi = usePadInput(undefined, apiBaseUrl);
  const restoreStarted = useRef(false);

  const open = useCallback((id: ViewId) => {
    setSettingsOpen(false);
    setView(id);
  }, []);

  useEffect(() => {
    if (restoreStarted.current) return;
    restoreStarted.current = true;
    const session = safeStorage("session");
    const local = safeStorage("local");
    if (!session || !local) return;
    void restoreActiveKit({ session, local, fetchBootId: () => fetchBootId(apiBaseUrl) }).then((outcome) => {
      if (outcome.kind === "dropped") setActiveKit(null);
      if (outcome.kind === "restored") {
        setActiveKit(outcome.kit);
        if (outcome.builderSourcePath) setBuilderSourcePath(outcome.builderSourcePath);
      }
    });
  }, [apiBaseUrl]);

  useEffect(
    () =>
      subscribeShellEvent<unknown>(NATIVE_FILE_DROP, (event) => {
        const paths = Array.isArray(event.payload)
          ? event.payload.filter((path): path is string => typeof path === "string")
          : [];
        if (paths.length === 0) return;
        setDroppedFiles(paths);
        setView("enhancer");
      }),
    [],
  );

  useEffect(() => {
    window.scrollTo(0, 0);
  }, [view, settingsOpen]);

  const clearActiveKit = useCallback(() => {
    setActiveKit(null);
    clearStoredActiveKit(safeStorage("session"), safeStorage("local"));
  }, []);

  const title = settingsOpen ? "Studio settings" : VIEW_TITLES[view];
  const connected = isLlmConnected(llm);

  return (
    <KitFormatProvider>
      <div className={mastheadVisible ? "studio-app" : "studio-app masthead-hidden"}>
        <Masthead
          connected={connected}
          apiBaseUrl={apiBaseUrl}
          onHome={() => open("start")}
          onSettings={() => setSettingsOpen(true)}
          onVisibilityChange={setMastheadVisible}
        />
        <aside className="studio-sidebar">
          <div className="sidebar-studio-label">
            <span className="spectrum-dots" aria-hidden="true">
              <i />
              <i />
              <i />
              <i />
            </span>
            {" THE BEATMAKER’S STUDIO"}
          </div>
          <p className="sidebar-label">WORKSPACE</p>
          {activeKit ? (
            <button
              type="button"
              className="active-kit-shortcut"
              title="Return to your generated drum kit in Step 3"
              onClick={() => open("generate")}
            >
              <strong>{activeKit.kitName}</strong>
              <small>Active Kit • Step 3</small>
              <em>Open</em>
            </button>
          ) : null}
          <nav aria-label="Studio navigation">
            {WORKSPACE_VIEWS.map((entry) => (
              <NavigationButton key={entry.id} entry={entry} current={view} settingsOpen={settingsOpen} onOpen={open} />
            ))}
            <p className="tools-label">SOUND &amp; FINISHING</p>
            {FINISHING_VIEWS.map((entry) => (
              <NavigationButton key={entry.id} entry={entry} current={view} settingsOpen={settingsOpen} onOpen={open} />
            ))}
          </nav>
          <div className="sidebar-foot">
            <a
              className="sidebar-website-btn"
              href={MAKER_WEBSITE}
              target="_blank"
              rel="noopener noreferrer"
              title="Visit Corvane"
            >
              <Globe aria-hidden="true" />
              CORVANE
              <ArrowUpRight aria-hidden="true" />
            </a>
            <button
              type="button"
              className={settingsOpen ? "settings-link active" : "settings-link"}
              onClick={() => setSettingsOpen((isOpen) => !isOpen)}
            >
              <Settings aria-hidden="true" />
              Studio settings
            </button>
            <p className="sidebar-version">TESSALOOM</p>
          </div>
        </aside>
        <div className="studio-workspace">
          <header className="studio-topbar">
            <span>Workspace</span>
            <span className="topbar-slash">/</span>
            <strong data-testid="topbar-title">{title}</strong>
            <span className="topbar-spacer" />
            {activeKit ? (
              view !== "generate" ? (
                <button type="button" className="topbar-kit" onClick={() => open("generate")}>
                  <span>{`Kit: ${activeKit.kitName} (${activeKit.samples.length} pads)`}</span>
                  <b>Return →</b>
                </button>
              ) : (
                <span className="topbar-kit">
                  <span>{`Kit: ${activeKit.kitName} (${activeKit.samples.length} pads)`}</span>
                </span>
              )
            ) : null}
            <button type="button" className="engine-status" onClick={() => setSettingsOpen(true)}>
              <span className={connected ? "live-dot" : "status-dot"} />
              {connected ? "AI connected" : "AI setup"}
            </button>
          </header>
          <main className="studio-main">
            {!settingsOpen ? (
              <>
                <KitFormatSelector />
                <MidiBar midi={midi} compact />
              </>
            ) : null}
            <details className="studio-connections">
              <summary>Studio connections &amp; incoming samples</summary>
              <div>
                <HandoffInbox
                  apiBaseUrl={apiBaseUrl}
                  onAcceptHandoff={(payload: HandoffPayload) => {
                    if (payload.payload_type === "sample_batch") open("generate");
                  }}
                />
              </div>
            </details>
            {settingsOpen ? (
              <SettingsPanel
                apiBaseUrl={apiBaseUrl}
                llm={llm}
                onLlmChange={changeLlm}
                onTest={(baseUrl) => void testLlm(baseUrl)}
                onPreset={(preset) => void choosePreset(preset)}
              />
            ) : (
              <>
                <ViewSlot id="start" shown={view === "start"}>
                  <StartView
                    apiBaseUrl={apiBaseUrl}
                    onLibrary={() => open("library")}
                    onAuto={() => open("auto")}
                    onStart={(text) => {
                      setDirectionText(text);
                      setGeneratorGeneration((count) => count + 1);
                      open("generate");
                    }}
                    activeKitData={activeKit}
                    onResumeActiveKit={() => open("generate")}
                    onClearActiveKit={clearActiveKit}
                  />
                </ViewSlot>
                <ViewSlot id="auto" shown={view === "auto"}>
                  <QuickBuildView apiBaseUrl={apiBaseUrl} onKitExported={() => undefined} />
                </ViewSlot>
                <ViewSlot id="library" shown={view === "library"}>
                  <h2 className="view-heading"> Sound Library</h2>
                  <p className="view-intro">
                    Scan your entire sample collection once. The app remembers everything and avoids repeating the same
                    sounds across kits.
                  </p>
                  <SoundLibraryView apiBaseUrl={apiBaseUrl} />
                </ViewSlot>
                <ViewSlot id="scanner" shown={view === "scanner"}>
                  <h2 className="view-heading"> Detail Scanner</h2>
                  <p className="view-intro">
                    Deep-analyze any single sample: waveform, transient envelope, frequency balance, pitch, loudness, and
                    format info.
                  </p>
                  <DetailScannerView apiBaseUrl={apiBaseUrl} />
                </ViewSlot>
                <ViewSlot id="formats" shown={view === "formats"}>
                  <KitFormatsView apiBaseUrl={apiBaseUrl} />
                </ViewSlot>
                <ViewSlot id="builder" shown={view === "builder"}>
                  <ExpansionBuilderView
                    apiBaseUrl={apiBaseUrl}
                    initialSourcePath={builderSourcePath || activeKit?.kitDir || ""}
                    onReturnToKit={() => open("generate")}
                    hasActiveKit={activeKit !== null}
                  />
                </ViewSlot>
                <ViewSlot id="enhancer" shown={view === "enhancer"}>
                  <SampleEnhancerView
                    apiBaseUrl={apiBaseUrl}
                    activeKit={activeKit}
                    initialDroppedFiles={droppedFiles}
                    onSendToTessaloom={(samples: SampleInfo[], kitName: string) => {
                      setExternalPolishedKit({ samples, kitName, timestamp: Date.now() });
                      open("generate");
                    }}
                    onReturnToKit={() => open("generate")}
                    onSendToExpansionBuilder={(path?: string) => {
                      setBuilderSourcePath(path || activeKit?.kitDir || "");
                      open("builder");
                    }}
                  />
                </ViewSlot>
                <ViewSlot id="generate" shown={view === "generate"}>
                  <button type="button" className="back-to-start" onClick={() => open("start")}>
                    <ArrowLeft className="h-3.5 w-3.5" aria-hidden="true" /> Back to your direction
                  </button>
                  <KitGeneratorView
                    key={generatorGeneration}
                    initialVibe={directionText}
                    llmUrl={llm.baseUrl}
                    modelName={llm.modelName}
                    apiBaseUrl={apiBaseUrl}
                    onHandoffToEnhancer={(kit) => {
                      setActiveKit(kit);
                      open("enhancer");
                    }}
                    onHandoffToBuilder={(folder, kitName) => {
                      setBuilderSourcePath(folder);
                      setActiveKit((current) => (current ? { ...current, kitDir: folder, kitName } : current));
                      open("builder");
                    }}
                    externalPolishedKit={externalPolishedKit}
                    onKitChanged={setActiveKit}
                    activeKitData={activeKit}
                  />
                </ViewSlot>
              </>
            )}
          </main>
        </div>
      </div>
    </KitFormatProvider>
  );
}
