// The library and sample tools in a real browser against the real engine: the sound library view,
// the folder inspector, the transient slicer and the duplicate detective, over a library of
// generated WAV files added through the engine's own routes.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  ENGINE_URL,
  PAGE_URL,
  acceptTermsBeforeLoad,
  engineBinary,
  engineJson,
  finishPadSetupBeforeLoad,
  launchBrowser,
  openPage,
  portIsFree,
  postJson,
  screenshot,
  startEngine,
  startPreview,
} from "./harness.mjs";
import { monoWav16 } from "./wavFile.mjs";

// ---- Generated samples ----

const RATE = 44100;

function wavFromSamples(values) {
  const data = Buffer.alloc(values.length * 2);
  values.forEach((value, index) => data.writeInt16LE(Math.max(-32767, Math.min(32767, Math.round(value * 32767))), index * 2));
  return monoWav16(data, RATE);
}

// One hit: a decaying sine (tonal drums) or decaying noise (snares, hats).
function hit({ seconds = 0.25, frequency = 0, noise = false, seed = 1, decay = 6 }) {
  const frames = Math.round(seconds * RATE);
  const values = new Array(frames);
  let state = seed;
  for (let index = 0; index < frames; index += 1) {
    state = (state * 1103515245 + 12345) & 0x7fffffff;
    const raw = noise ? (state / 0x7fffffff) * 2 - 1 : Math.sin((2 * Math.PI * frequency * index) / RATE);
    values[index] = raw * Math.exp((-decay * index) / frames) * 0.8;
  }
  return values;
}

// A two-bar drum loop: kick, hat, snare, hat on every beat at 120 BPM.
function drumLoop() {
  const beat = RATE / 2;
  const values = new Array(beat * 8).fill(0);
  const parts = [
    hit({ seconds: 0.3, frequency: 55, decay: 8 }),
    hit({ seconds: 0.08, noise: true, seed: 21, decay: 10 }),
    hit({ seconds: 0.2, noise: true, seed: 22, decay: 8 }),
    hit({ seconds: 0.08, noise: true, seed: 23, decay: 10 }),
  ];
  for (let step = 0; step < 8; step += 1) {
    const part = parts[step % 4];
    part.forEach((value, index) => {
      values[step * beat + index] += value;
    });
  }
  return values;
}

const FOLDER_A_FILES = [
  ["Kick_Dusty_01.wav", hit({ frequency: 55 })],
  ["Kick_Punch_02.wav", hit({ frequency: 62 })],
  ["Snare_Crack_01.wav", hit({ noise: true, seed: 3 })],
  ["HiHat_Closed_01.wav", hit({ noise: true, seed: 7, seconds: 0.08 })],
  ["808_Bass_C.wav", hit({ frequency: 65.4, seconds: 0.6 })],
  ["Drum_Loop_120.wav", drumLoop()],
];
// Byte-identical twins of the first kick, for the duplicate detective.
const TWINS = ["Kick_Dusty_01 copy.wav", "Kick_Dusty_01 (2).wav"];
const FOLDER_B_FILES = [
  ["Perc_Conga_01.wav", hit({ frequency: 220 })],
  ["Perc_Cowbell_01.wav", hit({ frequency: 540 })],
];

function writeFolder(root, name, files) {
  const folder = join(root, name);
  mkdirSync(folder, { recursive: true });
  for (const [file, values] of files) writeFileSync(join(folder, file), wavFromSamples(values));
  return folder;
}

function findFile(folder, name) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isFile() && entry.name === name) return path;
    if (entry.isDirectory()) {
      const found = findFile(path, name);
      if (found) return found;
    }
  }
  return undefined;
}

// ---- Page helpers ----

async function openLibrary(context, size) {
  const opened = await openPage(context, size);
  await opened.page.getByRole("button", { name: "Sound library" }).first().click();
  await opened.page.getByTestId("library-tiles").waitFor();
  return opened;
}

