#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages a task needs, or stops with one line naming them.
#   scripts/install-deps.sh build    compiler, CMake, Ninja, GoogleTest, CLI11, JSON, HTTP, TOML,
#                                    the JSON Schema validator the tool's tests check --json with,
#                                    Debian Python with pip, setuptools, wheel, venv, pytest, mypy
#   scripts/install-deps.sh windows  MinGW-w64 cross compiler, GoogleTest sources, Wine
#   scripts/install-deps.sh web      chromium, node and npm for the console's browser tests
set -euo pipefail

case "${1:-build}" in
  build) packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev
                   libcli11-dev nlohmann-json3-dev python3 python3-jsonschema
                   python3-pip python3-setuptools python3-wheel python3-venv python3-pytest
                   mypy libcpp-httplib-dev libtomlplusplus-dev) ;;
  windows) packages=(g++ cmake ninja-build nlohmann-json3-dev libcli11-dev g++-mingw-w64-x86-64 mingw-w64
                     googletest wine wine64) ;;
  web) packages=(chromium)
       # node and npm may come from elsewhere than Debian's packages; either will do.
       command -v node >/dev/null 2>&1 || packages+=(nodejs)
       command -v npm >/dev/null 2>&1 || packages+=(npm) ;;
  *) echo "usage: scripts/install-deps.sh build|windows|web" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
  echo "velmora: please install these packages and run again: ${missing[*]}" >&2
  exit 1
fi
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
  else
    echo "velmora: run as root or install these packages first: ${missing[*]}" >&2
    exit 1
  fi
fi
echo "velmora: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
