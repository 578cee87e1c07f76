import { useCallback, useEffect, useRef, useState } from "react";
import { ArrowDown, ArrowUp, Disc, Flame, Loader2, Pause, Play, Radio, Sliders, Sparkles, Trash2, X, Zap, type LucideIcon } from "lucide-react";
import { notify, notifyError, reportError } from "../frame/notices";
import { libraryApi } from "./libraryApi";
import {
  DEFAULT_TWEAK_VIBE,
  duplicateKey,
  kitScanSamples,
  matchLine,
  morphReplacement,
  padOf,
  swapReplacement,
  type DuplicateScanReport,
  type DuplicateSound,
  type KitPadRecord,
  type ReplacementRecord,
  type TweakMorphResult,
  type TweakVibe,
} from "./detectiveRules";
import { formatCount } from "./libraryRules";
import { useSinglePlayer } from "./useSinglePlayer";

export interface DuplicateDetectiveProps {
  isOpen: boolean;
  onClose: () => void;
  apiBaseUrl: string;
  mode?: "library" | "kit";
  kitSamples?: KitPadRecord[];
  onKitSampleReplaced?: (padIndex: number, replacement: ReplacementRecord) => void;
  onLibraryRefreshed?: () => void;
}

const VIBE_ICONS: Record<string, [LucideIcon, string]> = {
  Disc: [Disc, "text-purple-400"],
  Zap: [Zap, "text-amber-400"],
  Radio: [Radio, "text-emerald-400"],
  ArrowDown: [ArrowDown, "text-blue-400"],
  ArrowUp: [ArrowUp, "text-cyan-400"],
  Sliders: [Sliders, "text-neutral-400"],
  Sparkles: [Sparkles, "text-pink-400"],
  Flame: [Flame, "text-red-400"],
};

function VibeIcon({ name }: { name: string | undefined }) {
  const [Icon, tint] = VIBE_ICONS[name ?? ""] ?? [Sparkles, "text-purple-400"];
  return <Icon size={16} className={tint} aria-hidden="true" />;
}

const button =
  "inline-flex items-center gap-1.5 rounded-md border border-white/15 bg-white/5 px-2.5 py-1 text-[11px] font-semibold text-[#f4f0e7] hover:bg-white/10 disabled:cursor-not-allowed disabled:opacity-50";
const primaryButton =
  "inline-flex items-center gap-1.5 rounded-md bg-[#e6a176] px-3 py-1.5 text-[12px] font-bold text-[#18130f] hover:bg-[#f0b48c] disabled:cursor-not-allowed disabled:opacity-50";

