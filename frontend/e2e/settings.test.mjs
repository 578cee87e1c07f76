// The settings' connection test against the real engine and a fake language-model server, and the
// masthead with its hub in a plain browser (no desktop shell, so no updates).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import {
  ENGINE_URL,
  engineBinary,
  fakeLlmServerBinary,
  launchBrowser,
  openPage,
  portIsFree,
  screenshot,
  startEngine,
  startFakeLlmServer,
  startPreview,
} from "./harness.mjs";

let preview;
let browser;

before(async () => {
  preview = await startPreview();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await preview?.stop();
});

const connectionStatus = (page) => page.getByTestId("llm-connection-status");

async function openSettings(page) {
  await page.getByRole("button", { name: "Studio settings" }).click();
  await page.getByLabel("Local LLM API Base URL").waitFor();
}

async function testAddress(page, address) {
  await page.getByLabel("Local LLM API Base URL").fill(address);
  await page.getByRole("button", { name: "Test", exact: true }).click();
  await connectionStatus(page).waitFor();
  // The button comes back once the test has ended.
  await page.waitForFunction(() => {
    const button = [...document.querySelectorAll("button")].find((element) => element.textContent === "Test");
    return button && !button.disabled;
  });
}

async function engineModels(baseUrl) {
  const reply = await fetch(`${ENGINE_URL}/api/models`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ base_url: baseUrl }),
  });
  return reply.json();
}

// The masthead hides itself once, three seconds after start; waiting that out and bringing it
// back leaves it in place for the rest of the test.
async function settledMasthead(page) {
  const pill = page.getByTitle("Show Corvane Header & Updates");
  await pill.waitFor({ timeout: 6_000 });
  await pill.click();
  await page.locator(".studio-app:not(.masthead-hidden)").waitFor();
}

// Some free loopback port where nothing listens.
async function silentPort() {
  for (let port = 47_001; port < 47_100; port += 1) {
    if (await portIsFree(port)) return port;
  }
  throw new Error("no free port found");
}

