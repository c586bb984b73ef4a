# Shared by the terminal end-to-end scripts, on top of lib.bash: one pane of the script's tmux
# server running an interactive shell, and helpers to type into it, look at it and wait for it.
#
#   PROGRAM   the tivrolan binary (first argument of the script)

PROGRAM=$(readlink -f "$1")
[ -x "$PROGRAM" ] || { echo "usage: $0 /path/to/tivrolan" >&2; exit 2; }
source "$(dirname "${BASH_SOURCE[0]}")/lib.bash"

# fail_picture: the pane as it stands, for fail.
fail_picture() {
  echo "--- pane ---"
  "${TMUX_CMD[@]}" capture-pane -t main -p 2>/dev/null
}

# start_shell WIDTH HEIGHT [VAR=value...]: a fresh server with a shell in a pane of that size.
# The pane keeps one screen, as tmux does with its alternate-screen option off, so that the last
# picture stays there for the tests that read it; ALTERNATE_SCREEN=on gives it its second screen.
start_shell() {
  local w=$1 h=$2
  shift 2
  new_tmux_server
  "${TMUX_CMD[@]}" new-session -d -s main -x "$w" -y "$h" \
    "env -u COLORTERM TERM=xterm-256color PS1='$ ' E2E_W='$WORK' E2E_P='$PROGRAM' $* bash --norc --noprofile -i" ||
    fail "tmux did not start"
  "${TMUX_CMD[@]}" set-option -wg alternate-screen "${ALTERNATE_SCREEN:-off}"
  wait_for '^\$' 20 || fail "no shell prompt"
}

# typed_after PROMPT: what has been typed after a prompt ("Enter a month number" and the like),
# trailing blanks cut.
typed_after() { screen_text | sed -n "s/.*$1 *? \([^║]*\)║.*/\1/p" | sed 's/ *$//' | head -1; }
# typed_is PROMPT TEXT: whether the line after PROMPT reads TEXT.
typed_is() { [ "$(typed_after "$1")" = "$2" ]; }
# wait_typed PROMPT TEXT: until the line after PROMPT reads TEXT (3 s), else fails.
wait_typed() {
  wait_until 3 typed_is "$1" "$2" || fail "after '$1' the line reads '$(typed_after "$1")', expected '$2'"
}

# type_line LINE: types LINE into the pane and Enter. A line that starts with "clear;" wants a
# screen of its own: the shell's line editor clears it (Ctrl+L) before the line is typed, so that
# what an earlier command left there (its rc= line, a prompt of the program) cannot be taken for
# this one's while clear has not run yet.
type_line() {
  if [[ $1 == "clear;"* ]]; then
    "${TMUX_CMD[@]}" send-keys -t main C-l
    POLL=0.02 wait_until 2 screen_cleared
  fi
  "${TMUX_CMD[@]}" send-keys -t main -l "$1" && "${TMUX_CMD[@]}" send-keys -t main Enter
}
# screen_cleared: whether the pane holds one line at most.
screen_cleared() { [ "$(screen_text | grep -c .)" -le 1 ]; }
# keys KEY...: tmux send-keys to the pane, its arguments as tmux takes them.
keys() { "${TMUX_CMD[@]}" send-keys -t main "$@"; }
# split_keys HEX SECONDS TEXT: the bytes HEX, then TEXT that long after them. The tmux server
# keeps the time itself: a second tmux client, started on a busy machine, may come much later.
split_keys() {
  "${TMUX_CMD[@]}" send-keys -t main -H "$1" \; run-shell -d "$2" '' \; send-keys -t main -l "$3"
}
# screen_text: the pane's text; row_text N: its row N (0-based).
screen_text() { "${TMUX_CMD[@]}" capture-pane -t main -p; }
row_text() { "${TMUX_CMD[@]}" capture-pane -t main -p -S "$1" -E "$1"; }
# row_sgr N: the colour sequences of row N, in order, one per line (the text stripped).
row_sgr() { "${TMUX_CMD[@]}" capture-pane -t main -p -e -S "$1" -E "$1" | grep -o $'\e\\[[0-9;]*m' | tr -d '\033'; }

# shows REGEX: whether the pane shows a line matching REGEX.
shows() { screen_text | grep -qE -- "$1"; }
# wait_for REGEX SECONDS: until the pane shows a line matching REGEX (0), or not in time (1).
wait_for() { wait_until "$2" shows "$1"; }

# program_pid: the program while it runs under the pane's shell (directly, under the wrapper,
# script(1) or the like), or nothing.
program_pid() {
  local shell
  shell=$("${TMUX_CMD[@]}" display -p -t main '#{pane_pid}') || return 0
  own_pids_under "$shell" "$PROGRAM" | head -1
}

