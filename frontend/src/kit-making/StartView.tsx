import { useEffect, useState } from "react";
import { ArrowRight, Compass, Grid3x3, Lightbulb, Shuffle, Sparkles, Target, X } from "lucide-react";
import type { ActiveKit } from "../frame/types";
import { DriveSyncBox } from "../packaging/DriveSyncBox";
import {
  MAX_IDEA_LENGTH,
  canStart,
  composeDirectionPrompt,
  directions,
  findDirection,
  findMode,
  startModes,
  surpriseDirection,
  DEFAULT_DIRECTION,
  type StartMode,
} from "./directions";
import { kitApi, type LibraryStats } from "./kitApi";
import { fallbackPreset, hasCustomPresets, isPadSetupDone, loadPadPresets, type PadTopographyPreset } from "./padPresets";
import { COLOUR_CLASSES, categoryColourKey } from "./presetStudio";
import { PresetStudio } from "./PresetStudio";
import { DrumPadSetup } from "./DrumPadSetup";

export interface StartViewProps {
  apiBaseUrl: string;
  onLibrary: () => void;
  onAuto: () => void;
  onStart: (direction: string, preset?: PadTopographyPreset) => void;
  activeKitData: ActiveKit | null;
  onResumeActiveKit?: () => void;
  onClearActiveKit?: () => void;
}

export const LIBRARY_STATS_TIMEOUT_MS = 6_000;

const MODE_ICONS = { inspire: Sparkles, idea: Lightbulb, guide: Compass } as const;

// The start view's own mute-group rule for its pad preview: a listed group, else the category's.
function previewMuteGroup(slot: PadTopographyPreset["slots"][number]): number {
  if (slot.mute_group) return slot.mute_group;
  return { Hihat: 1, Bass: 2, Vocal: 3 }[slot.category] ?? 0;
}

type LibraryState = { status: "loading" } | { status: "offline" } | { status: "ready"; stats: LibraryStats };

const number = (value: number | undefined) => (value ?? 0).toLocaleString();

