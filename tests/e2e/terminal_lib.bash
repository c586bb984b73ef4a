# Shared by the terminal end-to-end scripts: a private tmux server with one pane running an
# interactive shell, and helpers to type, look and wait. Nothing here is shared with another
# script running at the same time: the tmux server's socket is in the script's own scratch
# directory, and processes are told apart by the mark own_processes.bash gives them.
#
#   PROGRAM   the tivrolan binary (first argument of the script)
#   WORK      a scratch directory, removed at the end

# Glyphs are counted and matched as characters, and tmux talks UTF-8, whatever the caller's locale.
export LC_ALL=C.UTF-8
PROGRAM=$(readlink -f "$1")
[ -x "$PROGRAM" ] || { echo "usage: $0 /path/to/tivrolan" >&2; exit 2; }
WORK=$(mktemp -d)
source "$(dirname "${BASH_SOURCE[0]}")/own_processes.bash"
SERVERS=0
TMUX_CMD=(tmux -u -S "$WORK/tmux.$SERVERS" -f /dev/null)

cleanup() {
  "${TMUX_CMD[@]}" kill-server 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# A script may define fail_details to print more of what it saw.
fail() {
  echo "FAIL: $*" >&2
  echo "--- pane ---" >&2
  "${TMUX_CMD[@]}" capture-pane -t main -p >&2 2>/dev/null
  declare -F fail_details >/dev/null && fail_details >&2
  exit 1
}

# start_shell WIDTH HEIGHT [VAR=value...]: a fresh server with a shell in a pane of that size.
# The pane keeps one screen, as tmux does with its alternate-screen option off, so that the last
# picture stays there for the tests that read it; ALTERNATE_SCREEN=on gives it its second screen.
start_shell() {
  local w=$1 h=$2
  shift 2
  # Each shell gets a server of its own: a server that is still shutting down cannot take a new
  # session on the same socket.
  "${TMUX_CMD[@]}" kill-server 2>/dev/null
  SERVERS=$((SERVERS + 1))
  TMUX_CMD=(tmux -u -S "$WORK/tmux.$SERVERS" -f /dev/null)
  "${TMUX_CMD[@]}" new-session -d -s main -x "$w" -y "$h" \
    "env -u COLORTERM TERM=xterm-256color PS1='$ ' E2E_W='$WORK' E2E_P='$PROGRAM' $* bash --norc --noprofile -i" ||
    fail "tmux did not start"
  "${TMUX_CMD[@]}" set-option -wg alternate-screen "${ALTERNATE_SCREEN:-off}"
  wait_for '^\$' 20 || fail "no shell prompt"
}

# What has been typed after a prompt ("Enter a month number" and the like), trailing blanks cut.
typed_after() { screen_text | sed -n "s/.*$1 *? \([^║]*\)║.*/\1/p" | sed 's/ *$//' | head -1; }
# wait_typed PROMPT TEXT: until the line after PROMPT reads TEXT.
wait_typed() {
  local i
  for i in $(seq 60); do [ "$(typed_after "$1")" = "$2" ] && return 0; sleep 0.05; done
  fail "after '$1' the line reads '$(typed_after "$1")', expected '$2'"
}

# A command line that starts with "clear;" wants a screen of its own: the shell's line editor
# clears it (Ctrl+L) before the line is typed, so that what an earlier command left there (its
# rc= line, a prompt of the program) cannot be taken for this one's while clear has not run yet.
type_line() {
  if [[ $1 == "clear;"* ]]; then
    local i
    "${TMUX_CMD[@]}" send-keys -t main C-l
    for i in $(seq 100); do [ "$(screen_text | grep -c .)" -le 1 ] && break; sleep 0.02; done
  fi
  "${TMUX_CMD[@]}" send-keys -t main -l "$1" && "${TMUX_CMD[@]}" send-keys -t main Enter
}
keys() { "${TMUX_CMD[@]}" send-keys -t main "$@"; }
# split_keys HEX SECONDS TEXT: the bytes HEX, then TEXT that long after them. The tmux server
# keeps the time itself: a second tmux client, started on a busy machine, may come much later.
split_keys() {
  "${TMUX_CMD[@]}" send-keys -t main -H "$1" \; run-shell -d "$2" '' \; send-keys -t main -l "$3"
}
screen_text() { "${TMUX_CMD[@]}" capture-pane -t main -p; }
row_text() { "${TMUX_CMD[@]}" capture-pane -t main -p -S "$1" -E "$1"; }
# The colour sequences of a row, in order, one per line (the text stripped).
row_sgr() { "${TMUX_CMD[@]}" capture-pane -t main -p -e -S "$1" -E "$1" | grep -o $'\e\\[[0-9;]*m' | tr -d '\033'; }

# wait_for REGEX SECONDS: until the pane shows a line matching REGEX.
wait_for() {
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -le $deadline ]; do
    screen_text | grep -qE -- "$1" && return 0
    sleep 0.05
  done
  return 1
}

