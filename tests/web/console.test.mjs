// The web console in a real browser: Debian's chromium, driven by playwright-core, against
// the gateway on test readers (velmora_gateway_test_server, the same Serve() as `velmora
// serve`). Environment: VELMORA_TEST_SERVER (the server), VELMORA_ARTIFACTS (screenshots and
// figures go there), CHROMIUM (else chromium on PATH).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { findChromium, firstLine } from "./browser.mjs";

const serverPath = process.env.VELMORA_TEST_SERVER;
const artifacts = process.env.VELMORA_ARTIFACTS || join(tmpdir(), "velmora-console-artifacts");
mkdirSync(artifacts, { recursive: true });

// Starts the test server (or `program`); resolves with its URL (its first line) and its stdin.
function startServer(args = [], program = serverPath) {
  const child = spawn(program, args, { stdio: ["pipe", "pipe", "inherit"] });
  return firstLine(child, "the server").then((url) => ({
    url, child, send: (line) => child.stdin.write(`${line}\n`),
  }));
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
let historyDir;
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
  historyDir = mkdtempSync(join(tmpdir(), "velmora-console-history-"));
  server = await startServer(["--history", join(historyDir, "history.sqlite")]);
});

after(async () => {
  await browser?.close();
  await stopServer(server);
  if (profile) rmSync(profile, { recursive: true, force: true });
  if (historyDir) rmSync(historyDir, { recursive: true, force: true });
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
    // On 127.0.0.1 the gateway is not "reachable from the network".
    assert.doesNotMatch(await page.textContent("#token-why"), /reachable from the network/);
    assert.match(await page.textContent("#token-why"), /needs its access token/);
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
  const sim = await startServer(["serve", "--sim", "2", "--scenario", scenario, "--listen", "127.0.0.1:0", "--no-history"], process.env.VELMORA_TOOL);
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
    // A read past the end of the memory: the toast says so, without a command code or a
    // password hint.
    await page.click('#tags tbody tr[data-epc="E20000000000000000001002"]');
    await page.waitForSelector("#tag-panel:not([hidden])");
    await page.fill("#read-words", "120");
    await page.click("#read-tid");
    await page.waitForSelector("#toast.show.error", { timeout: 4000 });
    const text = await page.textContent("#toast");
    assert.doesNotMatch(text, /command 0x/);
    assert.doesNotMatch(text, /password/);
    assert.match(text, /address/);
    for (let i = consoleErrors.length - 1; i >= 0; i--) {
      if (/status of 422/.test(consoleErrors[i])) consoleErrors.splice(i, 1);
    }
    await page.close();
  } finally {
    await stopServer(sim);
  }
});

test("the tag panel shows the tag's visits per reader on a time axis", async () => {
  const page = await openPage(server.url);
  await page.goto(server.url);
  // E2003412013050001000A004 lies at the dock door and on shelf 3: a lane for each.
  const row = page.locator("#tags tbody tr", { hasText: "E2003412013050001000A004" }).first();
  await row.waitFor({ timeout: 5000 });
  await row.click();
  await page.locator("#tag-panel").waitFor({ state: "visible" });
  await page.waitForFunction(() => document.querySelectorAll("#timeline .timeline-row").length === 2,
                             null, { timeout: 10000 });
  const lanes = await page.locator("#timeline .timeline-row > span").allTextContents();
  assert.deepEqual(lanes.sort(), ["dock-door", "shelf-3"]);
  assert.ok(await page.locator("#timeline .timeline-bar.present").count() >= 2);
  assert.match(await page.locator("#timeline-note").textContent(), /visits?, last seen .* at (dock-door|shelf-3)/);
  await page.screenshot({ path: join(artifacts, "tag-timeline.png") });
  await page.close();
});

