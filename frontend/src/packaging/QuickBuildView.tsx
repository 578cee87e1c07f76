import { useRef } from "react";
import { BookOpen, Cpu, Zap } from "lucide-react";
import { DuplicateDetective } from "../library-tools/DuplicateDetective";
import { TransientSlicer } from "../library-tools/TransientSlicer";
import { useSlotShown } from "../library-tools/useSlotShown";
import { PresetStudio } from "../kit-making/PresetStudio";
import { AgentPanel } from "./AgentPanel";
import { KitFormatExport } from "./KitFormatExport";
import { QuickBuildArtwork } from "./QuickBuildArtwork";
import { QuickBuildExport } from "./QuickBuildExport";
import { QuickBuildPlay } from "./QuickBuildPlay";
import { exportPaths, vaultKit } from "./quickBuildRules";
import type { QuickDialog } from "./quickBuildState";
import { QuickBuildStyle } from "./QuickBuildStyle";
import { BUTTON } from "./ui";
import { useQuickBuild, type QuickBuild } from "./useQuickBuild";
import { useQuickPads, type QuickPads } from "./useQuickPads";
import { VaultPanel } from "./VaultPanel";

export interface QuickBuildViewProps {
  apiBaseUrl: string;
  onKitExported?: (destination: string) => void;
}

const STEP_TABS = ["01 Style", "02 Play drums", "03 Artwork", "04 Export"];

// The quick build view: a genre-based kit in one request, auditioned and refined pad by pad,
// then given a cover and delivered. The state of all four steps lives in useQuickBuild (the kit
// and its folder rewrites) and useQuickPads (playing and changing pads), so moving between steps
// loses nothing; each step is its own component.
export function QuickBuildView({ apiBaseUrl, onKitExported = () => undefined }: QuickBuildViewProps) {
  const root = useRef<HTMLDivElement | null>(null);
  const shown = useSlotShown(root);
  const quick = useQuickBuild(apiBaseUrl);
  const pads = useQuickPads(quick, apiBaseUrl, shown);
  const { state, dispatch, genre, kickStyle, genreName } = quick;
  const { step, kit, genreId } = state;
  const exportBox = kit ? exportPaths(kit) : null;

  return (
    <div ref={root} className="flex flex-col gap-4" data-testid="quick-build-view">
      {kit && exportBox ? (
        <KitFormatExport apiBaseUrl={apiBaseUrl} kitName={kit.kit_name} samplePaths={exportBox.samplePaths} allSamplePaths={exportBox.allSamplePaths} />
      ) : null}

      <QuickBuildHeader quick={quick} pads={pads} />

      {step === 1 ? <QuickBuildStyle quick={quick} /> : null}

      {step === 2 && kit ? <QuickBuildPlay quick={quick} pads={pads} kit={kit} apiBaseUrl={apiBaseUrl} /> : null}

      {step === 3 && kit ? (
        <QuickBuildArtwork
          apiBaseUrl={apiBaseUrl}
          kit={kit}
          genreId={genre?.id ?? genreId}
          genreName={kit.genre_name || genreName}
          kickStyleName={kickStyle?.name ?? kit.kick_style_name ?? ""}
          state={state.artwork}
          onState={(change) => dispatch({ type: "artwork", change })}
          onKitChange={(change) => dispatch({ type: "kitChanged", change })}
          listenForShellDrops={shown}
          onBack={() => dispatch({ type: "step", step: 2 })}
          onNext={() => dispatch({ type: "step", step: 4 })}
        />
      ) : null}

      {step === 4 && kit ? (
        <QuickBuildExport
          apiBaseUrl={apiBaseUrl}
          kit={kit}
          volumesScanned={state.volumesScanned}
          state={state.exportState}
          onState={(change) => dispatch({ type: "exportState", change })}
          onKitExported={onKitExported}
          onBack={() => dispatch({ type: "step", step: 3 })}
          onStartOver={quick.startOver}
        />
      ) : null}

      <QuickBuildDialogs quick={quick} pads={pads} apiBaseUrl={apiBaseUrl} />
    </div>
  );
}

