#include "screen/region.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "pc/run_error.h"
#include "screen/byte_mask.h"
#include "screen/video_access.h"

namespace screen {

namespace {

// The packed area is the PC's byte layout over 16-bit cells: byte 2k is the low byte of cell k. On a
// little-endian host that is simply the area's memory, so the packer reads and writes it byte by byte.
static_assert(std::endian::native == std::endian::little, "the packed area is addressed as bytes");

Bytes16 LoadSixteen(const uint8_t* bytes) {
  Bytes16 v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

// Readable bytes kept behind the last value of a stream: the masks read whole words of 64 cells and
// one byte more, and literals are copied 32 bytes at a time.
constexpr size_t kStreamSlack = 64;

// Splits n cells into their character bytes and their attribute bytes, sixteen cells a step, and
// sets kStreamSlack bytes behind each to zero. Nothing past cell n is read.
void SplitCells(const uint16_t* cells, size_t n, uint8_t* chars, uint8_t* attrs) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    Bytes16 a, b;
    std::memcpy(&a, cells + i, sizeof a);
    std::memcpy(&b, cells + i + 8, sizeof b);
    const Bytes16 low =
        __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const Bytes16 high =
        __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    std::memcpy(chars + i, &low, sizeof low);
    std::memcpy(attrs + i, &high, sizeof high);
  }
  for (; i < n; ++i) {
    chars[i] = static_cast<uint8_t>(cells[i]);
    attrs[i] = static_cast<uint8_t>(cells[i] >> 8);
  }
  std::memset(chars + n, 0, kStreamSlack);
  std::memset(attrs + n, 0, kStreamSlack);
}

// The lowest set bit of a word; 63 for none.
unsigned LowestBit(uint64_t x) {
  return static_cast<unsigned>(std::countr_zero(x | 1ull << 63));
}

// Writes one stream of n values (1 to 32767, so every run fits one record) to `out` and returns the
// bytes that made. `values` has kStreamSlack readable bytes behind the last, `out` room for the
// stream and 32 bytes more, `same` for (n + 63) / 64 + 1 words and `marked` for one fewer.
//
// First, 64 cells a word, bit k of `same` says cell k has the value of cell k + 1 and bit k of
// `marked` that it holds the marker. A maximal run begins at k when bit k - 1 of `same` is clear;
// it is written as a record when it holds the marker or bits k, k + 1 and k + 2 are set; it ends
// at the first clear bit from k on. So every record is found from two words at hand, and only the
// records are visited: each is written behind the literals before it.
size_t EncodeStream(const uint8_t* values, size_t n, uint8_t marker, uint8_t* out, uint64_t* same,
                    uint64_t* marked) {
  const size_t words = (n + 63) / 64;
  const Bytes16 markers = Bytes16{} + marker;
  for (size_t w = 0; w < words; ++w) {
    uint64_t s = 0, m = 0;
    for (size_t q = 0; q < 64; q += 16) {
      const Bytes16 here = LoadSixteen(values + w * 64 + q);
      s |= static_cast<uint64_t>(Mask(here == LoadSixteen(values + w * 64 + q + 1))) << q;
      m |= static_cast<uint64_t>(Mask(here == markers)) << q;
    }
    same[w] = s;
    marked[w] = m;
  }
  // Nothing lies past the last cell: its run ends there.
  const size_t lastBits = n - (words - 1) * 64;
  const uint64_t inside = lastBits == 64 ? ~0ull : (1ull << lastBits) - 1;
  marked[words - 1] &= inside;
  same[words - 1] &= inside >> 1;
  same[words] = 0;

  uint8_t* to = out;
  size_t at = 0;
  uint64_t before = 0;  // the top bit of the word before: does a run go on into this one?
  for (size_t w = 0; w < words; ++w) {
    const uint64_t s = same[w], next = same[w + 1];
    const uint64_t runOfFour = s & (s >> 1 | next << 63) & (s >> 2 | next << 62);
    uint64_t starts = (runOfFour | marked[w]) & ~(s << 1 | before);
    before = s >> 63;
    while (starts) {
      const unsigned bit = LowestBit(starts);
      starts &= starts - 1;
      const size_t begin = w * 64 + bit;
      // The run ends at the first cell from `begin` on that differs from the next: within the 64
      // cells from `begin`, unless the run is longer; then in a later word (the one past the
      // last is all differing).
      const uint64_t differs = ~s >> bit | (~next << 1) << (63 - bit);
      size_t end;
      if (differs) {
        end = begin + LowestBit(differs) + 1;
      } else {
        size_t v = w + 1;
        while (!~same[v]) ++v;
        end = v * 64 + LowestBit(~same[v]) + 1;
      }
      const size_t literals = begin - at;
      std::memcpy(to, values + at, 32);
      if (literals > 32) std::memcpy(to + 32, values + at + 32, literals - 32);
      to += literals;
      const size_t run = end - begin;
      const uint32_t item = marker | uint32_t{values[begin]} << 8 | static_cast<uint32_t>(run) << 16;
      std::memcpy(to, &item, sizeof item);
      to += 4;
      at = end;
    }
  }
  std::memcpy(to, values + at, n - at);
  to += n - at;
  return static_cast<size_t>(to - out);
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
                 pc::SourceLocation where, Visit&& visit) {
  // Sizes below 1 would turn into huge counts here; such a rectangle has no cells at all.
  if (height < 1 || width < 1) return;
  if (static_cast<size_t>(height) * static_cast<size_t>(width) > bufferCells) {
    pc::RaiseError(pc::error::kSubscriptOutOfRange, where);
  }
  size_t next = 0;
  video::ForEachBoxCell(row, column, height, width,
                        [&](uint32_t base, uint16_t offset) { visit(base, offset, next++); });
}

}  // namespace

