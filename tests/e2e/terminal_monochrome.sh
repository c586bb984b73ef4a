#!/usr/bin/env bash
# A terminal without colours (vt220, xterm-mono) and any terminal under NO_COLOR get the picture a
# monochrome display shows: no colour is asked for, the windows stand out in reverse video, the
# bright text is bold; the same picture in each. In an xterm under xterm-mono nothing on screen has
# a colour but the greys.
source "$(dirname "$0")/terminal_lib.bash"

# picture SETTINGS...: the month window of a run in a pane with those settings, with its
# attributes (tmux's capture with escapes), in $WORK/picture.
picture() {
  start_shell 100 30 "$@"
  run_program
  wait_for 'Enter a month number' 10 || fail "no month prompt ($*)"
  keys -l 3 && keys Enter && wait_for 'Enter a day number' 5 || fail "no day prompt ($*)"
  keys -l 14 && keys Enter && wait_for 'Enter Year' 5 || fail "no year prompt ($*)"
  keys -l 1990 && keys Enter && wait_for 'Press ENTER> to replay' 10 || fail "no month window ($*)"
  # The blinking day in its shown phase.
  wait_until 3 shows '13 +14 +15' || fail "the blinking day never shows ($*)"
  "${TMUX_CMD[@]}" capture-pane -t main -p -e >"$WORK/picture"
  keys Escape
  check_settings_restored "$*"
}

for settings in "TERM=vt220" "TERM=xterm-mono" "NO_COLOR=1"; do
  picture "$settings"
  sgr=$(grep -o $'\e\\[[0-9;]*m' "$WORK/picture" | tr -d '\033[m' | tr ';' '\n' | sort -u | tr '\n' ' ')
  grep -qE '(^| )(3[0-7]|4[0-7]|9[0-7]|10[0-7]|38|48)( |$)' <<<"$sgr" && fail "colours asked for under $settings: $sgr"
  grep -qE '(^| )7( |$)' <<<"$sgr" || fail "no reverse video under $settings: $sgr"
  grep -qE '(^| )1( |$)' <<<"$sgr" || fail "no bold under $settings: $sgr"
  # The prompt window's text is in reverse video, the shade bands around it are not.
  grep -q $'\e\\[[0-9;]*7[0-9;]*m[^\e]*Enter a month number' "$WORK/picture" ||
    fail "the prompt window is not in reverse video under $settings"
  cp "$WORK/picture" "$WORK/picture.$settings"
done
cmp -s "$WORK/picture.TERM=xterm-mono" "$WORK/picture.NO_COLOR=1" ||
  fail "NO_COLOR does not give the monochrome picture: $(diff "$WORK/picture.TERM=xterm-mono" "$WORK/picture.NO_COLOR=1" | head -5 | cat -v)"

# xterm, its picture taken (xwd): every pixel grey (red, green and blue alike).
start_xvfb
xterm -geometry 100x30 -title "tivrolan-mono-$$" -e env TERM=xterm-mono "$PROGRAM" &
XTERM=$!
WIN=
POLL=0.1 wait_until 10 window_named "tivrolan-mono-$$" || fail "no xterm window"
sleep 2
xwd -silent -id "$WIN" -out "$WORK/xterm.xwd" || fail "no picture of the xterm"
kill "$XTERM" 2>/dev/null
python3 - "$WORK/xterm.xwd" <<'EOF' || fail "colours in the xterm under xterm-mono"
import struct, sys
data = open(sys.argv[1], "rb").read()
h = struct.unpack(">25I", data[:100])
size, width, height, bpp, bpl, ncolors = h[0], h[4], h[5], h[11], h[12], h[19]
assert bpp == 32, bpp
pixels = data[size + 12 * ncolors:]
coloured = grey = 0
for y in range(height):
    row = pixels[y * bpl:y * bpl + 4 * width]
    for x in range(0, len(row), 4):
        b, g, r = row[x], row[x + 1], row[x + 2]
        if r == g == b:
            grey += 1
        else:
            coloured += 1
print(f"{coloured} coloured pixels, {grey} grey", file=sys.stderr)
sys.exit(1 if coloured or not grey else 0)
EOF
echo "PASS"
