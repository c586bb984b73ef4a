#!/usr/bin/env bash
# Waiting at a prompt costs nothing: the program sleeps in poll() until the next key, with no
# timer of its own. Over 10 seconds it uses under 0.5 % of a core and is not given the processor
# once: a timer that woke it often for almost no work would keep to the CPU budget, not to the
# count. Measured from the scheduler's own account of each of the process's threads (Linux).
source "$(dirname "$0")/terminal_lib.bash"

[ -r /proc/self/schedstat ] || { echo "SKIPPED: no /proc/<pid>/schedstat here"; exit 0; }
# The process's threads: time on the processor (ns) and number of times given it, summed.
account() { cat /proc/"$PID"/task/*/schedstat | awk '{ ns += $1; runs += $3 } END { print ns, runs }'; }

start_shell 100 30
run_program
wait_for 'Enter a month number \?' 30 || fail "the month prompt did not appear"
sleep 0.5
[ -n "$PID" ] || fail "no program process found"
read -r ns_before runs_before <<<"$(account)"
sleep 10
read -r ns_after runs_after <<<"$(account)"
[ -n "$(program_pid)" ] || fail "the program ended while it should wait at the prompt"
used_us=$(( (ns_after - ns_before) / 1000 ))
woken=$((runs_after - runs_before))
echo "while waiting for 10 s: ${used_us} us of CPU, woken $woken times"
# 0.5 % of one core over 10 s is 50 ms.
[ "$used_us" -lt 50000 ] || fail "waiting at the prompt used ${used_us} us of CPU in 10 s"
[ "$woken" = 0 ] || fail "waiting at the prompt the program was woken $woken times in 10 s"
echo "PASS"
