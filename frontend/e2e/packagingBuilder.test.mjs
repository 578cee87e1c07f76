// The expansion builder view in a real browser against the real engine: scanning a typed source,
// a cover chosen by typed path or by upload, a build followed to its end with the expansions on
// disk, a cancelled build, a source that is missing, and the batch producer's request.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { engineBinary, launchBrowser, openPage, screenshot, startEngine, startPreview } from "./harness.mjs";
import { confirmWrite, openView, pngBytes, writeSampleFolder } from "./packagingSupport.mjs";

function writeKits(folder, count, sounds = ["Kick_01.wav", "Snare_01.wav"]) {
  for (let index = 0; index < count; index += 1) writeSampleFolder(join(folder, `Kit ${String(index + 1).padStart(2, "0")}`), sounds);
}

describe("expansion builder with the engine", { skip: engineBinary() ? false : "TESSALOOM_BINARY does not name the engine binary" }, () => {
  let engine;
  let preview;
  let browser;
  let work;
  before(async () => {
    engine = await startEngine();
    preview = await startPreview();
    browser = await launchBrowser();
    work = mkdtempSync(join(tmpdir(), "tessaloom-builder-"));
  });
  after(async () => {
    await browser?.close();
    await preview?.stop();
    await engine?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  test("a typed source is scanned; a cropped cover by path and a build that ends with the expansions on disk", async () => {
    const source = join(work, "source");
    writeKits(source, 2);
    const target = join(work, "expansions");
    mkdirSync(target);
    const cover = join(work, "cover art.png");
    writeFileSync(cover, pngBytes());
    const { page, errors } = await openPage(browser.context);
    await openView(page, "Package a collection");
    const view = page.getByTestId("expansion-builder");
    await view.getByText("No source folder scanned yet.").waitFor();
    await view.getByRole("textbox", { name: "Source Kits Folder" }).fill(source);
    await view.getByTestId("kits-detected").getByText("2 kits detected").waitFor();
    const kits = await view.getByTestId("detected-kits").locator("li").allTextContents();
    assert.equal(kits.length, 2);
    assert.match(kits[0], /Kit 01.*2 samples · 0 programs · 0 MIDI.*Kit #1/);

    // A pasted path in quotes is cleaned, cropped in the page and converted by the engine.
    const pathField = view.getByRole("textbox", { name: "Artwork image path" });
    await pathField.fill(`'${cover}'`);
    await pathField.press("Enter");
    await page.getByRole("button", { name: "Use this crop" }).click();
    await view.getByTestId("artwork-message").getByText("✓ Artwork loaded: 'cover art.png' cropped to your square & resized to 1000×1000 JPEG (MPC OS standard)").waitFor();
    await view.getByTestId("artwork-state").getByText("✓ Custom Artwork Ready").waitFor();

    await view.getByRole("textbox", { name: "Destination Expansions Folder" }).fill(target);
    const bodies = [];
    page.on("request", (request) => {
      if (request.url().endsWith("/api/builder/start")) bodies.push(JSON.parse(request.postData()));
    });
    await view.getByRole("button", { name: "Convert All Kits to Official MPC Expansions" }).click();
    await confirmWrite(page);
    await view.getByTestId("build-message").getByText(/^Successfully converted 2 kits/).waitFor({ timeout: 60_000 });
    assert.equal(bodies.length, 1);
    assert.deepEqual(Object.keys(bodies[0]), [
      "source", "target", "manufacturer", "overwrite", "browser_naming", "themed_naming", "theme",
      "artwork_prompts", "pack_type", "custom_image_path", "artwork_choice",
    ]);
    assert.equal(bodies[0].artwork_choice, "custom");
    assert.match(bodies[0].custom_image_path, /artwork_custom_\d+\.jpg$/);
    assert.equal(await view.getByTestId("kit-summaries").locator("li").count(), 2);
    assert.equal(await view.getByTestId("build-counter").textContent(), "2 / 2 (100%)");
    const built = readdirSync(target);
    assert.equal(built.length, 2);
    for (const name of built) {
      const files = readdirSync(join(target, name));
      assert.ok(files.includes("Expansion.xml"), `${name} has Expansion.xml`);
      assert.ok(files.some((file) => file.endsWith(".jpg")), `${name} has a cover`);
    }
    await screenshot(page, "builder-1280x850");
    await page.setViewportSize({ width: 1024, height: 700 });
    await screenshot(page, "builder-1024x700");
    await page.setViewportSize({ width: 1280, height: 850 });

    // The drive box is handed the last built expansion.
    assert.equal(await page.getByTestId("drive-sync-box").locator("visible=true").count() >= 1, true);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("an uploaded cover, a cancelled build and a missing source", async () => {
    const source = join(work, "many");
    writeKits(source, 60, ["Kick_01.wav", "Snare_01.wav", "Hat_01.wav", "Clap_01.wav"]);
    const target = join(work, "cancelled");
    mkdirSync(target);
    const { page, errors } = await openPage(browser.context);
    await openView(page, "Package a collection");
    const view = page.getByTestId("expansion-builder");
    await view.getByTestId("artwork-file-input").setInputFiles({ name: "dropped.png", mimeType: "image/png", buffer: pngBytes(90, 60) });
    await page.getByRole("button", { name: "Use this crop" }).click();
    await view.getByTestId("artwork-message").getByText("✓ Dropped 'dropped.png': cropped to your square & resized to 1000×1000 JPEG (MPC OS standard)").waitFor();
    assert.match(await view.getByTestId("artwork-preview").getAttribute("src"), /artwork_upload_\d+\.jpg/);

    await view.getByRole("textbox", { name: "Source Kits Folder" }).fill(source);
    await view.getByTestId("kits-detected").getByText("60 kits detected").waitFor();
    await view.getByRole("textbox", { name: "Destination Expansions Folder" }).fill(target);
    await view.getByRole("button", { name: "Convert All Kits to Official MPC Expansions" }).click();
    await confirmWrite(page);
    await view.getByRole("button", { name: "Cancel Build" }).click();
    await view.getByTestId("build-message").getByText(/^Build cancelled after converting \d+ kits\./).waitFor({ timeout: 60_000 });
    assert.ok(readdirSync(target).length < 60);

    await view.getByRole("textbox", { name: "Source Kits Folder" }).fill(join(work, "missing"));
    await view.getByTestId("kits-detected").waitFor({ state: "detached" });
    await view.getByRole("button", { name: "Convert All Kits to Official MPC Expansions" }).click();
    await confirmWrite(page);
    await view.getByTestId("build-error").waitFor({ timeout: 10_000 });
    assert.match(await view.getByTestId("build-error").textContent(), /\S/);
    assert.equal(existsSync(join(work, "missing")), false);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a procedural preview becomes the built kits' cover", async () => {
    const source = join(work, "preview-source");
    writeKits(source, 2);
    const target = join(work, "preview-expansions");
    mkdirSync(target);
    const { page, errors } = await openPage(browser.context);
    await openView(page, "Package a collection");
    const view = page.getByTestId("expansion-builder");
    await view.getByRole("textbox", { name: "Source Kits Folder" }).fill(source);
    await view.getByTestId("kits-detected").getByText("2 kits detected").waitFor();
    await view.getByRole("button", { name: "Procedural Default" }).click();
    await view.getByRole("button", { name: "Preview Procedural Cover" }).click();
    await view.getByTestId("artwork-message").getByText("✓ Procedural cover rendered and ready!").waitFor({ timeout: 30_000 });
    const previewSource = await view.getByTestId("artwork-preview").getAttribute("src");
    const previewPath = new URL(previewSource).searchParams.get("filepath");
    assert.ok(existsSync(previewPath), previewPath);

    await view.getByRole("textbox", { name: "Destination Expansions Folder" }).fill(target);
    const bodies = [];
    page.on("request", (request) => {
      if (request.url().endsWith("/api/builder/start")) bodies.push(JSON.parse(request.postData()));
    });
    await view.getByRole("button", { name: "Convert All Kits to Official MPC Expansions" }).click();
    await confirmWrite(page);
    await view.getByTestId("build-message").getByText(/^Successfully converted 2 kits/).waitFor({ timeout: 60_000 });
    assert.equal(bodies[0].custom_image_path, previewPath);
    assert.equal(bodies[0].artwork_choice, "procedural");
    // Each expansion's cover was made from the chosen picture, not drawn for the kit.
    const status = await fetch("http://127.0.0.1:8001/api/builder/status").then((reply) => reply.json());
    assert.deepEqual(status.kit_summaries.map((summary) => summary.artwork_status), ["custom", "custom"]);
    for (const name of readdirSync(target)) {
      const covers = readdirSync(join(target, name)).filter((file) => file.endsWith(".jpg"));
      assert.equal(covers.length, 1, `${name}: ${covers.join(", ")}`);
      assert.equal(readFileSync(join(target, name, covers[0])).subarray(0, 2).toString("hex"), "ffd8");
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("the batch producer sends its request after confirmation", async () => {
    const { page, errors } = await openPage(browser.context);
    await openView(page, "Package a collection");
    const view = page.getByTestId("expansion-builder");
    const bodies = [];
    await page.route("**/api/auto/batch-produce-pack", async (route) => {
      bodies.push(JSON.parse(route.request().postData()));
      await route.fulfill({
        headers: { "Access-Control-Allow-Origin": "*" },
        contentType: "application/json",
        body: JSON.stringify({ status: "success", kit_count: 8, pack_name: "Night Run", pack_folder: "/x/Night Run" }),
      });
    });
    await view.getByRole("tab", { name: "⚡ Multi-Kit Batch Producer (4 / 8 / 16 Kits)" }).click();
    const producer = view.getByRole("region", { name: "Multi-Kit Batch Producer" });
    await producer.getByPlaceholder("e.g. Orvik Legends, Trap Odyssey, Midnight Session").fill("Night Run");
    await producer.getByRole("button", { name: /8 Kits/ }).click();
    await producer.getByRole("button", { name: "⚡ Batch Produce 8-Kit Expansion Pack" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Cancel" }).click();
    await page.waitForTimeout(200);
    assert.equal(bodies.length, 0);
    await producer.getByRole("button", { name: "⚡ Batch Produce 8-Kit Expansion Pack" }).click();
    await confirmWrite(page);
    await producer.getByText("✓ Successfully produced 8 kits under 'Night Run'!").waitFor();
    assert.equal(bodies.length, 1);
    assert.equal(bodies[0].pack_name, "Night Run");
    assert.equal(bodies[0].kit_count, 8);
    assert.equal(bodies[0].strict_mono_sub, true);
    assert.equal(bodies[0].artwork_choice, "custom");
    assert.equal("custom_image_path" in bodies[0], false);
    await page.setViewportSize({ width: 1024, height: 700 });
    await screenshot(page, "batch-1024x700");
    assert.deepEqual(errors, []);
    await page.close();
  });
});
