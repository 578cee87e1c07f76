// Kit making in a real browser: the start view, the kit generator's setup and request, the pad
// layouts with the preset studio, and pad playback, against the real engine and a library of
// generated WAV files.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { join } from "node:path";
import {
  ENGINE_URL,
  engineBinary,
  launchBrowser,
  openPage,
  portIsFree,
  screenshot,
  startEngine,
  startPreview,
} from "./harness.mjs";
import { LIBRARY_FILES, addToLibrary, engineJson, makeLibrary } from "./kitSupport.mjs";

const COHESION =
  "Choose a cohesive drum kit: a clear kick foundation, a contrasting snare or clap, complementary closed and open hats, and percussion that leaves space. Prefer compatible tonal drums and avoid overlapping long low-end tails.";

// ---- Page helpers ----

// A page whose first-run pad setup counts as done, unless asked otherwise.
async function openKitPage(context, { width = 1280, height = 850, setupDone = true, init } = {}) {
  const page = await context.newPage();
  await page.setViewportSize({ width, height });
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  // The browser profile is shared by every page: each page starts from the pad-layout state it
  // asks for, once (a reload keeps what the page stored).
  await page.addInitScript(
    ([done]) => {
      localStorage.setItem("tsl_eula_acceptance", JSON.stringify({ version: "2026-10-29", acceptedAt: new Date().toISOString() }));
      if (sessionStorage.getItem("e2e-started")) return;
      sessionStorage.setItem("e2e-started", "1");
      for (const key of ["mpc_pad_topography_presets_v1", "mpc_pad_topography_active_id", "mpc_pad_topography_onboarded_v1"]) localStorage.removeItem(key);
      if (done) localStorage.setItem("mpc_pad_topography_onboarded_v1", "true");
    },
    [setupDone],
  );
  if (init) await init(page);
  await page.goto("http://127.0.0.1:5173/");
  await page.locator(".studio-sidebar").waitFor();
  return { page, errors };
}

const startButton = (page) => page.getByRole("button", { name: /Find my drums \(Match My Pads\)/ });

// Clipped text: an element whose content is wider than its box without scrolling on purpose.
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

const enginePortFree = await portIsFree(8001);

