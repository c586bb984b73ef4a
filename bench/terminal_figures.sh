#!/usr/bin/env bash
# Whole-process figures of the built program in a real terminal (tmux), with public tools only:
# script(1) records every byte the program writes and when, /proc gives CPU time, wake-ups and
# memory, /usr/bin/time the peak resident size.
#
#   bench/terminal_figures.sh [path/to/tivrolan]     (default: build-bench/tivrolan)
#
# The run: start, wait at the first prompt (10 s measured), type five digits and take them back,
# answer 3 / 14 / 1990, wait at the month window (10 s measured), ENTER, answer 7 / 4 / 2000, ESC.
set -euo pipefail
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
PROGRAM=$(readlink -f "${1:-build-bench/tivrolan}")
[ -x "$PROGRAM" ] || { echo "no program at $PROGRAM (build the bench preset first)" >&2; exit 2; }
WORK=$(mktemp -d)
TMUX_CMD=(tmux -u -L tivrolan-bench -f /dev/null)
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

# CPU nanoseconds and context switches of every thread of process $1.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{n += $1} END {printf "%d\n", n}'; }
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^(voluntary|nonvoluntary)_ctxt_switches/ {n += $2} END {print n + 0}'
}
# measure_idle PID SECONDS LABEL: CPU share of one core and wake-ups per second over the window.
measure_idle() {
  local pid=$1 secs=$2 c0 c1 s0 s1
  c0=$(cpu_ns "$pid"); s0=$(switches "$pid")
  sleep "$secs"
  c1=$(cpu_ns "$pid"); s1=$(switches "$pid")
  awk -v c="$((c1 - c0))" -v s="$((s1 - s0))" -v t="$secs" -v l="$3" \
    'BEGIN {printf "%-34s CPU %.3f %% of a core, %.1f wake-ups/s\n", l, c / (t * 1e7), s / t}'
}

"${TMUX_CMD[@]}" new-session -d -s bench -x 100 -y 30 \
  "env -u COLORTERM TERM=xterm-256color script -q -f -T $WORK/timing --log-out $WORK/raw \
     -c '/usr/bin/time -f %M -o $WORK/peak $PROGRAM'; sleep 600"
wait_for 'Enter a month number' 20
# script -> time -> tivrolan
pid=""
for _ in $(seq 50); do
  pid=$(pgrep -n -f "^$PROGRAM\$" || true)
  [ -n "$pid" ] && break
  sleep 0.1
done
[ -n "$pid" ] || { echo "program not found" >&2; exit 1; }

# Time to the first frame: the write that holds the first glyph of the start-up bands (the log
# starts with one header line of script's own).
header=$(head -1 "$WORK/raw" | wc -c)
offset=$( (grep -abo -m1 $'\xe2\x96\x93' "$WORK/raw" || true) | head -1 | cut -d: -f1)
first=$(awk -v at="$((offset - header))" '{ t += $1; n += $2; if (n > at) { printf "%.1f\n", t * 1000; exit } }' \
  "$WORK/timing")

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

echo "machine: $(nproc) CPUs, $(lscpu | sed -n 's/^Model name: *//p')"
echo "time to the first frame            ${first} ms"
echo "$idle_prompt"
echo "$idle_loop"
echo "bytes written, start to exit       $(bytes_out)"
echo "bytes per typed character          $per_char"
echo "peak resident memory               $(tail -1 "$WORK/peak") KiB"
