import { useState } from "react";
import { useLatest } from "../frame/useLatest";
import { Loader2, Package, Send, Sparkles, X } from "lucide-react";
import type { ActiveKit } from "../frame/types";
import { DriveSyncBox } from "../packaging/DriveSyncBox";
import { kitPaths, type GeneratedKit } from "./generation";
import {
  DEFAULT_POLISH_VIBE,
  POLISH_VIBES,
  STATUS_FAILURE_MS,
  STATUS_PARTIAL_MS,
  STATUS_SUCCESS_MS,
  applyPolishReply,
  builderHandoffRecord,
  enhancerHandoffKit,
  enhancerHandoffRecord,
  isPartialPolish,
  kitNameOrDefault,
  polishFailureText,
  polishRequestBody,
  polishResultText,
  polishUnreachableText,
} from "./finishing";
import { finishingApi } from "./finishingApi";
import { reloadPadSounds, type FinishingStatus } from "./finishingState";

export interface FinishingPanelProps {
  apiBaseUrl: string;
  kit: GeneratedKit;
  directionText: string;
  status: FinishingStatus;
  onKitChange: (update: (current: GeneratedKit | null) => GeneratedKit | null) => void;
  onHandoffToEnhancer: (kit: ActiveKit) => void;
  onHandoffToBuilder: (folder: string, kitName: string) => void;
}

const CARD = "flex min-w-0 flex-col gap-2 rounded-lg border border-[#39434a] bg-[#20272b] p-3";
const CARD_BUTTON =
  "mt-auto inline-flex items-center justify-center gap-1.5 rounded-md border px-2.5 py-1.5 text-[11px] font-semibold disabled:cursor-not-allowed disabled:opacity-45";

