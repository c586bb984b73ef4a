#!/usr/bin/env bash
# The Debian packages, built and tried as a user gets them: tivrolan, tivrolan-vga and tivrolan-web
# built by the release preset's package target (which builds the web page too); their contents,
# control fields and dependencies checked; lintian (pedantic, every tag a failure but those
# overridden), the desktop entry's, AppStream data's and manual pages' own validators and
# hardening-check on each; a second build in another folder giving the same bytes; and
# `cmake --install` to a prefix, which must hold no file that only a Debian package has.
# As root, also: what installing each package brings on a minimal Debian (debootstrap), and all
# three installed with apt-get, both programs' --version run from PATH, the manuals found by man,
# and the packages removed again. Not as root, the packages are unpacked into a folder instead.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${PACKAGE_CHECK_PACKAGES[@]}"
use_emscripten_cache
start=$SECONDS

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() {
  echo "package test: $*" >&2
  exit 1
}
field() { dpkg-deb -f "$1" "$2"; }

version=$(sed -n 's/^project(tivrolan VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
cmake --preset release >/dev/null
rm -f build/tivrolan*.deb
cmake --build --preset release --target package
declare -A deb=([tivrolan]=build/tivrolan_${version}_${arch}.deb [tivrolan-vga]=build/tivrolan-vga_${version}_${arch}.deb
  [tivrolan-web]=build/tivrolan-web_${version}_all.deb)
for pkg in "${!deb[@]}"; do
  [ -f "${deb[$pkg]}" ] || fail "no ${deb[$pkg]}"
done
[ "$(ls build/tivrolan*.deb | wc -l)" = 3 ] || fail "more packages than three: $(ls build/tivrolan*.deb)"

# Each package's files, exactly: nothing missing, nothing of another package's.
icons=()
for size in 16 22 24 32 48 64 128 256 512; do
  icons+=("usr/share/icons/hicolor/${size}x${size}/apps/org.tivrolan.Tivrolan.png")
done
declare -A files=(
  [tivrolan]="usr/bin/tivrolan usr/share/man/man1/tivrolan.1.gz usr/share/doc/tivrolan/copyright
    usr/share/doc/tivrolan/changelog.gz"
  [tivrolan-vga]="usr/bin/tivrolan-vga usr/share/man/man1/tivrolan-vga.1.gz
    usr/share/applications/org.tivrolan.Tivrolan.desktop usr/share/metainfo/org.tivrolan.Tivrolan.metainfo.xml
    ${icons[*]} usr/share/icons/hicolor/scalable/apps/org.tivrolan.Tivrolan.svg
    usr/share/doc/tivrolan-vga/copyright usr/share/doc/tivrolan-vga/changelog.gz"
  [tivrolan-web]="usr/share/tivrolan/web/index.html usr/share/tivrolan/web/page.js usr/share/tivrolan/web/page_fit.js
    usr/share/tivrolan/web/page_shared.js usr/share/tivrolan/web/page_offline.js usr/share/tivrolan/web/page_load.js
    usr/share/tivrolan/web/page_screen.js usr/share/tivrolan/web/page_speaker.js usr/share/tivrolan/web/page_keys.js
    usr/share/tivrolan/web/page_blink.js usr/share/tivrolan/web/page_reader.js usr/share/tivrolan/web/page_buttons.js
    usr/share/tivrolan/web/page.css
    usr/share/tivrolan/web/speaker_worklet.js usr/share/tivrolan/web/blink_worker.js usr/share/tivrolan/web/sw.js
    usr/share/tivrolan/web/manifest.webmanifest usr/share/tivrolan/web/icon.svg usr/share/tivrolan/web/tivrolan.js
    usr/share/tivrolan/web/tivrolan.wasm usr/share/doc/tivrolan-web/copyright
    usr/share/doc/tivrolan-web/changelog.gz usr/share/doc/tivrolan-web/README.Debian
    usr/share/doc/tivrolan-web/examples/nginx-tivrolan.conf usr/share/lintian/overrides/tivrolan-web")
# Every file of the page also comes compressed, for servers that send the precompressed copy.
for file in ${files[tivrolan-web]}; do
  case $file in
  usr/share/tivrolan/web/*) files[tivrolan-web]+=" $file.gz $file.br" ;;
  esac
done
for pkg in "${!deb[@]}"; do
  expected=$(tr -s ' \n' '\n\n' <<<"${files[$pkg]}" | sed '/^$/d' | sort)
  actual=$(dpkg-deb --fsys-tarfile "${deb[$pkg]}" | tar -t | grep -v '/$' | sed 's|^\./||' | sort)
  [ "$expected" = "$actual" ] || fail "$pkg holds other files than it should: $(diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' | tr '\n' ' ')"
done

# The control fields.
homepage=$(sed -n 's/^Source: //p' packaging/copyright)
for pkg in "${!deb[@]}"; do
  d=${deb[$pkg]}
  [ "$(field "$d" Package)" = "$pkg" ] || fail "$d is not the package $pkg"
  [ "$(field "$d" Version)" = "$version" ] || fail "$pkg: version $(field "$d" Version), not $version"
  [ "$(field "$d" Multi-Arch)" = foreign ] || fail "$pkg: Multi-Arch is '$(field "$d" Multi-Arch)', not foreign"
  [ "$(field "$d" Priority)" = optional ] || fail "$pkg: Priority $(field "$d" Priority)"
  [ "$(field "$d" Homepage)" = "$homepage" ] || fail "$pkg: Homepage is not the copyright file's Source, $homepage"
  [ -n "$(field "$d" Description | sed -n 2p)" ] || fail "$pkg has no long description"
done
[ "$(field "${deb[tivrolan]}" Section)" = utils ] || fail "tivrolan: Section $(field "${deb[tivrolan]}" Section)"
[ "$(field "${deb[tivrolan-vga]}" Section)" = x11 ] || fail "tivrolan-vga: Section $(field "${deb[tivrolan-vga]}" Section)"
[ "$(field "${deb[tivrolan-web]}" Section)" = web ] || fail "tivrolan-web: Section $(field "${deb[tivrolan-web]}" Section)"
[ "$(field "${deb[tivrolan-web]}" Architecture)" = all ] || fail "tivrolan-web is not Architecture: all"
for pkg in tivrolan-vga tivrolan-web; do
  [ "$(field "${deb[$pkg]}" Source)" = tivrolan ] || fail "$pkg: Source is not tivrolan"
done
# The terminal program needs the terminfo library and nothing of a desktop; ALSA, which it loads for
# the speaker, is only recommended. The window program's SDL, Xlib and Wayland client come from
# what dpkg-shlibdeps finds in it; the page depends on nothing.
depends=$(field "${deb[tivrolan]}" Depends)
grep -q 'libtinfo6' <<<"$depends" || fail "tivrolan does not depend on libtinfo6: $depends"
if grep -E -q 'libsdl|libx|libwayland|pulse|libasound|libpng' <<<"$depends"; then
  fail "tivrolan depends on a desktop's libraries: $depends"
fi
[ "$(field "${deb[tivrolan]}" Recommends)" = libasound2 ] || fail "tivrolan does not recommend libasound2"
depends=$(field "${deb[tivrolan-vga]}" Depends)
for lib in libsdl2-2.0-0 libx11-6 libwayland-client0 libasound2 libpng16-16; do
  grep -q "$lib" <<<"$depends" || fail "tivrolan-vga does not depend on $lib: $depends"
done
[ -z "$(field "${deb[tivrolan-web]}" Depends)" ] || fail "tivrolan-web depends on $(field "${deb[tivrolan-web]}" Depends)"

# The checkers. lintian fails on every tag it shows; the only ones overridden are in tivrolan-web.
lintian --pedantic --display-info --fail-on error,warning,info,pedantic "${deb[@]}"
for pkg in "${!deb[@]}"; do
  dpkg-deb -x "${deb[$pkg]}" "$WORK/root"
done
bash packaging/validate.sh "$WORK/root/usr/share/applications/org.tivrolan.Tivrolan.desktop" \
  "$WORK/root/usr/share/metainfo/org.tivrolan.Tivrolan.metainfo.xml" "$WORK"/root/usr/share/man/man1/*.1.gz
# Debian bookworm's C library starts programs from objects built without control-flow protection,
# so the linker marks no program as protected (Debian's own fail hardening-check's test the same
# way); that the code has it is seen in main's first instruction instead.
hardening-check --nocfprotection "$WORK/root/usr/bin/tivrolan" "$WORK/root/usr/bin/tivrolan-vga"
if [ "$arch" = amd64 ]; then
  for program in tivrolan tivrolan-vga; do
    objdump -d --disassemble=main "build/$program" | grep -A1 '<main>:' | grep -q endbr64 ||
      fail "$program was not built with -fcf-protection (no endbr64 at main)"
  done
fi
for pkg in "${!deb[@]}"; do
  copyright=$WORK/root/usr/share/doc/$pkg/copyright
  cmp -s "$copyright" packaging/copyright || fail "$pkg's copyright is not packaging/copyright"
done
# The copyright file says by machine which installed files are the font's (CC BY-SA 4.0).
copyright_license() {
  awk -v file="$1" '
    /^Files:/ { matched = 0; paths = substr($0, 7); reading = 1; next }
    reading && /^ / { paths = paths " " $0; next }
    reading { reading = 0; n = split(paths, p, " "); for (i = 1; i <= n; i++) {
      pattern = "^" p[i] "$"; gsub(/\./, "\\.", pattern); gsub(/\*/, ".*", pattern)
      if (file ~ pattern) matched = 1 } }
    /^License:/ && matched { license = substr($0, 10) }
    END { print license }' packaging/copyright
}
for file in usr/bin/tivrolan-vga usr/share/tivrolan/web/tivrolan.wasm; do
  [ "$(copyright_license "$file")" = "MIT and CC-BY-SA-4.0" ] || fail "copyright: $file is '$(copyright_license "$file")'"
