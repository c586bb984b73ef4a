#!/usr/bin/env bash
# The Debian package, built and tried as a user gets it: built with the web page (the web preset
# first), its install tree checked, the package checked by lintian (no error, no warning) and its
# desktop entry and AppStream metadata by their validators; then, as root, installed with apt-get
# (which brings what it depends on), both programs' --version run from PATH, the manual found by
# man, and the package removed again. Not as root, the package is unpacked into a folder instead.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${WEB_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
use_emscripten_cache

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

cmake --preset web >/dev/null
cmake --build --preset web
cmake --preset release -DTIVROLAN_WEB_DIR=build-web/web >/dev/null
cmake --build --preset release --target package
version=$(sed -n 's/^project(tivrolan VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=build/tivrolan_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb"

# cmake --install: everything in its GNU place.
cmake --install build --prefix "$WORK/prefix" >/dev/null
for f in bin/tivrolan bin/tivrolan-vga share/man/man1/tivrolan.1.gz share/man/man1/tivrolan-vga.1.gz \
  share/applications/org.tivrolan.Tivrolan.desktop share/metainfo/org.tivrolan.Tivrolan.metainfo.xml \
  share/icons/hicolor/scalable/apps/org.tivrolan.Tivrolan.svg share/icons/hicolor/48x48/apps/org.tivrolan.Tivrolan.png \
  share/icons/hicolor/256x256/apps/org.tivrolan.Tivrolan.png share/doc/tivrolan/copyright \
  share/doc/tivrolan/changelog.gz share/tivrolan/web/index.html share/tivrolan/web/tivrolan.wasm \
  share/tivrolan/web/tivrolan.js; do
  [ -s "$WORK/prefix/$f" ] || fail "cmake --install did not install $f"
done
"$WORK/prefix/bin/tivrolan" --version | grep -q "^tivrolan $version$" || fail "the installed tivrolan --version"

# The checkers. lintian fails on any error or warning; the validators on any warning.
lintian --fail-on error,warning "$deb"
dpkg-deb -x "$deb" "$WORK/root"
bash packaging/validate.sh "$WORK/root/usr/share/applications/org.tivrolan.Tivrolan.desktop" \
  "$WORK/root/usr/share/metainfo/org.tivrolan.Tivrolan.metainfo.xml" "$WORK"/root/usr/share/man/man1/*.1.gz
grep -q '^License: MIT$' "$WORK/root/usr/share/doc/tivrolan/copyright" || fail "copyright: no MIT licence"
grep -q '^License: CC-BY-SA-4.0$' "$WORK/root/usr/share/doc/tivrolan/copyright" || fail "copyright: no CC BY-SA 4.0"
grep -q 'VileR' "$WORK/root/usr/share/doc/tivrolan/copyright" || fail "copyright: the font's author is not named"
# The window's SDL and the terminal's terminfo library, as dpkg-shlibdeps finds them in the programs.
for lib in libsdl2 libtinfo; do
  dpkg-deb -f "$deb" Depends | grep -q "$lib" || fail "no $lib among the dependencies: $(dpkg-deb -f "$deb" Depends)"
done

if [ "$(id -u)" -ne 0 ]; then
  echo "package test: not root, so the package is tried unpacked in $WORK/root, not installed" >&2
  "$WORK/root/usr/bin/tivrolan" --version | grep -q "^tivrolan $version$" || fail "tivrolan --version"
  "$WORK/root/usr/bin/tivrolan-vga" --version | grep -q "^tivrolan-vga $version$" || fail "tivrolan-vga --version"
  echo "package test: $deb passed (not installed)"
  exit 0
fi

if dpkg-query -W -f='${Status}' tivrolan 2>/dev/null | grep -q 'install ok installed'; then
  fail "a tivrolan package is installed already; remove it first (apt-get remove tivrolan)"
fi
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "./$deb" >/dev/null
removed=0
remove() { [ "$removed" = 1 ] || apt-get remove -y -qq tivrolan >/dev/null; removed=1; }
trap 'remove; rm -rf "$WORK"' EXIT
[ "$(command -v tivrolan)" = /usr/bin/tivrolan ] || fail "tivrolan is not /usr/bin/tivrolan on PATH"
(cd / && tivrolan --version) | grep -q "^tivrolan $version$" || fail "tivrolan --version from PATH"
(cd / && tivrolan-vga --version) | grep -q "^tivrolan-vga $version$" || fail "tivrolan-vga --version from PATH"
# A container image may keep manual pages out of every package (dpkg's path-exclude).
if [ -e /usr/share/man/man1/tivrolan.1.gz ]; then
  [ "$(man -w tivrolan)" = /usr/share/man/man1/tivrolan.1.gz ] || fail "man does not find tivrolan(1)"
  man tivrolan-vga 2>/dev/null | grep -q 'EXIT STATUS' || fail "man tivrolan-vga shows no page"
else
  echo "package test: this system's dpkg keeps manual pages out; man is not tried" >&2
fi
remove
[ ! -e /usr/bin/tivrolan ] || fail "/usr/bin/tivrolan is left after the removal"
echo "package test: $deb built, checked, installed, run and removed"
