#include "windows/remove_window.h"

#include <cstddef>
#include <cstdint>
#include <span>

#include "console/console.h"
#include "screen/region.h"
#include "windows/open_window.h"
#include "windows/sound.h"
#include "windows/window_table.h"

namespace windows {

void RemoveWindow() {
  CheckVideoMode();
  console::BoundedArray<int16_t> work = ObtainWorkBuffer();
  if (Shared().WindowCount == 0) {
    console::PrintLine("No window to remove.");
    console::EndProgram(console::kExitFailure);
  }

  const WindowRecord& record = Shared().WindowTable.At(Shared().WindowCount);
  // The same rectangle the window saved when it opened.
  const SaveRect rect =
      SaveRectangle(record.TopRow, record.LeftCol, record.Height, record.Width, record.Shadow);

  const std::span<const int16_t> area = SaveAreaFrom(record.SaveStart);
  screen::UnpackCells(area.data(), area.size(), work.Data(), work.Size(), record.AttrBytes, record.CharBytes);
  screen::RestoreRegion(rect.Top, rect.Left, rect.Rows, rect.Cols, work.Data(), work.Size(),
                        Shared().SnowCheck);

  // The record stays as it was: its SaveStart is the first free cell again.
  Shared().WindowCount = static_cast<int16_t>(Shared().WindowCount - 1);
  CloseSound();
  if (Shared().StatusLine != 0) ShowWindowStatus();
}

}  // namespace windows