done
[ "$(copyright_license usr/share/icons/hicolor/48x48/apps/org.tivrolan.Tivrolan.png)" = CC-BY-SA-4.0 ] ||
  fail "copyright: the icons are not CC-BY-SA-4.0"
for file in usr/bin/tivrolan usr/share/tivrolan/web/index.html tools/vga_fontgen.cpp; do
  [ "$(copyright_license "$file")" = MIT ] || fail "copyright: $file is '$(copyright_license "$file")', not MIT"
done
for path in $(awk '/^Files:/ { sub(/^Files:/, ""); print; f = 1; next } f && /^ / { print; next } { f = 0 }' \
  packaging/copyright | tr ' ' '\n' | grep -v '^\*\?$'); do
  # shellcheck disable=SC2086 # the pattern is globbed on purpose
  compgen -G "$path" >/dev/null || compgen -G "$WORK/root/$path" >/dev/null ||
    fail "copyright: $path is neither in the source nor in a package"
done

# The same source built in another folder makes the same packages, byte for byte.
cmake --preset release -B "$WORK/build2" -DTIVROLAN_TESTS=OFF >/dev/null
cmake --build "$WORK/build2" --target package >/dev/null
for pkg in "${!deb[@]}"; do
  cmp "${deb[$pkg]}" "$WORK/build2/$(basename "${deb[$pkg]}")" ||
    fail "a second build's $pkg differs: not reproducible"
