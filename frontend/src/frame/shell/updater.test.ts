import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  CHECK_INTERVAL_MS,
  UPDATE_TEXT,
  UpdaterController,
  normaliseCheckAnswer,
  shellUpdates,
  updaterButtons,
  type ShellUpdates,
  type UpdateCheckAnswer,
} from "./updater";
import type { ShellBridge } from "./bridge";

// A stand-in for the shell whose answers a test hands out one at a time.
function fakeShell(configured = true) {
  const pending: { resolve: (answer: UpdateCheckAnswer) => void; reject: (error: unknown) => void }[] = [];
  const installs: { resolve: () => void; reject: (error: unknown) => void }[] = [];
  const shell: ShellUpdates = {
    configured,
    check: vi.fn(() => new Promise<UpdateCheckAnswer>((resolve, reject) => pending.push({ resolve, reject }))),
    downloadAndInstall: vi.fn(() => new Promise<void>((resolve, reject) => installs.push({ resolve, reject }))),
    restart: vi.fn(async () => undefined),
  };
  return { shell, pending, installs };
}

const found: UpdateCheckAnswer = { kind: "found", update: { version: "3.11.0" } };

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("what the bridge answers", () => {
  it.each([
    ["nothing", null, { kind: "none" }],
    ["not available", { available: false, configured: true }, { kind: "none" }],
    ["an available release", { available: true, version: "3.11.0", notes: "Fixes", configured: true }, { kind: "found", update: { version: "3.11.0", notes: "Fixes" } }],
    ["a release without the flag", { version: "3.11.0", currentVersion: "3.10.0", body: "Notes" }, { kind: "found", update: { version: "3.11.0", notes: "Notes" } }],
    ["an unconfigured updater", { available: false, configured: false }, { kind: "not-configured" }],
  ])("%s", (_name, answer, expected) => {
    expect(normaliseCheckAnswer(answer)).toEqual(expected);
  });

  it.each([
    ["no bridge", undefined, undefined],
    ["no updater", {}, false],
    ["the configured flag", { updater: { configured: true, check: vi.fn(), downloadAndInstall: vi.fn() } }, true],
    ["an endpoint and a key", { updater: { endpoints: ["https://x/latest.json"], pubkey: "RWQ", check: vi.fn(), downloadAndInstall: vi.fn() } }, true],
    ["an endpoint without a key", { updater: { endpoints: ["https://x/latest.json"], pubkey: "", check: vi.fn(), downloadAndInstall: vi.fn() } }, false],
    ["the flag off", { updater: { configured: false, check: vi.fn(), downloadAndInstall: vi.fn() } }, false],
  ])("counts as configured with %s", (_name, bridge, configured) => {
    expect(shellUpdates(bridge as ShellBridge | undefined)?.configured).toBe(configured);
  });

  it("gives the shell fifteen seconds for a check", async () => {
    const check = vi.fn(() => new Promise<unknown>(() => undefined));
    const updates = shellUpdates({ updater: { configured: true, check, downloadAndInstall: vi.fn() } })!;
    const answer = updates.check(15_000);
    const settled = expect(answer).rejects.toThrow();
    expect(check).toHaveBeenCalledWith({ timeout: 15_000 });
    await vi.advanceTimersByTimeAsync(15_000);
    await settled;
  });
});

