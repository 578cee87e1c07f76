import { useState } from "react";
import { FolderOpen, FolderSearch, PackageCheck } from "lucide-react";
import { confirmTransfer } from "../frame/notices";
import { BUTTON, FIELD, ICON_BUTTON } from "./ui";
import { useKitFormat } from "./kitDestinations";
import { packagingApi, type ExportReply } from "./packagingApi";
import {
  DEFAULT_EXPORT_FOLDER_TEXT,
  exportFootnote,
  exportSignature,
  formatOrDefault,
  showIncludeAll,
  soundsToExport,
} from "./packagingRules";

export interface KitFormatExportProps {
  apiBaseUrl: string;
  samplePaths?: string[];
  kitName?: string;
  allSamplePaths?: string[];
}

// The box that turns a list of sounds into a portable kit package for the chosen destination.
// A result stays remembered with the inputs that made it and is shown only while they are current.
export function KitFormatExport({ apiBaseUrl, samplePaths = [], kitName = "My Drum Kit", allSamplePaths }: KitFormatExportProps) {
  const { formatId } = useKitFormat();
  const format = formatOrDefault(formatId);
  const [includeAll, setIncludeAll] = useState(false);
  const [outputFolder, setOutputFolder] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [result, setResult] = useState<{ reply: ExportReply; signature: string } | null>(null);
  const [revealError, setRevealError] = useState("");

  const sounds = soundsToExport(format.id, includeAll, samplePaths, allSamplePaths);
  const signature = exportSignature(format.id, kitName, sounds, outputFolder);
  const shownResult = result && result.signature === signature ? result.reply : null;

  const chooseFolder = async () => {
    try {
      const reply = await packagingApi.pickFolder(apiBaseUrl);
      if (!reply.ok) throw new Error(`HTTP ${reply.status}`);
      if (reply.body.folder_path) setOutputFolder(reply.body.folder_path);
    } catch {
      setError("Could not open the folder chooser. Enter an output folder below.");
    }
  };

  const runExport = async () => {
    const confirmed = await confirmTransfer({ destination: outputFolder || DEFAULT_EXPORT_FOLDER_TEXT });
    if (!confirmed) return;
    setError("");
    setResult(null);
    setRevealError("");
    setBusy(true);
    try {
      const reply = await packagingApi.exportKit(apiBaseUrl, {
        format_id: format.id,
        kit_name: kitName,
        sample_paths: sounds,
        output_dir: outputFolder,
      });
      if (!reply.ok || reply.body.status !== "success") {
        setError(reply.body.message || "Export failed. Check that the updated native engine is running.");
      } else {
        setResult({ reply: reply.body, signature });
      }
    } catch (thrown) {
      setError(thrown instanceof Error && thrown.message ? thrown.message : "Export failed.");
    } finally {
      setBusy(false);
    }
  };

  const reveal = async () => {
    if (!shownResult?.output_folder) return;
    setRevealError("");
    try {
      const reply = await packagingApi.reveal(apiBaseUrl, shownResult.output_folder);
      if (!reply.ok) throw new Error(`HTTP ${reply.status}`);
    } catch {
      setRevealError("Could not open the folder. The saved path is shown below.");
    }
  };

  return (
    <section className="kit-format-export format-export flex flex-col gap-3" aria-label="Export kit to chosen format" data-testid="kit-format-export">
      <div>
        <p className="format-section-title">{`Take this kit to ${format.name}`}</p>
        <p className="format-name m-0 text-[#f4f0e7]" data-testid="export-subline">{`${format.delivery} · ${sounds.length} sounds`}</p>
      </div>
      <p className="format-instructions m-0">{format.instructions}</p>
      {showIncludeAll(format.id, samplePaths, allSamplePaths) ? (
        <label className="flex items-center gap-2 text-[11px] text-[#d9d5cc]">
          <input type="checkbox" checked={includeAll} onChange={(event) => setIncludeAll(event.target.checked)} />
          {` Include all ${allSamplePaths?.length ?? 0} quadrant sounds as separate samples`}
        </label>
      ) : null}
      <label className="flex flex-col gap-1 text-[11px] text-[#89938c]">
        Output folder
        <span className="flex gap-2">
          <input
            type="text"
            className={`${FIELD} flex-1`}
            placeholder={`Default: ${DEFAULT_EXPORT_FOLDER_TEXT}`}
            value={outputFolder}
            onChange={(event) => setOutputFolder(event.target.value)}
          />
          <button type="button" className={ICON_BUTTON} aria-label="Choose export folder" onClick={() => void chooseFolder()}>
            <FolderSearch className="h-3.5 w-3.5" aria-hidden="true" />
          </button>
        </span>
      </label>
      <button type="button" className="primary-action" disabled={busy || sounds.length === 0} onClick={() => void runExport()}>
        {busy ? "Preparing kit…" : `Export for ${format.name}`}
      </button>
      {error ? (
        <p className="format-error m-0" role="alert">
          {error}
        </p>
      ) : null}
      {shownResult ? (
        <div className="format-success flex flex-col gap-2" data-testid="export-success">
          <strong className="flex items-center gap-2">
            <PackageCheck className="h-4 w-4" aria-hidden="true" />
            {`Saved · ${shownResult.delivery ?? ""}`}
          </strong>
          <span className="format-output break-all">{shownResult.output_folder}</span>
          <button type="button" className={`${BUTTON} self-start`} onClick={() => void reveal()}>
            <FolderOpen className="h-3.5 w-3.5" aria-hidden="true" /> Open exported kit
          </button>
          {revealError ? <span>{revealError}</span> : null}
        </div>
      ) : null}
      <p className="format-footnote m-0">{exportFootnote(format)}</p>
    </section>
  );
}