test("the history view filters the visits and downloads them as CSV", async () => {
  const page = await openPage(server.url);
  await page.goto(server.url);
  await page.locator("#tags tbody tr").first().waitFor({ timeout: 5000 });
  await page.locator("#history-reader option[value='shelf-3']").waitFor({ state: "attached" });
  await page.fill("#history-epc", "E2003412013050001000B");
  await page.selectOption("#history-reader", "shelf-3");
  await page.click("#history-search");
  await page.waitForFunction(() => document.querySelectorAll("#history-table tbody tr").length >= 2,
                             null, { timeout: 10000 });
  const epcs = await page.locator("#history-table tbody tr td:nth-child(5)").allTextContents();
  assert.ok(epcs.every((epc) => epc.startsWith("E2003412013050001000B")), epcs.join(","));
  const readers = await page.locator("#history-table tbody tr td:nth-child(3)").allTextContents();
  assert.ok(readers.every((reader) => reader === "shelf-3"), readers.join(","));
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#history-csv")]);
  const file = join(historyDir, "download.csv");
  await download.saveAs(file);
  const { readFileSync } = await import("node:fs");
  const lines = readFileSync(file, "utf8").trim().split("\r\n");
  assert.equal(lines[0], "gateway,id,reader,antenna,epc,first_seen,last_seen,reads,peak_rssi,mean_rssi,present,gone,ended,pure_uri");
  assert.ok(lines.length >= 3);
  assert.ok(lines.slice(1).every((line) => line.includes(",shelf-3,") && line.includes(",E2003412013050001000B")), lines.join("\n"));
  // By the identity: shelf-3's one SGTIN, shown with its pure identity URI.
  await page.fill("#history-epc", "");
  await page.fill("#history-identity", "urn:epc:id:sgtin:0614141.");
  await page.click("#history-search");
  await page.waitForFunction(() => [...document.querySelectorAll("#history-table tbody tr td:nth-child(5)")]
    .some((cell) => cell.textContent.startsWith("3034257BF400B7800004CB2F")), null, { timeout: 10000 });
  const cells = page.locator("#history-table tbody tr td:nth-child(5)");
  const identities = await page.locator("#history-table tbody tr td:nth-child(5) .identity").allTextContents();
  assert.equal(identities.length, await cells.count());
  assert.ok(identities.every((uri) => uri === "urn:epc:id:sgtin:0614141.000734.314159"), identities.join(","));
  await page.screenshot({ path: join(artifacts, "history-view.png"), fullPage: true });
  await page.close();
  // A bad filter is said, with the field (on a page of its own: the browser logs the 400).
  const bad = await browser.newPage();
  await bad.goto(server.url);
  await bad.locator("#tags tbody tr").first().waitFor({ timeout: 5000 });
  await bad.fill("#history-epc", "not hex");
  await bad.click("#history-search");
  await bad.locator("#history-error").waitFor({ state: "visible" });
  assert.match(await bad.locator("#history-error").textContent(), /epc_prefix/);
  await bad.fill("#history-epc", "");
  await bad.fill("#history-identity", "sgtin:0614141.");
  await bad.click("#history-search");
  await bad.waitForFunction(() => /pure_uri_prefix/.test(document.querySelector("#history-error").textContent),
                            null, { timeout: 5000 });
  await bad.close();
});

