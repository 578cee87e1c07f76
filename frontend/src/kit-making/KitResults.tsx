import { useEffect, useRef, useState, type MutableRefObject, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import {
  Clapperboard,
  Copy,
  Files,
  FolderOpen,
  Grid3x3,
  Heart,
  LayoutGrid,
  Loader2,
  RefreshCw,
  RotateCcw,
  Scissors,
  Shuffle,
  SkipForward,
  Sparkles,
  Star,
} from "lucide-react";
import type { SampleInfo } from "../frame/types";
import { DuplicateDetective } from "../library-tools/DuplicateDetective";
import { TransientSlicer } from "../library-tools/TransientSlicer";
import type { GeneratedKit, KitMode } from "./generation";
import { GroovePlayer } from "./GroovePlayer";
import { kitApi } from "./kitApi";
import {
  STAR_TITLES,
  ZONE_ARTICULATIONS,
  applyCuration,
  applyPadSwap,
  applyZoneSwap,
  articulationsForKit,
  auditTiles,
  clipRows,
  curateBody,
  curationModeBadge,
  curationTiles,
  distributionText,
  fileStem,
  flippedRating,
  followSyncAnswer,
  isPolishedPad,
  layerIndex,
  loadSoundsOntoPad,
  matchPercent,
  matrixCells,
  missingCoreText,
  nextPadArticulation,
  nextZoneArticulation,
  offersClipMatrix,
  padArticulationNames,
  padColour,
  padSwapBody,
  placeFileInZone,
  placeToolSound,
  promptRatingFeedback,
  ratingsForKit,
  regeneratedArticulations,
  shownZoneArticulation,
  syncBody,
  toolSoundSample,
  withZoneRole,
  zoneKey,
  zoneSwapBody,
  type ArticulationState,
  type CurationReport,
  type EditSettings,
  type GridView,
  type QualityReport,
  type ToolSound,
} from "./kitEdits";
import { MidiBar } from "./midiInput";
import type { PadInput } from "./padInput";
import {
  defaultArticulation,
  noteRepeatRate,
  noteRepeatRates,
  padEngine,
  playProfile,
  pointerExpression,
  quadrantExpression,
  resolveArticulation,
  type HitExpression,
} from "./padEngine";
import type { PadTopographyPreset } from "./padPresets";
import { PresetSelector } from "./PresetSelector";

export interface KitResultsProps {
  apiBaseUrl: string;
  kit: GeneratedKit | null;
  setKit: (kit: GeneratedKit) => void;
  generating: boolean;
  decoded: ReadonlySet<string>;
  vibe: string;
  kitId: number | null;
  promptRating: number;
  setPromptRating: (rating: number) => void;
  settings: EditSettings;
  setKitMode: (mode: KitMode) => void;
  mpcFeatures: boolean;
  articulations: boolean;
  onArticulationsChange: (on: boolean) => void;
  gridView: GridView;
  setGridView: (view: GridView) => void;
  noteRepeatTempo: number;
  setNoteRepeatTempo: (bpm: number) => void;
  preset: PadTopographyPreset;
  onPresetChanged: (preset: PadTopographyPreset) => void;
  onOpenStudio: () => void;
  padInput: PadInput;
  // Set by this view: what a hardware pad or computer key plays.
  padHitRef: MutableRefObject<((pad: number, velocity: number) => void) | null>;
  onReroll: () => void;
  onStartOver: () => void;
  // Buttons shown above the layout selector, and the blocks shown under the kit views.
  integrationButtons?: ReactNode;
  children?: ReactNode;
}

interface Zone {
  pad: number;
  quad: number;
}

const QUADRANT_LABELS = ["Lower-Left: ", "Lower-Right: ", "Upper-Left: ", "Upper-Right: "];
const EMPTY_ZONE_NAMES = ["", "Open", "Mute", "Accent"];
// Zones as they sit on a pad: upper row over lower row.
const ZONE_ORDER = [2, 3, 0, 1];

const STANDARD_ROLES: readonly [string, string][] = [
  ["Body", "Body (Fundamental 0st)"],
  ["Open", "Open (Sizzle / Bright +2st)"],
  ["Ghost", "Ghost (Soft Mute -2st)"],
  ["Accent", "Accent (High Rim / Crack +4st)"],
  ["Mute", "Mute (Damped Choke -1st)"],
  ["Rim", "Rim (Sharp Transient +2st)"],
  ["Choke", "Choke (Tight Dry Hit 0st)"],
  ["Roll", "Roll (Dynamic Roll +1st)"],
  ["Sub", "Sub (Deep Low Weight -3st)"],
];

const small = "inline-flex items-center gap-1 rounded-md border border-[#39434a] bg-[#262e33] px-2.5 py-1.5 text-[11px] font-semibold text-[#f4f0e7] hover:bg-[#2f383e] disabled:cursor-not-allowed disabled:opacity-50";
const tile = "flex min-w-0 flex-col gap-0.5 rounded-lg border border-[#2b3338] bg-[#20272b] px-3 py-2";

function Panel({ children, className, testId }: { children: ReactNode; className?: string; testId?: string }) {
  return (
    <section className={`rounded-xl border border-[#2b3338] bg-[#1b2024] p-4 ${className ?? ""}`} data-testid={testId}>
      {children}
    </section>
  );
}

// Step 3 of the generator: the kit's reports, its pads and zones to play and reshape, and the
// edits that go through the engine. Every edit hands the next kit to `setKit`.
export function KitResults(props: KitResultsProps) {
  const {
    apiBaseUrl,
    kit,
    setKit,
    generating,
    decoded,
    vibe,
    kitId,
    promptRating,
    setPromptRating,
    settings,
    setKitMode,
    mpcFeatures,
    articulations,
    onArticulationsChange,
    gridView,
    setGridView,
    noteRepeatTempo,
    setNoteRepeatTempo,
    preset,
    onPresetChanged,
    onOpenStudio,
    padInput,
    padHitRef,
  } = props;
  const [hovered, setHovered] = useState<Zone | null>(null);
  const [arts, setArts] = useState<ArticulationState>(() => (kit ? articulationsForKit(kit) : { pads: {}, zones: {} }));
  const [noteRepeat, setNoteRepeat] = useState(0);
  const [ratings, setRatings] = useState<Record<string, number>>(() => ratingsForKit(kit));
  const [swapping, setSwapping] = useState<Record<number, boolean>>({});
  const [curating, setCurating] = useState(false);
  const [hoverStar, setHoverStar] = useState(0);
  const [flash, setFlash] = useState<Zone | null>(null);
  const [slicerOpen, setSlicerOpen] = useState(false);
  const [detectiveOpen, setDetectiveOpen] = useState(false);
  const flashTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const swapsRunning = useRef(new Set<number>());
  // The kit as the last edit left it: answers arriving one after another build on each other.
  const kitRef = useRef(kit);
  kitRef.current = kit;
  const ratingOverride = useRef<Record<string, number>>({});

  // Articulations and love ratings follow the kit.
  useEffect(() => {
    if (!kit) return;
    setArts(articulationsForKit(kit));
    setRatings({ ...ratingsForKit(kit), ...ratingOverride.current });
    ratingOverride.current = {};
  }, [kit]);

  useEffect(() => () => clearTimeout(flashTimer.current), []);

  const commit = (next: GeneratedKit) => {
    kitRef.current = next;
    setKit(next);
  };

  const flashZone = (pad: number, quad: number, ms: number) => {
    setFlash({ pad, quad });
    clearTimeout(flashTimer.current);
    flashTimer.current = setTimeout(() => setFlash(null), ms);
  };

  const pads = kit?.selected_samples ?? [];
  const layers = kit?.quadrant_samples ?? [];
  const live = useRef({ pads, arts, articulations });
  live.current = { pads, arts, articulations };

  // How a pad plays with its articulation: profile, pitch and whether the chain shapes it.
  const padVoice = (sample: SampleInfo, name: string | undefined, on: boolean) => {
    const articulation = name ?? defaultArticulation(sample.category_heuristic, sample.perc_type);
    const articulate = on && articulation !== "Off";
    if (!articulate) return { profile: playProfile(sample.category_heuristic, sample.perc_type), pitch: 0, articulate };
    const resolved = resolveArticulation(sample.category_heuristic, sample.perc_type, articulation);
    return { profile: resolved.profile, pitch: resolved.pitch, articulate };
  };

  // Hardware pads and computer keys.
  padHitRef.current = (pad: number, velocity: number) => {
    const current = live.current;
    const sample = current.pads[pad];
    if (pad >= current.pads.length || !sample?.filepath) return;
    const voice = padVoice(sample, current.arts.pads[pad], current.articulations);
    flashZone(pad, 0, 160);
    void padEngine.hit(sample.filepath, { velocity, filter: 1, pitch: voice.pitch }, voice.profile, undefined, voice.articulate);
  };

  const zoneSample = (pad: number, quad: number): SampleInfo | undefined => {
    const layer = layers[layerIndex(pad, quad)];
    return layer?.filepath ? layer : pads[pad];
  };

  const playZone = (pad: number, quad: number, name: string, sample = zoneSample(pad, quad)) => {
    if (!sample?.filepath) return;
    const articulate = articulations && name !== "Off";
    void padEngine.hit(
      sample.filepath,
      quadrantExpression(quad, name, articulate),
      playProfile(sample.category_heuristic, sample.perc_type),
      undefined,
      articulate,
    );
  };

  const setZoneArticulation = (pad: number, quad: number, name: string) => {
    setArts((state) => ({ ...state, zones: { ...state.zones, [zoneKey(pad, quad)]: name } }));
    const current = kitRef.current;
    if (current) {
      const next = withZoneRole(current, pad, quad, name);
      if (next !== current) commit(next);
    }
    playZone(pad, quad, name);
  };

  const cyclePad = (pad: number) => {
    const sample = pads[pad];
    if (!sample) return;
    const next = nextPadArticulation(arts.pads[pad], padArticulationNames(sample));
    setArts((state) => ({ ...state, pads: { ...state.pads, [pad]: next } }));
    const voice = padVoice(sample, next, articulations);
    void padEngine.hit(sample.filepath, { velocity: 0.85, filter: 1, pitch: voice.pitch }, voice.profile, undefined, voice.articulate);
  };

  // ---- Pad body ----

  const repeatMultiplier = noteRepeatRates[noteRepeat]?.multiplier ?? 0;

  const pressPad = (pad: number, event: ReactPointerEvent<HTMLElement>) => {
    if (event.button !== 0) return;
    const sample = pads[pad];
    if (!sample?.filepath) return;
    const voice = padVoice(sample, arts.pads[pad], articulations);
    const expression: HitExpression = { ...pointerExpression(event, event.currentTarget, mpcFeatures, voice.articulate), pitch: voice.pitch };
    void padEngine.press(String(pad), sample.filepath, expression, noteRepeatRate(noteRepeatTempo, repeatMultiplier), voice.profile, voice.articulate);
  };

  const dragPad = (pad: number, event: ReactPointerEvent<HTMLElement>) => {
    if (!mpcFeatures || repeatMultiplier !== 0 || (event.buttons & 1) === 0) return;
    const sample = pads[pad];
    if (!sample?.filepath) return;
    const voice = padVoice(sample, arts.pads[pad], articulations);
    const expression: HitExpression = { ...pointerExpression(event, event.currentTarget, true, voice.articulate), pitch: voice.pitch };
    void padEngine.hit(sample.filepath, expression, voice.profile, undefined, voice.articulate);
  };

  // ---- Edits ----

  const sync = (next: GeneratedKit) => {
    const body = syncBody(next, settings);
    if (!body) return;
    kitApi
      .syncKit(apiBaseUrl, body)
      .then(({ body: answer }) => {
        if (answer.status === "error") console.warn("Failed to sync kit:", answer.message);
        const current = kitRef.current;
        if (current) commit(followSyncAnswer(current, body, answer));
      })
      .catch((error: unknown) => console.warn("Failed to sync kit:", error));
  };

  const becomeZoneKit = () => {
    setKitMode("mpce_64");
    setGridView("mpce_16");
  };

  const swapPad = async (pad: number) => {
    const current = kitRef.current;
    if (!current || swapsRunning.current.size > 0) return;
    swapsRunning.current.add(pad);
    setSwapping((marks) => ({ ...marks, [pad]: true }));
    try {
      const { ok, body } = await kitApi.swapPad(apiBaseUrl, padSwapBody(current, pad, settings));
      const latest = kitRef.current ?? current;
      const next = ok ? applyPadSwap(latest, body) : undefined;
      if (next) {
        const replacement = next.selected_samples?.[pad]?.filepath;
        if (replacement) ratingOverride.current = { [replacement]: 0 };
        commit(next);
        padEngine.preload((next.quadrant_samples ?? []).map((layer) => layer?.filepath));
      } else {
        console.warn("Swap failed", body);
      }
    } catch (error) {
      console.warn("Swap request failed:", error);
    } finally {
      swapsRunning.current.delete(pad);
      setSwapping((marks) => {
        const rest = { ...marks };
        delete rest[pad];
        return rest;
      });
    }
  };

  const swapZone = async (pad: number, quad: number) => {
    const current = kitRef.current;
    if (!current) return;
    try {
      const { ok, body } = await kitApi.swapQuadrant(apiBaseUrl, zoneSwapBody(current, pad, quad, settings));
      const next = ok ? applyZoneSwap(kitRef.current ?? current, body) : undefined;
      if (!next) {
        console.warn("Swap quadrant sound failed:", body);
        return;
      }
      becomeZoneKit();
      commit(next);
      const replacement = body.replacement_sample as SampleInfo | undefined;
      if (replacement?.filepath) {
        padEngine.preload([replacement.filepath]);
        playZone(pad, quad, shownZoneArticulation(arts, pad, quad, articulations), replacement);
      }
    } catch (error) {
      console.warn("Swap quadrant sound failed:", error);
    }
  };

  const browseIntoZone = async (pad: number, quad: number) => {
    try {
      const { body } = await kitApi.pickFile(apiBaseUrl);
      const sample = body.sample as SampleInfo | undefined;
      const current = kitRef.current;
      if (body.status !== "success" || !sample?.filepath || !current) return;
      const next = placeFileInZone(current, pad, quad, sample);
      becomeZoneKit();
      commit(next);
      padEngine.preload([sample.filepath]);
      playZone(pad, quad, shownZoneArticulation(arts, pad, quad, articulations), sample);
      sync(next);
    } catch (error) {
      console.warn("Browse quadrant sound failed:", error);
    }
  };

  const loadFourSounds = async (pad: number) => {
    try {
      const { body } = await kitApi.pickMultipleFiles(apiBaseUrl);
      const samples = Array.isArray(body.samples) ? (body.samples as SampleInfo[]).filter((sample) => sample?.filepath) : [];
      const current = kitRef.current;
      if (body.status !== "success" || samples.length === 0 || !current) return;
      const next = loadSoundsOntoPad(current, pad, samples);
      becomeZoneKit();
      commit(next);
      padEngine.preload(samples.slice(0, 4).map((sample) => sample.filepath));
      playZone(pad, 0, "Body", samples[0]);
      sync(next);
    } catch (error) {
      console.warn("Load 4 sounds failed:", error);
    }
  };

  const placeFromTool = (sound: ToolSound) => {
    const current = kitRef.current;
    if (!current) return;
    const sample = toolSoundSample(sound);
    const next = placeToolSound(current, sample);
    commit(next);
    padEngine.preload([sample.filepath]);
    playZone(sample.pad_index ?? 0, 0, "Body", sample);
    sync(next);
  };

  const recurate = async () => {
    const current = kitRef.current;
    if (!current || (current.selected_samples ?? []).length === 0) return;
    setCurating(true);
    try {
      const { ok, body } = await kitApi.curateKit(apiBaseUrl, curateBody(current, preset.id, settings));
      const next = ok ? applyCuration(kitRef.current ?? current, body) : undefined;
      if (next) {
        commit(next);
        padEngine.preload((next.selected_samples ?? []).map((sample) => sample?.filepath));
      } else {
        console.warn("Curate kit failed:", body);
      }
    } catch (error) {
      console.warn("Curate kit failed:", error);
    } finally {
      setCurating(false);
    }
  };

  const love = (sample: SampleInfo) => {
    const rating = flippedRating(ratings[sample.filepath]);
    setRatings((known) => ({ ...known, [sample.filepath]: rating }));
    kitApi.rateSample(apiBaseUrl, sample.filepath, rating, vibe).catch((error: unknown) => console.warn("Rating failed", error));
  };

  const ratePrompt = (rating: number) => {
    if (kitId === null) return;
    setPromptRating(rating);
    kitApi.rateKitPrompt(apiBaseUrl, kitId, rating).catch((error: unknown) => console.warn("Kit prompt rating failed", error));
  };

  const regenerate = () => {
    if (!articulations) onArticulationsChange(true);
    setArts(regeneratedArticulations(pads));
  };

  // ---- Panels ----

  if (generating) {
    return (
      <Panel>
        <div className="flex flex-col items-center gap-2 py-6 text-center" role="status">
          <Loader2 className="h-6 w-6 animate-spin text-[#f2c14e]" aria-hidden="true" />
          <strong className="text-[14px] text-[#f4f0e7]">Choosing your drums</strong>
          <p className="m-0 max-w-[520px] text-[12px] text-[#aab3b7]">
            Your AI is comparing sample information to choose 16 sounds for your direction. You can listen and swap sounds when the kit is ready.
          </p>
        </div>
      </Panel>
    );
  }

  if (kit?.error) {
    const report = kit.quality_report as QualityReport | undefined;
    const clashes = Array.isArray(report?.tonal_clashes) ? report.tonal_clashes : [];
    return (
      <Panel className="border-[#e0644f]/50" testId="generation-failed">
        <h3 className="m-0 text-[13px] font-bold text-[#ff9a88]">Generation Failed</h3>
        <p className="m-0 mt-1 whitespace-pre-wrap break-words text-[12px] text-[#f4f0e7]" data-testid="generation-error">
          {kit.error}
        </p>
        {report ? (
          <div className="mt-3 rounded-lg border border-[#39434a] bg-[#20272b] p-3 text-[11px] text-[#d9d5cc]" data-testid="strict-report">
            <strong className="block text-[12px] text-[#f4f0e7]">Strict-Mode Report</strong>
            <span className="block">{`Missing Core: ${missingCoreText(report)}`}</span>
            <span className="block">{`Tonal Match: ${matchPercent(report)}%`}</span>
            {clashes.length > 0 ? <span className="block">{`Clashes: ${clashes.join(", ")}`}</span> : null}
          </div>
        ) : null}
        <div className="mt-3 flex flex-wrap gap-2">
          <button type="button" className={small} onClick={props.onReroll}>
            <Shuffle className="h-3.5 w-3.5" aria-hidden="true" />
            Re-roll Kit
          </button>
          <button type="button" className={small} onClick={props.onStartOver}>
            <RotateCcw className="h-3.5 w-3.5" aria-hidden="true" />
            Start Over
          </button>
        </div>
      </Panel>
    );
  }

  if (!kit || pads.length === 0) {
    return (
      <Panel>
        <p className="m-0 text-[12px] text-[#aab3b7]">No kit yet.</p>
      </Panel>
    );
  }

  const quality = kit.quality_report as QualityReport | undefined;
  const curation = (kit.curation_report ?? {}) as CurationReport;
  const curationActions = Array.isArray(curation.actions) ? curation.actions : [];
  const shownStars = hoverStar || promptRating;
  const clipOffered = offersClipMatrix(kit);
  const view: GridView = gridView === "clip_matrix" && !clipOffered ? "mpce_16" : gridView;
  const hoveredSample = hovered ? zoneSample(hovered.pad, hovered.quad) : undefined;
  const hoveredArticulation = hovered ? shownZoneArticulation(arts, hovered.pad, hovered.quad, articulations) : "";

  return (
    <div className="flex flex-col gap-4" data-testid="kit-results">
      <Panel>
        <div className="flex flex-wrap items-baseline gap-x-3 gap-y-1">
          <h3 className="m-0 min-w-0 break-words text-[15px] font-bold text-[#f4f0e7]" data-testid="kit-name">
            {kit.kit_name || "New AI Kit"}
          </h3>
          <span className="min-w-0 break-all font-mono text-[10px] text-[#89938c]" data-testid="kit-folder">
            {kit.output_dir ?? ""}
          </span>
        </div>
      </Panel>

      {quality ? (
        <Panel testId="audit-panel">
          <div className="flex flex-wrap items-center gap-2">
            <h3 className="m-0 text-[13px] font-bold text-[#f4f0e7]">AI Sonic Matchmaker &amp; Cohesion Audit</h3>
            <span className="rounded bg-[#f2c14e]/15 px-1.5 text-[9px] font-bold text-[#f2c14e]">10× Matchmaker Active</span>
            <span className={`rounded px-1.5 text-[10px] ${quality.kick_808_decoupled ? "bg-[#76c7a2]/15 text-[#76c7a2]" : "bg-[#e0a080]/15 text-[#e0a080]"}`}>
              {quality.kick_808_decoupled ? "🛡️ Sub Collision Guard: Decoupled" : "⚠️ Sub Masking Notice"}
            </span>
          </div>
          <div className="mt-3 grid grid-cols-2 gap-2 lg:grid-cols-4">
            {auditTiles(quality).map((entry) => (
              <div key={entry.label} className={tile} data-testid="audit-tile">
                <span className="text-[9px] uppercase tracking-wide text-[#89938c]">{entry.label}</span>
                <strong className="break-words text-[14px] text-[#f4f0e7]">{entry.value}</strong>
              </div>
            ))}
          </div>
          {quality.collision_guard_notes ? (
            <p className="m-0 mt-2 break-words text-[11px] text-[#aab3b7]" data-testid="collision-notes">
              {quality.collision_guard_notes}
            </p>
          ) : null}
          <p className="m-0 mt-2 break-words text-[11px] text-[#aab3b7]" data-testid="audit-distribution">{`Distribution: ${distributionText(quality)}`}</p>
          <p className="m-0 mt-1 break-words text-[11px] text-[#aab3b7]" data-testid="audit-missing">{`Missing Core: ${missingCoreText(quality)}`}</p>
        </Panel>
      ) : null}

      <Panel testId="curation-panel">
        <div className="flex flex-wrap items-center gap-2">
          <h3 className="m-0 text-[13px] font-bold text-[#f4f0e7]">Agent Pre-Pad Curator Verified</h3>
          <span className="rounded bg-[#76c7a2]/15 px-1.5 text-[10px] text-[#76c7a2]" data-testid="curation-mode">
            {curationModeBadge(settings.curationMode, settings.maxDurationSec)}
          </span>
          <button
            type="button"
            className={`${small} ml-auto`}
            disabled={curating}
            onClick={() => void recurate()}
            title="Run the Agent Pre-Pad Curator to verify pad topography, eliminate same-pad instrument clashes, and enforce sample duration caps"
          >
            {curating ? <Loader2 className="h-3.5 w-3.5 animate-spin" aria-hidden="true" /> : <RefreshCw className="h-3.5 w-3.5" aria-hidden="true" />}
            {curating ? "Curating Pads…" : "Re-Curate & Verify Pads"}
          </button>
        </div>
        <div className="mt-3 grid grid-cols-2 gap-2 lg:grid-cols-4">
          {curationTiles(curation, settings.maxDurationSec).map((entry) => (
            <div key={entry.label} className={tile} data-testid="curation-tile">
              <span className="text-[9px] uppercase tracking-wide text-[#89938c]">{entry.label}</span>
              <span className="break-words text-[11px] text-[#aab3b7]">
                <strong className="text-[14px] text-[#f4f0e7]">{entry.value}</strong>
                {entry.unit}
              </span>
            </div>
          ))}
        </div>
        {curationActions.length > 0 ? (
          <p className="m-0 mt-2 break-words text-[11px] text-[#76c7a2]" data-testid="curation-action">{`✓ ${curationActions[0]}`}</p>
        ) : null}
      </Panel>

      <Panel testId="prompt-rating">
        <strong className="block text-[13px] text-[#f4f0e7]">Did the AI follow your prompt?</strong>
        <p className="m-0 mt-1 break-words text-[11px] text-[#aab3b7]">
          {"Rate how well this kit matched: "}
          <span className="text-[#f4f0e7]">{vibe ? `"${vibe}"` : "your prompt"}</span>
        </p>
        <div className="mt-2 flex flex-wrap items-center gap-1" onPointerLeave={() => setHoverStar(0)}>
          {STAR_TITLES.map((title, index) => {
            const value = index + 1;
            return (
              <button
                key={title}
                type="button"
                title={title}
                aria-label={title}
                aria-pressed={promptRating === value}
                onPointerEnter={() => setHoverStar(value)}
                onClick={() => ratePrompt(value)}
                className="rounded p-0.5 text-[#f2c14e]"
              >
                <Star className="h-5 w-5" fill={value <= shownStars ? "currentColor" : "none"} aria-hidden="true" />
              </button>
            );
          })}
          {promptRating > 0 ? (
            <span className="ml-2 text-[11px] text-[#76c7a2]" data-testid="prompt-rating-feedback">
              {promptRatingFeedback(promptRating)}
            </span>
          ) : null}
        </div>
      </Panel>

      {mpcFeatures ? (
        <div className="flex flex-wrap items-center gap-2 rounded-lg border border-[#69a8f5]/40 bg-[#69a8f5]/10 px-3 py-2 text-[11px] text-[#aab3b7]">
          <span className="rounded bg-[#69a8f5] px-1.5 text-[10px] font-black text-[#101417]">3D</span>
          <strong className="text-[#f4f0e7]">MPCe Pads Active</strong>
          <span> — X/Y one-shot layer control · Seamless 3-zone velocity blending · Pressure-to-filter · Dynamic note repeat articulations</span>
        </div>
      ) : null}

      <Panel>
        {props.integrationButtons}
        <PresetSelector className="mb-3" apiBaseUrl={apiBaseUrl} activePreset={preset} onPresetChanged={onPresetChanged} onOpenStudioModal={onOpenStudio} compact />
        <MidiBar midi={padInput} className="mb-3" />
        <GroovePlayer samples={pads} styleHint={vibe} onPadTriggered={(pad) => flashZone(pad, 0, 140)} compact />
      </Panel>

      <Panel>
        <div className="flex flex-wrap gap-2" role="group" aria-label="Kit view">
          <button type="button" aria-pressed={view === "mpce_16"} className={viewButton(view === "mpce_16")} onClick={() => setGridView("mpce_16")}>
            <LayoutGrid className="h-3.5 w-3.5" aria-hidden="true" />
            {" 16 MPCe Pads (4 Quadrants)"}
          </button>
          <button type="button" aria-pressed={view === "matrix_8x8"} className={viewButton(view === "matrix_8x8")} onClick={() => setGridView("matrix_8x8")}>
            <Grid3x3 className="h-3.5 w-3.5" aria-hidden="true" />
            {" 8×8 64-Zone Matrix"}
          </button>
          {clipOffered ? (
            <button type="button" aria-pressed={view === "clip_matrix"} className={viewButton(view === "clip_matrix")} onClick={() => setGridView("clip_matrix")}>
              <Clapperboard className="h-3.5 w-3.5" aria-hidden="true" />
              {" Clip Matrix & Follow Actions"}
            </button>
          ) : null}
        </div>

        <div className="mt-3 flex flex-wrap items-center gap-2" data-testid="kit-tools">
          <button type="button" className={small} title="Scan kit for duplicates and offer solutions to tweak them into new vibes" onClick={() => setDetectiveOpen(true)}>
            <Copy className="h-3.5 w-3.5" aria-hidden="true" />
            {" Audit Duplicates & Re-Vibe"}
          </button>
          <button
            type="button"
            className={small}
            title="Extract single-shot transient from any drum loop or breakbeat and auto-tune to kit key"
            onClick={() => setSlicerOpen(true)}
          >
            <Scissors className="h-3.5 w-3.5" aria-hidden="true" />
            {" Extract Transient from Loop"}
          </button>
          <button
            type="button"
            className={small}
            aria-pressed={articulations}
            title={
              articulations
                ? "Articulations are currently ON (pitch/filter dynamics active). Click to turn OFF."
                : "Articulations are currently OFF (pure raw audio). Click to turn ON."
            }
            onClick={() => onArticulationsChange(!articulations)}
          >
            {"Articulations: "}
            <span className={articulations ? "text-[#76c7a2]" : "text-[#e0a080]"}>{articulations ? "ON" : "OFF"}</span>
          </button>
          <button
            type="button"
            className={small}
            title={articulations ? "Re-roll a musically-sensible articulation for every pad and quadrant" : "Turn articulations ON and regenerate variations"}
            onClick={regenerate}
          >
            <Sparkles className="h-3.5 w-3.5" aria-hidden="true" />
            {" Regenerate Articulations"}
          </button>
          <label className="flex items-center gap-1 text-[11px] text-[#aab3b7]">
            Note repeat
            <select
              value={noteRepeat}
              onChange={(event) => setNoteRepeat(Number(event.target.value))}
              className="rounded-md border border-[#39434a] bg-[#20272b] px-1.5 py-1 text-[11px] text-[#f4f0e7]"
            >
              {noteRepeatRates.map((rate, index) => (
                <option key={rate.label} value={index}>
                  {rate.label}
                </option>
              ))}
            </select>
          </label>
          {repeatMultiplier !== 0 ? (
            <label className="flex items-center gap-1 text-[11px] text-[#aab3b7]">
              BPM
              <input
                type="number"
                min={40}
                max={200}
                value={noteRepeatTempo}
                onChange={(event) => {
                  const value = Number.parseInt(event.target.value, 10);
                  setNoteRepeatTempo(Number.isNaN(value) ? 90 : value);
                }}
                className="w-16 rounded-md border border-[#39434a] bg-[#20272b] px-1.5 py-1 text-[11px] text-[#f4f0e7]"
              />
            </label>
          ) : null}
        </div>

        <div className="mt-3 rounded-lg border border-[#2b3338] bg-[#161b1e] px-3 py-2 text-[11px] text-[#aab3b7]" data-testid="zone-bar">
          {hovered ? (
            <div className="flex flex-wrap items-center gap-2">
              <strong className="text-[#f4f0e7]">{`Pad ${hovered.pad + 1}`}</strong>
              <span className="rounded bg-[#39434a] px-1.5 text-[10px] font-bold text-[#f4f0e7]">{["LL", "LR", "UL", "UR"][hovered.quad]}</span>
              <label className="flex items-center gap-1">
                Articulation:
                <select
                  value={hoveredArticulation}
                  disabled={!articulations}
                  title="Set what articulation is on this quadrant of the pad"
                  onChange={(event) => setZoneArticulation(hovered.pad, hovered.quad, event.target.value)}
                  className="max-w-[220px] rounded-md border border-[#39434a] bg-[#20272b] px-1.5 py-1 text-[11px] text-[#f4f0e7]"
                >
                  <option value="Off">Off (Raw Sample Audio)</option>
                  <optgroup label="Standard Quadrant Roles">
                    {STANDARD_ROLES.map(([value, label]) => (
                      <option key={value} value={value}>
                        {label}
                      </option>
                    ))}
                  </optgroup>
                  <optgroup label="Instrument Articulations">
                    {padArticulationNames(pads[hovered.pad])
                      .filter((name) => name !== "Off")
                      .map((name) => (
                        <option key={name} value={name}>
                          {name}
                        </option>
                      ))}
                  </optgroup>
                  {hoveredArticulation !== "Off" &&
                  !ZONE_ARTICULATIONS.includes(hoveredArticulation as (typeof ZONE_ARTICULATIONS)[number]) &&
                  !padArticulationNames(pads[hovered.pad]).includes(hoveredArticulation) ? (
                    <option value={hoveredArticulation}>{hoveredArticulation}</option>
                  ) : null}
                </select>
              </label>
              <button
                type="button"
                className={small}
                title="Cycle next articulation for this quadrant"
                disabled={!articulations}
                onClick={() => setZoneArticulation(hovered.pad, hovered.quad, nextZoneArticulation(hoveredArticulation))}
              >
                <SkipForward className="h-3.5 w-3.5" aria-hidden="true" />
                {" Next"}
              </button>
              <span className="min-w-0 max-w-[240px] truncate text-[#d9d5cc]" data-testid="zone-bar-file">
                {fileStem(hoveredSample?.filename || hoveredSample?.filepath)}
              </span>
              <span className="ml-auto flex flex-wrap gap-2">
                <button type="button" className={small} title="Browse audio file from computer to load into this zone" onClick={() => void browseIntoZone(hovered.pad, hovered.quad)}>
                  <FolderOpen className="h-3.5 w-3.5" aria-hidden="true" />
                  {" Browse File"}
                </button>
                <button
                  type="button"
                  className={small}
                  title="Swap this specific zone's sound with another matching sound from library"
                  onClick={() => void swapZone(hovered.pad, hovered.quad)}
                >
                  <Shuffle className="h-3.5 w-3.5" aria-hidden="true" />
                  {" Swap Sound"}
                </button>
                <button type="button" className={small} title="Select up to 4 audio files to load all 4 zones of this pad" onClick={() => void loadFourSounds(hovered.pad)}>
                  <Files className="h-3.5 w-3.5" aria-hidden="true" />
                  {" Load 4 Sounds"}
                </button>
              </span>
            </div>
          ) : (
            <div className="flex flex-wrap items-center justify-between gap-2">
              <span>Click any zone (UL, UR, LL, LR) to audition. Hover to set quadrant articulation, browse, or swap sounds.</span>
              <strong className={articulations ? "text-[#76c7a2]" : "text-[#e0a080]"}>
                {articulations ? "64-Zone MPCe Articulations Active" : "Articulations Bypassed (Raw Audio)"}
              </strong>
            </div>
          )}
        </div>

        {view === "mpce_16" ? (
          <div className="mt-3 grid grid-cols-4 gap-2" data-testid="kit-pads">
            {Array.from({ length: 16 }, (_, pad) => {
              const sample = pads[pad];
              if (!sample) return <div key={pad} className="min-h-[150px] rounded-xl border border-dashed border-[#2b3338]" />;
              const padArticulation = arts.pads[pad];
              const loved = ratings[sample.filepath] === 1;
              return (
                <div
                  key={pad}
                  data-pad={pad + 1}
                  data-decoded={decoded.has(sample.filepath) ? "true" : "false"}
                  title={sample.filepath}
                  onPointerDown={(event) => pressPad(pad, event)}
                  onPointerUp={() => padEngine.release(String(pad))}
                  onPointerLeave={() => padEngine.release(String(pad))}
                  onPointerMove={(event) => dragPad(pad, event)}
                  className={`group relative flex min-w-0 select-none flex-col gap-1.5 overflow-hidden rounded-xl border p-2 ${padColour(sample.category_heuristic)}`}
                >
                  {["left-1 top-1", "right-1 top-1", "bottom-1 left-1", "bottom-1 right-1"].map((corner) => (
                    <i key={corner} className={`pointer-events-none absolute h-1 w-1 rounded-full bg-white/25 ${corner}`} aria-hidden="true" />
                  ))}
                  <span className="pointer-events-none absolute bottom-0 right-2 text-[44px] font-black leading-none text-white/[0.06]" aria-hidden="true">
                    {pad + 1}
                  </span>
                  <div className="flex min-h-[22px] min-w-0 items-center gap-1 pr-[74px]">
                    <button
                      type="button"
                      data-testid="pad-articulation"
                      onPointerDown={(event) => event.stopPropagation()}
                      onClick={() => cyclePad(pad)}
                      title={
                        articulations
                          ? `Pad articulation: ${padArticulation || "Default"}. Click to cycle or set Off.`
                          : "Articulations are OFF (bypassed)"
                      }
                      className="min-w-0 truncate rounded bg-black/30 px-1.5 py-0.5 text-[9px] font-bold text-[#f4f0e7]"
                    >
                      {articulations ? padArticulation || "…" : "Off"}
                    </button>
                    {isPolishedPad(sample, kit) ? (
                      <span className="shrink-0 text-[9px] text-[#f2c14e]" title="Polished studio sample (DSP Mastered)">
                        ✨ Polished
                      </span>
                    ) : null}
                  </div>
                  <div
                    className={`absolute right-1.5 top-1.5 flex gap-1 transition-opacity focus-within:opacity-100 group-hover:opacity-100 ${swapping[pad] ? "opacity-100" : "opacity-0"}`}
                  >
                    <RoundButton label={`Load 4 Sounds onto Pad ${pad + 1}`} onClick={() => void loadFourSounds(pad)}>
                      <Files className="h-3 w-3" aria-hidden="true" />
                    </RoundButton>
                    <RoundButton label="Love this sample! Use it more often." lit={loved} onClick={() => love(sample)}>
                      <Heart className="h-3 w-3" fill={loved ? "currentColor" : "none"} aria-hidden="true" />
                    </RoundButton>
                    <RoundButton label="Swap All Sounds on Pad" disabled={swapping[pad] === true} onClick={() => void swapPad(pad)}>
                      {swapping[pad] ? <Loader2 className="h-3 w-3 animate-spin" aria-hidden="true" /> : <Shuffle className="h-3 w-3" aria-hidden="true" />}
                    </RoundButton>
                  </div>
                  <div className="grid grid-cols-2 gap-1">
                    {ZONE_ORDER.map((quad) => {
                      const layer = layers[layerIndex(pad, quad)];
                      const shown = shownZoneArticulation(arts, pad, quad, articulations);
                      const code = ["LL", "LR", "UL", "UR"][quad];
                      const name = layers.length > 0 ? fileStem(layer?.filename || layer?.filepath) : quad === 0 ? fileStem(sample.filename || sample.filepath) : EMPTY_ZONE_NAMES[quad];
                      const lit = flash?.pad === pad && flash.quad === quad;
                      return (
                        <div
                          key={quad}
                          role="button"
                          tabIndex={0}
                          data-zone={code}
                          data-flash={lit ? "true" : "false"}
                          title={`${QUADRANT_LABELS[quad]}${shown} (Click to audition, click badge to cycle)`}
                          onPointerDown={(event) => event.stopPropagation()}
                          onPointerEnter={() => setHovered({ pad, quad })}
                          onClick={() => {
                            flashZone(pad, quad, 200);
                            playZone(pad, quad, shown);
                          }}
                          onKeyDown={(event) => {
                            if (event.key !== "Enter" && event.key !== " ") return;
                            event.preventDefault();
                            flashZone(pad, quad, 200);
                            playZone(pad, quad, shown);
                          }}
                          className={`flex min-w-0 cursor-pointer flex-col gap-0.5 rounded-md border px-1.5 py-1 ${lit ? "border-[#f2c14e] bg-[#f2c14e]/25" : "border-white/10 bg-black/25 hover:border-white/25"}`}
                        >
                          <span className="flex min-w-0 items-center justify-between gap-1">
                            <span className="text-[8px] font-bold text-[#89938c]">{code}</span>
                            <button
                              type="button"
                              title={`Click to cycle articulation for ${code} quadrant`}
                              onClick={(event) => {
                                event.stopPropagation();
                                setZoneArticulation(pad, quad, nextZoneArticulation(shown));
                              }}
                              className="min-w-0 truncate rounded bg-white/10 px-1 text-[8px] font-semibold text-[#d9d5cc]"
                            >
                              {shown}
                            </button>
                          </span>
                          <span className="line-clamp-2 min-w-0 break-all text-[10px] leading-tight text-[#f4f0e7]">{name}</span>
                        </div>
                      );
                    })}
                  </div>
                </div>
              );
            })}
          </div>
        ) : null}

        {view === "matrix_8x8" ? (
          <div className="mt-3 grid grid-cols-8 gap-1" data-testid="zone-matrix">
            {matrixCells(kit).map((cell) => (
              <button
                key={cell.position}
                type="button"
                title={cell.title}
                data-cell={cell.position + 1}
                onClick={() => {
                  if (!cell.filepath) return;
                  void padEngine.hit(
                    cell.filepath,
                    quadrantExpression(cell.quadrant, null, articulations),
                    playProfile(cell.sample?.category_heuristic, cell.sample?.perc_type),
                    undefined,
                    articulations,
                  );
                }}
                className={`flex min-w-0 flex-col items-start gap-0.5 rounded-md border px-1.5 py-1 text-left ${padColour(cell.sample?.category_heuristic)}`}
              >
                <span className="flex w-full justify-between text-[8px] font-bold text-[#89938c]">
                  <span>{`P${cell.pad}`}</span>
                  <span>{cell.code}</span>
                </span>
                <span className="w-full truncate text-[10px] text-[#f4f0e7]">{cell.name}</span>
              </button>
            ))}
          </div>
        ) : null}

        {view === "clip_matrix" ? (
          <div className="mt-3" data-testid="clip-matrix">
            <div className="flex flex-wrap items-baseline justify-between gap-2">
              <strong className="text-[12px] text-[#f4f0e7]">MPC OS 3.10 Clip Matrix (8 Tracks × 8 Scenes)</strong>
              <span className="text-[10px] text-[#76c7a2]">Legato Active • 1-Bar Quantize</span>
            </div>
            <div className="mt-2 flex flex-col gap-1">
              {clipRows(kit).map((row) => (
                <div key={row.name} className="grid grid-cols-[112px_repeat(8,minmax(0,1fr))] gap-1" data-testid="clip-row">
                  <div className="flex min-w-0 flex-col justify-center rounded-md bg-[#20272b] px-1.5 py-1">
                    <strong className="text-[10px] text-[#f4f0e7]">{row.name}</strong>
                    <span className="text-[8px] leading-tight text-[#89938c]">{row.info}</span>
                  </div>
                  {row.clips.map((clip) => (
                    <button
                      key={clip.track}
                      type="button"
                      title={clip.title}
                      onClick={() => {
                        if (!clip.filepath) return;
                        void padEngine.hit(clip.filepath, { velocity: 0.9, filter: 1 }, playProfile(clip.category), undefined, articulations);
                      }}
                      className={`min-w-0 truncate rounded-md border px-1.5 py-1.5 text-left text-[10px] text-[#f4f0e7] ${padColour(clip.category)}`}
                    >
                      {clip.name}
                    </button>
                  ))}
                </div>
              ))}
            </div>
          </div>
        ) : null}
      </Panel>

      {props.children}

      <TransientSlicer
        isOpen={slicerOpen}
        onClose={() => setSlicerOpen(false)}
        apiBaseUrl={apiBaseUrl}
        currentKey="C"
        initialPadIndex={0}
        onPlaceOnPad={(sound) => placeFromTool({ ...sound, category: sound.category })}
      />
      <DuplicateDetective
        isOpen={detectiveOpen}
        onClose={() => setDetectiveOpen(false)}
        apiBaseUrl={apiBaseUrl}
        mode="kit"
        kitSamples={pads}
        onKitSampleReplaced={(padIndex, sound) => placeFromTool({ ...sound, pad_index: padIndex })}
      />
    </div>
  );
}

function viewButton(active: boolean): string {
  return `inline-flex items-center gap-1 rounded-lg border px-3 py-1.5 text-[11px] font-semibold ${active ? "border-[#f2c14e] bg-[#f2c14e]/15 text-[#f2c14e]" : "border-[#39434a] bg-transparent text-[#d9d5cc]"}`;
}

function RoundButton({ label, onClick, disabled, lit, children }: { label: string; onClick: () => void; disabled?: boolean; lit?: boolean; children: ReactNode }) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      aria-pressed={lit === undefined ? undefined : lit}
      disabled={disabled}
      onPointerDown={(event) => event.stopPropagation()}
      onClick={onClick}
      className={`flex h-6 w-6 items-center justify-center rounded-full border disabled:cursor-not-allowed disabled:opacity-50 ${lit ? "border-rose-400 bg-rose-500/30 text-rose-300" : "border-white/20 bg-black/50 text-[#f4f0e7] hover:bg-black/70"}`}
    >
      {children}
    </button>
  );
}
