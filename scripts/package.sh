#!/usr/bin/env bash
# Builds the Debian packages: tivrolan (the terminal program), tivrolan-vga (the window program) and
# tivrolan-web (the web page, built with emscripten), in build/ with the release preset. Installs
# what building them needs first; prints the build as it goes and the packages' paths at the end.
#   scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
use_emscripten_cache
cmake --preset release
# Only this build's packages are listed, not those of an older version left in build/.
rm -f build/tivrolan*.deb
cmake --build --preset release --target package
shopt -s nullglob
debs=(build/tivrolan*.deb)
[ ${#debs[@]} -gt 0 ] || { echo "package: no package was made" >&2; exit 1; }
echo "The packages:"
for deb in "${debs[@]}"; do
  echo "  $PWD/$deb"
done