// The laptop and phone checks of the console's layout and words, on one page each.
async function waitForTable(page) {
  await page.waitForFunction((n) => document.querySelectorAll("#tags tbody tr").length >= n, ALL.size, { timeout: 3000 });
}
function overlaps(a, b) {
  return a && b && a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

test("the console's words: presence, the state column, the confirm label, the token text, limits", async () => {
  const page = await openPage(server.url);
  await page.goto(server.url);
  await waitForTable(page);
  await page.click('#tags tbody tr[data-epc="E2003412013050001000A001"]');
  await page.waitForSelector("#tag-panel:not([hidden])");
  assert.match(await page.textContent("#tag-presence"), /^Present now · dock-door/);
  await page.selectOption("#lock-action", "permanent_unlock");
  await page.click("#lock-go");
  await page.waitForSelector("#confirm-dialog[open]");
  assert.equal(await page.textContent("#confirm-ok"), "Unlock permanently");
  await page.click("#confirm-cancel");
  await page.selectOption("#lock-action", "permanent_lock");
  await page.click("#lock-go");
  assert.equal(await page.textContent("#confirm-ok"), "Lock permanently");
  await page.click("#confirm-cancel");
  // The write field shows its whole placeholder.
  const cut = await page.evaluate(() => {
    const input = document.querySelector("#write-data");
    const style = getComputedStyle(input);
    const g = document.createElement("canvas").getContext("2d");
    g.font = `${style.fontSize} ${style.fontFamily}`;
    const room = input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    return g.measureText(input.placeholder).width - room;
  });
  assert.ok(cut <= 0, `the write placeholder is cut by ${cut} px`);
  await page.click("#tag-panel [data-close]");
  // The settings take the reader API's limits.
  await page.click('.reader[data-reader="shelf-3"] button:has-text("Settings")');
  await page.waitForSelector("#settings-panel:not([hidden])");
  assert.equal(await page.getAttribute("#set-power", "max"), "30");
  assert.equal(await page.getAttribute("#set-scan", "min"), "300");
  await page.close();
});

test("the reader filter means what the API's reader= means on the merged table", async () => {
  const page = await openPage(server.url);
  await page.goto(server.url);
  await waitForTable(page);
  const api = await page.evaluate(async () => (await (await fetch("/api/v1/tags?reader=shelf-3")).json()).tags.map((t) => t.epc).sort());
  await page.fill("#filter", "shelf-3");
  const shown = (await page.$$eval("#tags tbody tr", (rows) => rows.map((row) => row.dataset.epc))).sort();
  assert.deepEqual(shown, api);
  assert.ok(shown.includes("E2003412013050001000A004"), "the tag both readers have");
  await page.close();
});

test("readers with the same rate stay apart: each line has its own colour and dash", async () => {
  const page = await openPage(server.url);
  await page.goto(server.url);
  await waitForTable(page);
  await page.waitForFunction(() => document.querySelectorAll("#legend > span").length === 2);
  const lines = await page.$$eval("#legend > span", (spans) => spans.map((span) => {
    const line = span.querySelector("line");
    return `${line.getAttribute("stroke")} ${span.dataset.dash}`;
  }));
  assert.equal(new Set(lines).size, lines.length, lines.join(" | "));
  const dashes = await page.$$eval("#legend > span", (spans) => spans.map((span) => span.dataset.dash));
  assert.notEqual(dashes[0], dashes[1]);
  await page.close();
});

test("the chart has no figures for the time before the gateway started", async () => {
  const fresh = await startServer();
  try {
    const page = await openPage(fresh.url);
    await page.goto(fresh.url);
    const rates = await page.evaluate(async () => (await (await fetch("/api/v1/rates?seconds=120")).json()));
    const span = (Date.parse(rates.end) - Date.parse(rates.start)) / 1000;
    assert.ok(span < 30, `the series start ${span} s before their end on a gateway started just now`);
    for (const series of Object.values(rates.readers)) assert.equal(series.length, span);
    await page.close();
  } finally {
    await stopServer(fresh);
  }
});

test("Write EPC in the tag panel writes the chosen tag", async () => {
  const page = await openPage(server.url);
  await page.goto(server.url);
  await waitForTable(page);
  await page.click('#tags tbody tr[data-epc="E2003412013050001000A002"]');
  await page.waitForSelector("#tag-panel:not([hidden])");
  await page.fill("#write-epc", "E2003412013050001000C002");
  await page.click("#write-epc-go");
  await page.waitForFunction(() => document.querySelector("#toast").textContent.startsWith("EPC written"), null, { timeout: 3000 });
  await page.waitForSelector('#tags tbody tr[data-epc="E2003412013050001000C002"]', { timeout: 3000 });
  // Back as it was, for the other tests.
  const back = await page.evaluate(async () => (await fetch("/api/v1/readers/dock-door/tags/write-epc", {
    method: "POST", headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ tag: { epc: "E2003412013050001000C002" }, epc: "E2003412013050001000A002" }) })).status);
  assert.equal(back, 200);
  await page.close();
});

