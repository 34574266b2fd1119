// The web console in a real browser: Debian's chromium, driven by playwright-core, against
// the gateway on test readers (velmora_gateway_test_server, the same Serve() as `velmora
// serve`). Environment: VELMORA_TEST_SERVER (the server), VELMORA_ARTIFACTS (screenshots and
// figures go there), CHROMIUM (else chromium on PATH).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

const serverPath = process.env.VELMORA_TEST_SERVER;
const artifacts = process.env.VELMORA_ARTIFACTS || join(tmpdir(), "velmora-console-artifacts");
mkdirSync(artifacts, { recursive: true });

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch (_) { /* next */ }
  }
  return null;
}

// Starts the test server (or `program`); resolves with its URL (its first line) and its stdin.
function startServer(args = [], program = serverPath) {
  const child = spawn(program, args, { stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the server printed no address in 10 s")), 10000);
    child.once("exit", (code) => reject(new Error(`the server ended with ${code}`)));
    lines.once("line", (url) => {
      clearTimeout(timer);
      resolve({ url: url.trim(), child, send: (line) => child.stdin.write(`${line}\n`) });
    });
  });
}
function stopServer(server) {
  if (!server) return Promise.resolve();
  return new Promise((resolve) => {
    server.child.once("exit", resolve);
    server.child.stdin.end();
    server.child.kill("SIGINT");  // velmora serve stops on it; the test server at end of input
    setTimeout(() => server.child.kill("SIGKILL"), 5000).unref();
  });
}

const executablePath = findChromium();
let browser;
let profile;
let server;
const consoleErrors = [];
const figures = {};

before(async () => {
  assert.ok(serverPath, "VELMORA_TEST_SERVER names the test server");
  assert.ok(executablePath, "chromium is on PATH (scripts/install-deps.sh web)");
  profile = mkdtempSync(join(tmpdir(), "velmora-chromium-"));
  const root = process.getuid?.() === 0;
  browser = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    chromiumSandbox: !root,  // without the sandbox only where chromium cannot run with it
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
    viewport: { width: 1366, height: 860 },
  });
  server = await startServer();
});

after(async () => {
  await browser?.close();
  await stopServer(server);
  if (profile) rmSync(profile, { recursive: true, force: true });
  writeFileSync(join(artifacts, "figures.json"), JSON.stringify(figures, null, 2));
});

async function openPage(url, viewport) {
  const page = await browser.newPage();
  if (viewport) await page.setViewportSize(viewport);
  page.on("console", (message) => {
    if (message.type() === "error") consoleErrors.push(`${page.url()}: ${message.text()}`);
  });
  page.on("pageerror", (error) => consoleErrors.push(`${page.url()}: ${error.message}`));
  return page;
}

const DOOR = ["E2003412013050001000A001", "E2003412013050001000A002", "E2003412013050001000A003",
              "E2003412013050001000A004"];
const ALL = new Set([...DOOR, "E2003412013050001000B001", "E2003412013050001000B002", "3034257BF400B7800004CB2F"]);

test("the tag table fills with the field's tags within 2 s and the first render is timed", async () => {
  const page = await openPage(server.url);
  const started = Date.now();
  await page.goto(server.url);
  await page.waitForFunction((n) => document.querySelectorAll("#tags tbody tr").length >= n, ALL.size, { timeout: 2000 });
  figures.table_filled_ms = Date.now() - started;
  const epcs = await page.$$eval("#tags tbody tr", (rows) => rows.map((row) => row.dataset.epc));
  assert.deepEqual(new Set(epcs), ALL);
  figures.first_render_ms = await page.evaluate(() => performance.getEntriesByName("velmora-first-render")[0].startTime);
  assert.ok(figures.first_render_ms < 1000, `first render after ${figures.first_render_ms} ms`);
  await page.waitForFunction(() => document.querySelectorAll(".pill.connected").length === 2, null, { timeout: 3000 });
  // Sorting by EPC, then a filter.
  await page.click('th[data-key="epc"]');
  const sorted = await page.$$eval("#tags tbody tr", (rows) => rows.map((row) => row.dataset.epc));
  assert.deepEqual(sorted, [...sorted].sort());
  await page.fill("#filter", "b00");
  assert.equal(await page.locator("#tags tbody tr").count(), 2);
  await page.fill("#filter", "");
  await page.waitForTimeout(2200);  // two points of the reads-per-second chart
  await page.screenshot({ path: join(artifacts, "console-laptop.png") });
  await page.close();
});

