// The video BIOS (INT 10h) and what a face is shown.
//
// The BIOS's video fields live in the data area: the equipment word's adapter bits, the mode, the
// column count, the cursor position and shape. At power-on the colour adapter runs mode 3 with 80
// columns and the cursor at the top left in the usual two-line underline. Teletype output writes
// at the BIOS cursor, handles CR, LF, BS and BEL, and scrolls all 25 rows with the attribute under
// the cursor, as the BIOS does. The CRT status port (3DAh) is answered so that a loop waiting for
// either retrace edge always ends. A face is given `Screen`: the cells, the cursor decoded once, and
// whether attribute bit 7 blinks.
#pragma once

#include <cstdint>

#include "pc/event_log.h"
#include "pc/host.h"
#include "pc/memory.h"
#include "pc/text_mode.h"

namespace pc {

class VideoBios {
 public:
  VideoBios(Memory& memory, EventLog& log, Host& host);

  // Cursor position (1-based row and column) and shape (start, end lines).
  void SetCursor(int row, int col);
  int CursorRow() const { return memory_.Bios(bda::kCursorPos + 1) + 1; }
  int CursorCol() const { return memory_.Bios(bda::kCursorPos) + 1; }
  void SetCursorShape(uint8_t start, uint8_t end);
  // Scrolls rows top..bottom (1-based, full width) up by one, filling the freed row with blanks.
  void ScrollUp(int top, int bottom, uint8_t fillAttr);
  // Teletype output at the BIOS cursor.
  void Teletype(uint8_t ch);
  // The console bell.
  void Bell();

  // The monochrome adapter (mode 7 at B000h) or the colour one (mode 3 at B800h).
  void SetMonochrome(bool mono);
  // Attribute bit 7 blinks (the power-on state) or selects bright backgrounds (INT 10h 1003h).
  void SetBlink(bool blink) { blink_ = blink; }
  // A cell of the page as a word (character | attribute << 8); a blank in 07h outside it.
  uint16_t Cell(int index) const;
  Snapshot Screen() const;
  // A read of the CRT controller's status port.
  uint8_t CrtStatus();

 private:
  Memory& memory_;
  EventLog& log_;
  Host& host_;
  bool blink_ = true;
  uint32_t statusReads_ = 0;
};

}  // namespace pc
