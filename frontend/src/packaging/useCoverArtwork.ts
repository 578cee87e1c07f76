import { useEffect, useEffectEvent, useReducer, type DragEvent } from "react";
import { fileUrl } from "../frame/api";
import { requestCrop, requestFileCrop, type CropSquare } from "../frame/crop";
import { SHELL_DRAG_DROP, subscribeShellEvent } from "../frame/shellEvents";
import { cleanPath, displayName, engineLabel, generationPrompt, isCroppableImage, usedEngineLabel, withoutUndefined, type LocalImageEngines } from "./builderRules";
import { coverArtworkReducer, info, initialCoverArtworkState, type ArtworkState } from "./coverArtworkState";
import { packagingApi, type ArtworkReply } from "./packagingApi";

export interface CoverArtworkOptions {
  apiBaseUrl: string;
  artwork: ArtworkState;
  onArtworkChange: (change: Partial<ArtworkState>) => void;
  batchMode: boolean;
  packTitle: string;
  genreId: string;
  // Only while the holding view is shown does a picture dropped on the window become its cover.
  listenForShellDrops: boolean;
}

const SHELL_DROP_IMAGE = /\.(jpe?g|png|webp|tiff?|bmp|gif)$/i;

function droppedPath(file: File): string | undefined {
  const candidate = (file as File & { path?: unknown }).path ?? file.webkitRelativePath;
  return typeof candidate === "string" && candidate !== "" ? candidate : undefined;
}

const failure = (thrown: unknown, fallback: string) => (thrown instanceof Error && thrown.message) || fallback;