test("a tag that leaves the field is shown gone", async () => {
  const page = await openPage(server.url);
  await page.goto(server.url);
  const row = page.locator('#tags tbody tr[data-epc="E2003412013050001000A003"]');
  await row.waitFor({ timeout: 2000 });
  server.send("remove dock-door E2003412013050001000A003");
  await page.waitForFunction(() => {
    const tr = document.querySelector('#tags tbody tr[data-epc="E2003412013050001000A003"]');
    return tr && tr.classList.contains("gone");
  }, null, { timeout: 4000 });
  assert.equal(await row.locator(".state").textContent(), "gone");
  await page.uncheck("#show-gone");
  assert.equal(await row.count(), 0);
  server.send("place dock-door E2003412013050001000A003");
  await page.close();
});

test("the identity column, the identity filters, and the tag panel's decoded fields, TID maker and Digital Link", async () => {
  const page = await openPage(server.url);
  await page.goto(server.url);
  await page.waitForFunction((n) => document.querySelectorAll("#tags tbody tr").length >= n, ALL.size, { timeout: 2000 });
  const sgtin = '#tags tbody tr[data-epc="3034257BF400B7800004CB2F"]';
  assert.equal(await page.textContent(`${sgtin} td.identity`), "GTIN 00614141007349 · 314159");
  assert.equal(await page.textContent('#tags tbody tr[data-epc="E2003412013050001000A001"] td.identity'), "");
  for (const [filter, rows] of [["gtin:00614141007349", 1], ["prefix:0614141", 1], ["scheme:sgtin", 1],
                                ["scheme:sgtin-96", 1], ["scheme:sscc", 0], ["urn:epc:id:sgtin:0614141.", 1],
                                ["urn:epc:id:sscc:", 0], ["314159", 1]]) {
    await page.fill("#filter", filter);
    assert.equal(await page.locator("#tags tbody tr").count(), rows, filter);
  }
  await page.fill("#filter", "");
  await page.click(sgtin);
  await page.waitForSelector("#tag-panel:not([hidden])");
  const fields = await page.textContent("#tag-identity");
  for (const text of ["sgtin-96", "0614141", "000734", "314159", "00614141007349", "urn:epc:id:sgtin:0614141.000734.314159",
                      "urn:epc:tag:sgtin-96:", "(01)00614141007349(21)314159"]) {
    assert.ok(fields.includes(text), `${text} in ${fields}`);
  }
  assert.equal(await page.getAttribute("#tag-identity a", "href"), "https://id.gs1.org/01/00614141007349/21/314159");
  await page.click("#read-tid");
  await page.waitForFunction(() => document.querySelector("#tid-identity").textContent.length > 0);
  assert.equal(await page.textContent("#tid-identity"), "Impinj (mask designer 0x001), model 0x100, serial 123456783034");
  await page.screenshot({ path: join(artifacts, "console-tag-identity.png") });
  await page.close();
});

test("a User write through the tag panel reads back, and a kill waits for confirmation", async () => {
  const page = await openPage(server.url);
  await page.goto(server.url);
  await page.click('#tags tbody tr[data-epc="E2003412013050001000A001"]');
  await page.waitForSelector("#tag-panel:not([hidden])");
  await page.fill("#write-data", "CAFE 0042 BEEF");
  await page.click("#write-user");
  await page.waitForFunction(() => document.querySelector("#toast").textContent === "User memory written");
  await page.fill("#read-words", "3");
  await page.click("#read-user");
  await page.waitForFunction(() => document.querySelector("#read-result").textContent.startsWith("USER:"));
  assert.equal(await page.textContent("#read-result"), "USER: CAFE 0042 BEEF");
  await page.click("#read-tid");
  await page.waitForFunction(() => document.querySelector("#read-result").textContent.startsWith("TID:"));
  await page.screenshot({ path: join(artifacts, "console-tag-panel.png") });

  await page.fill("#kill-password", "11223344");
  await page.click("#kill-go");
  await page.waitForSelector("#confirm-dialog[open]");
  await page.screenshot({ path: join(artifacts, "console-kill-confirm.png") });
  await page.click("#confirm-cancel");
  assert.equal(await page.locator("#confirm-dialog[open]").count(), 0);
  assert.equal(await page.locator('#tags tbody tr[data-epc="E2003412013050001000A001"].present').count(), 1);
  await page.close();
});