test("toasts stay clear of the drawer's edge (laptop) and of the kill controls (phone)", async () => {
  for (const [name, viewport] of [["laptop", { width: 1366, height: 860 }], ["phone", { width: 390, height: 844 }]]) {
    const page = await openPage(server.url, viewport);
    await page.goto(server.url);
    await waitForTable(page);
    await page.click('#tags tbody tr[data-epc="E2003412013050001000A001"]');
    await page.waitForSelector("#tag-panel:not([hidden])");
    await page.fill("#kill-password", "12");
    await page.click("#kill-go");
    await page.waitForSelector("#toast.show");
    await page.waitForTimeout(250);  // the toast's transition
    const toast = await page.locator("#toast").boundingBox();
    const drawer = await page.locator("#tag-panel").boundingBox();
    if (name === "laptop") {
      assert.ok(toast.x + toast.width <= drawer.x, `the toast reaches ${toast.x + toast.width}, the drawer starts at ${drawer.x}`);
    } else {
      for (const id of ["#kill-go", "#kill-password", "#lock-go"]) {
        await page.locator(id).scrollIntoViewIfNeeded();
        assert.ok(!overlaps(toast, await page.locator(id).boundingBox()), `the toast covers ${id}`);
      }
    }
    await page.screenshot({ path: join(artifacts, `console-toast-${name}.png`) });
    await page.close();
  }
});

test("on a phone the tags come first, and the State column has its label", async () => {
  const page = await openPage(server.url, { width: 390, height: 844 });
  await page.goto(server.url);
  await waitForTable(page);
  const tags = await page.locator(".tags-card").boundingBox();
  const readers = await page.locator(".side").boundingBox();
  assert.ok(tags.y < readers.y, `tags at ${tags.y}, readers at ${readers.y}`);
  const header = await page.$eval('th[data-key="present"]', (th) => ({ text: th.textContent, size: parseFloat(getComputedStyle(th).fontSize) }));
  assert.equal(header.text, "State");
  assert.ok(header.size >= 9, `the State label is ${header.size} px`);
  // The whole column is in view, label and all, without scrolling the table sideways.
  const label = await page.locator('th[data-key="present"]').boundingBox();
  const card = await page.locator(".tags-card .table-wrap").boundingBox();
  assert.ok(label.x + label.width <= card.x + card.width + 0.5, `the State label ends at ${label.x + label.width}, the table at ${card.x + card.width}`);
  // Still so with a long reader name and a large count in a row (the table's next render).
  await page.evaluate(() => {
    const cells = document.querySelector("#tags tbody tr").children;
    cells[1].textContent = "loading-bay-north-entrance +1";
    cells[4].textContent = "12,345,678";
  });
  const widened = await page.locator('th[data-key="present"]').boundingBox();
  assert.ok(widened.x + widened.width <= card.x + card.width + 0.5, `with long cells the State label ends at ${widened.x + widened.width}`);
  assert.equal(await page.getAttribute('#tags tbody tr[data-epc="E2003412013050001000A001"] .state', "aria-label"), "present");
  await page.close();
});

test("when the gateway is gone, readers and tags are shown unknown and the rates cleared", async () => {
  const doomed = await startServer();
  const page = await openPage(doomed.url);
  try {
    await page.goto(doomed.url);
    await waitForTable(page);
    await page.waitForFunction(() => document.querySelectorAll(".pill.connected").length === 2, null, { timeout: 3000 });
    await stopServer(doomed);
    await page.waitForFunction(() => document.querySelectorAll(".pill.unknown").length === 2, null, { timeout: 6000 });
    assert.equal(await page.locator(".pill.connected").count(), 0);
    assert.equal(await page.locator("#tags tbody .state.present").count(), 0);
    assert.ok(await page.locator("#tags tbody .state.unknown").count() >= ALL.size);
    assert.equal(await page.textContent("#stat-rate"), "—");
    assert.equal(await page.textContent("#stat-present"), "—");
    const figures = await page.$$eval(".reader-figures b", (bs) => bs.map((b) => b.textContent));
    assert.ok(figures.filter((text) => text === "—").length >= 4, figures.join(" "));
    await page.screenshot({ path: join(artifacts, "console-gateway-gone.png") });
  } finally {
    await page.close();
    // Chromium logs the stream cut off and the refused reconnects; nothing else may appear.
    for (let i = consoleErrors.length - 1; i >= 0; i--) {
      if (consoleErrors[i].startsWith(doomed.url) && /net::ERR_(CONNECTION_REFUSED|INCOMPLETE_CHUNKED_ENCODING)/.test(consoleErrors[i])) {
        consoleErrors.splice(i, 1);
      }
    }
  }
});

test("no page logged an error", () => {
  assert.deepEqual(consoleErrors, []);
});
