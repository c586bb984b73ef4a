#!/usr/bin/env bash
# Builds and runs every test: unit tests of each layer, whole-program runs on the headless
# machine, the end-to-end runs of the built program in tmux and of the window version under
# Xvfb and, with the release build, the web page in headless Chromium (tests/web/run.sh).
#   scripts/test.sh            release build
#   scripts/test.sh sanitize   the same under AddressSanitizer and UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
preset=${1:-release}
cmake --preset "$preset" -DTIVROLAN_TESTS=ON >/dev/null
cmake --build --preset "$preset"
# The end-to-end runs time what they see; more of them at once than the machine has processors
# starves them, so the parallel level follows the processors (at most the preset's eight).
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
ctest --preset "$preset" -j "$jobs"
if [ "$preset" = release ]; then
  bash tests/web/run.sh
fi
