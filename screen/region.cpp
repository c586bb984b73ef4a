#include "screen/region.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "platform/pc/run_error.h"
#include "screen/byte_mask.h"
#include "screen/video_access.h"

namespace screen {

namespace {

// The packed area is the PC's byte layout over 16-bit cells: byte 2k is the low byte of cell k. On a
// little-endian host that is simply the area's memory, so the packer reads and writes it byte by byte.
static_assert(std::endian::native == std::endian::little, "the packed area is addressed as bytes");

// The two streams of the packed form: which byte of the cell word they carry and their run marker.
struct Stream {
  unsigned shift;
  uint8_t marker;
};
constexpr Stream kAttrStream{8, kAttrMarker};
constexpr Stream kCharStream{0, kCharMarker};

// Eight cells at a time: sixteen bytes, character and attribute alternating. A comparison gives 0xFF
// in every byte that matches; its mask has one bit per byte, so bit 2k is the character of cell k
// and bit 2k + 1 its attribute (`Mask`, screen/byte_mask.h).
Bytes16 LoadSixteen(const uint8_t* bytes) {
  Bytes16 v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

Bytes16 LoadEight(const uint16_t* cells) {
  Bytes16 v;
  std::memcpy(&v, cells, sizeof v);
  return v;
}

// What the packer needs to know of every cell, for both streams at once, found eight cells a step
// before any is written: whether a run written as a record begins there (a marker value, or four
// equal values from there on) and whether the next cell has the same value. Bit 2k of a mark is the
// character of cell k, bit 2k + 1 its attribute; a 64-bit word covers 32 cells.
class RunMarks {
 public:
  RunMarks(const uint16_t* cells, size_t n) : n_(n), words_((n + 31) / 32) {
    const size_t entries = 4 * (words_ + 1);  // one word more: a scan may look at it
    if (entries > kLocalEntries) {
      large_ = std::make_unique<uint16_t[]>(2 * entries);
      starts_ = large_.get();
      same_ = starts_ + entries;
    }
    Bytes16 markers;
    for (size_t k = 0; k < sizeof markers; k += 2) {
      markers[k] = kCharMarker;
      markers[k + 1] = kAttrMarker;
    }
    size_t i = 0;
    // Eight cells a step while eleven can be read: each cell is compared with the three after it.
    for (; i + 11 <= n; i += 8) {
      const Bytes16 w0 = LoadEight(cells + i), w1 = LoadEight(cells + i + 1);
      const Bytes16 w2 = LoadEight(cells + i + 2), w3 = LoadEight(cells + i + 3);
      const Bytes16 same = w0 == w1;
      starts_[i / 8] = static_cast<uint16_t>(Mask((same & (w1 == w2) & (w2 == w3)) | (w0 == markers)));
      same_[i / 8] = static_cast<uint16_t>(Mask(same));
    }
    for (size_t k = i / 8; k < entries; ++k) starts_[k] = same_[k] = 0;
    for (; i < n; ++i) {
      for (const Stream stream : {kCharStream, kAttrStream}) {
        auto at = [&](size_t k) { return static_cast<uint8_t>(cells[k] >> stream.shift); };
        const uint8_t v = at(i);
        const auto bit = static_cast<uint16_t>(1u << ((i % 8) * 2 + stream.shift / 8));
        if (v == stream.marker || (i + 3 < n && at(i + 1) == v && at(i + 2) == v && at(i + 3) == v))
          starts_[i / 8] = static_cast<uint16_t>(starts_[i / 8] | bit);
        if (i + 1 < n && at(i + 1) == v) same_[i / 8] = static_cast<uint16_t>(same_[i / 8] | bit);
      }
    }
  }

  // The first cell from `i` on that starts a run written as a record, or n. Runs are maximal and `i`
  // starts one, so the first such cell is where that run begins and everything before it is
  // literals.
  size_t NextRecord(size_t i, Stream stream) const {
    const uint64_t lane = kLanes << (stream.shift / 8);
    size_t w = i / 32;
    if (w >= words_) return n_;
    uint64_t bits = (Word(starts_, w) & lane) >> (2 * (i % 32));
    if (bits) return i + static_cast<size_t>(std::countr_zero(bits)) / 2;
    while (++w < words_) {
      bits = Word(starts_, w) & lane;
      if (bits) return w * 32 + static_cast<size_t>(std::countr_zero(bits)) / 2;
    }
    return n_;
  }

  // The first cell after `i` whose value differs from that of `i`, or n.
  size_t RunEnd(size_t i, Stream stream) const {
    const uint64_t lane = kLanes << (stream.shift / 8);
    size_t w = i / 32;
    uint64_t bits = (~Word(same_, w) & lane) >> (2 * (i % 32));
    if (!bits) {
      // The word after the last is all differing, so this ends.
      do bits = ~Word(same_, ++w) & lane;
      while (!bits);
      i = w * 32;
    }
    return std::min(n_, i + static_cast<size_t>(std::countr_zero(bits)) / 2 + 1);
  }

 private:
  static constexpr uint64_t kLanes = 0x5555555555555555ull;
  static constexpr size_t kLocalEntries = 4 * (4096 / 32 + 1);

  static uint64_t Word(const uint16_t* marks, size_t w) {
    uint64_t word;
    std::memcpy(&word, marks + 4 * w, sizeof word);
    return word;
  }

  size_t n_, words_;
  uint16_t localStarts_[kLocalEntries], localSame_[kLocalEntries];
  std::unique_ptr<uint16_t[]> large_;
  uint16_t* starts_ = localStarts_;
  uint16_t* same_ = localSame_;
};

// Writes one stream of cells[0..n) to `out` and returns the bytes that made; with `out` null it only
// counts them. n is at most 32767 (a 16-bit byte count), so every run fits one record.
template <bool kWrite>
size_t EncodeStream(const uint16_t* cells, size_t n, const RunMarks& marks, Stream stream, uint8_t* out) {
  size_t written = 0;
  size_t i = 0;
  while (i < n) {
    const size_t record = marks.NextRecord(i, stream);
    if constexpr (kWrite) {
      uint8_t* to = out + written - i;
      for (size_t k = i; k < record; ++k) to[k] = static_cast<uint8_t>(cells[k] >> stream.shift);
    }
    written += record - i;
    if (record == n) break;
    const size_t end = marks.RunEnd(record, stream);
    const size_t run = end - record;
    if constexpr (kWrite) {
      const uint8_t item[4] = {stream.marker, static_cast<uint8_t>(cells[record] >> stream.shift),
                               static_cast<uint8_t>(run), static_cast<uint8_t>(run >> 8)};
      std::memcpy(out + written, item, sizeof item);
    }
    written += 4;
    i = end;
  }
  return written;
}

// Unpacks one stream, from byte `at` of the area on, into one byte per cell in `out`, which has room
// for `capacity` cells and sixteen bytes more (whole vectors are stored; what lies past the last
// cell is left over). False, with nothing but `out` touched, when the stream needs a byte past the
// `available` bytes of the area or describes more than `capacity` cells. A record that starts inside
// the stream takes its three bytes even past the stream's length, as it always has; `at` ends behind
// it, where the next stream starts.
bool UnpackStream(const uint8_t* area, size_t& at, size_t length, size_t available, uint8_t marker,
                  uint8_t* out, size_t capacity, size_t& cells) {
  const size_t end = at + length;
  size_t w = 0;
  const Bytes16 markers = Bytes16{} + marker;
  while (at < end) {
    if (at >= available) return false;
    if (area[at] == marker) {
      if (at + 4 > available) return false;
      const size_t run = static_cast<size_t>(area[at + 2] | area[at + 3] << 8);
      if (run > capacity - w) return false;
      const Bytes16 value = Bytes16{} + area[at + 1];
      for (size_t k = 0; k < run; k += 16) std::memcpy(out + w + k, &value, sizeof value);
      w += run;
      at += 4;
      continue;
    }
    // Literals up to the next marker, or to the end of the stream or of the area: first found,
    // sixteen bytes a step, then copied.
    const size_t stop = std::min(end, available);
    size_t next = at;
    for (; next + 16 <= stop; next += 16) {
      const uint32_t found = Mask(LoadSixteen(area + next) == markers);
      if (found) break;
    }
    if (next + 16 <= stop)
      next += static_cast<size_t>(std::countr_zero(Mask(LoadSixteen(area + next) == markers)));
    else
      while (next < stop && area[next] != marker) ++next;
    const size_t n = next - at;
    if (n > capacity - w) return false;
    if (next + 16 <= available) {
      for (size_t k = 0; k < n; k += 16) std::memcpy(out + w + k, area + at + k, 16);
    } else {
      std::memcpy(out + w, area + at, n);
    }
    w += n;
    at = next;
  }
  cells = w;
  return true;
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
  const auto* from = reinterpret_cast<const uint16_t*>(source);
  auto* to = reinterpret_cast<uint8_t*>(destination);
  const size_t room = destinationCells * 2;

  // A stream of n cells takes at most n + 3 bytes for each run of marker cells, and such runs need a
  // cell between them: at most 2.5 n + 1.5 bytes. Where even that fits, the streams are written
  // straight away; otherwise they are measured first, so that an area too small is left untouched.
  // Either way no byte past the packed form is written.
  const RunMarks marks(from, cells);
  size_t attrLength = 0, charLength = 0;
  if (room >= 5 * cells + 4) {
    attrLength = EncodeStream<true>(from, cells, marks, kAttrStream, to);
    charLength = EncodeStream<true>(from, cells, marks, kCharStream, to + attrLength);
  } else {
    attrLength = EncodeStream<false>(from, cells, marks, kAttrStream, nullptr);
    charLength = EncodeStream<false>(from, cells, marks, kCharStream, nullptr);
    if (attrLength + charLength > room) platform::RaiseError(platform::error::kSubscriptOutOfRange, where);
    EncodeStream<true>(from, cells, marks, kAttrStream, to);
    EncodeStream<true>(from, cells, marks, kCharStream, to + attrLength);
  }

  totalBytes = static_cast<int16_t>(static_cast<uint16_t>(attrLength + charLength));
  attrBytes = static_cast<int16_t>(static_cast<uint16_t>(attrLength));
  charBytes = static_cast<int16_t>(static_cast<uint16_t>(charLength));
}

void UnpackCells(const int16_t* source, size_t sourceCells, int16_t* destination, size_t destinationCells,
                 int16_t attrBytes, int16_t charBytes, std::source_location where) {
  const auto* area = reinterpret_cast<const uint8_t*>(source);
  const size_t available = sourceCells * 2;

  // Each stream goes into a byte per cell of its own first; only when both fit the buffer and lie
  // inside the area is a single cell of the buffer written.
  constexpr size_t kLocalCells = 4096;
  uint8_t localAttrs[kLocalCells + 16], localChars[kLocalCells + 16];
  std::unique_ptr<uint8_t[]> large;
  uint8_t* attrs = localAttrs;
  uint8_t* chars = localChars;
  if (destinationCells > kLocalCells) {
    large = std::make_unique<uint8_t[]>(2 * (destinationCells + 16));
    attrs = large.get();
    chars = attrs + destinationCells + 16;
  }
  size_t at = 0, attrCells = 0, charCells = 0;
  if (!UnpackStream(area, at, static_cast<uint16_t>(attrBytes), available, kAttrMarker, attrs,
                    destinationCells, attrCells) ||
      !UnpackStream(area, at, static_cast<uint16_t>(charBytes), available, kCharMarker, chars,
                    destinationCells, charCells)) {
    platform::RaiseError(platform::error::kSubscriptOutOfRange, where);
  }

  // The cells both streams describe, as whole words.
  auto* out = reinterpret_cast<uint16_t*>(destination);
  const size_t both = std::min(attrCells, charCells);
  for (size_t k = 0; k < both; ++k) out[k] = static_cast<uint16_t>(chars[k] | attrs[k] << 8);
  // Streams of different lengths do not come from PackCells; the longer one still writes its own
  // byte of the cells it goes on to describe, and nothing else.
  auto* bytes = reinterpret_cast<uint8_t*>(destination);
  for (size_t k = both; k < attrCells; ++k) bytes[2 * k + 1] = attrs[k];
  for (size_t k = both; k < charCells; ++k) bytes[2 * k] = chars[k];
}

}  // namespace screen
