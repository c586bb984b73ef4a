#include "screen/region.h"

#include "platform/pc/run_error.h"
#include "screen/video_access.h"

namespace screen {

namespace {

// The two streams of the packed form: which byte of the cell word they carry and their run marker.
struct Stream {
  unsigned shift;
  uint8_t marker;
};
constexpr Stream kAttrStream{8, kAttrMarker};
constexpr Stream kCharStream{0, kCharMarker};

uint8_t StreamByte(const int16_t* cells, size_t index, const Stream& stream) {
  return static_cast<uint8_t>(static_cast<uint16_t>(cells[index]) >> stream.shift);
}

void SetStreamByte(int16_t* cells, size_t index, const Stream& stream, uint8_t value) {
  const uint16_t keep = static_cast<uint16_t>(0xFF00u >> stream.shift);
  const uint16_t word = static_cast<uint16_t>((static_cast<uint16_t>(cells[index]) & keep) |
                                              (static_cast<uint16_t>(value) << stream.shift));
  cells[index] = static_cast<int16_t>(word);
}

// Byte k of a packed area is byte k % 2 (low first) of its cell k / 2.
uint8_t AreaByte(const int16_t* area, size_t index) {
  return static_cast<uint8_t>(static_cast<uint16_t>(area[index / 2]) >> ((index % 2) * 8));
}

void SetAreaByte(int16_t* area, size_t index, uint8_t value) {
  const unsigned shift = static_cast<unsigned>(index % 2) * 8;
  const uint16_t word = static_cast<uint16_t>((static_cast<uint16_t>(area[index / 2]) & ~(0xFFu << shift)) |
                                              (static_cast<uint16_t>(value) << shift));
  area[index / 2] = static_cast<int16_t>(word);
}

// Runs through one stream of `cells` cells, calling emit(byte) for every packed byte, and returns how
// many bytes that made. A run never goes past the last cell.
template <typename Emit>
size_t EncodeStream(const int16_t* source, size_t cells, const Stream& stream, Emit&& emit) {
  size_t written = 0;
  size_t i = 0;
  while (i < cells) {
    const uint8_t value = StreamByte(source, i, stream);
    size_t run = 1;
    // A record's length field is 16 bits wide; a longer run simply starts another record.
    while (i + run < cells && run < 0xFFFF && StreamByte(source, i + run, stream) == value) ++run;
    if (run >= 4 || value == stream.marker) {
      emit(stream.marker);
      emit(value);
      emit(static_cast<uint8_t>(run & 0xFF));
      emit(static_cast<uint8_t>(run >> 8));
      written += 4;
    } else {
      for (size_t k = 0; k < run; ++k) emit(value);
      written += run;
    }
    i += run;
  }
  return written;
}

// Visits the cells of a rectangle row by row, each with its place in the buffer; a rectangle the
// buffer cannot hold is refused before any cell moves.
template <typename Visit>
void ForEachCell(int16_t row, int16_t column, int16_t height, int16_t width, size_t bufferCells,
                 std::source_location where, Visit&& visit) {
  // Sizes below 1 would turn into huge counts here; such a rectangle has no cells at all.
  if (height < 1 || width < 1) return;
  if (static_cast<size_t>(height) * static_cast<size_t>(width) > bufferCells) {
    platform::RaiseError(platform::error::kSubscriptOutOfRange, where);
  }
  size_t next = 0;
  video::ForEachBoxCell(row, column, height, width,
                        [&](uint32_t base, uint16_t offset) { visit(base, offset, next++); });
}

}  // namespace

void SaveRegion(int16_t row, int16_t column, int16_t height, int16_t width, int16_t* buffer,
                size_t bufferCells, int16_t retrace, std::source_location where) {
  ForEachCell(row, column, height, width, bufferCells, where, [&](uint32_t base, uint16_t offset, size_t i) {
    buffer[i] = static_cast<int16_t>(video::ReadCell(base, offset, retrace));
  });
}

void RestoreRegion(int16_t row, int16_t column, int16_t height, int16_t width, const int16_t* buffer,
                   size_t bufferCells, int16_t retrace, std::source_location where) {
  ForEachCell(row, column, height, width, bufferCells, where, [&](uint32_t base, uint16_t offset, size_t i) {
    video::WriteCell(base, offset, static_cast<uint16_t>(buffer[i]), retrace);
  });
}

void PackCells(const int16_t* source, size_t sourceCells, int16_t byteCount, int16_t* destination,
               size_t destinationCells, int16_t& totalBytes, int16_t& attrBytes, int16_t& charBytes,
               std::source_location where) {
  const size_t cells = static_cast<uint16_t>(byteCount) / 2u;
  if (cells > sourceCells) platform::RaiseError(platform::error::kSubscriptOutOfRange, where);

  // Measure first, so that a packed form too big for its area leaves the area untouched.
  auto discard = [](uint8_t) {};
  const size_t attrLength = EncodeStream(source, cells, kAttrStream, discard);
  const size_t charLength = EncodeStream(source, cells, kCharStream, discard);
  if (attrLength + charLength > destinationCells * 2) {
    platform::RaiseError(platform::error::kSubscriptOutOfRange, where);
  }

  size_t at = 0;
  auto put = [&](uint8_t byte) { SetAreaByte(destination, at++, byte); };
  EncodeStream(source, cells, kAttrStream, put);
  EncodeStream(source, cells, kCharStream, put);

  totalBytes = static_cast<int16_t>(static_cast<uint16_t>(at));
  attrBytes = static_cast<int16_t>(static_cast<uint16_t>(attrLength));
  charBytes = static_cast<int16_t>(static_cast<uint16_t>(at - attrLength));
}

void UnpackCells(const int16_t* source, size_t sourceCells, int16_t* destination, size_t destinationCells,
                 int16_t attrBytes, int16_t charBytes, std::source_location where) {
  const size_t sourceBytes = sourceCells * 2;
  size_t at = 0;  // runs on from the attribute stream into the character stream
  auto take = [&]() {
    if (at >= sourceBytes) platform::RaiseError(platform::error::kSubscriptOutOfRange, where);
    return AreaByte(source, at++);
  };

  const struct {
    Stream stream;
    size_t length;
  } passes[] = {{kAttrStream, static_cast<uint16_t>(attrBytes)},
                {kCharStream, static_cast<uint16_t>(charBytes)}};
  for (const auto& pass : passes) {
    size_t cell = 0;
    auto store = [&](uint8_t value) {
      if (cell >= destinationCells) platform::RaiseError(platform::error::kSubscriptOutOfRange, where);
      SetStreamByte(destination, cell++, pass.stream, value);
    };
    size_t consumed = 0;
    while (consumed < pass.length) {
      const uint8_t byte = take();
      if (byte == pass.stream.marker) {
        const uint8_t value = take();
        const uint8_t low = take();
        const uint8_t high = take();
        const size_t run = static_cast<size_t>(low) | (static_cast<size_t>(high) << 8);
        for (size_t k = 0; k < run; ++k) store(value);
        consumed += 4;
      } else {
        store(byte);
        consumed += 1;
      }
    }
  }
}

}  // namespace screen