export function StartView({ apiBaseUrl, onLibrary, onAuto, onStart, activeKitData, onResumeActiveKit, onClearActiveKit }: StartViewProps) {
  const [mode, setMode] = useState<StartMode>("inspire");
  const [directionName, setDirectionName] = useState(DEFAULT_DIRECTION);
  const [idea, setIdea] = useState("");
  const [library, setLibrary] = useState<LibraryState>({ status: "loading" });
  const [preset, setPreset] = useState<PadTopographyPreset>(fallbackPreset());
  const [customPresets, setCustomPresets] = useState(false);
  const [studioOpen, setStudioOpen] = useState(false);
  const [setupOpen, setSetupOpen] = useState(false);

  useEffect(() => {
    let current = true;
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), LIBRARY_STATS_TIMEOUT_MS);
    kitApi
      .libraryStats(apiBaseUrl, controller.signal)
      .then((stats) => {
        if (!current) return;
        setLibrary(stats.status === "error" ? { status: "offline" } : { status: "ready", stats });
      })
      .catch(() => {
        if (current) setLibrary({ status: "offline" });
      })
      .finally(() => clearTimeout(timer));
    void loadPadPresets(apiBaseUrl).then((loaded) => {
      if (!current) return;
      setPreset(loaded.activePreset);
      const custom = hasCustomPresets();
      setCustomPresets(custom);
      if (!custom && !isPadSetupDone()) setSetupOpen(true);
    });
    return () => {
      current = false;
      controller.abort();
      clearTimeout(timer);
    };
  }, [apiBaseUrl]);

  const reloadPreset = () => {
    void loadPadPresets(apiBaseUrl).then((loaded) => setPreset(loaded.activePreset));
  };

  const direction = findDirection(directionName);
  const modeEntry = findMode(mode);
  const ready = canStart(mode, idea);
  const stats = library.status === "ready" ? library.stats : undefined;
  const totalSounds = stats?.total_sounds ?? 0;

  return (
    <div className="start-view">
      <header className="flex items-start gap-6">
        <div className="min-w-0 flex-1">
          <span className="page-eyebrow">
            <span className="live-dot" /> YOUR NEXT BEAT STARTS HERE
          </span>
          <h1 className="start-heading">
            Less digging.
            <br className="desktop-break" /> <em>More beatmaking.</em>
          </h1>
          <p className="mt-3 max-w-[40em] text-[13px] leading-relaxed text-[#aab3b7]">
            A fresh set of drums. A little direction. That next idea.
            <br className="desktop-break" /> Find sounds that belong together, and get back to making music.
          </p>
        </div>
        <div className="pad-art hidden w-[150px] shrink-0 md:flex" aria-hidden="true">
          <div className="pad-art-top flex items-center px-2 text-[7px] font-bold tracking-[2px] text-[#89938c]">TESSALOOM</div>
          <div className="mini-pad-grid">
            {Array.from({ length: 16 }, (_, index) => (
              <span key={index} className={`mini-pad pad-${index % 4}`} />
            ))}
          </div>
          <div className="pad-art-bottom flex !h-auto !w-full items-center justify-between whitespace-nowrap px-2 py-0.5 text-[7px] font-bold tracking-[1px] text-[#89938c]">
            <span>FIND YOUR POCKET</span>
            <span>● ● ●</span>
          </div>
        </div>
      </header>

      {activeKitData && onResumeActiveKit ? (
        <section className="mt-6 flex flex-wrap items-center gap-3 rounded-xl border border-[#f2c14e]/40 bg-[#f2c14e]/5 p-4" data-testid="active-kit-banner">
          <div className="min-w-0 flex-1">
            <p className="m-0 text-[14px] font-bold text-[#f4f0e7]">
              {"Active Kit: "}
              <span className="text-[#f2c14e]">{activeKitData.kitName}</span>
            </p>
            <p className="m-0 mt-0.5 text-[11px] text-[#aab3b7]">{`${activeKitData.samples.length} pads • ${activeKitData.vibe}`}</p>
            <p className="m-0 mt-1 text-[11px] text-[#89938c]">
              You have a generated kit in Step 3. You can return directly to your kit anytime, or start a new direction below.
            </p>
          </div>
          {onClearActiveKit ? (
            <button
              type="button"
              title="Discard active kit and start fresh"
              onClick={onClearActiveKit}
              className="flex items-center gap-1 rounded-lg border border-[#39434a] bg-transparent px-3 py-2 text-[12px] text-[#d9d5cc]"
            >
              <X className="h-3.5 w-3.5" aria-hidden="true" /> Clear Kit
            </button>
          ) : null}
          <button type="button" onClick={onResumeActiveKit} className="primary-action !w-auto">
            Return to Active Kit →
          </button>
        </section>
      ) : null}

      <div className="mt-4">
        <DriveSyncBox apiBaseUrl={apiBaseUrl} />
      </div>

      <div className="start-columns">
        <section className="brief-panel">
          <p className="section-label">
            <span className="mr-2 text-[#f2c14e]">01</span>WHERE ARE YOU STARTING?
          </p>
          <div className="intent-options">
            {startModes.map((entry) => {
              const Icon = MODE_ICONS[entry.id];
              const chosen = entry.id === mode;
              return (
                <button
                  key={entry.id}
                  type="button"
                  data-intent={entry.id}
                  aria-pressed={chosen}
                  className={chosen ? "intent-option selected" : "intent-option"}
                  onClick={() => setMode(entry.id)}
                >
                  <Icon className="h-4 w-4" aria-hidden="true" />
                  <strong className="text-[12px]">{entry.title}</strong>
                  <span className="text-[#aab3b7]">{entry.text}</span>
                </button>
              );
            })}
          </div>

          <div className="brief-divider" />
          <div className="flex items-center gap-2">
            <p className="section-label m-0">
              <span className="mr-2 text-[#f2c14e]">02</span>PICK A DIRECTION
            </p>
            <span className="flex-1" />
            <button type="button" className="shuffle-link flex items-center gap-1" onClick={() => setDirectionName(surpriseDirection(directionName))}>
              <Shuffle className="h-3 w-3" aria-hidden="true" /> Surprise me
            </button>
          </div>
          <div className="style-options mt-3">
            {directions.map((entry) => (
              <button
                key={entry.name}
                type="button"
                data-color={entry.color}
                aria-pressed={entry.name === directionName}
                className={entry.name === directionName ? "selected" : undefined}
                onClick={() => setDirectionName(entry.name)}
              >
                {entry.name}
              </button>
            ))}
          </div>

          <div className="mt-5">
            <label className="brief-label" htmlFor="kit-idea">
              {modeEntry.fieldLabel} <span className="font-normal text-[#89938c]">({modeEntry.requirement})</span>
            </label>
            <textarea
              id="kit-idea"
              rows={3}
              maxLength={MAX_IDEA_LENGTH}
              value={idea}
              placeholder={modeEntry.placeholder}
              onChange={(event) => setIdea(event.target.value.slice(0, MAX_IDEA_LENGTH))}
              className="w-full resize-y rounded-lg border border-[#39434a] bg-[#20272b] p-3 text-[13px] text-[#f4f0e7]"
            />
          </div>

          <div className="brief-divider" />
          <div className="flex flex-wrap items-center gap-2">
            <p className="section-label m-0">
              <span className="mr-2 text-[#f2c14e]">03</span>DRUM PAD TOPOGRAPHY (HOW YOU LIKE YOUR PADS LAID OUT)
            </p>
            <span className="flex-1" />
            <button
              type="button"
              onClick={() => setStudioOpen(true)}
              className="flex items-center gap-1 rounded-md border border-[#f2c14e]/40 bg-transparent px-2 py-1 text-[11px] text-[#f2c14e]"
            >
              <Grid3x3 className="h-3.5 w-3.5" aria-hidden="true" /> Customize (64-Cell)
            </button>
          </div>
          {customPresets ? (
            <div className="mt-3 flex flex-wrap items-center gap-2 text-[12px]">
              <span className="rounded bg-[#f2c14e]/20 px-1.5 text-[9px] font-bold text-[#f2c14e]">PADS</span>
              <span className="text-[#89938c]">Active Layout:</span>
              <strong className="text-[#f4f0e7]" data-testid="start-active-layout">
                {preset.name}
              </strong>
              <button type="button" onClick={() => setStudioOpen(true)} className="ml-auto rounded-md border border-[#39434a] bg-transparent px-2 py-1 text-[11px] text-[#d9d5cc]">
                Edit Layout
              </button>
              <p className="m-0 w-full text-[11px] text-[#89938c]">{preset.description}</p>
            </div>
          ) : (
            <div className="mt-3 rounded-lg border border-[#39434a] bg-[#20272b] p-3">
              <p className="m-0 flex items-center gap-2 text-[12px] font-bold text-[#f4f0e7]">
                Make your own custom pad preset?
                <span className="rounded bg-[#f2c14e]/20 px-1.5 text-[9px] text-[#f2c14e]">64-CELL READY</span>
              </p>
              <p className="m-0 mt-1 text-[11px] text-[#89938c]">
                Decide where your kicks, snares, 808s, and hi-hats go before generating drums, or continue with standard hardware placement.
              </p>
              <div className="mt-2 flex flex-wrap gap-2">
                <button type="button" onClick={() => setStudioOpen(true)} className="rounded-md border border-[#f2c14e]/40 bg-[#f2c14e]/10 px-2 py-1 text-[11px] text-[#f2c14e]">
                  Create My First Preset
                </button>
                <button type="button" onClick={() => setSetupOpen(true)} className="rounded-md border border-[#39434a] bg-transparent px-2 py-1 text-[11px] text-[#d9d5cc]">
                  Browse Layouts
                </button>
              </div>
            </div>
          )}
          <div className="mt-3 grid grid-cols-4 gap-1.5" data-testid="start-pad-grid">
            {preset.slots.slice(0, 16).map((slot) => {
              const group = previewMuteGroup(slot);
              const number = slot.pad_index + 1;
              return (
                <div
                  key={slot.pad_index}
                  title={`Pad ${number}: ${slot.role} (${slot.category})`}
                  className="relative min-w-0 overflow-hidden rounded-md border border-[#2b3338] bg-[#1b2024] p-1.5"
                >
                  <i className={`absolute inset-x-0 top-0 h-[3px] ${COLOUR_CLASSES[categoryColourKey(slot.category)]}`} />
                  <span className="flex items-center gap-1 text-[9px] font-bold text-[#89938c]">
                    {`P${number}`}
                    {group > 0 ? <span className="rounded bg-[#e0644f]/25 px-1 text-[#ff9a88]">{`M${group}`}</span> : null}
                  </span>
                  <span className="block truncate text-[11px] font-semibold text-[#f4f0e7]">{slot.category}</span>
                  <span className="block text-[9px] leading-tight text-[#89938c]">{slot.role}</span>
                </div>
              );
            })}
          </div>
          <p className="m-0 mt-2 flex flex-wrap items-center gap-1 text-[11px] text-[#89938c]">
            Samples will be matched to your <strong className="text-[#d9d5cc]">{`"${preset.name}"`}</strong> pad placement
            <button type="button" onClick={() => setStudioOpen(true)} className="ml-auto rounded-md border border-[#39434a] bg-transparent px-2 py-1 text-[11px] text-[#d9d5cc]">
              Change pad layout
            </button>
          </p>

          <div className="brief-footer">
            <button
              type="button"
              className="primary-action"
              disabled={!ready}
              onClick={() => onStart(composeDirectionPrompt(directionName, idea, mode), preset)}
            >
              <Target className="h-4 w-4" aria-hidden="true" /> Find my drums (Match My Pads) <ArrowRight className="h-4 w-4" aria-hidden="true" />
            </button>
            <p className="action-caption">Next: choose your samples, audition your kit on hardware pads, then export.</p>
          </div>
        </section>

        <aside className="session-aside">
          <section className="direction-card">
            <p className="section-label">THE DIRECTION</p>
            <div className="flex items-center gap-3">
              <div className={`record-art ${direction.color}`} aria-hidden="true">
                <span className="record-circle" />
              </div>
              <span className="rounded bg-[#262e33] px-1.5 py-0.5 text-[9px] font-bold tracking-wide text-[#d9d5cc]">{direction.tag}</span>
            </div>
            <p className="m-0 mt-3 text-[14px] font-bold text-[#f4f0e7]">{`${direction.name} / drum palette`}</p>
            <p className="m-0 mt-1 text-[12px] text-[#aab3b7]">{direction.feel}</p>
            <p className="direction-note m-0 mt-2">
              A starting point for selection.
              <br /> Audition the actual sounds in your kit.
            </p>
          </section>
          <section className="library-card" data-testid="library-card">
            <p className="library-card-title m-0">Your sound collection</p>
            <p className="m-0 mt-2 text-[12px] text-[#cfe6da]" data-testid="library-figures">
              {library.status === "loading"
                ? "Checking your library…"
                : library.status === "offline"
                  ? "Open the desktop app to connect your sound library."
                  : totalSounds > 0
                    ? `${number(stats?.total_sounds)} sounds indexed · ${number(stats?.fresh_count)} fresh`
                    : "Add your sample folders once. Start your next kit faster."}
            </p>
            <button type="button" onClick={onLibrary} className="mt-3 rounded-md border border-[#76c7a2]/40 bg-transparent px-3 py-1.5 text-[11px] text-[#76c7a2]">
              {totalSounds > 0 ? "Manage library" : "Add sample folders"}
            </button>
          </section>
        </aside>
      </div>

      <footer className="studio-bottom flex flex-wrap items-center gap-4 text-[11px] text-[#89938c]">
        <strong className="tracking-[1.5px] text-[#d9d5cc]">LESS SETUP. MORE FLOW.</strong>
        <span>01 Choose a feel</span>
        <span>02 Play your drums</span>
        <span>03 Take it to your gear</span>
        <span className="flex-1" />
        <span>
          {"Prefer genre presets? "}
          <button type="button" onClick={onAuto} className="border-0 bg-transparent p-0 text-[11px] text-[#f2c14e] underline">
            {"Quick build "}
          </button>
        </span>
      </footer>

      <PresetStudio
        isOpen={studioOpen}
        apiBaseUrl={apiBaseUrl}
        onClose={() => {
          setStudioOpen(false);
          setCustomPresets(hasCustomPresets());
          reloadPreset();
        }}
        onPresetActivated={(chosen) => {
          setPreset(chosen);
          setCustomPresets(true);
        }}
        onBrowseLibrary={onLibrary}
      />
      <DrumPadSetup
        isOpen={setupOpen}
        apiBaseUrl={apiBaseUrl}
        onClose={() => setSetupOpen(false)}
        onContinueStandard={() => {
          setSetupOpen(false);
          reloadPreset();
        }}
        onCreateCustomPreset={() => {
          setSetupOpen(false);
          setStudioOpen(true);
        }}
        onPresetSelected={(chosen) => {
          setPreset(chosen);
          setSetupOpen(false);
        }}
        onBrowseLibrary={onLibrary}
      />
    </div>
  );
}
