// The agent endpoint as a real Model Context Protocol client sees it: the official TypeScript
// client over Streamable HTTP against the real engine.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { ENGINE_URL, startEngine } from "./harness.mjs";

let engine;

before(async () => {
  engine = await startEngine();
});

after(async () => {
  await engine?.stop();
});

test("the official client connects, lists the tools and calls them", async () => {
  const client = new Client({ name: "tessaloom-e2e", version: "1.0.0" });
  await client.connect(new StreamableHTTPClientTransport(new URL(`${ENGINE_URL}/api/mcp`)));
  try {
    assert.deepEqual(client.getServerVersion(), { name: "tessaloom", version: "3.10.0" });
    assert.deepEqual(client.getServerCapabilities(), { tools: {} });
    assert.deepEqual(await client.ping(), {});

    const { tools } = await client.listTools();
    assert.deepEqual(
      tools.map((tool) => tool.name),
      ["mpc_list_library_sounds", "mpc_get_folder_checkpoints", "mpc_generate_kit", "mpc_detect_duplicates", "mpc_sync_obsidian_vault"],
    );

    const listed = await client.callTool({ name: "mpc_list_library_sounds", arguments: {} });
    assert.equal(listed.isError, undefined);
    const library = JSON.parse(listed.content[0].text);
    const stats = await (await fetch(`${ENGINE_URL}/api/library/stats`)).json();
    assert.equal(library.total, stats.total_sounds);
    assert.deepEqual(library.samples, []);

    const stub = await client.callTool({ name: "mpc_generate_kit", arguments: { vibe: "Boom Bap" } });
    assert.equal(stub.isError, true);
    assert.deepEqual(stub.content, [{ type: "text", text: "Executed mpc_generate_kit" }]);

    const vault = join(engine.home, ".local", "share", "tessaloom", "vault");
    const synced = await client.callTool({ name: "mpc_sync_obsidian_vault", arguments: {} });
    assert.equal(synced.isError, undefined);
    assert.equal(synced.content[0].text, `Synchronized sound memory to Obsidian vault at ${vault}`);
    const ledger = join(vault, "Voting_Preferences_Ledger.md");
    assert.ok(existsSync(ledger));
    assert.match(readFileSync(ledger, "utf8"), /^---\ntype: mpc-preferences-ledger\n/);
  } finally {
    await client.close();
  }
});
