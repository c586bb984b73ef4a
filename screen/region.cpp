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

// A byte count is 16 bits, so a cell buffer packs at most this many cells.
constexpr size_t kMaxCells = 32768;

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

// A stream's values are kept with this many readable bytes behind the last one: the masks below
// read whole blocks of sixteen from every multiple of 64 below n, one byte further on, and a literal
// is copied sixteen bytes at a time.
constexpr size_t kStreamSlack = 64 + 16;

// Splits n cells into their character bytes and their attribute bytes, sixteen cells a step, and
// sets the slack behind each to zero. Nothing past cell n is read.
void SplitCells(const uint16_t* cells, size_t n, uint8_t* chars, uint8_t* attrs) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const Bytes16 a = LoadEight(cells + i), b = LoadEight(cells + i + 8);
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

// The set bits of a word. Without a population-count instruction (plain x86-64) std::popcount is a
// library call, slower than counting in the register.
inline int CountBits(uint64_t x) {
#if defined(__POPCNT__) || !defined(__x86_64__)
  return std::popcount(x);
#else
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
#endif
}

// Writes the cell number base + k for every set bit k of `bits`, lowest first, and returns the place
// after the last. Eight are written whatever the count (those past it are left over), so `to` needs
// room for seven more than the count.
uint16_t* ListBits(uint64_t bits, size_t base, uint16_t* to) {
  if (!bits) return to;
  const int count = CountBits(bits);
  for (int k = 0; k < count; k += 8) {
    for (int j = 0; j < 8; ++j) {
      to[k + j] = static_cast<uint16_t>(base + static_cast<size_t>(std::countr_zero(bits)));
      bits &= bits - 1;
    }
  }
  return to + count;
}

// Writes one stream of n values (n at most 32767, so every run fits one record and every cell
// number 16 bits) to `out` and returns the bytes that made. `out` has room for the stream and
// sixteen bytes more; `values` has kStreamSlack bytes behind the last; `first` and `last` have room
// for n + 8 cell numbers each.
//
// Every run written as a record is found before anything is written, 64 cells a word: bit k of
// `same` says cell k has the value of cell k + 1, so a maximal run begins at k when bit k - 1 is
// clear, is written as a record when it holds a marker or bits k, k + 1 and k + 2 are set, and
// ends at the first clear bit from k on, which adding bit k to `same` finds: the carry runs up
// the run's set bits and stops on that one. The records are then written one after another, each
// behind the literals before it.
size_t EncodeStream(const uint8_t* values, size_t n, uint8_t marker, uint8_t* out, uint16_t* first,
                    uint16_t* last) {
  const size_t words = (n + 63) / 64;
  const Bytes16 markers = Bytes16{} + marker;
  uint64_t same[kMaxCells / 64 + 1], marked[kMaxCells / 64];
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

  uint16_t* firstEnd = first;
  uint16_t* lastEnd = last;
  uint64_t before = 0;  // the top bit of the word before: does the run go on into this one?
  bool carry = false;
  for (size_t w = 0; w < words; ++w) {
    const uint64_t s = same[w], next = same[w + 1];
    const uint64_t runOfFour = s & (s >> 1 | next << 63) & (s >> 2 | next << 62);
    const uint64_t starts = (runOfFour | marked[w]) & ~(s << 1 | before);
    before = s >> 63;
    uint64_t sum;
    const bool over = __builtin_add_overflow(s, starts, &sum);
    const bool overCarry = __builtin_add_overflow(sum, static_cast<uint64_t>(carry), &sum);
    carry = over || overCarry;
    firstEnd = ListBits(starts, w * 64, firstEnd);
    lastEnd = ListBits(sum & ~s, w * 64, lastEnd);
  }

  uint8_t* to = out;
  size_t at = 0;
  const size_t records = static_cast<size_t>(firstEnd - first);
  for (size_t r = 0; r < records; ++r) {
    const size_t begin = first[r], end = last[r] + size_t{1};
    const size_t literals = begin - at;
    std::memcpy(to, values + at, 16);
    if (literals > 16) std::memcpy(to + 16, values + at + 16, literals - 16);
    to += literals;
    const size_t run = end - begin;
    const uint8_t item[4] = {marker, values[begin], static_cast<uint8_t>(run), static_cast<uint8_t>(run >> 8)};
    std::memcpy(to, item, sizeof item);
    to += 4;
    at = end;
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
  // cell between them: at most 2.5 n + 1.5 bytes. Both streams are written to working room first and
  // copied to the area only when they fit, so an area too small is left untouched and no byte past
  // the packed form is written.
  constexpr size_t kLocalCells = 2048;
  struct Work {
    uint8_t chars[kLocalCells + kStreamSlack], attrs[kLocalCells + kStreamSlack];
    uint16_t first[kLocalCells + 8], last[kLocalCells + 8];
    uint8_t out[5 * kLocalCells + 4 + 16];
  };
  Work local;
  std::unique_ptr<uint8_t[]> large;
  uint8_t *chars = local.chars, *attrs = local.attrs, *out = local.out;
  uint16_t *first = local.first, *last = local.last;
  if (cells > kLocalCells) {
    const size_t streamBytes = (cells + kStreamSlack + 15) / 16 * 16, listBytes = 2 * (cells + 8);
    large = std::make_unique<uint8_t[]>(2 * streamBytes + 2 * listBytes + 5 * cells + 4 + 16);
    chars = large.get();
    attrs = chars + streamBytes;
    first = reinterpret_cast<uint16_t*>(attrs + streamBytes);
    last = first + cells + 8;
    out = reinterpret_cast<uint8_t*>(last + cells + 8);
  }
  size_t attrLength = 0, charLength = 0;
  if (cells > 0) {
    SplitCells(from, cells, chars, attrs);
    attrLength = EncodeStream(attrs, cells, kAttrMarker, out, first, last);
    charLength = EncodeStream(chars, cells, kCharMarker, out + attrLength, first, last);
  }
  if (attrLength + charLength > room) platform::RaiseError(platform::error::kSubscriptOutOfRange, where);
  std::memcpy(to, out, attrLength + charLength);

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
