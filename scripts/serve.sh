#!/usr/bin/env bash
# Builds the web page and serves it on this machine only: open the address it prints. The build's
# output is shown only if it fails. The server (scripts/serve_page.py) sends each file compressed
# as the build wrote it and says how long browsers may keep it.
#   scripts/serve.sh [port]      (default 8080)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${WEB_PACKAGES[@]}"
port=${1:-8080}
use_emscripten_cache
quietly cmake --preset web
quietly cmake --build --preset web
echo "Tivrolan in the browser: http://127.0.0.1:$port/  (Ctrl+C stops the server)"
exec python3 scripts/serve_page.py --port "$port" --bind 127.0.0.1 --quiet build-web/web
