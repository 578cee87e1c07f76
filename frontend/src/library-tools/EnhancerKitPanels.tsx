import { Loader2 } from "lucide-react";
import type { ActiveKit } from "../frame/types";
import type { EnhancerDelivery } from "./enhancerDelivery";
import { BUTTON, CARD, PRIMARY_BUTTON } from "./enhancerUi";

// The kit the generator staged for polishing, with its way back and on.
export function StagedKitCard({
  activeKit,
  kitPolishing,
  delivery,
  onReturnToKit,
  onSendToExpansionBuilder,
}: {
  activeKit: ActiveKit;
  kitPolishing: boolean;
  delivery: EnhancerDelivery;
  onReturnToKit: () => void;
  onSendToExpansionBuilder: (path?: string) => void;
}) {
  return (
    <section className={`${CARD} border-[#f2c14e]/40`} data-testid="enhancer-active-kit">
      <div className="flex flex-wrap items-center gap-3">
        <div className="min-w-0 flex-1">
          <div className="text-[14px] font-bold">{`Active Kit Staged: ${activeKit.kitName}`}</div>
          <div className="text-[11px] text-[#aab3b7]">{`${activeKit.samples.length} pads • ${activeKit.vibe}`}</div>
          <div className="text-[11px] text-[#89938c]">
            Polish individual sounds or polish all 16 pads in 1 click, then return to the kit or send directly to be built with artwork and to MPC.
          </div>
        </div>
        <div className="flex flex-wrap gap-1.5">
          <button type="button" className={BUTTON} title="Return to your kit without losing changes" onClick={onReturnToKit}>
            Back to Kit
          </button>
          <button type="button" className={PRIMARY_BUTTON} title="Polish all 16 pads with selected DSP mastering in-place and re-generate MPC programs" disabled={kitPolishing} onClick={() => void delivery.polishKit()}>
            {kitPolishing ? <Loader2 size={14} className="animate-spin" /> : null} Polish All 16 Pads
          </button>
          <button type="button" className={BUTTON} title="Send polished samples back to the kit in Step 3" onClick={() => void delivery.sendBack()}>
            Send Polished Kit Back
          </button>
          <button type="button" className={BUTTON} title="Send this kit directly to Expansion Builder with artwork" onClick={() => onSendToExpansionBuilder(activeKit.kitDir)}>
            Build with Artwork
          </button>
          <button type="button" className={BUTTON} title="Send directly to MPC 3 Expansions folder" onClick={() => void delivery.installInMpc3()}>
            Direct to MPC
          </button>
        </div>
      </div>
    </section>
  );
}

// The module's title, its ways out, and the latest status line.
export function EnhancerHeader({
  hasKit,
  status,
  builderFolder,
  delivery,
  onReturnToKit,
  onSendToExpansionBuilder,
}: {
  hasKit: boolean;
  status: string | null;
  // The folder the expansion builder is sent: the staged kit's, the last render's or the batch's.
  builderFolder: string;
  delivery: EnhancerDelivery;
  onReturnToKit: () => void;
  onSendToExpansionBuilder: (path?: string) => void;
}) {
  return (
    <header className={CARD}>
      <div className="flex flex-wrap items-center gap-2">
        <h2 className="m-0 text-[16px] font-bold">Brightwell Enhancer</h2>
        <span className="rounded bg-blue-500/20 px-2 py-0.5 text-[10px] font-bold text-blue-300">Suite Module</span>
        <div className="ml-auto flex flex-wrap gap-1.5">
          {hasKit ? (
            <button type="button" className={BUTTON} onClick={onReturnToKit}>
              Back to Kit
            </button>
          ) : null}
          <button type="button" className={BUTTON} onClick={() => void delivery.sendBack()}>
            Send to Tessaloom
          </button>
          <button type="button" className={BUTTON} onClick={() => onSendToExpansionBuilder(builderFolder)}>
            Send to Expansion Builder
          </button>
          <button type="button" className={BUTTON} onClick={() => void delivery.installInMpc3()}>
            1-Click to MPC 3
          </button>
        </div>
      </div>
      <p className="m-0 mt-1 text-[11px] text-[#aab3b7]">
        Drag &amp; Drop drum samples from Finder • Multi-file selection • Resonance mud notching, transient punch, harmonic saturation &amp; loudness-matched mastering.
      </p>
      {status ? (
        <p className="m-0 mt-1 break-words text-[12px] font-semibold text-green-300" data-testid="enhancer-status">
          {status}
        </p>
      ) : null}
    </header>
  );
}

export function VibePresets({ vibes, vibe, onChoose }: { vibes: string[]; vibe: string; onChoose: (name: string) => void }) {
  return (
    <section className={CARD}>
      <div className="text-[12px] font-bold">Target Vibe Preset</div>
      <div className="mt-2 flex flex-wrap gap-1.5" data-testid="vibe-buttons">
        {vibes.map((name) => (
          <button
            key={name}
            type="button"
            aria-pressed={vibe === name}
            className={`rounded-md border px-2.5 py-1 text-[11px] font-semibold ${vibe === name ? "border-[#e6a176] bg-[#e6a176]/20 text-[#e6a176]" : "border-white/15 bg-white/5"}`}
            onClick={() => onChoose(name)}
          >
            {name}
          </button>
        ))}
      </div>
    </section>
  );
}
