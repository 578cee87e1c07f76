// The desktop shell's update and restart calls as the updater panel uses them, and the panel's
// logic (checks, timers, install, restart) as a plain object that the masthead keeps for the life
// of the page.
//
// Surface expected on `window.__TESSALOOM__` (installed by the desktop shell before the page's
// scripts run; absent in an ordinary browser):
//
//   updater.configured: boolean          optional; true when the build carries a release-manifest
//                                        endpoint and an update-signing public key. When missing,
//                                        `endpoints` (non-empty list) and `pubkey` (non-empty text)
//                                        decide the same thing.
//   updater.check(options?: { timeout?: number /* ms */ })
//       → Promise<{ available: boolean, version?: string, notes?: string, configured: boolean }>
//         or null when there is nothing newer; a found release may also come as
//         { version, body /* notes */, ... } without `available`.
//         Rejects with an Error (or a text) whose message says what failed.
//   updater.downloadAndInstall(onProgress?: (event: { event: "Started" | "Progress" | "Finished",
//                                                     data?: { contentLength?: number | null,
//                                                              chunkLength?: number } }) => void)
//       → Promise<void>; downloads the release found by the last check, verifies its signature
//         against the built-in public key and installs it. Rejects with a message on failure.
//   process.restart() → Promise<void>; restarts the application (the promise normally never
//         settles because the page goes away). Rejects with a message when it cannot.
import { shellBridge, type ShellBridge } from "./bridge";

export interface FoundUpdate {
  version: string;
  notes?: string;
}

export type UpdateCheckAnswer = { kind: "found"; update: FoundUpdate } | { kind: "none" } | { kind: "not-configured" };

// What the panel needs of the shell, with the bridge's answers normalised.
export interface ShellUpdates {
  configured: boolean;
  check(timeoutMs: number): Promise<UpdateCheckAnswer>;
  downloadAndInstall(onProgress?: (event: unknown) => void): Promise<void>;
  restart(): Promise<void>;
}

export const CHECK_TIMEOUT_MS = 15_000;
export const FIRST_CHECK_DELAY_MS = 15_000;
export const CHECK_INTERVAL_MS = 86_400_000;

export const UPDATE_TEXT = {
  ready: "Ready to check for updates.",
  notConfigured: "Automatic updates are not configured for this release.",
  checking: "Checking for updates…",
  available: (version: string) => `Version ${version} is available. Save your work before installing.`,
  upToDate: "You are up to date.",
  checkFailed: "Could not check for updates. Try again later.",
  confirmInstall: "Save your work first. Install this signed update? Windows will close the app during installation.",
  installing: "Downloading and verifying the update…",
  installed: "Update installed. Restart when your work is saved.",
  installFailed: "Update failed. The download may be unavailable or its signature invalid. Try checking again.",
  restartFailed: "Please quit and reopen the app to finish updating.",
  needsDesktop: "Updates require the desktop app.",
} as const;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function normaliseCheckAnswer(answer: unknown): UpdateCheckAnswer {
  if (!isRecord(answer)) return { kind: "none" };
  if (answer.configured === false) return { kind: "not-configured" };
  if (answer.available === false) return { kind: "none" };
  const version = typeof answer.version === "string" ? answer.version : "";
  if (answer.available !== true && version === "") return { kind: "none" };
  const notes = typeof answer.notes === "string" ? answer.notes : typeof answer.body === "string" ? answer.body : undefined;
  return { kind: "found", update: notes === undefined ? { version } : { version, notes } };
}

function withDeadline<T>(work: Promise<T>, timeoutMs: number): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("The update check timed out.")), timeoutMs);
    work.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

// The shell's update calls, or undefined when the page runs outside the desktop shell.
export function shellUpdates(bridge: ShellBridge | undefined = shellBridge()): ShellUpdates | undefined {
  if (!bridge) return undefined;
  const updater = bridge.updater;
  const configured =
    typeof updater?.configured === "boolean"
      ? updater.configured
      : Array.isArray(updater?.endpoints) && updater.endpoints.length > 0 && typeof updater.pubkey === "string" && updater.pubkey !== "";
  return {
    configured: configured && typeof updater?.check === "function",
    async check(timeoutMs) {
      if (!updater) return { kind: "not-configured" };
      return normaliseCheckAnswer(await withDeadline(Promise.resolve(updater.check({ timeout: timeoutMs })), timeoutMs));
    },
    async downloadAndInstall(onProgress) {
      if (!updater) throw new Error(UPDATE_TEXT.notConfigured);
      await updater.downloadAndInstall(onProgress);
    },
    async restart() {
      if (typeof bridge.process?.restart !== "function") throw new Error("The shell cannot restart the app.");
      await bridge.process.restart();
    },
  };
}

