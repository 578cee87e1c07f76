import { useCallback, useEffect, useMemo, useRef, type DragEvent } from "react";
import { notifyError, reportError } from "../frame/notices";
import { useLatestReducer } from "../library-tools/useLatestReducer";
import { padEngine } from "../kit-making/padEngine";
import { loadPadPresets, type PadTopographyPreset } from "../kit-making/padPresets";
import { syncAnswerMoves } from "../kit-making/writtenPaths";
import { packagingApi } from "./packagingApi";
import { initialQuickBuildState, quickBuildReducer } from "./quickBuildState";
import {
  LAYOUT_WRITING,
  chopFailure,
  chopKitName,
  currentGenre,
  currentKickStyle,
  droppedFilePath,
  kitBuildFailure,
  kitFromChops,
  kitRequestBody,
  layoutFailedText,
  layoutWrittenText,
  shownPads,
  syncRequestBody,
  type ChopReply,
} from "./quickBuildRules";

// The quick build's state and the requests that make or replace its kit: the genre catalog, the
// hardware audit and the pad layouts on mount, a built kit, a kit of loop chops, and the queue of
// kit folder rewrites after another layout. The kit lives here and nowhere else.
export function useQuickBuild(apiBaseUrl: string) {
  const [state, dispatch, latest] = useLatestReducer(quickBuildReducer, initialQuickBuildState);
  const { genres, genreId, kickStyleId, kit } = state;
  const genre = currentGenre(genres, genreId);
  const kickStyle = currentKickStyle(genre, kickStyleId);
  const genreName = genre?.name ?? "";
  const pads = useMemo(() => (kit ? shownPads(kit.samples) : []), [kit]);

  // ---- Catalog, hardware audit, layouts ----

  const loadGenres = useCallback(() => {
    dispatch({ type: "genresRequested" });
    packagingApi
      .quickGenres(apiBaseUrl)
      .then((reply) => {
        const list = reply.body.genres;
        if (reply.body.status === "success" && Array.isArray(list)) dispatch({ type: "genresLoaded", genres: list });
      })
      .catch((error) => console.error("Genre catalog request failed:", error))
      .finally(() => dispatch({ type: "genresSettled" }));
  }, [apiBaseUrl, dispatch]);

  useEffect(() => {
    padEngine.setApiBase(apiBaseUrl);
    loadGenres();
    packagingApi
      .auditHardware(apiBaseUrl)
      .then((reply) => dispatch({ type: "hardwareAudited", volumes: Array.isArray(reply.body.volumes_scanned) ? reply.body.volumes_scanned.length : 0 }))
      .catch((error) => console.error("Hardware audit failed:", error));
    void loadPadPresets(apiBaseUrl)
      .then((loaded) => dispatch({ type: "presetLoaded", preset: loaded.activePreset }))
      .catch(() => undefined);
  }, [apiBaseUrl, loadGenres, dispatch]);

  // ---- Building ----

  const buildKit = async () => {
    if (!genre) return;
    dispatch({ type: "building", busy: true });
    try {
      const reply = await packagingApi.generateKit(
        apiBaseUrl,
        kitRequestBody({
          genreId: genre.id,
          kickStyleId: kickStyle?.id ?? "",
          kitName: state.kitName,
          kitMode: state.kitMode,
          polish: state.polish,
          presetId: state.preset.id,
          curationMode: state.curationMode,
        }),
      );
      if (reply.body.status === "success" && reply.body.kit) {
        const built = reply.body.kit;
        dispatch({ type: "kitTaken", kit: built, visualPrompt: built.visual_prompt || genre.visual_prompt || "", coverStamp: Date.now() });
      } else {
        notifyError("Couldn't build the kit", kitBuildFailure(reply.body));
      }
    } catch (error) {
      reportError("Couldn't build the kit", error);
    } finally {
      dispatch({ type: "building", busy: false });
    }
  };

  // ---- Loop chops ----

  const takeChops = (reply: ChopReply) => {
    const chopped = kitFromChops(reply, genre);
    dispatch({ type: "kitTaken", kit: chopped, visualPrompt: chopped.visual_prompt ?? "", coverStamp: Date.now() });
  };

  const chopRequest = (audioPath: string) =>
    packagingApi.chopLoop(apiBaseUrl, { audio_path: audioPath, kit_name: chopKitName(state.kitName, genre), vibe: genreName });

  const chopFromDialog = async () => {
    dispatch({ type: "chopping", busy: true });
    try {
      const picked = await packagingApi.pickFile(apiBaseUrl);
      if (picked.body.status !== "success" || !picked.body.file_path) return;
      const reply = await chopRequest(picked.body.file_path);
      if (reply.body.status === "success" && Array.isArray(reply.body.chops)) takeChops(reply.body);
      else notifyError("Couldn't chop the loop", chopFailure(reply.body));
    } catch (error) {
      reportError("Couldn't chop the loop", error);
    } finally {
      dispatch({ type: "chopping", busy: false });
    }
  };

  // A dropped file's path, or the path of its uploaded copy; undefined when the upload failed.
  const pathOfDroppedFile = async (file: File): Promise<string | undefined> => {
    const own = droppedFilePath(file as File & { path?: unknown });
    if (own) return own;
    const uploaded = await packagingApi.uploadSample(apiBaseUrl, file, file.name);
    return uploaded.body.status === "success" && uploaded.body.filepath ? uploaded.body.filepath : undefined;
  };

  const chopDropped = async (event: DragEvent) => {
    event.preventDefault();
    const file = event.dataTransfer.files[0];
    if (!file || state.building || state.chopping) return;
    dispatch({ type: "chopping", busy: true });
    try {
      const path = await pathOfDroppedFile(file);
      if (!path) return;
      const reply = await chopRequest(path);
      if (reply.body.status === "success" && Array.isArray(reply.body.chops)) takeChops(reply.body);
      else console.error("Loop chop failed:", chopFailure(reply.body));
    } catch (error) {
      console.error("Loop chop failed:", error);
    } finally {
      dispatch({ type: "chopping", busy: false });
    }
  };

  // ---- Another layout ----

  // Rewrites of the kit folder run one after another, each from the kit as it then is (the one
  // before may have renamed some of its files), so the folder ends in the last layout chosen;
  // only the newest one's outcome is shown.
  const folderWrites = useRef<Promise<void>>(Promise.resolve());
  const folderWriteNumber = useRef(0);
  const writeKitFolder = () => {
    const number = ++folderWriteNumber.current;
    const newest = () => number === folderWriteNumber.current;
    const epoch = latest().kitEpoch;
    // A kit built, chopped or cleared since is not this write's business.
    const sameKit = () => epoch === latest().kitEpoch;
    dispatch({ type: "layoutWrite", write: { status: "writing", text: LAYOUT_WRITING } });
    folderWrites.current = folderWrites.current.then(async () => {
      const written = latest().kit;
      if (!written || !sameKit()) return;
      const body = syncRequestBody(written);
      try {
        const reply = await packagingApi.syncKit(apiBaseUrl, body);
        if (reply.ok && reply.body.status === "success") {
          const folder = reply.body.output_folder || written.output_folder;
          const moves = syncAnswerMoves(body, reply.body);
          if (!sameKit()) return;
          dispatch({ type: "folderWritten", moves, folder });
          if (newest()) dispatch({ type: "layoutWrite", write: { status: "written", text: layoutWrittenText(folder) } });
        } else if (newest() && sameKit()) {
          const reason = reply.body.message || reply.body.detail || `HTTP ${reply.status}`;
          dispatch({ type: "layoutWrite", write: { status: "failed", text: layoutFailedText(reason) } });
        }
      } catch (error) {
        if (newest() && sameKit()) {
          const reason = (error instanceof Error && error.message) || "the engine did not answer.";
          dispatch({ type: "layoutWrite", write: { status: "failed", text: layoutFailedText(reason) } });
        }
      }
    });
  };

  // Another layout re-seats the pads (each pad's zones move with it), then the kit folder is
  // written again, so that what is exported and installed is what the tiles show.
  const changePreset = (chosen: PadTopographyPreset) => {
    dispatch({ type: "layoutChosen", preset: chosen });
    if (latest().kit) writeKitFolder();
  };

  return {
    state,
    dispatch,
    genre,
    kickStyle,
    genreName,
    pads,
    loadGenres,
    buildKit,
    chopFromDialog,
    chopDropped,
    pathOfDroppedFile,
    changePreset,
    startOver: () => dispatch({ type: "startedOver" }),
  };
}

export type QuickBuild = ReturnType<typeof useQuickBuild>;