// Finds duplicate sounds in the library or in a kit's pads and resolves each: morph, swap, remove, keep.
export function DuplicateDetective({
  isOpen,
  onClose,
  apiBaseUrl,
  mode = "library",
  kitSamples,
  onKitSampleReplaced,
  onLibraryRefreshed,
}: DuplicateDetectiveProps) {
  const [report, setReport] = useState<DuplicateScanReport | null>(null);
  const [vibes, setVibes] = useState<TweakVibe[]>([]);
  const [scanning, setScanning] = useState(false);
  const [chosenVibe, setChosenVibe] = useState<Record<string, string>>({});
  const [morphing, setMorphing] = useState<Record<string, boolean>>({});
  const [morphs, setMorphs] = useState<Record<string, TweakMorphResult>>({});
  const [resolutions, setResolutions] = useState<Record<string, string>>({});
  const player = useSinglePlayer(apiBaseUrl);

  // The vibe list is asked for once the dialog is first shown (it renders nothing before).
  const vibesAsked = useRef<string | null>(null);
  useEffect(() => {
    if (!isOpen || vibesAsked.current === apiBaseUrl) return;
    vibesAsked.current = apiBaseUrl;
    libraryApi
      .tweakVibes(apiBaseUrl)
      .then((reply) => {
        if (reply.body.status === "ok" && Array.isArray(reply.body.vibes)) setVibes(reply.body.vibes);
      })
      .catch((error: unknown) => console.error(error));
  }, [apiBaseUrl, isOpen]);

  // A scan starts afresh: no morphs, no resolutions.
  const beginScan = () => {
    setScanning(true);
    setMorphs({});
    setResolutions({});
  };

  const runScan = useCallback(
    () =>
      (async () => {
        const useKit = mode === "kit" && (kitSamples?.length ?? 0) > 0;
        const reply = useKit
          ? await libraryApi.scanKitDuplicates(apiBaseUrl, kitScanSamples(kitSamples ?? []))
          : await libraryApi.scanLibraryDuplicates(apiBaseUrl);
        // A failed scan (an unreadable library answers "error") keeps the previous answer.
        if (reply.ok && reply.body.status !== "error" && Array.isArray(reply.body.groups)) setReport(reply.body);
        else console.error("Duplicate scan failed", reply.body);
      })()
        .catch((error: unknown) => console.error(error))
        .finally(() => setScanning(false)),
    [apiBaseUrl, kitSamples, mode],
  );

  // A scan belongs to opening the dialog; "Re-scan" asks again.
  const [scannedOpening, setScannedOpening] = useState(false);
  if (isOpen !== scannedOpening) {
    setScannedOpening(isOpen);
    if (isOpen) beginScan();
  }
  useEffect(() => {
    if (isOpen) void runScan();
    // Only an opening scans; the kit or mode changing while open does not.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isOpen]);

  const { stop } = player;
  useEffect(() => {
    if (!isOpen) stop();
  }, [isOpen, stop]);

  if (!isOpen) return null;

  const close = () => {
    stop();
    onClose();
  };

  const tweak = async (sound: DuplicateSound, vibe?: string) => {
    const key = duplicateKey(sound);
    const chosen = vibe ?? chosenVibe[key] ?? DEFAULT_TWEAK_VIBE;
    setMorphing((state) => ({ ...state, [key]: true }));
    try {
      const reply = await libraryApi.tweakMorph(apiBaseUrl, sound.filepath, chosen, padOf(sound));
      if (reply.body.status === "ok") {
        setMorphs((state) => ({ ...state, [key]: reply.body }));
        player.play(reply.body.output_path);
      } else {
        console.error("Tweak failed", reply.body);
      }
    } catch (error) {
      console.error(error);
    } finally {
      setMorphing((state) => ({ ...state, [key]: false }));
    }
  };

  const resolve = (sound: DuplicateSound, text: string) => setResolutions((state) => ({ ...state, [duplicateKey(sound)]: text }));

  const applyMorph = (sound: DuplicateSound) => {
    const morph = morphs[duplicateKey(sound)];
    if (!morph) return;
    const pad = padOf(sound);
    if (pad !== undefined && onKitSampleReplaced) onKitSampleReplaced(pad, morphReplacement(sound, pad, morph));
    resolve(sound, `Morphed into ${morph.tweak_vibe}`);
    onLibraryRefreshed?.();
  };

  const swap = async (original: DuplicateSound, sound: DuplicateSound) => {
    const pad = padOf(sound);
    try {
      const reply = await libraryApi.resolveDuplicate(apiBaseUrl, {
        action: "swap",
        original_path: original.filepath,
        duplicate_path: sound.filepath,
        ...(pad !== undefined ? { target_pad: pad } : {}),
      });
      const replacement = reply.body.replacement;
      if (reply.body.status === "ok" && replacement) {
        if (pad !== undefined && onKitSampleReplaced) onKitSampleReplaced(pad, swapReplacement(sound, pad, replacement));
        resolve(sound, `Swapped with ${replacement.filename}`);
        player.play(replacement.filepath);
      } else {
        notify("warning", "Couldn't swap that sound", reply.body.detail || "No alternative sound found in this category.");
      }
    } catch (error) {
      reportError("Couldn't swap that sound", error);
    }
  };

  const remove = async (sound: DuplicateSound) => {
    try {
      const reply = await libraryApi.resolveDuplicate(apiBaseUrl, { action: "delete", original_path: sound.filepath, duplicate_path: sound.filepath });
      if (reply.body.status === "ok") {
        resolve(sound, "Removed from library database");
        onLibraryRefreshed?.();
      } else {
        notifyError("Couldn't remove the duplicate", reply.body.detail || reply.body.message || "The library did not confirm the removal.");
      }
    } catch (error) {
      reportError("Couldn't remove the duplicate", error);
    }
  };

  const groups = report?.groups ?? [];
  const found = report?.total_duplicates_found ?? 0;

  const playButton = (path: string, title: string) => (
    <button type="button" className={button} title={title} aria-label={title} onClick={() => player.toggle(path)}>
      {player.playingPath === path ? <Pause size={12} /> : <Play size={12} />}
    </button>
  );

  return (
    <div className="fixed inset-0 z-[300] flex bg-black/70 p-3" role="dialog" aria-modal="true" aria-label="Duplicate Sound Detective & Re-Viber" data-testid="duplicate-detective">
      <div className="flex min-h-0 w-full flex-col overflow-hidden rounded-xl border border-white/10 bg-[#15110e] text-[#f4f0e7]">
        <header className="flex flex-wrap items-start gap-3 border-b border-white/10 p-4">
          <div className="min-w-0 flex-1">
            <div className="flex flex-wrap items-center gap-2">
              <h2 className="m-0 text-[16px] font-bold">Duplicate Sound Detective &amp; Re-Viber</h2>
              <span className="rounded bg-pink-500/20 px-2 py-0.5 text-[10px] font-bold text-pink-300" data-testid="detective-badge">
                {mode === "kit" ? "KIT PAD AUDIT" : "LIBRARY AUDIT"}
              </span>
            </div>
            <p className="m-0 mt-1 text-[11px] text-[#aab3b7]">
              Detects identical files and acoustic twins, grouping them and letting you tweak duplicates into distinct new vibes
            </p>
          </div>
          <button
            type="button"
            className={button}
            disabled={scanning}
            onClick={() => {
              beginScan();
              void runScan();
            }}
          >
            {scanning ? "Scanning..." : "Re-scan"}
          </button>
          <button type="button" className={button} aria-label="Close" onClick={close}>
            <X size={14} />
          </button>
        </header>

        <div className="min-h-0 flex-1 overflow-y-auto p-4 custom-scrollbar">
          {report ? (
            <div className="grid grid-cols-3 gap-2" data-testid="detective-tiles">
              {(
                [
                  ["Samples Scanned", report.total_scanned],
                  ["Duplicate Groups", report.duplicate_groups_count],
                  ["Redundant Copies", report.total_duplicates_found],
                ] as const
              ).map(([label, value]) => (
                <div key={label} className="rounded-md border border-white/10 bg-black/20 p-2">
                  <div className="text-[10px] uppercase text-[#89938c]">{label}</div>
                  <div className="text-[18px] font-bold">{formatCount(value)}</div>
                </div>
              ))}
            </div>
          ) : null}

          {scanning ? (
            <p className="mt-3 flex items-center gap-2 text-[12px] text-[#aab3b7]">
              <Loader2 size={14} className="animate-spin" /> Acoustically comparing waveforms, spectral brightness, notes, and file hashes...
            </p>
          ) : report && groups.length === 0 ? (
            <div className="mt-6 text-center">
              <p className="m-0 text-[14px] font-bold text-green-300">Zero Duplicate Sounds Detected!</p>
              <p className="m-0 mt-1 text-[12px] text-[#aab3b7]">
                {`Every sound ${mode === "kit" ? "in your active kit" : "in your library"} is completely unique with distinct acoustic timbre and frequency footprint.`}
              </p>
            </div>
          ) : null}

          {groups.map((group, groupIndex) => (
            <section key={`${group.group_id}`} className="mt-4 rounded-lg border border-white/10 bg-black/20 p-3" data-testid="duplicate-group">
              <div className="flex flex-wrap items-center gap-2 text-[12px]">
                <span className="rounded bg-white/10 px-1.5 font-bold">{groupIndex + 1}</span>
                <span className="font-bold">{`Duplicate Group (${group.duplicates.length + 1} sounds)`}</span>
                <span className="rounded bg-white/10 px-1.5 text-[10px]">{group.original.category}</span>
                <span className="ml-auto text-[11px] text-[#e6a176]" data-testid="match-line">
                  {matchLine(group)}
                </span>
              </div>

              <div className="mt-2 flex flex-wrap items-center gap-2 rounded-md border border-green-500/20 bg-green-500/5 p-2 text-[12px]">
                {playButton(group.original.filepath, "Audition Original")}
                <span className="rounded bg-green-500/20 px-1.5 text-[10px] font-bold text-green-300">
                  {padOf(group.original) !== undefined ? `PAD ${(padOf(group.original) ?? 0) + 1} • ORIGINAL` : "PRIMARY / KEEP"}
                </span>
                <div className="min-w-0 flex-1">
                  <div className="break-all font-semibold">{group.original.filename}</div>
                  <div className="break-all text-[10px] text-[#89938c]">{group.original.filepath}</div>
                </div>
                <span className="text-[10px] text-[#aab3b7]">{`${Math.round((group.original.duration ?? 0) * 1000)}ms • Note: ${group.original.note || "—"}`}</span>
                <span className="text-[10px] text-[#aab3b7]">{`${Math.round(group.original.brightness ?? 0)} Hz`}</span>
              </div>

              {group.duplicates.map((sound) => {
                const key = duplicateKey(sound);
                const resolution = resolutions[key];
                const morph = morphs[key];
                const chosen = chosenVibe[key] ?? DEFAULT_TWEAK_VIBE;
                const chosenInfo = vibes.find((vibe) => vibe.id === chosen);
                const pad = padOf(sound);
                return (
                  <div key={key} className="mt-2 rounded-md border border-amber-500/20 bg-amber-500/5 p-2 text-[12px]" data-testid="duplicate-row" data-path={sound.filepath}>
                    <div className="flex flex-wrap items-center gap-2">
                      {playButton(sound.filepath, "Audition Duplicate")}
                      <span className="rounded bg-amber-500/20 px-1.5 text-[10px] font-bold text-amber-300">
                        {pad !== undefined ? `PAD ${pad + 1} • DUPLICATE` : "DUPLICATE COPY"}
                      </span>
                      <div className="min-w-0 flex-1">
                        <div className="break-all font-semibold">{sound.filename}</div>
                        <div className="break-all text-[10px] text-[#89938c]">{sound.filepath}</div>
                      </div>
                      {resolution ? (
                        <span className="font-bold text-green-300" data-testid="resolution">
                          {resolution}
                        </span>
                      ) : (
                        <div className="flex flex-wrap gap-1.5">
                          <button type="button" className={button} title="Replace with an unused fresh sound from your library" onClick={() => void swap(group.original, sound)}>
                            Swap Fresh
                          </button>
                          <button type="button" className={button} title="Remove duplicate from library" aria-label="Remove duplicate from library" onClick={() => void remove(sound)}>
                            <Trash2 size={12} />
                          </button>
                          <button type="button" className={button} onClick={() => resolve(sound, "Kept as-is")}>
                            Keep Both
                          </button>
                        </div>
                      )}
                    </div>
                    {!resolution ? (
                      <div className="mt-2 rounded-md border border-white/10 bg-black/20 p-2">
                        <div className="font-semibold">Solution: Tweak &amp; Re-Vibe (Make it Sound Different)</div>
                        <div className="text-[10px] text-[#aab3b7]">Applies studio DSP to transform into a distinct complementary layer</div>
                        <div className="mt-2 flex flex-wrap items-center gap-2">
                          <VibeIcon name={chosenInfo?.icon} />
                          <select
                            className="min-w-0 flex-1 rounded-md border border-white/15 bg-black/30 px-2 py-1 text-[11px] text-[#f4f0e7]"
                            value={chosen}
                            aria-label="Tweak vibe"
                            onChange={(event) => {
                              const value = event.target.value;
                              setChosenVibe((state) => ({ ...state, [key]: value }));
                              void tweak(sound, value);
                            }}
                          >
                            {vibes.map((vibe) => (
                              <option key={vibe.id} value={vibe.id}>{`${vibe.name} (${vibe.badge})`}</option>
                            ))}
                          </select>
                          <button type="button" className={primaryButton} disabled={morphing[key]} onClick={() => void tweak(sound)}>
                            {morphing[key] ? "Morphing DSP..." : "Tweak & Audition"}
                          </button>
                        </div>
                        {morph ? (
                          <div className="mt-2 flex flex-wrap items-center gap-2 rounded-md border border-purple-500/30 bg-purple-500/10 p-2" data-testid="morph-result">
                            {playButton(morph.output_path, "Audition Morphed Result")}
                            <span className="text-[10px] font-bold text-purple-300">NEW MORPHED VARIATION</span>
                            <div className="min-w-0 flex-1">
                              <div className="break-all font-semibold" data-testid="morph-filename">{morph.filename}</div>
                              <div className="text-[10px] text-[#aab3b7]">{morph.applied_notes}</div>
                            </div>
                            <button type="button" className={primaryButton} onClick={() => applyMorph(sound)}>
                              Apply &amp; Replace Duplicate
                            </button>
                          </div>
                        ) : null}
                      </div>
                    ) : null}
                  </div>
                );
              })}
            </section>
          ))}
        </div>

        <footer className="flex flex-wrap items-center justify-between gap-2 border-t border-white/10 p-3 text-[12px]">
          <span className="text-[#aab3b7]">{found > 0 ? `${found} redundant duplicate sounds discovered` : "All sounds unique"}</span>
          <button type="button" className={primaryButton} onClick={close}>
            Done
          </button>
        </footer>
      </div>
    </div>
  );
}
