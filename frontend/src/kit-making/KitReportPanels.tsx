// The results step's reports: the generation under way, a failed generation with its strict-mode
// report, the kit's name and folder, the cohesion audit, the curation and the prompt rating.
import { Loader2, RefreshCw, RotateCcw, Shuffle, Star } from "lucide-react";
import type { GeneratedKit } from "./generation";
import { Panel } from "./generatorUi";
import {
  STAR_TITLES,
  auditTiles,
  curationModeBadge,
  curationTiles,
  distributionText,
  matchPercent,
  missingCoreText,
  promptRatingFeedback,
  type CurationReport,
  type EditSettings,
  type QualityReport,
} from "./kitEdits";
import { small, tile } from "./resultsUi";

export function GenerationPending() {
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

export function GenerationFailed({ kit, onReroll, onStartOver }: { kit: GeneratedKit; onReroll: () => void; onStartOver: () => void }) {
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
        <button type="button" className={small} onClick={onReroll}>
          <Shuffle className="h-3.5 w-3.5" aria-hidden="true" />
          Re-roll Kit
        </button>
        <button type="button" className={small} onClick={onStartOver}>
          <RotateCcw className="h-3.5 w-3.5" aria-hidden="true" />
          Start Over
        </button>
      </div>
    </Panel>
  );
}

export function KitHeading({ kit }: { kit: GeneratedKit }) {
  return (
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
  );
}

export function AuditPanel({ quality }: { quality: QualityReport }) {
  return (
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
  );
}

export function CurationPanel({ curation, settings, curating, onRecurate }: { curation: CurationReport; settings: EditSettings; curating: boolean; onRecurate: () => Promise<void> }) {
  const curationActions = Array.isArray(curation.actions) ? curation.actions : [];
  return (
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
          onClick={() => void onRecurate()}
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
  );
}

export interface PromptRatingProps {
  vibe: string;
  promptRating: number;
  hoverStar: number;
  onStarHovered: (stars: number) => void;
  onRate: (rating: number) => void;
}

export function PromptRatingPanel({ vibe, promptRating, hoverStar, onStarHovered, onRate }: PromptRatingProps) {
  const shownStars = hoverStar || promptRating;
  return (
    <Panel testId="prompt-rating">
      <strong className="block text-[13px] text-[#f4f0e7]">Did the AI follow your prompt?</strong>
      <p className="m-0 mt-1 break-words text-[11px] text-[#aab3b7]">
        {"Rate how well this kit matched: "}
        <span className="text-[#f4f0e7]">{vibe ? `"${vibe}"` : "your prompt"}</span>
      </p>
      <div className="mt-2 flex flex-wrap items-center gap-1" onPointerLeave={() => onStarHovered(0)}>
        {STAR_TITLES.map((title, index) => {
          const value = index + 1;
          return (
            <button
              key={title}
              type="button"
              title={title}
              aria-label={title}
              aria-pressed={promptRating === value}
              onPointerEnter={() => onStarHovered(value)}
              onClick={() => onRate(value)}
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
  );
}
