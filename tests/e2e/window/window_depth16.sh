#!/usr/bin/env bash
# A 16-bit X display, whose pixels the window's own output does not take: SDL's shared-memory
# image carries the picture instead, with no OpenGL (one thread while the program waits), and a
# query runs and ends with 0.
set -u
source "$(dirname "$0")/window_lib.bash"
start_xvfb 1024x768x16
start_program
sleep 2
threads=$(ls "/proc/$PID/task" | wc -l)
[ "$threads" = 1 ] || fail "$threads threads while the program waits, not 1 (OpenGL?)"
for k in 1 Return 1 4 Return 1 9 9 0 Return Escape; do key "$k"; sleep 0.1; done
wait_exit 20 || fail "the query and ESC did not end the run"
[ "$RC" = 0 ] || fail "exit code $RC"
[ -s "$WORK/stderr" ] && fail "the program wrote to stderr: $(head -c 300 "$WORK/stderr")"
echo PASS
