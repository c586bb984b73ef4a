#!/usr/bin/env bash
# Builds the web page (the web preset) and drives it with puppeteer-core (installed from the lock
# file; no browser is downloaded) in each engine: Debian's headless Chromium, Firefox ESR (over
# WebDriver BiDi) and WebKitGTK (its MiniBrowser under Xvfb, over WebDriver; tests/e2e/page/webkit.js).
# Every *_test.js here runs in each; what an engine's driver cannot do is skipped with the reason.
#   tests/e2e/page/run.sh [ENGINE...]   (chromium firefox webkit unless named)
set -euo pipefail
cd "$(dirname "$0")/../../.."
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${WEB_PACKAGES[@]}" "${BROWSER_PACKAGES[@]}" "${NODE_PACKAGES[@]}"
use_emscripten_cache
cmake --preset web >/dev/null
cmake --build --preset web
cd tests/e2e/page
# puppeteer-core finds no browser of its own to fetch; nothing is downloaded at install time either.
PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
web=$PWD/../../../build-web/web
font=$PWD/../../../build-web/faces/vga/generated/vga_font_glyphs.inc
engines=("$@")
[ ${#engines[@]} -gt 0 ] || engines=(chromium firefox webkit)
# The program as a person uses it first (page_test.js); then the page for everyone (phones, zoom,
# the browser's keys, screen readers, failures, offline) and the other suites.
suites=(page_test.js)
for suite in *_test.js; do
  [ "$suite" = page_test.js ] || suites+=("$suite")
done
status=0
failed=()
for engine in "${engines[@]}"; do
  for suite in "${suites[@]}"; do
    echo "== $suite in $engine"
    if ! TIVROLAN_ENGINE=$engine node "$suite" "$web" "$font"; then
      status=1
      failed+=("$suite in $engine")
    fi
  done
done
[ $status -eq 0 ] || printf 'failed: %s\n' "${failed[@]}" >&2
exit $status
