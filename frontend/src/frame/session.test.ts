import { beforeEach, describe, expect, it, vi } from "vitest";
import { ACTIVE_KIT_SESSION_KEY, SESSION_BOOT_ID_KEY, restoreActiveKit, type RestoreDeps } from "./session";
import type { SampleInfo } from "./types";

function sample(name: string): SampleInfo {
  return {
    filepath: `/home/me/Samples/${name}.wav`,
    filename: `${name}.wav`,
    category_heuristic: "Kick",
    perc_type: null,
    duration: 0.5,
    sample_rate: 44100,
    channels: 1,
    bit_depth: 16,
    bpm: 0,
    note: "C",
    brightness: 0.4,
    peak_db: -1,
    rms_db: -12,
    rating: 0,
  };
}

const storedKit = {
  status: "complete",
  kit_name: "Dusty_Kit",
  output_dir: "/home/me/Music/MPC Expansions/Dusty_Kit",
  selected_samples: [sample("kick"), sample("snare")],
  quadrant_samples: [],
  vibe: "Modern Boom Bap",
  step: 3,
};

function deps(bootId: string, log = vi.fn()): RestoreDeps & { log: ReturnType<typeof vi.fn> } {
  return { session: sessionStorage, local: localStorage, fetchBootId: async () => bootId, log };
}

beforeEach(() => {
  sessionStorage.clear();
  localStorage.clear();
});

describe("restoreActiveKit", () => {
  it("drops the stored kit when the engine restarted since it was stored", async () => {
    sessionStorage.setItem(SESSION_BOOT_ID_KEY, "boot_old_1");
    sessionStorage.setItem(ACTIVE_KIT_SESSION_KEY, JSON.stringify(storedKit));
    await expect(restoreActiveKit(deps("boot_new_2"))).resolves.toEqual({ kind: "dropped" });
    expect(sessionStorage.getItem(ACTIVE_KIT_SESSION_KEY)).toBeNull();
    expect(sessionStorage.getItem(SESSION_BOOT_ID_KEY)).toBe("boot_new_2");
  });

  it("restores the kit for the same engine, and its folder becomes the builder's source", async () => {
    sessionStorage.setItem(SESSION_BOOT_ID_KEY, "boot_same");
    sessionStorage.setItem(ACTIVE_KIT_SESSION_KEY, JSON.stringify(storedKit));
    const outcome = await restoreActiveKit(deps("boot_same"));
    expect(outcome).toEqual({
      kind: "restored",
      kit: {
        kitName: "Dusty_Kit",
        kitDir: storedKit.output_dir,
        vibe: "Modern Boom Bap",
        samples: storedKit.selected_samples,
        quadrantSamples: [],
      },
      builderSourcePath: storedKit.output_dir,
    });
  });

  it("fills the missing names with their defaults", async () => {
    sessionStorage.setItem(SESSION_BOOT_ID_KEY, "boot_same");
    sessionStorage.setItem(ACTIVE_KIT_SESSION_KEY, JSON.stringify({ selected_samples: [sample("hat")], kit_name: "" }));
    const outcome = await restoreActiveKit(deps("boot_same"));
    expect(outcome).toMatchObject({ kind: "restored", kit: { kitName: "My_Kit", kitDir: "", vibe: "Modern Trap" } });
    expect(outcome).not.toHaveProperty("builderSourcePath");
  });

  it("keeps and restores the kit when the engine cannot be reached", async () => {
    sessionStorage.setItem(SESSION_BOOT_ID_KEY, "boot_old_1");
    sessionStorage.setItem(ACTIVE_KIT_SESSION_KEY, JSON.stringify(storedKit));
    const outcome = await restoreActiveKit(deps(""));
    expect(outcome.kind).toBe("restored");
    expect(sessionStorage.getItem(SESSION_BOOT_ID_KEY)).toBe("boot_old_1");
  });

  it("does not restore a kit with no samples", async () => {
    sessionStorage.setItem(SESSION_BOOT_ID_KEY, "boot_same");
    sessionStorage.setItem(ACTIVE_KIT_SESSION_KEY, JSON.stringify({ ...storedKit, selected_samples: [] }));
    await expect(restoreActiveKit(deps("boot_same"))).resolves.toEqual({ kind: "unchanged" });
  });

  it("stores the first boot id it sees", async () => {
    await expect(restoreActiveKit(deps("boot_first"))).resolves.toEqual({ kind: "dropped" });
    expect(sessionStorage.getItem(SESSION_BOOT_ID_KEY)).toBe("boot_first");
  });

  it("always removes the older local copy, and never restores from it", async () => {
    localStorage.setItem(ACTIVE_KIT_SESSION_KEY, JSON.stringify(storedKit));
    sessionStorage.setItem(SESSION_BOOT_ID_KEY, "boot_same");
    await expect(restoreActiveKit(deps("boot_same"))).resolves.toEqual({ kind: "unchanged" });
    expect(localStorage.getItem(ACTIVE_KIT_SESSION_KEY)).toBeNull();
  });

  it("logs a stored text that is not JSON and leaves the kit as it was", async () => {
    sessionStorage.setItem(SESSION_BOOT_ID_KEY, "boot_same");
    sessionStorage.setItem(ACTIVE_KIT_SESSION_KEY, "{not json");
    const d = deps("boot_same");
    await expect(restoreActiveKit(d)).resolves.toEqual({ kind: "unchanged" });
    expect(d.log).toHaveBeenCalledWith("App session restore non-fatal:", expect.any(SyntaxError));
  });

  it("survives storage that refuses every call", async () => {
    const refusing = {
      getItem: () => {
        throw new DOMException("denied", "SecurityError");
      },
      setItem: () => {
        throw new DOMException("denied", "SecurityError");
      },
      removeItem: () => {
        throw new DOMException("denied", "SecurityError");
      },
    } as unknown as Storage;
    const log = vi.fn();
    const outcome = await restoreActiveKit({ session: refusing, local: refusing, fetchBootId: async () => "boot_x", log });
    expect(outcome).toEqual({ kind: "unchanged" });
    expect(log).toHaveBeenCalledOnce();
  });
});