# The program while it runs under the pane's shell (directly, under the wrapper, script(1) or
# the like), or nothing.
program_pid() {
  local shell
  shell=$("${TMUX_CMD[@]}" display -p -t main '#{pane_pid}') || return 0
  own_pids_under "$shell" "$PROGRAM" | head -1
}

# run_program [wrapped]: saves the terminal settings, starts the program, waits for it to draw.
# The line names the scratch directory and the program by the shell's E2E_W and E2E_P, so that it
# fits on one line of the pane whatever the paths: what follows it on screen is the program's.
# Wrapped, the program runs under a non-interactive shell, which reports its status even when a
# signal ended it (the interactive shell drops the rest of the line after a SIGINT death).
run_program() {
  local run
  [ "${1:-}" = wrapped ] && run="bash -c '\"\$0\"; echo rc=\$?' \$E2E_P" || run="\$E2E_P; echo rc=\$?"
  type_line "stty -g > \$E2E_W/stty.before; $run; stty -g > \$E2E_W/stty.after"
  # The pid first: once the start-up screen is there, the caller may have a second to look at it.
  local deadline=$((SECONDS + 10))
  PID=
  while [ -z "$PID" ] && [ $SECONDS -le $deadline ]; do
    PID=$(program_pid)
    [ -n "$PID" ] || sleep 0.02
  done
  wait_for '▓▓▓▓▓▓▓▓▓▓' 10 || fail "the start-up screen did not appear"
}

# Answers the date prompts and leaves with ESC once the month is shown, until the program ends.
drive_to_end() {
  local deadline=$((SECONDS + ${1:-60})) asked=""
  while [ $SECONDS -le $deadline ]; do
    local s
    s=$(screen_text)
    if grep -q '^rc=' <<<"$s"; then return 0; fi
    if grep -q 'Press ENTER> to replay or ESC to exit' <<<"$s" && [[ $asked != *E* ]]; then
      keys Escape; asked+=E
    elif grep -q 'Enter Year (4 digit) ?' <<<"$s" && [[ $asked != *Y* ]]; then
      keys -l 1990; keys Enter; asked+=Y
    elif grep -q 'Enter a day number *?' <<<"$s" && [[ $asked != *D* ]]; then
      keys -l 14; keys Enter; asked+=D
    elif grep -q 'Enter a month number ?' <<<"$s" && [[ $asked != *M* ]]; then
      keys -l 3; keys Enter; asked+=M
    fi
    sleep 0.1
  done
  return 1
}

# The terminal settings before the run and after it must be the same.
check_settings_restored() {
  wait_for '^rc=' 15 || fail "the program did not end ($1)"
  local i
  for i in $(seq 50); do [ -s "$WORK/stty.after" ] && break; sleep 0.1; done
  [ -s "$WORK/stty.after" ] || fail "settings after the run not recorded ($1)"
  cmp -s "$WORK/stty.before" "$WORK/stty.after" ||
    fail "terminal settings differ after $1: $(cat "$WORK/stty.before") vs $(cat "$WORK/stty.after")"
}

# This script's processes of the program still alive, wherever they went (an orphan adopted by
# init, a new session), and none of another script's.
program_left() { own_pids "$PROGRAM"; }
# run_line LINE: types LINE between two recordings of the terminal settings and echoes its status
# as rc=N; check_clean LABEL then waits for it and checks that the settings are as before and that
# no process of the program is left.
run_line() {
  rm -f "$WORK/stty.before" "$WORK/stty.after"
  type_line "clear; stty -g > $WORK/stty.before; $1; echo rc=\$?; stty -g > $WORK/stty.after"
}
check_clean() {
  check_settings_restored "$1"
  local i
  for i in $(seq 50); do [ -z "$(program_left)" ] && return 0; sleep 0.1; done
  fail "$1: a process of the program is left: $(ps -o pid=,stat=,args= -p "$(program_left | tr '\n' ',' | sed 's/,$//')")"
}
# The run state (ps STAT) of a process, or nothing once it is gone.
proc_state() { ps -o stat= -p "$1" 2>/dev/null | tr -d ' '; }
# wait_state PID REGEX SECONDS: until the process's state matches.
wait_state() {
  local deadline=$((SECONDS + $3))
  while [ $SECONDS -le $deadline ]; do
    [[ $(proc_state "$1") =~ $2 ]] && return 0
    sleep 0.05
  done
  return 1
}
