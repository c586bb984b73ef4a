#!/usr/bin/env bash
# Builds tivrolan (release) and runs it in this terminal; `scripts/run.sh vga [options]` builds and
# runs the window version, tivrolan-vga, instead.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}"
target=tivrolan
if [ "${1:-}" = vga ]; then
  target=tivrolan-vga
  shift
fi
cmake --preset release -DTIVROLAN_TESTS=OFF >/dev/null
cmake --build --preset release --target "$target" >/dev/null
exec "./build/$target" "$@"
