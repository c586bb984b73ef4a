#!/usr/bin/env bash
# The compose table's cache: run as a user (nobody, when the tests run as root: Xlib keeps no
# cache for root), the window's first start leaves Xlib's parsed table in the user's XDG cache
# folder, made private on the way, for the next start to map in; a cache folder the user names in
# XCOMPOSECACHE is used instead and ours is not made.
set -u
source "$(dirname "$0")/window_lib.bash"
# A copy the other user can run wherever the build tree is, with the sanitizer build's list of
# leaks that are not ours beside it.
mkdir -p "$WORK/bin" && cp "$PROGRAM" "$WORK/bin/" && PROGRAM=$WORK/bin/tivrolan-vga
cp "$(dirname "$0")/lsan.supp" "$WORK/bin/"
export LSAN_OPTIONS="suppressions=$WORK/bin/lsan.supp"
as_user=()
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod 755 "$WORK"
fi
make_home() {
  rm -rf "$WORK/home" && mkdir -p "$WORK/home"
  [ "$(id -u)" = 0 ] && chown 65534:65534 "$WORK/home"
}
# start ENV...: the program as the user, with HOME in the scratch folder, up to its month prompt.
start() {
  start_line "${as_user[*]} env $* DISPLAY=$DISPLAY HOME='$WORK/home' '$PROGRAM' 2>'$WORK/stderr'" "no window"
  wait_screen 'Enter a month number \? *║' 30 || fail "no month prompt"
}
stop() {
  "$XCLOSE" "$WIN" || fail "x_close_window failed"
  wait_exit 15 || fail "closing the window did not end the run"
  [ "$RC" = 0 ] || fail "exit code $RC"
  [ -s "$WORK/stderr" ] && fail "the program wrote to stderr: $(head -c 300 "$WORK/stderr")"
  return 0
}

start_xvfb
make_home
start -u XCOMPOSECACHE -u XDG_CACHE_HOME
cache=$WORK/home/.cache/tivrolan/compose
[ -d "$cache" ] || fail "no compose cache folder $cache"
[ -n "$(ls -A "$cache")" ] || fail "the compose cache folder is empty"
for d in "$WORK/home/.cache" "$WORK/home/.cache/tivrolan" "$cache"; do
  [ "$(stat -c %a "$d")" = 700 ] || fail "$d is not the user's alone: $(stat -c %a "$d")"
done
stop

make_home
mkdir -p "$WORK/mine" && { [ "$(id -u)" != 0 ] || chown 65534:65534 "$WORK/mine"; }
chmod 755 "$WORK/mine"
start XCOMPOSECACHE="'$WORK/mine'"
[ -n "$(ls -A "$WORK/mine")" ] || fail "the user's own compose cache folder is not used"
[ -e "$WORK/home/.cache" ] && fail "a cache folder of ours was made beside the user's own"
stop
echo PASS
