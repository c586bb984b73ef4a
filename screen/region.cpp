#include "screen/region.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/pc/run_error.h"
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
// and bit 2k + 1 its attribute.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

Bytes16 LoadEight(const uint16_t* cells) {
  Bytes16 v;
  std::memcpy(&v, cells, sizeof v);
  return v;
}

Bytes16 Broadcast(uint16_t cell) {
  Bytes16 v;
  for (size_t k = 0; k < sizeof v; k += 2) {
    v[k] = static_cast<uint8_t>(cell);
    v[k + 1] = static_cast<uint8_t>(cell >> 8);
  }
  return v;
}

uint32_t Mask(Bytes16 v) {
#if defined(__SSE2__)
  return static_cast<uint32_t>(
      __builtin_ia32_pmovmskb128(reinterpret_cast<__attribute__((vector_size(16))) char&>(v)));
#else
  uint64_t low, high;
  std::memcpy(&low, &v, sizeof low);
  std::memcpy(&high, reinterpret_cast<const char*>(&v) + sizeof low, sizeof high);
  constexpr uint64_t kTops = 0x8080808080808080ull, kGather = 0x0002040810204081ull;
  return static_cast<uint32_t>(((low & kTops) >> 7) * kGather >> 56) |
         static_cast<uint32_t>(((high & kTops) >> 7) * kGather >> 56) << 8;
#endif
}

// One stream of the cell buffer being packed.
class StreamCells {
 public:
  StreamCells(const uint16_t* cells, size_t n, Stream stream)
      : cells_(cells),
        n_(n),
        stream_(stream),
        lanes_(stream.shift ? 0xAAAAAAAAu : 0x55555555u),
        markers_(Broadcast(static_cast<uint16_t>(stream.marker << stream.shift))) {}

  uint8_t At(size_t i) const { return static_cast<uint8_t>(cells_[i] >> stream_.shift); }

  // The first cell from `i` on that starts a run written as a record: a marker value, or four equal
  // values; n if there is none. Runs are maximal and `i` starts one, so the first such cell is where
  // that run begins and everything before it is literals.
  size_t NextRecord(size_t i) const {
    // Sixteen cells a step, each compared with the three after it.
    for (; i + 19 <= n_; i += 16) {
      const uint32_t found = (Hits(i) | Hits(i + 8) << 16) & lanes_;
      if (found) return i + static_cast<size_t>(std::countr_zero(found)) / 2;
    }
    for (; i < n_; ++i) {
      const uint8_t v = At(i);
      if (v == stream_.marker || (i + 3 < n_ && At(i + 1) == v && At(i + 2) == v && At(i + 3) == v)) return i;
    }
    return n_;
  }

  // The first cell after `i` whose value differs from that of `i`, or n.
  size_t RunEnd(size_t i) const {
    const Bytes16 value = Broadcast(cells_[i]);
    const uint8_t v = At(i);
    for (++i; i + 16 <= n_; i += 16) {
      const uint32_t same = Mask(LoadEight(cells_ + i) == value) | Mask(LoadEight(cells_ + i + 8) == value)
                                                                       << 16;
      const uint32_t differ = ~same & lanes_;
      if (differ) return i + static_cast<size_t>(std::countr_zero(differ)) / 2;
    }
    while (i < n_ && At(i) == v) ++i;
    return i;
  }

 private:
  uint32_t Hits(size_t i) const {
    const Bytes16 w0 = LoadEight(cells_ + i), w1 = LoadEight(cells_ + i + 1);
    const Bytes16 w2 = LoadEight(cells_ + i + 2), w3 = LoadEight(cells_ + i + 3);
    return Mask(((w0 == w1) & (w1 == w2) & (w2 == w3)) | (w0 == markers_));
  }

  const uint16_t* cells_;
  size_t n_;
  Stream stream_;
  uint32_t lanes_;
  Bytes16 markers_;
};

