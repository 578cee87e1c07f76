// Finishing and delivering a kit in a real browser against the real engine: polishing in place,
// the hand-offs to the sample enhancer and the expansion builder, a polished kit coming back,
// upload, MPC 3 and Downloads delivery, and starting another kit. The kit is one the engine
// generated from generated WAV files, restored by the page from the stored session.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import {
  ENGINE_URL,
  PAGE_URL,
  acceptTermsBeforeLoad,
  clippedTexts,
  engineBinary,
  engineJson,
  finishPadSetupBeforeLoad,
  launchBrowser,
  postJson,
  screenshot,
  startEngine,
  startPreview,
} from "./harness.mjs";
import { answerRoute, confirmWrite, writeSampleFolder } from "./packagingSupport.mjs";
import { monoAiff16 } from "./wavFile.mjs";

const SAMPLE_NAMES = [
  "Kick_Dusty_01.wav",
  "Kick_Punch_02.wav",
  "Snare_Crack_01.wav",
  "Snare_Dry_02.wav",
  "Clap_Wide_01.wav",
  "HiHat_Closed_01.wav",
  "HiHat_Closed_02.wav",
  "HiHat_Open_01.wav",
  "Perc_Conga_01.wav",
  "Perc_Shaker_01.wav",
  "Perc_Cowbell_01.wav",
  "Tom_Low_01.wav",
  "Crash_Cymbal_01.wav",
  "Ride_Cymbal_01.wav",
  "Rim_Shot_01.wav",
  "808_Bass_C.wav",
  "Perc_Bongo_01.wav",
  "FX_Sweep_01.wav",
];

const DIRECTION = "Dusty late-night boom bap";