describe("the start view without the engine", { skip: enginePortFree ? false : "something answers on port 8001" }, () => {
  test("fixed texts, cards and chips; the offline library text; the page's own layout", async () => {
    const { page, errors } = await openKitPage(browser.context);
    for (const text of [
      "YOUR NEXT BEAT STARTS HERE",
      "Less digging.",
      "More beatmaking.",
      "WHERE ARE YOU STARTING?",
      "PICK A DIRECTION",
      "DRUM PAD TOPOGRAPHY (HOW YOU LIKE YOUR PADS LAID OUT)",
      "Next: choose your samples, audition your kit on hardware pads, then export.",
      "LESS SETUP. MORE FLOW.",
      "THE DIRECTION",
    ]) {
      assert.equal(await page.getByText(text, { exact: false }).first().isVisible(), true, text);
    }
    assert.deepEqual(await page.locator("[data-intent]").evaluateAll((cards) => cards.map((card) => [card.dataset.intent, card.getAttribute("aria-pressed")])), [
      ["inspire", "true"],
      ["idea", "false"],
      ["guide", "false"],
    ]);
    assert.deepEqual(await page.locator(".style-options [data-color]").evaluateAll((chips) => chips.map((chip) => [chip.textContent, chip.dataset.color, chip.classList.contains("selected")])), [
      ["Boom bap", "ochre", true],
      ["Trap", "violet", false],
      ["R&B", "rose", false],
      ["Afrobeats", "green", false],
      ["Lo-fi", "blue", false],
      ["House", "orange", false],
    ]);
    assert.equal(await page.locator("#kit-idea").count(), 1);
    assert.equal(await page.locator('.pad-art[aria-hidden="true"]').count(), 1);

    // The library request is abandoned after six seconds at most.
    const figures = page.getByTestId("library-figures");
    await page.waitForFunction(
      () => document.querySelector('[data-testid="library-figures"]')?.textContent === "Open the desktop app to connect your sound library.",
      undefined,
      { timeout: 6_500 },
    );
    assert.equal(await figures.textContent(), "Open the desktop app to connect your sound library.");
    assert.equal(await page.getByRole("button", { name: "Add sample folders" }).count(), 1);
    assert.match(await page.locator(".brief-panel").textContent(), /Samples will be matched to your "Hardware Pad Standard" pad placement/);
    assert.equal(await page.getByTestId("start-pad-grid").locator("> div").count(), 16);
    assert.equal(await page.getByTestId("start-pad-grid").locator("> div").first().getAttribute("title"), "Pad 1: Main Foundation Kick (Kick)");
    assert.equal(await page.getByRole("alert").count(), 0);
    await screenshot(page, "start-1280x850");
    await page.getByTestId("start-pad-grid").scrollIntoViewIfNeeded();
    await screenshot(page, "start-pads-1280x850");
    assert.deepEqual(await clippedTexts(page, ".start-view"), []);
    await page.setViewportSize({ width: 1024, height: 700 });
    await page.evaluate(() => window.scrollTo(0, 0));
    await screenshot(page, "start-1024x700");
    await page.getByTestId("start-pad-grid").scrollIntoViewIfNeeded();
    await screenshot(page, "start-pads-1024x700");
    await page.locator(".studio-bottom").scrollIntoViewIfNeeded();
    await screenshot(page, "start-bottom-1024x700");
    assert.deepEqual(await clippedTexts(page, ".start-view"), []);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("mode, direction and words make the generator's exact direction text", async () => {
    const { page } = await openKitPage(browser.context);
    await page.locator('[data-intent="idea"]').click();
    assert.equal(await page.getByText("Tell us what you hear in your head").isVisible(), true);
    assert.equal(await startButton(page).isDisabled(), true);
    await page.locator("#kit-idea").fill("    ");
    assert.equal(await startButton(page).isDisabled(), true);
    await page.locator('[data-color="violet"]').click();
    await page.locator("#kit-idea").fill("  dark piano  ");
    assert.equal(await startButton(page).isDisabled(), false);
    await startButton(page).click();
    assert.equal(await page.getByTestId("topbar-title").textContent(), "Build your kit");
    assert.equal(
      await page.locator("#kit-direction").inputValue(),
      `Match this beat idea: Trap. Hard kicks, crisp claps, tight hats and space for an 808. My direction: dark piano\n${COHESION}`,
    );
    // "Surprise me" always moves to another direction.
    await page.getByRole("button", { name: /Back to your direction/ }).click();
    for (let round = 0; round < 5; round += 1) {
      const before = await page.locator(".style-options .selected").textContent();
      await page.getByRole("button", { name: "Surprise me" }).click();
      assert.notEqual(await page.locator(".style-options .selected").textContent(), before);
    }
    await page.close();
  });

  test("pad input: computer keys, engine devices, the event stream and then polling", async () => {
    const streamRequests = [];
    const { page, errors } = await openKitPage(browser.context, {
      init: async (target) => {
        // Every text the frame bar's readout shows, in order (a hit shows for 160 ms).
        await target.addInitScript(() => {
          window.__readouts = [];
          new MutationObserver(() => {
            const text = document.querySelector('[data-testid="midi-readout"]')?.textContent;
            if (text !== undefined && window.__readouts.at(-1) !== text) window.__readouts.push(text);
          }).observe(document, { subtree: true, childList: true, characterData: true });
        });
        await target.route("**/api/midi/devices", (route) =>
          route.fulfill({
            contentType: "application/json",
            body: JSON.stringify({ status: "success", devices: [{ id: "port-1", name: "MPC Studio MIDI 1", manufacturer: "Akai" }], active_filter: null }),
          }),
        );
        // The stream sends one note and ends, which the page takes as a failure.
        await target.route("**/api/midi/events", (route) => {
          streamRequests.push(route.request().url());
          return route.fulfill({
            status: 200,
            headers: { "content-type": "text/event-stream", "cache-control": "no-cache" },
            body: `data: ${JSON.stringify({ event_type: "note_on", note: 38, velocity: 100, device_name: "MPC Studio MIDI 1" })}\n\n`,
          });
        });
        // One note, stamped at the first poll: every pad input (the frame's and the generator's)
        // receives it once, on its first poll whose cursor lies before it.
        let stamp;
        await target.route(/\/api\/midi\/poll\?since=\d+$/, (route) => {
          stamp ??= Date.now();
          const since = Number(new URL(route.request().url()).searchParams.get("since"));
          const events = since < stamp ? [{ event_type: "note_on", note: 40, velocity: 90, device_name: "MPC Studio MIDI 1", timestamp_ms: stamp }] : [];
          return route.fulfill({ contentType: "application/json", body: JSON.stringify({ status: "success", events }) });
        });
      },
    });
    const bar = page.getByTestId("midi-bar").first();
    const readout = bar.getByTestId("midi-readout");
    await bar.getByText("MPC Online").waitFor();
    assert.equal(await bar.getByRole("combobox").locator("option").first().textContent(), "All Connected MIDI Inputs (1)");
    assert.equal(await bar.getByRole("combobox").locator("option").nth(1).textContent(), "MPC Studio MIDI 1 · Akai");
    // The stream's note, then the poll's note after the stream ended.
    await page.waitForFunction(() => window.__readouts.some((entry) => entry.includes("Note 40")), undefined, { timeout: 5_000 });
    const shown = await page.evaluate(() => window.__readouts);
    assert.ok(shown.includes("PAD 3 (Clap) Note 38 ([MPC] D1) · Vel 100"), JSON.stringify(shown));
    assert.ok(shown.includes("PAD 5 (Hihat) Note 40 ([MPC] E1) · Vel 90"), JSON.stringify(shown));
    const streamsOpened = streamRequests.length;
    assert.ok(streamsOpened >= 1);
    await page.waitForTimeout(3_500); // an event source would reconnect after about three seconds
    assert.equal(streamRequests.length, streamsOpened, "a failed stream is not opened again");

    await page.keyboard.press("KeyZ");
    await page.waitForFunction(() => window.__readouts.includes("PAD 1 (Kick) Note 36 (KEY: Z) · Vel 115"));
    // The hit shows for 150 ms.
    await page.waitForFunction(() => window.__readouts.at(-1) === "Strike pad to audition");
    await page.locator("#kit-idea").click();
    await page.keyboard.press("KeyX");
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => window.__readouts.some((text) => text.includes("KEY: X"))), false);
    assert.equal(await readout.textContent(), "Strike pad to audition");
    assert.equal(await page.locator("#kit-idea").inputValue(), "x");
    await screenshot(page, "midi-bar-1280x850");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a first run opens the pad setup; Escape finishes it and it stays closed", async () => {
    const { page, errors } = await openKitPage(browser.context, { setupDone: false });
    const dialog = page.getByRole("dialog", { name: "How do you like your drum pads laid out?" });
    await dialog.waitFor();
    assert.equal(await dialog.getByText("Drum Pad Setup").isVisible(), true);
    assert.equal(await dialog.getByRole("button", { name: /Hardware Pad Standard/ }).count(), 1);
    await screenshot(page, "pad-setup-1280x850");
    await page.setViewportSize({ width: 1024, height: 700 });
    await screenshot(page, "pad-setup-1024x700");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    assert.equal(await page.evaluate(() => localStorage.getItem("mpc_pad_topography_onboarded_v1")), "true");
    await page.reload();
    await page.locator(".studio-sidebar").waitFor();
    await page.waitForTimeout(500);
    assert.equal(await page.getByRole("dialog").count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe("kit making with the engine", { skip: engineBinary() ? false : "TESSALOOM_BINARY does not name the engine binary" }, () => {
  let engine;
  let library;

  before(async () => {
    library = makeLibrary();
    engine = await startEngine();
    await addToLibrary(join(library, "drums"));
  });

  after(async () => {
    await engine?.stop();
    if (library) rmSync(library, { recursive: true, force: true });
  });

  async function openGenerator(page) {
    await startButton(page).click();
    await page.getByTestId("generator-step-1").waitFor();
  }

  test("the start view shows the engine's library figures", async () => {
    const { page, errors } = await openKitPage(browser.context);
    await page.waitForFunction(() => /sounds indexed/.test(document.querySelector('[data-testid="library-figures"]')?.textContent ?? ""));
    assert.equal(await page.getByTestId("library-figures").textContent(), `${LIBRARY_FILES.length} sounds indexed · ${LIBRARY_FILES.length} fresh`);
    assert.equal(await page.getByRole("button", { name: "Manage library" }).count(), 1);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("scanning two folders of which one is missing, with a file in both", async () => {
    const { page, errors } = await openKitPage(browser.context);
    await openGenerator(page);
    // A library with sounds starts in library mode.
    await page.getByRole("button", { name: "Library Selected ✓" }).waitFor();
    assert.equal(await page.getByRole("button", { name: "Continue with Library" }).count(), 1);
    await page.getByRole("button", { name: "Library Selected ✓" }).click();
    await page.getByRole("button", { name: "Scan Folder & Continue" }).waitFor();
    for (const folder of [join(library, "missing"), join(library, "drums"), join(library, "drums", "hats")]) {
      await page.getByLabel("Folder path").fill(folder);
      await page.getByRole("button", { name: "Add", exact: true }).click();
    }
    await page.getByLabel("Folder path").fill(join(library, "drums"));
    await page.getByLabel("Folder path").press("Enter");
    assert.equal(await page.getByTestId("folder-list").locator("li").count(), 4); // three folders and "Clear All"
    await screenshot(page, "generator-step1-1280x850");
    await page.setViewportSize({ width: 1024, height: 700 });
    await screenshot(page, "generator-step1-1024x700");
    await page.setViewportSize({ width: 1280, height: 850 });
    await page.getByRole("button", { name: "Scan Folder & Continue" }).click();
    await page.getByTestId("generator-step-2").waitFor();
    assert.equal(await page.getByTestId("unique-samples").textContent(), String(LIBRARY_FILES.length));
    assert.match(await page.getByTestId("scan-summary").textContent(), /Folders Selected 3Folders Scanned 2Folders Failed 1/);
    assert.equal(
      await page.getByTestId("folder-message").textContent(),
      `Warning: 1 folder(s) failed to scan. Continuing with ${LIBRARY_FILES.length} samples found.`,
    );
    await screenshot(page, "generator-step2-1280x850");
    await page.setViewportSize({ width: 1024, height: 700 });
    await screenshot(page, "generator-step2-1024x700");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("the request body: key order, at most 200 scanned samples; library mode sends no samples", async () => {
    const { page } = await openKitPage(browser.context);
    const bodies = [];
    await page.route("**/api/scan", (route) =>
      route.fulfill({
        contentType: "application/json",
        body: JSON.stringify({
          status: "success",
          samples: Array.from({ length: 350 }, (_, index) => ({ filepath: `/fake/${index}.wav`, filename: `${index}.wav`, category_heuristic: "Snare", note: "C", bpm: 0 })),
        }),
      }),
    );
    await page.route("**/api/generate", async (route) => {
      bodies.push(route.request().postData());
      await route.fulfill({ status: 500, contentType: "text/plain", body: "stopped by the test" });
    });
    await openGenerator(page);
    await page.getByRole("button", { name: "Library Selected ✓" }).click();
    await page.getByLabel("Folder path").fill("/fake");
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await page.getByRole("button", { name: "Scan Folder & Continue" }).click();
    await page.getByRole("button", { name: /Construct AI Kit/ }).click();
    await page.getByTestId("generation-error").waitFor();
    assert.equal(await page.getByTestId("generation-error").textContent(), "stopped by the test");
    const scanned = JSON.parse(bodies[0]);
    assert.deepEqual(Object.keys(scanned), [
      "folder_paths",
      "model_name",
      "base_url",
      "vibe",
      "n_pitch_mode_sample",
      "mpc_live3_features",
      "strict_mode",
      "include_melodic",
      "include_loops",
      "kit_type",
      "target_os",
      "kit_mode",
      "use_library",
      "pre_scanned_samples",
      "pad_preset_id",
      "curation_mode",
      "max_duration_sec",
      "articulations_enabled",
      "output_dir",
    ]);
    assert.equal(scanned.pre_scanned_samples.length, 200);
    assert.deepEqual(scanned.folder_paths, ["/fake"]);
    assert.equal(scanned.pad_preset_id, "mpc-standard");
    assert.equal(typeof scanned.output_dir, "string");
    assert.notEqual(scanned.output_dir, "");

    await page.getByRole("button", { name: "Start Over" }).click();
    await page.getByRole("button", { name: "Use Library" }).click();
    await page.getByRole("button", { name: "Continue with Library" }).click();
    await page.getByRole("button", { name: /Construct AI Kit/ }).click();
    await page.getByTestId("generation-error").waitFor();
    const fromLibrary = JSON.parse(bodies[1]);
    assert.deepEqual(fromLibrary.folder_paths, []);
    assert.equal("pre_scanned_samples" in fromLibrary, false);
    assert.equal(fromLibrary.use_library, true);
    await page.close();
  });

  test("failed generations show the page's texts", async () => {
    for (const [status, body, contentType, text] of [
      [413, "Payload Too Large", "text/plain", "Selected folder payload is too large. Please select a specific folder or use Sound Library mode."],
      [502, "Bad Gateway", "text/plain", "Backend engine temporarily unavailable (502 Bad Gateway). Please ensure the native engine is running."],
      [200, '{"error":"No audio samples found. Please scan a folder or add sounds to library."}', "application/json", "No audio samples found. Please scan a folder or add sounds to library."],
    ]) {
      const { page } = await openKitPage(browser.context);
      await page.route("**/api/generate", (route) => route.fulfill({ status, contentType, body }));
      await openGenerator(page);
      await page.getByRole("button", { name: "Continue with Library" }).click();
      await page.getByRole("button", { name: /Construct AI Kit/ }).click();
      await page.getByTestId("generation-error").waitFor();
      assert.equal(await page.getByTestId("generation-error").textContent(), text);
      if (status === 413) {
        await screenshot(page, "generator-error-1280x850");
        await page.setViewportSize({ width: 1024, height: 700 });
        await screenshot(page, "generator-error-1024x700");
      }
      await page.close();
    }
  });

  test("a generation still running after 600 s shows the time-out text", async () => {
    // The MIDI event stream is held open, so that no fallback polling runs through ten minutes of
    // fake time.
    const { page } = await openKitPage(browser.context, {
      init: async (target) => {
        await target.route("**/api/midi/events", () => undefined);
        await target.clock.install();
      },
    });
    await page.route("**/api/generate", () => undefined); // never answered
    await openGenerator(page);
    await page.getByRole("button", { name: "Continue with Library" }).click();
    await page.getByRole("button", { name: /Construct AI Kit/ }).click();
    await page.getByText("Choosing your drums").waitFor();
    await page.clock.runFor(599_000);
    assert.equal(await page.getByTestId("generation-error").count(), 0);
    await page.clock.runFor(2_000);
    await page.getByTestId("generation-error").waitFor();
    assert.equal(await page.getByTestId("generation-error").textContent(), "Generation timed out. The LLM may be overloaded — try again.");
    await page.close();
  });

  test("a generated kit: the engine's pad order, one fetch per file, kept over a reload, dropped after a restart", async () => {
    const { page, errors } = await openKitPage(browser.context);
    const plays = [];
    page.on("request", (request) => {
      if (request.url().includes("/api/play?")) plays.push(new URL(request.url()).searchParams.get("filepath"));
    });
    let answer;
    page.on("response", async (response) => {
      if (response.url().endsWith("/api/generate")) answer = await response.json();
    });
    await openGenerator(page);
    await page.getByRole("button", { name: "Continue with Library" }).click();
    await page.getByRole("button", { name: /Construct AI Kit/ }).click();
    await page.getByTestId("kit-pads").waitFor({ timeout: 60_000 });
    assert.equal(answer.status, "complete", JSON.stringify(answer).slice(0, 300));
    const enginePaths = answer.selected_samples.map((sample) => sample.filepath);
    assert.equal(enginePaths.length, 16);
    const stored = await page.evaluate(() => JSON.parse(sessionStorage.getItem("mpc_active_kit_session")));
    assert.deepEqual(stored.selected_samples.map((sample) => sample.filepath), enginePaths);
    assert.equal(stored.step, 3);
    // Pads on screen in the engine's order: pad N shows the Nth file.
    for (const pad of [1, 2, 16]) {
      assert.equal(await page.locator(`[data-pad="${pad}"]`).getAttribute("title"), enginePaths[pad - 1]);
    }
    while (plays.length < 16) await page.waitForTimeout(100);
    // Every pad's sound is decoded before the first strike.
    await page.waitForFunction(() => document.querySelectorAll('[data-pad][data-decoded="true"]').length === 16);
    for (const pad of [1, 1, 2, 5, 5, 5]) {
      await page.locator(`[data-pad="${pad}"]`).dispatchEvent("pointerdown", { clientX: 10, clientY: 10 });
    }
    await page.waitForTimeout(500);
    const counts = new Map();
    for (const path of plays) counts.set(path, (counts.get(path) ?? 0) + 1);
    assert.deepEqual([...counts.values()].filter((count) => count !== 1), []);
    assert.deepEqual([...counts.keys()].sort(), [...enginePaths].sort());
    await screenshot(page, "generator-step3-1280x850");
    await page.setViewportSize({ width: 1024, height: 700 });
    await screenshot(page, "generator-step3-1024x700");

    // A reload without an engine restart comes back to step 3 with the kit.
    await page.reload();
    await page.locator(".studio-sidebar").waitFor();
    await page.getByTestId("active-kit-banner").waitFor();
    assert.ok((await page.getByTestId("active-kit-banner").textContent()).startsWith(`Active Kit: ${answer.kit_name}`));
    assert.match(await page.getByTestId("active-kit-banner").textContent(), /16 pads • /);
    await screenshot(page, "start-active-kit-1024x700");
    await page.getByRole("button", { name: "Return to Active Kit →" }).click();
    await page.getByTestId("kit-pads").waitFor();
    assert.equal(await page.locator('[data-pad="1"]').getAttribute("title"), enginePaths[0]);
    assert.deepEqual(errors, []);

    // After an engine restart the stored kit is dropped.
    await engine.stop();
    engine = await startEngine();
    await addToLibrary(join(library, "drums"));
    await page.reload();
    await page.locator(".studio-sidebar").waitFor();
    await page.waitForFunction(() => sessionStorage.getItem("mpc_active_kit_session") === null);
    await page.waitForTimeout(300);
    assert.equal(await page.getByTestId("active-kit-banner").count(), 0);
    await page.close();
  });

  test("grooves: the built-ins in menu order, play and stop; imported grooves are offered after the settings close", async () => {
    const { page, errors } = await openKitPage(browser.context);
    // A MIDI file: division 0 (read at 480), running status, sysex, a note at tick 7,680 that
    // wraps to step 0, notes 20 and 81.
    const midi = Buffer.from([
      0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0,
      0x4d, 0x54, 0x72, 0x6b, 0, 0, 0, 24,
      0, 0xf0, 0x03, 0x7e, 0x01, 0xf7,
      0, 0x99, 36, 100,
      0x78, 38, 127,
      0x78, 20, 90,
      0xba, 0x10, 81, 64,
      0, 0xff, 0x2f, 0,
    ]);
    const json = Buffer.from(JSON.stringify({ bpm: 100, events: [{ step: 0, padIndex: 0, velocity: 1 }, { step: 99, padIndex: 0, velocity: 1 }, { step: 4, padIndex: 1, velocity: 40 }] }));
    await page.getByRole("button", { name: "Studio settings" }).click();
    const uploader = page.getByTestId("groove-uploader");
    await uploader.getByText("Secret Groove Vault: Custom 4-Bar & 8-Bar Pattern Uploader").click();
    await uploader.getByPlaceholder("e.g. My Signature Bounce").fill("Crafted Bounce");
    await uploader.getByLabel("Choose .MID or .JSON Pattern").setInputFiles({ name: "crafted.mid", mimeType: "audio/midi", buffer: midi });
    await uploader.getByTestId("groove-upload-success").waitFor();
    assert.equal(await uploader.getByTestId("groove-upload-success").textContent(), 'Successfully loaded "Crafted Bounce" (4 Bars, 4 drum hits) into Beat Player!');
    await uploader.getByLabel("Choose .MID or .JSON Pattern").setInputFiles({ name: "Late Night.json", mimeType: "application/json", buffer: json });
    await page.waitForFunction(() => /Late Night/.test(document.querySelector('[data-testid="groove-upload-success"]')?.textContent ?? ""));
    assert.equal(await uploader.getByTestId("groove-upload-success").textContent(), 'Successfully loaded "Late Night" (4 Bars, 2 drum hits) into Beat Player!');
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("mpc_custom_uploaded_grooves_v1")));
    assert.deepEqual(stored[1].events.map((event) => [event.step, event.padIndex]), [[0, 0], [1, 1], [2, 0], [0, 13]]);
    assert.deepEqual(stored[0].events, [{ step: 0, padIndex: 0, velocity: 1 }, { step: 4, padIndex: 1, velocity: 1 }]);
    assert.match(await uploader.textContent(), /Your Saved Custom Grooves \(2\)/);
    await uploader.getByTestId("custom-grooves").scrollIntoViewIfNeeded();
    await screenshot(page, "groove-uploader-1280x850");
    await page.setViewportSize({ width: 1024, height: 700 });
    await screenshot(page, "groove-uploader-1024x700");
    await page.setViewportSize({ width: 1280, height: 850 });

    // Closing the settings creates the views anew: the generator's player lists the grooves.
    await page.locator(".studio-sidebar nav button", { hasText: "Make a kit" }).click();
    await openGenerator(page);
    await page.getByRole("button", { name: "Continue with Library" }).click();
    await page.getByRole("button", { name: /Construct AI Kit/ }).click();
    await page.getByTestId("kit-pads").waitFor({ timeout: 60_000 });
    const player = page.getByTestId("groove-player");
    assert.equal(await player.getByTestId("groove-status").textContent(), "Preview your kit with an embedded groove.");
    await player.getByRole("button", { name: /Pattern Groove/ }).click();
    assert.deepEqual(await player.getByRole("menuitem").locator("span > span:first-child").allTextContents(), [
      "Classic Boom Bap",
      "Modern Trap / 808",
      "UK / NY Drill Bounce",
      "Afrobeat / Amapiano Groove",
      "Classic House / 4-on-Floor",
      "Neo-Soul / Laid-Back R&B",
      "Lo-Fi Chill Hop",
      "Pop / Club",
      "Reggaeton / Dembow",
      "UK Garage / 2-Step",
      "Amapiano / Log Drum",
      "Late Night",
      "Crafted Bounce",
    ]);
    await screenshot(page, "groove-menu-1280x850");
    await player.getByRole("menuitem", { name: /Modern Trap/ }).click();
    assert.equal(await player.getByTestId("groove-bpm").textContent(), "140 BPM");
    await player.getByRole("button", { name: "Play groove" }).click();
    await page.waitForFunction(() => /^Looping/.test(document.querySelector('[data-testid="groove-status"]')?.textContent ?? ""));
    assert.equal(await player.getByTestId("groove-status").textContent(), "Looping · regenerate a pad to hear its replacement. Press Stop to finish.");
    await player.getByRole("button", { name: "Increase 1 BPM" }).click();
    assert.equal(await player.getByTestId("groove-bpm").textContent(), "141 BPM");
    await screenshot(page, "groove-playing-1280x850");
    await page.setViewportSize({ width: 1024, height: 700 });
    await player.scrollIntoViewIfNeeded();
    await screenshot(page, "groove-playing-1024x700");
    await player.getByRole("button", { name: "Stop groove" }).click();
    assert.equal(await player.getByTestId("groove-status").textContent(), "Preview your kit with an embedded groove.");
    // A key strikes the generator's pad 1 as well as lighting the bars.
    await page.keyboard.press("KeyZ");
    await page.waitForFunction(() => document.querySelector('[data-pad="1"] [data-zone="LL"]')?.getAttribute("data-flash") === "true");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("layouts: the engine's list wins and a stored layout it lacks is posted to it", async () => {
    const stored = {
      id: "user-preset-111",
      name: "Stored Only",
      platform: "custom",
      description: "kept by the page",
      is_builtin: false,
      slots: (await engineJson("/api/pad-presets")).presets[0].slots,
    };
    const { page } = await openKitPage(browser.context, {
      init: (target) =>
        target.addInitScript((preset) => {
          localStorage.setItem("mpc_pad_topography_presets_v1", JSON.stringify([preset, { ...preset, id: "mpc-standard", name: "Local copy" }]));
        }, stored),
    });
    await page.waitForFunction(async () => {
      const reply = await fetch("http://127.0.0.1:8001/api/pad-presets");
      return (await reply.json()).presets.some((preset) => preset.id === "user-preset-111");
    });
    const list = await engineJson("/api/pad-presets");
    assert.equal(list.presets.find((preset) => preset.id === "user-preset-111").name, "Stored Only");
    await page.getByRole("button", { name: "Edit Layout" }).waitFor();
    assert.equal(await page.getByTestId("start-active-layout").textContent(), "MPC Standalone Standard"); // the engine's name wins
    await page.close();
  });

  test("the studio forks, saves, activates and deletes through the engine", async () => {
    const { page, errors } = await openKitPage(browser.context);
    await page.getByRole("button", { name: "Customize (64-Cell)" }).click();
    const studio = page.getByRole("dialog", { name: /Pad Topography Preset Studio/ });
    await studio.waitFor();
    await screenshot(page, "studio-1280x850");
    await page.keyboard.press("Escape");
    await page.setViewportSize({ width: 1024, height: 700 });
    await page.getByRole("button", { name: "Customize (64-Cell)" }).click();
    await screenshot(page, "studio-1024x700");
    await studio.getByRole("button", { name: "16-Pad", exact: true }).click();
    await screenshot(page, "studio-16pad-1024x700");
    await studio.getByRole("button", { name: "64-Cell", exact: true }).click();
    await page.keyboard.press("Escape");
    await page.setViewportSize({ width: 1280, height: 850 });
    await page.getByRole("button", { name: "Customize (64-Cell)" }).click();
    assert.equal(await studio.getByTestId("studio-preset-kind").textContent(), "⚡ Built-in Template (Edits auto-fork to Custom)");
    await studio.locator('[data-cell="1-2"]').click();
    await studio.getByRole("button", { name: "Closed Hat" }).click();
    assert.equal(await studio.getByTestId("studio-status").textContent(), "✓ Assigned Hihat to Pad 1 → Cell L2!");
    const name = await studio.getByLabel("Preset name").inputValue();
    assert.match(name, /^(MPC Standalone Standard|Hardware Pad Standard) \(Custom\)$/);
    assert.equal(await studio.getByTestId("studio-preset-kind").textContent(), "✓ Custom User Layout (Fully Editable)");
    await studio.getByRole("button", { name: "Save 64-Cell Layout" }).click();
    await studio.getByTestId("studio-status").filter({ hasText: /^Saved preset|^Failed/ }).waitFor();
    assert.equal(await studio.getByTestId("studio-status").textContent(), `Saved preset "${name}" successfully!`);
    const saved = (await engineJson("/api/pad-presets")).presets.find((preset) => preset.name === name);
    assert.ok(saved, "the engine lists the saved preset");
    assert.match(saved.id, /^user-preset-\d+$/);
    assert.equal(saved.slots[0].layers[1].category, "Hihat");

    await studio.getByTestId("studio-preset-list").getByRole("button", { name: new RegExp(name.replace(/[()]/g, "\\$&")) }).click();
    await studio.getByRole("button", { name: "Set as Active Default" }).click();
    await studio.getByText(`"${name}" is now the active default pad layout!`).waitFor();
    assert.equal((await engineJson("/api/pad-presets")).active_id, saved.id);

    // An odd id is deleted exactly, never its look-alike.
    for (const id of ["odd id?x", "odd id"]) {
      const preset = { ...saved, id, name: `Odd ${id}` };
      await page.evaluate((value) => {
        const list = JSON.parse(localStorage.getItem("mpc_pad_topography_presets_v1") ?? "[]");
        localStorage.setItem("mpc_pad_topography_presets_v1", JSON.stringify([...list, value]));
      }, preset);
      await fetch(`${ENGINE_URL}/api/pad-presets`, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(preset) });
    }
    await studio.getByRole("button", { name: "Close", exact: true }).click();
    await page.getByRole("button", { name: "Edit Layout" }).click();
    await studio.getByTestId("studio-preset-list").getByRole("button", { name: /Odd odd id\?x/ }).click();
    await studio.getByRole("button", { name: "Delete" }).click();
    await page.getByRole("button", { name: "Delete preset" }).click();
    await studio.getByText("Preset deleted.").waitFor();
    const ids = (await engineJson("/api/pad-presets")).presets.map((preset) => preset.id);
    assert.equal(ids.includes("odd id?x"), false);
    assert.equal(ids.includes("odd id"), true);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("the hats and shakers macro saves a layout with a shaker on pad 7", async () => {
    const { page, errors } = await openKitPage(browser.context);
    await page.getByRole("button", { name: "Customize (64-Cell)" }).click();
    const studio = page.getByRole("dialog", { name: /Pad Topography Preset Studio/ });
    await studio.getByRole("button", { name: "⚡ Cluster Hats & Shakers (P5-P8)" }).click();
    assert.equal(await studio.getByTestId("studio-status").textContent(), "⚡ Clustered Closed Hat (P5), Open Hat (P6), Shaker (P7), and Conga (P8) in Row 2!");
    const name = await studio.getByLabel("Preset name").inputValue();
    await studio.getByRole("button", { name: "Save 64-Cell Layout" }).click();
    await studio.getByTestId("studio-status").filter({ hasText: /^Saved preset|^Failed/ }).waitFor();
    const saved = (await engineJson("/api/pad-presets")).presets.find((preset) => preset.name === name);
    assert.ok(saved, "the engine lists the saved preset");
    const row = (slot) => [slot.category, slot.role, slot.keyword_hint, slot.gm_note, slot.mute_group];
    assert.deepEqual(saved.slots.slice(4, 8).map(row), [
      ["Hihat", "Closed Hi-Hat", "closed", 42, 1],
      ["Hihat", "Open Hi-Hat", "open", 46, 1],
      ["Shaker", "Shaker / Tambourine", "shaker", 70, 0],
      ["Percussion", "Conga / Bongo", "conga", 64, 0],
    ]);
    assert.deepEqual(saved.slots[6].layers.map((layer) => layer.category), ["Shaker", "Shaker", "Shaker", "Shaker"]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("the generator's layout selector activates a preset on the engine", async () => {
    const { page } = await openKitPage(browser.context);
    await openGenerator(page);
    await page.getByRole("button", { name: "Continue with Library" }).click();
    await page.getByRole("button", { name: /Construct AI Kit/ }).click();
    await page.getByTestId("kit-pads").waitFor({ timeout: 60_000 });
    await page.getByTestId("preset-selector").getByRole("button", { expanded: false }).first().click();
    await page.getByRole("menuitem", { name: /FL Studio/ }).click();
    await page.waitForFunction(async () => (await (await fetch("http://127.0.0.1:8001/api/pad-presets")).json()).active_id === "fl-fpc-standard");
    assert.match(await page.getByTestId("preset-selector-name").textContent(), /FL Studio/);
    await page.close();
  });
});
