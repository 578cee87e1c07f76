import { useCallback, useEffect, useRef, useState } from "react";
import { ArrowLeft, FolderOpen, FolderSearch, Loader2, Package, Square } from "lucide-react";
import { confirmTransfer } from "../frame/notices";
import { useSlotShown } from "../library-tools/useSlotShown";
import { BatchProducer, INITIAL_BATCH, type BatchState } from "./BatchProducer";
import { CoverArtworkPanel, INITIAL_ARTWORK, type ArtworkState } from "./CoverArtworkPanel";
import { DriveSyncBox } from "./DriveSyncBox";
import { buildStartBody, joinPath, kitsDetectedText, lastLogs } from "./builderRules";
import { packagingApi, type BuildProgress, type Genre, type ScanReply } from "./packagingApi";
import { percentage } from "./packagingRules";
import { BUTTON, FIELD } from "./ui";

export interface ExpansionBuilderViewProps {
  apiBaseUrl: string;
  initialSourcePath?: string;
  onReturnToKit?: () => void;
  hasActiveKit?: boolean;
}

export const BUILD_POLL_MS = 500;

type ScanResult = { kits: NonNullable<ScanReply["kits"]>; total: number; bundle_artwork?: string | null };

// Turns a folder of existing kits into MPC expansion folders through the engine's build job, and
// hosts the cover panel, the batch producer and the drive-sync box.
export function ExpansionBuilderView({ apiBaseUrl, initialSourcePath = "", onReturnToKit, hasActiveKit = false }: ExpansionBuilderViewProps) {
  const [source, setSource] = useState(initialSourcePath);
  const [target, setTarget] = useState("");
  const [manufacturer, setManufacturer] = useState("Custom");
  const [browserNaming, setBrowserNaming] = useState(true);
  const [themedNaming, setThemedNaming] = useState(false);
  const [theme, setTheme] = useState("");
  const [overwrite, setOverwrite] = useState(true);
  const [scan, setScan] = useState<ScanResult | null>(null);
  const [scanning, setScanning] = useState(false);
  const [themes, setThemes] = useState<{ id: string; label: string }[]>([]);
  const [progress, setProgress] = useState<BuildProgress | null>(null);
  const [polling, setPolling] = useState(false);
  const [mode, setMode] = useState<"convert" | "batch">("convert");
  const [artwork, setArtwork] = useState<ArtworkState>(INITIAL_ARTWORK);
  const [batch, setBatch] = useState<BatchState>(INITIAL_BATCH);
  const [genres, setGenres] = useState<Genre[]>([]);
  const root = useRef<HTMLDivElement | null>(null);
  const shown = useSlotShown(root);
  const scanSerial = useRef(0);

  // Only the newest scan's end clears the scanning mark.
  const requestScan = useCallback(
    (path: string) => {
      const serial = ++scanSerial.current;
      return packagingApi
        .builderScan(apiBaseUrl, path)
        .then((reply) => {
          if (reply.body.status === "success") setScan({ kits: reply.body.kits ?? [], total: reply.body.total ?? 0, bundle_artwork: reply.body.bundle_artwork });
          else setScan(null);
        })
        .catch((error: unknown) => {
          console.error("Scanning the source folder failed", error);
          setScan(null);
        })
        .finally(() => {
          if (serial === scanSerial.current) setScanning(false);
        });
    },
    [apiBaseUrl],
  );

  const scanSource = (path: string) => {
    if (!path) return;
    setScanning(true);
    void requestScan(path);
  };

  // The folder the builder was opened with (again whenever it or the engine address changes)
  // becomes the source and is scanned.
  const sourceKey = `${apiBaseUrl}\n${initialSourcePath}`;
  const [sourceFor, setSourceFor] = useState<string | null>(null);
  if (sourceFor !== sourceKey) {
    setSourceFor(sourceKey);
    setSource(initialSourcePath);
    if (initialSourcePath) setScanning(true);
  }
  useEffect(() => {
    if (initialSourcePath) void requestScan(initialSourcePath);
  }, [initialSourcePath, requestScan]);

  useEffect(() => {
    packagingApi
      .defaultOutputDir(apiBaseUrl)
      .then((reply) => {
        if (reply.ok && reply.body.path) setTarget((current) => current || (reply.body.path as string));
      })
      .catch(() => undefined);
    packagingApi
      .builderThemes(apiBaseUrl)
      .then((reply) => {
        if (reply.ok && Array.isArray(reply.body)) setThemes(reply.body);
      })
      .catch(() => undefined);
    packagingApi
      .genres(apiBaseUrl)
      .then((reply) => {
        if (reply.body.status !== "success" || !Array.isArray(reply.body.genres)) return;
        const list = reply.body.genres;
        setGenres(list);
        setBatch((current) => {
          const genre = list.find((entry) => entry.id === current.genreId);
          return current.kickStyleId || !genre ? current : { ...current, kickStyleId: genre.kick_styles?.[0]?.id ?? "" };
        });
      })
      .catch(() => undefined);
  }, [apiBaseUrl]);

  useEffect(() => {
    if (!polling) return;
    const timer = window.setInterval(() => {
      packagingApi
        .builderStatus(apiBaseUrl)
        .then((reply) => {
          if (!reply.ok) return;
          setProgress(reply.body);
          if (!reply.body.is_running) setPolling(false);
        })
        .catch(() => undefined);
    }, BUILD_POLL_MS);
    return () => window.clearInterval(timer);
  }, [polling, apiBaseUrl]);

  const running = progress?.is_running === true;

  const pickFolder = async (apply: (path: string) => void) => {
    try {
      const reply = await packagingApi.pickFolder(apiBaseUrl);
      if (reply.ok && reply.body.folder_path) apply(reply.body.folder_path);
    } catch (error) {
      console.error("The folder chooser failed", error);
    }
  };

  const start = async () => {
    if (!(await confirmTransfer({ destination: target }))) return;
    try {
      const reply = await packagingApi.builderStart(
        apiBaseUrl,
        buildStartBody({
          source,
          target,
          manufacturer,
          overwrite,
          browserNaming,
          themedNaming,
          theme,
          customImagePath: artwork.customImagePath,
          artworkChoice: artwork.choice,
        }),
      );
      if (reply.body.status !== "started") return;
      setProgress({
        is_running: true,
        cancel_requested: false,
        current_kit: "Starting...",
        current_index: 0,
        total_kits: scan?.total ?? 0,
        built_count: 0,
        skipped_count: 0,
        renamed_count: 0,
        logs: ["Build process initialized."],
        kit_summaries: [],
      });
      setPolling(true);
    } catch (error) {
      console.error("Starting the build failed", error);
    }
  };

  const cancel = async () => {
    try {
      await packagingApi.builderCancel(apiBaseUrl);
    } catch (error) {
      console.error("Cancelling the build failed", error);
    }
  };

  const reveal = async () => {
    const folder = progress?.target_folder || target;
    if (!folder) return;
    try {
      await packagingApi.reveal(apiBaseUrl, folder);
    } catch (error) {
      console.error("Revealing the folder failed", error);
    }
  };

  // The drive box copies the last built expansion, not the whole expansions library.
  const summaries = progress?.kit_summaries ?? [];
  const lastBuilt = summaries.length > 0 ? summaries[summaries.length - 1] : undefined;
  const syncFolder = lastBuilt ? joinPath(progress?.target_folder || target, lastBuilt.name) : "";
  const percent = percentage(progress?.current_index ?? 0, progress?.total_kits ?? 0);

  const check = (checked: boolean, onChange: (value: boolean) => void, label: string, note?: React.ReactNode, badge?: string) => (
    <label className="flex items-start gap-2 rounded-md border border-[#2b3338] bg-[#111518] p-3 text-[11px] text-[#d9d5cc]">
      <input type="checkbox" className="mt-0.5" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      <span className="min-w-0">
        <strong className="text-[#f4f0e7]">{label}</strong>
        {badge ? <span className="ml-2 rounded border border-[#76c7a2]/50 px-1 text-[9px] text-[#76c7a2]">{badge}</span> : null}
        {note ? <span className="mt-1 block text-[10px] leading-relaxed text-[#89938c]">{note}</span> : null}
      </span>
    </label>
  );

  return (
    <div className="flex flex-col gap-4" ref={root} data-testid="expansion-builder">
      {hasActiveKit && onReturnToKit ? (
        <div className="flex flex-wrap items-center gap-3 rounded-md border border-[#f2cb58]/40 bg-[#2a2614] px-3 py-2 text-[11px] text-[#f2cb58]">
          <span className="min-w-0 flex-1">Working with your active drum kit. Return to Tessaloom anytime to audition or polish pads.</span>
          <button type="button" className={BUTTON} onClick={onReturnToKit}>
            <ArrowLeft className="h-3.5 w-3.5" aria-hidden="true" /> Return to Tessaloom
          </button>
        </div>
      ) : null}
      <div className="flex flex-wrap items-start gap-3">
        <div className="min-w-0 flex-1">
          <h2 className="m-0 flex items-center gap-2 text-[24px] font-extrabold text-[#f4f0e7]">
            <Package className="h-6 w-6 text-[#76c7a2]" aria-hidden="true" /> Quarryline Builder
          </h2>
          <p className="view-intro m-0 mt-1">
            Batch-convert drum kits, sample packs, and instrument libraries into standalone MPC Expansions with browser classification,
            artwork optimization, and manifest generation.
          </p>
        </div>
        <span className="rounded border border-[#76c7a2]/50 px-2 py-1 text-[10px] font-bold text-[#76c7a2]">MPC OS 3.10 Parity</span>
      </div>
      <DriveSyncBox apiBaseUrl={apiBaseUrl} kitFolder={syncFolder} kitName={lastBuilt?.name ?? batch.packTitle} className="w-full" />
      <div className="flex flex-wrap gap-2" role="tablist">
        {(
          [
            ["convert", "Convert Existing Folders"],
            ["batch", "⚡ Multi-Kit Batch Producer (4 / 8 / 16 Kits)"],
          ] as const
        ).map(([value, label]) => (
          <button
            key={value}
            type="button"
            role="tab"
            aria-selected={mode === value}
            className={`rounded-md border px-3 py-2 text-[11px] font-semibold ${
              mode === value ? "border-[#76c7a2] bg-[#132a1f] text-[#b1e3cb]" : "border-[#39434a] bg-transparent text-[#89938c]"
            }`}
            onClick={() => setMode(value)}
          >
            {label}
          </button>
        ))}
      </div>
      <CoverArtworkPanel
        apiBaseUrl={apiBaseUrl}
        artwork={artwork}
        onArtworkChange={(change) => setArtwork((current) => ({ ...current, ...change }))}
        batchMode={mode === "batch"}
        packTitle={batch.packTitle}
        genreId={batch.genreId}
        listenForShellDrops={shown}
      />
      {mode === "batch" ? (
        <BatchProducer
          apiBaseUrl={apiBaseUrl}
          genres={genres}
          batch={batch}
          onBatchChange={(change) => setBatch((current) => ({ ...current, ...change }))}
          destinationFolder={target}
          customImagePath={artwork.customImagePath}
          artworkChoice={artwork.choice}
        />
      ) : (
        <div className="grid grid-cols-1 gap-4 xl:grid-cols-2">
          <div className="flex min-w-0 flex-col gap-4">
            <section className="flex flex-col gap-3 rounded-xl border border-[#2b3338] bg-[#1b2024] p-4" aria-label="Source & Destination">
              <h3 className="m-0 text-[13px] text-[#f4f0e7]">Source &amp; Destination</h3>
              <label className="flex flex-col gap-1 text-[11px] text-[#89938c]">
                <span className="flex flex-wrap justify-between gap-2">
                  Source Kits Folder (Contains 1 or more kits)
                  {scan ? <strong className="text-[#76c7a2]" data-testid="kits-detected">{kitsDetectedText(scan.total)}</strong> : null}
                </span>
                <span className="flex gap-2">
                  <input
                    type="text"
                    className={`${FIELD} flex-1`}
                    data-testid="builder-source"
                    aria-label="Source Kits Folder"
                    placeholder="/Path/To/Kits_Folder"
                    value={source}
                    onChange={(event) => {
                      setSource(event.target.value);
                      scanSource(event.target.value);
                    }}
                  />
                  <button
                    type="button"
                    className={BUTTON}
                    onClick={() =>
                      void pickFolder((path) => {
                        setSource(path);
                        scanSource(path);
                      })
                    }
                  >
                    <FolderSearch className="h-3.5 w-3.5" aria-hidden="true" /> Browse
                  </button>
                </span>
              </label>
              <label className="flex flex-col gap-1 text-[11px] text-[#89938c]">
                <span className="flex flex-wrap justify-between gap-2">
                  Destination Expansions Folder
                  <span className="text-[10px]">MPC Expansion Library</span>
                </span>
                <span className="flex gap-2">
                  <input
                    type="text"
                    className={`${FIELD} flex-1`}
                    aria-label="Destination Expansions Folder"
                    placeholder="~/Music/MPC/Expansions"
                    value={target}
                    onChange={(event) => setTarget(event.target.value)}
                  />
                  <button type="button" className={BUTTON} onClick={() => void pickFolder(setTarget)}>
                    <FolderSearch className="h-3.5 w-3.5" aria-hidden="true" /> Browse
                  </button>
                </span>
              </label>
              <label className="flex flex-col gap-1 text-[11px] text-[#89938c]">
                Expansion Manufacturer / Vendor (Sets reverse-DNS identifier)
                <input
                  type="text"
                  className={FIELD}
                  placeholder="Corvane, Custom, BeatMaker, etc."
                  value={manufacturer}
                  onChange={(event) => setManufacturer(event.target.value)}
                />
              </label>
            </section>
            <section className="flex flex-col gap-3 rounded-xl border border-[#2b3338] bg-[#1b2024] p-4" aria-label="Conversion & Classification Options">
              <h3 className="m-0 text-[13px] text-[#f4f0e7]">Conversion &amp; Classification Options</h3>
              {check(
                browserNaming,
                setBrowserNaming,
                "MPC Browser Naming (Category-Type-Name)",
                <>
                  Renames programs so the MPC browser sorts them by category and type, e.g. <code>Kit-Drums-Boom.xtd</code> or{" "}
                  <code>Inst-Keys-Rhodes.xty</code>, and re-links the paired <code>_[TrackData]</code> folders.
                </>,
                "Recommended",
              )}
              {check(
                themedNaming,
                setThemedNaming,
                "Themed Expansion Names by Meaning",
                "Name kits using curated, meaningful name themes (Gift of God, Strength, Light, Wisdom, Nature, Royalty, Peace) instead of raw folder names.",
              )}
              {themedNaming ? (
                <div className="flex flex-col gap-1 text-[11px] text-[#89938c]">
                  Theme keyword or select from presets:
                  <span className="flex flex-wrap gap-2">
                    <input
                      type="text"
                      aria-label="Theme keyword"
                      className={`${FIELD} min-w-[160px] flex-1`}
                      placeholder="e.g. Blessing, Strength, Light, Nature, Royalty"
                      value={theme}
                      onChange={(event) => setTheme(event.target.value)}
                    />
                    <select
                      aria-label="Choose Theme"
                      className={FIELD}
                      value=""
                      onChange={(event) => {
                        const chosen = themes.find((entry) => entry.id === event.target.value);
                        if (chosen) setTheme(chosen.label);
                      }}
                    >
                      <option value="">Choose Theme...</option>
                      {themes.map((entry) => (
                        <option key={entry.id} value={entry.id}>
                          {entry.label}
                        </option>
                      ))}
                    </select>
                  </span>
                </div>
              ) : null}
              <div className="rounded-md border border-[#69a8f5]/40 bg-[#141c24] p-3 text-[10px] leading-relaxed text-[#a9c8ee]">
                <strong className="block text-[11px] text-[#f4f0e7]">Clean MPC Live 3 Standalone Output (Only Necessary Files)</strong>
                Writes the programs and track files, their samples, MIDI files, Expansion.xml and one 1000×1000 JPEG cover per expansion.
                Leaves out legacy previews, stray documents, archives and system files.
              </div>
              {check(overwrite, setOverwrite, "Overwrite existing expansion folders in destination")}
              <button type="button" className="primary-action" disabled={!source || !target || running} onClick={() => void start()}>
                {running ? "Converting Expansions..." : "Convert All Kits to Official MPC Expansions"}
              </button>
            </section>
          </div>
          <div className="flex min-w-0 flex-col gap-4">
            <section className="flex flex-col gap-2 rounded-xl border border-[#2b3338] bg-[#1b2024] p-4" aria-label="Detected Kits">
              <h3 className="m-0 flex items-center gap-2 text-[13px] text-[#f4f0e7]">
                {`Detected Kits (${scan?.total ?? 0})`}
                {scanning ? (
                  <span className="flex items-center gap-1 text-[10px] font-normal text-[#89938c]">
                    <Loader2 className="h-3 w-3 animate-spin" aria-hidden="true" /> Scanning...
                  </span>
                ) : null}
              </h3>
              {scan?.bundle_artwork ? (
                <p className="m-0 text-[10px] text-[#f2cb58]">{`Bundle Artwork Found: ${scan.bundle_artwork} (will be inherited by packs lacking covers)`}</p>
              ) : null}
              {scan ? (
                <ul className="m-0 flex max-h-[260px] list-none flex-col gap-1 overflow-y-auto p-0" data-testid="detected-kits">
                  {scan.kits.map((kit, index) => (
                    <li key={`${index}-${kit.name}`} className="flex items-center gap-2 rounded-md bg-[#111518] px-2 py-1.5 text-[11px]">
                      <span className="min-w-0 flex-1">
                        <strong className="block truncate text-[#f4f0e7]">{kit.name}</strong>
                        <span className="text-[10px] text-[#89938c]">{`${kit.sample_count ?? 0} samples · ${kit.patch_count ?? 0} programs · ${kit.midi_count ?? 0} MIDI`}</span>
                      </span>
                      <span className="shrink-0 text-[10px] text-[#6c767d]">{`Kit #${index + 1}`}</span>
                    </li>
                  ))}
                </ul>
              ) : (
                <div className="format-empty">
                  <p className="m-0 font-semibold text-[#d9d5cc]">No source folder scanned yet.</p>
                  <p className="m-0 mt-1">Select a folder containing drum kits or sample packs to inspect contents.</p>
                </div>
              )}
            </section>
            <section className="flex flex-col gap-2 rounded-xl border border-[#2b3338] bg-[#1b2024] p-4" aria-label="Conversion Progress">
              <h3 className="m-0 text-[13px] text-[#f4f0e7]">Conversion Progress</h3>
              {progress ? (
                <>
                  <div className="flex flex-wrap justify-between gap-2 text-[11px]">
                    <span className="min-w-0 truncate text-[#d9d5cc]">{progress.current_kit ? `Kit: ${progress.current_kit}` : "Status"}</span>
                    <span className="text-[#89938c]" data-testid="build-counter">{`${progress.current_index ?? 0} / ${progress.total_kits ?? 0} (${percent}%)`}</span>
                  </div>
                  <div className="h-1.5 overflow-hidden rounded bg-[#111518]">
                    <div className="h-full bg-[#76c7a2]" style={{ width: `${percent}%` }} />
                  </div>
                  {progress.is_running ? (
                    <button type="button" className={`${BUTTON} self-start`} onClick={() => void cancel()}>
                      <Square className="h-3 w-3" aria-hidden="true" /> Cancel Build
                    </button>
                  ) : null}
                  {progress.error ? (
                    <p className="format-error m-0" role="alert" data-testid="build-error">
                      {progress.error}
                    </p>
                  ) : null}
                  {progress.message && !progress.error ? (
                    <div className="flex flex-wrap items-center gap-2 text-[11px] text-[#b1e3cb]">
                      <span className="min-w-0 flex-1 break-words" data-testid="build-message">{progress.message}</span>
                      <button type="button" className={BUTTON} onClick={() => void reveal()}>
                        <FolderOpen className="h-3.5 w-3.5" aria-hidden="true" /> Reveal in Finder
                      </button>
                    </div>
                  ) : null}
                  {summaries.length > 0 ? (
                    <ul className="m-0 flex list-none flex-col gap-1 p-0" data-testid="kit-summaries">
                      {summaries.map((summary, index) => (
                        <li key={`${index}-${summary.name}`} className="rounded-md bg-[#111518] px-2 py-1.5 text-[11px]">
                          <strong className="block truncate text-[#f4f0e7]">{summary.display_name || summary.name}</strong>
                          <span className="text-[10px] text-[#89938c]">
                            {`${summary.samples ?? 0} samples · ${summary.programs ?? 0} progs · Cover: ${summary.artwork_status ?? ""}`}
                            {(summary.renamed ?? 0) > 0 ? <span className="ml-2 text-[#f2cb58]">{`+${summary.renamed} renamed`}</span> : null}
                          </span>
                        </li>
                      ))}
                    </ul>
                  ) : null}
                  <div className="max-h-[220px] overflow-y-auto rounded-md bg-[#0d1012] p-2 font-mono text-[10px] text-[#89938c]" data-testid="build-logs">
                    {lastLogs(progress.logs).map((line, index) => (
                      <p key={index} className="m-0 break-words">{`› ${line}`}</p>
                    ))}
                  </div>
                </>
              ) : (
                <div className="format-empty">
                  <p className="m-0 font-semibold text-[#d9d5cc]">No build running.</p>
                  <p className="m-0 mt-1">Select your source kits folder and click Convert to build official MPC expansions.</p>
                </div>
              )}
            </section>
          </div>
        </div>
      )}
    </div>
  );
}
