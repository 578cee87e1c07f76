// The integration panels and the hand-off inbox in a real browser against the real engine: the
// agent ping, a vault sync that writes the ledger, the drive box over a folder of test drives,
// and hand-offs sent through the engine that are accepted and dismissed in the page.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { ENGINE_URL, engineBinary, launchBrowser, openPage, screenshot, startEngine, startPreview } from "./harness.mjs";
import { confirmWrite, openView, writeSampleFolder } from "./packagingSupport.mjs";

async function post(path, body) {
  const reply = await fetch(`${ENGINE_URL}${path}`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  return reply.json();
}

describe("integration panels and hand-off inbox with the engine", { skip: engineBinary() ? false : "TESSALOOM_BINARY does not name the engine binary" }, () => {
  let engine;
  let preview;
  let browser;
  let work;
  let drives;
  before(async () => {
    work = mkdtempSync(join(tmpdir(), "tessaloom-panels-"));
    // The engine lists the entries of this folder as its removable drives.
    drives = join(work, "drives");
    mkdirSync(join(drives, "MPC_CARD", "Expansions"), { recursive: true });
    process.env.TESSALOOM_VOLUME_ROOT = drives;
    engine = await startEngine();
    preview = await startPreview();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await preview?.stop();
    await engine?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  test("the agent panel's ping shows the endpoint's tools/list reply", async () => {
    const { page, errors } = await openPage(browser.context);
    await openView(page, "Quick build");
    await page.getByRole("button", { name: "MCP Tools" }).click();
    const dialog = page.getByRole("dialog", { name: "MCP Connectability (Model Context Protocol)" });
    await dialog.getByText("Exposed MCP Tools (7)").waitFor();
    assert.match(await dialog.locator("pre").first().textContent(), /"MPC_API_URL": "http:\/\/127\.0\.0\.1:8001"/);
    await dialog.getByRole("button", { name: "Test JSON-RPC 2.0 Protocol Ping" }).click();
    await dialog.getByText("Endpoint Responding Correctly!").waitFor();
    const shown = JSON.parse(await dialog.getByTestId("agent-ping-output").textContent());
    assert.equal(shown.jsonrpc, "2.0");
    assert.equal(shown.id, 1);
    assert.ok(shown.result.tools.some((tool) => tool.name === "mpc_sync_obsidian_vault"));
    await screenshot(page, "agent-panel-1280x850");
    await page.setViewportSize({ width: 1024, height: 700 });
    await screenshot(page, "agent-panel-1024x700");
    await dialog.getByRole("button", { name: "Close" }).click();
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a vault sync writes the ledger and lists it; a failing sync shows the engine's detail", async () => {
    const vault = join(work, "My Vault");
    mkdirSync(vault);
    const { page, errors } = await openPage(browser.context);
    await openView(page, "Quick build");
    await page.getByRole("button", { name: "Obsidian Vault" }).click();
    const dialog = page.getByRole("dialog", { name: "Obsidian Vault & Memory System" });
    // The engine's information reply carries no counts, so no strip of made-up zeros.
    await page.waitForTimeout(300);
    assert.equal(await dialog.getByTestId("vault-counts").count(), 0);
    await dialog.getByRole("textbox").fill(vault);
    await dialog.getByRole("button", { name: "Sync Kit & Preferences to Vault Now" }).click();
    const notes = dialog.getByTestId("vault-generated-notes");
    await notes.waitFor();
    const ledger = join(vault, "Voting_Preferences_Ledger.md");
    assert.ok(existsSync(ledger));
    assert.match(await notes.textContent(), /Voting_Preferences_Ledger\.md/);
    await dialog.getByText("Sync Complete!").waitFor();
    // A vault path that is a file cannot hold notes: the engine's detail is shown, not success.
    const notAFolder = join(work, "not-a-folder.md");
    writeFileSync(notAFolder, "x");
    await dialog.getByRole("textbox").fill(notAFolder);
    await dialog.getByRole("button", { name: "Sync Kit & Preferences to Vault Now" }).click();
    await dialog.getByRole("alert").waitFor();
    assert.equal(await dialog.getByText("Sync Complete!").count(), 0);
    assert.notEqual((await dialog.getByRole("alert").textContent()).trim(), "");
    await screenshot(page, "vault-panel-1280x850");
    await page.setViewportSize({ width: 1024, height: 700 });
    await screenshot(page, "vault-panel-1024x700");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("the drive box lists a test drive and refuses to sync without a kit folder", async () => {
    const { page, errors } = await openPage(browser.context);
    const box = page.getByTestId("drive-sync-box").first();
    await box.getByTestId("drive-sync-drive").getByText(/^MPC_CARD · /).waitFor();
    await box.getByRole("button", { name: "1-Click Standalone Sync" }).click();
    await box.getByText("No active kit folder selected to sync.").waitFor();
    assert.equal(existsSync(join(drives, "MPC_CARD", "Expansions", "Kit")), false);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a hand-off sent to the engine appears with its title as text; accept and dismiss", async () => {
    const samples = writeSampleFolder(join(work, "handoff"), ["Kick.wav", "Snare.wav"]);
    const files = samples.map((filepath) => ({ filepath }));
    const title = '<img src=x onerror="window.__injected=1"><b>Bold</b>';
    const { page, errors } = await openPage(browser.context);
    await page.getByText("Studio connections & incoming samples").click();
    const sent = await post("/api/handoff/send", { source_suite: "Enhancer", target_suite: "Tessaloom", payload_type: "staged_kit", title, files });
    assert.equal(sent.status, "success");
    const card = page.getByTestId("handoff-card");
    await card.first().waitFor({ timeout: 6_000 });
    assert.equal(await page.getByTestId("handoff-title").textContent(), `${title} · 2 sample(s) ready to load into active kit`);
    assert.equal(await page.evaluate(() => window.__injected), undefined);
    await screenshot(page, "handoff-inbox-1280x850");
    await card.getByRole("button", { name: "Accept into Kit" }).click();
    await page.getByText("Accepted handoff from Enhancer").waitFor();
    assert.equal(await card.count(), 0);
    const everything = await (await fetch(`${ENGINE_URL}/api/handoff/all`)).json();
    const accepted = everything.handoffs.find((entry) => entry.title === title);
    assert.equal(accepted.status, "accepted");

    await post("/api/handoff/send", { source_suite: "Enhancer", target_suite: "Tessaloom", payload_type: "staged_kit", title: "Second", files });
    await page.getByText("Second · 2 sample(s) ready to load into active kit").waitFor({ timeout: 6_000 });
    await card.getByRole("button", { name: "Dismiss" }).click();
    assert.equal(await card.count(), 0);
    await page.waitForTimeout(4_500);
    assert.equal(await card.count(), 0);

    await page.getByRole("button", { name: "App Suite Handoff Bus" }).click();
    const bus = page.getByRole("dialog", { name: "App Suite Handoff Bus" });
    assert.equal(await bus.getByTestId("suite-row").count(), 5);
    await page.setViewportSize({ width: 1024, height: 700 });
    await screenshot(page, "suite-bus-1024x700");
    assert.deepEqual(errors, []);
    await page.close();
  });
});
