// A ref that holds the value of the latest render, for listeners, timers and requests that
// outlive the render they were made in. It is brought up to date when the render commits, so a
// render that never shows does not change what they see.
import { useLayoutEffect, useRef } from "react";

export function useLatest<T>(value: T): { readonly current: T } {
  const latest = useRef(value);
  useLayoutEffect(() => {
    latest.current = value;
  });
  return latest;
}
