#!/usr/bin/env bash
# The project on a new machine, as a newcomer gets it. A minimal Debian 12 root is made with
# debootstrap, from the mirror this machine's apt sources name, with this machine's apt proxy
# settings, CA certificates and npm settings carried in (as a user behind a company proxy has them);
# the repository (this checkout's HEAD) is cloned into it, and the README's commands are run there:
#   1. as root, in one copy of the root: scripts/run.sh (in a terminal, answered and left with ESC)
#      and scripts/test.sh, each installing what it needs;
#   2. as a new user who is not root, in a second copy: each command (run.sh, test.sh, package.sh)
#      first gives its advice (one line to run as root), root runs exactly that line, and the command
#      then passes; root installs the packages the user built, and the programs run from PATH.
#   scripts/fresh_machine.sh [--keep] [WORKDIR]
# It needs root (debootstrap, mounts); where no root can be made it says so and fails, never skips.
# Each part's output is in WORKDIR/logs (default: a new folder in /var/tmp, removed at the end
# unless --keep or a failure).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh

keep=0
[ "${1:-}" = --keep ] && keep=1 && shift
fail() {
  echo "fresh machine: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "making a Debian root needs root (debootstrap, mount namespaces); run it as root"
ensure_packages "${FRESH_PACKAGES[@]}"
command -v unshare >/dev/null || fail "no unshare (util-linux)"

WORK=${1:-$(mktemp -d /var/tmp/tivrolan-fresh.XXXXXX)}
mkdir -p "$WORK/logs" "$WORK/archives/partial"
LOGS=$WORK/logs
status=1
finish() {
  if [ "$status" -eq 0 ] && [ "$keep" = 0 ]; then
    rm -rf "$WORK"
  else
    echo "fresh machine: the roots and logs are in $WORK" >&2
  fi
}
trap finish EXIT
started=$SECONDS
took() { echo "$(((SECONDS - $1) / 60))m$(((SECONDS - $1) % 60))s"; }

# --- The mirror, from this machine's apt sources -------------------------------------------------

# The first URI of a deb source for Debian's suite $1 (bookworm, bookworm-security), in either format.
debian_source() {
  local suite=$1 file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk -v suite="$suite" '$1 == "deb" {
        i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
        if ($(i + 1) == suite) { print $i; exit } }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v suite="$suite" '
      function flush() { if (deb && uri != "" && (" " suites " ") ~ (" " suite " ")) { print uri; found = 1; exit } }
      /^[[:space:]]*$/ { flush(); deb = 0; uri = ""; suites = ""; next }
      /^Types:/ { deb = ($0 ~ /[[:space:]]deb([[:space:]]|$)/) }
      /^URIs:/ { uri = $2 }
      /^Suites:/ { sub(/^Suites:[[:space:]]*/, ""); suites = $0 }
      END { if (!found) flush() }' "$file"
  done
}
mirror=$(debian_source bookworm | head -1)
security=$(debian_source bookworm-security | head -1)
[ -n "$mirror" ] || fail "this machine's apt sources name no mirror of Debian 12 (bookworm)"
echo "fresh machine: Debian 12 from $mirror${security:+, security updates from $security}"

# --- A minimal root ----------------------------------------------------------------------------

BASE=$WORK/base
t=$SECONDS
# debootstrap fetches through the same proxy as apt (its http_proxy); apt's own setting is read here.
proxy=$(apt-config dump 2>/dev/null | sed -n 's/^Acquire::http::Proxy "\(.*\)";$/\1/p' | head -1)
if ! http_proxy=${http_proxy:-$proxy} debootstrap --variant=minbase --cache-dir="$WORK/archives" \
  bookworm "$BASE" "$mirror" >"$LOGS/debootstrap.log" 2>&1; then
  tail -20 "$LOGS/debootstrap.log" >&2
  fail "debootstrap could not make a Debian 12 root from $mirror"
fi
{
  echo "deb $mirror bookworm main"
  echo "deb $mirror bookworm-updates main"
  [ -z "$security" ] || echo "deb $security bookworm-security main"
} >"$BASE/etc/apt/sources.list"
cp /etc/resolv.conf "$BASE/etc/resolv.conf" 2>/dev/null || true
# What a machine behind a proxy has: apt's proxy and credentials, its own certificate authorities
# (those added to the system's, in /usr/local/share/ca-certificates or beside the bundle), npm's settings
# and the proxy variables (passed to every command below).
for conf in /etc/apt/apt.conf.d/*; do
  [ -f "$conf" ] && grep -qiE '^[^/#]*Acquire::[a-z]+::Proxy' "$conf" && cp "$conf" "$BASE/etc/apt/apt.conf.d/"
done
[ -f /etc/apt/auth.conf ] && cp /etc/apt/auth.conf "$BASE/etc/apt/"
[ -d /etc/apt/auth.conf.d ] && cp -r /etc/apt/auth.conf.d "$BASE/etc/apt/"
authorities=$BASE/usr/local/share/ca-certificates
mkdir -p "$authorities"
[ -d /usr/local/share/ca-certificates ] && cp -r /usr/local/share/ca-certificates/. "$authorities/"
for cert in /etc/ssl/certs/*.pem /etc/ssl/certs/*.crt; do
  [ -f "$cert" ] && [ ! -L "$cert" ] && [ "${cert##*/}" != ca-certificates.crt ] &&
    cp "$cert" "$authorities/$(basename "${cert%.*}").crt"
