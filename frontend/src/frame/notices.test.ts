import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  confirmTransfer,
  dismissNotice,
  errorText,
  getNoticeState,
  isExternalDrive,
  notify,
  reportError,
  requestConfirmation,
  resetNoticesForTests,
  type NoticeKind,
} from "./notices";

beforeEach(() => {
  vi.useFakeTimers();
  resetNoticesForTests();
});

afterEach(() => {
  vi.useRealTimers();
});

const titles = () => getNoticeState().notices.map((notice) => notice.title);

describe("notify", () => {
  it("suppresses the same kind and detail within four seconds, whatever the title", () => {
    expect(notify("error", "First", "disk full")).toBeGreaterThan(0);
    expect(notify("error", "Second", "disk full")).toBe(-1);
    vi.advanceTimersByTime(3_999);
    expect(notify("error", "Third", "disk full")).toBe(-1);
    // The suppressed calls did not restart the window.
    vi.advanceTimersByTime(1);
    expect(notify("error", "Fourth", "disk full")).toBeGreaterThan(0);
    expect(titles()).toEqual(["First", "Fourth"]);
  });

  it("keys by title when there is no detail, and by kind", () => {
    expect(notify("info", "Saved")).toBeGreaterThan(0);
    expect(notify("info", "Saved", "")).toBe(-1);
    expect(notify("success", "Saved")).toBeGreaterThan(0);
    expect(notify("info", "Saved", "kit A")).toBeGreaterThan(0);
    expect(notify("info", "Saved", "kit B")).toBeGreaterThan(0);
    expect(getNoticeState().notices).toHaveLength(4);
  });

  it("keeps at most four, dropping the oldest at once", () => {
    for (const name of ["a", "b", "c", "d", "e"]) notify("info", name);
    expect(titles()).toEqual(["b", "c", "d", "e"]);
  });

  it.each<[NoticeKind, number]>([
    ["error", 12_000],
    ["warning", 9_000],
    ["success", 5_000],
    ["info", 5_000],
  ])("a %s notice stays %i ms", (kind, lifetime) => {
    notify(kind, "Shown");
    vi.advanceTimersByTime(lifetime - 1);
    expect(titles()).toEqual(["Shown"]);
    vi.advanceTimersByTime(1);
    expect(titles()).toEqual([]);
  });

  it("numbers notices and confirmations from one counter and replaces the state on change", () => {
    const before = getNoticeState();
    const first = notify("info", "one");
    void requestConfirmation("sure?");
    const second = notify("info", "two");
    expect(second).toBe(first + 2);
    expect(getNoticeState()).not.toBe(before);
    expect(before.notices).toEqual([]);
  });

  it("does not bring back a notice dismissed by hand when its timer fires", () => {
    const id = notify("warning", "Careful");
    notify("info", "Other");
    dismissNotice(id);
    dismissNotice(id);
    vi.advanceTimersByTime(9_000);
    expect(titles()).toEqual([]);
  });
});

describe("errorText", () => {
  it.each<[string, unknown, string | undefined]>([
    ["absent", undefined, undefined],
    ["null", null, undefined],
    ["text, trimmed", "  disk full \n", "disk full"],
    ["blank text", "   ", undefined],
    ["error object", new Error("boom"), "boom"],
    ["message field", { message: "bad path" }, "bad path"],
    ["nested detail", { detail: { message: "inner" } }, "inner"],
    ["empty message, then error", { message: "", error: "from error" }, "from error"],
    ["message before detail", { detail: "d", message: "m" }, "m"],
    ["nothing usable", { status: "error" }, undefined],
    ["number", 42, undefined],
    ["boolean", true, undefined],
  ])("%s", (_case, value, expected) => {
    expect(errorText(value)).toBe(expected);
  });
});

describe("reportError", () => {
  it.each<[string, unknown]>([
    ["an aborted request", new DOMException("The user aborted a request.", "AbortError")],
    ["Chromium's network failure", new TypeError("Failed to fetch")],
    ["WebKit's network failure", new TypeError("Load failed")],
    ["Firefox's network failure", new TypeError("NetworkError when attempting to fetch resource.")],
  ])("ignores %s", (_case, error) => {
    reportError("Saving", error);
    expect(getNoticeState().notices).toEqual([]);
  });

  it("reports other failures with their text, or a fallback", () => {
    reportError("Saving", new TypeError("x is undefined"));
    reportError("Loading", {});
    expect(getNoticeState().notices.map(({ title, detail, kind }) => ({ title, detail, kind }))).toEqual([
      { title: "Saving", detail: "x is undefined", kind: "error" },
      { title: "Loading", detail: "Something went wrong.", kind: "error" },
    ]);
  });
});

