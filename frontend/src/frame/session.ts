// Restoring the active kit after a page reload. The kit generator view keeps its kit in session
// storage; the frame only keeps the engine's boot id beside it, so that a kit stored for an engine
// process that has since ended (its kit folder state is gone) is dropped rather than resumed.
import type { ActiveKit, StoredKitSession } from "./types";

export const ACTIVE_KIT_SESSION_KEY = "mpc_active_kit_session";
export const SESSION_BOOT_ID_KEY = "mpc_session_boot_id";

export interface RestoreDeps {
  session: Storage;
  local: Storage;
  // Resolves to the engine's boot id, or "" when the engine cannot tell.
  fetchBootId: () => Promise<string>;
  log?: (message: string, error: unknown) => void;
}

export type RestoreOutcome =
  | { kind: "dropped" } // the engine restarted: the active kit becomes none
  | { kind: "restored"; kit: ActiveKit; builderSourcePath?: string }
  | { kind: "unchanged" };

export function activeKitFromSession(stored: StoredKitSession): ActiveKit | undefined {
  const samples = stored.selected_samples;
  if (!Array.isArray(samples) || samples.length === 0) return undefined;
  return {
    kitName: stored.kit_name || "My_Kit",
    kitDir: stored.output_dir || "",
    vibe: stored.vibe || "Modern Trap",
    samples,
    quadrantSamples: stored.quadrant_samples,
  };
}

export async function restoreActiveKit(deps: RestoreDeps): Promise<RestoreOutcome> {
  const log = deps.log ?? ((message: string, error: unknown) => console.warn(message, error));
  try {
    // Only the session copy counts; an older local copy would resurrect a kit of another run.
    deps.local.removeItem(ACTIVE_KIT_SESSION_KEY);
  } catch {
    // Storage refused: nothing to clean up then.
  }

  const bootId = await deps.fetchBootId();

  try {
    if (bootId !== "" && bootId !== deps.session.getItem(SESSION_BOOT_ID_KEY)) {
      deps.session.removeItem(ACTIVE_KIT_SESSION_KEY);
      deps.session.setItem(SESSION_BOOT_ID_KEY, bootId);
      return { kind: "dropped" };
    }
    if (bootId !== "") deps.session.setItem(SESSION_BOOT_ID_KEY, bootId);

    const text = deps.session.getItem(ACTIVE_KIT_SESSION_KEY);
    if (text === null) return { kind: "unchanged" };
    const stored = JSON.parse(text) as StoredKitSession;
    const kit = stored && typeof stored === "object" ? activeKitFromSession(stored) : undefined;
    if (!kit) return { kind: "unchanged" };
    return kit.kitDir ? { kind: "restored", kit, builderSourcePath: kit.kitDir } : { kind: "restored", kit };
  } catch (error) {
    log("App session restore non-fatal:", error);
    return { kind: "unchanged" };
  }
}

export function clearStoredActiveKit(session: Storage | undefined, local: Storage | undefined): void {
  for (const storage of [session, local]) {
    try {
      storage?.removeItem(ACTIVE_KIT_SESSION_KEY);
    } catch {
      // Browser-storage failures are ignored.
    }
  }
}
