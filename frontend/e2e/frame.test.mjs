// The frame in a real browser: it renders, its navigation switches views, it reports an engine
// that cannot be reached, and, with the real engine, it keeps or drops the stored kit by the
// engine's boot id.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import {
  ENGINE_URL,
  clippedTexts,
  coveredControls,
  engineBinary,
  launchBrowser,
  openPage,
  portIsFree,
  screenshot,
  startEngine,
  startPreview,
  waitForMastheadHidden,
} from "./harness.mjs";

const NAVIGATION = [
  ["Make a kit", "Make a kit", "start"],
  ["Sound library", "Sound library", "library"],
  ["Quick build", "Quick build", "auto"],
  ["Polish samples", "Polish samples", "enhancer"],
  ["Inspect a sound", "Inspect a sound", "scanner"],
  ["Kit formats", "Kit formats", "formats"],
  ["Package a collection", "Package a collection", "builder"],
];

const storedKit = (name) =>
  JSON.stringify({
    status: "complete",
    kit_name: name,
    output_dir: `/tmp/${name}`,
    selected_samples: [{ filepath: "/tmp/kick.wav" }, { filepath: "/tmp/snare.wav" }, { filepath: "/tmp/hat.wav" }],
    quadrant_samples: [],
    vibe: "Modern Boom Bap",
    step: 3,
  });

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

const navButton = (page, label) => page.locator(".studio-sidebar nav button", { hasText: label });
const topbarTitle = (page) => page.getByTestId("topbar-title");
const shownViews = (page) =>
  page.locator("[data-view-slot]").evaluateAll((slots) => slots.filter((slot) => !slot.hidden).map((slot) => slot.dataset.viewSlot));

// Checked before anything starts: these tests need nothing listening on the engine's port.
const enginePortFree = await portIsFree(8001);

