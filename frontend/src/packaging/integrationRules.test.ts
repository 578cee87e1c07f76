import { describe, expect, test } from "vitest";
import { agentSnippets, shownDrive, vaultSyncBody } from "./integrationRules";

describe("agent snippets", () => {
  test("an empty engine address falls back to the loopback address in both snippets", () => {
    const { claude, cursor } = agentSnippets("", false);
    expect(JSON.parse(claude)).toEqual({
      mcpServers: { tessaloom: { command: "node", args: ["scripts/mpc_mcp_server.mjs"], env: { MPC_API_URL: "http://127.0.0.1:8001" } } },
    });
    expect(JSON.parse(cursor)).toEqual({ mcpServers: { tessaloom: { url: "http://127.0.0.1:8001/api/mcp" } } });
    expect(cursor).toContain('\n  "mcpServers"');
  });
  test("inside the desktop shell the runner path is relative to the application", () => {
    expect(JSON.parse(agentSnippets("http://x:1", true).claude).mcpServers.tessaloom.args).toEqual(["./scripts/mpc_mcp_server.mjs"]);
  });
});

describe("vault sync body", () => {
  test("the path as typed, without a kit", () => {
    expect(vaultSyncBody("~/Vault", null)).toEqual({ vault_path: "~/Vault" });
  });
  test("a kit with defaults for what it lacks", () => {
    const body = vaultSyncBody("/v", {
      kit_name: "K",
      samples: [
        { filename: "a.wav", filepath: "/a.wav" },
        { filename: "b.wav", filepath: "/b.wav", pad_index: 7, category_heuristic: "Kick", note: "C" },
      ],
    });
    expect(body).toEqual({
      vault_path: "/v",
      kit: {
        kit_name: "K",
        kit_mode: "standard_16",
        vibe: "Studio AI",
        bpm: 92,
        root_key: "C",
        samples: [
          { pad_index: 0, filename: "a.wav", filepath: "/a.wav", category: "Percussion", note: null },
          { pad_index: 7, filename: "b.wav", filepath: "/b.wav", category: "Kick", note: "C" },
        ],
      },
    });
  });
});

test("the shown drive is the chosen one while listed, else the first", () => {
  const drives = [
    { name: "A", mount_path: "/mnt/A" },
    { name: "B", mount_path: "/mnt/B" },
  ];
  expect(shownDrive(drives, "/mnt/B")?.name).toBe("B");
  expect(shownDrive(drives, "/mnt/gone")?.name).toBe("A");
  expect(shownDrive([], "/mnt/A")).toBeUndefined();
});