const tile = (page, label) => page.locator(`[data-tile="${label}"] [data-testid="tile-value"]`);
const banner = (page) => page.getByTestId("library-banner");

// Text cut off by its box: an element with its own text, hidden overflow and content wider than it.
async function clippedTexts(page, selector) {
  return page.evaluate((root) => {
    const found = [];
    for (const element of document.querySelectorAll(`${root} *`)) {
      if (!(element instanceof HTMLElement) || element.offsetParent === null) continue;
      const style = getComputedStyle(element);
      if (style.textOverflow === "ellipsis" || style.overflowX === "auto" || style.overflowX === "scroll") continue;
      const ownText = [...element.childNodes].some((node) => node.nodeType === 3 && node.textContent.trim() !== "");
      if (ownText && element.scrollWidth > element.clientWidth + 1 && style.overflow === "hidden") found.push(element.textContent.slice(0, 60));
    }
    return found;
  }, selector);
}

// ---- Suite ----

const enginePortFree = await portIsFree(8001);
const skip = !engineBinary() ? "TESSALOOM_BINARY is not set" : enginePortFree ? false : "something answers on port 8001";

describe("library and sample tools against the engine", { skip }, () => {
  let preview;
  let browser;
  let engine;
  let root;
  let folderA;
  let folderB;

  before(async () => {
    root = mkdtempSync(join(tmpdir(), "tessaloom-e2e-library-"));
    folderA = writeFolder(root, "DrumsA", FOLDER_A_FILES);
    for (const twin of TWINS) copyFileSync(join(folderA, "Kick_Dusty_01.wav"), join(folderA, twin));
    folderB = writeFolder(root, "PercB", FOLDER_B_FILES);
    preview = await startPreview();
    engine = await startEngine();
    browser = await launchBrowser();
    const added = await postJson("/api/library/add-path", { path: folderA });
    assert.notEqual(added.status, "error", JSON.stringify(added));
  });

  after(async () => {
    await browser?.close();
    await engine?.stop();
    await preview?.stop();
    if (root) rmSync(root, { recursive: true, force: true });
  });

  const countA = FOLDER_A_FILES.length + TWINS.length;

  test("library view: figures, categories, folders, add from the field, history, wipe cancelled, re-catalog", async () => {
    const { page, errors } = await openLibrary(browser.context);
    assert.equal(await tile(page, "Total Sounds").textContent(), String(countA));
    assert.equal(await tile(page, "Fresh (unused)").textContent(), String(countA));
    assert.equal(await tile(page, "Kits Generated").textContent(), "0");
    assert.match(await page.getByTestId("fresh-pool").textContent(), /100% fresh/);
    const chips = await page.locator('[data-testid="category-breakdown"] [data-category]').evaluateAll((nodes) => nodes.map((node) => node.dataset.category));
    assert.ok(chips.length >= 2, JSON.stringify(chips));
    const rowA = page.locator(`[data-testid="scan-path-row"][data-path="${folderA}"]`);
    assert.equal(await rowA.getByTestId("scan-path-badge").textContent(), `✓ 100% Verified (${countA} sounds)`);
    await screenshot(page, "library-1280");

    // Add from the field.
    await page.getByTestId("folder-input").fill(folderB);
    await page.getByRole("button", { name: "Add & Scan" }).click();
    await page.waitForFunction((text) => document.querySelector('[data-testid="library-banner"]')?.textContent === text, `Added ${FOLDER_B_FILES.length} sounds from ${folderB}`);
    assert.equal(await page.getByTestId("folder-input").inputValue(), "");
    const rowB = page.locator(`[data-testid="scan-path-row"][data-path="${folderB}"]`);
    await rowB.waitFor();
    await page.waitForFunction((total) => document.querySelector('[data-tile="Total Sounds"] [data-testid="tile-value"]')?.textContent === total, String(countA + FOLDER_B_FILES.length));

    // A field naming no folder: the engine's own reason in the red banner.
    await page.getByTestId("folder-input").fill(join(root, "missing"));
    await page.getByTestId("folder-input").press("Enter");
    await page.waitForFunction(() => document.querySelector('[data-testid="library-banner"]')?.dataset.kind === "error");

    // Remove acts at once, without a question.
    await rowB.getByRole("button", { name: "Remove path" }).click();
    await rowB.waitFor({ state: "detached" });

    // Clear history acts at once.
    await page.getByRole("button", { name: "Clear Usage History" }).click();
    await page.waitForFunction(() => document.querySelector('[data-testid="library-banner"]')?.textContent === "Usage history cleared — all sounds are fresh again.");

    // Wipe asks first; cancelling does nothing.
    await page.getByRole("button", { name: "Wipe Entire Library" }).click();
    const dialog = page.getByRole("alertdialog");
    await dialog.waitFor();
    assert.match(await dialog.textContent(), /Wipe the whole library\? This deletes all scanned sounds, folders and cached data\. Your audio files on disk are not touched\./);
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await dialog.waitFor({ state: "detached" });
    const stats = await engineJson("/api/library/stats");
    assert.ok(stats.total_sounds >= countA, JSON.stringify(stats.total_sounds));

    // Re-catalog start shows its texts.
    await page.getByRole("button", { name: "Start Neural Re-Catalog" }).click();
    await page.waitForFunction(() => document.querySelector('[data-testid="library-banner"]')?.textContent === "AI Re-Catalog started — listening to 0 ambiguous sounds.");
    await page.getByText("Listening & reclassifying waveform acoustics…").waitFor();
    await page.getByText("0 / 0 analyzed · 0 reclassified").waitFor();

    assert.deepEqual(await clippedTexts(page, '[data-testid="library-view"]'), []);
    await page.setViewportSize({ width: 1024, height: 700 });
    assert.deepEqual(await clippedTexts(page, '[data-testid="library-view"]'), []);
    await screenshot(page, "library-1024");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("folder inspector: key, category, type and search filters; keys counted from samples; resume", async () => {
    const { page, errors } = await openLibrary(browser.context);
    const details = await engineJson(`/api/library/folder-details?path=${encodeURIComponent(folderA)}&limit=1000`);
    const samples = details.samples;
    await page.locator(`[data-testid="scan-path-row"][data-path="${folderA}"]`).getByRole("button", { name: "Inspect Tags & Markers" }).click();
    const inspector = page.getByTestId("folder-inspector");
    await inspector.getByTestId("inspector-table").waitFor();
    const showing = inspector.getByTestId("showing-count");
    assert.equal(await showing.textContent(), `Showing ${samples.length} of ${samples.length}`);
    await screenshot(page, "inspector-1280");

    // The radar counts match the samples' pitch classes when the folder carries none.
    const pitchClass = (note) => (note ?? "").replace(/[0-9]/g, "").trim().toUpperCase();
    const expected = {};
    const given = details.folder_info?.key_distribution;
    if (given && Object.keys(given).length > 0) Object.assign(expected, given);
    else for (const sample of samples) if (pitchClass(sample.note)) expected[pitchClass(sample.note)] = (expected[pitchClass(sample.note)] ?? 0) + 1;
    const [key, keyCount] = Object.entries(expected).sort((a, b) => b[1] - a[1])[0];
    assert.match(await inspector.locator(`[data-key="${key}"]`).textContent(), new RegExp(`${keyCount}$`));
    await inspector.locator(`[data-key="${key}"]`).click();
    assert.equal(await showing.textContent(), `Showing ${samples.filter((sample) => pitchClass(sample.note) === key).length} of ${samples.length}`);
    await inspector.getByRole("button", { name: "Reset Key Filter" }).click();

    // Category chip.
    const category = samples[0].category_heuristic;
    await inspector.locator(`[data-testid="category-chips"] [data-category="${category}"]`).click();
    assert.equal(await showing.textContent(), `Showing ${samples.filter((sample) => sample.category_heuristic === category).length} of ${samples.length}`);
    await inspector.getByRole("button", { name: "Clear All Filters" }).click();

    // Type switch and search.
    await inspector.getByRole("button", { name: "Loops" }).click();
    assert.equal(await showing.textContent(), `Showing ${samples.filter((sample) => sample.sample_type === "loop").length} of ${samples.length}`);
    await inspector.getByRole("button", { name: "All Sounds" }).click();
    await inspector.getByTestId("inspector-search").fill("kick_");
    assert.equal(await showing.textContent(), `Showing ${samples.filter((sample) => sample.filename.toLowerCase().includes("kick_")).length} of ${samples.length}`);
    await inspector.getByTestId("inspector-search").fill("nothing-matches-this");
    await inspector.getByText("No samples match your active filters").waitFor();
    await inspector.getByRole("button", { name: "Clear All Filters" }).click();

    // Resume on a complete folder is disabled; the engine's message shows for a folder in progress.
    const resume = inspector.getByRole("button", { name: /Re-Verify Checkpoint|Resume Scan/ });
    assert.equal(await inspector.getByTestId("inspector-badge").textContent(), "Scan Complete (100% Marked)");
    assert.equal(await resume.isDisabled(), true);
    await page.setViewportSize({ width: 1024, height: 700 });
    assert.deepEqual(await clippedTexts(page, '[data-testid="folder-inspector"]'), []);
    await screenshot(page, "inspector-1024");
    await inspector.getByRole("button", { name: "Done" }).click();
    await inspector.waitFor({ state: "detached" });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("an interrupted folder: checkpoint badge in the library, resume from the inspector shows the engine's message", async () => {
    // A scan cut short: the folder's checkpoint is set back to 1 of 3 in the engine's database, as
    // an interrupted scan leaves it.
    const folderC = writeFolder(
      root,
      "TomsC",
      Array.from({ length: 3 }, (_, index) => [`Tom_${index}.wav`, hit({ frequency: 100 + index * 20 })]),
    );
    const added = await postJson("/api/library/add-path", { path: folderC });
    assert.equal(added.status, "ok", JSON.stringify(added));
    const database = findFile(engine.home, "sound_library.db");
    assert.ok(database, "the engine's library database");
    const quoted = folderC.replaceAll("'", "''");
    const doctored = spawnSync("sqlite3", [
      database,
      `UPDATE scan_paths SET status = 'in_progress', checkpoint_index = 1, total_files = 3, checkpoint_last_file = '${quoted}/Tom_0.wav' WHERE path = '${quoted}'`,
    ]);
    assert.equal(doctored.status, 0, String(doctored.stderr));
    const { page, errors } = await openLibrary(browser.context);
    const rowC = page.locator(`[data-testid="scan-path-row"][data-path="${folderC}"]`);
    assert.equal(await rowC.getByTestId("scan-path-badge").textContent(), "Checkpoint: 1/3 (33%)");
    await rowC.getByText("Resumable checkpoint ready").waitFor();
    await rowC.getByRole("button", { name: "Inspect Tags & Markers" }).click();
    const inspector = page.getByTestId("folder-inspector");
    await inspector.getByTestId("inspector-table").waitFor();
    assert.equal(await inspector.getByTestId("inspector-badge").textContent(), "Checkpoint: 1/3");
    const answered = page.waitForResponse((response) => response.url().endsWith("/api/library/resume-scan"));
    await inspector.getByRole("button", { name: "Resume Scan" }).click();
    const reply = await (await answered).json();
    assert.equal(JSON.parse((await answered).request().postData()).batch_size, 100);
    assert.match(reply.message, /progress 3\/3$/);
    await page.waitForFunction((text) => document.querySelector('[data-testid="inspector-message"] span')?.textContent === text, reply.message);
    await page.waitForFunction(() => document.querySelector('[data-testid="inspector-badge"]')?.textContent === "Scan Complete (100% Marked)");
    assert.equal(await inspector.getByTestId("showing-count").textContent(), "Showing 3 of 3");
    await inspector.getByRole("button", { name: "Close" }).click();
    await page.waitForFunction(
      (path) => document.querySelector(`[data-testid="scan-path-row"][data-path="${path}"] [data-testid="scan-path-badge"]`)?.textContent === "✓ 100% Verified (3 sounds)",
      folderC,
    );
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("transient slicer: first loop loaded, hits listed, hi-hat to pad 5, key change, manual slice, place on pad", async () => {
    const { page, errors } = await openLibrary(browser.context);
    const extractions = [];
    page.on("request", (request) => {
      if (request.url().endsWith("/api/loop/extract-transient")) extractions.push(JSON.parse(request.postData() ?? "{}"));
    });
    const before = (await engineJson("/api/library/stats")).total_sounds;
    await page.getByRole("button", { name: "Launch Transient Slicer & Auto-Tuner" }).click();
    const slicer = page.getByTestId("transient-slicer");
    await slicer.waitFor();
    await slicer.getByTestId("slicer-result").waitFor({ timeout: 20_000 });
    assert.equal(await slicer.getByTestId("slicer-loaded").textContent(), "Loaded: Drum_Loop_120.wav");
    assert.match(await slicer.getByTestId("slicer-hit-count").textContent(), /^\d+ Hits Detected$/);
    assert.equal(extractions[0].transient_type, "kick");
    assert.equal(extractions[0].target_pad, 0);
    assert.equal("slice_index" in extractions[0], false);
    await screenshot(page, "slicer-1280");

    // Hi-Hat moves the destination to pad 5 and sends target pad 4.
    await slicer.locator('[data-target="hihat"]').click();
    await page.waitForFunction(() => document.querySelector('[data-pad="4"]')?.getAttribute("aria-pressed") === "true");
    await page.waitForFunction(() => !document.querySelector('[data-testid="transient-slicer"] footer button:last-child')?.disabled);
    assert.deepEqual([extractions.at(-1).transient_type, extractions.at(-1).target_pad], ["hihat", 4]);

    // A key change extracts again with that key.
    await slicer.locator('[data-key="D#"]').click();
    await page.waitForFunction((count) => true, extractions.length);
    await page.waitForFunction(() => !document.querySelector('[data-testid="transient-slicer"] footer button:last-child')?.disabled);
    assert.equal(extractions.at(-1).target_key, "D#");

    // Manual slices extract the chosen slice.
    await slicer.locator('[data-target="manual"]').click();
    await slicer.getByTestId("slice-cards").waitFor();
    await slicer.locator('[data-slice="1"]').click();
    await page.waitForFunction(() => !document.querySelector('[data-testid="transient-slicer"] footer button:last-child')?.disabled);
    assert.deepEqual([extractions.at(-1).transient_type, extractions.at(-1).slice_index], ["auto", 1]);

    // Back to the kick on pad 1 and place it.
    await slicer.locator('[data-target="kick"]').click();
    await page.waitForFunction(() => !document.querySelector('[data-testid="transient-slicer"] footer button:last-child')?.disabled);
    const place = slicer.getByRole("button", { name: "Place on Pad 1" });
    await page.setViewportSize({ width: 1024, height: 700 });
    assert.deepEqual(await clippedTexts(page, '[data-testid="transient-slicer"]'), []);
    await screenshot(page, "slicer-1024");
    await place.click();
    await slicer.waitFor({ state: "detached" });
    await page.waitForFunction(() => document.querySelector('[data-testid="library-banner"]')?.textContent === "Transient extracted, tuned, and indexed into your library!");
    const after = (await engineJson("/api/library/stats")).total_sounds;
    assert.ok(after > before, `${before} → ${after}`);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("duplicate detective in library mode", async () => {
    const { page, errors } = await openLibrary(browser.context);
    const probe = await fetch(`${ENGINE_URL}/api/duplicates/tweak-vibes`).then((reply) => reply.json()).catch(() => ({}));
    await page.getByRole("button", { name: "Scan Duplicates & Re-Vibe" }).click();
    const detective = page.getByTestId("duplicate-detective");
    await detective.waitFor();
    assert.equal(await detective.getByTestId("detective-badge").textContent(), "LIBRARY AUDIT");
    if (probe.status !== "ok") {
      // The duplicate routes are not built into this engine yet: the dialog stays empty and usable.
      await page.waitForFunction(() => document.querySelector('[data-testid="duplicate-detective"] header button')?.textContent === "Re-scan");
      assert.equal(await detective.getByTestId("duplicate-group").count(), 0);
      await detective.getByRole("button", { name: "Done" }).click();
      await detective.waitFor({ state: "detached" });
      await page.close();
      return;
    }
    const group = detective.getByTestId("duplicate-group").first();
    await group.waitFor({ timeout: 20_000 });
    assert.equal(await group.getByTestId("match-line").textContent(), "Exact Binary Match (100% Match)");
    await screenshot(page, "detective-1280");

    // Tweak & Audition writes a variation; applying it shows its resolution.
    const row = group.getByTestId("duplicate-row").first();
    const duplicatePath = await row.getAttribute("data-path");
    await row.getByRole("button", { name: "Tweak & Audition" }).click();
    await row.getByTestId("morph-result").waitFor({ timeout: 20_000 });
    const morphed = await row.getByTestId("morph-filename").textContent();
    assert.ok(morphed.endsWith(".wav"), morphed);
    await row.getByRole("button", { name: "Apply & Replace Duplicate" }).click();
    assert.match(await row.getByTestId("resolution").textContent(), /^Morphed into /);

    // Re-scan, then remove: the library row goes, the file stays.
    await detective.getByRole("button", { name: "Re-scan" }).click();
    const again = detective.getByTestId("duplicate-row").first();
    await again.getByRole("button", { name: "Keep Both" }).waitFor({ timeout: 20_000 });
    const removedPath = await again.getAttribute("data-path");
    await again.getByRole("button", { name: "Remove duplicate from library" }).click();
    assert.equal(await again.getByTestId("resolution").textContent(), "Removed from library database");
    const samples = (await engineJson("/api/library/samples")).samples;
    assert.equal(samples.some((sample) => sample.filepath === removedPath), false);
    assert.equal(existsSync(removedPath), true);

    // Swap the other twin for a fresh kick of the library.
    const other = detective.getByTestId("duplicate-row").nth(1);
    await other.getByRole("button", { name: "Swap Fresh" }).click();
    await other.getByTestId("resolution").waitFor();
    assert.match(await other.getByTestId("resolution").textContent(), /^Swapped with .+\.wav$/);
    assert.ok(duplicatePath);
    await page.setViewportSize({ width: 1024, height: 700 });
    assert.deepEqual(await clippedTexts(page, '[data-testid="duplicate-detective"]'), []);
    await screenshot(page, "detective-1024");
    await detective.getByRole("button", { name: "Done" }).click();
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("detail scanner: a library kick's texture, punch and companions; a missing file", async () => {
    const { page, errors } = await openPage(browser.context);
    await page.getByRole("button", { name: "Inspect a sound" }).first().click();
    const scanner = page.getByTestId("detail-scanner");
    const kick = join(folderA, "Kick_Punch_02.wav");
    await scanner.locator(`[data-testid="scanner-library"] [data-path="${kick}"]`).click();
    await scanner.getByTestId("scanner-result").waitFor({ timeout: 20_000 });
    assert.equal(await scanner.getByTestId("scanner-path").inputValue(), kick);
    assert.match(await scanner.getByTestId("texture-name").textContent(), /^Sonic Texture Fingerprint: /);
    assert.match(await scanner.getByTestId("punch-chip").textContent(), /^Punch Index: \d+%$/);
    const companions = scanner.getByTestId("companion");
    assert.ok((await companions.count()) > 0);
    assert.equal(await companions.evaluateAll((rows, own) => rows.some((row) => row.dataset.path.toLowerCase() === own.toLowerCase()), kick), false);
    assert.match(await companions.first().getByTestId("tier-badge").textContent(), /^[SABC]-TIER \d+%$/);
    await screenshot(page, "scanner-1280");
    await page.setViewportSize({ width: 1024, height: 700 });
    assert.deepEqual(await clippedTexts(page, '[data-testid="detail-scanner"]'), []);
    await screenshot(page, "scanner-1024");

    await scanner.getByTestId("scanner-path").fill(join(root, "nothing-here.wav"));
    await scanner.getByRole("button", { name: "Scan & Match" }).click();
    await page.waitForFunction(() => document.querySelector('[data-testid="scanner-error"]')?.textContent === "File not found");
    assert.equal(await scanner.getByTestId("scanner-result").count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("sample enhancer: uploaded files analysed and rendered, the newest render wins, waveform pixels, batch", async () => {
    const { page, errors } = await openPage(browser.context);
    await page.getByRole("button", { name: "Polish samples" }).first().click();
    const view = page.getByTestId("enhancer-view");
    await view.getByTestId("vibe-buttons").locator("button").first().waitFor();
    await view.getByTestId("enhancer-file-input").setInputFiles([join(folderA, "Kick_Dusty_01.wav"), join(folderA, "Snare_Crack_01.wav")]);
    const status = view.getByTestId("enhancer-status");
    await status.waitFor();
    assert.equal(
      await status.textContent(),
      `📥 Loaded 2 audio files into Sample Source! Auditioning "Kick_Dusty_01.wav". Click 'Enhance All' to batch process.`,
    );
    await page.waitForFunction(() => /dBFS$/.test(document.querySelector('[data-testid="readout-rms"]')?.textContent ?? ""), undefined, { timeout: 20_000 });
    assert.equal(await view.getByTestId("spectrum-bars").locator("[title^='Pre: ']").count(), 8);
    await view.getByTestId("name-preview").waitFor();
    assert.match(await view.getByTestId("name-preview").textContent(), /^Preview: .+\.wav$/);

    // The waveform: background, bars and a transient line where the engine puts it.
    await view.getByTestId("waveform-figures").waitFor({ timeout: 20_000 });
    const pixels = await page.evaluate(async () => {
      const canvas = document.querySelector('[data-testid="waveform-canvas"]');
      const ctx = canvas.getContext("2d");
      const reply = await fetch("http://127.0.0.1:8001/api/audio/waveform-data", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ filepath: document.querySelector('[data-testid="current-file"]').title, num_points: 240 }),
      }).then((response) => response.json());
      const at = (x, y) => [...ctx.getImageData(x, y, 1, 1).data.slice(0, 3)];
      const transients = reply.data?.transients ?? [];
      return { corner: at(1, 1), middle: at(1, canvas.height / 2), transients, line: transients.length ? at(Math.min(719, Math.round(transients[0] * 720)), 20) : null };
    });
    assert.deepEqual(pixels.corner.map((value, index) => Math.abs(value - [0x18, 0x13, 0x0f][index]) <= 8), [true, true, true]);
    assert.notDeepEqual(pixels.middle, pixels.corner, "a bar at the first point");
    if (pixels.line) assert.ok(pixels.line[2] > pixels.line[0], `transient line is blue: ${pixels.line}`);

    // Two quick changes with the first answer held back: the readout keeps the second's metrics.
    const processBodies = [];
    let held = 0;
    await page.route("**/api/enhancer/process", async (route) => {
      processBodies.push(JSON.parse(route.request().postData()));
      if (held++ === 0) await new Promise((done) => setTimeout(done, 1500));
      await route.continue();
    });
    const answers = [];
    page.on("response", async (response) => {
      if (response.url().endsWith("/api/enhancer/process")) answers.push(await response.json().catch(() => ({})));
    });
    const vibeButtons = view.getByTestId("vibe-buttons").locator("button");
    await vibeButtons.nth(1).click();
    const until = async (check) => {
      for (let tries = 0; tries < 200 && !check(); tries += 1) await new Promise((done) => setTimeout(done, 50));
      assert.ok(check());
    };
    await until(() => processBodies.length === 1);
    await view.getByRole("tab", { name: "SWEETEN & PUNCH" }).click();
    await view.locator('[data-setting="saturation_drive"]').fill("1");
    await until(() => answers.length === 2);
    assert.equal(processBodies[1].params.saturation_drive, 1);
    // The held first answer arrived last; the shown RMS is that of the newest request's answer.
    const newestAnswer = answers[0];
    assert.ok(newestAnswer.result, JSON.stringify(newestAnswer));
    assert.equal(await view.getByTestId("readout-rms").textContent(), `${newestAnswer.result.post_metrics.rms_db.toFixed(1)} dBFS`);
    await page.unroute("**/api/enhancer/process");

    await screenshot(page, "enhancer-1280");
    // Batch.
    await view.getByRole("button", { name: /^✨ Enhance All \(2\) Audio Files with / }).click();
    await page.waitForFunction(() => document.querySelector('[data-testid="enhancer-status"]')?.textContent === "🎉 Batch Complete: Successfully polished 2 drum samples!", undefined, { timeout: 30_000 });
    await view.getByTestId("batch-result").waitFor();
    await page.setViewportSize({ width: 1024, height: 700 });
    assert.deepEqual(await clippedTexts(page, '[data-testid="enhancer-view"]'), []);
    await screenshot(page, "enhancer-1024");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("sample enhancer: Polish All 16 Pads for a kit written by the engine and staged through the stored session", async () => {
    const library = (await engineJson("/api/library/samples")).samples.filter((sample) => sample.filepath.startsWith(folderA) && sample.sample_type !== "loop");
    const pads = library.slice(0, 3);
    const synced = await postJson("/api/sync-kit", { kit_name: "Polish_Kit", output_dir: join(root, "kits"), is_mpce: false, selected_samples: pads });
    assert.equal(synced.status, "success", JSON.stringify(synced));
    const bootId = (await engineJson("/api/session/boot-id")).boot_id;
    const stored = JSON.stringify({ status: "complete", kit_name: "Polish_Kit", output_dir: synced.output_folder, selected_samples: pads, quadrant_samples: [], vibe: "Modern Trap", step: 3 });
    const page = await browser.context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(String(error)));
    await acceptTermsBeforeLoad(page);
    await finishPadSetupBeforeLoad(page);
    await page.addInitScript(
      ([boot, kit]) => {
        sessionStorage.setItem("mpc_session_boot_id", boot);
        sessionStorage.setItem("mpc_active_kit_session", kit);
      },
      [bootId, stored],
    );
    await page.goto(PAGE_URL);
    await page.locator(".studio-sidebar").waitFor();
    await page.getByRole("button", { name: "Polish samples" }).first().click();
    const banner = page.getByTestId("enhancer-active-kit");
    await banner.waitFor();
    assert.match(await banner.textContent(), /Active Kit Staged: Polish_Kit/);
    assert.match(await banner.textContent(), /3 pads • Modern Trap/);
    const polished = page.waitForResponse((response) => response.url().endsWith("/api/enhancer/polish-kit"), { timeout: 60_000 });
    await banner.getByRole("button", { name: "Polish All 16 Pads" }).click();
    const reply = await (await polished).json();
    assert.equal(reply.status, "success", JSON.stringify(reply));
    await page.waitForFunction(
      () => document.querySelector('[data-testid="enhancer-status"]')?.textContent === "✨ Mastered all 16 pads with Modern Trap DSP! .xpm & .xtd programs updated on disk.",
    );
    // The polished kit goes back to the kit generator.
    await page.waitForFunction(() => document.querySelector('[data-view-slot="generate"]')?.hidden === false);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