describe("without the engine", { skip: enginePortFree ? false : "something answers on port 8001" }, () => {
  test("the frame renders", async () => {
    const { page, errors } = await openPage(browser.context);
    assert.equal(await page.title(), "Tessaloom");
    assert.equal(await page.locator(".studio-masthead").count(), 1);
    assert.equal(await page.locator(".studio-sidebar nav button").count(), 7);
    assert.equal(await page.getByRole("navigation", { name: "Studio navigation" }).count(), 1);
    assert.equal(await topbarTitle(page).textContent(), "Make a kit");
    assert.equal(await page.locator("[data-view-slot]").count(), 8);
    assert.deepEqual(await shownViews(page), ["start"]);
    assert.equal(await navButton(page, "Make a kit").getAttribute("aria-current"), "page");
    assert.match(await page.locator(".engine-status").textContent(), /AI setup/);
    // The shared style sheet is in force: the design tokens and the sidebar's fixed width.
    const look = await page.evaluate(() => ({
      background: getComputedStyle(document.documentElement).getPropertyValue("--studio-bg").trim(),
      sidebar: getComputedStyle(document.querySelector(".studio-sidebar")).width,
      position: getComputedStyle(document.querySelector(".studio-sidebar")).position,
    }));
    assert.deepEqual(look, { background: "#15191c", sidebar: "230px", position: "fixed" });
    await screenshot(page, "frame-1280x850");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("navigation switches views and settings replace them", async () => {
    const { page, errors } = await openPage(browser.context);
    for (const [label, title, id] of NAVIGATION) {
      await navButton(page, label).click();
      assert.equal(await topbarTitle(page).textContent(), title);
      assert.deepEqual(await shownViews(page), [id]);
      assert.equal(await navButton(page, label).getAttribute("aria-current"), "page");
    }
    await page.getByRole("button", { name: "Studio settings" }).click();
    assert.equal(await topbarTitle(page).textContent(), "Studio settings");
    assert.equal(await page.locator("[data-view-slot]").count(), 0);
    assert.equal(await page.locator("[aria-current]").count(), 0);
    await screenshot(page, "settings-1280x850");

    await navButton(page, "Make a kit").click();
    await page.locator("#kit-idea").fill("Dark Drill");
    await page.getByRole("button", { name: /Find my drums/ }).click();
    assert.equal(await topbarTitle(page).textContent(), "Build your kit");
    assert.match(await page.locator("#kit-direction").inputValue(), /My direction: Dark Drill\n/);
    assert.equal(await navButton(page, "Make a kit").getAttribute("aria-current"), "page");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a refused engine connection raises the unreachable notice", async () => {
    const { page } = await openPage(browser.context);
    // The boot-id request at start-up failed too, but that route is quiet.
    await page.waitForTimeout(300);
    assert.equal(await page.getByRole("alert").count(), 0);
    await page.evaluate(() => fetch("http://127.0.0.1:8001/api/library/stats").catch(() => undefined));
    const alert = page.getByRole("alert");
    await alert.waitFor();
    assert.match(await alert.textContent(), /Can't reach the Tessaloom engine/);
    assert.match(await alert.textContent(), /Request "library stats" didn't go through\. If this keeps happening, quit and reopen the app\./);
    await screenshot(page, "notice-1280x850");
    await page.close();
  });

  test("a stored kit is kept when the engine cannot say whether it restarted", async () => {
    const { page } = await openPage(browser.context);
    await page.evaluate((kit) => {
      sessionStorage.setItem("mpc_session_boot_id", "boot_gone_1");
      sessionStorage.setItem("mpc_active_kit_session", kit);
    }, storedKit("Kept_Kit"));
    await page.reload();
    await page.getByText("Kit: Kept_Kit (3 pads)").waitFor();
    assert.equal(await page.getByTitle("Return to your generated drum kit in Step 3").count(), 1);
    await page.close();
  });

  test("at 1024×700 and 1280×850 nothing of the frame is cut off, and the masthead's pill covers no control", async () => {
    for (const [width, height] of [
      [1024, 700],
      [1280, 850],
    ]) {
      const { page, errors } = await openPage(browser.context, { width, height });
      for (const part of [".studio-masthead", ".studio-sidebar", ".studio-topbar"]) assert.deepEqual(await clippedTexts(page, part), [], `${part} at ${width}×${height}`);
      const label = await page.locator(".sidebar-studio-label").evaluate((element) => {
        const box = element.getBoundingClientRect();
        const sidebar = element.closest(".studio-sidebar").getBoundingClientRect();
        return { text: element.textContent.trim(), inside: box.right <= sidebar.right && element.scrollWidth <= element.clientWidth };
      });
      assert.deepEqual(label, { text: "THE BEATMAKER’S STUDIO", inside: true });
      await screenshot(page, `frame-${width}x${height}`);
      await waitForMastheadHidden(page);
      assert.deepEqual(await coveredControls(page), [], `${width}×${height}`);
      await page.evaluate(() => window.scrollTo(0, 400));
      await screenshot(page, `frame-scrolled-${width}x${height}`);
      assert.deepEqual(errors, []);
      await page.close();
    }
  });

  test("the narrow layout turns the sidebar into a strip", async () => {
    const { page, errors } = await openPage(browser.context, { width: 600, height: 850 });
    const layout = await page.evaluate(() => {
      const sidebar = getComputedStyle(document.querySelector(".studio-sidebar"));
      return {
        position: sidebar.position,
        direction: sidebar.flexDirection,
        labels: getComputedStyle(document.querySelector(".sidebar-label")).display,
        overflow: document.documentElement.scrollWidth > document.documentElement.clientWidth,
      };
    });
    assert.deepEqual(layout, { position: "static", direction: "row", labels: "none", overflow: false });
    await screenshot(page, "frame-600x850");
    // The masthead's pill takes a row of its own here.
    await waitForMastheadHidden(page);
    assert.deepEqual(await coveredControls(page), []);
    await screenshot(page, "frame-pill-600x850");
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

  async function bootId() {
    const reply = await fetch(`${ENGINE_URL}/api/session/boot-id`);
    const body = await reply.json();
    assert.equal(body.status, "success");
    return body.boot_id;
  }

  test("the page stores the engine's boot id and its requests pass the engine's checks", async () => {
    const expected = await bootId();
    const { page, errors } = await openPage(browser.context);
    await page.waitForFunction(() => sessionStorage.getItem("mpc_session_boot_id") !== null);
    assert.equal(await page.evaluate(() => sessionStorage.getItem("mpc_session_boot_id")), expected);
    const answer = await page.evaluate(async () => {
      const reply = await fetch("http://127.0.0.1:8001/api/default-output-dir");
      return { status: reply.status, body: await reply.json() };
    });
    assert.equal(answer.status, 200);
    assert.equal(typeof answer.body.path, "string");
    await page.waitForTimeout(300);
    assert.equal(await page.getByRole("alert").count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a kit stored for an earlier engine process is dropped", async () => {
    const { page } = await openPage(browser.context);
    await page.evaluate((kit) => {
      sessionStorage.setItem("mpc_session_boot_id", "boot_1_1");
      sessionStorage.setItem("mpc_active_kit_session", kit);
    }, storedKit("Old_Kit"));
    await page.reload();
    await page.waitForFunction(() => sessionStorage.getItem("mpc_session_boot_id") !== "boot_1_1");
    assert.equal(await page.evaluate(() => sessionStorage.getItem("mpc_active_kit_session")), null);
    assert.equal(await page.getByText(/^Kit: /).count(), 0);
    await page.close();
  });

  test("a kit stored for this engine process is restored", async () => {
    const current = await bootId();
    const { page } = await openPage(browser.context);
    await page.evaluate(
      ([id, kit]) => {
        sessionStorage.setItem("mpc_session_boot_id", id);
        sessionStorage.setItem("mpc_active_kit_session", kit);
      },
      [current, storedKit("Live_Kit")],
    );
    await page.reload();
    await page.getByText("Kit: Live_Kit (3 pads)").waitFor();
    await page.close();
  });
});
