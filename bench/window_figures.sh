#!/usr/bin/env bash
# Whole-process figures of the window under a private Xvfb: CPU time and wake-ups of
# every thread while the program waits (at the month prompt, its cursor blinking, and at the month
# window, its day blinking), from /proc, and the same at the month prompt on weston at scale 2;
# peak resident size from /usr/bin/time; and the time from start to the first frame that shows
# anything, in pairs with Debian's dosbox, whose window opens on its own prompt
# (tools/first_frame --window, on a second Xvfb with no window manager: neither program waits for
# one). Each figure is that of the machine it runs on, audio device or none.
#
#   bench/window_figures.sh [path/to/tivrolan-vga]     (default: build-bench/tivrolan-vga)
set -euo pipefail
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
PROGRAM=$(readlink -f "${1:-build-bench/tivrolan-vga}")
CHECK=$(dirname "$PROGRAM")/tools/vga_shot_check
FIRST_FRAME=$(dirname "$PROGRAM")/tools/first_frame
[ -x "$PROGRAM" ] && [ -x "$CHECK" ] && [ -x "$FIRST_FRAME" ] ||
  { echo "build tivrolan-vga, vga_shot_check and first_frame first" >&2; exit 2; }
RUNS=${RUNS:-15}
# Which processes are ours: other runs on the machine start programs of the same name.
source tests/e2e/lib.bash  # WORK, and which processes are ours
TMUX_CMD=(tmux -u -S "$WORK/tmux" -f /dev/null)
XVFB_PID=
XVFB2_PID=
cleanup() {
  "${TMUX_CMD[@]}" kill-server 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  [ -n "$XVFB2_PID" ] && kill "$XVFB2_PID" 2>/dev/null || true
  [ -n "${WESTON_PID:-}" ] && kill "$WESTON_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" </dev/null >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$WORK/display")"

"${TMUX_CMD[@]}" new-session -d -s bench -x 100 -y 30 \
  "exec /usr/bin/time -f '%M' -o '$WORK/rss' '$PROGRAM' 2>/dev/null"
for _ in $(seq 100); do
  WIN=$(xdotool search --name '^Tivrolan' 2>/dev/null | head -1) && [ -n "$WIN" ] && break
  sleep 0.1
done
# Ours: the program /usr/bin/time started in the pane, not another run's of the same name.
PID=$(own_pids_under "$("${TMUX_CMD[@]}" display -p -t bench '#{pane_pid}')" "$PROGRAM" | head -1)
[ -n "$PID" ] || { echo "program not found" >&2; exit 1; }
xdotool windowfocus --sync "$WIN"
wait_for() {
  local deadline=$((SECONDS + 30))
  while [ $SECONDS -le $deadline ]; do
    xwd -id "$WIN" -silent >"$WORK/shot.xwd" && "$CHECK" cells "$WORK/shot.xwd" 2>/dev/null | head -25 |
      grep -qE -- "$1" && return 0
    sleep 0.1
  done
  echo "timed out waiting for: $1" >&2
  exit 1
}
cpu_ns() { cat /proc/"$PID"/task/*/schedstat | awk '{n += $1} END {printf "%d\n", n}'; }
# Wake-ups: the times a thread slept and woke (voluntary switches); a busy machine's preemptions
# (involuntary ones) are counted apart.
switches() { cat /proc/"$PID"/task/*/status | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n}'; }
preempted() { cat /proc/"$PID"/task/*/status | awk '/^nonvoluntary_ctxt_switches/ {n += $2} END {print n}'; }
measure() {
  local c0 s0 p0 c1 s1 p1
  c0=$(cpu_ns) s0=$(switches) p0=$(preempted)
  sleep 10
  c1=$(cpu_ns) s1=$(switches) p1=$(preempted)
  awk -v what="$1" -v cpu=$((c1 - c0)) -v sw=$((s1 - s0)) -v pre=$((p1 - p0)) -v threads="$(ls /proc/"$PID"/task | wc -l)" \
    'BEGIN { printf "%-30s %6.3f %% of a core, %5.1f wake-ups per second (%.1f preempted), %d threads\n", what, cpu / 1e8, sw / 10, pre / 10, threads }'
}

wait_for 'Enter a month number \? *║'
sleep 1
measure "waiting at the month prompt"
for k in 1 Return 1 4 Return 1 9 9 0 Return; do xdotool key "$k"; sleep 0.05; done
wait_for 'Press ENTER> to replay or ESC to exit'
sleep 2
measure "waiting at the month window"
xdotool key Escape
for _ in $(seq 100); do [ -s "$WORK/rss" ] && break; sleep 0.1; done
echo "peak resident size: $(cat "$WORK/rss") KiB"

# The same at the month prompt on Wayland alone: weston at scale 2, its output a window on the
# Xvfb above (SDL 2.26 fails in SDL_Init on weston's headless backend). Nothing is read back: the
# prompt is there well within the seconds waited.
WESTON_PID=
if command -v weston >/dev/null; then
  mkdir -m 700 "$WORK/xdg"
  XDG_RUNTIME_DIR=$WORK/xdg weston --backend=x11-backend.so --socket=wayland-bench --width=1500 \
    --height=900 --scale=2 --use-pixman --no-config </dev/null >/dev/null 2>&1 &
  WESTON_PID=$!
  for _ in $(seq 100); do [ -S "$WORK/xdg/wayland-bench" ] && break; sleep 0.1; done
  "${TMUX_CMD[@]}" kill-session -t bench 2>/dev/null || true
  "${TMUX_CMD[@]}" new-session -d -s wayland -x 100 -y 30 \
    "exec env -u DISPLAY XDG_RUNTIME_DIR='$WORK/xdg' WAYLAND_DISPLAY=wayland-bench '$PROGRAM' 2>/dev/null"
  PID=
  for _ in $(seq 100); do
    PID=$(own_pids_under "$("${TMUX_CMD[@]}" display -p -t wayland '#{pane_pid}')" "$PROGRAM" | head -1)
    [ -n "$PID" ] && break
    sleep 0.1
  done
  [ -n "$PID" ] || { echo "program not found on Wayland" >&2; exit 1; }
  sleep 3
  measure "month prompt, Wayland at scale 2"
  "${TMUX_CMD[@]}" kill-session -t wayland 2>/dev/null || true
  kill "$WESTON_PID" 2>/dev/null || true
  WESTON_PID=
fi

# Time to the first frame, in pairs, after one run of each that is not counted (the first run of
# dosbox writes its configuration file; both find their libraries in the page cache after it).
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display2" </dev/null >/dev/null 2>&1 &
XVFB2_PID=$!
for _ in $(seq 100); do [ -s "$WORK/display2" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$WORK/display2")"
if ! command -v dosbox >/dev/null; then
  echo "no dosbox (apt-get install dosbox): no first-frame figures" >&2
  exit 0
fi
# Both run as a desktop user would run them, with a home of their own: as root, as user nobody
# (Xlib keeps its parsed compose table in a cache for users, never for root; the first start of
# each, not counted, fills the caches and writes dosbox's configuration).
as_user=()
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod 755 "$WORK"
fi
mkdir -p "$WORK/bin" "$WORK/home"
cp "$PROGRAM" "$FIRST_FRAME" "$WORK/bin/"
[ "$(id -u)" = 0 ] && chown 65534:65534 "$WORK/home"
first_frame() {
  "${as_user[@]}" env -u XDG_CACHE_HOME -u XCOMPOSECACHE HOME="$WORK/home" "$WORK/bin/first_frame" \
    --window "$@" 2>/dev/null </dev/null
}
ours=() theirs=()
first_frame Tivrolan "$WORK/bin/tivrolan-vga" >/dev/null
first_frame DOSBox dosbox >/dev/null
for _ in $(seq "$RUNS"); do
  ours+=("$(first_frame Tivrolan "$WORK/bin/tivrolan-vga")")
  theirs+=("$(first_frame DOSBox dosbox)")
done
first=$(printf '%s\n' "${ours[@]}" | median)
peer_first=$(printf '%s\n' "${theirs[@]}" | median)
ratio=$(for i in "${!ours[@]}"; do awk -v a="${ours[$i]}" -v b="${theirs[$i]}" 'BEGIN {print a / b}'; done | median)
fastest=$(printf '%s\n' "${ours[@]}" | sort -g | head -1)
peer_fastest=$(printf '%s\n' "${theirs[@]}" | sort -g | head -1)
awk -v a="$first" -v b="$peer_first" -v r="$ratio" -v n="$RUNS" -v fa="$fastest" -v fb="$peer_fastest" 'BEGIN {
  printf "time to the first frame (median of %d)  %.1f ms, fastest %.1f ms\n", n, a, fa
  printf "peer: dosbox (paired runs)              %.1f ms, fastest %.1f ms\n", b, fb
  printf "ratio to the peer                       %.2f (median of the pairs), %.2f (fastest)\n", r, fa / fb }'