void SaveRegion(int16_t row, int16_t column, int16_t height, int16_t width, int16_t* buffer,
                size_t bufferCells, int16_t retrace, pc::SourceLocation where) {
  ForEachCell(row, column, height, width, bufferCells, where, [&](uint32_t base, uint16_t offset, size_t i) {
    buffer[i] = static_cast<int16_t>(video::ReadCell(base, offset, retrace));
  });
}

void RestoreRegion(int16_t row, int16_t column, int16_t height, int16_t width, const int16_t* buffer,
                   size_t bufferCells, int16_t retrace, pc::SourceLocation where) {
  ForEachCell(row, column, height, width, bufferCells, where, [&](uint32_t base, uint16_t offset, size_t i) {
    video::WriteCell(base, offset, static_cast<uint16_t>(buffer[i]), retrace);
  });
}

void PackCells(const int16_t* source, size_t sourceCells, int16_t byteCount, int16_t* destination,
               size_t destinationCells, int16_t& totalBytes, int16_t& attrBytes, int16_t& charBytes,
               pc::SourceLocation where) {
  const size_t cells = static_cast<uint16_t>(byteCount) / 2u;
  if (cells > sourceCells) pc::RaiseError(pc::error::kSubscriptOutOfRange, where);
  const auto* from = reinterpret_cast<const uint16_t*>(source);
  auto* to = reinterpret_cast<uint8_t*>(destination);
  const size_t room = destinationCells * 2;

  // A stream of n cells takes at most n + 3 bytes for each run of marker cells, and such runs need a
  // cell between them: at most 2.5 n + 1.5 bytes. Both streams are written to working room first and
  // copied to the area only when they fit, so an area too small is left untouched and no byte past
  // the packed form is written.
  constexpr size_t kLocalCells = 2048, kLocalWords = kLocalCells / 64;
  struct Work {
    uint8_t chars[kLocalCells + kStreamSlack], attrs[kLocalCells + kStreamSlack];
    uint64_t same[kLocalWords + 1], marked[kLocalWords];
    uint8_t out[5 * kLocalCells + 4 + 32];
  } local;
  uint8_t *chars = local.chars, *attrs = local.attrs, *out = local.out;
  uint64_t *same = local.same, *marked = local.marked;
  std::unique_ptr<uint64_t[]> large;
  if (cells > kLocalCells) {
    // One block of words, cut into the same pieces.
    const size_t words = (cells + 63) / 64, streamWords = (cells + kStreamSlack + 7) / 8;
    const size_t outWords = (5 * cells + 4 + 32 + 7) / 8;
    large = std::make_unique<uint64_t[]>(2 * streamWords + 2 * words + 1 + outWords);
    chars = reinterpret_cast<uint8_t*>(large.get());
    attrs = chars + 8 * streamWords;
    same = large.get() + 2 * streamWords;
    marked = same + words + 1;
    out = reinterpret_cast<uint8_t*>(marked + words);
  }
  size_t attrLength = 0, charLength = 0;
  if (cells > 0) {
    SplitCells(from, cells, chars, attrs);
    attrLength = EncodeStream(attrs, cells, kAttrMarker, out, same, marked);
    charLength = EncodeStream(chars, cells, kCharMarker, out + attrLength, same, marked);
  }
  // The lengths are 16-bit: a form longer than that (only from thousands of marker-valued cells)
  // could not be found again, so it is refused like one that does not fit, with its own error.
  if (attrLength + charLength > 0xFFFF) pc::RaiseError(pc::error::kOverflow, where);
  if (attrLength + charLength > room) pc::RaiseError(pc::error::kSubscriptOutOfRange, where);
  std::memcpy(to, out, attrLength + charLength);

  totalBytes = static_cast<int16_t>(static_cast<uint16_t>(attrLength + charLength));
  attrBytes = static_cast<int16_t>(static_cast<uint16_t>(attrLength));
  charBytes = static_cast<int16_t>(static_cast<uint16_t>(charLength));
}

void UnpackCells(const int16_t* source, size_t sourceCells, int16_t* destination, size_t destinationCells,
                 int16_t attrBytes, int16_t charBytes, pc::SourceLocation where) {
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
    pc::RaiseError(pc::error::kSubscriptOutOfRange, where);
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
