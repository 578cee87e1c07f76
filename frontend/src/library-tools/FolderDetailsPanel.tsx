import { useCallback, useEffect, useMemo, useState } from "react";
import { Loader2, Pause, Play, RefreshCw, X } from "lucide-react";
import type { SampleInfo } from "../frame/types";
import { libraryApi, type ScanPathItem } from "./libraryApi";
import {
  PITCH_CLASSES,
  categoryCounts,
  categoryTint,
  filterSamples,
  folderFigures,
  formatCount,
  formatLength,
  keyCounts,
  lastPathElement,
  type SampleTypeFilter,
} from "./libraryRules";
import { useSinglePlayer } from "./useSinglePlayer";

export interface FolderInspectorProps {
  isOpen: boolean;
  onClose: () => void;
  folderPath: string;
  apiBaseUrl: string;
  onResumed?: () => void;
}

const chip = "rounded-md border px-2 py-1 text-[11px] font-semibold";
const button =
  "inline-flex items-center gap-1.5 rounded-md border border-white/15 bg-white/5 px-3 py-1.5 text-[12px] font-semibold text-[#f4f0e7] hover:bg-white/10 disabled:cursor-not-allowed disabled:opacity-50";

function scannedTime(text: string | null | undefined): string {
  if (!text) return "Recent";
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? "Recent" : date.toLocaleTimeString();
}

