// The kit generator's results step in a real browser, on kits the engine generated and the page
// restored from its stored session: the reports, ratings, pad and zone edits through the engine,
// files from the (routed) file chooser, re-curation, another layout and the 64-zone views. Every
// edit is checked on disk or through the engine.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";
import {
  clippedTexts,
  coveredControls,
  engineBinary,
  launchBrowser,
  screenshot,
  sleep,
  startEngine,
  startPreview,
  waitForMastheadHidden,
} from "./harness.mjs";
import { addToLibrary, engineJson, makeLibrary, wavBytes } from "./kitSupport.mjs";
import { monoWav16 } from "./wavFile.mjs";

const VIBE = "Dusty boom bap with warm kicks";
const JSON_HEADERS = { "content-type": "application/json" };

let preview;
let browser;
let engine;
let library;
let outputs;

const skip = engineBinary() ? false : "TESSALOOM_BINARY does not name the engine binary";

before(async () => {
  if (skip) return;
  preview = await startPreview();
  browser = await launchBrowser();
  library = makeLibrary();
  outputs = mkdtempSync(join(tmpdir(), "tessaloom-e2e-kits-"));
  // Sounds outside the library, for the file chooser.
  mkdirSync(join(library, "extra"));
  for (const [name, options] of [
    ["Browse_Rim_01.wav", { frequency: 1200, seconds: 0.1 }],
    ["Zone_Layer_A.wav", { frequency: 300 }],
    ["Zone_Layer_B.wav", { noise: true, seed: 21 }],
  ]) {
    writeFileSync(join(library, "extra", name), wavBytes(options));
  }
  engine = await startEngine();
  await addToLibrary(join(library, "drums"));
});

after(async () => {
  await browser?.close();
  await preview?.stop();
  await engine?.stop();
  if (library) rmSync(library, { recursive: true, force: true });
  if (outputs) rmSync(outputs, { recursive: true, force: true });
});

// A sample record of a file outside the library, as the file chooser route answers it.
function extraSample(name) {
  return {
    filepath: join(library, "extra", name),
    filename: name,
    category_heuristic: "Percussion",
    perc_type: null,
    duration: 0.25,
    sample_rate: 44100,
    channels: 1,
    bit_depth: 16,
    bpm: 0,
    note: "",
    brightness: 0,
    peak_db: 0,
    rms_db: 0,
    rating: 0,
  };
}

// A 16-pad kit the engine generates from the library into a folder of its own.
async function generateKit(name) {
  const holding = join(outputs, name);
  mkdirSync(holding);
  const kit = await engineJson("/api/generate", {
    method: "POST",
    headers: JSON_HEADERS,
    body: JSON.stringify({
      folder_paths: [],
      model_name: "",
      base_url: "http://127.0.0.1:9",
      vibe: VIBE,
      kit_type: "standard",
      target_os: "3.10",
      kit_mode: "standard_16",
      use_library: true,
      pad_preset_id: "mpc-standard",
      curation_mode: "short_one_shots",
      max_duration_sec: 2,
      articulations_enabled: true,
      output_dir: holding,
    }),
  });
  assert.equal(kit.status, "complete", JSON.stringify(kit).slice(0, 300));
  assert.equal(kit.selected_samples.length, 16);
  assert.equal(dirname(kit.output_dir), holding);
  return { kit, holding };
}

// The page with the kit stored as the generator stores it: the frame restores it and the
// generator opens on the results step.
async function openRestoredKit(kit, { width = 1280, height = 850 } = {}) {
  const stored = kit ? { ...kit, vibe: VIBE, step: 3 } : null;
  const { boot_id: bootId } = await engineJson("/api/session/boot-id");
  const page = await browser.context.newPage();
  await page.setViewportSize({ width, height });
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  await page.addInitScript(
    ([stored, id]) => {
      localStorage.setItem("tsl_eula_acceptance", JSON.stringify({ version: "2026-10-29", acceptedAt: new Date().toISOString() }));
      localStorage.setItem("mpc_pad_topography_onboarded_v1", "true");
      if (sessionStorage.getItem("e2e-started")) return;
      sessionStorage.setItem("e2e-started", "1");
      localStorage.removeItem("mpc_pad_topography_active_id");
      sessionStorage.setItem("mpc_session_boot_id", id);
      if (stored) sessionStorage.setItem("mpc_active_kit_session", JSON.stringify(stored));
    },
    [stored, bootId],
  );
  await page.goto("http://127.0.0.1:5173/");
  if (!kit) {
    await page.getByRole("button", { name: /Find my drums \(Match My Pads\)/ }).click();
    await page.getByTestId("generator-step-1").waitFor();
    return { page, errors };
  }
  await page.getByRole("button", { name: "Return to Active Kit →" }).click();
  await page.getByTestId("kit-results").waitFor();
  return { page, errors };
}

