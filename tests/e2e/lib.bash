# Shared by every end-to-end script, whatever it drives: a scratch directory, a tmux server of the
# script's own, failing with what was seen, one way to wait, and which processes are the script's
# own. The face libraries (terminal_lib.bash, vga/window_lib.bash) build on it; a script that drives
# neither face sources it alone. Nothing here is shared with another script running at the same
# time: the scratch directory and the tmux server's socket in it are the script's, and processes
# are told apart by a mark in their environment (below).
#
#   WORK       a scratch directory, removed at the end
#   TMUX_CMD   the tmux command of the script's own server

# Glyphs are counted and matched as characters, and tmux talks UTF-8, whatever the caller's locale.
export LC_ALL=C.UTF-8
WORK=$(mktemp -d)
TMUX_SERVERS=0
TMUX_CMD=(tmux -u -S "$WORK/tmux.$TMUX_SERVERS" -f /dev/null)
AT_EXIT=()

# new_tmux_server: ends the script's tmux server and points TMUX_CMD at a fresh one (a server that
# is still shutting down cannot take a new session on the same socket).
new_tmux_server() {
  "${TMUX_CMD[@]}" kill-server 2>/dev/null || true
  TMUX_SERVERS=$((TMUX_SERVERS + 1))
  TMUX_CMD=(tmux -u -S "$WORK/tmux.$TMUX_SERVERS" -f /dev/null)
}

# at_exit COMMAND...: runs COMMAND when the script ends, the last one added first, after the tmux
# server and before the scratch directory go.
at_exit() { AT_EXIT=("$(printf '%q ' "$@")" "${AT_EXIT[@]}"); }

# cleanup: what the script's end runs (the EXIT trap): the tmux server, the at_exit commands, WORK.
cleanup() {
  local command
  # (Each step whatever became of the one before, under set -e too: none decides the script's status.)
  "${TMUX_CMD[@]}" kill-server 2>/dev/null || true
  for command in "${AT_EXIT[@]}"; do eval "$command" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

# fail MESSAGE...: "FAIL: MESSAGE" on stderr, then what the face shows (fail_picture, defined by a
# face library) and what the script adds (fail_details, defined by a script); ends the script with 1.
fail() {
  echo "FAIL: $*" >&2
  declare -F fail_picture >/dev/null && fail_picture >&2
  declare -F fail_details >/dev/null && fail_details >&2
  exit 1
}

XVFB_PID=
# stop_xvfb: ends the script's X server, if it has one.
stop_xvfb() { [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null; }
at_exit stop_xvfb

# start_xvfb [SIZE]: a fresh X server of 1024 x 768 (too small for 2x: the window opens at
# 720 x 400), or of the size given ("1920x1080"), 24 bits deep unless a depth is given too
# ("1024x768x16"); exports its DISPLAY; fails unless it starts (10 s).
start_xvfb() {
  local screen=${1:-1024x768}
  [[ $screen == *x*x* ]] || screen=${screen}x24
  : >"$WORK/display"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$WORK/display" </dev/null >/dev/null 2>&1 &
  XVFB_PID=$!
  wait_until 10 test -s "$WORK/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -1 "$WORK/display")"
}

# window_named REGEX: sets WIN to the first X window whose name matches REGEX; whether there is one.
window_named() {
  WIN=$(xdotool search --name "$1" 2>/dev/null | head -1)
  [ -n "$WIN" ]
}

# wait_until SECONDS COMMAND...: runs COMMAND until it succeeds (0) or SECONDS (a decimal number)
# have passed (1): at once, then every POLL seconds (0.05 unless the caller sets POLL).
wait_until() {
  local whole=${1%.*} fraction=000000
  [[ $1 == *.* ]] && fraction=${1#*.}000000
  shift
  local end=$((${EPOCHREALTIME/./} + 10#${whole:-0} * 1000000 + 10#${fraction:0:6}))
  while :; do
    "$@" && return 0
    [ "${EPOCHREALTIME/./}" -ge "$end" ] && return 1
    sleep "${POLL:-0.05}"
  done
}

# Which processes are this script's own. Other runs of the same tests (other build trees, other
# users of the machine) start programs of the same name and even the same path at the same time,
# so neither a name nor a command line tells ours apart. Every process the script starts, the tmux
# server and whatever runs in its panes included, inherits a mark in its environment that is unique
# to this script: a process carrying it is one of ours however it was started (setsid, an orphan
# adopted by init, under script(1) or timeout).
TIVROLAN_E2E_RUN="$(basename "$0" .sh).$$.$(od -An -N8 -tx8 /dev/urandom | tr -d ' ')"
export TIVROLAN_E2E_RUN

# own_pids EXE: the pids of our processes that run EXE, one a line.
own_pids() {
  local exe=$1 file pid
  # /proc/PID/environ is the environment the process was started with; a zombie's reads empty.
  for file in $(grep -lzx -- "TIVROLAN_E2E_RUN=$TIVROLAN_E2E_RUN" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    # (The shell's own test, not a readlink for each: this runs while pictures are on screen
    # for a moment only, on machines that may be busy.)
    [ "/proc/$pid/exe" -ef "$exe" ] && echo "$pid"
  done
  return 0
}

# own_pids_under ANCESTOR EXE: those of them that descend from the process ANCESTOR.
own_pids_under() {
  local ancestor=$1 pid up stat
  for pid in $(own_pids "$2"); do
    up=$pid
    while [ -n "$up" ] && [ "$up" -gt 1 ] && [ "$up" != "$ancestor" ]; do
      stat=
      { IFS= read -r -d '' stat < "/proc/$up/stat"; } 2>/dev/null || true  # (ends at EOF, not NUL)
      [ -n "$stat" ] || { up=; break; }
      stat=${stat##*) }           # after the command name, which may hold anything
      read -r _ up _ <<<"$stat"   # state, parent
    done
    [ "$up" = "$ancestor" ] && echo "$pid"
  done
  return 0
}

# program_left: the pids of our processes of $PROGRAM still alive, wherever they went.
program_left() { own_pids "$PROGRAM"; }
