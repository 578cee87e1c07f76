import { FolderOpen, Loader2, RefreshCw, Search, Trash2 } from "lucide-react";
import type { ScanPathItem } from "./libraryApi";
import { formatCount, formatDate, scanPathFigures } from "./libraryRules";
import { BUTTON, CARD, PRIMARY_BUTTON } from "./libraryUi";
import type { SoundLibrary } from "./useSoundLibrary";

// A folder typed, picked or dropped here is added and scanned.
export function AddFolderCard({ library }: { library: SoundLibrary }) {
  const { state, dispatch, addFolder, browse, dropFolder } = library;
  const { folderInput, picking, adding } = state;
  return (
    <section className={CARD} data-testid="add-folder" onDragOver={(event) => event.preventDefault()} onDrop={dropFolder}>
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
          onChange={(event) => dispatch({ type: "folderInput", text: event.target.value })}
          onKeyDown={(event) => {
            if (event.key === "Enter") void addFolder(folderInput);
          }}
        />
        <button type="button" className={BUTTON} disabled={picking || adding} onClick={() => void browse()}>
          <FolderOpen size={14} /> {picking ? "Opening…" : "Browse"}
        </button>
        <button type="button" className={PRIMARY_BUTTON} disabled={adding || folderInput.trim() === ""} onClick={() => void addFolder(folderInput)}>
          {adding ? "Scanning…" : "Add & Scan"}
        </button>
      </div>
    </section>
  );
}

// The folders the library scans, each with its checkpoint, and a rescan of them all.
export function RegisteredPaths({ library, scanPaths }: { library: SoundLibrary; scanPaths: ScanPathItem[] }) {
  const { state, dispatch, rescanAll, resumeFolder, removeFolder } = library;
  return (
    <section className={CARD} data-testid="registered-paths">
      <div className="flex items-center justify-between gap-2">
        <h3 className="m-0 text-[14px] font-bold">Registered Paths</h3>
        <button type="button" className={BUTTON} disabled={state.rescanning} onClick={() => void rescanAll()}>
          <RefreshCw size={14} /> {state.rescanning ? "Re-scanning…" : "Rescan All"}
        </button>
      </div>
      <ul className="m-0 mt-2 flex list-none flex-col gap-2 p-0">
        {scanPaths.map((item) => (
          <ScanPathRow
            key={item.path}
            item={item}
            resuming={state.resumingPath === item.path}
            onResume={() => void resumeFolder(item.path)}
            onInspect={() => dispatch({ type: "inspect", path: item.path })}
            onRemove={() => void removeFolder(item.path)}
          />
        ))}
      </ul>
    </section>
  );
}

// One registered folder: its checkpoint badge (offline, complete or how far), and its actions.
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
          <button type="button" className={BUTTON} title="Resume scan from checkpoint" disabled={resuming} onClick={onResume}>
            {resuming ? <Loader2 className="animate-spin" size={14} /> : <RefreshCw size={14} />} Resume Scan
          </button>
        ) : null}
        <button type="button" className={BUTTON} title="Inspect musical keys, acoustic tags, pitch, and markers" onClick={onInspect}>
          <Search size={14} /> Inspect Tags &amp; Markers
        </button>
        <button type="button" className={BUTTON} title="Remove path" aria-label="Remove path" onClick={onRemove}>
          <Trash2 size={14} />
        </button>
      </div>
    </li>
  );
}
