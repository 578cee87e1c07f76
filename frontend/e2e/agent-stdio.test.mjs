// The stdio runner the agent panel's "Claude Desktop" snippet starts (scripts/mpc_mcp_server.mjs),
// driven by the official TypeScript client over stdio the way a desktop assistant starts it: it
// relays to the real engine, and says plainly when no engine is running.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { join } from "node:path";
import net from "node:net";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { ListResourcesResultSchema } from "@modelcontextprotocol/sdk/types.js";
import { ENGINE_URL, FRONTEND_DIR, postJson, startEngine } from "./harness.mjs";

const RUNNER = join(FRONTEND_DIR, "..", "scripts", "mpc_mcp_server.mjs");

let engine;

before(async () => {
  engine = await startEngine();
});

after(async () => {
  await engine?.stop();
});

// The runner as the snippet configures it, with its standard error kept for the test.
function runner(engineUrl) {
  const transport = new StdioClientTransport({ command: process.execPath, args: [RUNNER], env: { MPC_API_URL: engineUrl }, stderr: "pipe" });
  const errors = [];
  transport.stderr.on("data", (chunk) => errors.push(chunk.toString()));
  return { transport, errors: () => errors.join("") };
}

// A loopback port nothing listens on.
function closedPort() {
  return new Promise((done, fail) => {
    const server = net.createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

test("the official stdio client lists the engine's tools through the runner and calls one", async () => {
  const { transport, errors } = runner(ENGINE_URL);
  const client = new Client({ name: "tessaloom-e2e-stdio", version: "1.0.0" });
  await client.connect(transport);
  try {
    assert.deepEqual(client.getServerVersion(), { name: "tessaloom", version: "3.10.0" });
    assert.deepEqual(await client.ping(), {});

    // The same tools, schemas included, as the engine's endpoint lists.
    const direct = await postJson("/api/mcp", { jsonrpc: "2.0", id: 1, method: "tools/list", params: {} });
    const { tools } = await client.listTools();
    assert.equal(tools.length, 5);
    assert.deepEqual(tools, direct.result.tools);

    const listed = await client.callTool({ name: "mpc_list_library_sounds", arguments: {} });
    assert.equal(listed.isError, undefined);
    const library = JSON.parse(listed.content[0].text);
    const stats = await (await fetch(`${ENGINE_URL}/api/library/stats`)).json();
    assert.equal(library.total, stats.total_sounds);

    // A method the engine does not know comes back as the engine's JSON-RPC error.
    await assert.rejects(client.request({ method: "resources/list", params: {} }, ListResourcesResultSchema), /-32601/);
  } finally {
    await client.close();
  }
  assert.equal(errors(), "");
});

test("a notification gets no reply line, a line that is not JSON a parse error, and the runner ends with its input", async () => {
  const child = spawn(process.execPath, [RUNNER], { env: { ...process.env, MPC_API_URL: `${ENGINE_URL}/` }, stdio: ["pipe", "pipe", "pipe"] });
  let output = "";
  let errors = "";
  child.stdout.on("data", (chunk) => (output += chunk));
  child.stderr.on("data", (chunk) => (errors += chunk));
  child.stdin.write('{"jsonrpc":"2.0","method":"notifications/initialized"}\n');
  child.stdin.write("\n");
  child.stdin.write('{"jsonrpc":"2.0","id":"a","method":"ping"}\n');
  child.stdin.write("not json\n");
  child.stdin.end();
  const [code] = await once(child, "exit");
  assert.equal(code, 0);
  assert.deepEqual(
    output.split("\n").filter(Boolean).map((line) => JSON.parse(line)),
    [
      { jsonrpc: "2.0", id: "a", result: {} },
      { jsonrpc: "2.0", id: null, error: { code: -32700, message: "Parse error" } },
    ],
  );
  assert.equal(errors, "");
});

test("without a running engine the client gets an error and standard error says why", async () => {
  const port = await closedPort();
  const address = `http://127.0.0.1:${port}`;
  const { transport, errors } = runner(address);
  const client = new Client({ name: "tessaloom-e2e-stdio", version: "1.0.0" });
  await assert.rejects(client.connect(transport), /not running/);
  await client.close();
  assert.match(errors(), new RegExp(`the Tessaloom engine is not running at ${address.replace(/[.]/g, "\\.")} \\(ECONNREFUSED\\)`));
});
