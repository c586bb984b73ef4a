#include "windows/window_table.h"

#include "console/console.h"
#include "screen/speaker_peek.h"

namespace windows {

console::BoundedArray<WindowRecord> WindowTable;
console::BoundedArray<int16_t> SaveBuffer;

int16_t WindowCount = 0;
int16_t SoundEffect = 0;
int16_t SnowCheck = 0;
int16_t StatusLine = 0;
int16_t FirstCallDone = 0;

namespace {
// The BIOS current video mode byte, 0000:0449h.
constexpr int16_t kVideoModeSegment = 0;
constexpr int16_t kVideoModeOffset = 0x449;
}  // namespace

void CreateWindowArrays() {
  WindowTable.Create(0, kLastWindowRecord);
  SaveBuffer.Create(0, kLastSaveCell);
}

std::span<int16_t> SaveAreaFrom(int16_t start, std::source_location where) {
  int16_t& first = SaveBuffer.At(start, where);
  return {&first, SaveBuffer.Size() - static_cast<size_t>(start)};
}

console::BoundedArray<int16_t> ObtainWorkBuffer() {
  return console::BoundedArray<int16_t>(0, kLastWorkCell);
}

void CheckVideoMode() {
  if (FirstCallDone == 0) {
    // The first window operation of a run sets the manager up and trusts the mode the program began in.
    FirstCallDone = 1;
    WindowCount = 0;
    return;
  }
  const int16_t mode = screen::PeekByte(kVideoModeSegment, kVideoModeOffset);
  // Only the 80 x 25 text modes: black-and-white, colour and monochrome.
  if (mode == 2 || mode == 3 || mode == 7) return;
  console::PrintLine("Not a supported video mode.");
  console::EndProgram(console::kExitFailure);
}

void ResetWindowTable() {
  WindowTable.Erase();
  SaveBuffer.Erase();
  WindowCount = 0;
  SoundEffect = 0;
  SnowCheck = 0;
  StatusLine = 0;
  FirstCallDone = 0;
}

}  // namespace windows