export interface UpdaterState {
  statusText: string;
  available: boolean;
  busy: boolean;
  installed: boolean;
  configured: boolean;
  shellPresent: boolean;
}

// Which buttons the panel shows, in this order.
export function updaterButtons(state: UpdaterState): { check: boolean; install: boolean; restart: boolean } {
  return {
    check: state.configured && state.shellPresent && !state.installed,
    install: state.available,
    restart: state.installed,
  };
}

export class UpdaterController {
  private state: UpdaterState;
  private readonly listeners = new Set<() => void>();
  private found: FoundUpdate | null = null;
  private inProgress = false;
  private readonly shell: ShellUpdates | undefined;
  private readonly confirm: (message: string) => boolean;

  constructor(shell: ShellUpdates | undefined, confirm: (message: string) => boolean) {
    this.shell = shell;
    this.confirm = confirm;
    const configured = shell?.configured ?? false;
    this.state = {
      statusText: configured ? UPDATE_TEXT.ready : UPDATE_TEXT.notConfigured,
      available: false,
      busy: false,
      installed: false,
      configured,
      shellPresent: shell !== undefined,
    };
  }

  getState = (): UpdaterState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  private set(next: Partial<UpdaterState>): void {
    this.state = { ...this.state, ...next };
    for (const listener of [...this.listeners]) listener();
  }

  // The first check after 15 seconds, then one a day; returns the function that stops them.
  start(): () => void {
    let interval: ReturnType<typeof setInterval> | undefined;
    const first = setTimeout(() => {
      void this.check();
      interval = setInterval(() => void this.check(), CHECK_INTERVAL_MS);
    }, FIRST_CHECK_DELAY_MS);
    return () => {
      clearTimeout(first);
      if (interval !== undefined) clearInterval(interval);
    };
  }

  async check(): Promise<void> {
    const shell = this.shell;
    // After an install only a restart changes anything, so neither the timers nor a stray click
    // may look again.
    if (!shell || !this.state.configured || this.inProgress || this.state.installed) return;
    this.inProgress = true;
    this.found = null;
    this.set({ busy: true, statusText: UPDATE_TEXT.checking });
    try {
      const answer = await shell.check(CHECK_TIMEOUT_MS);
      if (answer.kind === "found") {
        this.found = answer.update;
        this.set({ available: true, statusText: UPDATE_TEXT.available(answer.update.version) });
      } else if (answer.kind === "none") {
        this.set({ available: false, statusText: UPDATE_TEXT.upToDate });
      } else {
        this.set({ available: false, configured: false, statusText: UPDATE_TEXT.notConfigured });
      }
    } catch {
      this.set({ available: false, statusText: UPDATE_TEXT.checkFailed });
    } finally {
      this.inProgress = false;
      this.set({ busy: false });
    }
  }

  async install(): Promise<void> {
    const shell = this.shell;
    if (!shell || !this.found || this.inProgress) return;
    if (!this.confirm(UPDATE_TEXT.confirmInstall)) return;
    this.inProgress = true;
    this.set({ busy: true, statusText: UPDATE_TEXT.installing });
    try {
      await shell.downloadAndInstall();
      this.found = null;
      this.set({ installed: true, available: false, statusText: UPDATE_TEXT.installed });
    } catch {
      this.set({ statusText: UPDATE_TEXT.installFailed });
    } finally {
      this.inProgress = false;
      this.set({ busy: false });
    }
  }

  async restart(): Promise<void> {
    try {
      if (!this.shell) throw new Error("no shell");
      await this.shell.restart();
    } catch {
      this.set({ statusText: UPDATE_TEXT.restartFailed });
    }
  }
}
