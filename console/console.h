// The console: the program's text terminal on the PC screen.
//
// It owns a cursor and a colour, writes characters straight into video memory, scrolls rows 1-24
// (row 25 never scrolls), polls the BIOS keyboard buffer and pauses on the timer tick. Its keyboard
// and tick handlers are installed on the first wait and stay until the end of the run.
//
// Errors. What ends the run is an exception: a run-time error (pc::RaiseError, with the
// system's number and the caller's call site: a bad argument, input past its end) unwinds to
// RunProgram, which writes the report; EndProgram and the reports end the run with
// pc::ProgramEnd. What does not end the run is answered where it happens and returned as a
// value: a refused key rings the bell, and a line that is no number comes back as the number of
// its message (NumberAnswer::refusal) for the caller to show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/source_location.h"

namespace console {

// Texts are code page 437 byte strings.
using Text = std::string;

struct ConsoleState {
  uint8_t CursorRow = 1;  // 1..25
  uint8_t CursorCol = 1;  // 1..81; 81 = the next character wraps first
  uint8_t TextAttr = 0x07;
  uint8_t FillAttr = 0x07;
  uint8_t ForeColor = 7;
  uint8_t BackColor = 0;
  bool KeyLineOn = false;
  // Written by the keyboard handler, read by the line editor and the tone wait.
  volatile bool BreakPending = false;
};

// The one console of the run. `ResetConsole` starts it afresh (a new run, or a test).
ConsoleState& State();
void ResetConsole();

void ClearScreen();
// Omitted arguments keep the current value. Bad values raise "Illegal function call" at `where`.
void Locate(std::optional<int16_t> row, std::optional<int16_t> col,
            pc::SourceLocation where = pc::SourceLocation::current());
void SetColor(std::optional<int16_t> fore, std::optional<int16_t> back,
              pc::SourceLocation where = pc::SourceLocation::current());
void PrintLine(std::string_view text);
// Prints without the final new line (the character writer over a whole text).
void PrintText(std::string_view text);
// The character writer: one character at the cursor, with the console's control codes.
void WriteChar(uint8_t ch);
// The new-line rule: column 1, one row down or rows 1-24 scrolled.
void NewLine();
Text PollKey();
void PauseSeconds(int32_t seconds);
// The exit codes of a run: the normal end, and a run that failed (an error report, a fatal
// message of the window manager). A break is the user's own wish and ends with success.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
// Stops the tones, restores the console and returns to DOS with `exitCode`.
[[noreturn]] void EndProgram(int exitCode = kExitSuccess);

// ---- for the rest of the console layer ----
// Installs the keyboard handler if it is not installed yet (the first wait of any kind).
void InstallKeyboardHandler();
// Puts the hardware cursor at the console cursor with the given shape (start, end lines), or
// hidden (start line 27h).
void ShowCursor(uint8_t start, uint8_t end);
void HideCursor();
// Restores what the console changed: handlers, cursor position and shape (EndProgram's steps 2-5).
void RestoreConsole();
// Rewrites row 25 for the key label line flag (the label line, or blanks in FillAttr).
void DrawKeyLine();

}  // namespace console