describe("the masthead and hub without the desktop shell", () => {
  test("the masthead slides away after three seconds and the pill brings it back", async () => {
    const { page, errors } = await openPage(browser.context);
    await screenshot(page, "masthead-1280x850");
    const pill = page.getByTitle("Show Corvane Header & Updates");
    await pill.waitFor({ timeout: 6_000 });
    assert.equal(await page.locator(".studio-app.masthead-hidden").count(), 1);
    await page.waitForTimeout(700);
    const sidebarTop = await page.evaluate(() => document.querySelector(".studio-sidebar").getBoundingClientRect().top);
    assert.equal(sidebarTop, 0);
    await pill.click();
    assert.equal(await page.locator(".studio-app.masthead-hidden").count(), 0);
    assert.equal(await pill.count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("the hub's Updates tab says updates need the configured desktop app", async () => {
    const { page, errors } = await openPage(browser.context);
    await settledMasthead(page);
    await page.getByRole("button", { name: /CHECK FOR UPDATES/ }).click();
    const hub = page.getByRole("dialog", { name: "Keep your studio current." });
    await hub.waitFor();
    const panel = hub.getByRole("status");
    assert.deepEqual(await panel.locator("p").allTextContents(), [
      "Automatic updates are not configured for this release.",
      "Updates require the desktop app.",
    ]);
    assert.equal(await panel.locator("button").count(), 0);
    assert.equal(await hub.locator(".hub-version strong").textContent(), "3.10.0");
    await screenshot(page, "hub-updates-1280x850");
    await page.keyboard.press("Escape");
    await hub.waitFor({ state: "hidden" });
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe("with the engine", { skip: engineBinary() ? false : "TESSALOOM_BINARY does not name the engine binary" }, () => {
  let engine;

  before(async () => {
    engine = await startEngine();
  });

  after(async () => {
    await engine?.stop();
  });

  test("nothing is found at start-up, so the page stays on AI setup without a notice", async () => {
    const { page, errors } = await openPage(browser.context);
    await page.waitForTimeout(1_000);
    assert.match(await page.locator(".engine-status").textContent(), /AI setup/);
    assert.equal(await page.getByRole("alert").count(), 0);
    await openSettings(page);
    assert.equal(await connectionStatus(page).count(), 0);
    assert.equal(await page.getByLabel("Local LLM API Base URL").inputValue(), "http://localhost:11434/v1");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("an empty address is refused with the engine's text", async () => {
    const { page } = await openPage(browser.context);
    await openSettings(page);
    await testAddress(page, "  /  ");
    assert.equal(await connectionStatus(page).textContent(), "LLM URL cannot be empty");
    assert.equal(await connectionStatus(page).getAttribute("data-status"), "error");
    await page.close();
  });

  test("with nothing listening the test shows the engine's failure and raises no notice", async () => {
    const address = `http://127.0.0.1:${await silentPort()}/v1`;
    const expected = await engineModels(address);
    assert.equal(expected.status, "error");
    const { page, errors } = await openPage(browser.context);
    await openSettings(page);
    await testAddress(page, address);
    assert.equal(await connectionStatus(page).getAttribute("data-status"), "error");
    assert.equal(await connectionStatus(page).textContent(), expected.message);
    assert.match(await page.locator(".engine-status").textContent(), /AI setup/);
    assert.equal(await page.getByRole("alert").count(), 0);
    await screenshot(page, "settings-failed-1280x850");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("the hub reads the engine's agent capabilities", async () => {
    const answer = await (await fetch(`${ENGINE_URL}/api/agent/capabilities`)).json();
    const count = (list) => (Array.isArray(list) ? list.length : 0);
    const { page } = await openPage(browser.context);
    await settledMasthead(page);
    await page.getByRole("button", { name: /Studio hub/ }).click();
    const hub = page.getByRole("dialog", { name: "Your drums. Your direction." });
    await hub.locator(".hub-capabilities").waitFor();
    assert.equal(
      await hub.locator(".hub-capabilities").textContent(),
      `${count(answer.skills)} embedded skills · ${count(answer.tools)} connected app tools · 16 kit destinations`,
    );
    await screenshot(page, "hub-about-1280x850");
    await hub.getByRole("button", { name: "Set up your AI" }).click();
    await hub.waitFor({ state: "hidden" });
    assert.equal(await page.getByTestId("topbar-title").textContent(), "Studio settings");
    await page.close();
  });

  describe("and a fake language-model server", { skip: fakeLlmServerBinary() ? false : "tessaloom_fake_llm_server is not built" }, () => {
    let fake;

    before(async () => {
      fake = await startFakeLlmServer(["--models", "qwen2.5-7b-instruct,llama3.1-8b"]);
    });

    after(async () => {
      await fake?.stop();
    });

    test("a test of its address connects, lists its models and marks the page AI connected", async () => {
      const { page, errors } = await openPage(browser.context);
      await openSettings(page);
      await testAddress(page, `${fake.baseUrl}/v1`);
      assert.equal(await connectionStatus(page).textContent(), "Connected! Found 2 model(s).");
      assert.equal(await connectionStatus(page).getAttribute("data-status"), "success");
      const chooser = page.getByLabel("Select Model");
      assert.deepEqual(await chooser.locator("option").allTextContents(), ["qwen2.5-7b-instruct", "llama3.1-8b"]);
      assert.equal(await chooser.inputValue(), "qwen2.5-7b-instruct");
      assert.match(await page.locator(".engine-status").textContent(), /AI connected/);
      assert.equal(await page.getByRole("button", { name: "Studio hub, AI connected", includeHidden: true }).count(), 1);
      await screenshot(page, "settings-connected-1280x850");

      // Closing and reopening the panel keeps the choice.
      await chooser.selectOption("llama3.1-8b");
      await page.getByRole("button", { name: "Studio settings" }).click();
      await openSettings(page);
      assert.equal(await page.getByLabel("Select Model").inputValue(), "llama3.1-8b");
      assert.equal(await page.getByLabel("Local LLM API Base URL").inputValue(), `${fake.baseUrl}/v1`);
      assert.equal(await page.getByRole("alert").count(), 0);
      assert.deepEqual(errors, []);
      await page.close();
    });

    test("an Ollama-style server is read through its tags list", async () => {
      await fake.reset();
      await fake.script({ method: "GET", path: "/api/tags", status: 200, body: { models: [{ name: "llama3:latest" }, { model: "phi3:mini" }] } });
      const { page } = await openPage(browser.context);
      await openSettings(page);
      await testAddress(page, fake.baseUrl);
      assert.equal(await connectionStatus(page).textContent(), "Connected! Found 2 model(s).");
      // The page's model name is listed, so it stays chosen.
      assert.equal(await page.getByLabel("Select Model").inputValue(), "llama3:latest");
      await page.close();
    });

    test("a server that answers with an error status shows the engine's text", async () => {
      await fake.reset();
      await fake.script({ method: "GET", path: "/v1/models", status: 500, body: { error: "boom" } });
      const { page } = await openPage(browser.context);
      await openSettings(page);
      await testAddress(page, `${fake.baseUrl}/v1`);
      const expected = await engineModels(`${fake.baseUrl}/v1`);
      assert.equal(expected.status, "error");
      assert.equal(await connectionStatus(page).textContent(), expected.message);
      await page.close();
    });
  });
});
