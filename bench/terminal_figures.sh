#!/usr/bin/env bash
# Whole-process figures of the built program in a real terminal (tmux), with public tools only:
# script(1) records every byte the program writes and when, /proc gives CPU time, wake-ups and
# memory, /usr/bin/time the peak resident size, tools/first_frame the time to the first frame.
#
#   bench/terminal_figures.sh [path/to/tivrolan]     (default: build-bench/tivrolan)
#
# The run: start, wait at the first prompt (10 s measured), type five digits and take them back,
# answer 3 / 14 / 1990, wait at the month window (10 s measured), ENTER, answer 7 / 4 / 2000, ESC.
# Beside it the peers, in the same tmux: `dialog --inputbox` waiting for a line and `dialog
# --calendar` waiting for a date (10 s each), and the time to the first frame of the program and
# of `dialog --calendar` in paired runs, each on a fresh pty of its own (tools/first_frame, built
# beside the program; FIRST_FRAME_RUNS pairs, default 31): the medians and the median of the
# ratios of the pairs.
set -euo pipefail
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
PROGRAM=$(readlink -f "${1:-build-bench/tivrolan}")
[ -x "$PROGRAM" ] || { echo "no program at $PROGRAM (build the bench preset first)" >&2; exit 2; }
command -v dialog >/dev/null || { echo "dialog is needed for the peer figures" >&2; exit 2; }
FIRST_FRAME=$(dirname "$PROGRAM")/tools/first_frame
[ -x "$FIRST_FRAME" ] || { echo "no $FIRST_FRAME (build the target first_frame)" >&2; exit 2; }
RUNS=${FIRST_FRAME_RUNS:-31}
# Which processes are ours: other runs on the machine start programs of the same name.
source tests/e2e/lib.bash  # WORK, and which processes are ours
TMUX_CMD=(tmux -u -S "$WORK/tmux" -f /dev/null)
cleanup() {
  "${TMUX_CMD[@]}" kill-server 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

screen_text() { "${TMUX_CMD[@]}" capture-pane -t bench -p; }
wait_for() {
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -le $deadline ]; do
    screen_text | grep -qE -- "$1" && return 0
    sleep 0.05
  done
  echo "timed out waiting for: $1" >&2
  screen_text >&2
  exit 1
}
keys() { "${TMUX_CMD[@]}" send-keys -t bench "$@"; }
answer() { keys -l "$1"; keys Enter; }
# Bytes the program has written so far (the timing file counts them exactly).
bytes_out() { awk '{n += $2} END {print n + 0}' "$WORK/timing"; }

# CPU nanoseconds and context switches of every thread of process $1. A thread that sleeps and is
# woken makes one voluntary switch: those are the wake-ups. Involuntary ones are preemptions of a
# thread that was running anyway (the machine is shared), shown apart.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{n += $1} END {printf "%d\n", n}'; }
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk -v k="^$2_ctxt_switches" '$1 ~ k {n += $2} END {print n + 0}'
}
# measure_idle PID SECONDS LABEL: CPU share of one core and wake-ups per second over the window.
measure_idle() {
  local pid=$1 secs=$2 c0 c1 v0 v1 i0 i1
  c0=$(cpu_ns "$pid"); v0=$(switches "$pid" voluntary); i0=$(switches "$pid" nonvoluntary)
  sleep "$secs"
  c1=$(cpu_ns "$pid"); v1=$(switches "$pid" voluntary); i1=$(switches "$pid" nonvoluntary)
  awk -v c="$((c1 - c0))" -v v="$((v1 - v0))" -v i="$((i1 - i0))" -v t="$secs" -v l="$3" \
    'BEGIN {printf "%-44s CPU %.3f %% of a core, %5.1f wake-ups/s (%.1f preempted)\n", l, c / (t * 1e7), v / t, i / t}'
}
# The process running in tmux window $1 (its command was exec'd there).
window_pid() { "${TMUX_CMD[@]}" display -p -t "bench:$1" '#{pane_pid}'; }
# peer_idle NAME LABEL COMMAND...: starts a peer in a window of its own and measures it waiting.
peer_idle() {
  local name=$1 label=$2
  shift 2
  "${TMUX_CMD[@]}" new-window -d -t bench -n "$name" "exec env -u COLORTERM TERM=xterm-256color $(printf '%q ' "$@")"
  sleep 2
  measure_idle "$(window_pid "$name")" 10 "$label"
  "${TMUX_CMD[@]}" kill-window -t "bench:$name"
}
# first_frame_ms PATTERN COMMAND...: one run on a fresh pty (tools/first_frame): milliseconds from
# the fork to the read that brings PATTERN.
first_frame_ms() { "$FIRST_FRAME" "$@" || exit 1; }
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