describe("finishing and delivering a kit", { skip: engineBinary() ? false : "TESSALOOM_BINARY does not name the engine binary" }, () => {
  let preview;
  let browser;
  let engine;
  let root;
  let generated;

  before(async () => {
    preview = await startPreview();
    browser = await launchBrowser();
    engine = await startEngine();
    root = mkdtempSync(join(tmpdir(), "tessaloom-e2e-finishing-"));
    const folder = join(root, "samples");
    writeSampleFolder(folder, SAMPLE_NAMES);
    const scan = await postJson("/api/scan", { folder_path: folder });
    assert.ok(Array.isArray(scan.samples) && scan.samples.length === SAMPLE_NAMES.length, JSON.stringify(scan).slice(0, 300));
    generated = await postJson("/api/generate", {
      folder_paths: [folder],
      model_name: "",
      base_url: "http://127.0.0.1:9",
      vibe: DIRECTION,
      kit_mode: "standard_16",
      target_os: "3.10",
      use_library: false,
      pre_scanned_samples: scan.samples,
      output_dir: join(root, "kits"),
    });
    assert.equal(generated.status, "complete", JSON.stringify(generated).slice(0, 300));
    assert.equal(generated.selected_samples.length, 16);
    assert.ok(existsSync(generated.output_dir));
  });

  after(async () => {
    await browser?.close();
    await engine?.stop();
    await preview?.stop();
    if (root) rmSync(root, { recursive: true, force: true });
  });

  // A page that restores `kit` from the stored session and shows it in the generator's step 3.
  async function openKit(kit = generated, { width = 1280, height = 850 } = {}) {
    const bootId = (await engineJson("/api/session/boot-id")).boot_id;
    const page = await browser.context.newPage();
    await page.setViewportSize({ width, height });
    const errors = [];
    page.on("pageerror", (error) => errors.push(String(error)));
    await acceptTermsBeforeLoad(page);
    await finishPadSetupBeforeLoad(page);
    const stored = JSON.stringify({ ...kit, vibe: DIRECTION, step: 3 });
    await page.addInitScript(
      ([boot, text]) => {
        if (sessionStorage.getItem("e2e-restored")) return;
        sessionStorage.setItem("e2e-restored", "1");
        sessionStorage.setItem("mpc_session_boot_id", boot);
        sessionStorage.setItem("mpc_active_kit_session", text);
      },
      [bootId, stored],
    );
    await page.goto(PAGE_URL);
    await page.locator(".studio-sidebar").waitFor();
    await page.getByRole("button", { name: "Return to Active Kit →" }).click();
    await page.getByTestId("kit-finishing").waitFor();
    return { page, errors };
  }

  const requestsTo = (page, path) => {
    const seen = [];
    page.on("request", (request) => {
      if (new URL(request.url()).pathname === path) seen.push(request);
    });
    return seen;
  };

  const statusText = (page) => page.getByTestId("finishing-status").textContent();

  test("polishing in place through the engine, then its failure texts", async () => {
    // A copy of the kit in a folder of its own, so that polishing leaves the shared kit as it is.
    const copy = await postJson("/api/sync-kit", {
      kit_name: "Polish_Copy",
      output_dir: join(root, "polish"),
      is_mpce: false,
      target_os: "3.10",
      selected_samples: generated.selected_samples,
      quadrant_samples: [],
    });
    assert.equal(copy.status, "success", JSON.stringify(copy));
    const kit = { ...generated, kit_name: "Polish_Copy", output_dir: copy.output_folder };
    const { page, errors } = await openKit(kit);
    const bodies = [];
    page.on("request", (request) => {
      if (request.url().endsWith("/api/enhancer/polish-kit")) bodies.push(request.postDataJSON());
    });
    await page.getByRole("button", { name: "Polish Samples In-Place" }).click();
    const dialog = page.getByRole("dialog", { name: "Polish Samples In-Place" });
    await dialog.waitFor();
    assert.deepEqual(await dialog.getByRole("group", { name: "Select Mastering Vibe Preset" }).getByRole("button").allTextContents(), [
      "✓ Modern Trap",
      "Boom Bap",
      "Lo-fi",
      "Drill / Grime",
      "Vintage Vinyl",
      "R&B Silk",
      "EDM / Club",
      "Acoustic / Live",
    ]);
    assert.equal(await dialog.getByTestId("polish-target").textContent(), `Target: Polish_Copy (16 sounds) • Output: ${copy.output_folder}`);
    await dialog.getByRole("button", { name: "Boom Bap" }).click();
    await dialog.getByRole("checkbox").uncheck();
    await screenshot(page, "finishing-polish-dialog-1280x850");
    await page.setViewportSize({ width: 1024, height: 700 });
    assert.deepEqual(await clippedTexts(page, '[role="dialog"]'), []);
    await screenshot(page, "finishing-polish-dialog-1024x700");
    await page.setViewportSize({ width: 1280, height: 850 });

    const polished = page.waitForResponse((response) => response.url().endsWith("/api/enhancer/polish-kit"), { timeout: 60_000 });
    await dialog.getByRole("button", { name: "Polish 16 Sounds Now" }).click();
    const reply = await (await polished).json();
    assert.equal(reply.status, "success", JSON.stringify(reply).slice(0, 300));
    assert.deepEqual(
      { ...bodies[0], samples: bodies[0].samples.length },
      {
        kit_dir: copy.output_folder,
        kit_name: "Polish_Copy",
        vibe: "Boom Bap",
        strict_mono_sub: false,
        samples: 16,
        quadrant_samples: [],
        target_os: "3.10",
      },
    );
    await page.getByTestId("finishing-status").waitFor();
    assert.equal(
      await statusText(page),
      "✨ Kit Polished In-Place! All 16 pads enhanced with Boom Bap mastering. Program files saved for MPC Live 3.",
    );
    assert.equal(await dialog.count(), 0);
    assert.equal(await page.getByTestId("polished-badge").textContent(), "✨ Polished (Boom Bap)");
    assert.equal(await page.getByRole("button", { name: "Re-Polish In-Place" }).count(), 1);
    // The pads now name the polished files inside the kit folder, which exist on disk.
    const stored = await page.evaluate(() => JSON.parse(sessionStorage.getItem("mpc_active_kit_session")));
    assert.equal(stored.is_polished, true);
    assert.equal(stored.polished_vibe, "Boom Bap");
    assert.deepEqual(
      stored.selected_samples.map((sample) => sample.filepath),
      reply.selected_samples.map((sample) => sample.filepath),
    );
    for (const sample of stored.selected_samples) {
      assert.ok(sample.filepath.startsWith(copy.output_folder), sample.filepath);
      assert.ok(existsSync(sample.filepath), sample.filepath);
    }
    assert.equal(await page.locator('[data-pad="1"]').getAttribute("title"), reply.selected_samples[0].filepath);
    await screenshot(page, "finishing-polished-1280x850");
    await page.setViewportSize({ width: 1024, height: 700 });
    assert.deepEqual(await clippedTexts(page, '[data-testid="kit-finishing-area"]'), []);
    await page.getByTestId("kit-finishing-area").scrollIntoViewIfNeeded();
    await page.waitForTimeout(800);
    await screenshot(page, "finishing-area-1024x700");
    await page.setViewportSize({ width: 1280, height: 850 });

    // The close button clears the message.
    await page.getByRole("button", { name: "Dismiss message" }).click();
    assert.equal(await page.getByTestId("finishing-status").count(), 0);

    // Polishing again rewrites the same files: the page fetches their new sound.
    const firstPad = reply.selected_samples[0].filepath;
    await page.waitForFunction(() => document.querySelector('[data-pad="1"]')?.getAttribute("data-decoded") === "true");
    const plays = [];
    page.on("request", (request) => {
      if (request.url().includes("/api/play?")) plays.push(new URL(request.url()).searchParams.get("filepath"));
    });
    const again = page.waitForResponse((response) => response.url().endsWith("/api/enhancer/polish-kit"), { timeout: 60_000 });
    await page.getByRole("button", { name: "Re-Polish In-Place" }).click();
    await dialog.getByRole("button", { name: "Polish 16 Sounds Now" }).click();
    const secondReply = await (await again).json();
    assert.equal(secondReply.selected_samples[0].filepath, firstPad);
    await page.getByTestId("finishing-status").waitFor();
    for (let tries = 0; tries < 100 && !plays.includes(firstPad); tries += 1) await page.waitForTimeout(50);
    assert.ok(plays.includes(firstPad), "the re-polished file was not fetched again");

    // An error answer without a message; the dialog stays open.
    await answerRoute(page, "/api/enhancer/polish-kit", { status: "error" });
    await page.getByRole("button", { name: "Re-Polish In-Place" }).click();
    await dialog.getByRole("button", { name: "Polish 16 Sounds Now" }).click();
    await page.waitForFunction(() => document.querySelector('[data-testid="finishing-status"]')?.textContent === "❌ Polish failed: Unknown error");
    assert.equal(await dialog.count(), 1);
    // The engine unreachable.
    await page.unroute("**/api/enhancer/polish-kit");
    await page.route("**/api/enhancer/polish-kit", (route) => route.abort());
    await dialog.getByRole("button", { name: "Polish 16 Sounds Now" }).click();
    await page.waitForFunction(() =>
      (document.querySelector('[data-testid="finishing-status"]')?.textContent ?? "").startsWith("❌ Failed to connect to polish engine: "),
    );
    await page.unroute("**/api/enhancer/polish-kit");
    // The engine's own failure: the kit folder is gone.
    rmSync(copy.output_folder, { recursive: true, force: true });
    await dialog.getByRole("button", { name: "Polish 16 Sounds Now" }).click();
    await page.waitForFunction(
      (folder) => document.querySelector('[data-testid="finishing-status"]')?.textContent === `❌ Polish failed: Kit directory not found: ${folder}`,
      copy.output_folder,
    );
    assert.equal(await dialog.count(), 1);
    await dialog.getByRole("button", { name: "Cancel" }).click();
    assert.equal(await dialog.count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a kit with an AIFF pad: the engine's partial message, and only the polished pads marked", async () => {
    // Pad 10's sound as an AIFF file, which the polishing chain cannot read.
    const position = 9;
    const source = generated.selected_samples[position];
    const aiff = join(root, "aiff", source.filename.replace(/\.wav$/i, ".aif"));
    mkdirSync(join(root, "aiff"), { recursive: true });
    writeFileSync(aiff, monoAiff16(readFileSync(source.filepath).subarray(44)));
    const pads = generated.selected_samples.map((sample, index) =>
      index === position ? { ...sample, filepath: aiff, filename: basename(aiff) } : sample,
    );
    const copy = await postJson("/api/sync-kit", {
      kit_name: "Aiff_Copy",
      output_dir: join(root, "aiff-kit"),
      is_mpce: false,
      target_os: "3.10",
      selected_samples: pads,
      quadrant_samples: [],
    });
    assert.equal(copy.status, "success", JSON.stringify(copy));
    const { page, errors } = await openKit({ ...generated, kit_name: "Aiff_Copy", output_dir: copy.output_folder, selected_samples: pads });
    await page.getByRole("button", { name: "Polish Samples In-Place" }).click();
    const dialog = page.getByRole("dialog", { name: "Polish Samples In-Place" });
    const polished = page.waitForResponse((response) => response.url().endsWith("/api/enhancer/polish-kit"), { timeout: 60_000 });
    await dialog.getByRole("button", { name: "Polish 16 Sounds Now" }).click();
    const reply = await (await polished).json();
    assert.equal(reply.status, "success", JSON.stringify(reply).slice(0, 300));
    assert.equal(reply.polished_count, 15);
    assert.match(reply.message, new RegExp(`^Polished 15 of 16 samples .*Not polished: ${basename(aiff).replace(/[.]/g, "\\.")} \\(`));

    // The engine's own account, as text, in place of "All 16 pads enhanced".
    await page.getByTestId("finishing-status").waitFor();
    assert.equal(await statusText(page), reply.message);
    for (let pad = 1; pad <= 16; pad += 1) {
      const marked = await page.locator(`[data-pad="${pad}"]`).getByText("✨ Polished").count();
      assert.equal(marked, pad === position + 1 ? 0 : 1, `pad ${pad}`);
    }
    const stored = await page.evaluate(() => JSON.parse(sessionStorage.getItem("mpc_active_kit_session")));
    assert.deepEqual(
      stored.selected_samples.map((sample) => sample.is_polished),
      pads.map((_, index) => index !== position),
    );
    assert.equal(stored.selected_samples[position].filepath, aiff);
    assert.equal(await page.getByRole("button", { name: "Re-Polish In-Place" }).count(), 1);
    await screenshot(page, "finishing-partial-polish-1280x850");
    await page.setViewportSize({ width: 1024, height: 700 });
    assert.deepEqual(await clippedTexts(page, '[data-testid="kit-finishing-area"]'), []);
    await page.getByTestId("finishing-status").scrollIntoViewIfNeeded();
    await screenshot(page, "finishing-partial-polish-1024x700");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("both hand-offs send their records; a kit polished in the enhancer comes back into its pads", async () => {
    const copy = await postJson("/api/sync-kit", {
      kit_name: "Handoff_Copy",
      output_dir: join(root, "handoff"),
      is_mpce: false,
      target_os: "3.10",
      selected_samples: generated.selected_samples,
      quadrant_samples: [],
    });
    assert.equal(copy.status, "success", JSON.stringify(copy));
    const kit = { ...generated, kit_name: "Handoff_Copy", output_dir: copy.output_folder };
    const { page, errors } = await openKit(kit);
    const sent = [];
    page.on("request", (request) => {
      if (request.url().endsWith("/api/handoff/send")) sent.push(request.postData());
    });

    const name = (sample) => sample.filename || sample.filepath.split("/").pop();
    const enhancerRecord = {
      source_suite: "Tessaloom",
      target_suite: "Brightwell Enhancer",
      payload_type: "staged_kit",
      title: "Staged Kit: Handoff_Copy (16 Pads)",
      kit_name: "Handoff_Copy",
      vibe: DIRECTION,
      files: kit.selected_samples.map((sample, index) => ({
        filepath: sample.filepath,
        filename: name(sample),
        instrument: sample.category_heuristic || "Drums",
        category: sample.category_heuristic || "Drums",
        pad_index: index,
      })),
    };
    const builderRecord = {
      source_suite: "Tessaloom",
      target_suite: "Quarryline Builder",
      payload_type: "expansion",
      title: "Package Collection: Handoff_Copy",
      kit_name: "Handoff_Copy",
      files: [{ filepath: copy.output_folder, filename: "Handoff_Copy" }],
    };

    // To the expansion builder: the record, then the builder view with the kit folder.
    await page.getByRole("button", { name: "Hand Off to Package Collection" }).click();
    await page.waitForFunction(() => document.querySelector('[data-view-slot="builder"]')?.hidden === false);
    assert.equal(sent.length, 1);
    assert.equal(sent[0], JSON.stringify(builderRecord));

    // To the sample enhancer: the record, then the enhancer view with the kit staged.
    const builderFields = await page.locator('[data-view-slot="builder"] input').evaluateAll((inputs) => inputs.map((input) => input.value));
    assert.ok(builderFields.includes(copy.output_folder), JSON.stringify(builderFields));
    await page.locator('[data-view-slot="builder"]').getByRole("button", { name: "Return to Tessaloom" }).click();
    await page.waitForFunction(() => document.querySelector('[data-view-slot="generate"]')?.hidden === false);
    await page.getByRole("button", { name: "Hand Off to Enhancer Suite" }).click();
    await page.waitForFunction(() => document.querySelector('[data-view-slot="enhancer"]')?.hidden === false);
    assert.equal(sent.length, 2);
    assert.equal(sent[1], JSON.stringify(enhancerRecord));
    // The engine stored both, newest first.
    const stored = (await engineJson("/api/handoff/all")).handoffs;
    assert.deepEqual(
      stored.slice(0, 2).map((entry) => [entry.target_suite, entry.payload_type, entry.title, entry.files.length]),
      [
        ["Brightwell Enhancer", "staged_kit", "Staged Kit: Handoff_Copy (16 Pads)", 16],
        ["Quarryline Builder", "expansion", "Package Collection: Handoff_Copy", 1],
      ],
    );

    // The enhancer polishes the staged kit and sends it back to the generator.
    const banner = page.getByTestId("enhancer-active-kit");
    await banner.waitFor();
    assert.match(await banner.textContent(), /Active Kit Staged: Handoff_Copy/);
    const polished = page.waitForResponse((response) => response.url().endsWith("/api/enhancer/polish-kit"), { timeout: 60_000 });
    await banner.getByRole("button", { name: "Polish All 16 Pads" }).click();
    const reply = await (await polished).json();
    assert.equal(reply.status, "success", JSON.stringify(reply).slice(0, 300));
    await page.waitForFunction(() => document.querySelector('[data-view-slot="generate"]')?.hidden === false);
    await page.waitForFunction(
      () =>
        document.querySelector('[data-testid="finishing-status"]')?.textContent ===
        "✨ Received polished kit from Sample Enhancer! 16 pads updated. Ready to package with artwork or send to MPC.",
    );
    const session = await page.evaluate(() => JSON.parse(sessionStorage.getItem("mpc_active_kit_session")));
    assert.equal(session.is_polished, true);
    assert.equal(typeof session.polished_timestamp, "number");
    session.selected_samples.forEach((sample, index) => {
      assert.equal(sample.filepath, reply.selected_samples[index].filepath);
      assert.equal(sample.is_polished, true);
      // The pad keeps its own fields.
      assert.equal(sample.category_heuristic, kit.selected_samples[index].category_heuristic);
      assert.ok(existsSync(sample.filepath), sample.filepath);
    });
    assert.equal(await page.locator('[data-pad="16"]').getAttribute("title"), reply.selected_samples[15].filepath);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("delivery: upload, MPC 3 and Downloads with their fallbacks; a declined confirmation sends nothing", async () => {
    const { page, errors } = await openKit();
    const uploads = requestsTo(page, "/api/upload-to-mpc");
    const installs = requestsTo(page, "/api/handoff/send-to-mpc3");
    const downloads = requestsTo(page, "/api/download-kit");
    const deliveryText = () => page.getByTestId("delivery-message").textContent();
    const waitDelivery = (text) => page.waitForFunction((expected) => document.querySelector('[data-testid="delivery-message"]')?.textContent === expected, text);

    // Upload: declined, then confirmed against an engine that sees no MPC.
    await page.getByRole("button", { name: "Upload to MPC Live 3 Pads" }).click();
    const warning = page.getByRole("alertdialog");
    await warning.waitFor();
    assert.match(await warning.textContent(), /the connected MPC drive/);
    await warning.getByRole("button", { name: "Cancel" }).click();
    await page.waitForTimeout(300);
    assert.equal(uploads.length, 0);
    await page.getByRole("button", { name: "Upload to MPC Live 3 Pads" }).click();
    await confirmWrite(page);
    await page.getByTestId("upload-result").waitFor();
    assert.equal(await page.getByTestId("upload-result").textContent(), "No MPC hardware or SD card detected. Please connect your MPC in USB Storage mode.");
    assert.match(await page.getByTestId("upload-result").getAttribute("class"), /ff9a88/);
    assert.equal(uploads.length, 1);
    assert.equal(uploads[0].postData(), JSON.stringify({ kit_dir: generated.output_dir }));
    // A connected MPC (answered in place of the engine) shows green.
    await answerRoute(page, "/api/upload-to-mpc", { status: "success", message: "Ready to upload to detected MPC drive." });
    await page.getByRole("button", { name: "Upload to MPC Live 3 Pads" }).click();
    await confirmWrite(page);
    await page.waitForFunction(() => document.querySelector('[data-testid="upload-result"]')?.textContent === "Ready to upload to detected MPC drive.");
    assert.match(await page.getByTestId("upload-result").getAttribute("class"), /76c7a2/);
    await page.unroute("**/api/upload-to-mpc");
    await page.route("**/api/upload-to-mpc", (route) => route.abort());
    await page.getByRole("button", { name: "Upload to MPC Live 3 Pads" }).click();
    await confirmWrite(page);
    await page.waitForFunction(() => document.querySelector('[data-testid="upload-result"]')?.textContent === "Failed to communicate with local server.");
    await page.unroute("**/api/upload-to-mpc");

    // MPC 3: declined, then installed by the engine into the Music folder of its home.
    await page.getByRole("button", { name: "1-Click to MPC 3 Desktop" }).click();
    await page.getByRole("alertdialog").waitFor();
    assert.match(await page.getByRole("alertdialog").textContent(), /MPC 3 Desktop \(Music \/ MPC Expansions\)/);
    await page.getByRole("alertdialog").getByRole("button", { name: "Cancel" }).click();
    await page.waitForTimeout(300);
    assert.equal(installs.length, 0);
    const installed = page.waitForResponse((response) => response.url().endsWith("/api/handoff/send-to-mpc3"), { timeout: 60_000 });
    await page.getByRole("button", { name: "1-Click to MPC 3 Desktop" }).click();
    await confirmWrite(page);
    const install = await (await installed).json();
    assert.equal(install.status, "success", JSON.stringify(install));
    assert.equal(installs[0].postData(), JSON.stringify({ kit_path: generated.output_dir }));
    await waitDelivery(`🚀 Installed in MPC 3! (${install.destination})`);
    assert.ok(install.destination.startsWith(join(engine.home, "Music")), install.destination);
    assert.ok(readdirSync(install.destination).some((file) => file.endsWith(".xtd")), install.destination);
    await answerRoute(page, "/api/handoff/send-to-mpc3", { status: "success" });
    await page.getByRole("button", { name: "1-Click to MPC 3 Desktop" }).click();
    await confirmWrite(page);
    await waitDelivery(`🚀 Installed in MPC 3! (${generated.kit_name})`);
    await page.unroute("**/api/handoff/send-to-mpc3");
    await answerRoute(page, "/api/handoff/send-to-mpc3", { status: "error" });
    await page.getByRole("button", { name: "1-Click to MPC 3 Desktop" }).click();
    await confirmWrite(page);
    await waitDelivery("❌ Failed to install in MPC 3");
    await page.unroute("**/api/handoff/send-to-mpc3");
    await page.route("**/api/handoff/send-to-mpc3", (route) => route.abort());
    await page.getByRole("button", { name: "1-Click to MPC 3 Desktop" }).click();
    await confirmWrite(page);
    await page.waitForFunction(() => (document.querySelector('[data-testid="delivery-message"]')?.textContent ?? "").startsWith("❌ Error connecting to MPC 3: "));
    await page.unroute("**/api/handoff/send-to-mpc3");

    // Downloads: the engine copies and zips the kit into the Downloads folder of its home.
    const saved = page.waitForResponse((response) => response.url().includes("/api/download-kit"), { timeout: 60_000 });
    await page.getByRole("button", { name: "Download Kit (to ~/Downloads)" }).click();
    const download = await (await saved).json();
    assert.equal(download.status, "success", JSON.stringify(download));
    assert.equal(new URL(downloads[0].url()).searchParams.get("kit_dir"), generated.output_dir);
    await waitDelivery(`✅ ${download.message}`);
    const kitFolderName = generated.output_dir.split("/").pop();
    assert.ok(existsSync(join(engine.home, "Downloads", `${kitFolderName}.zip`)));
    assert.ok(existsSync(join(engine.home, "Downloads", kitFolderName)));
    await answerRoute(page, "/api/download-kit*", { status: "success" });
    await page.getByRole("button", { name: "Download Kit (to ~/Downloads)" }).click();
    await waitDelivery(`✅ Downloaded to ~/Downloads/${generated.kit_name}.zip`);
    await page.unroute("**/api/download-kit*");
    await page.route("**/api/download-kit*", (route) => route.abort());
    await page.getByRole("button", { name: "Download Kit (to ~/Downloads)" }).click();
    await page.waitForFunction(() => (document.querySelector('[data-testid="delivery-message"]')?.textContent ?? "").startsWith("❌ Download failed: "));
    await page.unroute("**/api/download-kit*");
    assert.ok((await deliveryText()).length > 0);
    await screenshot(page, "finishing-delivery-1280x850");
    await page.setViewportSize({ width: 1024, height: 700 });
    await page.getByTestId("kit-delivery").scrollIntoViewIfNeeded();
    await page.waitForTimeout(800);
    assert.deepEqual(await clippedTexts(page, '[data-testid="kit-finishing-area"]'), []);
    await screenshot(page, "finishing-delivery-1024x700");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("the engine's own delivery failures, and a kit without a folder does nothing", async () => {
    const gone = { ...generated, kit_name: "Gone_Kit", output_dir: join(root, "kits", "Gone_Kit") };
    const { page, errors } = await openKit(gone);
    await page.getByRole("button", { name: "Download Kit (to ~/Downloads)" }).click();
    await page.waitForFunction(
      (folder) => document.querySelector('[data-testid="delivery-message"]')?.textContent === `❌ Kit directory not found: ${folder}`,
      gone.output_dir,
    );
    await page.getByRole("button", { name: "1-Click to MPC 3 Desktop" }).click();
    await confirmWrite(page);
    await page.waitForFunction(() => /^❌ (?!Failed to install in MPC 3$).+/.test(document.querySelector('[data-testid="delivery-message"]')?.textContent ?? ""));
    await page.getByRole("button", { name: "Upload to MPC Live 3 Pads" }).click();
    await confirmWrite(page);
    await page.waitForFunction(() => document.querySelector('[data-testid="upload-result"]')?.textContent === "Kit directory not found.");
    assert.deepEqual(errors, []);
    await page.close();

    // A kit restored without a folder: the buttons are enabled and do nothing.
    const loose = { ...generated, kit_name: "Loose_Kit", output_dir: "" };
    const second = await openKit(loose);
    const calls = [];
    second.page.on("request", (request) => {
      if (/\/api\/(upload-to-mpc|download-kit|handoff\/send|enhancer\/polish-kit)/.test(request.url())) calls.push(request.url());
    });
    for (const label of ["Upload to MPC Live 3 Pads", "1-Click to MPC 3 Desktop", "Download Kit (to ~/Downloads)", "Hand Off to Package Collection", "Hand Off to Enhancer Suite"]) {
      const button = second.page.getByRole("button", { name: label });
      assert.equal(await button.isEnabled(), true, label);
      await button.click();
    }
    await second.page.waitForTimeout(400);
    assert.equal(await second.page.getByRole("alertdialog").count(), 0);
    assert.deepEqual(calls, []);
    assert.equal(await second.page.getByTestId("delivery-message").count(), 0);
    assert.ok(await second.page.evaluate(() => document.querySelector('[data-view-slot="generate"]')?.hidden === false));
    assert.deepEqual(second.errors, []);
    await second.page.close();
  });

  test("the agent and vault panels open from the kit; the vault receives the kit's sheet", async () => {
    const { page, errors } = await openKit();
    await page.getByRole("button", { name: "MCP Agent Connect" }).click();
    const agent = page.getByRole("dialog").first();
    await agent.waitFor();
    assert.match(await agent.textContent(), /\/api\/mcp/);
    await agent.getByRole("button", { name: "Close" }).click();
    // The kit sheet carries the pads' note-repeat tempo.
    await page.getByLabel("Note repeat").selectOption("1/8");
    await page.getByLabel("BPM", { exact: true }).fill("104");
    const syncs = [];
    page.on("request", (request) => {
      if (request.url().endsWith("/api/vault/sync")) syncs.push(request.postDataJSON());
    });
    await page.getByRole("button", { name: "Sync to Obsidian" }).click();
    const dialog = page.getByRole("dialog", { name: "Obsidian Vault & Memory System" });
    await dialog.waitFor();
    const vault = join(root, "Vault");
    mkdirSync(vault);
    await dialog.getByRole("textbox").fill(vault);
    await dialog.getByRole("button", { name: "Sync Kit & Preferences to Vault Now" }).click();
    await dialog.getByText("Sync Complete!").waitFor();
    assert.equal(syncs.length, 1);
    const sent = syncs[0].kit;
    assert.deepEqual(
      { ...sent, samples: sent.samples.length },
      { kit_name: generated.kit_name, kit_mode: "standard_16", vibe: DIRECTION, bpm: 104, root_key: generated.quality_report?.tonal_root_note || "C", samples: 16 },
    );
    assert.deepEqual(sent.samples[3], {
      pad_index: generated.selected_samples[3].pad_index ?? 3,
      filename: generated.selected_samples[3].filename,
      filepath: generated.selected_samples[3].filepath,
      category: generated.selected_samples[3].category_heuristic,
      note: generated.selected_samples[3].note,
    });
    const sheets = readdirSync(vault, { recursive: true }).filter((name) => String(name).endsWith(".md"));
    assert.ok(sheets.length >= 2, JSON.stringify(sheets));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("Re-roll asks the engine again; Create Another Kit returns to step 1 with the kit kept", async () => {
    const { page, errors } = await openKit();
    const generations = requestsTo(page, "/api/generate");
    // Declined: nothing changes.
    await page.getByRole("button", { name: "Create Another Kit" }).click();
    const question = page.getByRole("alertdialog");
    await question.waitFor();
    assert.match(await question.textContent(), /Start another kit direction\? Your current kit stays saved in session history\./);
    await question.getByRole("button", { name: "Cancel" }).click();
    assert.equal(await page.getByTestId("generator-step-3").count(), 1);
    // Confirmed: step 1 with the kit offered by its banner, kept in the session.
    await page.getByRole("button", { name: "Create Another Kit" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Start new direction" }).click();
    await page.getByTestId("generator-step-1").waitFor();
    assert.ok((await page.getByTestId("generator-step-1").textContent()).startsWith(`Active Kit Ready: ${generated.kit_name}`));
    const stored = await page.evaluate(() => JSON.parse(sessionStorage.getItem("mpc_active_kit_session")));
    assert.equal(stored.output_dir, generated.output_dir);
    // The folder that holds the kit is the output folder of the next kit.
    await page.getByLabel("Folder path").fill(join(root, "samples"));
    await page.getByRole("button", { name: "Add" }).click();
    if (await page.getByRole("button", { name: "Library Selected ✓" }).count()) await page.getByRole("button", { name: "Library Selected ✓" }).click();
    await page.getByRole("button", { name: "Scan Folder & Continue" }).click();
    await page.getByTestId("generator-step-2").waitFor({ timeout: 30_000 });
    assert.equal(await page.locator("#output-dir").inputValue(), join(root, "kits"));

    // Back in step 3, Re-roll sends the generation request with the current settings.
    await page.getByRole("button", { name: "Back", exact: true }).click();
    await page.getByRole("button", { name: /Return to Kit \(Step 3\)/ }).click();
    await page.route("**/api/generate", (route) => route.abort());
    await page.getByRole("button", { name: "Re-roll Kit" }).click();
    await page.getByTestId("generation-error").waitFor();
    assert.equal(generations.length, 1);
    const body = generations[0].postDataJSON();
    assert.equal(body.vibe, DIRECTION);
    assert.equal(body.output_dir, join(root, "kits"));
    assert.deepEqual(body.folder_paths, [join(root, "samples")]);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