test("the reader settings and the frame trace", async () => {
  const page = await openPage(server.url);
  await page.goto(server.url);
  await page.click('.reader[data-reader="shelf-3"] button:has-text("Settings")');
  await page.waitForSelector("#settings-panel:not([hidden])");
  await page.fill("#set-power", "21");
  await page.click("#settings-save");
  await page.waitForFunction(() => document.querySelector("#toast").textContent === "shelf-3: settings saved");
  assert.equal(await page.inputValue("#set-power"), "21");
  await page.click("#settings-panel [data-close]");
  await page.selectOption("#trace-reader", "dock-door");
  await page.click("#trace-toggle");
  await page.waitForFunction(() => document.querySelectorAll("#trace .frame").length >= 4, null, { timeout: 3000 });
  assert.match(await page.textContent("#trace .frame"), /→ 04 00 01/);
  await page.click("#trace-toggle");
  await page.close();
});

test("at a phone's width the console keeps table and readers usable", async () => {
  const page = await openPage(server.url, { width: 390, height: 844 });
  await page.goto(server.url);
  await page.waitForFunction((n) => document.querySelectorAll("#tags tbody tr").length >= n, ALL.size, { timeout: 2000 });
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `the page is ${overflow} px wider than the screen`);
  await page.waitForTimeout(1200);
  await page.screenshot({ path: join(artifacts, "console-phone.png"), fullPage: true });
  await page.close();
});

test("with a token the page asks for it once and keeps it for the tab", async () => {
  const token = "browser-test-token-0123456789";
  const file = join(profile, "token");
  writeFileSync(file, `${token}\n`, { mode: 0o600 });
  const guarded = await startServer(["--token-file", file]);
  try {
    const page = await openPage(guarded.url);
    await page.goto(guarded.url);
    await page.waitForSelector("#token-dialog[open]", { timeout: 2000 });
    await page.screenshot({ path: join(artifacts, "console-token.png") });
    const errorsBefore = consoleErrors.length;
    await page.fill("#token-input", "not-the-token-at-all");
    await page.click('#token-form button[type="submit"]');
    await page.waitForSelector("#token-dialog[open] #token-error:not([hidden])", { timeout: 3000 });
    // Chromium logs the refused requests; nothing else may appear.
    for (const message of consoleErrors.splice(errorsBefore)) assert.match(message, /status of 401/);
    await page.fill("#token-input", token);
    await page.click('#token-form button[type="submit"]');
    await page.waitForFunction((n) => document.querySelectorAll("#tags tbody tr").length >= n, ALL.size, { timeout: 3000 });
    await page.reload();
    await page.waitForFunction((n) => document.querySelectorAll("#tags tbody tr").length >= n, ALL.size, { timeout: 3000 });
    assert.equal(await page.locator("#token-dialog[open]").count(), 0);
    await page.close();
  } finally {
    await stopServer(guarded);
  }
});

// `velmora serve --sim` itself, where the library has the simulator built in (VELMORA_TOOL is
// set then), in a scenario where one tag leaves the field after 1.5 s.
test("velmora serve --sim: the simulated tags fill the table, and one that leaves is shown gone", { skip: !process.env.VELMORA_TOOL && "this build has no sim: readers" }, async () => {
  const scenario = join(profile, "leaving.json");
  writeFileSync(scenario, JSON.stringify({
    seed: 3,
    tags: [{ epc: "E20000000000000000001001", enter: 0, leave: 1.5 },
           { epc: "E20000000000000000001002", count: 3 }],
  }));
  const sim = await startServer(["serve", "--sim", "2", "--scenario", scenario, "--listen", "127.0.0.1:0"], process.env.VELMORA_TOOL);
  try {
    const page = await openPage(sim.url);
    const started = Date.now();
    await page.goto(sim.url);
    await page.waitForFunction(() => document.querySelectorAll("#tags tbody tr").length >= 4, null, { timeout: 2000 });
    figures.sim_table_filled_ms = Date.now() - started;
    figures.sim_first_render_ms = await page.evaluate(() => performance.getEntriesByName("velmora-first-render")[0].startTime);
    await page.waitForFunction(() => document.querySelectorAll(".pill.connected").length === 2, null, { timeout: 3000 });
    // Gone once the reader has not seen it for gone_after_ms (3 s by default) after it left.
    await page.waitForFunction(() => {
      const row = document.querySelector('#tags tbody tr[data-epc="E20000000000000000001001"]');
      return row && row.classList.contains("gone");
    }, null, { timeout: 8000 });
    assert.equal(await page.locator("#tags tbody tr.present").count(), 3);
    await page.screenshot({ path: join(artifacts, "console-sim.png") });
    await page.close();
  } finally {
    await stopServer(sim);
  }
});

test("no page logged an error", () => {
  assert.deepEqual(consoleErrors, []);
});
