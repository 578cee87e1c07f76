// The window shell's script bridge as the page sees it. The desktop shell installs
// `window.__TESSALOOM__` before the page's scripts run; in an ordinary browser (the development
// server, the browser tests) it is absent and every subscription quietly does nothing.

export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export type ShellEventHandler<T = unknown> = (event: ShellEvent<T>) => void;

export type Unlisten = () => void;

// `listen` answers either a function that ends the subscription or an id for `unlisten`.
export interface ShellEventBridge {
  listen(event: string, handler: ShellEventHandler): unknown;
  unlisten?(event: string, id: unknown): unknown;
}

export interface ShellBridge {
  event?: ShellEventBridge;
  // The update and process plug-ins; their expected surface is written out in ./updater.ts.
  updater?: ShellUpdaterBridge;
  process?: ShellProcessBridge;
  invoke?(command: string, args?: Record<string, unknown>): Promise<unknown>;
}

export interface ShellUpdaterBridge {
  configured?: boolean;
  endpoints?: readonly string[];
  pubkey?: string;
  check(options?: { timeout?: number }): Promise<unknown>;
  downloadAndInstall(onProgress?: (event: unknown) => void): Promise<unknown>;
}

export interface ShellProcessBridge {
  restart(): Promise<unknown>;
}

declare global {
  interface Window {
    __TESSALOOM__?: ShellBridge;
  }
}

// Application events that the window handler emits for files dragged onto the window.
export const NATIVE_FILE_HOVER = "native-file-hover"; // payload: boolean
export const NATIVE_FILE_DROP = "native-file-drop"; // payload: string[] (accepted audio paths)

// The shell's own drag-and-drop notifications; payload { paths: string[] } (none for leave).
export const SHELL_DRAG_ENTER = "tessaloom://drag-enter";
export const SHELL_DRAG_LEAVE = "tessaloom://drag-leave";
export const SHELL_DRAG_DROP = "tessaloom://drag-drop";

export interface ShellDragPayload {
  paths: string[];
}

export function shellBridge(): ShellBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__TESSALOOM__;
}

export async function listenThroughBridge<T>(
  bridge: ShellBridge | undefined,
  event: string,
  handler: ShellEventHandler<T>,
): Promise<Unlisten> {
  const events = bridge?.event;
  if (!events || typeof events.listen !== "function") return () => undefined;
  const answer = await events.listen(event, handler as ShellEventHandler);
  if (typeof answer === "function") return answer as Unlisten;
  return () => {
    try {
      void events.unlisten?.(event, answer);
    } catch {
      // The shell may already be gone when the page unloads.
    }
  };
}