"${TMUX_CMD[@]}" new-session -d -s bench -x 100 -y 30 \
  "env -u COLORTERM TERM=xterm-256color script -q -f -T $WORK/timing --log-out $WORK/raw \
     -c '/usr/bin/time -f %M -o $WORK/peak $PROGRAM'; sleep 600"
wait_for 'Enter a month number' 20
# script -> time -> tivrolan
pid=""
for _ in $(seq 50); do
  pid=$(own_pids_under "$(window_pid 0)" "$PROGRAM" | head -1)
  [ -n "$pid" ] && break
  sleep 0.1
done
[ -n "$pid" ] || { echo "program not found" >&2; exit 1; }

sleep 1
idle_prompt=$(measure_idle "$pid" 10 "waiting at the month prompt")

before=$(bytes_out)
for d in 1 2 3 4 5; do keys -l "$d"; sleep 0.3; done
after=$(bytes_out)
per_char=$(awk -v b="$((after - before))" 'BEGIN {printf "%.1f", b / 5}')
for _ in 1 2 3 4 5; do keys BSpace; sleep 0.1; done

answer 3
wait_for 'Enter a day number' 10
answer 14
wait_for 'Enter Year' 10
answer 1990
wait_for 'Press ENTER> to replay' 10
sleep 2
idle_loop=$(measure_idle "$pid" 10 "waiting in the ENTER/ESC loop")
keys Enter
wait_for 'Enter a month number' 10
answer 7
wait_for 'Enter a day number' 10
answer 4
wait_for 'Enter Year' 10
answer 2000
wait_for 'Press ENTER> to replay' 10
keys Escape
for _ in $(seq 100); do [ -s "$WORK/peak" ] && break; sleep 0.1; done
sleep 0.5

peer_prompt=$(peer_idle inputbox "peer: dialog --inputbox" dialog --inputbox "Enter a month number" 8 40)
peer_calendar=$(peer_idle calendar "peer: dialog --calendar" dialog --calendar Pick 0 0 14 1 1990)

# Time to the first frame, in pairs: the program's first glyph of the start-up bands, and the first
# box line of the calendar dialog (in the DEC line-drawing set: l the corner, q the line).
ours=() theirs=()
for _ in $(seq "$RUNS"); do
  ours+=("$(first_frame_ms $'\xe2\x96\x93' "$PROGRAM")")
  theirs+=("$(first_frame_ms lqq dialog --calendar Pick 0 0 14 1 1990)")
done
first=$(printf '%s\n' "${ours[@]}" | median)
peer_first=$(printf '%s\n' "${theirs[@]}" | median)
ratio=$(for i in "${!ours[@]}"; do awk -v a="${ours[$i]}" -v b="${theirs[$i]}" 'BEGIN {print a / b}'; done | median)
# On a busy machine the medians carry the scheduler's delays; the fastest run of each is shown too.
fastest=$(printf '%s\n' "${ours[@]}" | sort -g | head -1)
peer_fastest=$(printf '%s\n' "${theirs[@]}" | sort -g | head -1)

echo "machine: $(nproc) CPUs, $(lscpu | sed -n 's/^Model name: *//p'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$idle_prompt"
echo "$peer_prompt"
echo "$idle_loop"
echo "$peer_calendar"
awk -v a="$first" -v b="$peer_first" -v r="$ratio" -v n="$RUNS" -v fa="$fastest" -v fb="$peer_fastest" 'BEGIN {
  printf "time to the first frame (median of %d)       %.2f ms, fastest %.2f ms\n", n, a, fa
  printf "peer: dialog --calendar (paired runs)        %.2f ms, fastest %.2f ms\n", b, fb
  printf "ratio to the peer                            %.2f (median of the pairs), %.2f (fastest)\n", r, fa / fb }'
echo "bytes written, start to exit                 $(bytes_out)"
echo "bytes per typed character                    $per_char"
echo "peak resident memory                         $(tail -1 "$WORK/peak") KiB"
