import { useCallback, useEffect, useRef, useState, type DragEvent } from "react";
import { AlertCircle, Check, FolderOpen, Loader2, RefreshCw, Search, Trash2 } from "lucide-react";
import { requestConfirmation } from "../frame/notices";
import { libraryApi, type LibraryStats, type RecatalogStatus, type ScanPathItem } from "./libraryApi";
import { categoriesByCount, categoryTint, formatCount, formatDate, freshShare, scanPathFigures } from "./libraryRules";
import { FolderInspector } from "./FolderDetailsPanel";
import { TransientSlicer } from "./TransientSlicer";
import { DuplicateDetective } from "./DuplicateDetective";

interface Banner {
  kind: "ok" | "error";
  text: string;
}

interface RecatalogRecord {
  running: boolean;
  total: number;
  processed: number;
  reclassified: number;
  skipped_missing: number;
  cancelled: boolean;
  error: string | null;
}

function recatalogRecord(reply: RecatalogStatus): RecatalogRecord {
  return {
    running: reply.running ?? false,
    total: reply.total ?? 0,
    processed: reply.processed ?? 0,
    reclassified: reply.reclassified ?? 0,
    skipped_missing: reply.skipped_missing ?? 0,
    cancelled: reply.cancelled ?? false,
    error: reply.error ?? null,
  };
}

const BANNER_MS = 5_000;
const RECATALOG_POLL_MS = 2_000;

const card = "rounded-xl border border-white/10 bg-[#1b1612] p-4";
const button =
  "inline-flex items-center gap-1.5 rounded-md border border-white/15 bg-white/5 px-3 py-1.5 text-[12px] font-semibold text-[#f4f0e7] hover:bg-white/10 disabled:cursor-not-allowed disabled:opacity-50";
const primaryButton =
  "inline-flex items-center gap-1.5 rounded-md bg-[#e6a176] px-3 py-1.5 text-[12px] font-bold text-[#18130f] hover:bg-[#f0b48c] disabled:cursor-not-allowed disabled:opacity-50";