# run_program [wrapped]: types the program's line into the pane's shell, between two recordings of
# the terminal settings; sets PID; fails unless the start-up screen comes (10 s).
# The line names the scratch directory and the program by the shell's E2E_W and E2E_P, so that it
# fits on one line of the pane whatever the paths: what follows it on screen is the program's.
# Wrapped, the program runs under a non-interactive shell, which reports its status even when a
# signal ended it (the interactive shell drops the rest of the line after a SIGINT death).
run_program() {
  local run
  [ "${1:-}" = wrapped ] && run="bash -c '\"\$0\"; echo rc=\$?' \$E2E_P" || run="\$E2E_P; echo rc=\$?"
  # An earlier run's recordings go first: its rc= may still be on the screen once this run gives the
  # screen back, and only this run's settings after it tell that this run has ended.
  rm -f "$WORK/stty.before" "$WORK/stty.after"
  type_line "stty -g > \$E2E_W/stty.before; $run; stty -g > \$E2E_W/stty.after"
  # The pid first: once the start-up screen is there, the caller may have a second to look at it.
  PID=
  POLL=0.02 wait_until 10 program_started
  wait_for '▓▓▓▓▓▓▓▓▓▓' 10 || fail "the start-up screen did not appear"
}

# program_started: sets PID to the program under the pane's shell; whether there is one.
program_started() { PID=$(program_pid); [ -n "$PID" ]; }

# drive_to_end [SECONDS]: answers the date prompts and leaves with ESC once the month is shown,
# until the shell's rc= line shows (0) or SECONDS (60) have passed (1).
drive_to_end() {
  DRIVEN=""
  POLL=0.1 wait_until "${1:-60}" drive_step
}
# drive_step: one look for drive_to_end: answers what is asked (each prompt once); whether it ended.
drive_step() {
  local s
  s=$(screen_text)
  if grep -q '^rc=' <<<"$s"; then return 0; fi
  if grep -q 'Press ENTER> to replay or ESC to exit' <<<"$s" && [[ $DRIVEN != *E* ]]; then
    keys Escape; DRIVEN+=E
  elif grep -q 'Enter Year (4 digit) ?' <<<"$s" && [[ $DRIVEN != *Y* ]]; then
    keys -l 1990; keys Enter; DRIVEN+=Y
  elif grep -q 'Enter a day number *?' <<<"$s" && [[ $DRIVEN != *D* ]]; then
    keys -l 14; keys Enter; DRIVEN+=D
  elif grep -q 'Enter a month number ?' <<<"$s" && [[ $DRIVEN != *M* ]]; then
    keys -l 3; keys Enter; DRIVEN+=M
  fi
  return 1
}

# check_settings_restored LABEL: waits for the run's end (15 s) and fails unless the terminal
# settings after it are those before it.
check_settings_restored() {
  wait_for '^rc=' 15 || fail "the program did not end ($1)"
  # (An earlier rc= may be what was seen: this run has ended once its settings after it are written.)
  wait_until 15 test -s "$WORK/stty.after"
  [ -s "$WORK/stty.after" ] || fail "settings after the run not recorded ($1)"
  cmp -s "$WORK/stty.before" "$WORK/stty.after" ||
    fail "terminal settings differ after $1: $(cat "$WORK/stty.before") vs $(cat "$WORK/stty.after")"
  # Taken: the next check waits for the next run's own.
  rm -f "$WORK/stty.after"
}

# run_line LINE: types LINE into the pane's shell on a cleared screen, between two recordings of
# the terminal settings, and has the shell echo its status as rc=N; returns at once.
run_line() {
  rm -f "$WORK/stty.before" "$WORK/stty.after"
  type_line "clear; stty -g > $WORK/stty.before; $1; echo rc=\$?; stty -g > $WORK/stty.after"
}
# check_clean LABEL: waits for run_line's end; fails unless the settings are as before and no
# process of the program is left (5 s).
check_clean() {
  check_settings_restored "$1"
  wait_until 5 none_left && return 0
  fail "$1: a process of the program is left: $(ps -o pid=,stat=,args= -p "$(program_left | tr '\n' ',' | sed 's/,$//')")"
}
# none_left: whether no process of the program is left.
none_left() { [ -z "$(program_left)" ]; }
# proc_state PID: the run state (ps STAT) of a process, or nothing once it is gone.
proc_state() { ps -o stat= -p "$1" 2>/dev/null | tr -d ' '; }
# state_is PID REGEX: whether the process's state matches REGEX.
state_is() { [[ $(proc_state "$1") =~ $2 ]]; }
# wait_state PID REGEX SECONDS: until the process's state matches (0), or not in time (1).
wait_state() { wait_until "$3" state_is "$1" "$2"; }
