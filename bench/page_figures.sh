#!/usr/bin/env bash
# The web page's figures beside their goals (bench/page_figures.js): builds the web preset, installs
# the test's puppeteer-core from its lock file and measures in each engine the tests run in
# (Debian's headless Chromium, Firefox ESR, WebKitGTK's MiniBrowser under Xvfb).
#   bench/page_figures.sh [ENGINE...]   (chromium firefox webkit unless named)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${WEB_PACKAGES[@]}" "${BROWSER_PACKAGES[@]}" "${NODE_PACKAGES[@]}"
use_emscripten_cache
cmake --preset web >/dev/null
cmake --build --preset web >/dev/null
(cd tests/e2e/page && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
engines=("$@")
[ ${#engines[@]} -gt 0 ] || engines=(chromium firefox webkit)
for engine in "${engines[@]}"; do
  case "$engine" in
    chromium) echo "== Chromium: $(chromium --version 2>/dev/null)" ;;
    firefox) echo "== Firefox: $(firefox-esr --version 2>/dev/null)" ;;
    webkit) echo "== WebKitGTK: $(dpkg-query -W -f='${Version}' libwebkit2gtk-4.1-0 2>/dev/null)" ;;
  esac
  TIVROLAN_ENGINE=$engine node bench/page_figures.js build-web/web
done
