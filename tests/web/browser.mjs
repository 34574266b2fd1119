// What the browser tests share: finding chromium, and the address a server prints first.
import { execFileSync } from "node:child_process";
import { createInterface } from "node:readline";

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch (_) { /* next */ }
  }
  return null;
}

// Resolves with the first line `child` prints (its URL), trimmed; `name` says who in the
// failures (no line in 10 s, or the process ended first).
export function firstLine(child, name) {
  const lines = createInterface({ input: child.stdout });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${name} printed no address in 10 s`)), 10000);
    child.once("exit", (code) => reject(new Error(`${name} ended with ${code}`)));
    lines.once("line", (url) => {
      clearTimeout(timer);
      resolve(url.trim());
    });
  });
}
