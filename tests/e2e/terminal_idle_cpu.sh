#!/usr/bin/env bash
# Waiting at a prompt costs no measurable CPU: the program sleeps in poll() until the next key.
# Measured from the scheduler's own account of the process (Linux), over 10 seconds.
SOCKET=tivrolan_e2e_idle_$$
source "$(dirname "$0")/terminal_lib.bash"

[ -r /proc/self/schedstat ] || { echo "SKIPPED: no /proc/<pid>/schedstat here"; exit 0; }
start_shell 100 30
run_program
wait_for 'Enter a month number \?' 30 || fail "the month prompt did not appear"
sleep 0.5
[ -n "$PID" ] || fail "no program process found"
before=$(cut -d' ' -f1 "/proc/$PID/schedstat")
sleep 10
after=$(cut -d' ' -f1 "/proc/$PID/schedstat")
used_us=$(( (after - before) / 1000 ))
echo "CPU while waiting: ${used_us} us in 10 s"
# 0.5 % of one core over 10 s is 50 ms.
[ "$used_us" -lt 50000 ] || fail "waiting at the prompt used ${used_us} us of CPU in 10 s"
echo "PASS"
