#!/usr/bin/env bash
# The console's browser tests: run.sh SERVER ARTIFACTS WORKDIR [TEST_FILE]
# Installs chromium and npm through scripts/install-deps.sh when missing (as root or in CI),
# the pinned playwright-core with `npm ci` in WORKDIR, then runs console.test.mjs with node's
# test runner. Screenshots and figures go to ARTIFACTS. Exit 77 (skipped) when the tools are
# missing outside CI; in CI (CI=true) that is a failure.
set -euo pipefail
server=$1
artifacts=$2
work=$3
tests=${4:-console.test.mjs}
here=$(cd "$(dirname "$0")" && pwd)

have_tools() {
  { command -v chromium >/dev/null || command -v chromium-browser >/dev/null || [ -n "${CHROMIUM:-}" ]; } &&
    command -v node >/dev/null && command -v npm >/dev/null
}
if ! have_tools && { [ "$(id -u)" -eq 0 ] || [ "${CI:-}" = true ]; }; then
  "$here/../../scripts/install-deps.sh" web || true
fi
if ! have_tools; then
  if [ "${CI:-}" = true ]; then
    echo "velmora: the browser tests need chromium, node and npm (scripts/install-deps.sh web)" >&2
    exit 1
  fi
  echo "velmora: browser tests skipped: chromium, node or npm missing (scripts/install-deps.sh web)" >&2
  exit 77
fi

mkdir -p "$work" "$artifacts"
cp "$here/package.json" "$here/browser.mjs" "$here/$tests" "$work/"
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" ||
   [ ! -d "$work/node_modules/playwright-core" ]; then
  cp "$here/package-lock.json" "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
fi
cd "$work"
VELMORA_TEST_SERVER="$server" VELMORA_ARTIFACTS="$artifacts" node --test "$tests"
