# Shared by the scripts: the Debian packages each needs, and making sure they are there.
#
#   ensure_packages PKG...   every package the calling command will need, named at once. As root the
#                            missing ones are installed with apt-get; otherwise one line says what to
#                            run as root, and the script stops.
#   quietly CMD...           runs a build step with its output kept aside, shown only if it fails
#   use_emscripten_cache     points emscripten at a cache this user can use
#
# Every external command that a script, test or benchmark calls is listed with its package in
# scripts/command_packages.tsv; tests/scripts/commands_test.py keeps that list and the ones below in
# step with the code.

# Building the programs: the terminal's libtinfo (ncurses), the speaker's ALSA, the window's SDL2 with
# X11 and Wayland, the VGA font (fonts-pc, read with FreeType at build time) and the icon's PNG; Debian's
# hardening flags from dpkg-buildflags (dpkg-dev), and `file`, which CPack looks at each file with.
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config libasound2-dev libncurses-dev libfreetype-dev fonts-pc libsdl2-dev libpng-dev libx11-dev libwayland-dev dpkg-dev file)
# The tests: GoogleTest; the end-to-end runs drive the program in tmux (and in GNU screen inside it,
# with its hardstatus line) and look at it with ps and pgrep (procps), script (bsdutils), setsid
# (util-linux) and perl; the window's runs under Xvfb, typed into with xdotool and looked at with
# xwd (x11-apps), xprop and xwininfo (x11-utils), under openbox (moved with wmctrl) and under
# weston, its pictures put where xdg-user-dir says (xdg-user-dirs); xterm runs the program there
# too, and python3 plays a terminal with kitty's keyboard protocol, under kitty's own terminfo entry
# (kitty-terminfo). The desktop entry, the AppStream metadata and the manual pages are checked by
# their own tools (desktop-file-utils, appstream, man-db); shfmt reads the scripts for the commands
# they call.
TEST_PACKAGES=(libgtest-dev tmux screen kitty-terminfo procps bsdutils util-linux perl xvfb xdotool x11-apps x11-utils openbox wmctrl xdg-user-dirs python3 xterm weston desktop-file-utils appstream man-db shfmt)
# The web page: emscripten builds it and brotli compresses it (gzip is in every system), python3
# serves it; its tests run in Debian's Chromium, in Firefox ESR and in WebKitGTK (WebKitWebDriver
# drives its MiniBrowser, under Xvfb).
WEB_PACKAGES=(emscripten brotli python3)
BROWSER_PACKAGES=(chromium firefox-esr webkit2gtk-driver xvfb)
# Node.js and npm run the page's tests. Debian's nodejs conflicts with a Node.js installed another
# way, so these two count as there whenever `node` and `npm` are on PATH.
NODE_PACKAGES=(nodejs npm)

# The Debian packages: built by CPack (dpkg-dev's dpkg-shlibdeps and dpkg-buildflags; CPack looks at
# each file with `file`), the web page's by emscripten (brotli compresses it).
PACKAGE_PACKAGES=(dpkg-dev file emscripten brotli)
# Their checks (scripts/package_test.sh): lintian, hardening-check (devscripts), objdump (binutils), the
# desktop entry's and AppStream's validators, man, and a minimal Debian root (debootstrap) to count what
# each package brings.
PACKAGE_CHECK_PACKAGES=(lintian devscripts binutils desktop-file-utils appstream man-db debootstrap)
# The fuzzers: clang with its libFuzzer and sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# The clang builds: clang with GNU's libstdc++, and with LLVM's libc++, against which GoogleTest is built
# from its sources (Debian's libgtest is built against libstdc++); the clang preset builds the benchmarks.
CLANG_PACKAGES=(clang libc++-dev libc++abi-dev googletest libbenchmark-dev)
# The benchmarks, beside the build: Google Benchmark, and the peers and tools of the whole-process
# figures (dialog and dosbox as peers, GNU time for memory, Xvfb and xdotool for the window).
BENCH_PACKAGES=(libbenchmark-dev libncurses-dev tmux dialog dosbox time procps xvfb xdotool x11-apps)
# The format check.
FORMAT_PACKAGES=(clang-format)
# The fresh-machine check: a minimal Debian root made with debootstrap, the repository cloned into it.
FRESH_PACKAGES=(debootstrap git)

# Whether package $1 counts as installed.
package_present() {
  case "$1" in
    nodejs) command -v node >/dev/null && return 0 ;;
    npm) command -v npm >/dev/null && return 0 ;;
  esac
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

ensure_packages() {
  local missing=() pkg seen=" "
  for pkg in "$@"; do
    case "$seen" in *" $pkg "*) continue ;; esac
    seen+="$pkg "
    package_present "$pkg" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local install="apt-get install -y --no-install-recommends ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing ${missing[*]} ..." >&2
    export DEBIAN_FRONTEND=noninteractive
    # Another apt (an unattended upgrade, a second script) may hold the lock for a while: wait for it.
    if ! apt-get -o DPkg::Lock::Timeout=600 update -qq >&2 ||
      ! apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >&2; then
      echo "${0##*/}: could not install ${missing[*]}" >&2
      exit 1
    fi
  else
    echo "${0##*/} needs Debian packages that are not installed. As root, run:" >&2
    echo "  apt-get update && $install" >&2
    exit 1
  fi
}

# Runs "$@" with its output in a file; prints that file and fails if the command fails. For build steps
# of scripts whose own output is what the user wants to see (the program, the server's address).
quietly() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    rm -f "$log"
    echo "${0##*/}: failed (exit $status): $*" >&2
    exit "$status"
  fi
  rm -f "$log"
}

# emscripten keeps the libraries it builds in a cache. Debian's is complete and frozen (FROZEN_CACHE in
# its configuration): every user builds with it as it is, and a cache of one's own would be refused.
# A toolchain whose cache is not frozen and that this user cannot write gets a cache of the user's own
# (filled on the first build, which is slower).
use_emscripten_cache() {
  [ -n "${EM_CACHE:-}" ] && return 0
  local config=${EM_CONFIG:-/usr/share/emscripten/.emscripten}
  [ -f "$config" ] || config=/etc/emscripten.conf
  if [ -f "$config" ] && grep -Eq '^[[:space:]]*FROZEN_CACHE[[:space:]]*=[[:space:]]*(True|1)' "$config"; then
    return 0
  fi
  local system=/usr/share/emscripten/cache
  if [ -d "$system" ] && [ ! -w "$system" ]; then
    export EM_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/emscripten"
  fi
}
