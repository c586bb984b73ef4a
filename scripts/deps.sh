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

BUILD_PACKAGES=(g++ cmake ninja-build libasound2-dev)
# The end-to-end runs drive the program in tmux and look at it with ps and pgrep (procps), script
# (bsdutils), setsid (util-linux) and perl.
TEST_PACKAGES=(libgtest-dev tmux procps bsdutils util-linux perl)
