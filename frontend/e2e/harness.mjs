// The browser-test harness: the built page served by `vite preview` on port 5173 (an origin the
// engine accepts), Debian's Chromium driven through playwright-core, and the real engine binary
// named by TESSALOOM_BINARY, run with a temporary HOME and working folder. Page tests of every
// area use these helpers.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import net from "node:net";
import { chromium } from "playwright-core";

export const FRONTEND_DIR = resolve(dirname(fileURLToPath(import.meta.url)), "..");
export const PAGE_URL = "http://127.0.0.1:5173/";
export const ENGINE_URL = "http://127.0.0.1:8001";
export const CHROMIUM = process.env.TESSALOOM_CHROMIUM ?? "/usr/bin/chromium";

const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// The engine's JSON answer to a request (the status is the caller's to check, where it matters).
export async function engineJson(path, init) {
  const reply = await fetch(`${ENGINE_URL}${path}`, init);
  return reply.json();
}

export const postJson = (path, body) =>
  engineJson(path, { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(body) });

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

function temporaryFolder(prefix) {
  return mkdtempSync(join(tmpdir(), prefix));
}

// Starts a process in its own process group so that stopping it also stops what it started
// (xvfb-run's X server, the engine's helpers).
function startProcess(command, args, options) {
  const child = spawn(command, args, { ...options, detached: true, stdio: ["ignore", "pipe", "pipe"] });
  const output = [];
  const keep = (chunk) => {
    output.push(chunk.toString());
    if (output.length > 200) output.shift();
  };
  child.stdout.on("data", keep);
  child.stderr.on("data", keep);
  let exited = false;
  const exit = new Promise((done) => child.on("exit", (code, signal) => { exited = true; done({ code, signal }); }));
  return {
    child,
    output: () => output.join(""),
    exited: () => exited,
    exit,
    async stop() {
      if (exited) return;
      try {
        process.kill(-child.pid, "SIGTERM");
      } catch {
        return;
      }
      const stopped = await Promise.race([exit.then(() => true), sleep(5_000).then(() => false)]);
      if (!stopped) {
        try {
          process.kill(-child.pid, "SIGKILL");
        } catch {
          // Already gone.
        }
        await exit;
      }
    },
  };
}

export function portIsFree(port, host = "127.0.0.1") {
  return new Promise((done) => {
    const socket = net.connect({ port, host });
    socket.once("connect", () => {
      socket.destroy();
      done(false);
    });
    socket.once("error", () => done(true));
  });
}

async function waitFor(what, check, timeoutMs, process) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  while (Date.now() < deadline) {
    if (process?.exited()) throw new Error(`${what}: the process ended early.\n${process.output()}`);
    try {
      if (await check()) return;
    } catch (error) {
      lastError = error;
    }
    await sleep(150);
  }
  throw new Error(`${what} did not come up within ${timeoutMs} ms (${lastError ?? "no answer"}).\n${process?.output() ?? ""}`);
}

export async function startPreview() {
  if (!existsSync(join(FRONTEND_DIR, "dist", "index.html"))) {
    throw new Error("frontend/dist is missing: run `npm run build` first");
  }
  if (!(await portIsFree(5173))) throw new Error("port 5173 is already in use");
  const vite = join(FRONTEND_DIR, "node_modules", ".bin", "vite");
  const preview = startProcess(vite, ["preview", "--port", "5173", "--strictPort", "--host", "127.0.0.1"], {
    cwd: FRONTEND_DIR,
    env: process.env,
  });
  await waitFor("vite preview", async () => (await fetch(PAGE_URL)).ok, 20_000, preview);
  return preview;
}

export function engineBinary() {
  const binary = process.env.TESSALOOM_BINARY;
  return binary && existsSync(binary) ? binary : undefined;
}