// The view's masthead: its badges, the agent and vault panels, the MIDI indicator and the steps.
function QuickBuildHeader({ quick, pads }: { quick: QuickBuild; pads: QuickPads }) {
  const { state, dispatch } = quick;
  const { step, kit } = state;
  const { midi } = pads;
  const midiLabel = midi.connectedDevices[0] ? `MIDI: ${midi.connectedDevices[0]}` : "No MIDI connected";
  return (
    <section className="rounded-xl border border-[#2b3338] border-t-[3px] border-t-[#ed7b79] bg-[#1b2024] p-5">
      <div className="flex flex-wrap items-center gap-2">
        <span className="inline-flex items-center gap-1 rounded border border-[#ed7b79]/50 px-1.5 py-0.5 text-[9px] font-bold tracking-wider text-[#ed7b79]">
          <Zap className="h-3 w-3" aria-hidden="true" /> QUICK BUILD
        </span>
        <span className="rounded border border-[#39434a] px-1.5 py-0.5 text-[9px] font-bold tracking-wider text-[#89938c]">Genre-based drum kits</span>
        <span className="ml-auto flex flex-wrap gap-2">
          <button type="button" className={BUTTON} onClick={() => dispatch({ type: "dialog", dialog: "agent", open: true })}>
            <Cpu className="h-3.5 w-3.5" aria-hidden="true" /> MCP Tools
          </button>
          <button type="button" className={BUTTON} onClick={() => dispatch({ type: "dialog", dialog: "vault", open: true })}>
            <BookOpen className="h-3.5 w-3.5" aria-hidden="true" /> Obsidian Vault
          </button>
        </span>
      </div>
      <h2 className="m-0 mt-3 text-[28px] font-extrabold text-[#f4f0e7]">Pick a feel. Build a kit.</h2>
      <p className="view-intro m-0 mt-1">
        Choose a style and kick sound. Build a kit from your collection, audition the drums, then choose artwork and an export
        destination.
      </p>
      <div className="mt-3 flex flex-wrap items-center gap-2 text-[11px]" data-testid="quick-midi-indicator">
        <span className={`inline-block h-2 w-2 rounded-full ${midi.hasDevice ? "bg-[#76c7a2]" : "bg-[#5d6a72]"}`} aria-hidden="true" />
        <span className="text-[#aab3b7]">{midiLabel}</span>
        {midi.activePad !== null ? <strong className="text-[#f2cb58]">{`PAD ${midi.activePad + 1}`}</strong> : null}
      </div>
      <div className="mt-3 flex flex-wrap gap-2" role="tablist" aria-label="Quick build steps">
        {STEP_TABS.map((label, index) => {
          const number = index + 1;
          return (
            <button
              key={label}
              type="button"
              role="tab"
              aria-selected={step === number}
              disabled={number > 1 && !kit}
              onClick={() => dispatch({ type: "step", step: number })}
              className={`rounded-full border px-3 py-1 text-[11px] font-semibold disabled:cursor-not-allowed disabled:opacity-40 ${
                step === number ? "border-[#ed7b79] bg-[#ed7b79]/15 text-[#f4f0e7]" : "border-[#39434a] bg-transparent text-[#aab3b7]"
              }`}
            >
              {label}
            </button>
          );
        })}
      </div>
    </section>
  );
}

// The dialogs any step may open: the slicer and the duplicate detective place sounds on pads, the
// preset studio picks a layout, and the agent and vault panels.
function QuickBuildDialogs({ quick, pads, apiBaseUrl }: { quick: QuickBuild; pads: QuickPads; apiBaseUrl: string }) {
  const { state, dispatch, genre, changePreset } = quick;
  const { dialogs, kit, selectedPad, genreId } = state;
  const close = (dialog: QuickDialog) => () => dispatch({ type: "dialog", dialog, open: false });
  return (
    <>
      <TransientSlicer
        isOpen={dialogs.slicer}
        onClose={close("slicer")}
        apiBaseUrl={apiBaseUrl}
        currentKey={kit?.quality_report?.tonal_root_note || "C"}
        initialPadIndex={selectedPad}
        onPlaceOnPad={(record) => {
          pads.replacePad(record.pad_index, {
            filepath: record.filepath,
            name: record.name,
            dsp_notes: record.dsp_notes,
            ...(record.category ? { instrument_category: record.category } : {}),
          });
          pads.playAfterChange(record.pad_index, record.filepath, record.category || quick.pads[record.pad_index]?.instrument_category);
        }}
      />
      <DuplicateDetective
        isOpen={dialogs.detective}
        onClose={close("detective")}
        apiBaseUrl={apiBaseUrl}
        mode="kit"
        kitSamples={quick.pads}
        onKitSampleReplaced={(padIndex, record) => {
          pads.replacePad(padIndex, {
            filepath: record.filepath,
            name: record.name,
            dsp_notes: record.dsp_notes,
            instrument_category: record.instrument_category,
          });
          pads.playAfterChange(padIndex, record.filepath, record.instrument_category);
        }}
      />
      <PresetStudio isOpen={dialogs.studio} apiBaseUrl={apiBaseUrl} onClose={close("studio")} onPresetActivated={(chosen) => changePreset(chosen)} />
      <AgentPanel isOpen={dialogs.agent} onClose={close("agent")} apiBaseUrl={apiBaseUrl} />
      <VaultPanel isOpen={dialogs.vault} onClose={close("vault")} apiBaseUrl={apiBaseUrl} currentKit={kit ? vaultKit(kit, genre?.id ?? genreId) : null} />
    </>
  );
}
