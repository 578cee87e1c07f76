import { useEffect, useRef, useState, type DragEvent } from "react";
import { ImagePlus, Loader2, Sparkles, Wand2, X } from "lucide-react";
import { fileUrl } from "../frame/api";
import { requestCrop, type CropSquare } from "../frame/crop";
import { SHELL_DRAG_DROP, subscribeShellEvent } from "../frame/shellEvents";
import {
  chooseImageEngine,
  cleanPath,
  displayName,
  engineLabel,
  generationPrompt,
  isCroppableImage,
  modelLabel,
  withoutUndefined,
  type ArtworkChoice,
  type LocalImageEngines,
} from "./builderRules";
import { packagingApi } from "./packagingApi";
import { BUTTON, FIELD } from "./ui";

export interface ArtworkMessage {
  type: "success" | "error" | "info";
  text: string;
  fallback: boolean;
}

export interface ArtworkState {
  choice: ArtworkChoice;
  customImagePath: string;
  coverStamp: number;
}

export const INITIAL_ARTWORK: ArtworkState = { choice: "custom", customImagePath: "", coverStamp: Date.now() };

const INSPIRATIONS: readonly [string, string][] = [
  ["⚡ Cyberpunk Neon", "Futuristic cyberpunk MPC drum expansion cover art, glowing cyan neon pads and hot magenta lighting on dark metallic console, 3D render"],
  ["📻 Vintage Vinyl", "Vintage 1970s crate digging vinyl record cover, warm analog tape grain, sepia copper tones, circular record grooves, retro typography"],
  ["🏆 Regal Gold MPC", "Luxury MPC Live drum expansion cover, brushed obsidian black chassis, solid 24k gold MPC pads, ambient studio lighting, regal elegance"],
  ["🌌 Dark 808 Trap", "Midnight 808 heavyweight trap drum kit cover, smoky violet and electric ice blue neon, cinematic sub bass shockwaves, high contrast"],
  ["🍂 Lo-Fi Tape Dust", "Warm lo-fi beats aesthetic cover art, pastel lavender and mint cassette tape textures, soft nostalgic tape hiss, cozy vinyl study vibe"],
  ["🌴 Sunset Dembow", "Tropical sunset dembow drum collection artwork, vibrant sunset orange and ocean cyan, Caribbean rhythm geometry, warm golden hour"],
];

const SHELL_DROP_IMAGE = /\.(jpe?g|png|webp|tiff?|bmp|gif)$/i;

export interface CoverArtworkPanelProps {
  apiBaseUrl: string;
  artwork: ArtworkState;
  onArtworkChange: (change: Partial<ArtworkState>) => void;
  batchMode: boolean;
  packTitle: string;
  genreId: string;
  // Only while the builder view is shown does a picture dropped on the window become its cover.
  listenForShellDrops: boolean;
}

function droppedPath(file: File): string | undefined {
  const candidate = (file as File & { path?: unknown }).path ?? file.webkitRelativePath;
  return typeof candidate === "string" && candidate !== "" ? candidate : undefined;
}

