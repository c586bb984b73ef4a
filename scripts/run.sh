#!/usr/bin/env bash
# Builds tivrolan (release) and runs it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}"
cmake --preset release -DTIVROLAN_TESTS=OFF >/dev/null
cmake --build --preset release --target tivrolan >/dev/null
exec ./build/tivrolan "$@"
