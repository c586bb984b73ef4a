#!/usr/bin/env bash
# The speaker through SDL's audio, recorded by SDL's own disk driver (which plays in real time into
# a file): one query, and the month window's rising sweep is in the recording, every step at its
# pitch and without a pause, nothing else. After a second of silence the device is let go: the
# recording stops growing and no thread of the program is left waking for it.
set -u
source "$(dirname "$0")/window_lib.bash"
AUDIO_CHECK=$(dirname "$CHECK")/audio_check
[ -x "$AUDIO_CHECK" ] || fail "$AUDIO_CHECK is not built"
RAW=$WORK/speaker.raw
value() { awk -v k="$1" '$1 == k { print $2; exit }' "$WORK/report"; }

start_xvfb
start_program SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$RAW"
answer_query
sleep 2.5
[ -s "$RAW" ] || fail "nothing was played through SDL's audio"
size=$(stat -c %s "$RAW")
sleep 1
[ "$(stat -c %s "$RAW")" = "$size" ] || fail "the audio device still plays a second after the sweep"
threads=$(ls "/proc/$PID/task" | wc -l)
[ "$threads" = 1 ] || fail "$threads threads while the program waits, not 1"

"$AUDIO_CHECK" "$RAW" >"$WORK/report" || fail "audio_check could not read the recording"
[ "$(value rising-sweeps)" = 1 ] || fail "$(value rising-sweeps) rising sweeps: $(cat "$WORK/report")"
[ "$(value tones)" = 14 ] || fail "$(value tones) tones, expected the sweep's 14"
# Each step follows the last without a pause: the program must queue the next step within the
# player's last step of the one before, which a window waking late misses.
awk '$1 == "longest-break" && $2 > 0.5 { exit 1 }' "$WORK/report" ||
  fail "a pause of $(value longest-break) ms inside the sweep: $(cat "$WORK/report")"
[ "$(value other-tones)" = 0 ] || fail "tones off the sweep's steps"
awk '$1 == "worst-pitch-error" && $2 > 0.1 { exit 1 }' "$WORK/report" || fail "a step off its pitch by over 0.1 %"

key Escape
wait_exit 15 || fail "ESC did not end the run"
[ "$RC" = 0 ] || fail "exit code $RC"
echo PASS
