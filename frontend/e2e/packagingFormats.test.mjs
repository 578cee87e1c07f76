// The Kit formats view and the destination selector in a real browser against the real engine:
// the page's destination table against the engine's catalog, the stored choice, opening a folder
// by path, an export that lands on disk, and the 128-sound limit.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { ENGINE_URL, engineBinary, launchBrowser, openPage, screenshot, startEngine, startPreview } from "./harness.mjs";
import { answerRoute, confirmWrite, openView, writeSampleFolder } from "./packagingSupport.mjs";

describe("kit formats with the engine", { skip: engineBinary() ? false : "TESSALOOM_BINARY does not name the engine binary" }, () => {
  let engine;
  let preview;
  let browser;
  let work;
  before(async () => {
    engine = await startEngine();
    preview = await startPreview();
    browser = await launchBrowser();
    work = mkdtempSync(join(tmpdir(), "tessaloom-formats-"));
  });
  after(async () => {
    await browser?.close();
    await preview?.stop();
    await engine?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  test("the selector lists the engine's catalog, shows each row's texts and keeps the choice over a reload", async () => {
    const catalog = await (await fetch(`${ENGINE_URL}/api/kit-formats`)).json();
    const rows = Array.isArray(catalog) ? catalog : catalog.formats;
    assert.equal(rows.length, 16);
    const { page, errors } = await openPage(browser.context);
    await openView(page, "Kit formats");
    const select = page.getByRole("combobox", { name: "Kit destination" });
    const options = await select.locator("option").evaluateAll((nodes) =>
      nodes.map((node) => ({ id: node.value, name: node.textContent, group: node.parentElement.getAttribute("label") })),
    );
    assert.deepEqual(options, rows.map((row) => ({ id: row.id, name: row.name, group: row.group })));
    const box = page.getByRole("region", { name: "Export kit to chosen format" });
    for (const row of rows) {
      await select.selectOption(row.id);
      await box.getByText(`Take this kit to ${row.name}`, { exact: true }).waitFor();
      assert.equal(await page.getByTestId("kit-format-delivery").textContent(), row.delivery);
      assert.equal(await box.getByText(row.instructions, { exact: true }).count(), 1);
      assert.match(await box.locator(".format-footnote").textContent(), new RegExp(`· ${row.max_sample_seconds}s per sound\\.`));
    }
    await select.selectOption("opxy");
    await page.reload();
    await page.locator(".studio-sidebar").waitFor();
    assert.equal(await page.getByRole("combobox", { name: "Kit destination" }).inputValue(), "opxy");
    assert.equal(await page.evaluate(() => localStorage.getItem("kit-format")), "opxy");
    await page.evaluate(() => localStorage.setItem("kit-format", "op2"));
    await page.reload();
    await page.locator(".studio-sidebar").waitFor();
    assert.equal(await page.getByRole("combobox", { name: "Kit destination" }).inputValue(), "mpc");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a folder opened by path fills the list; an export lands on disk and goes stale on a name edit", async () => {
    const names = ["Kick_01.wav", "Snare_01.wav", "Hat_01.wav"];
    const source = join(work, "Dusty Sounds");
    writeSampleFolder(source, names);
    const output = join(work, "exports");
    const { page, errors } = await openPage(browser.context);
    await openView(page, "Kit formats");
    await page.getByText("Start with a few good sounds.").waitFor();
    await page.getByText("Open a folder by path").click();
    await page.getByRole("textbox", { name: "Kit folder path" }).fill(source);
    await page.getByRole("button", { name: "Open", exact: true }).click();
    await page.getByTestId("sound-counter").getByText("3 / 128").waitFor();
    const shown = await page.getByTestId("format-sound-list").locator(".format-sound-name").allTextContents();
    assert.deepEqual([...shown].sort(), [...names].sort());
    await page.getByRole("button", { name: "Move sound 1 down" }).click();
    const moved = await page.getByTestId("format-sound-list").locator(".format-sound-name").allTextContents();
    assert.deepEqual(moved, [shown[1], shown[0], shown[2]]);

    // A plain sample folder opens as an MPC kit; then the user picks another destination.
    const select = page.getByRole("combobox", { name: "Kit destination" });
    assert.equal(await select.inputValue(), "mpc");
    await select.selectOption("live");
    const box = page.getByRole("region", { name: "Export kit to chosen format" });
    await box.getByRole("textbox").fill(output);
    const kitName = page.getByRole("textbox", { name: "Kit name" });
    await kitName.fill("Dusty Kit");
    await screenshot(page, "formats-1280x850");
    await box.getByRole("button", { name: "Export for Ableton Live" }).click();
    await confirmWrite(page);
    const success = page.getByTestId("export-success");
    await success.getByText("Saved · WAV sample-import package").waitFor({ timeout: 30_000 });
    const folder = join(output, "Dusty Kit - live");
    assert.equal(await success.locator(".format-output").textContent(), folder);
    assert.ok(existsSync(join(folder, "kit.json")));
    assert.ok(existsSync(join(folder, "pad-map.csv")));
    assert.equal(JSON.parse(readFileSync(join(folder, "kit.json"), "utf8")).kit_name ?? "Dusty Kit", "Dusty Kit");
    await page.setViewportSize({ width: 1024, height: 700 });
    await screenshot(page, "formats-1024x700");
    await page.setViewportSize({ width: 1280, height: 850 });
    await kitName.fill("Dusty Kit!");
    assert.equal(await success.count(), 0);
    await kitName.fill("Dusty Kit");
    await success.waitFor();
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a declined confirmation sends nothing; 60 + 100 picked sounds keep 128 with the overflow text", async () => {
    const { page, errors } = await openPage(browser.context);
    await openView(page, "Kit formats");
    let picks = 0;
    await page.route("**/api/pick-multiple-files", (route) => {
      picks += 1;
      const count = picks === 1 ? 60 : 100;
      const file_paths = Array.from({ length: count }, (_, index) => `/fake/pick${picks}/sound${index}.wav`);
      return route.fulfill({ headers: { "Access-Control-Allow-Origin": "*" }, contentType: "application/json", body: JSON.stringify({ file_paths }) });
    });
    const exports = [];
    page.on("request", (request) => {
      if (request.url().endsWith("/api/kit-formats/export")) exports.push(request);
    });
    await page.getByRole("button", { name: "Add sounds" }).click();
    await page.getByTestId("sound-counter").getByText("60 / 128").waitFor();
    await page.getByRole("button", { name: "Add sounds" }).click();
    await page.getByTestId("sound-counter").getByText("128 / 128").waitFor();
    await page.getByText("Only the first 128 sounds were added. Create a second kit for the rest.").waitFor();
    await page.getByRole("region", { name: "Export kit to chosen format" }).getByRole("button", { name: /^Export for/ }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Cancel" }).click();
    await page.waitForTimeout(200);
    assert.equal(exports.length, 0);
    await answerRoute(page, "/api/pick-folder", { folder_path: "/picked/export/folder" });
    await page.getByRole("button", { name: "Choose export folder" }).click();
    await page.waitForFunction(() =>
      [...document.querySelectorAll('[aria-label="Export kit to chosen format"] input[type="text"]')].some((field) => field.value === "/picked/export/folder"),
    );
    assert.equal(await page.getByRole("region", { name: "Export kit to chosen format" }).getByRole("textbox").inputValue(), "/picked/export/folder");
    assert.deepEqual(errors, []);
    await page.close();
  });
});
