import { useCallback, useEffect, useEffectEvent, useRef, type RefObject } from "react";
import { notify } from "../frame/notices";
import { NATIVE_FILE_HOVER, subscribeShellEvent } from "../frame/shellEvents";
import type { ActiveKit } from "../frame/types";
import { enhancerReducer, initialEnhancerState, type AuditionSide } from "./enhancerState";
import { RenderSequence, isEnhancerParams, isSampleMetrics, isSupportedAudio, matchedVolume, originalName, type EnhancerParams, type SampleMetrics } from "./enhancerRules";
import { libraryApi } from "./libraryApi";
import { useLatestReducer } from "./useLatestReducer";
import { useSlotShown } from "./useSlotShown";

// The sample enhancer's state and what changes it: the audition player, analysis and rendering of
// the auditioned file, loading files (picked, dropped on the page or the window, or a staged kit's),
// the vibe presets and the name preview. `root` is the view's element, for its slot's visibility.
export function useEnhancer(apiBaseUrl: string, activeKit: ActiveKit | null, initialDroppedFiles: string[], root: RefObject<HTMLElement | null>) {
  const [state, dispatch, latest] = useLatestReducer(enhancerReducer, initialEnhancerState);
  const audio = useRef<HTMLAudioElement | null>(null);
  const renders = useRef(new RenderSequence());
  const appendNext = useRef(false);

  // ---- Audition ----

  const playSide = useCallback(
    (which: AuditionSide, output?: string, postMetrics?: SampleMetrics | null) => {
      const { currentFile: file, pre, post, matchedRms, enhancedPath } = latest();
      if (!file) return;
      const path = which === "A" ? file : output || enhancedPath || file;
      const element = audio.current ?? new Audio();
      audio.current = element;
      element.pause();
      element.onended = () => dispatch({ type: "playing", playing: false });
      element.src = libraryApi.playUrl(apiBaseUrl, path);
      element.volume = which === "B" ? matchedVolume(matchedRms, pre, postMetrics ?? post) : 1;
      element.currentTime = 0;
      element.play().then(
        () => dispatch({ type: "playing", playing: true }),
        () => dispatch({ type: "playing", playing: false }),
      );
    },
    [apiBaseUrl, dispatch, latest],
  );

  const pause = () => {
    audio.current?.pause();
    dispatch({ type: "playing", playing: false });
  };

  useEffect(() => () => audio.current?.pause(), []);

  // ---- Analysis and rendering ----

  const render = useCallback(
    async (file: string, params: EnhancerParams | null) => {
      if (!file || !params) return;
      const id = renders.current.next();
      dispatch({ type: "rendering", busy: true });
      try {
        const reply = await libraryApi.enhancerProcess(apiBaseUrl, file, params);
        // Only the newest request's answer may set B and its metrics.
        if (!renders.current.isLatest(id)) return;
        if (reply.body.status === "success" && reply.body.result && isSampleMetrics(reply.body.result.post_metrics)) {
          const result = reply.body.result;
          dispatch({ type: "rendered", metrics: result.post_metrics, outputPath: result.output_path });
          if (latest().playing) playSide(latest().side, result.output_path, result.post_metrics);
        }
      } catch (error) {
        console.error(error);
      } finally {
        if (renders.current.isLatest(id)) dispatch({ type: "rendering", busy: false });
      }
    },
    [apiBaseUrl, dispatch, latest, playSide],
  );

  const analyse = useCallback(
    async (file: string) => {
      dispatch({ type: "analysing", busy: true });
      try {
        const reply = await libraryApi.enhancerAnalyze(apiBaseUrl, file);
        if (reply.body.status === "success" && isSampleMetrics(reply.body.metrics)) dispatch({ type: "analysed", metrics: reply.body.metrics });
      } catch (error) {
        console.error(error);
      } finally {
        dispatch({ type: "analysing", busy: false });
      }
    },
    [apiBaseUrl, dispatch],
  );

  // The auditioned file as the last change left it is analysed and rendered afresh.
  const auditionCurrent = useCallback(() => {
    const { currentFile, settings } = latest();
    void analyse(currentFile);
    void render(currentFile, settings);
  }, [analyse, render, latest]);

  const select = (file: string) => {
    dispatch({ type: "fileSelected", file });
    auditionCurrent();
  };

  const loadPaths = useCallback(
    (paths: string[], append = false) => {
      const kept = paths.filter(isSupportedAudio);
      if (kept.length === 0) {
        notify("warning", "No supported audio files found", "Use .wav, .aif, .aiff, .mp3, .flac, .ogg or .snd files.");
        return;
      }
      dispatch({ type: "filesLoaded", paths: kept, append });
      auditionCurrent();
    },
    [auditionCurrent, dispatch],
  );

  const loadBrowserFiles = async (list: FileList | File[]) => {
    const supported = [...list].filter((file) => isSupportedAudio(file.name));
    if (supported.length === 0) {
      notify("warning", "Those files are not supported audio", "Drop .wav, .aif, .aiff, .mp3, .flac, .ogg or .snd files.");
      return;
    }
    const paths: string[] = [];
    for (const file of supported) {
      const own = (file as File & { path?: string }).path;
      if (own && own.startsWith("/")) {
        paths.push(own);
        continue;
      }
      try {
        const reply = await libraryApi.uploadSample(apiBaseUrl, file, file.name);
        if (reply.body.status === "success" && reply.body.filepath) paths.push(reply.body.filepath);
      } catch (error) {
        console.error(error);
      }
    }
    if (paths.length > 0) loadPaths(paths, appendNext.current);
    appendNext.current = false;
  };

  // ---- Mount: vibes and the chosen vibe's settings ----

  useEffect(() => {
    libraryApi
      .enhancerVibes(apiBaseUrl)
      .then((reply) => {
        if (reply.ok && Array.isArray(reply.body)) dispatch({ type: "vibesLoaded", vibes: reply.body.filter((name): name is string => typeof name === "string") });
      })
      .catch((error: unknown) => console.error(error));
    libraryApi
      .enhancerPreset(apiBaseUrl, "Modern Trap")
      .then((reply) => {
        if (reply.ok && isEnhancerParams(reply.body)) dispatch({ type: "presetLoaded", settings: reply.body, onlyIfNone: true });
      })
      .catch((error: unknown) => console.error(error));
  }, [apiBaseUrl, dispatch]);

  // Files dropped on the window elsewhere (the frame hands over the walked, accepted paths); each
  // hand-over is one load.
  const takeDroppedFiles = useEffectEvent((paths: string[]) => loadPaths(paths));
  useEffect(() => {
    if (initialDroppedFiles.length > 0) takeDroppedFiles(initialDroppedFiles);
  }, [initialDroppedFiles]);

  // A staged kit: its vibe when the engine knows it, and its samples when nothing is loaded. The
  // samples load once the view is opened, since loading renders each one beside its file.
  const shown = useSlotShown(root);
  const stagedKitSeen = useRef<ActiveKit | null>(null);
  const { vibes } = state;
  useEffect(() => {
    if (!activeKit || activeKit.samples.length === 0) return;
    if (vibes.includes(activeKit.vibe)) dispatch({ type: "vibeChosen", vibe: activeKit.vibe });
  }, [activeKit, vibes, dispatch]);
  useEffect(() => {
    if (!shown || !activeKit || activeKit.samples.length === 0 || stagedKitSeen.current === activeKit) return;
    stagedKitSeen.current = activeKit;
    if (latest().files.length === 0) {
      const paths = activeKit.samples.map((sample) => sample.filepath).filter(Boolean);
      if (paths.length > 0) loadPaths(paths);
    }
  }, [activeKit, shown, loadPaths, latest]);

  // Window drag hover and browser drops anywhere on the page.
  const takeBrowserDrop = useEffectEvent((list: FileList) => void loadBrowserFiles(list));
  useEffect(() => {
    const stopHover = subscribeShellEvent<boolean>(NATIVE_FILE_HOVER, (event) => dispatch({ type: "dragHover", hover: event.payload === true }));
    const over = (event: DragEvent) => {
      event.preventDefault();
      dispatch({ type: "dragHover", hover: true });
    };
    const leave = (event: DragEvent) => {
      if (event.clientX <= 0 || event.clientY <= 0 || event.clientX >= window.innerWidth || event.clientY >= window.innerHeight) {
        dispatch({ type: "dragHover", hover: false });
      }
    };
    const drop = (event: DragEvent) => {
      event.preventDefault();
      dispatch({ type: "dragHover", hover: false });
      const list = event.dataTransfer?.files;
      if (list && list.length > 0) takeBrowserDrop(list);
    };
    window.addEventListener("dragover", over);
    window.addEventListener("dragleave", leave);
    window.addEventListener("drop", drop);
    return () => {
      stopHover();
      window.removeEventListener("dragover", over);
      window.removeEventListener("dragleave", leave);
      window.removeEventListener("drop", drop);
    };
  }, [dispatch]);

  // Name preview.
  const { template, author, kitName, pre, currentFile, vibe } = state;
  useEffect(() => {
    let current = true;
    libraryApi
      .enhancerFormatName(apiBaseUrl, {
        template,
        author,
        kit: kitName,
        instrument: pre?.instrument || "Kick",
        original_name: originalName(currentFile),
        vibe,
        index: 0,
      })
      .then((reply) => {
        if (current && reply.body.formatted_name !== undefined) dispatch({ type: "preview", name: `${reply.body.formatted_name}.wav` });
      })
      .catch((error: unknown) => console.error(error));
    return () => {
      current = false;
    };
  }, [apiBaseUrl, template, author, kitName, pre, currentFile, vibe, dispatch]);

  // ---- Actions of the view ----

  const chooseVibe = async (name: string) => {
    dispatch({ type: "vibeChosen", vibe: name });
    try {
      const reply = await libraryApi.enhancerPreset(apiBaseUrl, name);
      if (!reply.ok || !isEnhancerParams(reply.body)) return;
      dispatch({ type: "presetLoaded", settings: reply.body, onlyIfNone: false });
      if (currentFile) void render(currentFile, reply.body);
    } catch (error) {
      console.error(error);
    }
  };

  const change = <K extends keyof EnhancerParams>(key: K, value: EnhancerParams[K]) => {
    if (!state.settings) return;
    dispatch({ type: "settingChanged", key, value });
    if (currentFile) void render(currentFile, latest().settings);
  };

  const chooseFiles = async (append: boolean) => {
    try {
      const reply = await libraryApi.pickMultipleFiles(apiBaseUrl);
      const paths = reply.body.file_paths ?? reply.body.samples?.map((sample) => sample.filepath) ?? [];
      if (reply.body.status === "success" && paths.length > 0) loadPaths(paths, append);
    } catch (error) {
      console.error(error);
    }
  };

  const remove = (path: string) => {
    dispatch({ type: "fileRemoved", file: path });
    if (path === currentFile && latest().currentFile) auditionCurrent();
  };

  // The hidden file input replaces the list; "Add More" goes through the picker instead.
  const browseFiles = (input: HTMLInputElement | null) => {
    appendNext.current = false;
    input?.click();
  };

  return {
    state,
    dispatch,
    playSide,
    pause,
    select,
    loadBrowserFiles,
    browseFiles,
    chooseVibe,
    change,
    chooseFiles,
    remove,
    clear: () => dispatch({ type: "cleared" }),
  };
}

export type Enhancer = ReturnType<typeof useEnhancer>;
