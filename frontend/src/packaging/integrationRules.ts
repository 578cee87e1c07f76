// Pure rules of the integration panels: the agent panel's tool list and configuration snippets,
// the vault sync body, and the drive box's shown drive.
import type { RemovableDriveInfo } from "./packagingApi";

export const DEFAULT_ENGINE_ADDRESS = "http://127.0.0.1:8001";

// The page's own list of what an agent can ask for (the endpoint lists fewer; they are not compared).
export const AGENT_TOOLS: readonly { name: string; text: string }[] = [
  { name: "mpc_generate_kit", text: "Generate a 16-pad / 64-zone MPCe kit matching vibe, tempo, and acoustic topography." },
  { name: "mpc_list_library_sounds", text: "Query scanned sound library & acoustic fingerprints (key, brightness, transient punch)." },
  { name: "mpc_get_folder_checkpoints", text: "Inspect folder checkpoints, markers, and scanned sample properties." },
  { name: "mpc_detect_duplicates", text: "Detect exact and harmonic duplicates with re-vibe recipes." },
  { name: "mpc_extract_loop_transient", text: "Extract drum transients from audio loops and auto-pitch to kit root key." },
  { name: "mpc_audit_hardware", text: "Pre-flight check kits for sub-rumble, dynamic range, and MPC 3.10 hardware compliance." },
  { name: "mpc_sync_obsidian_vault", text: "Sync Markdown kit cards and voting preference ledgers into an Obsidian vault." },
];

export function agentSnippets(apiBaseUrl: string, insideShell: boolean): { claude: string; cursor: string } {
  const address = apiBaseUrl || DEFAULT_ENGINE_ADDRESS;
  const runner = insideShell ? "./scripts/mpc_mcp_server.mjs" : "scripts/mpc_mcp_server.mjs";
  return {
    claude: JSON.stringify({ mcpServers: { tessaloom: { command: "node", args: [runner], env: { MPC_API_URL: address } } } }, null, 2),
    cursor: JSON.stringify({ mcpServers: { tessaloom: { url: `${address}/api/mcp` } } }, null, 2),
  };
}

export interface VaultKitSample {
  filename: string;
  filepath: string;
  pad_index?: number;
  category_heuristic?: string;
  note?: string | null;
}

export interface VaultKit {
  kit_name: string;
  kit_mode?: string;
  vibe?: string;
  bpm?: number;
  root_key?: string;
  samples: VaultKitSample[];
}

export function vaultSyncBody(vaultPath: string, kit: VaultKit | null | undefined): Record<string, unknown> {
  const body: Record<string, unknown> = { vault_path: vaultPath };
  if (kit) {
    body.kit = {
      kit_name: kit.kit_name,
      kit_mode: kit.kit_mode || "standard_16",
      vibe: kit.vibe || "Studio AI",
      bpm: kit.bpm || 92,
      root_key: kit.root_key || "C",
      samples: kit.samples.map((sample, index) => ({
        pad_index: sample.pad_index ?? index,
        filename: sample.filename,
        filepath: sample.filepath,
        category: sample.category_heuristic || "Percussion",
        note: sample.note ?? null,
      })),
    };
  }
  return body;
}

// The drive the box shows: the chosen one while it is listed, else the first.
export function shownDrive(drives: RemovableDriveInfo[], chosenMount: string): RemovableDriveInfo | undefined {
  return drives.find((drive) => drive.mount_path === chosenMount) ?? drives[0];
}
