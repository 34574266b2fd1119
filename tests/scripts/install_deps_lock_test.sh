#!/usr/bin/env bash
# scripts/install-deps.sh on a machine where another apt holds the package lock for a while (as
# unattended upgrades do on a fresh Ubuntu): it says so, waits, and installs once the lock is
# free; a failure that is not the lock comes through as apt said it. apt-get, dpkg-query, sudo
# and npm are stand-ins on PATH that record what they were asked.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fake=$work/bin
mkdir -p "$fake"
cat > "$fake/dpkg-query" <<'FAKE'
#!/bin/sh
exit 1
FAKE
cat > "$fake/sudo" <<'FAKE'
#!/bin/sh
exec "$@"
FAKE
cat > "$fake/npm" <<'FAKE'
#!/bin/sh
exit 0
FAKE
# Held for the first two calls, then free; every call is recorded.
cat > "$fake/apt-get" <<FAKE
#!/bin/sh
echo "\$*" >> "$work/calls"
n=\$(cat "$work/held" 2>/dev/null || echo 0)
if [ "\$n" -lt "\${HELD:-2}" ]; then
  echo \$((n + 1)) > "$work/held"
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 812 (unattended-upgr)" >&2
  exit 100
fi
[ -z "\${BROKEN:-}" ] || { echo "E: Unable to locate package chromium" >&2; exit 100; }
exit 0
FAKE
chmod +x "$fake"/*
fail() { echo "FAIL: $*" >&2; exit 1; }

# The lock held for two calls: a word on stderr, then the install.
PATH="$fake:$PATH" "$source_dir/scripts/install-deps.sh" web 2> "$work/err" ||
  fail "exit status $? with the lock held: $(cat "$work/err")"
grep -q "holds the package lock" "$work/err" || fail "no word about the lock: $(cat "$work/err")"
grep -q "Could not get lock" "$work/err" && fail "apt's raw lock message came through"
[ "$(grep -c . "$work/calls")" -eq 4 ] || fail "apt-get calls: $(cat "$work/calls")"
tail -1 "$work/calls" | grep -q -- "-o DPkg::Lock::Timeout=600 install -y" ||
  fail "the install: $(tail -1 "$work/calls")"
grep -q "chromium" "$work/calls" || fail "chromium not installed: $(cat "$work/calls")"

# Another failure: apt's own message and a non-zero exit, at once.
rm -f "$work/calls" "$work/held"
if HELD=0 BROKEN=1 PATH="$fake:$PATH" "$source_dir/scripts/install-deps.sh" web 2> "$work/err"; then
  fail "a failed install reported success"
fi
grep -q "Unable to locate package chromium" "$work/err" || fail "apt's message lost: $(cat "$work/err")"
grep -q "holds the package lock" "$work/err" && fail "a lock it never met"
# The README's "To build only" names every package the build mode installs.
rm -f "$work/calls" "$work/held"
HELD=0 PATH="$fake:$PATH" "$source_dir/scripts/install-deps.sh" build 2> "$work/err" ||
  fail "build mode: $(cat "$work/err")"
build_only=$(sed -n '/^To build only/,/^```/p' "$source_dir/README.md" | tr -s ' \n' ' ')
for package in $(tail -1 "$work/calls" | sed 's/.*--no-install-recommends//'); do
  case "$package" in nodejs|npm) continue ;; esac
  grep -qF -- "$package" <<< "$build_only" || fail "README's To build only lacks $package"
done
echo "install-deps waits for the package lock and passes other failures on"
