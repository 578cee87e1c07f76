import { useRef } from "react";
import { FolderOpen, Plus, X } from "lucide-react";
import type { EnhancerDelivery } from "./enhancerDelivery";
import { FILE_INPUT_ACCEPT, fileName } from "./enhancerRules";
import { BUTTON, CARD, PRIMARY_BUTTON } from "./enhancerUi";
import type { Enhancer } from "./useEnhancer";

// Where samples come in: the drop zone (a click opens the browser's file input), the native
// picker, and the auditioned file's name and format.
export function SampleSource({ enhancer }: { enhancer: Enhancer }) {
  const { state, browseFiles, loadBrowserFiles, chooseFiles } = enhancer;
  const { pre, dragHover, currentFile, files, analysing } = state;
  const fileInput = useRef<HTMLInputElement | null>(null);
  const position = files.indexOf(currentFile) + 1;
  return (
    <section className={CARD} data-testid="sample-source">
      <div className="flex items-center justify-between gap-2 text-[12px] font-bold">
        <span>Sample Source</span>
        {pre ? <span className="text-[#aab3b7]">{`${pre.instrument ?? "Unknown"} (${pre.duration_sec.toFixed(2)}s)`}</span> : null}
      </div>
      <button
        type="button"
        className={`mt-2 w-full rounded-lg border-2 border-dashed p-3 text-center ${dragHover ? "border-[#e6a176] bg-[#e6a176]/10" : "border-white/15"}`}
        onClick={() => browseFiles(fileInput.current)}
      >
        <div className="text-[12px] font-semibold">{dragHover ? "Drop Drum Audio Files or Folders Now" : "Drag & Drop Audio Files Directly Here"}</div>
        <div className="text-[10px] text-[#aab3b7]">Select 1 or Multiple Files at once • Folders supported</div>
        <div className="text-[10px] text-[#89938c]">WAV, AIFF, MP3, FLAC, OGG • Click to browse</div>
      </button>
      <input
        ref={fileInput}
        type="file"
        multiple
        hidden
        accept={FILE_INPUT_ACCEPT}
        data-testid="enhancer-file-input"
        onChange={(event) => {
          const list = event.target.files;
          if (list && list.length > 0) void loadBrowserFiles([...list]);
          event.target.value = "";
        }}
      />
      <button type="button" className={`${BUTTON} mt-2 w-full justify-center`} onClick={() => void chooseFiles(false)}>
        <FolderOpen size={14} /> Choose Audio File(s) from Finder
      </button>
      {currentFile ? (
        <div className="mt-2 text-[11px]">
          <div className="truncate font-semibold" title={currentFile} data-testid="current-file">
            {fileName(currentFile)}
          </div>
          {files.length > 1 ? <div className="text-[#aab3b7]">{`${position} of ${files.length}`}</div> : null}
          <div className="text-[#89938c]">
            {analysing ? "Analyzing acoustics..." : pre ? `${pre.sample_rate} Hz · ${pre.bit_depth}-bit · ${pre.channels > 1 ? "Stereo" : "Mono"}` : "Ready"}
          </div>
        </div>
      ) : null}
    </section>
  );
}

// More than one loaded file: the queue, one-click batch polish and where its result goes.
export function BatchQueue({
  enhancer,
  delivery,
  onSendToExpansionBuilder,
}: {
  enhancer: Enhancer;
  delivery: EnhancerDelivery;
  onSendToExpansionBuilder: (path?: string) => void;
}) {
  const { state, chooseFiles, clear, select, remove } = enhancer;
  const { files, currentFile, batchRunning, vibe, batch } = state;
  return (
    <section className={CARD} data-testid="batch-queue">
      <div className="flex items-center justify-between gap-2">
        <span className="text-[12px] font-bold">{`Batch Queue (${files.length} Files)`}</span>
        <div className="flex gap-1">
          <button type="button" className={BUTTON} title="Add more files to the queue" onClick={() => void chooseFiles(true)}>
            <Plus size={12} /> Add More
          </button>
          <button type="button" className={BUTTON} title="Clear batch list" onClick={clear}>
            Clear
          </button>
        </div>
      </div>
      <ul className="m-0 mt-2 flex max-h-40 list-none flex-col gap-1 overflow-y-auto p-0 custom-scrollbar">
        {files.map((path, index) => (
          <li key={path} className={`flex items-center gap-2 rounded px-1.5 py-1 text-[11px] ${path === currentFile ? "bg-[#e6a176]/10" : ""}`}>
            <button type="button" className="flex min-w-0 flex-1 items-center gap-2 text-left" onClick={() => select(path)}>
              <span className="text-[#89938c]">{`#${index + 1}`}</span>
              <span className="truncate">{fileName(path)}</span>
              {path === currentFile ? <span className="text-[10px] font-bold text-[#e6a176]">Auditioning</span> : null}
            </button>
            <button type="button" title="Remove from batch" aria-label="Remove from batch" className="text-[#aab3b7]" onClick={() => remove(path)}>
              <X size={12} />
            </button>
          </li>
        ))}
      </ul>
      <button type="button" className={`${PRIMARY_BUTTON} mt-2 w-full`} disabled={batchRunning} onClick={() => void delivery.runBatch()}>
        {batchRunning ? `Polishing ${files.length} Drums with ${vibe}...` : `✨ Enhance All (${files.length}) Audio Files with ${vibe}`}
      </button>
      {batch ? (
        <div className="mt-2 text-[11px]" data-testid="batch-result">
          <div className="font-semibold text-green-300">{`Enhanced ${batch.count} files into MPC library!`}</div>
          <div className="break-all text-[#aab3b7]">{`Output: ${batch.outputDir}`}</div>
          <div className="mt-1 flex flex-wrap gap-1">
            <button type="button" className={BUTTON} onClick={() => void delivery.sendBack()}>
              Send Batch to Tessaloom
            </button>
            <button type="button" className={BUTTON} onClick={() => onSendToExpansionBuilder(batch.outputDir)}>
              Send to Expansion Builder
            </button>
          </div>
        </div>
      ) : null}
    </section>
  );
}