done
for npmrc in /etc/npmrc /usr/etc/npmrc; do
  [ -f "$npmrc" ] && cp "$npmrc" "$BASE/etc/npmrc" && break
done
PASS_ENV=()
for name in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY CI; do
  [ -n "${!name:-}" ] && PASS_ENV+=("$name=${!name}")
done

# The repository as a newcomer clones it: this checkout's HEAD, and nothing that is not committed.
git clone -q --bare --no-hardlinks "$PWD" "$BASE/srv/tivrolan.git"
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  echo "fresh machine: this checkout has changes that are not committed; they are not tried" >&2

# Runs a command line in root $1 as user $2 (root or newcomer), in a mount and process namespace of its
# own: the root is the mount namespace's own (pivot_root, not chroot, so that Chromium's sandbox can make
# its user namespaces), with /proc, /sys, /dev, a fresh /tmp and /dev/shm, and apt's downloads shared
# between the roots. Every process it leaves is ended with it.
cat >"$WORK/enter" <<'EOF'
set -euo pipefail
root=$1 user=$2 archives=$3 line=$4
shift 4
mount --make-rprivate /
mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
mount --bind "$archives" "$root/var/cache/apt/archives"
cd "$root"
mkdir -p .host
pivot_root . .host
cd /
umount -l /.host
home=/root path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
[ "$user" = root ] || home=/home/$user path=/usr/local/bin:/usr/bin:/bin
env=(HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/bash PATH="$path"
  LANG=C.UTF-8 TERM=xterm-256color "$@")
cd "$home"
# This shell is the namespace's first process: it stays, to reap what the tests leave behind.
if [ "$user" = root ]; then
  env -i "${env[@]}" bash -c "$line" &
else
  runuser -u "$user" -- env -i "${env[@]}" bash -c "$line" &
fi
wait $!
EOF
in_root() {
  unshare --mount --pid --fork --kill-child bash "$WORK/enter" "$1" "$2" "$WORK/archives" "$3" \
    "${PASS_ENV[@]}" </dev/null
}

# The machine's own set-up before the newcomer comes: its certificate authorities, and a user.
setup='set -e; apt-get update -qq; export DEBIAN_FRONTEND=noninteractive'
if [ -n "$(ls -A "$authorities")" ]; then
  setup+='; apt-get install -y -qq --no-install-recommends ca-certificates >/dev/null'
fi
setup+='; useradd -m -s /bin/bash newcomer'
in_root "$BASE" root "$setup" >"$LOGS/setup.log" 2>&1 || {
  tail -20 "$LOGS/setup.log" >&2
  fail "the new root could not be set up (apt-get update, a user)"
}
echo "fresh machine: a minimal Debian 12 root in $(took "$t") ($(du -sh "$BASE" | cut -f1))"

# --- The README's commands ------------------------------------------------------------------------