// The sound library page: figures, scan folders, scans, re-catalog, history and the library tools.
export function SoundLibraryView({ apiBaseUrl }: { apiBaseUrl: string }) {
  const [stats, setStats] = useState<LibraryStats | null>(null);
  const [loading, setLoading] = useState(true);
  const [adding, setAdding] = useState(false);
  const [rescanning, setRescanning] = useState(false);
  const [picking, setPicking] = useState(false);
  const [folderInput, setFolderInput] = useState("");
  const [banner, setBanner] = useState<Banner | null>(null);
  const [recatalog, setRecatalog] = useState<RecatalogRecord | null>(null);
  const [slicerOpen, setSlicerOpen] = useState(false);
  const [duplicatesOpen, setDuplicatesOpen] = useState(false);
  const [inspected, setInspected] = useState<string | null>(null);
  const [resumingPath, setResumingPath] = useState<string | null>(null);
  const pollTimer = useRef<number | null>(null);
  const bannerTimers = useRef<number[]>([]);

  // Each message replaces the shown one; each one's timer clears whatever is shown when it fires.
  const showBanner = useCallback((kind: Banner["kind"], text: string) => {
    setBanner({ kind, text });
    bannerTimers.current.push(window.setTimeout(() => setBanner(null), BANNER_MS));
  }, []);

  const loadStats = useCallback(async () => {
    try {
      const reply = await libraryApi.stats(apiBaseUrl);
      if (reply.ok && typeof reply.body === "object" && reply.body !== null) setStats(reply.body);
    } catch {
      // The figures stay as they were.
    } finally {
      setLoading(false);
    }
  }, [apiBaseUrl]);

  const stopPolling = useCallback(() => {
    if (pollTimer.current !== null) {
      window.clearInterval(pollTimer.current);
      pollTimer.current = null;
    }
  }, []);

  const pollRecatalog = useCallback(async () => {
    try {
      const reply = await libraryApi.recatalogStatus(apiBaseUrl);
      if (!reply.ok) return;
      const record = recatalogRecord(reply.body);
      setRecatalog(record);
      if (!record.running && pollTimer.current !== null) {
        stopPolling();
        if (record.total > 0) {
          showBanner("ok", `Re-catalog ${record.cancelled ? "stopped" : "complete"} — ${record.reclassified} sounds reclassified.`);
          void loadStats();
        }
      }
    } catch {
      // Polls fail silently.
    }
  }, [apiBaseUrl, loadStats, showBanner, stopPolling]);

  useEffect(() => {
    void loadStats();
    void pollRecatalog();
  }, [loadStats, pollRecatalog]);

  useEffect(() => {
    if (recatalog?.running && pollTimer.current === null) {
      pollTimer.current = window.setInterval(() => void pollRecatalog(), RECATALOG_POLL_MS);
    }
  }, [recatalog, pollRecatalog]);

  useEffect(
    () => () => {
      stopPolling();
      for (const timer of bannerTimers.current) window.clearTimeout(timer);
    },
    [stopPolling],
  );

  const addFolder = async (raw: string) => {
    const path = raw.trim();
    if (!path) return;
    setAdding(true);
    setBanner(null);
    try {
      const reply = await libraryApi.addPath(apiBaseUrl, path);
      if (reply.ok && reply.body.status !== "error") {
        showBanner("ok", `Added ${formatCount(reply.body.files_found)} sounds from ${path}`);
        setFolderInput("");
        void loadStats();
      } else {
        showBanner("error", reply.body.detail || "Failed to add path.");
      }
    } catch {
      showBanner("error", "Could not reach backend.");
    } finally {
      setAdding(false);
    }
  };

  const browse = async () => {
    setPicking(true);
    try {
      const reply = await libraryApi.pickFolder(apiBaseUrl);
      if (reply.body.status === "success" && reply.body.folder_path) {
        setFolderInput(reply.body.folder_path);
        await addFolder(reply.body.folder_path);
      }
    } catch {
      showBanner("error", "Folder picker failed.");
    } finally {
      setPicking(false);
    }
  };

  const onDrop = (event: DragEvent<HTMLElement>) => {
    event.preventDefault();
    const file = event.dataTransfer.files[0] as (File & { path?: string; webkitRelativePath?: string }) | undefined;
    const path = file?.path || file?.webkitRelativePath || "";
    if (!path) return;
    setFolderInput(path);
    void addFolder(path);
  };

  const removeFolder = async (path: string) => {
    try {
      await libraryApi.removePath(apiBaseUrl, path);
      void loadStats();
    } catch {
      showBanner("error", "Failed to remove path.");
    }
  };

  const resumeFolder = async (path: string) => {
    setResumingPath(path);
    try {
      const reply = await libraryApi.resumeScan(apiBaseUrl, path);
      if (reply.ok && reply.body.status === "ok") {
        showBanner("ok", reply.body.message || `Resumed scanning ${path}`);
        void loadStats();
      } else {
        showBanner("error", reply.body.detail || "Resume failed.");
      }
    } catch {
      showBanner("error", "Network error resuming scan.");
    } finally {
      setResumingPath(null);
    }
  };

  const rescanAll = async () => {
    setRescanning(true);
    try {
      const reply = await libraryApi.rescan(apiBaseUrl);
      showBanner("ok", `Rescan complete — ${reply.body.total_found ?? 0} sounds found, ${reply.body.pruned ?? 0} pruned.`);
      void loadStats();
    } catch {
      showBanner("error", "Rescan failed.");
    } finally {
      setRescanning(false);
    }
  };

  const startRecatalog = async () => {
    try {
      const reply = await libraryApi.recatalog(apiBaseUrl);
      if (reply.body.status === "started") {
        const queued = reply.body.queued ?? 0;
        showBanner("ok", `AI Re-Catalog started — listening to ${queued} ambiguous sounds.`);
        setRecatalog({ running: true, total: queued, processed: 0, reclassified: 0, skipped_missing: 0, cancelled: false, error: null });
      }
    } catch {
      showBanner("error", "Could not start re-catalog job.");
    }
  };

  const stopRecatalog = async () => {
    try {
      await libraryApi.recatalogCancel(apiBaseUrl);
    } catch {
      // The next poll tells how the run ended.
    }
  };

  const clearHistory = async () => {
    try {
      await libraryApi.clearHistory(apiBaseUrl);
      showBanner("ok", "Usage history cleared — all sounds are fresh again.");
      void loadStats();
    } catch {
      showBanner("error", "Failed to clear history.");
    }
  };

  const wipe = async () => {
    const confirmed = await requestConfirmation(
      "Wipe the whole library? This deletes all scanned sounds, folders and cached data. Your audio files on disk are not touched.",
      { confirmLabel: "Wipe library", danger: true },
    );
    if (!confirmed) return;
    try {
      await libraryApi.wipe(apiBaseUrl);
      showBanner("ok", "Library wiped successfully. Add a folder to start scanning again.");
      void loadStats();
    } catch {
      showBanner("error", "Failed to wipe library.");
    }
  };

  if (loading) {
    return (
      <div className="flex items-center justify-center py-16 text-[#aab3b7]" data-testid="library-loading">
        <Loader2 className="animate-spin" size={24} />
      </div>
    );
  }

  const total = stats?.total_sounds ?? 0;
  const fresh = freshShare(stats?.fresh_count, stats?.total_sounds);
  const categories = categoriesByCount(stats?.categories);
  const scanPaths = Array.isArray(stats?.scan_paths) ? stats.scan_paths : [];
  const recentKits = Array.isArray(stats?.recent_kits) ? stats.recent_kits : [];
  const busyHeading = adding
    ? `IMPORTING & SCANNING SOUNDS: ${folderInput.trim() || "Selected Folder"}`
    : rescanning
      ? "RE-SCANNING ALL REGISTERED PATHS..."
      : "OPENING SYSTEM FOLDER PICKER...";

  return (
    <div className="library-view flex flex-col gap-4 text-[#f4f0e7]" data-testid="library-view">
      {banner ? (
        <div
          role="status"
          data-testid="library-banner"
          data-kind={banner.kind}
          className={`flex items-center gap-2 rounded-lg border px-3 py-2 text-[13px] ${
            banner.kind === "ok" ? "border-green-500/40 bg-green-500/10 text-green-300" : "border-red-500/40 bg-red-500/10 text-red-300"
          }`}
        >
          {banner.kind === "ok" ? <Check size={16} /> : <AlertCircle size={16} />}
          <span className="min-w-0 break-words">{banner.text}</span>
        </div>
      ) : null}

      {adding || rescanning || picking ? (
        <section className={`${card} border-[#e6a176]/40`} data-testid="library-busy">
          <div className="flex flex-wrap items-center justify-between gap-2">
            <h3 className="m-0 min-w-0 break-all text-[13px] font-bold tracking-wide text-[#e6a176]">{busyHeading}</h3>
            <span className="rounded bg-[#e6a176]/20 px-2 py-0.5 text-[10px] font-bold text-[#e6a176]">DSP SCANNING</span>
          </div>
          <p className="m-0 mt-1 text-[12px] text-[#aab3b7]">
            Analyzing waveforms, transient attacks, fundamental pitches, and instrument classifications...
          </p>
          <div className="mt-2 h-1.5 overflow-hidden rounded bg-white/10">
            <div className="h-full w-1/3 animate-pulse rounded bg-[#e6a176]" />
          </div>
          <div className="mt-1 flex justify-between text-[10px] text-[#89938c]">
            <span>Recursively indexing audio files</span>
            <span>Storing acoustic fingerprints in SQLite</span>
          </div>
        </section>
      ) : null}

      <div className="grid grid-cols-2 gap-3 lg:grid-cols-4" data-testid="library-tiles">
        {(
          [
            ["Total Sounds", stats?.total_sounds],
            ["Fresh (unused)", stats?.fresh_count],
            ["Recently Used", stats?.recently_used_count],
            ["Kits Generated", stats?.kits_generated],
          ] as const
        ).map(([label, value]) => (
          <div key={label} className={card} data-tile={label}>
            <div className="text-[11px] uppercase tracking-wide text-[#89938c]">{label}</div>
            <div className="mt-1 text-[24px] font-bold" data-testid="tile-value">
              {formatCount(value)}
            </div>
          </div>
        ))}
      </div>

      {total > 0 ? (
        <section className={card} data-testid="fresh-pool">
          <div className="flex items-center justify-between gap-2 text-[12px]">
            <span className="font-semibold">Fresh pool available to LLM</span>
            <span className="font-bold text-green-300">{`${fresh}% fresh`}</span>
          </div>
          <div className="mt-2 h-2 overflow-hidden rounded bg-white/10">
            <div className="h-full rounded bg-green-400" style={{ width: `${fresh}%` }} />
          </div>
          <p className="m-0 mt-2 text-[11px] text-[#aab3b7]">
            Sounds used in the last 3 kits are excluded from the LLM pool — keeping every generation fresh.
            {fresh < 30 ? " Clear history to reset the pool." : ""}
          </p>
        </section>
      ) : null}

      {categories.length > 0 ? (
        <section className={card} data-testid="category-breakdown">
          <h3 className="m-0 text-[13px] font-bold">Category Breakdown</h3>
          <div className="mt-2 flex flex-wrap gap-2">
            {categories.map(([name, count]) => (
              <span key={name} data-category={name} className={`rounded-full border px-2.5 py-0.5 text-[11px] ${categoryTint(name)}`}>
                {name} <strong>{formatCount(count)}</strong>
              </span>
            ))}
          </div>
        </section>
      ) : null}

      {total > 0 ? (
        <section className={card} data-testid="recatalog-card">
          <div className="flex flex-wrap items-center justify-between gap-2">
            <h3 className="m-0 text-[14px] font-bold">Neural Acoustic Classifier &amp; Deep Re-Catalog</h3>
            <span className="rounded bg-purple-500/20 px-2 py-0.5 text-[10px] font-bold text-purple-300">NEURAL DSP</span>
          </div>
          <p className="m-0 mt-2 text-[12px] leading-relaxed text-[#aab3b7]">
            Unleash multi-band spectral decomposition across your sample crate. Never let mystery files (
            <span className="font-mono text-cyan-300">01.wav</span>, <span className="font-mono text-cyan-300">stem_take3.wav</span>,{" "}
            <span className="font-mono text-cyan-300">slice_04.wav</span>) languish as generic percussion. Our zero-latency acoustic AI
            listens to every waveform&apos;s physical sonic DNA—measuring sub-bass energy weight (&lt;120Hz), spectral centroid brightness,
            zero-crossing noise density, attack kurtosis, and transient crest factor. Instantly reclassifies and tags your entire library
            into precision-calibrated Kicks, 808s, Snares, Claps, Hi-Hats, Loops, and Textures with studio-grade taxonomy.
          </p>
          <div className="mt-3">
            {recatalog?.running ? (
              <button type="button" className={button} onClick={() => void stopRecatalog()}>
                Stop
              </button>
            ) : (
              <button type="button" className={primaryButton} onClick={() => void startRecatalog()}>
                Start Neural Re-Catalog
              </button>
            )}
          </div>
          {recatalog && (recatalog.running || recatalog.processed > 0) ? (
            <div className="mt-3 text-[12px]" data-testid="recatalog-progress">
              <div className="font-semibold">
                {recatalog.running ? "Listening & reclassifying waveform acoustics…" : recatalog.cancelled ? "Stopped" : "Neural Re-Catalog Complete"}
              </div>
              <div className="text-[#aab3b7]">
                {`${recatalog.processed} / ${recatalog.total} analyzed ·`} {`${recatalog.reclassified} reclassified`}
                {recatalog.skipped_missing > 0 ? ` · ${recatalog.skipped_missing} missing` : ""}
              </div>
              <div className="mt-1 h-1.5 overflow-hidden rounded bg-white/10">
                <div
                  className="h-full rounded bg-purple-400"
                  style={{ width: `${recatalog.total > 0 ? Math.round((recatalog.processed / recatalog.total) * 100) : 0}%` }}
                />
              </div>
              {recatalog.error ? <div className="mt-1 text-red-300">{`Job error: ${recatalog.error}`}</div> : null}
            </div>
          ) : null}
        </section>
      ) : null}

      <section className={card} data-testid="slicer-card">
        <div className="flex flex-wrap items-center justify-between gap-2">
          <h3 className="m-0 text-[14px] font-bold">Transient Surgical Slicer &amp; Zero-Phase Pitch Lock</h3>
          <span className="rounded bg-cyan-500/20 px-2 py-0.5 text-[10px] font-bold text-cyan-300">SURGICAL TRANSIENTS</span>
        </div>
        <p className="m-0 mt-2 text-[12px] leading-relaxed text-[#aab3b7]">
          Dissect drum loops, vintage vinyl breaks, and raw one-shots with sub-millisecond onset detection. Surgically single-out the
          hardest-hitting transient kick, whip-cracking snare, or sizzle hat with zero phase pre-ringing. Our harmonic engine instantly
          extracts fundamental pitch (f₀ autocorrelation), locks it to your project root key with zero artifacts, and flash-maps the tuned
          hit straight to any MPC pad (1-16) ready for finger-drumming dominance.
        </p>
        <button type="button" className={`${primaryButton} mt-3`} onClick={() => setSlicerOpen(true)}>
          Launch Transient Slicer &amp; Auto-Tuner
        </button>
      </section>

      <section className={card} data-testid="duplicates-card">
        <div className="flex flex-wrap items-center justify-between gap-2">
          <h3 className="m-0 text-[14px] font-bold">Acoustic Twin Neutralizer &amp; Sonic Re-Viber</h3>
          <span className="rounded bg-pink-500/20 px-2 py-0.5 text-[10px] font-bold text-pink-300">7D FINGERPRINT</span>
        </div>
        <p className="m-0 mt-2 text-[12px] leading-relaxed text-[#aab3b7]">
          Hunt down byte-for-byte clones and acoustic twin samples hiding across your drives using 7-dimensional perceptual spectral
          fingerprinting. Instead of wasting drive space with redundant hits, morph identical twins into fresh sonic flavors: bake them
          through Vintage 12-Bit grit, saturate with cassette tape warmth, pitch-drop for heavy sub rumble, or sculpt resonant punch so no
          two samples in your vault ever sound alike.
        </p>
        <button type="button" className={`${primaryButton} mt-3`} onClick={() => setDuplicatesOpen(true)}>
          Scan Duplicates &amp; Re-Vibe
        </button>
      </section>

      <section className={card} data-testid="add-folder" onDragOver={(event) => event.preventDefault()} onDrop={onDrop}>
        <h3 className="m-0 text-[14px] font-bold">Add Sound Folder</h3>
        <p className="m-0 mt-1 text-[12px] text-[#aab3b7]">
          Point to or drag &amp; drop any folder of .wav/.aif/.mp3 files. The library recursively scans, analyzes acoustic fingerprints,
          and indexes every sound into SQLite.
        </p>
        <div className="mt-3 flex flex-wrap gap-2">
          <input
            className="min-w-[12rem] flex-1 rounded-md border border-white/15 bg-black/30 px-3 py-1.5 text-[12px] text-[#f4f0e7]"
            placeholder="/Users/you/Samples/Drums (or drop folder here)"
            value={folderInput}
            data-testid="folder-input"
            onChange={(event) => setFolderInput(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") void addFolder(folderInput);
            }}
          />
          <button type="button" className={button} disabled={picking || adding} onClick={() => void browse()}>
            <FolderOpen size={14} /> {picking ? "Opening…" : "Browse"}
          </button>
          <button type="button" className={primaryButton} disabled={adding || folderInput.trim() === ""} onClick={() => void addFolder(folderInput)}>
            {adding ? "Scanning…" : "Add & Scan"}
          </button>
        </div>
      </section>

      {scanPaths.length > 0 ? (
        <section className={card} data-testid="registered-paths">
          <div className="flex items-center justify-between gap-2">
            <h3 className="m-0 text-[14px] font-bold">Registered Paths</h3>
            <button type="button" className={button} disabled={rescanning} onClick={() => void rescanAll()}>
              <RefreshCw size={14} /> {rescanning ? "Re-scanning…" : "Rescan All"}
            </button>
          </div>
          <ul className="m-0 mt-2 flex list-none flex-col gap-2 p-0">
            {scanPaths.map((item) => (
              <ScanPathRow
                key={item.path}
                item={item}
                resuming={resumingPath === item.path}
                onResume={() => void resumeFolder(item.path)}
                onInspect={() => setInspected(item.path)}
                onRemove={() => void removeFolder(item.path)}
              />
            ))}
          </ul>
        </section>
      ) : null}

      {recentKits.length > 0 ? (
        <section className={card} data-testid="recent-kits">
          <h3 className="m-0 text-[14px] font-bold">Recent Kits</h3>
          <ol className="m-0 mt-2 flex list-none flex-col gap-1 p-0 text-[12px]">
            {recentKits.map((kit, index) => (
              <li key={`${index}:${kit.kit_name}`} className="flex flex-wrap items-center gap-2">
                <span className="text-[#89938c]">{index + 1}</span>
                <span className="font-semibold">{kit.kit_name}</span>
                {kit.vibe ? <span className="text-[#aab3b7]">{`"${kit.vibe}"`}</span> : null}
                <span className="ml-auto text-[#89938c]">{formatDate(kit.created_at)}</span>
              </li>
            ))}
          </ol>
        </section>
      ) : null}

      <section className={card} data-testid="reset-card">
        <h3 className="m-0 text-[14px] font-bold">Reset &amp; Clear</h3>
        <p className="m-0 mt-1 text-[12px] leading-relaxed text-[#aab3b7]">
          <strong>Clear Usage History:</strong> Makes every sound &quot;fresh&quot; again for the LLM, so recently used sounds can be picked
          in new kits.
          <br />
          <strong>Wipe Entire Library:</strong> Completely deletes the database and classifications. Use this if you want to rescan
          everything from scratch.
        </p>
        <div className="mt-3 flex flex-wrap gap-2">
          <button type="button" className={button} onClick={() => void clearHistory()}>
            Clear Usage History
          </button>
          <button type="button" className={`${button} border-red-500/40 text-red-300`} onClick={() => void wipe()}>
            <Trash2 size={14} /> Wipe Entire Library
          </button>
        </div>
      </section>

      {inspected !== null ? (
        <FolderInspector
          key={inspected}
          isOpen
          folderPath={inspected}
          apiBaseUrl={apiBaseUrl}
          onClose={() => setInspected(null)}
          onResumed={() => void loadStats()}
        />
      ) : null}
      <TransientSlicer
        isOpen={slicerOpen}
        apiBaseUrl={apiBaseUrl}
        onClose={() => {
          setSlicerOpen(false);
          void loadStats();
        }}
        onPlaceOnPad={() => {
          showBanner("ok", "Transient extracted, tuned, and indexed into your library!");
          void loadStats();
        }}
      />
      <DuplicateDetective
        isOpen={duplicatesOpen}
        apiBaseUrl={apiBaseUrl}
        mode="library"
        onClose={() => setDuplicatesOpen(false)}
        onLibraryRefreshed={() => void loadStats()}
      />
    </div>
  );
}

