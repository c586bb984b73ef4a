# Shared by the window end-to-end scripts: a private X server (Xvfb, on a display number it finds
# free itself), tivrolan-vga started in a private tmux pane (so that its standard input is a
# terminal, as when a person starts it), keys typed through XTEST, and the window read back cell by
# cell. Nothing is shared with another script running at the same time: the X server and the tmux
# server (its socket in the scratch directory) are the script's own, and processes are told apart
# by the mark ../own_processes.bash gives them. The script's arguments are
#   tivrolan-vga  vga_shot_check  x_close_window
export LC_ALL=C.UTF-8
PROGRAM=$(readlink -f "$1")
CHECK=$(readlink -f "$2")
XCLOSE=$(readlink -f "$3")
[ -x "$PROGRAM" ] && [ -x "$CHECK" ] && [ -x "$XCLOSE" ] ||
  { echo "usage: $0 tivrolan-vga vga_shot_check x_close_window" >&2; exit 2; }
WORK=$(mktemp -d)
mkdir -p "$WORK/run"
source "$(dirname "${BASH_SOURCE[0]}")/../own_processes.bash"
# Under the sanitizer build: a system library's own leak is not ours (see the file).
export LSAN_OPTIONS="suppressions=$(readlink -f "$(dirname "${BASH_SOURCE[0]}")")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
TMUX_CMD=(tmux -u -S "$WORK/tmux" -f /dev/null)
XVFB_PID=
WIN=
SHOT=0

cleanup() {
  "${TMUX_CMD[@]}" kill-server 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -n "$WIN" ] && capture "$WORK/fail.xwd" 2>/dev/null; then
    echo "--- window ---" >&2
    "$CHECK" cells "$WORK/fail.xwd" 2>&1 | head -25 >&2
  fi
  [ -s "$WORK/stderr" ] && { echo "--- stderr ---" >&2; cat "$WORK/stderr" >&2; }
  exit 1
}

# A fresh X server of 1024 x 768 (too small for 2x: the window opens at 720 x 400), or of the size
# given ("1920x1080"), 24 bits deep unless a depth is given too ("1024x768x16").
start_xvfb() {
  local screen=${1:-1024x768}
  [[ $screen == *x*x* ]] || screen=${screen}x24
  : >"$WORK/display"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$WORK/display" </dev/null >/dev/null 2>&1 &
  XVFB_PID=$!
  local i
  for i in $(seq 100); do
    [ -s "$WORK/display" ] && break
    sleep 0.1
  done
  [ -s "$WORK/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -1 "$WORK/display")"
}

# run_program [ENV=value...] [-- args]: tivrolan-vga in the pane, its exit code to $WORK/rc.
run_program() {
  local env=() args=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do env+=("$1"); shift; done
  [ "${1:-}" = -- ] && shift
  args=("$@")
  run_line "env DISPLAY=$DISPLAY ${env[*]} '$PROGRAM' ${args[*]} 2>'$WORK/stderr'" "no window"
}

# run_line COMMAND WHAT: runs a shell command line that starts the program in $WORK/run, in a fresh
# tmux session, its status to $WORK/rc; fails with WHAT when no window comes up.
run_line() {
  rm -f "$WORK/rc"
  "${TMUX_CMD[@]}" kill-server 2>/dev/null
  "${TMUX_CMD[@]}" new-session -d -s main -x 100 -y 30 "cd '$WORK/run' && $1; echo \$? >'$WORK/rc'" ||
    fail "tmux did not start"
  local i
  WIN=
  for i in $(seq 100); do
    WIN=$(xdotool search --name '^Tivrolan' 2>/dev/null | head -1)
    [ -n "$WIN" ] && break
    sleep 0.1
  done
  [ -n "$WIN" ] || fail "$2"
  PID=$(own_pids_under "$("${TMUX_CMD[@]}" display -p -t main '#{pane_pid}')" "$PROGRAM" | head -1)
  xdotool windowfocus --sync "$WIN" 2>/dev/null || true
}

# This script's processes of the program still alive, wherever they went.
program_left() { own_pids "$PROGRAM"; }

capture() { xwd -id "$WIN" -silent >"$1"; }

# shot: the window now, decoded into $WORK/shotN.{xwd,txt}; SHOT_FILE names them, SHOT_TIME is
# when it was taken (date +%s%N, just before: what it shows was there by then or soon after).
# False when a cell of it is not a glyph in palette colours (the text cursor over a glyph is not one).
shot() {
  SHOT=$((SHOT + 1))
  SHOT_FILE=$WORK/shot$SHOT
  SHOT_TIME=$(date +%s%N)
  capture "$SHOT_FILE.xwd" || return 1
  "$CHECK" cells "$SHOT_FILE.xwd" >"$SHOT_FILE.txt" 2>"$SHOT_FILE.err"
}
text_of() { head -25 "$1.txt"; }
attrs_of() { tail -25 "$1.txt"; }

# wait_screen PATTERN SECONDS: until a picture of the window shows PATTERN.
wait_screen() {
  local end=$((SECONDS + $2))
  while [ $SECONDS -le $end ]; do
    if shot && text_of "$SHOT_FILE" | grep -qE "$1"; then return 0; fi
    [ -s "$WORK/rc" ] && return 1
    sleep 0.1
  done
  return 1
}

type_text() { xdotool type --delay 60 "$1"; }
key() { xdotool key --delay 60 "$@"; }

# wait_exit SECONDS: until the program has ended; its code in RC.
wait_exit() {
  local i
  for i in $(seq $(($1 * 20))); do
    [ -s "$WORK/rc" ] && break
    sleep 0.05
  done
  [ -s "$WORK/rc" ] || return 1
  RC=$(cat "$WORK/rc")
}

answer_query() {
  wait_screen 'Enter a month number \? *║' 30 || fail "no month prompt"
  type_text 1 && key Return
  wait_screen 'Enter a day number   \? *║' 10 || fail "no day prompt"
  type_text 14 && key Return
  wait_screen 'Enter Year \(4 digit\) \? *║' 10 || fail "no year prompt"
  type_text 1990 && key Return
  wait_screen 'Press ENTER> to replay or ESC to exit' 20 || fail "no month window"
}
