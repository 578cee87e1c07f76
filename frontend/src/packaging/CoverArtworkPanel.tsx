import { useRef } from "react";
import { Loader2, X } from "lucide-react";
import { fileUrl } from "../frame/api";
import type { ArtworkChoice } from "./builderRules";
import type { ArtworkMessage, ArtworkState } from "./coverArtworkState";
import { GeneratedSource, OwnImageSource, ProceduralSource } from "./CoverArtworkSources";
import { useCoverArtwork, type CoverArtwork, type CoverArtworkOptions } from "./useCoverArtwork";
import { BUTTON } from "./ui";

export { INITIAL_ARTWORK } from "./coverArtworkState";
export type { ArtworkMessage, ArtworkState };

export type CoverArtworkPanelProps = CoverArtworkOptions;

const CHOICES: readonly [ArtworkChoice, string][] = [
  ["custom", "Use My Own Image (Do Not Generate)"],
  ["generate", "Generate with AI Prompt"],
  ["procedural", "Procedural Default"],
];

// Decides the cover of the next build or batch: the user's own image, a generated one, or the
// procedural default. The panel's state and requests live in useCoverArtwork; the cover chosen is
// the holding view's (`artwork`), each source and the preview are their own components.
export function CoverArtworkPanel(props: CoverArtworkPanelProps) {
  const { apiBaseUrl, artwork, onArtworkChange, batchMode, packTitle, genreId } = props;
  const cover = useCoverArtwork(props);
  const fileInput = useRef<HTMLInputElement | null>(null);
  const browseFiles = () => fileInput.current?.click();

  return (
    <section className="rounded-xl border border-[#2b3338] bg-[#1b2024] p-4" aria-label="Package Artwork & Cover Design" {...cover.dragHandlers}>
      <h3 className="m-0 text-[14px] text-[#f4f0e7]">Package Artwork &amp; Cover Design</h3>
      <p className="m-0 mt-1 text-[11px] text-[#89938c]">
        Select or drag &amp; drop your own image, or generate using AI from a prompt. When "Use My Own Image" is selected, the app will
        never generate procedural or extra images.
      </p>
      <div className="mt-3 flex flex-wrap gap-2">
        {CHOICES.map(([value, label]) => (
          <button
            key={value}
            type="button"
            aria-pressed={artwork.choice === value}
            className={`rounded-md border px-3 py-2 text-[11px] font-semibold ${
              artwork.choice === value ? "border-[#76c7a2] bg-[#132a1f] text-[#b1e3cb]" : "border-[#39434a] bg-transparent text-[#89938c]"
            }`}
            onClick={() => onArtworkChange({ choice: value })}
          >
            {label}
          </button>
        ))}
      </div>
      {cover.state.message ? <CoverMessage message={cover.state.message} cover={cover} /> : null}
      <input
        ref={fileInput}
        type="file"
        hidden
        data-testid="artwork-file-input"
        accept="image/*,.png,.jpg,.jpeg,.webp,.tiff,.tif,.bmp,.gif"
        onChange={(event) => {
          const file = event.target.files?.[0];
          event.target.value = "";
          if (file) {
            onArtworkChange({ choice: "custom" });
            cover.takeFile(file);
          }
        }}
      />
      <div className="mt-3 grid grid-cols-1 gap-4 lg:grid-cols-[minmax(0,1fr)_220px]">
        <div className="flex min-w-0 flex-col gap-3">
          {artwork.choice === "custom" ? <OwnImageSource cover={cover} onBrowseFiles={browseFiles} /> : null}
          {artwork.choice === "generate" ? <GeneratedSource cover={cover} /> : null}
          {artwork.choice === "procedural" ? <ProceduralSource cover={cover} /> : null}
        </div>
        <CoverPreview
          src={artwork.customImagePath ? `${fileUrl(artwork.customImagePath, apiBaseUrl)}&t=${artwork.coverStamp}` : ""}
          dragging={cover.state.dragging}
          label={batchMode ? genreId.toUpperCase() : "MPC EXPANSION"}
          title={batchMode ? packTitle : "Collection Pack"}
          onBrowseFiles={browseFiles}
          onClear={cover.clear}
        />
      </div>
    </section>
  );
}

