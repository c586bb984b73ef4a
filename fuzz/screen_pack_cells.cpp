// The packed save form on any cells and any capacity, and UnpackCells on any bytes.
//
// Every buffer is a heap block of exactly the size the call is told, so a byte written or read past
// its end is caught by AddressSanitizer. A pack that fits must unpack to the very same cells; one that
// does not fit must raise "Subscript out of range" and leave the destination as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "pc/run_error.h"
#include "screen/region.h"

namespace {

std::unique_ptr<int16_t[]> Block(size_t cells, uint8_t fill) {
  std::unique_ptr<int16_t[]> block(new int16_t[cells]);
  std::memset(block.get(), fill, cells * sizeof(int16_t));
  return block;
}

bool Raised(uint16_t number, auto&& call) {
  try {
    call();
  } catch (const pc::RunError& e) {
    if (e.Number != number) std::abort();
    return true;
  }
  return false;
}

void RoundTrip(const uint8_t* data, size_t size) {
  if (size < 2) return;
  // The first two bytes choose the destination capacity; the rest are the cells. Runs matter most,
  // so a few cell bytes repeat: a byte 0xFF n repeats the cell before it n times.
  const size_t capacity = static_cast<size_t>(data[0] | (data[1] & 0x1F) << 8);
  std::vector<int16_t> cells;
  for (size_t i = 2; i + 1 < size && cells.size() < 4096; i += 2) {
    if (data[i] == 0xFF && !cells.empty()) {
      cells.insert(cells.end(), std::min<size_t>(data[i + 1], 4096 - cells.size()), cells.back());
    } else {
      cells.push_back(static_cast<int16_t>(data[i] | data[i + 1] << 8));
    }
  }
  const size_t n = cells.size();
  auto source = Block(n, 0);
  std::copy(cells.begin(), cells.end(), source.get());
  auto packed = Block(capacity, 0xA5);
  int16_t total = -1, attr = -1, chars = -1;
  const bool tooBig = Raised(pc::error::kSubscriptOutOfRange, [&] {
    screen::PackCells(source.get(), n, static_cast<int16_t>(n * 2), packed.get(), capacity, total, attr,
                      chars);
  });
  if (tooBig) {
    for (size_t i = 0; i < capacity; ++i)
      if (static_cast<uint16_t>(packed[i]) != 0xA5A5) std::abort();
    return;
  }
  const size_t totalBytes = static_cast<uint16_t>(total);
  if (totalBytes != static_cast<size_t>(static_cast<uint16_t>(attr)) + static_cast<uint16_t>(chars))
    std::abort();
  if (totalBytes > capacity * 2) std::abort();

  auto unpacked = Block(n, 0x5A);
  screen::UnpackCells(packed.get(), (totalBytes + 1) / 2, unpacked.get(), n, attr, chars);
  if (!std::equal(cells.begin(), cells.end(), unpacked.get())) std::abort();
}

void RawUnpack(const uint8_t* data, size_t size) {
  if (size < 6) return;
  const int16_t attr = static_cast<int16_t>(data[0] | data[1] << 8);
  const int16_t chars = static_cast<int16_t>(data[2] | data[3] << 8);
  const size_t destinationCells = static_cast<size_t>(data[4] | (data[5] & 0x0F) << 8);
  const size_t sourceCells = (size - 6) / 2;
  auto source = Block(sourceCells, 0);
  if (sourceCells) std::memcpy(source.get(), data + 6, sourceCells * 2);
  auto destination = Block(destinationCells, 0);
  Raised(pc::error::kSubscriptOutOfRange, [&] {
    screen::UnpackCells(source.get(), sourceCells, destination.get(), destinationCells, attr, chars);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 1) {
    RawUnpack(data + 1, size - 1);
  } else {
    RoundTrip(data + 1, size - 1);
  }
  return 0;
}