// Decides the cover of the next build or batch: the user's own image, a generated one, or the
// procedural default.
export function CoverArtworkPanel({ apiBaseUrl, artwork, onArtworkChange, batchMode, packTitle, genreId, listenForShellDrops }: CoverArtworkPanelProps) {
  const [prompt, setPrompt] = useState("");
  const [negativePrompt, setNegativePrompt] = useState("blurry, low quality, distorted, signature, watermark");
  const [engine, setEngine] = useState("procedural");
  const [serverUrl, setServerUrl] = useState("");
  const [modelName, setModelName] = useState("");
  const [engines, setEngines] = useState<LocalImageEngines | undefined>(undefined);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<ArtworkMessage | null>(null);
  const [advanced, setAdvanced] = useState(false);
  const [dragging, setDragging] = useState(false);
  const [pathText, setPathText] = useState("");
  const fileInput = useRef<HTMLInputElement | null>(null);

  const batchFields = batchMode ? { package_name: packTitle, genre_id: genreId } : {};

  useEffect(() => {
    packagingApi
      .imageModels(apiBaseUrl)
      .then((reply) => {
        if (reply.body.status !== "success" || !reply.body.engines) return;
        const detected = reply.body.engines as LocalImageEngines;
        setEngines(detected);
        const choice = chooseImageEngine(detected);
        setEngine(choice.engine);
        if (choice.model) setModelName(choice.model);
      })
      .catch(() => undefined);
  }, [apiBaseUrl]);

  const coverChanged = (path: string) => onArtworkChange({ customImagePath: path, coverStamp: Date.now() });

  const applyPath = async (raw: string) => {
    const path = cleanPath(raw);
    if (!path) return;
    const name = displayName(path);
    let crop: CropSquare | null | undefined;
    if (isCroppableImage(path)) {
      crop = await requestCrop(fileUrl(path, apiBaseUrl), name);
      if (crop === null) {
        setMessage({ type: "info", text: "Artwork unchanged.", fallback: false });
        return;
      }
    }
    onArtworkChange({ customImagePath: path });
    setBusy(true);
    setMessage({ type: "info", text: "Cropping center to square & auto-resizing to 1000×1000 JPEG...", fallback: false });
    try {
      const reply = await packagingApi.applyArtwork(apiBaseUrl, withoutUndefined({ image_path: path, ...batchFields, crop: crop ?? undefined }));
      if (reply.body.status === "success" && reply.body.artwork_path) {
        coverChanged(reply.body.artwork_path);
        setPathText(reply.body.artwork_path);
        const how = crop ? "cropped to your square" : "cropped";
        setMessage({ type: "success", text: `✓ Artwork loaded: '${name}' ${how} & resized to 1000×1000 JPEG (MPC OS standard)`, fallback: false });
      } else {
        setMessage({ type: "error", text: reply.body.message || "Failed to process image.", fallback: false });
      }
    } catch (thrown) {
      setMessage({ type: "error", text: (thrown instanceof Error && thrown.message) || "Failed to process image file.", fallback: false });
    } finally {
      setBusy(false);
    }
  };

  const upload = async (file: File) => {
    const address = URL.createObjectURL(file);
    let crop: CropSquare | null | undefined;
    try {
      crop = await requestCrop(address, file.name);
    } finally {
      URL.revokeObjectURL(address);
    }
    if (crop === null) {
      setMessage({ type: "info", text: "Artwork unchanged.", fallback: false });
      return;
    }
    setBusy(true);
    setMessage({ type: "info", text: `Uploading '${file.name}' & cropping to 1000×1000 square JPEG...`, fallback: false });
    try {
      const query = crop ? `?x=${crop.x}&y=${crop.y}&size=${crop.size}` : "";
      const reply = await packagingApi.uploadArtwork(apiBaseUrl, query, file);
      if (reply.body.status === "success" && reply.body.artwork_path) {
        coverChanged(reply.body.artwork_path);
        setPathText(reply.body.artwork_path);
        const how = crop ? "cropped to your square" : "cropped";
        setMessage({ type: "success", text: `✓ Dropped '${file.name}': ${how} & resized to 1000×1000 JPEG (MPC OS standard)`, fallback: false });
      } else {
        setMessage({ type: "error", text: reply.body.message || "Failed to process dropped image.", fallback: false });
      }
    } catch (thrown) {
      setMessage({ type: "error", text: (thrown instanceof Error && thrown.message) || "Failed to upload dropped image.", fallback: false });
    } finally {
      setBusy(false);
    }
  };

  const takeFile = (file: File) => {
    const path = droppedPath(file);
    if (path && path.startsWith("/")) void applyPath(path);
    else void upload(file);
  };

  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    setDragging(false);
    onArtworkChange({ choice: "custom" });
    const file = event.dataTransfer.files[0];
    if (file) takeFile(file);
    else {
      const text = event.dataTransfer.getData("text/plain");
      if (text) void applyPath(text);
    }
  };

  const dragHandlers = {
    onDragOver: (event: DragEvent) => {
      event.preventDefault();
      setDragging(true);
    },
    onDragLeave: () => setDragging(false),
    onDrop,
  };

  // The shell's own drop notification carries real paths (WebKitGTK gives dropped files none).
  const applyRef = useRef(applyPath);
  applyRef.current = applyPath;
  const changeRef = useRef(onArtworkChange);
  changeRef.current = onArtworkChange;
  useEffect(() => {
    if (!listenForShellDrops) return;
    return subscribeShellEvent<unknown>(SHELL_DRAG_DROP, (event) => {
      const payload = (event as { payload?: unknown })?.payload ?? event;
      const paths = Array.isArray(payload) ? payload : (payload as { paths?: unknown })?.paths;
      const first = Array.isArray(paths) ? paths[0] : undefined;
      if (typeof first === "string" && SHELL_DROP_IMAGE.test(first)) {
        changeRef.current({ choice: "custom" });
        void applyRef.current(first);
      }
    });
  }, [listenForShellDrops]);

  const browse = async () => {
    try {
      const reply = await packagingApi.pickImage(apiBaseUrl);
      if (!reply.ok) throw new Error(`HTTP ${reply.status}`);
      if (reply.body.status === "success" && reply.body.file_path) await applyPath(reply.body.file_path);
    } catch {
      setMessage({ type: "error", text: "Failed to open image picker.", fallback: false });
    }
  };

  const generate = async (fallback: boolean) => {
    const chosen = fallback ? "procedural" : engine;
    setBusy(true);
    setMessage({ type: "info", text: `Generating 1000×1000 artwork with ${engineLabel(chosen)}...`, fallback: false });
    try {
      const reply = await packagingApi.generateArtwork(
        apiBaseUrl,
        withoutUndefined({
          engine: chosen,
          prompt: generationPrompt(prompt, batchMode, packTitle),
          negative_prompt: negativePrompt.trim() || undefined,
          server_url: serverUrl.trim() || undefined,
          model_name: modelName || undefined,
          ...batchFields,
        }),
      );
      if (reply.body.status === "success" && reply.body.artwork_path) {
        coverChanged(reply.body.artwork_path);
        const used = reply.body.engine === "procedural" || reply.body.engine === "procedural_fallback" ? "Studio Prompt-Reactive Engine" : reply.body.engine;
        setMessage({ type: "success", text: `✓ Cover art generated and auto-resized to 1000×1000 square JPEG using ${used ?? chosen}!`, fallback: false });
      } else {
        setMessage({ type: "error", text: reply.body.message || "Artwork generation failed.", fallback: true });
      }
    } catch (thrown) {
      setMessage({ type: "error", text: (thrown instanceof Error && thrown.message) || "Error generating artwork.", fallback: true });
    } finally {
      setBusy(false);
    }
  };

  const previewProcedural = async () => {
    setBusy(true);
    try {
      const reply = await packagingApi.generateArtwork(apiBaseUrl, withoutUndefined({ engine: "procedural", prompt: "", ...batchFields }));
      if (reply.body.status === "success" && reply.body.artwork_path) {
        coverChanged(reply.body.artwork_path);
        setMessage({ type: "success", text: "✓ Procedural cover rendered and ready!", fallback: false });
      }
    } catch {
      // A failed preview shows nothing.
    } finally {
      setBusy(false);
    }
  };

  const choiceButton = (value: ArtworkChoice, label: string) => (
    <button
      type="button"
      aria-pressed={artwork.choice === value}
      className={`rounded-md border px-3 py-2 text-[11px] font-semibold ${
        artwork.choice === value ? "border-[#76c7a2] bg-[#132a1f] text-[#b1e3cb]" : "border-[#39434a] bg-transparent text-[#89938c]"
      }`}
      onClick={() => onArtworkChange({ choice: value })}
    >
      {label}
    </button>
  );

  const engineOption = (value: string, label: string) => (
    <label key={value} className="flex items-center gap-2 text-[11px]">
      <input type="radio" name="image-engine" checked={engine === value} onChange={() => setEngine(value)} />
      {label}
    </label>
  );

  const models = engines?.sd_models ?? [];
  const cover = artwork.customImagePath;

  return (
    <section className="rounded-xl border border-[#2b3338] bg-[#1b2024] p-4" aria-label="Package Artwork & Cover Design" {...dragHandlers}>
      <h3 className="m-0 text-[14px] text-[#f4f0e7]">Package Artwork &amp; Cover Design</h3>
      <p className="m-0 mt-1 text-[11px] text-[#89938c]">
        Select or drag &amp; drop your own image, or generate using AI from a prompt. When "Use My Own Image" is selected, the app will
        never generate procedural or extra images.
      </p>
      <div className="mt-3 flex flex-wrap gap-2">
        {choiceButton("custom", "Use My Own Image (Do Not Generate)")}
        {choiceButton("generate", "Generate with AI Prompt")}
        {choiceButton("procedural", "Procedural Default")}
      </div>
      {message ? (
        <div
          role={message.type === "error" ? "alert" : "status"}
          data-testid="artwork-message"
          className={`mt-3 flex flex-wrap items-center gap-2 rounded-md px-3 py-2 text-[11px] ${
            message.type === "success" ? "bg-[#132a1f] text-[#b1e3cb]" : message.type === "error" ? "bg-[#2a1416] text-[#f3b5b3]" : "bg-[#141c24] text-[#a9c8ee]"
          }`}
        >
          {message.type === "info" && busy ? <Loader2 className="h-3.5 w-3.5 animate-spin" aria-hidden="true" /> : null}
          <span className="min-w-0 flex-1 break-words">{message.text}</span>
          {message.fallback ? (
            <button type="button" className={BUTTON} onClick={() => void generate(true)}>
              Generate with Studio Graphic Engine
            </button>
          ) : null}
          <button type="button" aria-label="Close message" className="border-0 bg-transparent text-current" onClick={() => setMessage(null)}>
            <X className="h-3.5 w-3.5" aria-hidden="true" />
          </button>
        </div>
      ) : null}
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
            takeFile(file);
          }
        }}
      />
      <div className="mt-3 grid grid-cols-1 gap-4 lg:grid-cols-[minmax(0,1fr)_220px]">
        <div className="flex min-w-0 flex-col gap-3">
          {artwork.choice === "custom" ? (
            <>
              <div className="flex flex-wrap items-center gap-2">
                <strong className="text-[12px] text-[#f4f0e7]">Select or Drop Local Artwork File</strong>
                <span className="rounded border border-[#69a8f5]/50 px-1.5 py-0.5 text-[9px] text-[#69a8f5]">Auto-Cropped &amp; Resized to 1000×1000</span>
              </div>
              <button
                type="button"
                className={`flex flex-col items-center gap-1 rounded-lg border border-dashed p-4 text-center text-[11px] ${
                  dragging ? "border-[#76c7a2] bg-[#132a1f]" : "border-[#39434a] bg-[#111518]"
                } text-[#89938c]`}
                onClick={() => fileInput.current?.click()}
              >
                <ImagePlus className="h-5 w-5" aria-hidden="true" />
                <strong className="text-[#f4f0e7]">{dragging ? "Drop Image File or Folder Now" : "Drag & Drop Your Artwork File Here"}</strong>
                <span>or click to browse from your computer (PNG, JPG, WEBP, TIFF, BMP)</span>
                <span className="text-[#76c7a2]">✓ Center-crops center to 1:1 square &amp; converts to official MPC OS 1000×1000 JPEG</span>
              </button>
              <div className="flex gap-2">
                <input
                  type="text"
                  aria-label="Artwork image path"
                  className={`${FIELD} flex-1`}
                  placeholder="Click Browse or paste/drag image file path here..."
                  value={pathText}
                  onChange={(event) => {
                    const cleaned = cleanPath(event.target.value);
                    setPathText(cleaned !== event.target.value && cleaned !== event.target.value.trim() ? cleaned : event.target.value);
                  }}
                  onBlur={() => {
                    if (pathText.trim() && cleanPath(pathText) !== artwork.customImagePath) void applyPath(pathText);
                  }}
                  onKeyDown={(event) => {
                    if (event.key === "Enter" && pathText.trim()) void applyPath(pathText);
                  }}
                />
                <button type="button" className={BUTTON} disabled={busy} onClick={() => void browse()}>
                  Browse Image...
                </button>
              </div>
              <p className="m-0 text-[10px] text-[#6c767d]">Tip: Drag and drop any image file directly onto this box or the preview cover to auto-crop.</p>
            </>
          ) : null}
          {artwork.choice === "generate" ? (
            <>
              <div className="flex flex-wrap items-center gap-2">
                <strong className="text-[12px] text-[#f4f0e7]">Type What You Want on Your Expansion Cover</strong>
                <span className="rounded border border-[#f2cb58]/50 px-1.5 py-0.5 text-[9px] text-[#f2cb58]">AI Image Generation</span>
              </div>
              <textarea
                rows={3}
                aria-label="Cover prompt"
                className={FIELD}
                placeholder="Type a prompt of what you want (e.g. 'Vintage 1970s analog drum machine on dark marble with warm tape grain, gold trim, and retro studio lighting...')"
                value={prompt}
                onChange={(event) => setPrompt(event.target.value)}
              />
              <p className="m-0 text-[10px] text-[#89938c]">Quick Visual Style Inspiration:</p>
              <div className="flex flex-wrap gap-1.5">
                {INSPIRATIONS.map(([label, text]) => (
                  <button key={label} type="button" className={BUTTON} onClick={() => setPrompt(text)}>
                    {label}
                  </button>
                ))}
              </div>
              <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
                <fieldset className="m-0 flex flex-col gap-1 border-0 p-0 text-[#d9d5cc]">
                  <legend className="mb-1 text-[10px] text-[#89938c]">Image Generator Engine</legend>
                  {engineOption("procedural", "● Studio Prompt-Reactive Graphic Engine (Built-in High-Res · Always Ready)")}
                  {engineOption("sd_webui", engines?.sd_webui_available ? "● Stable Diffusion WebUI (Metal MPS / A1111 - 7860)" : "○ SD WebUI (127.0.0.1:7860 - Offline)")}
                  {engineOption("local_api", engines?.local_api_available ? "● Local AI / Diffusion API (127.0.0.1:1234)" : "○ Local Image API (1234 / LM Studio - Offline)")}
                </fieldset>
                {engine === "sd_webui" && models.length > 0 ? (
                  <label className="flex flex-col gap-1 text-[10px] text-[#89938c]">
                    Active Checkpoint Model
                    <select className={FIELD} value={modelName} onChange={(event) => setModelName(event.target.value)}>
                      {models.map((model) => (
                        <option key={model} value={model}>
                          {modelLabel(model)}
                        </option>
                      ))}
                    </select>
                  </label>
                ) : (
                  <div className="text-[10px] text-[#89938c]">
                    Resolution &amp; Target Format
                    <p className="m-0 mt-1 text-[11px] text-[#d9d5cc]">1000 × 1000 px · JPEG (Quality 92)</p>
                  </div>
                )}
              </div>
              <button type="button" className="self-start border-0 bg-transparent p-0 text-[10px] text-[#69a8f5]" onClick={() => setAdvanced((shown) => !shown)}>
                {advanced ? "Hide Advanced Options" : "Show Advanced Options (Custom URL / Negative Prompt)"}
              </button>
              {advanced ? (
                <div className="grid grid-cols-1 gap-2 md:grid-cols-2">
                  <label className="flex flex-col gap-1 text-[10px] text-[#89938c]">
                    Custom Local Model Server URL
                    <input
                      type="text"
                      className={FIELD}
                      placeholder={engine === "sd_webui" ? "http://127.0.0.1:7860" : "http://127.0.0.1:1234"}
                      value={serverUrl}
                      onChange={(event) => setServerUrl(event.target.value)}
                    />
                  </label>
                  <label className="flex flex-col gap-1 text-[10px] text-[#89938c]">
                    Negative Prompt (What to Avoid)
                    <input type="text" className={FIELD} value={negativePrompt} onChange={(event) => setNegativePrompt(event.target.value)} />
                  </label>
                </div>
              ) : null}
              <button type="button" className="primary-action" disabled={busy} onClick={() => void generate(false)}>
                <Sparkles className="h-4 w-4" aria-hidden="true" />
                {busy ? "Generating 1000×1000 Cover Art..." : "✨ Generate Cover Art from Prompt"}
              </button>
            </>
          ) : null}
          {artwork.choice === "procedural" ? (
            <>
              <strong className="text-[12px] text-[#f4f0e7]">Studio Procedural Graphics</strong>
              <p className="m-0 text-[11px] text-[#89938c]">
                When no custom image is selected, the app dynamically renders a 1000×1000 high-res graphic cover using color harmonies
                computed from the pack name and musical style.
              </p>
              <button type="button" className={`${BUTTON} self-start`} disabled={busy} onClick={() => void previewProcedural()}>
                <Wand2 className="h-3.5 w-3.5" aria-hidden="true" /> Preview Procedural Cover
              </button>
            </>
          ) : null}
        </div>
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
              if (!cover) fileInput.current?.click();
            }}
          >
            {cover ? (
              <img
                src={`${fileUrl(cover, apiBaseUrl)}&t=${artwork.coverStamp}`}
                alt="Expansion cover"
                data-testid="artwork-preview"
                className="absolute inset-0 h-full w-full object-cover"
              />
            ) : null}
            {dragging ? (
              <span className="relative z-10 rounded bg-black/70 p-2 text-[#f4f0e7]">
                Drop Image to Set Expansion Cover
                <br />
                Auto-crops to 1000×1000 Square JPEG
              </span>
            ) : !cover ? (
              <span className="px-3">
                No custom cover selected yet.
                <br />
                Click to browse, or drag &amp; drop an image directly here.
              </span>
            ) : null}
            <span className="absolute bottom-0 left-0 right-0 z-10 bg-black/60 px-2 py-1 text-left">
              <strong className="block text-[9px] tracking-wider text-[#f2cb58]">{batchMode ? genreId.toUpperCase() : "MPC EXPANSION"}</strong>
              <span className="block truncate text-[10px] text-[#f4f0e7]">{batchMode ? packTitle : "Collection Pack"}</span>
            </span>
          </button>
          <div className="flex items-center justify-between gap-2 text-[10px]">
            <span className={cover ? "flex items-center gap-1 text-[#76c7a2]" : "text-[#89938c]"} data-testid="artwork-state">
              {cover ? "✓ Custom Artwork Ready" : "Procedural / Auto Fallback"}
            </span>
            <button
              type="button"
              className={BUTTON}
              onClick={() => {
                onArtworkChange({ customImagePath: "" });
                setPathText("");
                setMessage({ type: "info", text: "Custom artwork cleared. Will use procedural default.", fallback: false });
              }}
            >
              Clear
            </button>
          </div>
        </div>
      </div>
    </section>
  );
}