// The indexed samples of one scan folder with the key radar, the category chips, the filters,
// audition and the batch-wise resume of the folder's scan.
export function FolderInspector({ isOpen, onClose, folderPath, apiBaseUrl, onResumed }: FolderInspectorProps) {
  const [loading, setLoading] = useState(true);
  const [info, setInfo] = useState<ScanPathItem | null>(null);
  const [samples, setSamples] = useState<SampleInfo[]>([]);
  const [search, setSearch] = useState("");
  const [keyFilter, setKeyFilter] = useState<string | null>(null);
  const [categoryFilter, setCategoryFilter] = useState<string | null>(null);
  const [typeFilter, setTypeFilter] = useState<SampleTypeFilter>("all");
  const [resuming, setResuming] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const player = useSinglePlayer(apiBaseUrl);

  const fetchDetails = useCallback(
    () =>
      (async () => {
        const reply = await libraryApi.folderDetails(apiBaseUrl, folderPath, 1000);
        if (reply.ok) {
          setInfo(reply.body.folder_info ?? null);
          setSamples(Array.isArray(reply.body.samples) ? reply.body.samples : []);
        }
      })()
        .catch(() => setMessage("Failed to connect to library engine."))
        .finally(() => setLoading(false)),
    [apiBaseUrl, folderPath],
  );

  const load = () => {
    setLoading(true);
    return fetchDetails();
  };

  // Each opening, and another folder or engine address while open, loads the folder afresh.
  const detailsKey = isOpen && folderPath ? `${apiBaseUrl}\n${folderPath}` : null;
  const [detailsFor, setDetailsFor] = useState<string | null>(null);
  if (detailsKey !== detailsFor) {
    setDetailsFor(detailsKey);
    if (detailsKey !== null) {
      setMessage(null);
      setLoading(true);
    }
  }
  useEffect(() => {
    if (!isOpen || !folderPath) return;
    void fetchDetails();
  }, [isOpen, folderPath, fetchDetails]);

  const { stop } = player;
  useEffect(() => {
    if (!isOpen) stop();
  }, [isOpen, stop]);

  const close = () => {
    stop();
    onClose();
  };

  const resume = async () => {
    if (resuming || !folderPath) return;
    setResuming(true);
    setMessage("Scanning library batch and cataloging markers...");
    try {
      const reply = await libraryApi.resumeScan(apiBaseUrl, folderPath, 100);
      if (reply.ok && reply.body.status === "ok") {
        setMessage(reply.body.message ?? null);
        await load();
        onResumed?.();
      } else {
        setMessage(reply.body.detail || "Resume scan failed.");
      }
    } catch {
      setMessage("Resume scan network error.");
    } finally {
      setResuming(false);
    }
  };

  const figures = folderFigures(info, samples.length);
  const keys = useMemo(() => keyCounts(info, samples), [info, samples]);
  const categories = useMemo(() => categoryCounts(info, samples), [info, samples]);
  const shown = useMemo(
    () => filterSamples(samples, { search, key: keyFilter, category: categoryFilter, type: typeFilter }),
    [samples, search, keyFilter, categoryFilter, typeFilter],
  );
  const anyFilter = search !== "" || keyFilter !== null || categoryFilter !== null || typeFilter !== "all";

  if (!isOpen) return null;

  return (
    <div className="fixed inset-0 z-[300] flex bg-black/70 p-3" role="dialog" aria-modal="true" aria-label="Folder Acoustic Inspector & Checkpoint Vault" data-testid="folder-inspector">
      <div className="flex min-h-0 w-full flex-col overflow-hidden rounded-xl border border-white/10 bg-[#15110e] text-[#f4f0e7]">
        <header className="flex flex-wrap items-start gap-3 border-b border-white/10 p-4">
          <div className="min-w-0 flex-1">
            <div className="flex flex-wrap items-center gap-2">
              <h2 className="m-0 text-[16px] font-bold">Folder Acoustic Inspector &amp; Checkpoint Vault</h2>
              <span data-testid="inspector-badge" className={`rounded px-2 py-0.5 text-[10px] font-bold ${figures.complete ? "bg-green-500/20 text-green-300" : "bg-amber-500/20 text-amber-300"}`}>
                {figures.complete ? "Scan Complete (100% Marked)" : `Checkpoint: ${figures.done}/${figures.total}`}
              </span>
            </div>
            <div className="mt-1 break-all font-mono text-[11px] text-[#89938c]">{folderPath}</div>
          </div>
          <button type="button" className={button} disabled={resuming || figures.complete} onClick={() => void resume()}>
            {resuming ? <Loader2 size={14} className="animate-spin" /> : <RefreshCw size={14} />}
            {figures.complete ? "Re-Verify Checkpoint" : "Resume Scan"}
          </button>
          <button type="button" className={button} aria-label="Close" onClick={close}>
            <X size={14} />
          </button>
        </header>

        <div className="min-h-0 flex-1 overflow-y-auto p-4 custom-scrollbar">
          <div className="flex flex-wrap items-center gap-2 text-[11px] text-[#aab3b7]" data-testid="checkpoint-strip">
            <span className="font-semibold text-[#f4f0e7]">Checkpoint State:</span>
            <div className="h-1.5 w-32 overflow-hidden rounded bg-white/10">
              <div className="h-full rounded bg-green-400" style={{ width: `${figures.percent}%` }} />
            </div>
            <span>{`${figures.percent}%`}</span>
            <span>{`(${formatCount(figures.done)} / ${formatCount(figures.total)} files)`}</span>
            {info?.checkpoint_last_file ? <span>{`Last File: ${lastPathElement(info.checkpoint_last_file)}`}</span> : null}
            <span>{`Scanned: ${scannedTime(info?.last_scanned_at)}`}</span>
          </div>

          {message ? (
            <div className="mt-3 flex items-center gap-2 rounded-md border border-amber-500/40 bg-amber-500/10 px-3 py-2 text-[12px] text-amber-200" data-testid="inspector-message">
              <span className="min-w-0 flex-1 break-words">{message}</span>
              <button type="button" aria-label="Dismiss" className="text-amber-200" onClick={() => setMessage(null)}>
                <X size={12} />
              </button>
            </div>
          ) : null}

          <section className="mt-4">
            <h3 className="m-0 text-[13px] font-bold">Musical Key Radar (Chromatic Scale)</h3>
            <div className="mt-2 flex flex-wrap gap-1.5" data-testid="key-radar">
              {PITCH_CLASSES.map((key) => {
                const count = keys[key] ?? 0;
                const chosen = keyFilter === key;
                return (
                  <button
                    key={key}
                    type="button"
                    data-key={key}
                    aria-pressed={chosen}
                    className={`${chip} min-w-[3.2rem] ${chosen ? "border-[#e6a176] bg-[#e6a176]/20 text-[#e6a176]" : "border-white/15 bg-white/5"} ${count === 0 ? "opacity-40" : ""}`}
                    onClick={() => setKeyFilter(chosen ? null : key)}
                  >
                    {key} <span className="text-[#aab3b7]">{count}</span>
                  </button>
                );
              })}
              {keyFilter !== null ? (
                <button type="button" className={`${chip} border-white/15`} onClick={() => setKeyFilter(null)}>
                  Reset Key Filter
                </button>
              ) : null}
            </div>
          </section>

          <section className="mt-4">
            <h3 className="m-0 text-[13px] font-bold">Category Breakdown &amp; Filter</h3>
            <div className="mt-2 flex flex-wrap gap-1.5" data-testid="category-chips">
              {Object.entries(categories).map(([name, count]) => (
                <button
                  key={name}
                  type="button"
                  data-category={name}
                  aria-pressed={categoryFilter === name}
                  className={`${chip} ${categoryTint(name, true)} ${categoryFilter === name ? "ring-1 ring-white/60" : ""}`}
                  onClick={() => setCategoryFilter(categoryFilter === name ? null : name)}
                >
                  {name} {formatCount(count)}
                </button>
              ))}
              {categoryFilter !== null ? (
                <button type="button" className={`${chip} border-white/15`} onClick={() => setCategoryFilter(null)}>
                  Reset Category
                </button>
              ) : null}
            </div>
          </section>

          <div className="mt-4 flex flex-wrap items-center gap-2">
            <div className="relative min-w-[14rem] flex-1">
              <input
                className="w-full rounded-md border border-white/15 bg-black/30 px-3 py-1.5 pr-8 text-[12px] text-[#f4f0e7]"
                placeholder="Search sample name, key, tag, or envelope..."
                value={search}
                data-testid="inspector-search"
                onChange={(event) => setSearch(event.target.value)}
              />
              {search !== "" ? (
                <button type="button" aria-label="Clear search" className="absolute right-2 top-1.5 text-[#aab3b7]" onClick={() => setSearch("")}>
                  <X size={14} />
                </button>
              ) : null}
            </div>
            <div className="flex gap-1" role="group">
              {(
                [
                  ["all", "All Sounds"],
                  ["one_shot", "One-Shots"],
                  ["loop", "Loops"],
                ] as const
              ).map(([id, label]) => (
                <button
                  key={id}
                  type="button"
                  aria-pressed={typeFilter === id}
                  className={`${chip} ${typeFilter === id ? "border-[#e6a176] bg-[#e6a176]/20 text-[#e6a176]" : "border-white/15 bg-white/5"}`}
                  onClick={() => setTypeFilter(id)}
                >
                  {label}
                </button>
              ))}
            </div>
            {anyFilter ? (
              <button
                type="button"
                className={`${chip} border-white/15`}
                onClick={() => {
                  setSearch("");
                  setKeyFilter(null);
                  setCategoryFilter(null);
                  setTypeFilter("all");
                }}
              >
                Clear All Filters
              </button>
            ) : null}
            <span className="ml-auto text-[11px] text-[#aab3b7]" data-testid="showing-count">{`Showing ${shown.length} of ${samples.length}`}</span>
          </div>

          <div className="mt-3">
            {loading ? (
              <p className="text-[12px] text-[#aab3b7]">Reading sample acoustic markers from vault...</p>
            ) : shown.length === 0 ? (
              <div className="py-8 text-center">
                <p className="m-0 text-[13px] font-semibold">No samples match your active filters</p>
                <p className="m-0 mt-1 text-[12px] text-[#aab3b7]">Try clearing your key or category filter above.</p>
              </div>
            ) : (
              <div className="overflow-x-auto">
                <table className="w-full border-collapse text-left text-[12px]" data-testid="inspector-table">
                  <thead className="text-[10px] uppercase tracking-wide text-[#89938c]">
                    <tr>
                      {["Audition", "Sample / File Name", "Key & Pitch ($f_0$)", "Category", "Acoustic Tags & Markers", "Length", "Peak / RMS"].map((heading) => (
                        <th key={heading} className="border-b border-white/10 px-2 py-1.5 font-semibold">
                          {heading}
                        </th>
                      ))}
                    </tr>
                  </thead>
                  <tbody>
                    {shown.map((sample) => (
                      <SampleRow
                        key={sample.filepath}
                        sample={sample}
                        playing={player.playingPath === sample.filepath}
                        onToggle={() => player.toggle(sample.filepath)}
                      />
                    ))}
                  </tbody>
                </table>
              </div>
            )}
          </div>
        </div>

        <footer className="flex flex-wrap items-center justify-between gap-2 border-t border-white/10 p-3 text-[11px] text-[#89938c]">
          <span>Checkpoints &amp; Markers synced to SQLite database for instant retrieval</span>
          <button type="button" className={button} onClick={close}>
            Done
          </button>
        </footer>
      </div>
    </div>
  );
}

