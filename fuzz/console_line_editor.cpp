// The line editor fed any key words, from any place on the screen.
//
// Whatever is typed, the line it gives is at most 255 characters and, where it fits on the row it
// started on without touching column 80, stands on the screen exactly as returned; the BIOS data area keeps
// every field the editor has no business with.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/console.h"
#include "console/line_editor.h"
#include "pc/headless.h"
#include "pc/keys.h"
#include "pc/run_error.h"

namespace {

namespace key = pc::key;

// The editing keys, so that random input reaches them often.
constexpr uint16_t kEditingKeys[] = {
    key::kBackspace, key::kDel,       key::kLeft,          key::kRight,
    key::kHome,      key::kEnd,       key::kCtrlLeft,      key::kCtrlRight,
    key::kCtrlEnd,   key::kCtrlHome,  key::kIns,           key::kEsc,
    key::kTab,       key::kUp,        key::kDown,          key::kPgUp,
    key::kPgDn,      key::kCtrlEnter, 0x1414 /* Ctrl+T */, key::kShiftTab,
    key::kF1,        key::kF12,       0x0300 /* Ctrl+@ */, 0x2E03 /* Ctrl+C */,
};

// The BIOS data area bytes the console and the keyboard may change: shift state and keyboard buffer,
// cursor position and shape, tick count.
bool EditorMayWrite(uint32_t offset) {
  return (offset >= pc::bda::kKbdFlags && offset < pc::bda::kKbdBufferEnd) ||
         (offset >= pc::bda::kCursorPos && offset < pc::bda::kCursorPos + 2) ||
         (offset >= pc::bda::kCursorShape && offset < pc::bda::kCursorShape + 2) ||
         (offset >= pc::bda::kTickCount && offset < pc::bda::kTickCount + 5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  m.Pc().KeepLog(false);
  console::ResetConsole();
  // Rows 1-24: row 25 belongs to the function-key line that Ctrl+T shows.
  const int16_t row = static_cast<int16_t>(1 + data[0] % 24);
  const int16_t col = static_cast<int16_t>(1 + data[1] % 80);
  console::Locate(row, col);
  // Row 1 carries a mark, so that a scroll (the line running on past row 24) shows.
  for (int c = 0; c < 80; ++c) m.Pc().Poke(pc::kColorVideo + 2 * c, static_cast<uint8_t>('A' + c % 26));

  uint64_t at = 2000;
  for (size_t i = 2; i < size; ++i) {
    const uint8_t b = data[i];
    uint16_t word;
    if (b < 0xC0) {
      word = pc::KeyWordForChar(b);
    } else if (b == 0xFF && i + 2 < size) {
      word = static_cast<uint16_t>(data[i + 1] | data[i + 2] << 8);
      i += 2;
    } else {
      word = kEditingKeys[(b - 0xC0) % std::size(kEditingKeys)];
    }
    m.TypeKey(word, at);
    at += 2000;
  }
  m.TypeKey(key::kEnter, at);
  // A break ends the run with "Hit any key", which waits for a key typed after the report.
  m.TypeKey(key::kEnter, at + pc::kPitHz);

  uint8_t before[256];
  for (uint32_t k = 0; k < 256; ++k) before[k] = m.Pc().Peek(pc::kBiosData + k);

  console::Text line;
  try {
    line = console::LineEditor();
  } catch (const pc::ProgramEnd&) {
    return 0;  // Ctrl+C: "*Break*"
  }
  if (line.size() > console::kMaxLineLength) std::abort();
  for (uint32_t k = 0; k < 256; ++k)
    if (!EditorMayWrite(k) && m.Pc().Peek(pc::kBiosData + k) != before[k]) std::abort();
  // A line that reaches column 80 moves the cursor on, and on row 24 that scrolls the screen; so
  // can a long line edited back to a short one.
  bool scrolled = false;
  for (int c = 0; c < 80; ++c) scrolled = scrolled || m.CharAt(1, c + 1) != 'A' + c % 26;
  if (row > 1 && !scrolled && col + line.size() < 81) {
    for (size_t k = 0; k < line.size(); ++k)
      if (m.CharAt(row, col + static_cast<int>(k)) != static_cast<uint8_t>(line[k])) std::abort();
  }
  return 0;
}
