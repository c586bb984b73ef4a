#!/usr/bin/env bash
# The web page's figures beside their goals (bench/web_figures.js): builds the web preset, installs
# the test's puppeteer-core from its lock file and measures in the system's headless Chromium.
#   bench/web_figures.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${WEB_PACKAGES[@]}" "${BROWSER_PACKAGES[@]}" "${NODE_PACKAGES[@]}"
use_emscripten_cache
cmake --preset web >/dev/null
cmake --build --preset web >/dev/null
(cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
echo "Chromium: $(chromium --version 2>/dev/null)"
node bench/web_figures.js build-web/web
