/*
 * Replays recorded frames through a curses screen whose output goes to a temporary file, and takes
 * the growth of that file as the byte count. Cells become wide characters with colour pairs set up
 * beforehand, and one refresh ends each frame, so the file size can be read per frame. The locale,
 * LINES and COLUMNS are changed for the whole process.
 */
#include "ncurses_replay.h"

#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

// Must precede the curses header, which declares cchar_t and the wide calls only when this is set.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "pc/cp437.h"

namespace bench {

namespace {

// PC colour number -> curses colour number (curses counts red as 1, like ANSI).
constexpr short kCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                              COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Pair 0 is reserved by curses, so numbering starts at 1: fg 15 on bg 7 gives 1 + 15 + 112 = 128.
short PairOf(int fg, int bg) {
  return static_cast<short>(1 + fg + 16 * bg);
}

wchar_t WideGlyph(uint8_t ch) {
  if (ch == 0x00 || ch == 0xFF) return L' ';
  const std::string_view g = pc::Cp437Glyph(ch);
  const auto b = static_cast<uint8_t>(g[0]);
  if (b < 0x80) return static_cast<wchar_t>(b);
  const size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
  // The mask keeps the lead byte's payload bits: C2 A3 has len 2, so 0x02 << 6 | 0x23 gives
  // U+00A3.
  char32_t cp = b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<uint8_t>(g[k]) & 0x3F);
  return static_cast<wchar_t>(cp);
}

size_t Written(FILE* out) {
  // Bytes still in the stdio buffer would not show in the file size.
  std::fflush(out);
  struct stat st {};
  fstat(fileno(out), &st);
  return static_cast<size_t>(st.st_size);
}

}  // namespace

PeerBytes ReplayWithNcurses(const std::vector<RecordedFrame>& frames) {
  std::setlocale(LC_ALL, "C.UTF-8");
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  FILE* out = std::tmpfile();
  FILE* in = std::fopen("/dev/null", "r");
  if (!out || !in) throw std::runtime_error("no files for the ncurses replay");
  SCREEN* screen = newterm("xterm-256color", out, in);
  if (!screen) throw std::runtime_error("ncurses does not know xterm-256color");
  set_term(screen);
  start_color();
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 16; ++fg)
      init_pair(PairOf(fg, bg), static_cast<short>(fg < 8 ? kCurses[fg] : 8 + kCurses[fg - 8]), kCurses[bg]);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);

  PeerBytes bytes;
  const size_t start = Written(out);
  size_t before = start;
  for (const RecordedFrame& f : frames) {
    for (int i = 0; i < 2000; ++i) {
      const uint16_t cell = f.cells[static_cast<size_t>(i)];
      const int attr = cell >> 8;
      const wchar_t wide[2] = {WideGlyph(static_cast<uint8_t>(cell)), L'\0'};
      cchar_t c;
      setcchar(&c, wide, A_NORMAL, PairOf(attr & 0x0F, (attr >> 4) & 7), nullptr);
      mvwadd_wch(stdscr, i / 80, i % 80, &c);  // the last cell cannot move the cursor on: no matter
    }
    if (f.cursor.visible) {
      curs_set(f.cursor.block ? 2 : 1);
      wmove(stdscr, f.cursor.row, f.cursor.col);
    } else {
      curs_set(0);
    }
    wrefresh(stdscr);
    const size_t now = Written(out);
    if (f.afterEsc) bytes.afterEsc += now - before;
    before = now;
  }
  // Read before endwin, so the closing sequences stay out of the total.
  bytes.total = before - start;
  endwin();
  delscreen(screen);
  std::fclose(out);
  std::fclose(in);
  return bytes;
}

}  // namespace bench
