// The console's business board in Debian's chromium (playwright-core): `velmora serve` on the
// door scenario (sim/scenarios/door.json, a simulated reader with a side on each of its two antennas) with two zones and a
// door; the board shows the zones with their tags, the door's passes with their direction,
// and the business events as they come. Without zones or doors the board stays hidden.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { findChromium, firstLine } from "./browser.mjs";

const tool = process.env.VELMORA_TOOL;
const scenario = process.env.VELMORA_DOOR_SCENARIO;
const artifacts = process.env.VELMORA_ARTIFACTS || join(tmpdir(), "velmora-console-artifacts");
mkdirSync(artifacts, { recursive: true });

// `velmora serve ARGS`; resolves with its console URL (its first line).
function serve(args) {
  const child = spawn(tool, ["serve", "--no-history", ...args], { stdio: ["ignore", "pipe", "inherit"] });
  return firstLine(child, "velmora serve").then((url) => ({ url, child }));
}
function stop(server) {
  if (!server) return Promise.resolve();
  return new Promise((resolve) => {
    server.child.once("exit", resolve);
    server.child.kill("SIGINT");
    setTimeout(() => server.child.kill("SIGKILL"), 5000).unref();
  });
}

let browser;
let profile;
const errors = [];
const skip = (!tool || !scenario) && "this build has no sim: readers";

before(async () => {
  if (skip) return;
  const executablePath = findChromium();
  assert.ok(executablePath, "chromium is on PATH (scripts/install-deps.sh web)");
  profile = mkdtempSync(join(tmpdir(), "velmora-chromium-business-"));
  browser = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
    viewport: { width: 1366, height: 1000 },
  });
});

after(async () => {
  await browser?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

async function openPage(url) {
  const page = await browser.newPage();
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(`${page.url()}: ${message.text()}`);
  });
  page.on("pageerror", (error) => errors.push(`${page.url()}: ${error.message}`));
  await page.goto(url);
  return page;
}

test("the board shows the zones' tags, the door's passes with their direction and the live events", { skip }, async () => {
  const config = join(profile, "door.toml");
  writeFileSync(config, `listen = "127.0.0.1:0"
[[readers]]
name = "door"
uri = "sim:?scenario=${scenario}"
[readers.inventory]
antennas = [1, 2]
[[zones]]
name = "yard"
antennas = ["door:1"]
[[zones]]
name = "dock"
antennas = ["door:2"]
[[doors]]
name = "door1"
outside = "yard"
inside = "dock"
`);
  const server = await serve(["--config", config]);
  try {
    const page = await openPage(server.url);
    await page.waitForSelector("#business:not([hidden])", { timeout: 5000 });
    assert.deepEqual(await page.locator("#business-zones .zone h3 span:first-child").allTextContents(), ["yard", "dock"]);
    // The tags standing near the door are in the yard's list within a few seconds.
    await page.waitForFunction(() => document.querySelectorAll('[data-zone="yard"] li').length >= 1, null, { timeout: 10000 });
    // The scenario's first passes: three tags inward from 1 s to 5 s, three outward from 3 s to 7 s.
    await page.waitForFunction(() => {
      const passes = [...document.querySelectorAll('[data-door="door1"] li')];
      return passes.filter((li) => li.dataset.direction === "in").length >= 3 &&
             passes.filter((li) => li.dataset.direction === "out").length >= 3;
    }, null, { timeout: 20000 });
    const first = page.locator('[data-door="door1"] li[data-direction="in"]').first();
    assert.match(await first.textContent(), /→ in.*3034257BF400B7800000A/);
    await page.waitForFunction(() => document.querySelectorAll('#business-events li[data-type="door_passed"]').length >= 6, null, { timeout: 5000 });
    assert.match(await page.locator('#business-events li[data-type="door_passed"]').first().textContent(), /passed door1 (inward|outward)/);
    await page.screenshot({ path: join(artifacts, "console-business.png"), fullPage: true });
    await page.close();
  } finally {
    await stop(server);
  }
});

test("without zones or doors the board stays hidden", { skip }, async () => {
  const server = await serve(["--sim", "1", "--listen", "127.0.0.1:0"]);
  try {
    const page = await openPage(server.url);
    await page.waitForFunction(() => document.querySelectorAll("#tags tbody tr").length >= 1, null, { timeout: 5000 });
    await page.waitForTimeout(1500);  // the board's first poll has been answered by now
    assert.equal(await page.locator("#business").isHidden(), true);
    await page.close();
  } finally {
    await stop(server);
  }
});

test("no page logged an error", { skip }, () => {
  assert.deepEqual(errors, []);
});
