// The page's one notice store: short-lived notices at the foot of the window and the queue of
// confirmation requests, drawn by the NoticeHost that the frame mounts once.

export type NoticeKind = "error" | "warning" | "success" | "info";

export interface Notice {
  id: number;
  kind: NoticeKind;
  title: string;
  detail?: string;
}

export interface ConfirmDetail {
  label?: string;
  text: string;
}

export interface ConfirmOptions {
  title?: string;
  details?: ConfirmDetail[];
  checkboxLabel?: string;
  confirmLabel?: string;
  cancelLabel?: string;
  danger?: boolean;
}

export interface ConfirmRequest {
  id: number;
  message: string;
  title?: string;
  details?: ConfirmDetail[];
  checkboxLabel?: string;
  confirmLabel: string;
  cancelLabel: string;
  danger: boolean;
  resolve: (confirmed: boolean) => void;
}

export interface NoticeState {
  notices: Notice[];
  confirms: ConfirmRequest[];
}

export type NoticeListener = (state: NoticeState) => void;

export const MAX_NOTICES = 4;
export const DUPLICATE_WINDOW_MS = 4_000;

const LIFETIME_MS: Record<NoticeKind, number> = {
  error: 12_000,
  warning: 9_000,
  success: 5_000,
  info: 5_000,
};

export function noticeLifetime(kind: NoticeKind): number {
  return LIFETIME_MS[kind];
}

let state: NoticeState = { notices: [], confirms: [] };
let nextId = 1;
const listeners = new Set<NoticeListener>();
// Never pruned: a page lives for one working session and the keys are few.
const lastShown = new Map<string, number>();

function publish(next: NoticeState): void {
  // Listeners keep references to earlier states, so every change builds new lists.
  state = next;
  for (const listener of [...listeners]) listener(state);
}

export function subscribeNotices(listener: NoticeListener): () => void {
  listeners.add(listener);
  listener(state);
  return () => {
    listeners.delete(listener);
  };
}

export function getNoticeState(): NoticeState {
  return state;
}

export function notify(kind: NoticeKind, title: string, detail?: string): number {
  const key = `${kind}|${detail ? detail : title}`;
  const now = Date.now();
  const previous = lastShown.get(key);
  if (previous !== undefined && now - previous < DUPLICATE_WINDOW_MS) return -1;
  lastShown.set(key, now);

  const id = nextId++;
  const notice: Notice = detail ? { id, kind, title, detail } : { id, kind, title };
  publish({ ...state, notices: [...state.notices, notice].slice(-MAX_NOTICES) });
  setTimeout(() => dismissNotice(id), LIFETIME_MS[kind]);
  return id;
}

export function notifyError(title: string, detail?: string): number {
  return notify("error", title, detail);
}

export function dismissNotice(id: number): void {
  if (!state.notices.some((notice) => notice.id === id)) return;
  publish({ ...state, notices: state.notices.filter((notice) => notice.id !== id) });
}

export function errorText(value: unknown): string | undefined {
  if (value === undefined || value === null) return undefined;
  if (typeof value === "string") {
    const trimmed = value.trim();
    return trimmed === "" ? undefined : trimmed;
  }
  if (value instanceof Error) return errorText(value.message);
  if (typeof value === "object") {
    const record = value as Record<string, unknown>;
    return errorText(record.message) ?? errorText(record.detail) ?? errorText(record.error);
  }
  return undefined;
}

function errorName(error: unknown): string | undefined {
  if (typeof error !== "object" || error === null) return undefined;
  const name = (error as { name?: unknown }).name;
  return typeof name === "string" ? name : undefined;
}

export function isAbortError(error: unknown): boolean {
  return errorName(error) === "AbortError";
}

// Chromium says "Failed to fetch", WebKit "Load failed", Firefox "NetworkError when ...".
export function isNetworkTypeError(error: unknown): boolean {
  if (!(error instanceof TypeError) && errorName(error) !== "TypeError") return false;
  const message = String((error as { message?: unknown }).message ?? "").toLowerCase();
  return message.includes("fetch") || message.includes("load failed") || message.includes("network");
}

export function reportError(title: string, error: unknown): void {
  // Unreachable-engine failures are reported once by the request wrapper instead.
  if (isAbortError(error) || isNetworkTypeError(error)) return;
  notifyError(title, errorText(error) ?? "Something went wrong.");
}

export function requestConfirmation(message: string, options: ConfirmOptions = {}): Promise<boolean> {
  return new Promise<boolean>((resolve) => {
    const id = nextId++;
    let answered = false;
    const request: ConfirmRequest = {
      id,
      message,
      title: options.title,
      details: options.details,
      checkboxLabel: options.checkboxLabel,
      confirmLabel: options.confirmLabel ?? "Continue",
      cancelLabel: options.cancelLabel ?? "Cancel",
      danger: options.danger ?? false,
      resolve: (confirmed: boolean) => {
        if (answered) return;
        answered = true;
        publish({ ...state, confirms: state.confirms.filter((pending) => pending.id !== id) });
        resolve(confirmed);
      },
    };
    publish({ ...state, confirms: [...state.confirms, request] });
  });
}

export function isExternalDrive(path: string | undefined | null): boolean {
  if (!path) return false;
  const normalised = path.trim().replace(/\\/g, "/");
  if (normalised.startsWith("/Volumes/")) return true;
  // Where Linux desktops mount removable media.
  if (/^\/(media|run\/media|mnt)\//.test(normalised)) return true;
  const drive = /^([A-Za-z]):\//.exec(normalised);
  return drive !== null && drive[1].toUpperCase() !== "C";
}

export interface TransferTarget {
  destination?: string;
  external?: boolean;
}

export function confirmTransfer(target: TransferTarget = {}): Promise<boolean> {
  const destination = (target.destination ?? "").trim();
  if (target.external === true || isExternalDrive(destination)) {
    return requestConfirmation(
      destination
        ? `You are about to transfer kit data to an external drive: ${destination}`
        : "You are about to transfer kit data to an external drive or MPC storage.",
      {
        title: "Warning: confirm writing to an external drive",
        details: [
          {
            label: "Back up first",
            text: "Make sure every project, sequence and sample on this storage is fully backed up to a separate drive before you continue.",
          },
          {
            label: "Hardware waiver",
            text: "Corvane and FERROW MUSIC accept no liability for media disconnected during transfer, overwritten folders, file system corruption, or hardware errors.",
          },
        ],
        checkboxLabel: "I have verified my backups and accept all transfer risks.",
        confirmLabel: "Proceed with transfer",
        cancelLabel: "Cancel",
        danger: true,
      },
    );
  }
  return requestConfirmation(
    "Corvane is not responsible for lost data or hardware disruption. Please make sure your MPC media is safely backed up before writing.",
    {
      title: "Write confirmation and hardware notice",
      details: [
        { text: destination ? `Writing kit data to ${destination}` : "Writing kit data to the target location." },
      ],
      confirmLabel: "I understand, transfer kit",
      cancelLabel: "Cancel",
      danger: false,
    },
  );
}

// For tests: start from an empty store with a fresh duplicate map.
export function resetNoticesForTests(): void {
  lastShown.clear();
  nextId = 1;
  state = { notices: [], confirms: [] };
  listeners.clear();
}