function ScanPathRow({
  item,
  resuming,
  onResume,
  onInspect,
  onRemove,
}: {
  item: ScanPathItem;
  resuming: boolean;
  onResume: () => void;
  onInspect: () => void;
  onRemove: () => void;
}) {
  const figures = scanPathFigures(item);
  const badge =
    item.online === false
      ? "Offline Drive"
      : figures.complete
        ? `✓ 100% Verified (${formatCount(item.files_found)} sounds)`
        : `Checkpoint: ${figures.done}/${figures.total} (${figures.percent}%)`;
  return (
    <li className="rounded-lg border border-white/10 bg-black/20 p-3" data-testid="scan-path-row" data-path={item.path}>
      <div className="flex flex-wrap items-center gap-2">
        <span className="min-w-0 flex-1 break-all font-mono text-[12px]">{item.path}</span>
        <span
          data-testid="scan-path-badge"
          className={`rounded px-2 py-0.5 text-[10px] font-bold ${
            item.online === false ? "bg-red-500/20 text-red-300" : figures.complete ? "bg-green-500/20 text-green-300" : "bg-amber-500/20 text-amber-300"
          }`}
        >
          {badge}
        </span>
      </div>
      <div className="mt-1 flex flex-wrap items-center gap-2 text-[11px] text-[#89938c]">
        <span>{`${formatCount(item.files_found)} sounds indexed`}</span>
        <span>·</span>
        <span>{`Scanned: ${formatDate(item.last_scanned_at)}`}</span>
        {!figures.complete ? <span className="text-amber-300">Resumable checkpoint ready</span> : null}
      </div>
      <div className="mt-2 flex flex-wrap gap-2">
        {!figures.complete ? (
          <button type="button" className={button} title="Resume scan from checkpoint" disabled={resuming} onClick={onResume}>
            {resuming ? <Loader2 className="animate-spin" size={14} /> : <RefreshCw size={14} />} Resume Scan
          </button>
        ) : null}
        <button type="button" className={button} title="Inspect musical keys, acoustic tags, pitch, and markers" onClick={onInspect}>
          <Search size={14} /> Inspect Tags &amp; Markers
        </button>
        <button type="button" className={button} title="Remove path" aria-label="Remove path" onClick={onRemove}>
          <Trash2 size={14} />
        </button>
      </div>
    </li>
  );
}

export { SoundLibraryView as LibraryView };
