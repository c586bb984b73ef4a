#!/usr/bin/env bash
# Builds and runs every test: unit tests of each layer, whole-program runs on the headless
# machine, the end-to-end runs of the built program in tmux and of the window under
# Xvfb and, with the release build, the web page in Chromium, Firefox and WebKit (tests/e2e/page/run.sh).
#   scripts/test.sh            release build
#   scripts/test.sh sanitize   the same under AddressSanitizer and UndefinedBehaviorSanitizer, without
#                              the web page (its program is built by emscripten, not by this preset)
# A failing part does not stop the others: the script ends with a failure once all have run.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
preset=${1:-release}
if [ "$preset" = release ]; then
  ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WEB_PACKAGES[@]}" "${BROWSER_PACKAGES[@]}" "${NODE_PACKAGES[@]}"
else
  ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
fi
cmake --preset "$preset" -DTIVROLAN_TESTS=ON >/dev/null
cmake --build --preset "$preset"
# The end-to-end runs time what they see; more of them at once than the machine has processors
# starves them, so the parallel level follows the processors (at most the preset's eight).
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
status=0
ctest --preset "$preset" -j "$jobs" || status=1
if [ "$preset" = release ]; then
  bash tests/e2e/page/run.sh || status=1
fi
exit $status
