// The quick build view in a real browser against the real engine: the genre catalog, a kit built
// from a generated sound library, a regenerated pad, a procedural cover, the 808 keygroup, a
// chopped loop, and the kit installed into MPC 3's expansions folder of the (temporary) home.
import { after, before, beforeEach, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { gunzipSync } from "node:zlib";
import {
  ENGINE_URL,
  clippedTexts,
  coveredControls,
  engineBinary,
  engineJson,
  launchBrowser,
  openPage,
  screenshot,
  startEngine,
  startPreview,
  waitForMastheadHidden,
} from "./harness.mjs";
import { answerRoute, confirmWrite, openView, wavBytes, writeSampleFolder } from "./packagingSupport.mjs";
import { monoAiff16, monoWav16 } from "./wavFile.mjs";

// Two files of every kind the pipeline fills a pad with, so a pad can be swapped for another.
const LIBRARY = [
  "Kick_Punch_01.wav", "Kick_Round_02.wav", "Snare_Crack_01.wav", "Snare_Dry_02.wav", "Clap_Wide_01.wav", "Clap_Tight_02.wav",
  "808_Bass_C.wav", "808_Sub_F.wav", "HiHat_Closed_01.wav", "HiHat_Closed_02.wav", "HiHat_Open_01.wav", "HiHat_Open_02.wav",
  "Perc_Conga_01.wav", "Perc_Shaker_01.wav", "Perc_Cowbell_01.wav", "Perc_Bongo_01.wav", "Tom_Low_01.wav", "Rim_Shot_01.wav",
  "Crash_Cymbal_01.wav", "Ride_Cymbal_01.wav", "Vocal_Chop_Hey.wav", "Vocal_Chop_Yo.wav", "Synth_Stab_C.wav", "Synth_Stab_G.wav",
  "FX_Sweep_01.wav", "FX_Riser_02.wav",
];

// The sample files a kit's track file names, in its order: gzip, five header lines, then JSON.
function trackSamples(path) {
  const lines = gunzipSync(readFileSync(path)).toString("utf8").split("\n");
  return JSON.parse(lines.slice(5).join("\n")).data.samples.map((sample) => sample.path);
}

// The name the kit writer gives the sample at `position` of its list: the number, then the
// source's name without an earlier number.
function exportedName(source, position) {
  const name = basename(source).replace(/^(\d{3}_)+/, "");
  return `${String(position + 1).padStart(3, "0")}_${name}`;
}

// Picks a pad layout in the rack and waits until the page shows the kit folder written again.
async function chooseLayout(page, view, name) {
  const synced = page.waitForResponse((response) => response.url().endsWith("/api/sync-kit"), { timeout: 30_000 });
  await view.getByTestId("preset-selector").getByRole("button", { expanded: false }).first().click();
  await page.getByRole("menuitem", { name }).click();
  await synced;
  await view.locator('[data-testid="layout-write"][data-state="written"]').waitFor({ timeout: 30_000 });
}

// At both window sizes: no text of the view cut off, nothing under the masthead's pill at any
// scroll position, and a screenshot of the view and of it scrolled to `lower` (a locator).
async function checkLayout(page, name, lower) {
  for (const [width, height] of [
    [1024, 700],
    [1280, 850],
  ]) {
    await page.setViewportSize({ width, height });
    assert.deepEqual(await clippedTexts(page, '[data-testid="quick-build-view"]'), [], `${name} ${width}×${height}`);
    assert.deepEqual(await coveredControls(page), [], `${name} ${width}×${height}`);
    await screenshot(page, `${name}-${width}x${height}`);
    if (lower) {
      await lower.evaluate((element) => element.scrollIntoView({ block: "start" }));
      await screenshot(page, `${name}-lower-${width}x${height}`);
      await page.evaluate(() => window.scrollTo(0, 0));
    }
  }
}

// A one-bar loop with four clear hits, for the chop.
function loopBytes() {
  const hit = wavBytes(0.5, 70).subarray(44);
  return monoWav16(Buffer.concat([hit, hit, hit, hit]));
}

describe("quick build with the engine", { skip: engineBinary() ? false : "TESSALOOM_BINARY does not name the engine binary" }, () => {
  let engine;
  let preview;
  let browser;
  let work;
  before(async () => {
    engine = await startEngine();
    preview = await startPreview();
    browser = await launchBrowser();
    work = mkdtempSync(join(tmpdir(), "tessaloom-quick-"));
    const library = join(work, "library");
    writeSampleFolder(library, LIBRARY);
    const added = await engineJson("/api/library/add-path", {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ folder_path: library }),
    });
    assert.notEqual(added.status, "error", JSON.stringify(added));
    assert.equal((await engineJson("/api/library/stats")).total_sounds, LIBRARY.length);
  });
  after(async () => {
    await browser?.close();
    await preview?.stop();
    await engine?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  // A page on the quick build with a kit built in the default style, shown on step 2.
  async function openBuiltKit() {
    const { page, errors } = await openPage(browser.context);
    await openView(page, "Quick build");
    const view = page.getByTestId("quick-build-view");
    await view.getByTestId("genre-cards").getByRole("button").first().waitFor();
    const built = page.waitForResponse((response) => response.url().endsWith("/api/auto/generate-kit"));
    await view.getByRole("button", { name: "Build my kit ➔" }).click();
    const kit = (await (await built).json()).kit;
    await view.getByTestId("quick-step-play").waitFor();
    return { page, errors, view, kit };
  }

  // Each kit marks its sounds as recently used; every test starts from a fresh pool.
  beforeEach(async () => {
    await fetch(`${ENGINE_URL}/api/library/clear-history`, { method: "POST" });
  });

  test("genre cards, a built kit of 16 pads, a regenerated pad, a procedural cover and the kit installed for MPC 3", async () => {
    const { page, errors } = await openPage(browser.context);
    await openView(page, "Quick build");
    const view = page.getByTestId("quick-build-view");

    // The cards are the engine's catalog, in its order.
    const catalog = (await engineJson("/api/auto/genres")).genres;
    const cards = view.getByTestId("genre-cards").getByRole("button");
    await cards.first().waitFor();
    assert.equal(await cards.count(), catalog.length);
    for (const [index, genre] of catalog.entries()) {
      const text = await cards.nth(index).textContent();
      assert.ok(text.includes(genre.name) && text.includes(`${genre.default_bpm} BPM`) && text.includes(`${genre.kick_styles.length} Kick Styles`), text);
    }
    await view.getByText(`${catalog.length} styles`).waitFor();
    await view.getByText(`2. Pick your kick for ${catalog[0].name}`).waitFor();
    // Steps past the first wait for a kit.
    assert.equal(await view.getByRole("tab", { name: "02 Play drums" }).isDisabled(), true);

    const trap = catalog.find((genre) => genre.id === "trap");
    await cards.nth(catalog.indexOf(trap)).click();
    await view.getByText(`2. Pick your kick for ${trap.name}`).waitFor();
    const kick = trap.kick_styles[1];
    await view.getByTestId("kick-cards").getByRole("button", { name: new RegExp(kick.name) }).click();
    await view.getByRole("button", { name: /Extended Samples/ }).click();
    await waitForMastheadHidden(page);
    await checkLayout(page, "quick-style", view.getByRole("button", { name: "Build my kit ➔" }));

    const kitBodies = [];
    page.on("request", (request) => {
      if (request.url().endsWith("/api/auto/generate-kit")) kitBodies.push(JSON.parse(request.postData()));
    });
    const built = page.waitForResponse((response) => response.url().endsWith("/api/auto/generate-kit"));
    await view.getByRole("button", { name: "Build my kit ➔" }).click();
    const kit = (await (await built).json()).kit;
    assert.ok(kit, "the engine built a kit");
    assert.deepEqual(kitBodies[0], {
      genre_id: "trap",
      kick_style_id: kick.id,
      kit_mode: "standard",
      polish_samples: true,
      pad_preset_id: kitBodies[0].pad_preset_id,
      curation_mode: "extended_samples",
      max_duration_sec: 8,
    });
    assert.equal(typeof kitBodies[0].pad_preset_id, "string");

    await view.getByTestId("quick-step-play").waitFor();
    await view.getByText(`Kit Created & Polished: ${kit.kit_name} (${trap.name})`).waitFor();
    const tiles = view.getByTestId("quick-pads").locator("[data-pad]");
    assert.equal(await tiles.count(), 16);
    const names = await view.getByTestId("quick-pads").getByTestId("pad-name").allTextContents();
    assert.deepEqual([...names].sort(), kit.samples.map((sample) => sample.name).sort());
    for (const sample of kit.samples) assert.ok(existsSync(sample.filepath), sample.filepath);
    await view.getByTestId("quick-quality").getByText("Acoustic & Harmonic Cohesion").waitFor();
    // The rack scrolled so that the MIDI bar's controls pass the top of the window.
    await checkLayout(page, "quick-rack", view.getByTestId("quick-step-play").getByRole("button", { name: /FULL LEVEL/ }));

    // A tap selects the pad: the waveform follows it.
    await view.locator('[data-pad="1"]').getByText("TAP TO HEAR").click();
    await view.getByText(`Pad 1: ${kit.samples[0].name} (${kit.samples[0].instrument_category})`).waitFor();

    // Regenerating pad 2 sends the shown pads and marks the new sound.
    const swapBodies = [];
    page.on("request", (request) => {
      if (request.url().endsWith("/api/swap-pad")) swapBodies.push(JSON.parse(request.postData()));
    });
    await view.getByRole("button", { name: "Regenerate pad 2" }).click();
    const padTwo = view.locator('[data-pad="2"]');
    await padTwo.getByText("Matched replacement").waitFor({ timeout: 30_000 });
    assert.equal(swapBodies.length, 1);
    assert.equal(swapBodies[0].pad_index, 1);
    assert.equal(swapBodies[0].current_samples.length, 16);
    assert.equal(swapBodies[0].max_duration_sec, 8);
    assert.equal(swapBodies[0].output_dir, kit.output_folder.replace(/\/[^/]+$/, ""));
    assert.equal("quadrant_samples" in swapBodies[0], false);
    assert.equal(await view.getByTestId("swap-message").count(), 0);
    const replaced = await padTwo.getByTestId("pad-name").textContent();
    assert.ok(replaced.length > 0);
    await checkLayout(page, "quick-play", view.getByTestId("quick-pads"));

    // A procedural cover is drawn over the kit's cover file.
    await view.getByRole("tab", { name: "03 Artwork" }).click();
    const artwork = view.getByTestId("quick-step-artwork");
    await artwork.getByText(`AI Visual Prompt (Tailored for ${trap.name})`).waitFor();
    assert.equal(await artwork.getByRole("button", { name: "Generate Local AI" }).isDisabled(), true);
    await artwork.getByText("OFFLINE").waitFor();
    const coverBefore = existsSync(kit.artwork_path) ? readFileSync(kit.artwork_path) : Buffer.alloc(0);
    const imageBodies = [];
    page.on("request", (request) => {
      if (request.url().endsWith("/api/auto/generate-image")) imageBodies.push(JSON.parse(request.postData()));
    });
    await artwork.getByRole("button", { name: "Procedural Cover" }).click();
    await artwork.getByTestId("quick-artwork-message").getByText("Artwork updated successfully using Procedural Graphic Engine!").waitFor({ timeout: 30_000 });
    assert.deepEqual(Object.keys(imageBodies[0]), ["engine", "prompt", "negative_prompt", "kit_dir", "genre_id", "kick_style_name", "kit_name"]);
    assert.equal(imageBodies[0].engine, "procedural");
    assert.equal(imageBodies[0].kit_dir, kit.output_folder);
    assert.equal(imageBodies[0].kick_style_name, kick.name);
    assert.equal(imageBodies[0].negative_prompt, "blurry, low quality, distorted, signature, text, watermark");
    const cover = readFileSync(kit.artwork_path);
    assert.equal(cover.subarray(0, 2).toString("hex"), "ffd8");
    assert.ok(!cover.equals(coverBefore), "the cover file was redrawn");
    const preview = artwork.getByTestId("quick-cover-preview");
    await page.waitForFunction((element) => element.complete && element.naturalWidth === 1000, await preview.elementHandle());
    assert.match(await preview.getAttribute("src"), /&t=\d+$/);
    const identifier = `com.tessaloom.kits.${kit.kit_name.toLowerCase().replace(/[^a-z0-9]/g, "")}`;
    await artwork.getByTestId("quick-manifest").getByText(identifier).waitFor();
    await checkLayout(page, "quick-artwork", artwork.getByTestId("quick-manifest"));

    // "Install & Open in MPC 3" copies the kit into ~/Music/MPC Expansions of the engine's home.
    await artwork.getByRole("button", { name: "Proceed to Load onto MPC (Full Round Trip) ➔" }).click();
    const delivery = view.getByTestId("quick-step-export");
    const exportBodies = [];
    page.on("request", (request) => {
      if (request.url().endsWith("/api/auto/export-to-mpc")) exportBodies.push(JSON.parse(request.postData()));
    });
    // A cancelled folder dialog sends nothing.
    await answerRoute(page, "/api/pick-folder", { status: "cancelled", folder_path: null });
    await delivery.getByRole("button", { name: "Choose Custom Folder" }).click();
    await page.waitForTimeout(300);
    assert.equal(exportBodies.length, 0);
    assert.equal(await delivery.getByRole("button", { name: "Install & Open in MPC 3" }).isDisabled(), false);

    await delivery.getByRole("button", { name: "Install & Open in MPC 3" }).click();
    await confirmWrite(page);
    await delivery.getByTestId("quick-export-result").waitFor({ timeout: 30_000 });
    assert.deepEqual(exportBodies, [{ kit_path: kit.output_folder, target_type: "mpc3_desktop" }]);
    const installed = join(engine.home, "Music", "MPC Expansions", kit.kit_name);
    assert.match(await delivery.getByTestId("quick-export-result").textContent(), new RegExp(`Installed '${kit.kit_name}' to MPC 3 Desktop`));
    assert.ok(statSync(installed).isDirectory(), installed);
    const files = readdirSync(installed);
    assert.ok(files.some((name) => name.endsWith(".xtd")), files.join(", "));
    assert.ok(files.some((name) => name.endsWith(".jpg")), files.join(", "));
    await checkLayout(page, "quick-export", delivery.getByTestId("quick-export-result"));

    // Starting over clears the kit.
    await delivery.getByRole("button", { name: "Start New Auto Beat Kit" }).click();
    await view.getByTestId("quick-step-style").waitFor();
    assert.equal(await view.getByRole("tab", { name: "04 Export" }).isDisabled(), true);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a 64-zone kit shows each pad's first zone and regenerates with all 64", async () => {
    const { page, errors } = await openPage(browser.context);
    await openView(page, "Quick build");
    const view = page.getByTestId("quick-build-view");
    await view.getByTestId("genre-cards").getByRole("button").first().waitFor();
    await view.getByRole("button", { name: "64 Zones (4 / Pad)" }).click();
    await view.getByText("Uses stepped velocity shaper 10 to put 4 distinct sounds on every physical pad.").waitFor();
    const built = page.waitForResponse((response) => response.url().endsWith("/api/auto/generate-kit"));
    await view.getByRole("button", { name: "Build my kit ➔" }).click();
    const kit = (await (await built).json()).kit;
    assert.equal(kit.samples.length, 64);
    await view.getByText("Mode: 64-Zone 4-Quadrant Mode").waitFor();
    assert.equal(await view.getByTestId("quick-pads").locator("[data-pad]").count(), 16);
    for (let pad = 0; pad < 16; pad += 1) {
      const first = kit.samples.find((sample) => sample.pad_index === pad && (sample.quadrant_index === 0 || sample.quadrant_code === "LL"));
      assert.equal(await view.locator(`[data-pad="${pad + 1}"]`).getByTestId("pad-name").textContent(), first.name);
    }
    const swaps = [];
    page.on("request", (request) => {
      if (request.url().endsWith("/api/swap-pad")) swaps.push(JSON.parse(request.postData()));
    });
    const swapReply = page.waitForResponse((response) => response.url().endsWith("/api/swap-pad"));
    const before = await view.locator('[data-pad="3"]').getByTestId("pad-name").textContent();
    await view.getByRole("button", { name: "Regenerate pad 3" }).click();
    const answer = await (await swapReply).json();
    if (answer.error) {
      // Every sound of the pad's kind may already sit in the kit's zones: the engine's text shows
      // above the grid and the pad keeps its sound.
      await view.getByTestId("swap-message").getByText(answer.error).waitFor();
      assert.equal(await view.locator('[data-pad="3"]').getByTestId("pad-name").textContent(), before);
    } else {
      await view.locator('[data-pad="3"]').getByText("Matched replacement").waitFor({ timeout: 30_000 });
      assert.equal(await view.getByTestId("swap-message").count(), 0);
    }
    assert.equal(swaps[0].current_samples.length, 16);
    assert.equal(swaps[0].quadrant_samples.length, 64);
    assert.equal(swaps[0].kit_mode, "mpce_64");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("another layout re-seats the pads and writes the kit's track file in the new order", async () => {
    const { page, errors, view, kit } = await openBuiltKit();
    const before = trackSamples(kit.xtd_path);
    assert.deepEqual(before, kit.samples.map((sample, position) => exportedName(sample.filepath, position)));

    const bodies = [];
    page.on("request", (request) => {
      if (request.url().endsWith("/api/sync-kit")) bodies.push(request.postDataJSON());
    });
    await chooseLayout(page, view, /808 Next to Kick/);
    assert.equal(await view.getByTestId("layout-write").textContent(), `Kit folder rewritten in the new pad order: ${kit.output_folder}`);
    assert.equal(bodies.length, 1);
    assert.equal(bodies[0].is_mpce, false);
    assert.equal(bodies[0].output_dir, kit.output_folder.replace(/\/[^/]+$/, ""));
    // The tiles, the request and the track file on disk agree on the new order.
    const tiles = [];
    for (let pad = 1; pad <= 16; pad += 1) tiles.push(await view.locator(`[data-pad="${pad}"]`).getByTestId("pad-name").textContent());
    const byPath = new Map(kit.samples.map((sample) => [sample.filepath, sample.name]));
    assert.deepEqual(bodies[0].selected_samples.map((sample) => byPath.get(sample.filepath)), tiles);
    const after = trackSamples(kit.xtd_path);
    assert.deepEqual(after, bodies[0].selected_samples.map((sample, position) => exportedName(sample.filepath, position)));
    assert.notDeepEqual(after, before);
    assert.equal(tiles[1], kit.samples.find((sample) => /bass/i.test(sample.instrument_category)).name);
    await screenshot(page, "quick-layout-written-1280x850");

    // A 64-zone kit, built on the standard layout: each pad's four zones move with it.
    await chooseLayout(page, view, /MPC Standalone Standard/);
    await view.getByRole("button", { name: "← Back to Style Options" }).click();
    await view.getByRole("button", { name: "64 Zones (4 / Pad)" }).click();
    const zoneBuilt = page.waitForResponse((response) => response.url().endsWith("/api/auto/generate-kit"));
    await view.getByRole("button", { name: "Build my kit ➔" }).click();
    const zoneKit = (await (await zoneBuilt).json()).kit;
    assert.equal(zoneKit.samples.length, 64);
    await view.getByText("Mode: 64-Zone 4-Quadrant Mode").waitFor();
    const zonesOf = (list) => {
      const pads = new Map();
      list.forEach((sample, position) => {
        const pad = sample.pad_index ?? Math.floor(position / 4);
        pads.set(pad, [...(pads.get(pad) ?? []), sample.filepath]);
      });
      return pads;
    };
    const padsBefore = [...zonesOf(zoneKit.samples).values()].map((files) => files.join("|")).sort();
    assert.equal(await view.getByTestId("layout-write").count(), 0);
    await chooseLayout(page, view, /808 Next to Kick/);
    const zoneBody = bodies.at(-1);
    assert.equal(zoneBody.is_mpce, true);
    assert.equal(zoneBody.quadrant_samples.length, 64);
    zoneBody.quadrant_samples.forEach((sample, position) => assert.equal(sample.pad_index, Math.floor(position / 4)));
    assert.deepEqual([...zonesOf(zoneBody.quadrant_samples).values()].map((files) => files.join("|")).sort(), padsBefore);
    const zoneTrack = trackSamples(zoneKit.xtd_path);
    assert.deepEqual(zoneTrack, zoneBody.quadrant_samples.map((sample, position) => exportedName(sample.filepath, position)));
    for (let pad = 1; pad <= 16; pad += 1) {
      const shown = await view.locator(`[data-pad="${pad}"]`).getByTestId("pad-name").textContent();
      const first = zoneBody.quadrant_samples[(pad - 1) * 4];
      assert.equal(shown, zoneKit.samples.find((sample) => sample.filepath === first.filepath).name);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a regenerated pad whose new sound cannot be previewed still shows the sound the kit now holds", async () => {
    const { page, errors, view, kit } = await openBuiltKit();
    // Any file the kit did not hold plays as AIFF bytes, which the browser cannot decode.
    const own = new Set(kit.samples.map((sample) => sample.filepath));
    const aiff = monoAiff16(wavBytes(0.2, 90).subarray(44));
    await page.route("**/api/play?**", (route) => {
      const path = new URL(route.request().url()).searchParams.get("filepath");
      if (own.has(path)) return route.continue();
      return route.fulfill({ status: 200, headers: { "Access-Control-Allow-Origin": "*" }, contentType: "audio/aiff", body: aiff });
    });
    const swapped = page.waitForResponse((response) => response.url().endsWith("/api/swap-pad"));
    await view.getByRole("button", { name: "Regenerate pad 2" }).click();
    const reply = await (await swapped).json();
    assert.ok(Array.isArray(reply.selected_samples), JSON.stringify(reply).slice(0, 300));
    const replacement = reply.selected_samples[1];
    assert.ok(!own.has(replacement.filepath), "the pad got another sound");
    await view.getByTestId("swap-message").getByText("Replacement was exported but could not be previewed. Check its audio file.").waitFor();
    const padTwo = view.locator('[data-pad="2"]');
    assert.equal(await padTwo.getByTestId("pad-name").textContent(), replacement.filename);
    await padTwo.getByText("Matched replacement").waitFor();
    // The kit folder holds that sound on pad 2.
    assert.equal(trackSamples(kit.xtd_path)[1], exportedName(replacement.filepath, 1));
    await screenshot(page, "quick-preview-failed-1280x850");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("the 808 keygroup of the selected pad, a chopped loop, and audio refused on a pad", async () => {
    const { page, errors, view, kit } = await openBuiltKit();

    // The keygroup panel follows the selected pad: shown for the bass pad only.
    const bass = kit.samples.findIndex((sample) => /bass/i.test(sample.instrument_category) || /808/.test(sample.name));
    assert.ok(bass >= 0, "the kit has a bass pad");
    const other = kit.samples.findIndex((sample) => !/bass/i.test(sample.instrument_category) && !/808/.test(sample.name));
    await view.locator(`[data-pad="${other + 1}"]`).getByText("TAP TO HEAR").click();
    assert.equal(await view.getByTestId("keygroup-panel").count(), 0);
    await view.locator(`[data-pad="${bass + 1}"]`).getByText("TAP TO HEAR").click();
    const panel = view.getByTestId("keygroup-panel");
    await panel.getByRole("combobox").selectOption("48");
    await panel.getByRole("button", { name: "Export as Tuned 808 Keygroup" }).click();
    const message = await panel.getByTestId("keygroup-message").textContent();
    const match = /^Tuned 808 Keygroup program created \(\.xkg, \.xpm, \.xtd\) at (.+)$/.exec(message);
    assert.ok(match, message);
    assert.ok(existsSync(match[1]), match[1]);
    await page.getByText(`Pad ${bass + 1}: ${kit.samples[bass].name}`).waitFor();

    // A text file dropped on a pad is refused with a warning and changes nothing.
    const tile = view.locator('[data-pad="1"]');
    const before = await tile.getByTestId("pad-name").textContent();
    const transfer = await page.evaluateHandle(() => {
      const data = new DataTransfer();
      data.items.add(new File(["not audio"], "notes.txt", { type: "text/plain" }));
      return data;
    });
    await tile.dispatchEvent("dragover", { dataTransfer: transfer });
    await tile.getByText("Replace & Enhance").waitFor();
    await tile.dispatchEvent("drop", { dataTransfer: transfer });
    await page.getByRole("status").filter({ hasText: "That file is not supported audio" }).waitFor();
    assert.equal(await tile.getByTestId("pad-name").textContent(), before);

    // A loop picked through the engine's file dialog becomes a 16-pad kit of its chops.
    await view.getByRole("button", { name: "← Back to Style Options" }).click();
    const loop = join(work, "break loop.wav");
    writeFileSync(loop, loopBytes());
    await answerRoute(page, "/api/pick-file", { status: "success", file_path: loop });
    await view.getByRole("textbox", { name: "Kit / Expansion Name (Optional)" }).fill("Break 01");
    const chopped = page.waitForResponse((response) => response.url().endsWith("/api/auto/chop-loop"));
    await view.getByRole("button", { name: "Chop a Breakbeat Loop (or Drop Here)" }).click();
    const reply = await (await chopped).json();
    assert.equal(reply.status, "success", JSON.stringify(reply));
    await view.getByText(/^Kit Created & Polished: Break.01 /).waitFor();
    assert.equal(await view.getByTestId("quick-pads").locator("[data-pad]").count(), Math.min(16, reply.chops.length));
    await view.locator('[data-pad="1"]').getByText("Slice 1 • Attack Punch • Mud Notch").waitFor();
    for (const chop of reply.chops) assert.ok(existsSync(chop.output_path), chop.output_path);
    await view.getByRole("tab", { name: "04 Export" }).click();
    await view.getByTestId("quick-step-export").getByText(reply.xtd_path).waitFor();
    assert.deepEqual(errors, []);
    await page.close();
  });
  // Sounds longer than the curation allows are cut into the kit folder, so the kit names its own
  // files; a layout change renames them by their new pads, and the page must follow.
  test("a kit of cut sounds keeps naming files that exist through two layout changes", async () => {
    const short = join(work, "library");
    const long = join(work, "long library");
    mkdirSync(long, { recursive: true });
    LIBRARY.forEach((name, index) => writeFileSync(join(long, name), wavBytes(3, 60 + index * 40)));
    const post = (path, body) =>
      engineJson(path, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) });
    await post("/api/library/remove-path", { path: short });
    assert.notEqual((await post("/api/library/add-path", { folder_path: long })).status, "error");
    try {
      const { page, errors, view, kit } = await openBuiltKit();
      assert.ok(kit.samples.every((sample) => sample.filepath.startsWith(kit.output_folder)), "every sound was cut into the kit folder");
      const tilePaths = async () => {
        const paths = [];
        for (let pad = 1; pad <= 16; pad += 1) paths.push(await view.locator(`[data-pad="${pad}"] button[title]`).last().getAttribute("title"));
        return paths;
      };
      for (const layout of [/808 Next to Kick/, /MPC Standalone Standard/]) {
        await chooseLayout(page, view, layout);
        const paths = await tilePaths();
        for (const path of paths) assert.ok(existsSync(path), `${path} is gone`);
        assert.deepEqual(trackSamples(kit.xtd_path), paths.map((path) => basename(path)));
      }
      assert.deepEqual(errors, []);
      await page.close();
    } finally {
      await post("/api/library/remove-path", { path: long });
      await post("/api/library/add-path", { folder_path: short });
    }
  });
});