function SampleRow({ sample, playing, onToggle }: { sample: SampleInfo; playing: boolean; onToggle: () => void }) {
  const isLoop = sample.sample_type === "loop" || sample.category_heuristic === "Loop";
  const tags = sample.tags ?? [];
  return (
    <tr className="border-b border-white/5 align-top" data-testid="inspector-row" data-path={sample.filepath}>
      <td className="px-2 py-1.5">
        <button type="button" className={button} title={playing ? "Stop" : "Audition Sample"} aria-label={playing ? "Stop" : "Audition Sample"} onClick={onToggle}>
          {playing ? <Pause size={12} /> : <Play size={12} />}
        </button>
      </td>
      <td className="min-w-[11rem] px-2 py-1.5">
        <div className="flex items-center gap-1.5">
          <span className="break-all font-semibold">{sample.filename}</span>
          <span className="rounded bg-white/10 px-1 text-[9px] font-bold">{isLoop ? "LOOP" : "SHOT"}</span>
        </div>
        <div className="text-[10px] text-[#89938c]">
          {sample.bpm > 0 ? `${sample.bpm} BPM` : "One-Shot Hit"}
          {` · ${sample.sample_rate / 1000}kHz / ${sample.bit_depth}-bit`}
        </div>
      </td>
      <td className="px-2 py-1.5 whitespace-nowrap">
        <span className="rounded bg-[#e6a176]/15 px-1.5 py-0.5 font-bold text-[#e6a176]">{sample.note || "C"}</span>
        {(sample.pitch_hz ?? 0) > 0 ? <span className="ml-1 text-[10px] text-[#aab3b7]">{`(${(sample.pitch_hz ?? 0).toFixed(1)} Hz)`}</span> : null}
      </td>
      <td className="px-2 py-1.5">
        <span className={`rounded border px-1.5 py-0.5 text-[10px] ${categoryTint(sample.category_heuristic, true)}`}>{sample.category_heuristic}</span>
      </td>
      <td className="px-2 py-1.5">
        <div className="flex flex-wrap gap-1">
          {tags.length > 0
            ? tags.map((tag) => (
                <span key={tag} className="rounded bg-white/10 px-1.5 py-0.5 text-[10px]">
                  {tag}
                </span>
              ))
            : <span className="text-[10px] text-[#89938c]">Indexed</span>}
        </div>
      </td>
      <td className="px-2 py-1.5 whitespace-nowrap">{formatLength(sample.duration)}</td>
      <td className="px-2 py-1.5 whitespace-nowrap">
        <div>{`${sample.peak_db.toFixed(1)} dB`}</div>
        <div className="text-[#89938c]">{`${sample.rms_db.toFixed(1)} dB`}</div>
      </td>
    </tr>
  );
}