// Writes one stream of cells[0..n) to `out` and returns the bytes that made; with `out` null it only
// counts them. n is at most 32767 (a 16-bit byte count), so every run fits one record.
template <bool kWrite>
size_t EncodeStream(const uint16_t* cells, size_t n, Stream stream, uint8_t* out) {
  const StreamCells source(cells, n, stream);
  size_t written = 0;
  size_t i = 0;
  while (i < n) {
    const size_t record = source.NextRecord(i);
    if constexpr (kWrite) {
      for (size_t k = i; k < record; ++k) out[written + k - i] = source.At(k);
    }
    written += record - i;
    if (record == n) break;
    const size_t end = source.RunEnd(record);
    const size_t run = end - record;
    if constexpr (kWrite) {
      out[written] = stream.marker;
      out[written + 1] = source.At(record);
      out[written + 2] = static_cast<uint8_t>(run);
      out[written + 3] = static_cast<uint8_t>(run >> 8);
    }
    written += 4;
    i = end;
  }
  return written;
}

// One stream as the unpacker walks it: a sequence of pieces, each either a run (one value for
// `count` cells) or a stretch of literal bytes (one per cell).
class StreamReader {
 public:
  StreamReader(const uint8_t* bytes, size_t at, size_t length, uint8_t marker)
      : bytes_(bytes), at_(at), end_(at + length), marker_(marker) {}

  bool More() const { return at_ < end_; }
  size_t At() const { return at_; }

  struct Piece {
    const uint8_t* values;  // the run's value, or the first literal
    size_t count;           // cells
    bool run;
  };
  // The next piece; the caller has made sure (`Measure`) that every byte it needs is there.
  Piece Next() {
    if (bytes_[at_] == marker_) {
      const uint8_t* record = bytes_ + at_;
      at_ += 4;
      return {record + 1, static_cast<size_t>(record[2] | record[3] << 8), true};
    }
    const uint8_t* start = bytes_ + at_;
    const void* marker = std::memchr(start, marker_, end_ - at_);
    const size_t count =
        marker ? static_cast<size_t>(static_cast<const uint8_t*>(marker) - start) : end_ - at_;
    at_ += count;
    return {start, count, false};
  }

  // Walks the whole stream without writing, against the `available` bytes of the area: the cells it
  // describes, or false when a byte it needs lies past the area. A record that starts inside the
  // stream takes its three bytes even past the stream's length, as the unpacker reads it; the next
  // stream starts behind it.
  bool Measure(size_t available, size_t& cells) {
    cells = 0;
    while (at_ < end_) {
      if (at_ >= available) return false;
      const size_t stop = std::min(end_, available);
      const uint8_t* start = bytes_ + at_;
      const void* marker = std::memchr(start, marker_, stop - at_);
      if (!marker) {
        cells += stop - at_;
        at_ = stop;
        continue;
      }
      const size_t literals = static_cast<size_t>(static_cast<const uint8_t*>(marker) - start);
      cells += literals;
      at_ += literals;
      if (at_ + 4 > available) return false;
      cells += static_cast<size_t>(bytes_[at_ + 2] | bytes_[at_ + 3] << 8);
      at_ += 4;
    }
    return true;
  }

 private:
  const uint8_t* bytes_;
  size_t at_, end_;
  uint8_t marker_;
};

// A stream's pieces as the cells use them up.
class PieceCursor {
 public:
  explicit PieceCursor(const StreamReader& reader) : reader_(reader) {}

  // The rest of the current piece; only asked for while the stream still describes cells, so a
  // piece with cells in it always follows (records of length 0 are passed over).
  const StreamReader::Piece& Current() {
    while (piece_.count == 0) piece_ = reader_.Next();
    return piece_;
  }
  void Advance(size_t n) {
    piece_.count -= n;
    if (!piece_.run) piece_.values += n;
  }

