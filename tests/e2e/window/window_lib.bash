# Shared by the window end-to-end scripts, on top of ../lib.bash: a private X server (Xvfb, on a
# display number it finds free itself), tivrolan-vga started in a session of the script's tmux
# server (so that its standard input is a terminal, as when a person starts it), keys typed
# through XTEST, and the window read back cell by cell. The script's arguments are
#   tivrolan-vga  vga_shot_check  x_close_window
PROGRAM=$(readlink -f "$1")
CHECK=$(readlink -f "$2")
XCLOSE=$(readlink -f "$3")
[ -x "$PROGRAM" ] && [ -x "$CHECK" ] && [ -x "$XCLOSE" ] ||
  { echo "usage: $0 tivrolan-vga vga_shot_check x_close_window" >&2; exit 2; }
source "$(dirname "${BASH_SOURCE[0]}")/../lib.bash"
mkdir -p "$WORK/run"
# Under the sanitizer build: a system library's own leak is not ours (see the file).
export LSAN_OPTIONS="suppressions=$(readlink -f "$(dirname "${BASH_SOURCE[0]}")")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
WIN=
SHOT=0

# fail_picture: the window's cells as they stand and the program's stderr, for fail.
fail_picture() {
  if [ -n "$WIN" ] && capture "$WORK/fail.xwd" 2>/dev/null; then
    echo "--- window ---"
    "$CHECK" cells "$WORK/fail.xwd" 2>&1 | head -25
  fi
  [ -s "$WORK/stderr" ] && { echo "--- stderr ---"; cat "$WORK/stderr"; }
}

# start_program [ENV=value...] [-- args]: tivrolan-vga through start_line, its stderr to
# $WORK/stderr; fails unless its window comes up.
start_program() {
  local env=() args=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do env+=("$1"); shift; done
  [ "${1:-}" = -- ] && shift
  args=("$@")
  start_line "env DISPLAY=$DISPLAY ${env[*]} '$PROGRAM' ${args[*]} 2>'$WORK/stderr'" "no window"
}

# start_line COMMAND WHAT: a fresh tmux server whose one session runs the shell command line
# COMMAND (which starts the program) in $WORK/run, its status to $WORK/rc; sets WIN and PID, and
# fails with WHAT unless a window comes up (10 s).
start_line() {
  rm -f "$WORK/rc"
  new_tmux_server
  "${TMUX_CMD[@]}" new-session -d -s main -x 100 -y 30 "cd '$WORK/run' && $1; echo \$? >'$WORK/rc'" ||
    fail "tmux did not start"
  WIN=
  POLL=0.1 wait_until 10 window_found || fail "$2"
  PID=$(own_pids_under "$("${TMUX_CMD[@]}" display -p -t main '#{pane_pid}')" "$PROGRAM" | head -1)
  xdotool windowfocus --sync "$WIN" 2>/dev/null || true
}

# window_found: sets WIN to the program's window; whether there is one.
window_found() { window_named '^Tivrolan'; }

# capture FILE: the window now, as an xwd picture.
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
# text_of SHOT_FILE, attrs_of SHOT_FILE: a shot's 25 rows of text, and of attribute digits.
text_of() { head -25 "$1.txt"; }
attrs_of() { tail -25 "$1.txt"; }

# shot_shows PATTERN: whether a new shot shows PATTERN.
shot_shows() { shot && text_of "$SHOT_FILE" | grep -qE "$1"; }
# shows_or_ended PATTERN: whether a new shot shows PATTERN, or the program has ended.
shows_or_ended() { shot_shows "$1" || [ -s "$WORK/rc" ]; }
# wait_screen PATTERN SECONDS: until a shot of the window shows PATTERN (0); 1 when the program
# ends first or the time is up.
wait_screen() {
  POLL=0.1 wait_until "$2" shows_or_ended "$1" && text_of "$SHOT_FILE" | grep -qE "$1"
}

# type_text TEXT, key KEY...: typed into the focused window through XTEST.
type_text() { xdotool type --delay 60 "$1"; }
key() { xdotool key --delay 60 "$@"; }

# wait_exit SECONDS: until the program has ended (0), its code in RC; 1 when not in time.
wait_exit() {
  wait_until "$1" test -s "$WORK/rc" || return 1
  RC=$(cat "$WORK/rc")
}

# answer_query: answers the prompts with 1, 14 and 1990; fails unless the month window comes.
answer_query() {
  wait_screen 'Enter a month number \? *║' 30 || fail "no month prompt"
  type_text 1 && key Return
  wait_screen 'Enter a day number   \? *║' 10 || fail "no day prompt"
  type_text 14 && key Return
  wait_screen 'Enter Year \(4 digit\) \? *║' 10 || fail "no year prompt"
  type_text 1990 && key Return
  wait_screen 'Press ENTER> to replay or ESC to exit' 20 || fail "no month window"
}