# The program in a terminal (script(1) gives it one, 80×25), as run.sh starts it: it must show the
# month prompt, take a date, show the month, and end at ESC with the credit box and exit code 0.
DRIVE='
set -u
cd ~/tivrolan
out=/tmp/run.out keys=/tmp/keys
rm -f "$out" "$keys" /tmp/run.rc
mkfifo "$keys"
(script -qfec "stty cols 80 rows 25; scripts/run.sh" "$out" <"$keys" >/dev/null 2>&1; echo $? >/tmp/run.rc) &
exec 3>"$keys"
screen_has() { tr -d "\033" <"$out" 2>/dev/null | grep -q "$1"; }
wait_for() { # TEXT SECONDS
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    screen_has "$1" && return 0
    [ -e /tmp/run.rc ] && break
    sleep 0.1
  done
  echo "run.sh: no \"$1\" on the screen within $2 s; what it wrote:" >&2
  cat -v "$out" | tail -c 3000 >&2
  exit 1
}
wait_for "Enter a month number" 1200
printf "1\r" >&3; wait_for "Enter a day number" 10
printf "14\r" >&3; wait_for "Enter Year" 10
printf "1990\r" >&3; wait_for "January 1990" 10
wait_for "Press ENTER" 10
printf "\033" >&3
for ((i = 0; i < 300; i++)); do [ -e /tmp/run.rc ] && break; sleep 0.1; done
exec 3>&-
[ -e /tmp/run.rc ] || { echo "run.sh: the program did not end 30 s after ESC" >&2; exit 1; }
screen_has "Tivrolan window library" || { echo "run.sh: no credit box before the end" >&2; exit 1; }
rc=$(cat /tmp/run.rc)
[ "$rc" = 0 ] || { echo "run.sh: exit code $rc" >&2; exit 1; }
echo "run.sh: the program took a date, showed the month and ended with 0"
'
# A README command as user $2 in root $1 ("run" is run.sh in a terminal). For the newcomer, first the
# command alone: with packages missing it must stop with one line to run as root, which root runs
# exactly as given; then the command again. $4 "advice" says packages are surely missing (so the
# advice must come); otherwise a first run that passes is the whole test.
readme_command() {
  local root=$1 user=$2 what=$3 expect=${4:-} log=$LOGS/$2-$3 t=$SECONDS line
  local command="cd ~/tivrolan && scripts/$what.sh"
  [ "$what" = run ] && command=$DRIVE
  if [ "$user" != root ]; then
    if in_root "$root" "$user" "cd ~/tivrolan && scripts/$what.sh" >"$log.advice.log" 2>&1; then
      [ "$expect" != advice ] || fail "$what.sh as $user passed with packages missing (see $log.advice.log)"
      echo "fresh machine: $what.sh as $user passed in $(took "$t"), with nothing to install"
      return 0
    fi
    line=$(grep -A1 'As root, run:' "$log.advice.log" | tail -1 | sed 's/^ *//')
    case "$line" in
      "apt-get update && apt-get install -y "*) ;;
      *)
        tail -20 "$log.advice.log" >&2
        fail "$what.sh as $user failed with no one-line advice to run as root (all of it: $log.advice.log)"
        ;;
    esac
    echo "fresh machine: $what.sh as $user advises: $line"
    in_root "$root" root "export DEBIAN_FRONTEND=noninteractive; $line" >"$log.install.log" 2>&1 || {
      tail -20 "$log.install.log" >&2
      fail "the advice of $what.sh failed as root: $line"
    }
  fi
  if ! in_root "$root" "$user" "$command" >"$log.log" 2>&1; then
    tail -40 "$log.log" >&2
    fail "$what.sh as $user failed (all of it: $log.log)"
  fi
  echo "fresh machine: $what.sh as $user passed in $(took "$t")$(summary "$log.log")"
}
# What ctest said of a log's tests, if it ran any.
summary() {
  local tests
  tests=$(grep -Eo '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -1)
  [ -z "$tests" ] || echo " ($tests)"
}

ROOT_AS_ROOT=$WORK/root-root
ROOT_AS_USER=$WORK/root-user
cp -a "$BASE" "$ROOT_AS_ROOT"
mv "$BASE" "$ROOT_AS_USER"

# 1. As root: git from apt, the clone, then the README's two commands, each installing what it needs.
in_root "$ROOT_AS_ROOT" root 'set -e; DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends git >/dev/null
  git clone -q /srv/tivrolan.git ~/tivrolan' >"$LOGS/root-clone.log" 2>&1 || fail "root: no clone (see $LOGS/root-clone.log)"
readme_command "$ROOT_AS_ROOT" root run
readme_command "$ROOT_AS_ROOT" root test
rm -rf "$ROOT_AS_ROOT"

# 2. As a new user: root installs git for them (as their machine's administrator would), they clone, and
# each command's advice is followed to the letter before it is run again.
in_root "$ROOT_AS_USER" root 'set -e; DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends git >/dev/null
  chown -R newcomer: /srv/tivrolan.git' >"$LOGS/user-git.log" 2>&1 || fail "no git for the user (see $LOGS/user-git.log)"
in_root "$ROOT_AS_USER" newcomer 'git clone -q /srv/tivrolan.git ~/tivrolan' >"$LOGS/user-clone.log" 2>&1 ||
  fail "newcomer: no clone (see $LOGS/user-clone.log)"
readme_command "$ROOT_AS_USER" newcomer run advice
readme_command "$ROOT_AS_USER" newcomer test advice
# The README's other way: the user builds the packages, root installs them, and the programs are there.
readme_command "$ROOT_AS_USER" newcomer package
in_root "$ROOT_AS_USER" root 'set -e; export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq /home/newcomer/tivrolan/build/tivrolan*.deb >/dev/null' >"$LOGS/newcomer-install.log" 2>&1 || {
  tail -20 "$LOGS/newcomer-install.log" >&2
  fail "root could not install the packages the newcomer built"
}
in_root "$ROOT_AS_USER" newcomer 'set -e; cd /; tivrolan --version; tivrolan-vga --version
  test -s /usr/share/tivrolan/web/tivrolan.wasm' >"$LOGS/newcomer-installed.log" 2>&1 || {
  tail -20 "$LOGS/newcomer-installed.log" >&2
  fail "the installed packages do not run for the newcomer"
}
echo "fresh machine: the newcomer's packages installed, and both programs run from PATH"

status=0
echo "fresh machine: the README's commands passed as root and as a new user, in $(took "$started") in all"