// The engine in a temporary HOME and working folder (its "./data" rule and the hand-off folder
// would otherwise touch the real ones), under a virtual display when there is none.
export async function startEngine() {
  const binary = engineBinary();
  if (!binary) throw new Error("TESSALOOM_BINARY does not name the engine binary");
  if (!(await portIsFree(8001))) throw new Error("port 8001 is already in use: another engine is running");
  const home = temporaryFolder("tessaloom-e2e-home-");
  const work = temporaryFolder("tessaloom-e2e-work-");
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, ".local", "share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_CONFIG_HOME: join(home, ".config"),
  };
  const [command, args] = process.env.DISPLAY ? [binary, []] : ["xvfb-run", ["-a", binary]];
  const engine = startProcess(command, args, { cwd: work, env });
  try {
    await waitFor(
      "the engine",
      async () => {
        const reply = await fetch(`${ENGINE_URL}/`);
        return reply.ok && (await reply.json()).status === "ok";
      },
      30_000,
      engine,
    );
  } catch (error) {
    await engine.stop();
    rmSync(home, { recursive: true, force: true });
    rmSync(work, { recursive: true, force: true });
    throw error;
  }
  return {
    ...engine,
    home,
    async stop() {
      await engine.stop();
      rmSync(home, { recursive: true, force: true });
      rmSync(work, { recursive: true, force: true });
    },
  };
}