 private:
  StreamReader reader_;
  StreamReader::Piece piece_{nullptr, 0, true};
};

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
  size_t attrLength = 0, charLength = 0;
  if (room >= 5 * cells + 4) {
    attrLength = EncodeStream<true>(from, cells, kAttrStream, to);
    charLength = EncodeStream<true>(from, cells, kCharStream, to + attrLength);
  } else {
    attrLength = EncodeStream<false>(from, cells, kAttrStream, nullptr);
    charLength = EncodeStream<false>(from, cells, kCharStream, nullptr);
    if (attrLength + charLength > room) platform::RaiseError(platform::error::kSubscriptOutOfRange, where);
    EncodeStream<true>(from, cells, kAttrStream, to);
    EncodeStream<true>(from, cells, kCharStream, to + attrLength);
  }

  totalBytes = static_cast<int16_t>(static_cast<uint16_t>(attrLength + charLength));
  attrBytes = static_cast<int16_t>(static_cast<uint16_t>(attrLength));
  charBytes = static_cast<int16_t>(static_cast<uint16_t>(charLength));
}

void UnpackCells(const int16_t* source, size_t sourceCells, int16_t* destination, size_t destinationCells,
                 int16_t attrBytes, int16_t charBytes, std::source_location where) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(source);
  const size_t available = sourceCells * 2;

  // Both streams are walked first: what they describe must lie inside the area and fit the buffer
  // before a single cell is written.
  size_t attrCells = 0, charCells = 0;
  StreamReader attrCheck(bytes, 0, static_cast<uint16_t>(attrBytes), kAttrMarker);
  const bool attrFits = attrCheck.Measure(available, attrCells);
  StreamReader charCheck(bytes, attrCheck.At(), static_cast<uint16_t>(charBytes), kCharMarker);
  if (!attrFits || !charCheck.Measure(available, charCells) || attrCells > destinationCells ||
      charCells > destinationCells) {
    platform::RaiseError(platform::error::kSubscriptOutOfRange, where);
  }

  // Then both streams at once, piece against piece, each stretch of cells written as whole words.
  PieceCursor attrs(StreamReader(bytes, 0, static_cast<uint16_t>(attrBytes), kAttrMarker));
  PieceCursor chars(StreamReader(bytes, attrCheck.At(), static_cast<uint16_t>(charBytes), kCharMarker));
  auto* out = reinterpret_cast<uint16_t*>(destination);
  const size_t both = std::min(attrCells, charCells);
  size_t cell = 0;
  while (cell < both) {
    const StreamReader::Piece& a = attrs.Current();
    const StreamReader::Piece& c = chars.Current();
    const size_t n = std::min({a.count, c.count, both - cell});
    uint16_t* at = out + cell;
    if (a.run && c.run) {
      std::fill_n(at, n, static_cast<uint16_t>(c.values[0] | a.values[0] << 8));
    } else if (a.run) {
      const auto high = static_cast<uint16_t>(a.values[0] << 8);
      for (size_t k = 0; k < n; ++k) at[k] = static_cast<uint16_t>(c.values[k] | high);
    } else if (c.run) {
      const uint16_t low = c.values[0];
      for (size_t k = 0; k < n; ++k) at[k] = static_cast<uint16_t>(low | a.values[k] << 8);
    } else {
      for (size_t k = 0; k < n; ++k) at[k] = static_cast<uint16_t>(c.values[k] | a.values[k] << 8);
    }
    attrs.Advance(n);
    chars.Advance(n);
    cell += n;
  }

  // Streams of different lengths do not come from PackCells; the longer one still writes its own
  // byte of the cells it goes on to describe, and nothing else.
  PieceCursor& longer = attrCells > charCells ? attrs : chars;
  const unsigned byteInCell = attrCells > charCells ? 1 : 0;
  auto* outBytes = reinterpret_cast<uint8_t*>(destination);
  for (const size_t last = std::max(attrCells, charCells); cell < last;) {
    const StreamReader::Piece& p = longer.Current();
    const size_t n = std::min(p.count, last - cell);
    uint8_t* at = outBytes + cell * 2 + byteInCell;
    for (size_t k = 0; k < n; ++k) at[2 * k] = p.run ? p.values[0] : p.values[k];
    longer.Advance(n);
    cell += n;
  }
}

}  // namespace screen
