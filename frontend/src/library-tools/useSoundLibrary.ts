import { useCallback, useEffect, useReducer, useRef, type DragEvent } from "react";
import { requestConfirmation } from "../frame/notices";
import { libraryApi } from "./libraryApi";
import { formatCount, recatalogRecord } from "./libraryRules";
import { initialSoundLibraryState, soundLibraryReducer, type Banner } from "./soundLibraryState";

const BANNER_MS = 5_000;
const RECATALOG_POLL_MS = 2_000;

// The sound library's state and its requests: the figures, folders added, removed and resumed,
// rescans, the re-catalog job (polled while it runs), history and wipe, each answered by a banner.
export function useSoundLibrary(apiBaseUrl: string) {
  const [state, dispatch] = useReducer(soundLibraryReducer, undefined, initialSoundLibraryState);
  const pollTimer = useRef<number | null>(null);
  const bannerTimers = useRef<number[]>([]);

  // Each message replaces the shown one; each one's timer clears whatever is shown when it fires.
  const showBanner = useCallback((kind: Banner["kind"], text: string) => {
    dispatch({ type: "banner", banner: { kind, text } });
    bannerTimers.current.push(window.setTimeout(() => dispatch({ type: "banner", banner: null }), BANNER_MS));
  }, []);

  const loadStats = useCallback(async () => {
    try {
      const reply = await libraryApi.stats(apiBaseUrl);
      if (reply.ok && typeof reply.body === "object" && reply.body !== null) dispatch({ type: "statsLoaded", stats: reply.body });
    } catch {
      // The figures stay as they were.
    } finally {
      dispatch({ type: "statsSettled" });
    }
  }, [apiBaseUrl]);

  const stopPolling = useCallback(() => {
    if (pollTimer.current !== null) {
      window.clearInterval(pollTimer.current);
      pollTimer.current = null;
    }
  }, []);

  const pollRecatalog = useCallback(async () => {
    try {
      const reply = await libraryApi.recatalogStatus(apiBaseUrl);
      if (!reply.ok) return;
      const record = recatalogRecord(reply.body);
      dispatch({ type: "recatalog", record });
      // Only a run this view watched ends with a banner and fresh figures.
      if (!record.running && pollTimer.current !== null) {
        stopPolling();
        if (record.total > 0) {
          showBanner("ok", `Re-catalog ${record.cancelled ? "stopped" : "complete"} — ${record.reclassified} sounds reclassified.`);
          void loadStats();
        }
      }
    } catch {
      // Polls fail silently.
    }
  }, [apiBaseUrl, loadStats, showBanner, stopPolling]);

  useEffect(() => {
    void loadStats();
    void pollRecatalog();
  }, [loadStats, pollRecatalog]);

  const { recatalog } = state;
  useEffect(() => {
    if (recatalog?.running && pollTimer.current === null) {
      pollTimer.current = window.setInterval(() => void pollRecatalog(), RECATALOG_POLL_MS);
    }
  }, [recatalog, pollRecatalog]);

  useEffect(() => {
    const timers = bannerTimers.current;
    return () => {
      stopPolling();
      for (const timer of timers) window.clearTimeout(timer);
    };
  }, [stopPolling]);

  const addFolder = async (raw: string) => {
    const path = raw.trim();
    if (!path) return;
    dispatch({ type: "task", task: "adding", busy: true });
    dispatch({ type: "banner", banner: null });
    try {
      const reply = await libraryApi.addPath(apiBaseUrl, path);
      if (reply.ok && reply.body.status !== "error") {
        showBanner("ok", `Added ${formatCount(reply.body.files_found)} sounds from ${path}`);
        dispatch({ type: "folderInput", text: "" });
        void loadStats();
      } else {
        showBanner("error", reply.body.detail || "Failed to add path.");
      }
    } catch {
      showBanner("error", "Could not reach backend.");
    } finally {
      dispatch({ type: "task", task: "adding", busy: false });
    }
  };

  const browse = async () => {
    dispatch({ type: "task", task: "picking", busy: true });
    try {
      const reply = await libraryApi.pickFolder(apiBaseUrl);
      if (reply.body.status === "success" && reply.body.folder_path) {
        dispatch({ type: "folderInput", text: reply.body.folder_path });
        await addFolder(reply.body.folder_path);
      }
    } catch {
      showBanner("error", "Folder picker failed.");
    } finally {
      dispatch({ type: "task", task: "picking", busy: false });
    }
  };

  const dropFolder = (event: DragEvent<HTMLElement>) => {
    event.preventDefault();
    const file = event.dataTransfer.files[0] as (File & { path?: string; webkitRelativePath?: string }) | undefined;
    const path = file?.path || file?.webkitRelativePath || "";
    if (!path) return;
    dispatch({ type: "folderInput", text: path });
    void addFolder(path);
  };

  const removeFolder = async (path: string) => {
    try {
      await libraryApi.removePath(apiBaseUrl, path);
      void loadStats();
    } catch {
      showBanner("error", "Failed to remove path.");
    }
  };

  const resumeFolder = async (path: string) => {
    dispatch({ type: "resuming", path });
    try {
      const reply = await libraryApi.resumeScan(apiBaseUrl, path);
      if (reply.ok && reply.body.status === "ok") {
        showBanner("ok", reply.body.message || `Resumed scanning ${path}`);
        void loadStats();
      } else {
        showBanner("error", reply.body.detail || "Resume failed.");
      }
    } catch {
      showBanner("error", "Network error resuming scan.");
    } finally {
      dispatch({ type: "resuming", path: null });
    }
  };

  const rescanAll = async () => {
    dispatch({ type: "task", task: "rescanning", busy: true });
    try {
      const reply = await libraryApi.rescan(apiBaseUrl);
      showBanner("ok", `Rescan complete — ${reply.body.total_found ?? 0} sounds found, ${reply.body.pruned ?? 0} pruned.`);
      void loadStats();
    } catch {
      showBanner("error", "Rescan failed.");
    } finally {
      dispatch({ type: "task", task: "rescanning", busy: false });
    }
  };

  const startRecatalog = async () => {
    try {
      const reply = await libraryApi.recatalog(apiBaseUrl);
      if (reply.body.status === "started") {
        const queued = reply.body.queued ?? 0;
        showBanner("ok", `AI Re-Catalog started — listening to ${queued} ambiguous sounds.`);
        dispatch({ type: "recatalogStarted", queued });
      }
    } catch {
      showBanner("error", "Could not start re-catalog job.");
    }
  };

  const stopRecatalog = async () => {
    try {
      await libraryApi.recatalogCancel(apiBaseUrl);
    } catch {
      // The next poll tells how the run ended.
    }
  };

  const clearHistory = async () => {
    try {
      await libraryApi.clearHistory(apiBaseUrl);
      showBanner("ok", "Usage history cleared — all sounds are fresh again.");
      void loadStats();
    } catch {
      showBanner("error", "Failed to clear history.");
    }
  };

  const wipe = async () => {
    const confirmed = await requestConfirmation(
      "Wipe the whole library? This deletes all scanned sounds, folders and cached data. Your audio files on disk are not touched.",
      { confirmLabel: "Wipe library", danger: true },
    );
    if (!confirmed) return;
    try {
      await libraryApi.wipe(apiBaseUrl);
      showBanner("ok", "Library wiped successfully. Add a folder to start scanning again.");
      void loadStats();
    } catch {
      showBanner("error", "Failed to wipe library.");
    }
  };

  return {
    state,
    dispatch,
    showBanner,
    loadStats,
    addFolder,
    browse,
    dropFolder,
    removeFolder,
    resumeFolder,
    rescanAll,
    startRecatalog,
    stopRecatalog,
    clearHistory,
    wipe,
  };
}

export type SoundLibrary = ReturnType<typeof useSoundLibrary>;
