# Shared by the end-to-end libraries: which processes are this script's own. Other runs of the same
# tests (other build trees, other users of the machine) start programs of the same name and even
# the same path at the same time, so neither a name nor a command line tells ours apart. Every
# process the script starts, the tmux server and whatever runs in its panes included, inherits a
# mark in its environment that is unique to this script: a process carrying it is one of ours
# however it was started (setsid, an orphan adopted by init, under script(1) or timeout).
#
#   own_pids EXE   the pids of our processes that run EXE, one a line

TIVROLAN_E2E_RUN="$(basename "$0" .sh).$$.$(od -An -N8 -tx8 /dev/urandom | tr -d ' ')"
export TIVROLAN_E2E_RUN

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