const storedKit = (page) => page.evaluate(() => JSON.parse(sessionStorage.getItem("mpc_active_kit_session")));

function trackFiles(kitDir) {
  const folder = readdirSync(kitDir).find((name) => name.endsWith("_[TrackData]"));
  return folder ? readdirSync(join(kitDir, folder)).filter((name) => name.endsWith(".wav")).sort() : [];
}

async function waitUntil(what, check, timeoutMs = 15_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

// A two-bar loop at 120 BPM: kick, hat, snare, hat on every beat.
function drumLoopBytes() {
  const rate = 44100;
  const beat = rate / 2;
  const data = Buffer.alloc(beat * 8 * 2);
  let state = 5;
  for (let step = 0; step < 8; step += 1) {
    const kind = step % 4;
    const length = kind === 0 ? rate * 0.3 : kind === 2 ? rate * 0.2 : rate * 0.08;
    for (let index = 0; index < length; index += 1) {
      state = (state * 1103515245 + 12345) & 0x7fffffff;
      const tone = kind === 0 ? Math.sin((2 * Math.PI * 55 * index) / rate) : (state / 0x7fffffff) * 2 - 1;
      const value = tone * Math.exp((-8 * index) / length) * 0.8;
      data.writeInt16LE(Math.round(value * 32767), (step * beat + index) * 2);
    }
  }
  return monoWav16(data, rate);
}

const stem = (path) => basename(path).replace(/\.[^.]+$/, "");
// The kit writer's sample name: the position, then the stem without leading "NNN_" prefixes and
// with only letters, digits, spaces, "-" and "_" kept.
const safeStem = (path) =>
  stem(path)
    .replace(/^(\d{3}_)+/, "")
    .replace(/[^\p{L}\p{N} _-]/gu, "")
    .replace(/ +/g, " ")
    .trim();
const exportName = (index, path) => `${String(index + 1).padStart(3, "0")}_${safeStem(path)}.wav`;

const pad = (page, number) => page.locator(`[data-pad="${number}"]`);

describe("the kit generator's results", { skip }, () => {
  test("reports with the engine's values; four stars and love reach the engine", async () => {
    const { kit } = await generateKit("reports");
    const { page, errors } = await openRestoredKit(kit);
    assert.equal(await page.getByTestId("kit-name").textContent(), kit.kit_name);
    assert.equal(await page.getByTestId("kit-folder").textContent(), kit.output_dir);

    const quality = kit.quality_report;
    const percent = Math.round(quality.tonal_compatibility_ratio * 100);
    assert.deepEqual(await page.getByTestId("audit-tile").allTextContents(), [
      `Matchmaker Synergy${percent}% (${percent >= 90 ? "S-Tier" : "A-Tier"})`,
      `Kit Root Key${quality.tonal_root_note || "None"}`,
      `Tonal Elements${quality.tonal_total ?? 0}`,
      `Tonal Clashes${(quality.tonal_clashes ?? []).length}`,
    ]);
    const counts = Object.entries(quality.category_counts ?? {});
    assert.equal(
      await page.getByTestId("audit-distribution").textContent(),
      `Distribution: ${counts.length ? counts.map(([name, number]) => `${name}:${number}`).join(" | ") : "N/A"}`,
    );
    assert.equal(await page.getByTestId("audit-missing").textContent(), `Missing Core: ${quality.missing_core_categories.length ? quality.missing_core_categories.join(", ") : "None"}`);
    assert.equal(
      await page.getByTestId("audit-panel").getByText(/Sub Collision Guard|Sub Masking Notice/).textContent(),
      quality.kick_808_decoupled ? "🛡️ Sub Collision Guard: Decoupled" : "⚠️ Sub Masking Notice",
    );

    const report = kit.curation_report;
    assert.equal(await page.getByTestId("curation-mode").textContent(), "Short One-Shots (≤2.0s)");
    assert.deepEqual(await page.getByTestId("curation-tile").allTextContents(), [
      `Length Cap≤${(report.max_duration_sec ?? 2).toFixed(1)}s One-Shots`,
      `Auto-Truncated${report.auto_truncated_count ?? 0} samples trimmed`,
      `Same-Pad Anti-Clash${report.intra_pad_clashes_resolved ?? 0} quadrant fixes`,
      `Sub / Role Fixes${(report.role_clashes_resolved ?? 0) + (report.sub_collisions_resolved ?? 0)} resolved`,
    ]);
    if (report.actions?.length) assert.equal(await page.getByTestId("curation-action").textContent(), `✓ ${report.actions[0]}`);

    const rating = page.getByTestId("prompt-rating");
    assert.match(await rating.textContent(), new RegExp(`Rate how well this kit matched: "${VIBE}"`));
    const prompt = page.waitForRequest("**/api/library/rate-kit-prompt");
    await rating.getByRole("button", { name: "Good match" }).click();
    assert.deepEqual(JSON.parse((await prompt).postData()), { kit_id: kit.kit_id, rating: 4 });
    assert.equal(await page.getByTestId("prompt-rating-feedback").textContent(), "Feedback saved — AI will replicate this approach");
    assert.equal(await rating.locator('button[aria-pressed="true"]').getAttribute("title"), "Good match");

    // Love pad 3: its file is rated in the library.
    const loved = kit.selected_samples[2].filepath;
    const rate = page.waitForRequest("**/api/library/rate");
    await pad(page, 3).getByRole("button", { name: "Love this sample! Use it more often." }).click();
    assert.deepEqual(JSON.parse((await rate).postData()), { filepath: loved, rating: 1, vibe: VIBE });
    assert.equal(await pad(page, 3).getByRole("button", { name: "Love this sample! Use it more often." }).getAttribute("aria-pressed"), "true");
    await waitUntil("the library rating", async () => {
      const { samples } = await engineJson("/api/library/samples");
      return samples.find((sample) => sample.filepath === loved)?.rating === 1;
    });

    // A kick pad's badge cycles through its articulations and Off; articulations switched off
    // show "Off" everywhere until "Regenerate Articulations" turns them on again.
    const kick = kit.selected_samples.findIndex((sample) => sample.category_heuristic === "Kick" && !sample.perc_type);
    assert.ok(kick >= 0, "the kit has a kick");
    const badge = pad(page, kick + 1).getByTestId("pad-articulation");
    const seen = [await badge.textContent()];
    for (let press = 0; press < 4; press += 1) {
      await badge.click();
      seen.push(await badge.textContent());
    }
    assert.deepEqual(seen, ["Punch", "Sub Boom", "Tight", "Off", "Punch"]);
    assert.match(await page.getByTestId("zone-bar").textContent(), /64-Zone MPCe Articulations Active$/);
    await page.getByRole("button", { name: /^Articulations: ON/ }).click();
    assert.deepEqual([...new Set(await page.getByTestId("pad-articulation").allTextContents())], ["Off"]);
    assert.match(await page.getByTestId("zone-bar").textContent(), /Articulations Bypassed \(Raw Audio\)$/);
    await page.getByRole("button", { name: "Regenerate Articulations" }).click();
    await page.getByRole("button", { name: /^Articulations: ON/ }).waitFor();
    assert.ok((await pad(page, 1).locator('[data-zone="LL"]').textContent()).startsWith("LLBody")); // LL is always Body

    // The 16-pad kit offers no clip matrix; its 8 × 8 view shows 64 empty zones.
    assert.equal(await page.getByRole("button", { name: /Clip Matrix & Follow Actions/ }).count(), 0);
    await page.getByRole("button", { name: /8×8 64-Zone Matrix/ }).click();
    assert.equal(await page.getByTestId("zone-matrix").locator("button").count(), 64);
    assert.equal(await page.locator('[data-cell="14"]').textContent(), "P4LRZone 14");
    assert.equal(await page.locator('[data-cell="14"]').getAttribute("title"), "Pad 4 • Q0: LR • Zone 14");
    await page.getByRole("button", { name: /16 MPCe Pads/ }).click();

    await page.getByTestId("audit-panel").scrollIntoViewIfNeeded();
    await screenshot(page, "results-reports-1280x850");
    await page.setViewportSize({ width: 1024, height: 700 });
    await screenshot(page, "results-reports-1024x700");
    await page.getByTestId("kit-pads").scrollIntoViewIfNeeded();
    await screenshot(page, "results-pads-1024x700");
    // At both window sizes no text of the results is cut off and, once the masthead has gone,
    // its pill lies on none of them at any scroll position.
    await waitForMastheadHidden(page);
    for (const [width, height] of [
      [1024, 700],
      [1280, 850],
    ]) {
      await page.setViewportSize({ width, height });
      assert.deepEqual(await clippedTexts(page, '[data-testid="kit-results"]'), [], `${width}×${height}`);
      assert.deepEqual(await coveredControls(page), [], `${width}×${height}`);
      await screenshot(page, `results-top-${width}x${height}`);
      await page.getByTestId("kit-pads").evaluate((element) => element.scrollIntoView({ block: "start" }));
      await screenshot(page, `results-pads-top-${width}x${height}`);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("Swap All Sounds on Pad rewrites the kit folder in place and stays disabled for its pad meanwhile", async () => {
    const { kit, holding } = await generateKit("swap");
    const { samples } = await engineJson("/api/library/samples");
    const used = new Set(kit.selected_samples.map((sample) => sample.filepath));
    const target = kit.selected_samples.findIndex((sample) =>
      samples.some((other) => other.category_heuristic === sample.category_heuristic && !used.has(other.filepath)),
    );
    assert.ok(target >= 0, "a pad whose category has an unused sound");
    const other = target === 0 ? 1 : 0;
    const { page, errors } = await openRestoredKit(kit);

    let release;
    const held = new Promise((done) => (release = done));
    const bodies = [];
    await page.route("**/api/swap-pad", async (route) => {
      bodies.push(JSON.parse(route.request().postData()));
      await held;
      await route.continue();
    });
    const swapButton = (number) => pad(page, number).getByRole("button", { name: "Swap All Sounds on Pad" });
    const answered = page.waitForResponse("**/api/swap-pad");
    await swapButton(target + 1).click();
    await waitUntil("the swap request", () => bodies.length === 1);
    assert.equal(await swapButton(target + 1).isDisabled(), true);
    await screenshot(page, "results-swapping-1280x850");
    // Another pad's swap does nothing while this one runs.
    await swapButton(other + 1).click();
    await sleep(300);
    assert.equal(bodies.length, 1);
    assert.equal(bodies[0].pad_index, target);
    assert.equal(bodies[0].output_dir, holding);
    assert.equal(bodies[0].kit_name, kit.kit_name);
    assert.equal(bodies[0].use_library, true); // the library holds sounds
    assert.equal("pre_scanned_samples" in bodies[0], false);
    release();
    const answer = await (await answered).json();
    assert.equal(answer.status, "success", JSON.stringify(answer).slice(0, 300));
    const replacement = answer.selected_samples[target].filepath;
    assert.notEqual(replacement, kit.selected_samples[target].filepath);
    await waitUntil("the swapped pad", async () => (await pad(page, target + 1).getAttribute("title")) === replacement);
    assert.equal(await swapButton(target + 1).isDisabled(), false);
    await waitUntil("the stored swap", async () => (await storedKit(page)).selected_samples[target].filepath === replacement);
    // The kit folder was rewritten where it was: no second kit beside it.
    assert.deepEqual(readdirSync(holding).filter((name) => !name.startsWith(".")), [basename(kit.output_dir)]);
    assert.ok(trackFiles(kit.output_dir).includes(exportName(target, replacement)), trackFiles(kit.output_dir).join(", "));
    assert.equal(trackFiles(kit.output_dir).length, 16);

    // An error answer leaves every pad as it was and gives the button back.
    const before = await storedKit(page);
    await page.unroute("**/api/swap-pad");
    await page.route("**/api/swap-pad", (route) =>
      route.fulfill({ contentType: "application/json", body: JSON.stringify({ error: "No unused sound matches this pad category. Add more matching sounds to the library." }) }),
    );
    const refused = page.waitForResponse("**/api/swap-pad");
    await swapButton(other + 1).click();
    await refused;
    await waitUntil("the button back", async () => !(await swapButton(other + 1).isDisabled()));
    assert.deepEqual((await storedKit(page)).selected_samples, before.selected_samples);
    assert.equal(await pad(page, other + 1).getAttribute("title"), kit.selected_samples[other].filepath);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("zones: Browse File into UR makes a 64-zone kit, Load 4 Sounds, a zone swap, articulation roles and the 64-zone views", async () => {
    const { kit, holding } = await generateKit("zones");
    const { page, errors } = await openRestoredKit(kit);
    const syncs = [];
    page.on("request", (request) => {
      if (request.url().endsWith("/api/sync-kit")) syncs.push(JSON.parse(request.postData()));
    });
    const browsed = extraSample("Browse_Rim_01.wav");
    await page.route("**/api/pick-file", (route) =>
      route.fulfill({ contentType: "application/json", body: JSON.stringify({ status: "success", file_path: browsed.filepath, sample: browsed }) }),
    );

    // Browse File into UR of pad 2.
    await pad(page, 2).locator('[data-zone="UR"]').hover();
    assert.match(await page.getByTestId("zone-bar").textContent(), /^Pad 2UR/);
    await screenshot(page, "results-zone-bar-1280x850");
    await page.getByTestId("zone-bar").getByRole("button", { name: "Browse File" }).click();
    await waitUntil("the synchronisation", () => syncs.length === 1);
    // The stored session follows the kit on screen.
    let stored = await waitUntil("the stored 64-zone kit", async () => {
      const kit = await storedKit(page);
      return kit.quadrant_samples?.length === 64 ? kit : undefined;
    });
    assert.equal(stored.kit_mode, "mpce_64");
    assert.equal(stored.quadrant_samples.length, 64);
    assert.deepEqual(
      stored.quadrant_samples.map((layer, index) => (index === 7 ? "browsed" : `${layer.filepath === kit.selected_samples[Math.floor(index / 4)].filepath}:${layer.quadrant_code}:${layer.quadrant_role}`)),
      Array.from({ length: 64 }, (_, index) =>
        index === 7 ? "browsed" : `true:${["LL", "LR", "UL", "UR"][index % 4]}:${["Body / Fundamental", "Open / Sizzle", "Muted / Ghost", "Accent / Rim"][index % 4]}`,
      ),
    );
    assert.deepEqual(
      [stored.quadrant_samples[7].filepath, stored.quadrant_samples[7].quadrant_code, stored.quadrant_samples[7].pad_index],
      [browsed.filepath, "UR", 1],
    );
    assert.deepEqual(stored.selected_samples.map((sample) => sample.filepath), kit.selected_samples.map((sample) => sample.filepath));
    assert.equal(syncs[0].is_mpce, true);
    assert.equal(syncs[0].output_dir, holding);
    assert.equal(syncs[0].quadrant_samples.length, 64);
    await waitUntil("64 zones on disk", () => trackFiles(kit.output_dir).length === 64);
    assert.ok(trackFiles(kit.output_dir).includes(exportName(7, browsed.filepath)));
    assert.equal(await pad(page, 2).locator('[data-zone="UR"]').textContent(), "URAccentBrowse_Rim_01");

    // Load 4 Sounds onto pad 3 with two files: LL and LR change, UL and UR stay.
    const chosen = [extraSample("Zone_Layer_A.wav"), extraSample("Zone_Layer_B.wav")];
    await page.route("**/api/pick-multiple-files", (route) =>
      route.fulfill({
        contentType: "application/json",
        body: JSON.stringify({ status: "success", file_paths: chosen.map((sample) => sample.filepath), samples: chosen }),
      }),
    );
    await pad(page, 3).getByRole("button", { name: "Load 4 Sounds onto Pad 3" }).click();
    await waitUntil("the second synchronisation", () => syncs.length === 2);
    stored = await waitUntil("the stored loaded zones", async () => {
      const kit = await storedKit(page);
      return kit.quadrant_samples[8].filepath === chosen[0].filepath ? kit : undefined;
    });
    assert.deepEqual(
      stored.quadrant_samples.slice(8, 12).map((layer) => layer.filepath),
      [chosen[0].filepath, chosen[1].filepath, kit.selected_samples[2].filepath, kit.selected_samples[2].filepath],
    );
    assert.equal(stored.selected_samples[2].filepath, chosen[0].filepath);
    await waitUntil("the loaded zones on disk", () => {
      const files = trackFiles(kit.output_dir);
      return files.includes(exportName(8, chosen[0].filepath)) && files.includes(exportName(9, chosen[1].filepath));
    });

    // A zone swap of pad 1's LR zone through the engine.
    const swapRequest = page.waitForRequest("**/api/swap-quadrant");
    const swapAnswer = page.waitForResponse("**/api/swap-quadrant");
    await pad(page, 1).locator('[data-zone="LR"]').hover();
    await page.getByTestId("zone-bar").getByRole("button", { name: "Swap Sound" }).click();
    const swapBody = JSON.parse((await swapRequest).postData());
    assert.deepEqual([swapBody.pad_index, swapBody.quadrant_index, swapBody.quadrant_samples.length, swapBody.output_dir, swapBody.target_os], [0, 1, 64, holding, "3.10"]);
    const swapped = await (await swapAnswer).json();
    assert.equal(swapped.status, "success", JSON.stringify(swapped).slice(0, 300));
    await waitUntil("the swapped zone", async () => (await storedKit(page)).quadrant_samples[1].filepath === swapped.replacement_sample.filepath);
    await waitUntil("the swapped zone on disk", () => trackFiles(kit.output_dir).includes(exportName(1, swapped.replacement_sample.filepath)));

    // An articulation set in the zone bar becomes the layer's role and is synchronised with it.
    await pad(page, 4).locator('[data-zone="UL"]').hover();
    await page.getByTestId("zone-bar").getByRole("combobox").selectOption("Open");
    await waitUntil("the role", async () => (await storedKit(page)).quadrant_samples[14].quadrant_role === "Open");
    assert.equal(await pad(page, 4).locator('[data-zone="UL"]').getAttribute("title"), "Upper-Left: Open (Click to audition, click badge to cycle)");
    await page.route("**/api/pick-file", (route) => route.fulfill({ contentType: "application/json", body: JSON.stringify({ status: "cancelled" }) }));
    await page.getByTestId("zone-bar").getByRole("button", { name: "Browse File" }).click();
    await sleep(300);
    assert.equal(syncs.length, 2); // a cancelled chooser changes nothing
    await pad(page, 5).getByRole("button", { name: "Load 4 Sounds onto Pad 5" }).click(); // routed: the same two files again
    await waitUntil("the third synchronisation", () => syncs.length === 3);
    assert.equal(syncs[2].quadrant_samples[14].quadrant_role, "Open");

    await screenshot(page, "results-zones-1280x850");
    await page.setViewportSize({ width: 1024, height: 700 });
    await pad(page, 2).locator('[data-zone="UR"]').hover();
    await screenshot(page, "results-zones-1024x700");
    await page.setViewportSize({ width: 1280, height: 850 });

    // The 8 × 8 view: one cell per layer, P and pad, the code and the file name.
    stored = await storedKit(page);
    await page.getByRole("button", { name: /8×8 64-Zone Matrix/ }).click();
    const cells = page.getByTestId("zone-matrix").locator("button");
    assert.equal(await cells.count(), 64);
    assert.equal(await page.locator('[data-cell="8"]').textContent(), "P2URBrowse_Rim_01");
    assert.equal(await page.locator('[data-cell="8"]').getAttribute("title"), "Pad 2 • Accent / Rim • Browse_Rim_01");
    assert.equal(await page.locator('[data-cell="15"]').getAttribute("title"), `Pad 4 • Open • ${stem(stored.quadrant_samples[14].filepath)}`);
    await page.getByTestId("zone-matrix").scrollIntoViewIfNeeded();
    await screenshot(page, "results-matrix-1280x850");
    await page.setViewportSize({ width: 1024, height: 700 });
    await screenshot(page, "results-matrix-1024x700");
    await page.setViewportSize({ width: 1280, height: 850 });

    // With 64 layers the clip matrix is offered: eight scenes of eight layers.
    await page.getByRole("button", { name: /Clip Matrix & Follow Actions/ }).click();
    const rows = page.getByTestId("clip-row");
    assert.equal(await rows.count(), 8);
    assert.equal(await rows.nth(0).locator("div").first().textContent(), "Scene 1120 BPM • FA: To Next");
    assert.equal(await rows.nth(6).locator("div").first().textContent(), "Scene 7124 BPM • FA: To Previous or Last");
    assert.equal(await rows.nth(7).locator("div").first().textContent(), "Scene 8120 BPM • FA: Stop");
    assert.equal(await rows.nth(1).locator("button").nth(0).textContent(), stem(stored.quadrant_samples[8].filepath));
    assert.equal(await rows.nth(0).locator("button").nth(7).getAttribute("title"), `Track 8: ${stem(stored.quadrant_samples[7].filepath)}`);
    await page.getByTestId("clip-matrix").scrollIntoViewIfNeeded();
    await screenshot(page, "results-clips-1280x850");
    await page.setViewportSize({ width: 1024, height: 700 });
    await screenshot(page, "results-clips-1024x700");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("another layout re-seats the pads and rewrites the folder; re-curation sends that layout's id", async () => {
    const { kit, holding } = await generateKit("layout");
    const { page, errors } = await openRestoredKit(kit);
    const sync = page.waitForRequest("**/api/sync-kit");
    await page.getByTestId("preset-selector").getByRole("button", { expanded: false }).first().click();
    await page.getByRole("menuitem", { name: /FL Studio/ }).click();
    const body = JSON.parse((await sync).postData());
    assert.equal(body.output_dir, holding);
    assert.equal(body.kit_name, kit.kit_name);
    const reseated = body.selected_samples.map((sample) => sample.filepath);
    assert.deepEqual([...reseated].sort(), kit.selected_samples.map((sample) => sample.filepath).sort());
    assert.deepEqual(body.selected_samples.map((sample) => sample.pad_index), Array.from({ length: 16 }, (_, index) => index));
    await waitUntil("the stored re-seated pads", async () =>
      JSON.stringify((await storedKit(page)).selected_samples.map((sample) => sample.filepath)) === JSON.stringify(reseated),
    );
    // The folder on disk follows the new pad order.
    await waitUntil("the re-seated folder", () => {
      const files = trackFiles(kit.output_dir);
      return reseated.every((path, index) => files.includes(exportName(index, path))) && files.length === 16;
    });

    const curate = page.waitForRequest("**/api/agent/curate-kit");
    const curated = page.waitForResponse("**/api/agent/curate-kit");
    await page.getByRole("button", { name: "Re-Curate & Verify Pads" }).click();
    const curateBody = JSON.parse((await curate).postData());
    assert.equal(curateBody.pad_preset_id, "fl-fpc-standard");
    assert.equal(curateBody.output_dir, holding);
    assert.deepEqual(curateBody.selected_samples.map((sample) => sample.filepath), reseated);
    const answer = await (await curated).json();
    assert.equal(answer.output_dir, kit.output_dir);
    await page.getByRole("button", { name: "Re-Curate & Verify Pads" }).waitFor();
    const stored = await waitUntil("the stored curation", async () => {
      const kit = await storedKit(page);
      return JSON.stringify(kit.curation_report) === JSON.stringify(answer.curation_report) ? kit : undefined;
    });
    assert.deepEqual(stored.selected_samples.map((sample) => sample.filepath), answer.selected_samples.map((sample) => sample.filepath));
    assert.deepEqual(stored.curation_report, answer.curation_report);
    assert.equal(stored.output_dir, kit.output_dir);
    assert.ok(existsSync(kit.output_dir));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a transient extracted from a loop takes pad 1 and its LL zone; the kit folder follows", async () => {
    const { kit } = await generateKit("transient");
    // The loop joins the library only now, so the kit above was chosen without it.
    mkdirSync(join(library, "loops"));
    writeFileSync(join(library, "loops", "Drum_Loop_120.wav"), drumLoopBytes());
    const added = await engineJson("/api/library/add-path", { method: "POST", headers: JSON_HEADERS, body: JSON.stringify({ folder_path: join(library, "loops") }) });
    assert.notEqual(added.status, "error", JSON.stringify(added));
    const { page, errors } = await openRestoredKit(kit);
    const syncs = [];
    page.on("request", (request) => {
      if (request.url().endsWith("/api/sync-kit")) syncs.push(JSON.parse(request.postData()));
    });
    await page.getByRole("button", { name: "Extract Transient from Loop" }).click();
    const slicer = page.getByTestId("transient-slicer");
    await slicer.getByTestId("slicer-result").waitFor({ timeout: 20_000 });
    await page.waitForFunction(() => !document.querySelector('[data-testid="transient-slicer"] footer button:last-child')?.disabled);
    await slicer.getByRole("button", { name: "Place on Pad 1" }).click();
    await waitUntil("the synchronisation", () => syncs.length === 1);
    const stored = await waitUntil("the placed sound", async () => {
      const current = await storedKit(page);
      return current.selected_samples[0].filepath !== kit.selected_samples[0].filepath ? current : undefined;
    });
    const placed = stored.selected_samples[0];
    assert.deepEqual(
      [placed.duration, placed.sample_rate, placed.channels, placed.bit_depth, placed.bpm, placed.brightness, placed.peak_db, placed.rms_db, placed.rating, placed.pad_index, placed.perc_type],
      [0.5, 44100, 2, 16, 120, 2000, -0.5, -12, 1, 0, null],
    );
    assert.equal(stored.quadrant_samples.length, 64);
    assert.deepEqual(
      [stored.quadrant_samples[0].filepath, stored.quadrant_samples[0].quadrant_code, stored.quadrant_samples[0].quadrant_role],
      [placed.filepath, "LL", "Body / Fundamental"],
    );
    assert.equal(stored.quadrant_samples[1].filepath, placed.filepath); // the other zones copy the new pad
    assert.equal(stored.quadrant_samples[4].filepath, kit.selected_samples[1].filepath);
    assert.equal(syncs[0].is_mpce, true);
    await waitUntil("the placed sound on disk", () => {
      const files = trackFiles(kit.output_dir);
      return files.length === 64 && files.includes(exportName(0, placed.filepath));
    });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a failed generation with its strict-mode report; Re-roll Kit and Start Over", async () => {
    const { page } = await openRestoredKit(null);
    let generations = 0;
    await page.route("**/api/generate", (route) => {
      generations += 1;
      return route.fulfill({
        contentType: "application/json",
        body: JSON.stringify({
          error: "Strict mode rejected this kit.",
          quality_report: { missing_core_categories: ["Snare", "Hihat"], tonal_compatibility_ratio: 0.426, tonal_clashes: ["Kick vs Bass"] },
        }),
      });
    });
    await page.getByRole("button", { name: "Continue with Library" }).click();
    await page.getByRole("button", { name: /Construct AI Kit/ }).click();
    await page.getByTestId("generation-failed").waitFor();
    assert.equal(await page.getByTestId("generation-error").textContent(), "Strict mode rejected this kit.");
    assert.equal(await page.getByTestId("strict-report").textContent(), "Strict-Mode ReportMissing Core: Snare, HihatTonal Match: 43%Clashes: Kick vs Bass");
    await screenshot(page, "results-failed-1280x850");
    await page.setViewportSize({ width: 1024, height: 700 });
    await screenshot(page, "results-failed-1024x700");
    await page.getByRole("button", { name: "Re-roll Kit" }).click();
    await waitUntil("the second generation", () => generations === 2);
    await page.getByTestId("generation-failed").waitFor();
    await page.getByRole("button", { name: "Start Over" }).click();
    await page.getByTestId("generator-step-1").waitFor();
    await page.close();
  });
});