describe("the updater panel", () => {
  it("outside the desktop app shows the unconfigured text, the desktop note and no buttons", () => {
    const updater = new UpdaterController(undefined, () => true);
    const state = updater.getState();
    expect(state.statusText).toBe(UPDATE_TEXT.notConfigured);
    expect(state.statusText).toBe("Automatic updates are not configured for this release.");
    expect(state.shellPresent).toBe(false);
    expect(updaterButtons(state)).toEqual({ check: false, install: false, restart: false });
  });

  it("in an unconfigured desktop build never asks the shell", async () => {
    const { shell } = fakeShell(false);
    const updater = new UpdaterController(shell, () => true);
    updater.start();
    await vi.advanceTimersByTimeAsync(15_000);
    await updater.check();
    expect(shell.check).not.toHaveBeenCalled();
    expect(updater.getState().statusText).toBe("Automatic updates are not configured for this release.");
    expect(updaterButtons(updater.getState())).toEqual({ check: false, install: false, restart: false });
  });

  it("finds a release, then reads up to date on the next check", async () => {
    const { shell, pending } = fakeShell();
    const updater = new UpdaterController(shell, () => true);
    expect(updater.getState().statusText).toBe("Ready to check for updates.");
    const first = updater.check();
    expect(updater.getState()).toMatchObject({ busy: true, statusText: "Checking for updates…" });
    // A check while another runs does nothing.
    await updater.check();
    expect(shell.check).toHaveBeenCalledTimes(1);
    pending[0].resolve(found);
    await first;
    expect(updater.getState()).toMatchObject({
      busy: false,
      available: true,
      statusText: "Version 3.11.0 is available. Save your work before installing.",
    });
    expect(updaterButtons(updater.getState())).toEqual({ check: true, install: true, restart: false });

    const second = updater.check();
    pending[1].resolve({ kind: "none" });
    await second;
    expect(updater.getState()).toMatchObject({ available: false, statusText: "You are up to date." });
    expect(updaterButtons(updater.getState())).toEqual({ check: true, install: false, restart: false });
  });

  it("reports a failed check in its own words", async () => {
    const { shell, pending } = fakeShell();
    const updater = new UpdaterController(shell, () => true);
    const check = updater.check();
    pending[0].reject(new Error("Release manifest answered HTTP 404"));
    await check;
    expect(updater.getState()).toMatchObject({ busy: false, available: false, statusText: "Could not check for updates. Try again later." });
  });

  it("checks fifteen seconds after start and then once a day, until stopped", async () => {
    const { shell, pending } = fakeShell();
    const updater = new UpdaterController(shell, () => true);
    const stop = updater.start();
    await vi.advanceTimersByTimeAsync(14_999);
    expect(shell.check).toHaveBeenCalledTimes(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(shell.check).toHaveBeenCalledTimes(1);
    pending[0].resolve({ kind: "none" });
    await vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS);
    expect(shell.check).toHaveBeenCalledTimes(2);
    pending[1].resolve({ kind: "none" });
    stop();
    await vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS * 2);
    expect(shell.check).toHaveBeenCalledTimes(2);
  });

  it("a declined confirmation leaves the found update and the text as they were", async () => {
    const { shell, pending } = fakeShell();
    const confirm = vi.fn(() => false);
    const updater = new UpdaterController(shell, confirm);
    const check = updater.check();
    pending[0].resolve(found);
    await check;
    const before = updater.getState();
    await updater.install();
    expect(confirm).toHaveBeenCalledWith(
      "Save your work first. Install this signed update? Windows will close the app during installation.",
    );
    expect(shell.downloadAndInstall).not.toHaveBeenCalled();
    expect(updater.getState()).toEqual(before);
  });

  it("installs, then neither timer nor a check runs again and restart stays", async () => {
    const { shell, pending, installs } = fakeShell();
    const updater = new UpdaterController(shell, () => true);
    updater.start();
    await vi.advanceTimersByTimeAsync(15_000);
    pending[0].resolve(found);
    await vi.advanceTimersByTimeAsync(0);
    const install = updater.install();
    expect(updater.getState()).toMatchObject({ busy: true, statusText: "Downloading and verifying the update…" });
    installs[0].resolve();
    await install;
    expect(updater.getState()).toMatchObject({
      busy: false,
      installed: true,
      available: false,
      statusText: "Update installed. Restart when your work is saved.",
    });
    expect(updaterButtons(updater.getState())).toEqual({ check: false, install: false, restart: true });
    await vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS);
    await updater.check();
    expect(shell.check).toHaveBeenCalledTimes(1);
    await updater.restart();
    expect(shell.restart).toHaveBeenCalledTimes(1);
  });

  it("reports a failed install and a failed restart in their own words", async () => {
    const { shell, pending, installs } = fakeShell();
    const updater = new UpdaterController(shell, () => true);
    const check = updater.check();
    pending[0].resolve(found);
    await check;
    const install = updater.install();
    installs[0].reject(new Error("signature invalid"));
    await install;
    expect(updater.getState()).toMatchObject({
      busy: false,
      installed: false,
      statusText: "Update failed. The download may be unavailable or its signature invalid. Try checking again.",
    });

    shell.restart = vi.fn(async () => {
      throw new Error("exec failed");
    });
    await updater.restart();
    expect(updater.getState().statusText).toBe("Please quit and reopen the app to finish updating.");
  });

  it("a shell that says it is not configured turns the panel to the unconfigured text", async () => {
    const { shell, pending } = fakeShell();
    const updater = new UpdaterController(shell, () => true);
    const check = updater.check();
    pending[0].resolve({ kind: "not-configured" });
    await check;
    expect(updater.getState()).toMatchObject({ configured: false, statusText: UPDATE_TEXT.notConfigured });
    expect(updaterButtons(updater.getState()).check).toBe(false);
  });
});
