#!/usr/bin/env bash
# Builds tivrolan (release) and runs it in this terminal; `scripts/run.sh vga [options]` builds and
# runs the window, tivrolan-vga, instead. The build's output is shown only if it fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}"
target=tivrolan
if [ "${1:-}" = vga ]; then
  target=tivrolan-vga
  shift
fi
quietly cmake --preset release -DTIVROLAN_TESTS=OFF
quietly cmake --build --preset release --target "$target"
exec "./build/$target" "$@"
