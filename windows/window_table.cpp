#include "windows/window_table.h"

#include "console/console.h"
#include "pc/machine.h"
#include "screen/speaker_peek.h"

namespace windows {

WindowManager& Shared() {
  return pc::Current().Run().Get<WindowManager>();
}

namespace {
// The BIOS current video mode byte, 0000:0449h.
constexpr int16_t kVideoModeSegment = 0;
constexpr int16_t kVideoModeOffset = 0x449;
}  // namespace

void CreateWindowArrays() {
  Shared().WindowTable.Create(0, kLastWindowRecord);
  Shared().SaveBuffer.Create(0, kLastSaveCell);
}

std::span<int16_t> SaveAreaFrom(int16_t start, pc::SourceLocation where) {
  int16_t& first = Shared().SaveBuffer.At(start, where);
  return {&first, Shared().SaveBuffer.Size() - static_cast<size_t>(start)};
}

console::BoundedArray<int16_t> ObtainWorkBuffer() {
  return console::BoundedArray<int16_t>(0, kLastWorkCell);
}

void CheckVideoMode() {
  if (Shared().FirstCallDone == 0) {
    // The first window operation of a run sets the manager up and trusts the mode the program began in.
    Shared().FirstCallDone = 1;
    Shared().WindowCount = 0;
    return;
  }
  const int16_t mode = screen::PeekByte(kVideoModeSegment, kVideoModeOffset);
  // Only the 80 x 25 text modes: black-and-white, colour and monochrome.
  if (mode == 2 || mode == 3 || mode == 7) return;
  console::PrintLine("Not a supported video mode.");
  console::EndProgram(console::kExitFailure);
}

void ResetWindowTable() {
  pc::Current().Run().Reset<WindowManager>();
}

}  // namespace windows