describe("isExternalDrive", () => {
  it.each<[string | undefined, boolean]>([
    [undefined, false],
    ["", false],
    ["/Volumes/MPC/Expansions", true],
    ["  /Volumes/X  ", true],
    ["/Volumes", false],
    ["D:\\MPC\\Expansions", true],
    ["e:/kits", true],
    ["C:\\Users\\me\\Music", false],
    ["c:/kits", false],
    ["D:kits", false],
    ["/media/me/MPC", true],
    ["/run/media/me/MPC", true],
    ["/mnt/usb/kits", true],
    ["/home/me/Music/MPC Expansions", false],
    ["/mediafiles/kits", false],
  ])("%s → %s", (path, expected) => {
    expect(isExternalDrive(path)).toBe(expected);
  });
});

describe("confirmTransfer", () => {
  const pending = () => getNoticeState().confirms[0];

  it.each([
    ["a drive under /Volumes/", { destination: "/Volumes/MPC_DRIVE/Expansions" }],
    ["drive D written with backslashes", { destination: "D:\\Expansions" }],
    ["a removable mount", { destination: " /media/me/MPC " }],
    ["an explicit external target", { external: true, destination: "MPC internal storage" }],
  ])("asks the external-drive question for %s", async (_case, target) => {
    const answer = confirmTransfer(target);
    const request = pending();
    expect(request.title).toBe("Warning: confirm writing to an external drive");
    expect(request.message).toBe(
      `You are about to transfer kit data to an external drive: ${target.destination.trim()}`,
    );
    expect(request.checkboxLabel).toBe("I have verified my backups and accept all transfer risks.");
    expect(request.details?.map((item) => item.label)).toEqual(["Back up first", "Hardware waiver"]);
    expect(request.confirmLabel).toBe("Proceed with transfer");
    expect(request.danger).toBe(true);
    request.resolve(true);
    await expect(answer).resolves.toBe(true);
    expect(getNoticeState().confirms).toEqual([]);
  });

  it("words the external question without a destination", () => {
    void confirmTransfer({ external: true });
    expect(pending().message).toBe("You are about to transfer kit data to an external drive or MPC storage.");
  });

  it.each([
    ["drive C", "C:\\Users\\me\\Kits", "Writing kit data to C:\\Users\\me\\Kits"],
    ["the home folder", "/home/me/Music/MPC Expansions", "Writing kit data to /home/me/Music/MPC Expansions"],
    ["no destination", "  ", "Writing kit data to the target location."],
  ])("asks the ordinary question for %s", async (_case, destination, detail) => {
    const answer = confirmTransfer({ destination });
    const request = pending();
    expect(request.title).toBe("Write confirmation and hardware notice");
    expect(request.details).toEqual([{ text: detail }]);
    expect(request.checkboxLabel).toBeUndefined();
    expect(request.confirmLabel).toBe("I understand, transfer kit");
    expect(request.cancelLabel).toBe("Cancel");
    expect(request.danger).toBe(false);
    request.resolve(false);
    await expect(answer).resolves.toBe(false);
  });
});

describe("requestConfirmation", () => {
  it("queues requests in order, with defaults, each answered once", async () => {
    const first = requestConfirmation("First?");
    const second = requestConfirmation("Second?", { confirmLabel: "Go", danger: true });
    const [a, b] = getNoticeState().confirms;
    expect([a.message, a.confirmLabel, a.cancelLabel, a.danger]).toEqual(["First?", "Continue", "Cancel", false]);
    expect([b.message, b.confirmLabel, b.danger]).toEqual(["Second?", "Go", true]);
    a.resolve(true);
    a.resolve(false);
    expect(getNoticeState().confirms.map((request) => request.message)).toEqual(["Second?"]);
    b.resolve(false);
    await expect(first).resolves.toBe(true);
    await expect(second).resolves.toBe(false);
  });
});
