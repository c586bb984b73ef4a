#!/usr/bin/env bash
# The window on Wayland alone: weston (its X11 backend on a private Xvfb, which gives it a seat and
# a picture to read back; its kiosk shell shows the window full screen) and only WAYLAND_DISPLAY
# set. The picture comes in shared-memory buffers, without OpenGL (one thread while the program
# waits), and shows the PC's screen exactly; keys typed reach the PC, and ESC ends the run with 0,
# as SIGTERM does; a compositor that goes away ends it with 1 and the reason. On an output at
# scale 2 the picture is whole device pixels, in full screen (kiosk shell, and Alt+Enter under
# the desktop shell) and in a window.
set -u
source "$(dirname "$0")/window_lib.bash"
# Under the sanitizer build: the system libraries' own leaks on Wayland are not ours (see the
# file); whole stacks, so that a leak made inside them is seen to be theirs.
export LSAN_OPTIONS="suppressions=$(readlink -f "$(dirname "$0")")/lsan_wayland.supp:print_suppressions=0"
export ASAN_OPTIONS="fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
WESTON_PID=
stop_weston() { [ -n "$WESTON_PID" ] && kill "$WESTON_PID" 2>/dev/null; }
at_exit stop_weston
command -v weston >/dev/null || fail "weston is not installed"

# An X server large enough for weston's output at scale 2 (3000 x 1800 device pixels).
start_xvfb 3200x2000
export XDG_RUNTIME_DIR=$WORK/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"
# start_weston SCALE [SHELL]: weston's kiosk shell (or SHELL) on a 1500 x 900 output at SCALE,
# its window on the X server in OUTPUT.
start_weston() {
  weston --backend=x11-backend.so --shell="${2:-kiosk-shell.so}" --socket=wayland-tivrolan --width=1500 \
    --height=900 --scale="$1" --use-pixman --no-config </dev/null >"$WORK/weston.log" 2>&1 &
  WESTON_PID=$!
  POLL=0.1 wait_until 10 test -S "$XDG_RUNTIME_DIR/wayland-tivrolan"
  [ -S "$XDG_RUNTIME_DIR/wayland-tivrolan" ] || fail "weston did not start: $(tail -5 "$WORK/weston.log")"
  OUTPUT=
  POLL=0.1 wait_until 10 weston_output
  [ -n "$OUTPUT" ] || fail "no window of weston's on the X server"
}
# weston_output: sets OUTPUT to weston's window on the X server; whether it is there.
weston_output() { OUTPUT=$(xwininfo -root -tree | awk '/"Weston Compositor/ { print $1; exit }'); [ -n "$OUTPUT" ]; }
start_weston 1

# start_wayland: the program on weston alone, in a fresh tmux server's session, its status to
# $WORK/rc.
start_wayland() {
  rm -f "$WORK/rc"
  new_tmux_server
  "${TMUX_CMD[@]}" new-session -d -s main -x 100 -y 30 \
    "cd '$WORK/run' && env -u DISPLAY WAYLAND_DISPLAY=wayland-tivrolan '$PROGRAM' 2>'$WORK/stderr'; echo \$? >'$WORK/rc'" ||
    fail "tmux did not start"
}
start_wayland
# Full screen on weston's 1500 x 900: the picture twice its size, in the middle (BOX).
BOX="30 50 1440 800"
screen_at() {
  xwd -id "$OUTPUT" -silent >"$WORK/out.xwd" &&
    "$CHECK" cells "$WORK/out.xwd" $BOX >"$WORK/out.txt" 2>"$WORK/out.err"
}
# wayland_shows_or_ended REGEX: whether weston's picture shows REGEX, or the program has ended.
wayland_shows_or_ended() { { screen_at && head -25 "$WORK/out.txt" | grep -qE "$1"; } || [ -s "$WORK/rc" ]; }
# wait_wayland REGEX SECONDS: until weston's picture shows REGEX (0); 1 when the program ends
# first or the time is up.
wait_wayland() { POLL=0.1 wait_until "$2" wayland_shows_or_ended "$1" && head -25 "$WORK/out.txt" | grep -qE "$1"; }
# The pointer, which weston draws into its picture, into the corner above the PC's picture.
xdotool mousemove 2 2
wait_wayland 'Enter a month number \? *║' 30 ||
  fail "no month prompt on Wayland: $(cat "$WORK/out.err" "$WORK/stderr" 2>/dev/null | head -5); picture box: $("$CHECK" frame "$WORK/out.xwd" 2>&1)"
# program_pid: sets PID to the program's process in the session; fails when it is not found.
program_pid() {
  PID=$(own_pids_under "$("${TMUX_CMD[@]}" display -p -t main '#{pane_pid}')" "$PROGRAM" | head -1)
  [ -n "$PID" ] || fail "the program's process is not found"
}
program_pid
sleep 1
threads=$(ls "/proc/$PID/task" | wc -l)
[ "$threads" = 1 ] || fail "$threads threads while the program waits, not 1 (OpenGL?)"

