// The line editor: one line typed and edited on the console, or one line of redirected standard
// input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/console.h"
#include "pc/source_location.h"

namespace console {

// The longest line the editor keeps.
inline constexpr size_t kMaxLineLength = 255;

// Reads one line, echoed from the console cursor on in TextAttr (running on past column 80 onto
// the next rows), and leaves the console cursor just past its last character. From the keyboard
// every editing key works and the hardware cursor shows while a key is awaited; Ctrl+C, or a
// Ctrl+Break pending while it waits, ends the run with "*Break*". From redirected standard input
// a line ends at CR, LF or CR LF; input that has ended raises "Input past end of file" at `where`.
//
// The line holds at most `maxLength` characters (never more than kMaxLineLength): a key, or a
// group of keys typed together, that would make it longer is refused with the bell, and so is a
// character of standard input past it. A group is what waits in the keyboard buffer (at most 16),
// or a whole run of keys the face typed as one (a paste, however long). A field on the screen is a
// line of its width.
Text LineEditor(size_t maxLength = kMaxLineLength, pc::SourceLocation where = pc::SourceLocation::current());

// PollKey for the key loop that follows the line input: with standard input redirected, a line end
// there (CR, a lone LF, or CR LF counted once, also right after a line the editor read) is ENTER,
// so that a file of answer lines can step the program on.
Text PollKeyOrLineEnd();

}  // namespace console
