// Window operations with any arguments, in any order.
//
// Every buffer the window manager uses is checked or sanitized, so a cell written outside video
// memory or its arrays stops the run. Beyond that: the window count stays within the stack, and a
// window whose screen nobody wrote on while it was open gives back exactly the screen it covered.
// A fatal message or a run-time error ends an input, as it ends the program.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "pc/headless.h"
#include "pc/run_error.h"
#include "windows/labels.h"
#include "windows/open_window.h"
#include "windows/remove_window.h"
#include "windows/window_table.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool Done() const { return at >= size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  int16_t Word() { return static_cast<int16_t>(Byte() | Byte() << 8); }
  // Mostly a screen-sized value, now and then any 16-bit value at all.
  int16_t Coordinate(int16_t span) {
    const uint8_t b = Byte();
    if (b >= 0xF0) return Word();
    return static_cast<int16_t>(b % (span + 4) - 2);
  }
  std::string Text() {
    std::string text(Byte() % 90, ' ');
    for (char& c : text) c = static_cast<char>(Byte());
    return text;
  }
};

std::vector<uint16_t> Screen(const pc::HeadlessMachine& m) {
  std::vector<uint16_t> cells(2000);
  for (int i = 0; i < 2000; ++i) cells[static_cast<size_t>(i)] = m.Pc().Cell(i);
  return cells;
}

struct Opened {
  std::vector<uint16_t> under;  // the screen before the window opened
  bool written = false;         // text was placed while it was open
};

void Run(Reader& in, pc::HeadlessMachine& m) {
  std::vector<Opened> stack;
  bool statusShown = false;
  while (!in.Done()) {
    const uint8_t op = in.Byte() % 8;
    if (op <= 2) {
      const int16_t row = in.Coordinate(25), col = in.Coordinate(80);
      int16_t height = in.Coordinate(25), width = in.Coordinate(80);
      const int16_t attr = in.Word();
      int16_t frame = in.Byte() >= 0xF8 ? in.Word() : static_cast<int16_t>(in.Byte() % 6);
      const int16_t shadow = static_cast<int16_t>(in.Byte() % 7);
      const int16_t effect = static_cast<int16_t>(in.Byte() % 5);
      // A window thousands of cells tall and wide is drawn cell by cell, as on the PC, and a growth
      // effect draws it again at every step: that takes minutes, not a fault. One size may be huge
      // when the window appears at once; the rest are kept to what an input draws quickly.
      auto tame = [](int16_t v) { return static_cast<int16_t>(v % 301); };
      if (effect != 0) {
        height = tame(height);
        width = tame(width);
      } else if ((height > 300 || height < -300) && (width > 300 || width < -300)) {
        width = tame(width);
      }
      const int16_t before = windows::Shared().WindowCount;
      Opened o{Screen(m), false};
      windows::OpenWindow(row, col, height, width, attr, frame, shadow, effect);
      if (windows::Shared().WindowCount != before + 1) std::abort();
      // A save rectangle whose size wraps past 16 bits (32767 rows and a shadow row) saves what the
      // wrapped size says, which is not what the window covers: nothing to give back exactly.
      const windows::WindowRecord& w = windows::Shared().WindowTable.At(windows::Shared().WindowCount);
      const windows::SaveRect r = windows::SaveRectangle(w.TopRow, w.LeftCol, w.Height, w.Width, w.Shadow);
      const int32_t cells = static_cast<int32_t>(r.Rows) * r.Cols;
      if (r.Rows < 0 || r.Cols < 0 || cells != static_cast<int16_t>(cells)) o.written = true;
      stack.push_back(std::move(o));
    } else if (op == 3) {
      const int16_t before = windows::Shared().WindowCount;
      windows::RemoveWindow();
      if (windows::Shared().WindowCount != before - 1 || stack.empty()) std::abort();
      if (!stack.back().written && !statusShown && Screen(m) != stack.back().under) std::abort();
      stack.pop_back();
    } else {
      // Text runs on past the window, so it spoils the check of every window open now.
      for (Opened& o : stack) o.written = true;
      switch (op) {
        case 4:
          windows::WindowLabel(static_cast<int16_t>(in.Byte() % 10), in.Text());
          break;
        case 5: {
          const int16_t r = in.Coordinate(25), c = in.Coordinate(80), a = in.Word();
          windows::WindowPrintAt(r, c, a, in.Text());
          break;
        }
        case 6:
          windows::WindowCenter(in.Coordinate(25), in.Text());
          break;
        default: {
          const uint8_t b = in.Byte();
          if (b < 0x40) {
            windows::ClearWindow();
          } else if (b < 0x80) {
            windows::Shared().SoundEffect = static_cast<int16_t>(b % 5);
          } else if (b < 0xC0) {
            windows::Shared().SnowCheck = static_cast<int16_t>(b & 1);
          } else {
            windows::Shared().StatusLine = static_cast<int16_t>(b & 1);
            statusShown = statusShown || windows::Shared().StatusLine != 0;
          }
          break;
        }
      }
    }
    if (windows::Shared().WindowCount < 0 || windows::Shared().WindowCount > 29) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  m.Pc().KeepLog(false);
  console::ResetConsole();
  windows::ResetWindowTable();
  windows::CreateWindowArrays();
  // A screen where every cell differs from its neighbours, so a misplaced cell shows.
  for (uint32_t i = 0; i < 2000; ++i)
    m.Pc().PokeWord(pc::kColorVideo + 2 * i,
                    static_cast<uint16_t>(((i * 37 + 11) & 0xFF) | ((i * 13) & 0xFF) << 8));
  Reader in{data, size};
  try {
    Run(in, m);
  } catch (const pc::ProgramEnd&) {
  } catch (const pc::RunError& e) {
    if (e.Number != pc::error::kSubscriptOutOfRange && e.Number != pc::error::kIllegalFunctionCall &&
        e.Number != pc::error::kOverflow)
      std::abort();
  }
  return 0;
}