// The last outcome, with the built-in engine offered after a failed generation.
function CoverMessage({ message, cover }: { message: ArtworkMessage; cover: CoverArtwork }) {
  return (
    <div
      role={message.type === "error" ? "alert" : "status"}
      data-testid="artwork-message"
      className={`mt-3 flex flex-wrap items-center gap-2 rounded-md px-3 py-2 text-[11px] ${
        message.type === "success" ? "bg-[#132a1f] text-[#b1e3cb]" : message.type === "error" ? "bg-[#2a1416] text-[#f3b5b3]" : "bg-[#141c24] text-[#a9c8ee]"
      }`}
    >
      {message.type === "info" && cover.state.busy ? <Loader2 className="h-3.5 w-3.5 animate-spin" aria-hidden="true" /> : null}
      <span className="min-w-0 flex-1 break-words">{message.text}</span>
      {message.fallback ? (
        <button type="button" className={BUTTON} onClick={() => void cover.generate(true)}>
          Generate with Studio Graphic Engine
        </button>
      ) : null}
      <button type="button" aria-label="Close message" className="border-0 bg-transparent text-current" onClick={() => cover.dispatch({ type: "message", message: null })}>
        <X className="h-3.5 w-3.5" aria-hidden="true" />
      </button>
    </div>
  );
}

// The cover as it will ship (`src` is empty while there is none); a click without one browses.
function CoverPreview({
  src,
  dragging,
  label,
  title,
  onBrowseFiles,
  onClear,
}: {
  src: string;
  dragging: boolean;
  label: string;
  title: string;
  onBrowseFiles: () => void;
  onClear: () => void;
}) {
  return (
    <div className="flex flex-col gap-2">
      <div className="flex items-center justify-between text-[10px] text-[#89938c]">
        <span>Expansion Cover Preview</span>
        <span>1000×1000 PX</span>
      </div>
      <button
        type="button"
        aria-label="Expansion cover preview"
        className="relative flex aspect-square w-full flex-col items-center justify-center overflow-hidden rounded-lg border border-[#39434a] bg-[#111518] p-0 text-center text-[10px] text-[#89938c]"
        onClick={() => {
          if (!src) onBrowseFiles();
        }}
      >
        {src ? <img src={src} alt="Expansion cover" data-testid="artwork-preview" className="absolute inset-0 h-full w-full object-cover" /> : null}
        {dragging ? (
          <span className="relative z-10 rounded bg-black/70 p-2 text-[#f4f0e7]">
            Drop Image to Set Expansion Cover
            <br />
            Auto-crops to 1000×1000 Square JPEG
          </span>
        ) : !src ? (
          <span className="px-3">
            No custom cover selected yet.
            <br />
            Click to browse, or drag &amp; drop an image directly here.
          </span>
        ) : null}
        <span className="absolute bottom-0 left-0 right-0 z-10 bg-black/60 px-2 py-1 text-left">
          <strong className="block text-[9px] tracking-wider text-[#f2cb58]">{label}</strong>
          <span className="block truncate text-[10px] text-[#f4f0e7]">{title}</span>
        </span>
      </button>
      <div className="flex items-center justify-between gap-2 text-[10px]">
        <span className={src ? "flex items-center gap-1 text-[#76c7a2]" : "text-[#89938c]"} data-testid="artwork-state">
          {src ? "✓ Custom Artwork Ready" : "Procedural / Auto Fallback"}
        </span>
        <button type="button" className={BUTTON} onClick={onClear}>
          Clear
        </button>
      </div>
    </div>
  );
}
