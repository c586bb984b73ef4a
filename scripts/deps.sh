# Shared by the run and test scripts: makes sure the Debian packages named in $@ are installed.
# As root they are installed with apt-get; otherwise the one apt-get line to run is printed.
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing ${missing[*]} ..." >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >&2 && apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
  else
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

BUILD_PACKAGES=(g++ cmake ninja-build pkg-config libasound2-dev libncurses-dev libfreetype-dev fonts-pc libsdl2-dev libpng-dev libx11-dev libwayland-dev)
# The end-to-end runs drive the program in tmux and look at it with ps and pgrep (procps), script
# (bsdutils), setsid (util-linux) and perl; the window's run under Xvfb, typed into with xdotool;
# xterm runs the program there too, and python3 plays a terminal with kitty's keyboard protocol.
# The desktop entry, the AppStream metadata and the manual pages are checked by their own tools
# (desktop-file-utils, appstream, man-db).
TEST_PACKAGES=(libgtest-dev tmux procps bsdutils util-linux perl xvfb xdotool x11-apps python3 xterm weston desktop-file-utils appstream man-db)
# The web page: emscripten builds it, Debian's Chromium runs its tests.
WEB_PACKAGES=(emscripten chromium python3)

# The Debian package: built by CPack (dpkg-shlibdeps finds its dependencies; CPack looks at each
# file with `file`), checked by lintian, desktop-file-validate and appstreamcli, its manual read by man.
PACKAGE_PACKAGES=(dpkg-dev file emscripten)

# Node.js and npm for the web tests. Debian's nodejs conflicts with a Node.js installed another
# way, so it is installed only when there is no `node` or `npm` at all.
ensure_node() {
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    ensure_packages nodejs npm
  fi
}

# emscripten keeps the libraries it builds in its cache, by default beside the toolchain; a user
# who cannot write there gets a cache of their own (filled on the first build, which is slower).
use_emscripten_cache() {
  local system=/usr/share/emscripten/cache
  if [ -z "${EM_CACHE:-}" ] && [ -d "$system" ] && [ ! -w "$system" ]; then
    export EM_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/emscripten"
  fi
}