// The cover panel's state and its requests: image engine detection, a picture by path (typed,
// picked or dropped on the window) or by upload, each offered for a square crop first, and covers
// generated from a prompt or drawn procedurally. The chosen cover goes up through onArtworkChange.
export function useCoverArtwork({ apiBaseUrl, artwork, onArtworkChange, batchMode, packTitle, genreId, listenForShellDrops }: CoverArtworkOptions) {
  const [state, dispatch] = useReducer(coverArtworkReducer, undefined, initialCoverArtworkState);
  const batchFields = batchMode ? { package_name: packTitle, genre_id: genreId } : {};

  useEffect(() => {
    packagingApi
      .imageModels(apiBaseUrl)
      .then((reply) => {
        if (reply.body.status !== "success" || !reply.body.engines) return;
        dispatch({ type: "enginesDetected", engines: reply.body.engines as LocalImageEngines });
      })
      .catch(() => undefined);
  }, [apiBaseUrl]);

  const coverChanged = (path: string) => onArtworkChange({ customImagePath: path, coverStamp: Date.now() });

  // A picture the engine crops and resizes into the cover: the texts while it works, when it is
  // done, when the engine refuses it and when the request fails.
  const processPicture = async (picture: { working: string; request: () => Promise<{ body: ArtworkReply }>; done: string; refused: string; failed: string }) => {
    dispatch({ type: "busy", busy: true });
    dispatch({ type: "message", message: info(picture.working) });
    try {
      const reply = await picture.request();
      if (reply.body.status === "success" && reply.body.artwork_path) {
        coverChanged(reply.body.artwork_path);
        dispatch({ type: "pictureApplied", path: reply.body.artwork_path, message: { type: "success", text: picture.done, fallback: false } });
      } else {
        dispatch({ type: "message", message: { type: "error", text: reply.body.message || picture.refused, fallback: false } });
      }
    } catch (thrown) {
      dispatch({ type: "message", message: { type: "error", text: failure(thrown, picture.failed), fallback: false } });
    } finally {
      dispatch({ type: "busy", busy: false });
    }
  };

  const applyPath = async (raw: string) => {
    const path = cleanPath(raw);
    if (!path) return;
    const name = displayName(path);
    let crop: CropSquare | null | undefined;
    if (isCroppableImage(path)) {
      crop = await requestCrop(fileUrl(path, apiBaseUrl), name);
      if (crop === null) {
        dispatch({ type: "message", message: info("Artwork unchanged.") });
        return;
      }
    }
    onArtworkChange({ customImagePath: path });
    await processPicture({
      working: "Cropping center to square & auto-resizing to 1000×1000 JPEG...",
      request: () => packagingApi.applyArtwork(apiBaseUrl, withoutUndefined({ image_path: path, ...batchFields, crop: crop ?? undefined })),
      done: `✓ Artwork loaded: '${name}' ${crop ? "cropped to your square" : "cropped"} & resized to 1000×1000 JPEG (MPC OS standard)`,
      refused: "Failed to process image.",
      failed: "Failed to process image file.",
    });
  };

  const upload = async (file: File) => {
    const crop = await requestFileCrop(file);
    if (crop === null) {
      dispatch({ type: "message", message: info("Artwork unchanged.") });
      return;
    }
    const query = crop ? `?x=${crop.x}&y=${crop.y}&size=${crop.size}` : "";
    await processPicture({
      working: `Uploading '${file.name}' & cropping to 1000×1000 square JPEG...`,
      request: () => packagingApi.uploadArtwork(apiBaseUrl, query, file),
      done: `✓ Dropped '${file.name}': ${crop ? "cropped to your square" : "cropped"} & resized to 1000×1000 JPEG (MPC OS standard)`,
      refused: "Failed to process dropped image.",
      failed: "Failed to upload dropped image.",
    });
  };

  // A file with a real path is used where it lies; any other is uploaded.
  const takeFile = (file: File) => {
    const path = droppedPath(file);
    if (path && path.startsWith("/")) void applyPath(path);
    else void upload(file);
  };

  const dragHandlers = {
    onDragOver: (event: DragEvent) => {
      event.preventDefault();
      dispatch({ type: "dragging", dragging: true });
    },
    onDragLeave: () => dispatch({ type: "dragging", dragging: false }),
    onDrop: (event: DragEvent) => {
      event.preventDefault();
      dispatch({ type: "dragging", dragging: false });
      onArtworkChange({ choice: "custom" });
      const file = event.dataTransfer.files[0];
      if (file) takeFile(file);
      else {
        const text = event.dataTransfer.getData("text/plain");
        if (text) void applyPath(text);
      }
    },
  };

  // The shell's own drop notification carries real paths (WebKitGTK gives dropped files none).
  const takeShellDrop = useEffectEvent((path: string) => {
    onArtworkChange({ choice: "custom" });
    void applyPath(path);
  });
  useEffect(() => {
    if (!listenForShellDrops) return;
    return subscribeShellEvent<unknown>(SHELL_DRAG_DROP, (event) => {
      const payload = (event as { payload?: unknown })?.payload ?? event;
      const paths = Array.isArray(payload) ? payload : (payload as { paths?: unknown })?.paths;
      const first = Array.isArray(paths) ? paths[0] : undefined;
      if (typeof first === "string" && SHELL_DROP_IMAGE.test(first)) takeShellDrop(first);
    });
  }, [listenForShellDrops]);

  const browse = async () => {
    try {
      const reply = await packagingApi.pickImage(apiBaseUrl);
      if (!reply.ok) throw new Error(`HTTP ${reply.status}`);
      if (reply.body.status === "success" && reply.body.file_path) await applyPath(reply.body.file_path);
    } catch {
      dispatch({ type: "message", message: { type: "error", text: "Failed to open image picker.", fallback: false } });
    }
  };

  const generate = async (fallback: boolean) => {
    const chosen = fallback ? "procedural" : state.engine;
    dispatch({ type: "busy", busy: true });
    dispatch({ type: "message", message: info(`Generating 1000×1000 artwork with ${engineLabel(chosen)}...`) });
    try {
      const reply = await packagingApi.generateArtwork(
        apiBaseUrl,
        withoutUndefined({
          engine: chosen,
          prompt: generationPrompt(state.prompt, batchMode, packTitle),
          negative_prompt: state.negativePrompt.trim() || undefined,
          server_url: state.serverUrl.trim() || undefined,
          model_name: state.modelName || undefined,
          ...batchFields,
        }),
      );
      if (reply.body.status === "success" && reply.body.artwork_path) {
        coverChanged(reply.body.artwork_path);
        const text = `✓ Cover art generated and auto-resized to 1000×1000 square JPEG using ${usedEngineLabel(reply.body.engine, chosen)}!`;
        dispatch({ type: "message", message: { type: "success", text, fallback: false } });
      } else {
        dispatch({ type: "message", message: { type: "error", text: reply.body.message || "Artwork generation failed.", fallback: true } });
      }
    } catch (thrown) {
      dispatch({ type: "message", message: { type: "error", text: failure(thrown, "Error generating artwork."), fallback: true } });
    } finally {
      dispatch({ type: "busy", busy: false });
    }
  };

  const previewProcedural = async () => {
    dispatch({ type: "busy", busy: true });
    try {
      const reply = await packagingApi.generateArtwork(apiBaseUrl, withoutUndefined({ engine: "procedural", prompt: "", ...batchFields }));
      if (reply.body.status === "success" && reply.body.artwork_path) {
        coverChanged(reply.body.artwork_path);
        dispatch({ type: "message", message: { type: "success", text: "✓ Procedural cover rendered and ready!", fallback: false } });
      }
    } catch {
      // A failed preview shows nothing.
    } finally {
      dispatch({ type: "busy", busy: false });
    }
  };

  // The typed path is applied when it names another picture than the cover.
  const commitPathText = () => {
    if (state.pathText.trim() && cleanPath(state.pathText) !== artwork.customImagePath) void applyPath(state.pathText);
  };

  const clear = () => {
    onArtworkChange({ customImagePath: "" });
    dispatch({ type: "cleared" });
  };

  return { state, dispatch, applyPath, takeFile, dragHandlers, browse, generate, previewProcedural, commitPathText, clear };
}

export type CoverArtwork = ReturnType<typeof useCoverArtwork>;