// Polishing the kit in place, handing it to the sample enhancer or the expansion builder, and
// copying it to a removable drive.
export function FinishingPanel({ apiBaseUrl, kit, directionText, status, onKitChange, onHandoffToEnhancer, onHandoffToBuilder }: FinishingPanelProps) {
  const [polishing, setPolishing] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [vibe, setVibe] = useState<string>(DEFAULT_POLISH_VIBE);
  const [strictMonoSub, setStrictMonoSub] = useState(true);
  const kitRef = useLatest(kit);

  const pads = kit.selected_samples ?? [];
  const padCount = pads.length || 16;
  const kitFolder = kit.output_dir || "";

  const polish = async () => {
    const current = kitRef.current;
    if (!current.output_dir || !current.selected_samples?.length) return;
    const chosen = vibe;
    setPolishing(true);
    try {
      const { ok, body } = await finishingApi.polishKit(apiBaseUrl, polishRequestBody(current, chosen, strictMonoSub));
      if (ok && body.status === "success") {
        const sent = current.selected_samples;
        onKitChange((latest) => (latest ? applyPolishReply(latest, body, chosen, sent) : latest));
        reloadPadSounds(kitPaths(applyPolishReply(current, body, chosen, sent)));
        setDialogOpen(false);
        status.show(polishResultText(body, chosen, sent.length), isPartialPolish(body, sent.length) ? STATUS_PARTIAL_MS : STATUS_SUCCESS_MS);
      } else {
        status.show(polishFailureText(body.message), STATUS_FAILURE_MS);
      }
    } catch (error) {
      status.show(polishUnreachableText(error), STATUS_FAILURE_MS);
    } finally {
      setPolishing(false);
    }
  };

  const handOffToEnhancer = async () => {
    const current = kitRef.current;
    if (!current.selected_samples?.length || !current.output_dir) return;
    try {
      await finishingApi.sendHandoff(apiBaseUrl, enhancerHandoffRecord(current, directionText));
    } catch (error) {
      console.warn("Handoff bus notification non-fatal:", error);
    }
    onHandoffToEnhancer(enhancerHandoffKit(current, directionText));
  };

  const handOffToBuilder = async () => {
    const current = kitRef.current;
    if (!current.output_dir) return;
    const name = kitNameOrDefault(current);
    try {
      await finishingApi.sendHandoff(apiBaseUrl, builderHandoffRecord(current.output_dir, name));
    } catch (error) {
      console.warn("Handoff bus notification non-fatal:", error);
    }
    onHandoffToBuilder(current.output_dir, name);
  };

  return (
    <section className="rounded-xl border border-[#2b3338] bg-[#1b2024] p-4" data-testid="kit-finishing">
      <div className="flex flex-wrap items-center gap-2">
        <h3 className="m-0 text-[13px] font-bold text-[#f4f0e7]">Suite Handoff &amp; Sound Finishing</h3>
        {kit.is_polished ? (
          <span className="rounded bg-[#76c7a2]/15 px-1.5 py-0.5 text-[10px] font-semibold text-[#76c7a2]" data-testid="polished-badge">
            {`✨ Polished (${kit.polished_vibe || "DSP Mastered"})`}
          </span>
        ) : null}
      </div>
      <p className="m-0 mt-1 text-[11px] text-[#89938c]">
        Each suite has a job: polish samples in-place, hand off to deep audio mastering, or hand off to package an MPC Live 3 collection.
      </p>
      <div className="mt-3 grid gap-2 md:grid-cols-3">
        <div className={CARD}>
          <strong className="flex items-center gap-1.5 text-[12px] text-[#f4f0e7]">
            <Sparkles className="h-3.5 w-3.5 text-[#f2c14e]" aria-hidden="true" /> Polish Samples In-Place
          </strong>
          <span className="text-[10px] leading-snug text-[#aab3b7]">
            Polish all 16 drum samples right here on the page with resonance mud notching, transient punch, and 120Hz mono sub guard.
          </span>
          <button
            type="button"
            disabled={polishing}
            onClick={() => setDialogOpen(true)}
            className={`${CARD_BUTTON} border-[#f2c14e]/60 bg-[#f2c14e]/15 text-[#f2c14e]`}
          >
            {kit.is_polished ? "Re-Polish In-Place" : "Polish Samples In-Place"}
          </button>
        </div>
        <div className={CARD}>
          <strong className="flex items-center gap-1.5 text-[12px] text-[#f4f0e7]">
            <Send className="h-3.5 w-3.5 text-[#69a8f5]" aria-hidden="true" /> Hand Off to Polish Suite
          </strong>
          <span className="text-[10px] leading-snug text-[#aab3b7]">
            Hand off kit to the surgical Sample Enhancer suite. Once polished, send it back directly to update your pads.
          </span>
          <button type="button" onClick={() => void handOffToEnhancer()} className={`${CARD_BUTTON} border-[#69a8f5]/60 bg-[#69a8f5]/10 text-[#69a8f5]`}>
            Hand Off to Enhancer Suite
          </button>
        </div>
        <div className={CARD}>
          <strong className="flex items-center gap-1.5 text-[12px] text-[#f4f0e7]">
            <Package className="h-3.5 w-3.5 text-[#76c7a2]" aria-hidden="true" /> Package a Collection
          </strong>
          <span className="text-[10px] leading-snug text-[#aab3b7]">
            Hand off to Quarryline Builder to package into a standalone expansion collection with artwork and browser tagging.
          </span>
          <button type="button" onClick={() => void handOffToBuilder()} className={`${CARD_BUTTON} border-[#76c7a2]/60 bg-[#76c7a2]/10 text-[#76c7a2]`}>
            Hand Off to Package Collection
          </button>
        </div>
      </div>
      {kitFolder ? <DriveSyncBox apiBaseUrl={apiBaseUrl} kitFolder={kitFolder} kitName={kit.kit_name || "My_MPC_Kit"} className="mt-3" /> : null}

      {dialogOpen ? (
        <div className="fixed inset-0 z-40 flex items-center justify-center bg-black/60 p-4" onClick={() => setDialogOpen(false)}>
          <div
            role="dialog"
            aria-modal="true"
            aria-label="Polish Samples In-Place"
            className="relative max-h-[calc(100vh-32px)] w-full max-w-[560px] overflow-y-auto rounded-xl border border-[#2b3338] bg-[#161b1e] p-5 text-[#d9d5cc] shadow-2xl"
            onClick={(event) => event.stopPropagation()}
          >
            <button
              type="button"
              aria-label="Close"
              onClick={() => setDialogOpen(false)}
              className="absolute right-3 top-3 inline-flex h-7 w-7 items-center justify-center rounded-md border border-[#39434a] bg-transparent text-[#d9d5cc]"
            >
              <X className="h-3.5 w-3.5" aria-hidden="true" />
            </button>
            <h3 className="m-0 pr-8 text-[15px] font-bold text-[#f4f0e7]">Polish Samples In-Place</h3>
            <p className="m-0 mt-0.5 text-[11px] text-[#89938c]">Apply studio DSP mastering directly to kit pads</p>
            <p className="m-0 mt-4 text-[11px] font-bold uppercase tracking-wider text-[#aab3b7]">Select Mastering Vibe Preset</p>
            <div className="mt-2 grid grid-cols-2 gap-1.5" role="group" aria-label="Select Mastering Vibe Preset">
              {POLISH_VIBES.map((name) => (
                <button
                  key={name}
                  type="button"
                  aria-pressed={vibe === name}
                  onClick={() => setVibe(name)}
                  className={`rounded-md border px-2 py-1.5 text-left text-[11px] ${vibe === name ? "border-[#f2c14e] bg-[#f2c14e]/15 text-[#f2c14e]" : "border-[#39434a] bg-[#20272b] text-[#d9d5cc]"}`}
                >
                  {vibe === name ? `✓ ${name}` : name}
                </button>
              ))}
            </div>
            <label className="mt-4 flex items-start gap-2">
              <input type="checkbox" className="mt-0.5" checked={strictMonoSub} onChange={(event) => setStrictMonoSub(event.target.checked)} />
              <span>
                <span className="block text-[12px] font-semibold text-[#f4f0e7]">🛡️ Strict Mono Sub Guard (&lt;120 Hz)</span>
                <span className="block text-[10px] leading-snug text-[#89938c]">
                  Forces low-end frequencies to strict center mono to prevent stereo phase cancellation on MPC Live 3 hardware and club speaker
                  systems.
                </span>
              </span>
            </label>
            <p className="m-0 mt-4 break-all text-[11px] text-[#aab3b7]" data-testid="polish-target">
              {"Target: "}
              {kit.kit_name}
              {` (${padCount} sounds) • Output: `}
              {kitFolder}
            </p>
            <div className="mt-4 flex flex-wrap justify-end gap-2">
              <button type="button" onClick={() => setDialogOpen(false)} className="rounded-md border border-[#39434a] bg-transparent px-3 py-1.5 text-[12px] text-[#d9d5cc]">
                Cancel
              </button>
              <button
                type="button"
                disabled={polishing}
                onClick={() => void polish()}
                className="inline-flex items-center gap-1.5 rounded-md border border-[#f2c14e] bg-[#f2c14e] px-3 py-1.5 text-[12px] font-bold text-[#15191c] disabled:opacity-60"
              >
                {polishing ? <Loader2 className="h-3.5 w-3.5 animate-spin" aria-hidden="true" /> : <Sparkles className="h-3.5 w-3.5" aria-hidden="true" />}
                {polishing ? "Polishing 16 Sounds..." : `Polish ${padCount} Sounds Now`}
              </button>
            </div>
          </div>
        </div>
      ) : null}
    </section>
  );
}