xdotool windowfocus "$OUTPUT" 2>/dev/null || true
for k in 1 Return 1 4 Return 1 9 9 0 Return; do xdotool key "$k"; sleep 0.06; done
wait_wayland 'Press ENTER> to replay or ESC to exit' 30 || fail "keys typed did not reach the PC"
head -25 "$WORK/out.txt" | grep -q '\[ January 1990 \]' || fail "not January 1990"
key Escape
wait_exit 20 || fail "ESC did not end the run"
[ "$RC" = 0 ] || fail "exit code $RC"
# libdecor says where it found no plugins (none are needed full screen); nothing else is said.
if grep -v -e "^Couldn't open plugin directory" -e '^No plugins found' "$WORK/stderr" | grep -q .; then
  fail "the program wrote to stderr: $(head -c 300 "$WORK/stderr")"
fi

# SIGTERM (a session's log-out) ends the run as a close does, with 0.
start_wayland
wait_wayland 'Enter a month number \? *║' 30 || fail "no month prompt on Wayland the second time"
program_pid
kill -TERM "$PID"
wait_exit 2 || fail "SIGTERM did not end the run on Wayland"
[ "$RC" = 0 ] || fail "SIGTERM ended the run on Wayland with $RC, not 0"

# The compositor going away ends the run with 1 and the reason in one line, as a lost X server
# does; not with 0, as if the user had closed the window.
start_wayland
wait_wayland 'Enter a month number \? *║' 30 || fail "no month prompt on Wayland the third time"
kill "$WESTON_PID"
wait_exit 10 || fail "the run went on after the compositor went away"
[ "$RC" = 1 ] || fail "the compositor went away and the run ended with $RC, not 1"
said=$(grep -v -e "^Couldn't open plugin directory" -e '^No plugins found' "$WORK/stderr")
[[ $said == "tivrolan-vga: the connection to the Wayland compositor (WAYLAND_DISPLAY=wayland-tivrolan) is broken: "* ]] &&
  [ "$(printf '%s\n' "$said" | wc -l)" = 1 ] || fail "the compositor went away and the program said: $said"
wait "$WESTON_PID" 2>/dev/null

# An output at scale 2: the window's buffers are at the output's scale, its 1500 x 900 are 3000 x
# 1800 device pixels, and the picture is four times its size in the middle, each of its pixels a
# block of 4 x 4 device pixels in one palette colour (not a picture at 2x that weston stretches,
# blurring every edge); one thread still.
start_weston 2
BOX="60 100 2880 1600"
start_wayland
wait_wayland 'Enter a month number \? *║' 30 ||
  fail "no month prompt at scale 2 at $BOX: $(cat "$WORK/out.err" "$WORK/stderr" 2>/dev/null | head -5); picture box: $("$CHECK" frame "$WORK/out.xwd" 2>&1)"
program_pid
threads=$(ls "/proc/$PID/task" | wc -l)
[ "$threads" = 1 ] || fail "$threads threads at scale 2, not 1"
xdotool windowfocus "$OUTPUT" 2>/dev/null || true
for k in 1 Return 1 4 Return 1 9 9 0 Return; do xdotool key "$k"; sleep 0.06; done
wait_wayland '\[ January 1990 \]' 30 || fail "at scale 2 the month window is not drawn right: $(cat "$WORK/out.err")"
key Escape
wait_exit 20 || fail "ESC did not end the run at scale 2"
[ "$RC" = 0 ] || fail "exit code $RC at scale 2"
kill "$WESTON_PID"
wait "$WESTON_PID" 2>/dev/null

# Alt+Enter at scale 2 under weston's desktop shell: full screen is the output's 3000 x 1800
# device pixels, the picture at four times its size in the middle; back in a window, it is whole
# device pixels still: some box of the output decodes at 2880 x 1600 (the window opens at twice
# the picture's size in the output's units).
start_weston 2 desktop-shell.so
xdotool mousemove 2 2
start_wayland
# somewhere_2x: whether the picture at 2880 x 1600 decodes somewhere in the output, its top left
# corner found as the first pixel of the first row with much of the palette's blue (the picture's
# first row is the backdrop's, blue on black).
somewhere_2x() {
  xwd -id "$OUTPUT" -silent >"$WORK/out.xwd" || return 1
  BOX=$(python3 - "$WORK/out.xwd" <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
f = struct.unpack('>25I', d[:100])
size, w, h, line = f[0], f[4], f[5], f[12]
off = size + f[19] * 12
for y in range(h):
    row = d[off + y * line: off + (y + 1) * line]
    xs = [x for x in range(w) if row[x * 4:x * 4 + 3] == b'\xaa\x00\x00']
    if len(xs) > 100:
        print(xs[0], y, 2880, 1600)
        break
PY
)
  [ -n "$BOX" ] && "$CHECK" cells "$WORK/out.xwd" $BOX >"$WORK/out.txt" 2>"$WORK/out.err" &&
    head -25 "$WORK/out.txt" | grep -qE 'Enter a month number \? *║'
}
POLL=0.2 wait_until 30 somewhere_2x || fail "no whole picture at 2x in a window at scale 2: $(cat "$WORK/out.err")"
key alt+Return
BOX="60 100 2880 1600"
wait_wayland 'Enter a month number \? *║' 10 || fail "Alt+Enter at scale 2: no picture at $BOX: $(cat "$WORK/out.err")"
key alt+Return
POLL=0.2 wait_until 10 somewhere_2x || fail "back from full screen at scale 2 the picture is wrong: $(cat "$WORK/out.err")"
program_pid
kill -TERM "$PID"
wait_exit 10 || fail "SIGTERM did not end the run under the desktop shell"
[ "$RC" = 0 ] || fail "SIGTERM under the desktop shell: exit code $RC"
echo PASS
