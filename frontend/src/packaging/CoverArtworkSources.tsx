import { ImagePlus, Sparkles, Wand2 } from "lucide-react";
import { modelLabel, pathFieldText } from "./builderRules";
import type { CoverFields } from "./coverArtworkState";
import type { CoverArtwork } from "./useCoverArtwork";
import { BUTTON, FIELD } from "./ui";

const INSPIRATIONS: readonly [string, string][] = [
  ["⚡ Cyberpunk Neon", "Futuristic cyberpunk MPC drum expansion cover art, glowing cyan neon pads and hot magenta lighting on dark metallic console, 3D render"],
  ["📻 Vintage Vinyl", "Vintage 1970s crate digging vinyl record cover, warm analog tape grain, sepia copper tones, circular record grooves, retro typography"],
  ["🏆 Regal Gold MPC", "Luxury MPC Live drum expansion cover, brushed obsidian black chassis, solid 24k gold MPC pads, ambient studio lighting, regal elegance"],
  ["🌌 Dark 808 Trap", "Midnight 808 heavyweight trap drum kit cover, smoky violet and electric ice blue neon, cinematic sub bass shockwaves, high contrast"],
  ["🍂 Lo-Fi Tape Dust", "Warm lo-fi beats aesthetic cover art, pastel lavender and mint cassette tape textures, soft nostalgic tape hiss, cozy vinyl study vibe"],
  ["🌴 Sunset Dembow", "Tropical sunset dembow drum collection artwork, vibrant sunset orange and ocean cyan, Caribbean rhythm geometry, warm golden hour"],
];

// "Use My Own Image": a drop zone, the path field and the native picker.
export function OwnImageSource({ cover, onBrowseFiles }: { cover: CoverArtwork; onBrowseFiles: () => void }) {
  const { state, dispatch, applyPath, browse, commitPathText } = cover;
  return (
    <>
      <div className="flex flex-wrap items-center gap-2">
        <strong className="text-[12px] text-[#f4f0e7]">Select or Drop Local Artwork File</strong>
        <span className="rounded border border-[#69a8f5]/50 px-1.5 py-0.5 text-[9px] text-[#69a8f5]">Auto-Cropped &amp; Resized to 1000×1000</span>
      </div>
      <button
        type="button"
        className={`flex flex-col items-center gap-1 rounded-lg border border-dashed p-4 text-center text-[11px] ${
          state.dragging ? "border-[#76c7a2] bg-[#132a1f]" : "border-[#39434a] bg-[#111518]"
        } text-[#89938c]`}
        onClick={onBrowseFiles}
      >
        <ImagePlus className="h-5 w-5" aria-hidden="true" />
        <strong className="text-[#f4f0e7]">{state.dragging ? "Drop Image File or Folder Now" : "Drag & Drop Your Artwork File Here"}</strong>
        <span>or click to browse from your computer (PNG, JPG, WEBP, TIFF, BMP)</span>
        <span className="text-[#76c7a2]">✓ Center-crops center to 1:1 square &amp; converts to official MPC OS 1000×1000 JPEG</span>
      </button>
      <div className="flex gap-2">
        <input
          type="text"
          aria-label="Artwork image path"
          className={`${FIELD} flex-1`}
          placeholder="Click Browse or paste/drag image file path here..."
          value={state.pathText}
          onChange={(event) => dispatch({ type: "typed", change: { pathText: pathFieldText(event.target.value) } })}
          onBlur={commitPathText}
          onKeyDown={(event) => {
            if (event.key === "Enter" && state.pathText.trim()) void applyPath(state.pathText);
          }}
        />
        <button type="button" className={BUTTON} disabled={state.busy} onClick={() => void browse()}>
          Browse Image...
        </button>
      </div>
      <p className="m-0 text-[10px] text-[#6c767d]">Tip: Drag and drop any image file directly onto this box or the preview cover to auto-crop.</p>
    </>
  );
}

// "Generate with AI Prompt": the prompt, inspirations, the image engines found, and advanced fields.
export function GeneratedSource({ cover }: { cover: CoverArtwork }) {
  const { state, dispatch, generate } = cover;
  const { engine, engines, modelName, advanced, busy } = state;
  const models = engines?.sd_models ?? [];
  const typed = (change: Partial<CoverFields>) => dispatch({ type: "typed", change });
  const engineOption = (value: string, label: string) => (
    <label key={value} className="flex items-center gap-2 text-[11px]">
      <input type="radio" name="image-engine" checked={engine === value} onChange={() => typed({ engine: value })} />
      {label}
    </label>
  );
  return (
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
        value={state.prompt}
        onChange={(event) => typed({ prompt: event.target.value })}
      />
      <p className="m-0 text-[10px] text-[#89938c]">Quick Visual Style Inspiration:</p>
      <div className="flex flex-wrap gap-1.5">
        {INSPIRATIONS.map(([label, text]) => (
          <button key={label} type="button" className={BUTTON} onClick={() => typed({ prompt: text })}>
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
            <select className={FIELD} value={modelName} onChange={(event) => typed({ modelName: event.target.value })}>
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
      <button type="button" className="self-start border-0 bg-transparent p-0 text-[10px] text-[#69a8f5]" onClick={() => dispatch({ type: "advancedToggled" })}>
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
              value={state.serverUrl}
              onChange={(event) => typed({ serverUrl: event.target.value })}
            />
          </label>
          <label className="flex flex-col gap-1 text-[10px] text-[#89938c]">
            Negative Prompt (What to Avoid)
            <input type="text" className={FIELD} value={state.negativePrompt} onChange={(event) => typed({ negativePrompt: event.target.value })} />
          </label>
        </div>
      ) : null}
      <button type="button" className="primary-action" disabled={busy} onClick={() => void generate(false)}>
        <Sparkles className="h-4 w-4" aria-hidden="true" />
        {busy ? "Generating 1000×1000 Cover Art..." : "✨ Generate Cover Art from Prompt"}
      </button>
    </>
  );
}

// "Procedural Default": what the built-in engine does, and a preview of it.
export function ProceduralSource({ cover }: { cover: CoverArtwork }) {
  return (
    <>
      <strong className="text-[12px] text-[#f4f0e7]">Studio Procedural Graphics</strong>
      <p className="m-0 text-[11px] text-[#89938c]">
        When no custom image is selected, the app dynamically renders a 1000×1000 high-res graphic cover using color harmonies
        computed from the pack name and musical style.
      </p>
      <button type="button" className={`${BUTTON} self-start`} disabled={cover.state.busy} onClick={() => void cover.previewProcedural()}>
        <Wand2 className="h-3.5 w-3.5" aria-hidden="true" /> Preview Procedural Cover
      </button>
    </>
  );
}
