#!/usr/bin/env bash
# The speaker's sound reaching a real ALSA device, with no sound card: a private HOME whose
# .asoundrc turns the default device into ALSA's own `file` PCM in front of `null`, behind a `plug`
# that fixes what lands in the file (S16_LE, mono, 48 kHz) whatever the program asks for. One query
# (January 14, 1990, then ESC) is run in a terminal and the recording is read by tools/audio_check:
# the device untouched through the prompts, then the month window's rising sweep, every step of it
# at its pitch, and nothing more (the windows removed at ESC go silently). The program must print nothing on
# stderr and end with 0.
#
# `null` takes samples as fast as they come, so each step lasts as long in the recording as the
# output took to render until the next step arrived: pitches and order tell, durations do not.
set -u
source "$(dirname "$0")/terminal_lib.bash"
CHECK=$(dirname "$PROGRAM")/tools/audio_check
[ -x "$CHECK" ] || fail "$CHECK is not built (target audio_check)"
fail_details() { [ -s "$WORK/report" ] && { echo "--- recording ---"; cat "$WORK/report"; }; }
# value KEY: the first field after KEY in the report.
value() { awk -v k="$1" '$1 == k { print $2; exit }' "$WORK/report"; }

RAW=$WORK/speaker.raw
mkdir -p "$WORK/home" "$WORK/xdg"
cat >"$WORK/home/.asoundrc" <<EOF
pcm.!default {
  type plug
  slave {
    pcm "recorder"
    format S16_LE
    channels 1
    rate 48000
  }
}
pcm.recorder {
  type file
  slave.pcm "null"
  file "$RAW"
  format "raw"
}
EOF

# Nothing from the caller's ALSA setup may take part: only the system's alsa.conf and this HOME.
# (The tmux server, and so the shell, starts with this script's environment.)
unset ALSA_CONFIG_PATH ALSA_CARD ALSA_PCM_CARD ALSA_PCM_DEVICE
start_shell 100 30 HOME="'$WORK/home'" XDG_CONFIG_HOME="'$WORK/xdg'"
type_line "$PROGRAM 2>$WORK/stderr; echo rc=\$?"
wait_for 'Enter a month number \? *║' 30 || fail "no month prompt"
type_line 1
wait_for 'Enter a day number   \? *║' 30 || fail "no day prompt"
type_line 14
wait_for 'Enter Year \(4 digit\) \? *║' 30 || fail "no year prompt"
# Nothing has sounded yet, so the device is not open: opening it reads ALSA's configuration, which
# has no place on the way to the first frame.
[ -e "$RAW" ] && fail "the default ALSA device was opened before the first sound"

type_line 1990
wait_for 'Press ENTER> to replay or ESC to exit' 30 || fail "no month window"
screen_text | grep -q '\[ January 1990 \]' || fail "not January 1990"
keys Escape
wait_for 'This program was created in part with' 30 || fail "no credit box after ESC"
wait_for '^rc=' 15 || fail "the program did not end"
wait_for '^rc=0' 1 || fail "exit code not 0: $(screen_text | grep '^rc=')"
[ -s "$WORK/stderr" ] && fail "the program wrote to stderr: $(head -c 500 "$WORK/stderr")"

"$CHECK" "$RAW" >"$WORK/report" || fail "audio_check could not read the recording"
[ "$(value sounding)" -gt 0 ] || fail "the recording is silent (nothing past +-1000)"
peak=$(value peak)
# A full swing of the speaker is a quarter of full scale, 8192, plus the band limit's overshoot.
[ "$peak" -ge 6000 ] && [ "$peak" -le 12000 ] || fail "peak level $peak, expected about 8192..10600"
# One complete rising sweep: every step from 250 up to 3500 Hz, in order.
[ "$(value rising-sweeps)" = 1 ] || fail "$(value rising-sweeps) complete rising sweeps, expected 1"
[ "$(value falling-sweeps)" = 0 ] || fail "a falling sweep: the windows removed at ESC are silent"
[ "$(value tones)" = 14 ] || fail "$(value tones) tones, expected the sweep's 14"
[ "$(value other-tones)" = 0 ] || fail "tones off the sweep's steps"
awk '$1 == "worst-pitch-error" && $2 > 0.1 { exit 1 }' "$WORK/report" || fail "a step off its pitch by over 0.1 %"
# A square wave holds 8/pi^2 = 81 % of its energy in the fundamental.
awk '$1 == "worst-purity" && ($2 < 0.7 || $2 > 0.9) { exit 1 }' "$WORK/report" ||
  fail "a step that is not a square wave of its pitch"
echo "audio_alsa: rising sweep recorded, peak $peak, $(value sounding) samples sounding," \
  "pitch error $(value worst-pitch-error) %, purity $(value worst-purity)"