done
# The page's program as well (the packages above share build-web).
cmake --preset web -B "$WORK/web2" >/dev/null
NODE_PATH=/usr/share/nodejs cmake --build "$WORK/web2" >/dev/null
for file in build-web/web/*; do
  cmp "$file" "$WORK/web2/web/$(basename "$file")" || fail "a second web build's $(basename "$file") differs"
done
epoch=$(dpkg-parsechangelog -l packaging/changelog -STimestamp)
dates=$(dpkg-deb --fsys-tarfile "${deb[tivrolan]}" | tar -tv --full-time | awk '{print $4 " " $5}' | sort -u)
[ "$dates" = "$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')" ] || fail "tivrolan's files are not dated $epoch: $dates"

# cmake --install: everything in its GNU place, and nothing only a Debian package has.
cmake --install build --prefix "$WORK/prefix" >/dev/null
for f in bin/tivrolan bin/tivrolan-vga share/man/man1/tivrolan.1.gz share/man/man1/tivrolan-vga.1.gz \
  share/applications/org.tivrolan.Tivrolan.desktop share/metainfo/org.tivrolan.Tivrolan.metainfo.xml \
  share/icons/hicolor/scalable/apps/org.tivrolan.Tivrolan.svg share/icons/hicolor/48x48/apps/org.tivrolan.Tivrolan.png \
  share/icons/hicolor/256x256/apps/org.tivrolan.Tivrolan.png share/doc/tivrolan/copyright \
  share/tivrolan/web/index.html share/tivrolan/web/tivrolan.wasm share/tivrolan/web/tivrolan.js; do
  [ -s "$WORK/prefix/$f" ] || fail "cmake --install did not install $f"
done
debian_only=$(cd "$WORK/prefix" && find . \( -path ./share/lintian -o -name 'changelog*' -o -name 'README.Debian' \
  -o -path ./share/doc/tivrolan-vga -o -path ./share/doc/tivrolan-web \) -print)
[ -z "$debian_only" ] || fail "cmake --install installed what only a Debian package has: $debian_only"
"$WORK/prefix/bin/tivrolan" --version | grep -q "^tivrolan $version$" || fail "the installed tivrolan --version"

if [ "$(id -u)" -ne 0 ]; then
  echo "package test: not root, so the packages are tried unpacked in $WORK/root, not installed" >&2
  "$WORK/root/usr/bin/tivrolan" --version | grep -q "^tivrolan $version$" || fail "tivrolan --version"
  "$WORK/root/usr/bin/tivrolan-vga" --version | grep -q "^tivrolan-vga $version$" || fail "tivrolan-vga --version"
  echo "package test: ${deb[*]} passed (not installed) in $((SECONDS - start)) s"
  exit 0
fi

# What each package brings on a minimal Debian of this release, with apt's default of installing
# what is recommended: for the terminal program, no desktop at all.
. /etc/os-release
mirror=$(sed -n 's|^URIs:[[:space:]]*\([^[:space:]]*/debian\)/\?[[:space:]]*$|\1|p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $2 ~ /\/debian\/?$/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null)
mirror=${mirror:-http://deb.debian.org/debian}
minroot=$WORK/minroot
debootstrap --variant=minbase "$VERSION_CODENAME" "$minroot" "$mirror" >"$WORK/debootstrap.log" 2>&1 ||
  { tail -20 "$WORK/debootstrap.log" >&2; fail "debootstrap $VERSION_CODENAME from $mirror failed"; }
cp /etc/resolv.conf "$minroot/etc/resolv.conf"
chroot "$minroot" apt-get update -qq
mkdir "$minroot/debs"
cp "${deb[@]}" "$minroot/debs/"
for pkg in tivrolan tivrolan-vga tivrolan-web; do
  chroot "$minroot" apt-get install --dry-run -qq "/debs/$(basename "${deb[$pkg]}")" >"$WORK/$pkg.brings" ||
    fail "$pkg cannot be installed on a minimal $VERSION_CODENAME"
  brought=$(sed -n 's/^Inst \([^ ]*\) .*/\1/p' "$WORK/$pkg.brings" | grep -v "^$pkg\$" || true)
  echo "package test: $pkg brings $(wc -w <<<"$brought") packages on a minimal $VERSION_CODENAME: $(echo $brought)"
  if [ "$pkg" = tivrolan ] && grep -E -q '^(libsdl|libx|x11|libwayland|wayland|pulse|libpulse)' <<<"$brought"; then
    fail "installing tivrolan brings a desktop's packages: $(echo $brought)"
  fi
done
rm -rf "$minroot"

# Installed as a user installs them.
for pkg in tivrolan tivrolan-vga tivrolan-web; do
  if dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    fail "the package $pkg is installed already; remove it first (apt-get remove $pkg)"
  fi
done
export DEBIAN_FRONTEND=noninteractive
removed=0
remove() {
  [ "$removed" = 1 ] || apt-get remove -y -qq tivrolan tivrolan-vga tivrolan-web >/dev/null
  removed=1
}
trap 'remove; rm -rf "$WORK"' EXIT
apt-get install -y -qq "./${deb[tivrolan]}" "./${deb[tivrolan-vga]}" "./${deb[tivrolan-web]}" >/dev/null
[ "$(command -v tivrolan)" = /usr/bin/tivrolan ] || fail "tivrolan is not /usr/bin/tivrolan on PATH"
[ "$(command -v tivrolan-vga)" = /usr/bin/tivrolan-vga ] || fail "tivrolan-vga is not /usr/bin/tivrolan-vga on PATH"
(cd / && tivrolan --version) | grep -q "^tivrolan $version$" || fail "tivrolan --version from PATH"
(cd / && tivrolan-vga --version) | grep -q "^tivrolan-vga $version$" || fail "tivrolan-vga --version from PATH"
[ -s /usr/share/tivrolan/web/tivrolan.wasm ] || fail "no /usr/share/tivrolan/web/tivrolan.wasm"
# A container image may keep manual pages out of every package (dpkg's path-exclude).
if [ -e /usr/share/man/man1/tivrolan.1.gz ]; then
  for program in tivrolan tivrolan-vga; do
    [ "$(man -w "$program")" = "/usr/share/man/man1/$program.1.gz" ] || fail "man does not find $program(1)"
    man "$program" 2>/dev/null | grep -q 'EXIT STATUS' || fail "man $program shows no page"
  done
else
  echo "package test: this system's dpkg keeps manual pages out; man is not tried" >&2
fi
remove
for file in /usr/bin/tivrolan /usr/bin/tivrolan-vga /usr/share/tivrolan/web; do
  [ ! -e "$file" ] || fail "$file is left after the removal"
done
echo "package test: ${deb[*]} built, checked, installed, run and removed in $((SECONDS - start)) s"
