import { useCallback, useEffect, useRef, useState } from "react";
import { libraryApi } from "./libraryApi";

// One audio element that plays one file at a time: starting a file stops the one before, pressing
// the playing file stops it, and the end of playback or an error returns to idle.
export function useSinglePlayer(apiBaseUrl: string) {
  const audio = useRef<HTMLAudioElement | null>(null);
  const [playingPath, setPlayingPath] = useState<string | null>(null);

  const stop = useCallback(() => {
    const element = audio.current;
    if (element) {
      element.pause();
      element.onended = null;
      element.onerror = null;
      element.removeAttribute("src");
    }
    setPlayingPath(null);
  }, []);

  const play = useCallback(
    (path: string, volume = 1) => {
      stop();
      if (!audio.current) audio.current = new Audio();
      const element = audio.current;
      element.onended = () => setPlayingPath(null);
      element.onerror = () => setPlayingPath(null);
      element.src = libraryApi.playUrl(apiBaseUrl, path);
      element.volume = Math.max(0, Math.min(1, volume));
      setPlayingPath(path);
      element.play().catch(() => setPlayingPath(null));
    },
    [apiBaseUrl, stop],
  );

  const toggle = useCallback(
    (path: string) => {
      if (playingPath === path) stop();
      else play(path);
    },
    [play, playingPath, stop],
  );

  useEffect(() => stop, [stop]);

  return { playingPath, play, stop, toggle };
}
