// The terms gate in a real browser with a fresh profile: the agreement must be read to the end,
// ticked and accepted once; the acceptance is remembered and a new version asks again.
import { after, before, beforeEach, test } from "node:test";
import assert from "node:assert/strict";
import { EULA_STORAGE_KEY, EULA_VERSION, PAGE_URL, launchBrowser, openPage, screenshot, startPreview } from "./harness.mjs";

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

// Every test starts without a stored acceptance (the profile keeps storage between pages).
beforeEach(async () => {
  const page = await browser.context.newPage();
  await page.goto(PAGE_URL);
  await page.evaluate(() => localStorage.clear());
  await page.close();
});

const gate = (page) => page.getByRole("dialog", { name: "End User License Agreement and Terms of Service" });
const checkbox = (page) => page.getByRole("checkbox", { name: /I have read and agree/ });
const agreeButton = (page) => page.getByRole("button", { name: "Agree and continue" });

test("the agreement is read to the end, ticked, accepted once and not shown again", async () => {
  const { page, errors } = await openPage(browser.context, { acceptTerms: false });
  await gate(page).waitFor();
  assert.equal(await page.locator(".studio-sidebar").count(), 0);
  const box = page.getByLabel("Agreement text");
  const sizes = await box.evaluate((element) => ({ scroll: element.scrollHeight, client: element.clientHeight }));
  assert.ok(sizes.scroll > sizes.client + 8, "the text needs scrolling at 1280x850");
  assert.equal(await checkbox(page).isDisabled(), true);
  assert.equal(await agreeButton(page).isDisabled(), true);
  await page.getByText("Scroll down to continue").waitFor();
  await screenshot(page, "terms-1280x850");

  await box.evaluate((element) => element.scrollTo(0, element.scrollHeight));
  await page.getByText("You've reached the end. You can now tick the box below to agree.").waitFor();
  assert.equal(await checkbox(page).isDisabled(), false);
  assert.equal(await agreeButton(page).isDisabled(), true);
  await page.getByText("Tick the box to continue.").waitFor();
  await screenshot(page, "terms-end-1280x850");

  await checkbox(page).check();
  assert.equal(await agreeButton(page).isDisabled(), false);
  const before = Date.now();
  await agreeButton(page).click();
  await page.locator(".studio-sidebar").waitFor();
  assert.equal(await gate(page).count(), 0);

  const stored = JSON.parse(await page.evaluate((key) => localStorage.getItem(key), EULA_STORAGE_KEY));
  assert.deepEqual(Object.keys(stored), ["version", "acceptedAt"]);
  assert.equal(stored.version, EULA_VERSION);
  assert.match(stored.acceptedAt, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
  assert.ok(Date.parse(stored.acceptedAt) >= before - 1_000);

  await page.reload();
  await page.locator(".studio-sidebar").waitFor();
  assert.equal(await gate(page).count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test("an acceptance of an older version, or a damaged one, shows the agreement again", async () => {
  for (const stored of [JSON.stringify({ version: "2025-01-01", acceptedAt: "2025-01-02T00:00:00.000Z" }), "accepted"]) {
    const page = await browser.context.newPage();
    await page.goto(PAGE_URL);
    await page.evaluate(([key, value]) => localStorage.setItem(key, value), [EULA_STORAGE_KEY, stored]);
    await page.reload();
    await gate(page).waitFor();
    assert.equal(await page.locator(".studio-sidebar").count(), 0);
    await page.close();
  }
});

test("notices raised while the agreement shows lie beneath it", async () => {
  const { page } = await openPage(browser.context, { acceptTerms: false });
  await gate(page).waitFor();
  // Nothing answers on the engine's port in this test's network, or it answers an unknown route;
  // either way a notice is raised.
  await page.evaluate(() => fetch("http://127.0.0.1:8001/api/no-such-route").catch(() => undefined));
  const alert = page.getByRole("alert");
  await alert.waitFor({ state: "attached" });
  const onTop = await alert.evaluate((element) => {
    const box = element.getBoundingClientRect();
    const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return top?.closest("[data-testid='terms-gate']") !== null;
  });
  assert.equal(onTop, true);
  await page.close();
});
