import { useCallback, useReducer, useRef } from "react";

// A view's reducer plus the state as its last action left it. Work that finishes later (an answer,
// a queued folder rewrite, a player starting) must act on the state as it now is, not as the
// render that started the work saw it; `latest()` returns that state, ahead of the next render.
// Every change goes through the returned `dispatch`, so `latest()` and the rendered state never
// part. Call `latest()` only in handlers, answers and effects, never while rendering.
export function useLatestReducer<State, Action>(
  reducer: (state: State, action: Action) => State,
  initial: () => State,
): [State, (action: Action) => void, () => State] {
  const [state, apply] = useReducer(reducer, undefined, initial);
  const latest = useRef<State>(state);
  const dispatch = useCallback(
    (action: Action) => {
      latest.current = reducer(latest.current, action);
      apply(action);
    },
    [reducer],
  );
  const read = useCallback(() => latest.current, []);
  return [state, dispatch, read];
}
