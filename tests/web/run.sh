#!/usr/bin/env bash
# Builds the web page (the web preset) and drives it in the system's headless Chromium with
# puppeteer-core (installed from the lock file; no browser is downloaded).
#   tests/web/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${WEB_PACKAGES[@]}" "${BROWSER_PACKAGES[@]}" "${NODE_PACKAGES[@]}"
use_emscripten_cache
cmake --preset web >/dev/null
cmake --build --preset web
cd tests/web
# puppeteer-core finds no browser of its own to fetch; nothing is downloaded at install time either.
PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
web=$PWD/../../build-web/web
font=$PWD/../../build-web/platform/vga/generated/vga_font_glyphs.inc
# The program as a person uses it; then the page for everyone (phones, zoom, the browser's keys,
# screen readers, failures, offline).
status=0
node page_test.js "$web" "$font" || status=1
node access_test.js "$web" "$font" || status=1
exit $status
