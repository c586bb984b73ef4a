// What the terminal can do, from its terminfo entry (ncurses' libtinfo) and a few facts where a
// terminal does more than its entry says.
#pragma once

#include <string>

#include "faces/terminal/sequences.h"

namespace faces {

// The parts of a terminfo entry the program uses, as read (empty strings where it has none).
struct TerminfoEntry {
  bool found = false;
  int colors = -1;                        // colors#
  bool bce = false;                       // back-colour erase
  bool rgb = false;                       // RGB or Tc: 24-bit colours
  std::string rep;                        // repeat the previous character
  std::string smcup;                      // enter the alternate screen
  std::string rmcup;                      // leave it
  std::string cursorShape;                // Ss, the cursor style
  std::string cursorReset;                // Se, the terminal's own cursor style again
  std::string smacs, rmacs, enacs, acsc;  // the line-drawing set
};

// Reads `term`'s entry from the terminfo database. `found` is false where it has none.
TerminfoEntry ReadTerminfo(const char* term);

// Everything the terminal machine sets up for the terminal.
struct TerminalCaps {
  bool known = false;  // the terminal has a terminfo entry; false: a conservative ANSI set
  ColorMode colors = ColorMode::Ansi8;
  TerminalFeatures features;
  // Ask which modes the terminal has: synchronized output, a keyboard protocol (not the Linux
  // console, which has neither and would answer no question of them).
  bool askModes = false;
  std::string enterScreen;  // the alternate screen, or nothing where there is none
  std::string leaveScreen;
  std::string enacs;  // makes the line-drawing set available where it is used
  // What puts the cursor's style back at the end where the program set it: the terminal's own
  // reset (Se) where it has one, the terminal's default style otherwise.
  std::string cursorReset;
  // The style the terminal said its cursor had at the start (DECRQSS), -1 where it did not say:
  // where known, that style is what the end puts back.
  int cursorStyle = -1;
  // The terminal said which style its cursor has, so it takes the cursor's shapes whatever its
  // entry says; that style is put back at the end.
  void LearnCursorStyle(int style);
  // What the machine sends on every opening and resume, and what undoes it on every way out (the
  // alternate screen is left apart, last: `leaveScreen`).
  std::string EnterModes() const;
  std::string LeaveModes() const;
};

// Decides from the TERM name, its entry, COLORTERM (null when unset), whether the terminal
// decodes UTF-8 and NO_COLOR (null when unset; any non-empty value asks for no colours).
TerminalCaps DecideCapabilities(const char* term, const TerminfoEntry& entry, const char* colorterm,
                                bool utf8, const char* noColor = nullptr);

}  // namespace faces