export async function launchBrowser() {
  const profile = temporaryFolder("tessaloom-e2e-chromium-");
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: { width: 1280, height: 850 },
  });
  return {
    context,
    async close() {
      await context.close().catch(() => undefined);
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The agreement's version and storage key as the page keeps them (frontend/src/frame/terms.ts).
export const EULA_STORAGE_KEY = "tsl_eula_acceptance";
export const EULA_VERSION = "2026-10-29";

// Stores an acceptance of the current agreement before every load of the page, so that tests of
// the application shell do not meet the agreement screen.
export async function acceptTermsBeforeLoad(page) {
  await page.addInitScript(
    ([key, version]) => {
      try {
        localStorage.setItem(key, JSON.stringify({ version, acceptedAt: new Date().toISOString() }));
      } catch {
        // A page without storage simply shows the agreement.
      }
    },
    [EULA_STORAGE_KEY, EULA_VERSION],
  );
}

// Marks the first-run pad setup as done before every load, so that its dialog does not cover
// the views under test (the start view opens it on a first run).
export async function finishPadSetupBeforeLoad(page) {
  await page.addInitScript(() => {
    try {
      localStorage.setItem("mpc_pad_topography_onboarded_v1", "true");
    } catch {
      // A page without storage shows the dialog.
    }
  });
}

// A fresh page with its script errors collected, so that a test can say none happened. Unless
// asked otherwise the terms are accepted and the pad setup finished first, and the call waits
// for the application shell.
export async function openPage(context, { width = 1280, height = 850, acceptTerms = true, padSetupDone = true } = {}) {
  const page = await context.newPage();
  await page.setViewportSize({ width, height });
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  if (acceptTerms) await acceptTermsBeforeLoad(page);
  if (padSetupDone) await finishPadSetupBeforeLoad(page);
  await page.goto(PAGE_URL);
  if (acceptTerms) await page.locator(".studio-sidebar").waitFor();
  return { page, errors };
}

// Screenshots for a person to look at, only when asked for (never kept in the repository).
export async function screenshot(page, name) {
  const folder = process.env.TESSALOOM_E2E_SCREENSHOTS;
  if (!folder) return;
  await page.screenshot({ path: join(folder, `${name}.png`), fullPage: false });
}

// ---- Layout checks at a window size ----

// Once the masthead has slid away, only its reveal pill stays on top of the page.
export async function waitForMastheadHidden(page) {
  await page.locator(".studio-app.masthead-hidden").waitFor({ timeout: 10_000 });
  await page.waitForTimeout(600); // its slide
}

// What of the workspace the frame's floating parts (the masthead's reveal pill) lie on, at every
// scroll position of the page from top to bottom: with the pill made invisible for a moment,
// points across its box must show the frame's own bars, never the workspace. Each entry: the
// element found there (its text or tag) and the scroll position.
export async function coveredControls(page) {
  return page.evaluate(async () => {
    const found = [];
    const step = Math.max(40, Math.floor(window.innerHeight / 4));
    const bottom = document.documentElement.scrollHeight - window.innerHeight;
    for (let y = 0; ; y = Math.min(bottom, y + step)) {
      window.scrollTo(0, y);
      await new Promise((done) => requestAnimationFrame(() => done()));
      for (const layer of document.querySelectorAll(".masthead-reveal-pill")) {
        const over = layer.getBoundingClientRect();
        if (over.width === 0) continue;
        layer.style.visibility = "hidden";
        for (let column = 0; column <= 4; column += 1) {
          for (let row = 0; row <= 2; row += 1) {
            const x = over.left + 1 + ((over.width - 2) * column) / 4;
            const at = over.top + 1 + ((over.height - 2) * row) / 2;
            const under = document.elementFromPoint(x, at);
            if (under && under.closest(".studio-workspace")) {
              found.push(`${(under.textContent || under.getAttribute("aria-label") || under.tagName).trim().slice(0, 40)} @${y}`);
            }
          }
        }
        layer.style.visibility = "";
      }
      if (y >= bottom) break;
    }
    window.scrollTo(0, 0);
    return [...new Set(found)];
  });
}

// Texts inside `selector` wider than their box (cut off) where the box does not scroll or end
// in an ellipsis on purpose.
export async function clippedTexts(page, selector) {
  return page.evaluate((root) => {
    const found = [];
    for (const element of document.querySelectorAll(`${root}, ${root} *`)) {
      if (!(element instanceof HTMLElement) || element.offsetParent === null) continue;
      const style = getComputedStyle(element);
      if (style.textOverflow === "ellipsis" || style.overflowX === "auto" || style.overflowX === "scroll") continue;
      const ownText = [...element.childNodes].some((node) => node.nodeType === 3 && node.textContent.trim() !== "");
      if (ownText && element.scrollWidth > element.clientWidth + 1) found.push(element.textContent.trim().slice(0, 60));
    }
    return found;
  }, selector);
}

// The scriptable stand-in for a language-model server, built beside the engine
// (tessaloom_fake_llm_server). It never takes 1234 or 11434, so the page's own start-up search
// does not find it; tests type its address into the settings.
export function fakeLlmServerBinary() {
  const named = process.env.TESSALOOM_FAKE_LLM_SERVER;
  if (named) return existsSync(named) ? named : undefined;
  const engine = engineBinary();
  if (!engine) return undefined;
  const sibling = join(dirname(engine), "tessaloom_fake_llm_server");
  return existsSync(sibling) ? sibling : undefined;
}

export async function startFakeLlmServer(args = []) {
  const binary = fakeLlmServerBinary();
  if (!binary) throw new Error("tessaloom_fake_llm_server was not found beside the engine binary");
  const server = startProcess(binary, args, { env: process.env });
  // The first line on standard output is {"port":N,"base_url":"..."}.
  let address;
  await waitFor(
    "the fake language-model server",
    async () => {
      const line = server.output().split("\n").find((text) => text.startsWith("{"));
      if (!line) return false;
      address = JSON.parse(line);
      return true;
    },
    10_000,
    server,
  );
  const control = async (path, body) => {
    const text = body === undefined ? "" : JSON.stringify(body);
    const reply = await fetch(`${address.base_url}${path}`, {
      method: "POST",
      headers: { "content-type": "application/json", "content-length": String(Buffer.byteLength(text)) },
      body: text,
    });
    if (!reply.ok) throw new Error(`fake server control ${path} answered ${reply.status}: ${await reply.text()}`);
  };
  return {
    ...server,
    port: address.port,
    baseUrl: address.base_url,
    // {"method","path","status","body",...} or a list of them (see tests/support/fake_llm_server.h).
    script: (reply) => control("/__fake/reply", reply),
    reset: () => control("/__fake/reset", {}),
  };
}
