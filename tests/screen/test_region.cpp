/*
 * Checks the packed form that screen::PackCells writes and screen::UnpackCells reads, the copying
 * of screen rectangles by SaveRegion and RestoreRegion, and the gathering of top bits into a mask.
 * A packed area holds two streams without a gap, first the attributes of the cells and then their
 * characters. The caller keeps both stream lengths and hands them back for unpacking. Pack wraps
 * the packer for the tests that compare bytes, either with written-out tables or with
 * DefinedStream, while RandomCells feeds both the comparison and the round trip. Calls that must
 * fail are also checked for leaving their target untouched.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pc/headless.h"
#include "pc/run_error.h"
#include "screen/byte_mask.h"
#include "screen/color_fill.h"
#include "screen/region.h"

namespace {

// The character is the low byte and the attribute the high one: 'a' on 1Eh is 0x1E61. An attribute
// of 80h or more makes the value negative, so comparisons with the unsigned screen cells cast it
// first.
int16_t Cell(uint8_t ch, uint8_t attr) {
  return static_cast<int16_t>(ch | (attr << 8));
}

// The bytes of a packed area, low byte of each cell first.
std::vector<uint8_t> AreaBytes(const std::vector<int16_t>& area, size_t count) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < count; ++i) {
    bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(area[i / 2]) >> ((i % 2) * 8)));
  }
  return bytes;
}

struct Packed {
  std::vector<uint8_t> bytes;
  // These are byte counts in signed 16-bit variables and have to be read as unsigned: 65,530 bytes
  // arrive as -6.
  int16_t total, attr, chars;
};

Packed Pack(const std::vector<int16_t>& cells) {
  // This makes six bytes a cell and eight more. The longest form has both markers in every other
  // cell and takes 5n + 3 bytes for an odd n, so the area is large enough for any input; a single
  // marker cell takes 8 of its 14 bytes.
  std::vector<int16_t> area(cells.size() * 3 + 4, 0);
  int16_t total = -1, attr = -1, chars = -1;
  screen::PackCells(cells.data(), cells.size(), static_cast<int16_t>(cells.size() * 2), area.data(),
                    area.size(), total, attr, chars);
  return {AreaBytes(area, static_cast<uint16_t>(total)), total, attr, chars};
}

struct FormatCase {
  const char* name;
  std::vector<int16_t> cells;
  std::vector<uint8_t> bytes;
  int16_t attr, chars;
};

TEST(PackCells, WritesTheExactPackedForm) {
  std::vector<int16_t> mixedAttr = {Cell('a', 0x1E), Cell('b', 0x08), Cell('c', 0x1E)};
  std::vector<int16_t> mixedChar = {Cell('a', 0x07), Cell(0x1A, 0x07), Cell('b', 0x07)};
  // A record is the marker, the value and the run length, low byte first: 93 is 5Dh, so 93 blanks
  // on 1Eh give 08 1E 5D 00 and 1A 20 5D 00. A value equal to the marker needs a record even for a
  // run of one, or it would read as the start of a record. Runs are found in each stream
  // separately: in the second case the attributes run over five cells, the characters over four.
  const FormatCase cases[] = {
      {"blank 3x31 area",
       std::vector<int16_t>(93, Cell(0x20, 0x1E)),
       {0x08, 0x1E, 0x5D, 0x00, 0x1A, 0x20, 0x5D, 0x00},
       4,
       4},
      {"four x then y",
       {Cell(0x78, 7), Cell(0x78, 7), Cell(0x78, 7), Cell(0x78, 7), Cell(0x79, 7)},
       {0x08, 0x07, 0x05, 0x00, 0x1A, 0x78, 0x04, 0x00, 0x79},
       4,
       5},
      {"three equal cells are literals",
       std::vector<int16_t>(3, Cell('z', 0x30)),
       {0x30, 0x30, 0x30, 'z', 'z', 'z'},
       3,
       3},
      {"four equal cells are a record",
       std::vector<int16_t>(4, Cell('z', 0x30)),
       {0x08, 0x30, 4, 0, 0x1A, 'z', 4, 0},
       4,
       4},
      {"single cell", {Cell('q', 0x4F)}, {0x4F, 'q'}, 1, 1},
      {"single marker cell", {Cell(0x1A, 0x08)}, {0x08, 0x08, 1, 0, 0x1A, 0x1A, 1, 0}, 4, 4},
      {"attribute 08h among others", mixedAttr, {0x1E, 0x08, 0x08, 1, 0, 0x1E, 'a', 'b', 'c'}, 6, 3},
      {"character 1Ah among others", mixedChar, {0x07, 0x07, 0x07, 'a', 0x1A, 0x1A, 1, 0, 'b'}, 3, 6},
      {"long run, length high byte",
       std::vector<int16_t>(2000, Cell(0xB1, 0x04)),
       {0x08, 0x04, 0xD0, 0x07, 0x1A, 0xB1, 0xD0, 0x07},
       4,
       4},
  };
  for (const auto& c : cases) {
    const Packed p = Pack(c.cells);
    EXPECT_EQ(p.bytes, c.bytes) << c.name;
    EXPECT_EQ(p.attr, c.attr) << c.name;
    EXPECT_EQ(p.chars, c.chars) << c.name;
    EXPECT_EQ(p.total, c.attr + c.chars) << c.name;
  }
}

TEST(PackCells, ReadsNothingPastTheByteCount) {
  std::vector<int16_t> cells = {Cell('a', 1), Cell('a', 1), Cell('b', 2)};
  std::vector<int16_t> area(8, 0);
  int16_t total, attr, chars;
  // The count is in bytes, so 4 covers two of the three cells and 'b' on 2 must leave no trace.
  // Two attribute and two character literals make up the 4 bytes expected.
  screen::PackCells(cells.data(), cells.size(), 4, area.data(), area.size(), total, attr, chars);
  EXPECT_EQ(AreaBytes(area, 4), (std::vector<uint8_t>{1, 1, 'a', 'a'}));
  EXPECT_EQ(total, 4);
}

// Random cell buffers whose values come from a few candidates, markers among them, so that runs of
// every length from 1 to well past 5 occur in both streams, separately and together.
// Every tenth buffer is longer than any screen, up to the largest a 16-bit byte count allows.
std::vector<int16_t> RandomCells(std::mt19937& rng, int iteration) {
  static const uint8_t kValues[] = {0x08, 0x1A, 0x20, 0x1E, 0x00, 0xFF};
  std::uniform_int_distribution<int> count(1, iteration % 10 == 0 ? 32767 : 700), run(1, 9), pick(0, 5),
      coin(0, 3);
  std::vector<int16_t> cells;
  const size_t n = static_cast<size_t>(count(rng));
  uint8_t ch = 0x20, attr = 0x1E;
  while (cells.size() < n) {
    // Change one stream, the other or both between runs.
    const int which = coin(rng);
    // A draw of 1 changes only the attribute, 2 only the character, 0 and 3 both. The pick may
    // repeat the old value, which makes the run longer.
    if (which != 1) ch = kValues[pick(rng)];
    if (which != 2) attr = kValues[pick(rng)];
    // A draw of 3 gives 60 to 540 cells; runs from 256 on need the high byte of the length.
    const int len = which == 3 ? run(rng) * 60 : run(rng);
    for (int k = 0; k < len && cells.size() < n; ++k) cells.push_back(Cell(ch, attr));
  }
  return cells;
}

TEST(PackCells, RoundTripRestoresEveryBufferAndWritesNoFurther) {
  std::mt19937 rng(5);
  constexpr int16_t kCanary = 0x5A5A;
  for (int iteration = 0; iteration < 2000; ++iteration) {
    const std::vector<int16_t> cells = RandomCells(rng, iteration);
    const size_t n = cells.size();
    std::vector<int16_t> area(n * 2 + 4, kCanary);
    int16_t total, attr, chars;
    // The cast wraps for more than 16,383 cells: 32,767 cells are 65,534 bytes, passed as -2.
    // PackCells has to take the count as unsigned for the long buffers to come back whole.
    screen::PackCells(cells.data(), n, static_cast<int16_t>(n * 2), area.data(), area.size(), total, attr,
                      chars);
    ASSERT_EQ(total, attr + chars);
    for (size_t i = (static_cast<size_t>(total) + 1) / 2; i < area.size(); ++i) ASSERT_EQ(area[i], kCanary);

    // Three cells more than UnpackCells is told of, to show a write past the end.
    std::vector<int16_t> out(n + 3, kCanary);
    screen::UnpackCells(area.data(), area.size(), out.data(), n, attr, chars);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], cells[i]) << "cell " << i << " of " << n;
    for (size_t i = n; i < out.size(); ++i) ASSERT_EQ(out[i], kCanary);
  }
}

// One stream packed straight from the definition: maximal runs of equal values, each written as a
// record when it is four or more long or holds the marker, else as literals.
std::vector<uint8_t> DefinedStream(const std::vector<int16_t>& cells, unsigned shift, uint8_t marker) {
  std::vector<uint8_t> out;
  // A shift of 8 selects the attributes, 0 the characters.
  auto value = [&](size_t i) { return static_cast<uint8_t>(static_cast<uint16_t>(cells[i]) >> shift); };
  for (size_t i = 0; i < cells.size();) {
    size_t j = i + 1;
    while (j < cells.size() && value(j) == value(i)) ++j;
    // j is the first cell with another value or the end, so a run is never split. Five equal
    // values become marker, value, 5, 0; three become three literals.
    const size_t run = j - i;
    if (run >= 4 || value(i) == marker) {
      // Two bytes are enough for the length, as no buffer here has more than 32,767 cells.
      out.insert(out.end(), {marker, value(i), static_cast<uint8_t>(run), static_cast<uint8_t>(run >> 8)});
    } else {
      out.insert(out.end(), run, value(i));
    }
    i = j;
  }
  return out;
}

// The packer against the definition: random buffers, and runs of every length up to 200 from many
// places in a 64-cell word, alone and followed by a literal.
TEST(PackCells, WritesWhatTheDefinitionSays) {
  std::vector<std::vector<int16_t>> buffers;
  std::mt19937 rng(11);
  for (int iteration = 0; iteration < 400; ++iteration) buffers.push_back(RandomCells(rng, iteration));
  // Literal stretches of every length around the 32 bytes copied in one go, and across a word.
  for (size_t offset : {0, 7, 14, 21, 28, 31, 32, 33, 34, 35, 42, 49, 56, 63, 64, 65, 97}) {
    // The lengths are 1 to 8 one by one, then 21, 34 and so on in steps of 13 up to 190.
    for (size_t run = 1; run <= 200; run += run < 8 ? 1 : 13) {
      std::vector<int16_t> cells;
      // The characters a, b, c in turn never form a run and stay literals, while the constant
      // attribute 17h becomes a record from four cells on. The two streams thus reach the
      // following run at different byte positions.
      for (size_t k = 0; k < offset; ++k) cells.push_back(Cell(static_cast<uint8_t>('a' + k % 3), 0x17));
      // Attribute 08h is the marker, so this run is a record in the attribute stream even at
      // length 1, while its characters are literals up to length 3.
      cells.insert(cells.end(), run, Cell(0xB0, 0x08));
      buffers.push_back(cells);
      cells.push_back(Cell('z', 0x70));
      buffers.push_back(cells);
    }
  }
  for (const std::vector<int16_t>& cells : buffers) {
    const Packed p = Pack(cells);
    std::vector<uint8_t> expected = DefinedStream(cells, 8, screen::kAttrMarker);
    ASSERT_EQ(static_cast<uint16_t>(p.attr), expected.size()) << cells.size() << " cells";
    const std::vector<uint8_t> chars = DefinedStream(cells, 0, screen::kCharMarker);
    ASSERT_EQ(static_cast<uint16_t>(p.chars), chars.size()) << cells.size() << " cells";
    expected.insert(expected.end(), chars.begin(), chars.end());
    ASSERT_EQ(p.bytes, expected) << cells.size() << " cells";
  }
}

TEST(PackCells, AreaTooSmallRaisesAndWritesNothing) {
  // 100 alternating cells cannot shrink: 200 bytes of literals, one cell more than the area.
  std::vector<int16_t> cells;
  for (int i = 0; i < 100; ++i)
    cells.push_back(Cell(static_cast<uint8_t>('a' + i % 2), static_cast<uint8_t>(i % 2)));
  std::vector<int16_t> area(100, 0x1111);
  int16_t total = 0, attr = 0, chars = 0;
  screen::PackCells(cells.data(), cells.size(), 200, area.data(), 100, total, attr, chars);
  EXPECT_EQ(total, 200);
  // The call above filled the area because 200 bytes fit 100 cells exactly. It has to be reset so
  // that the count at the end speaks only of the call that fails.
  std::fill(area.begin(), area.end(), 0x1111);
  try {
    screen::PackCells(cells.data(), cells.size(), 200, area.data(), 99, total, attr, chars);
    FAIL() << "no error";
  } catch (const pc::RunError& e) {
    EXPECT_EQ(e.Number, pc::error::kSubscriptOutOfRange);
  }
  EXPECT_EQ(std::count(area.begin(), area.end(), 0x1111), 100);
}

TEST(PackCells, FormLongerThanSixteenBitsRaisesOverflowAndWritesNothing) {
  // Every other cell holds both markers: five bytes a cell, so 13,106 cells (65,530 bytes) fit and
  // 13,108 (65,540) do not.
  for (const size_t n : {13106, 13108}) {
    std::vector<int16_t> cells;
    // An even cell costs a four-byte record in each stream and an odd one a literal in each, so
    // two cells take 8 + 2 = 10 bytes.
    for (size_t i = 0; i < n; ++i) cells.push_back(i % 2 ? Cell('a', 0x07) : Cell(0x1A, 0x08));
    std::vector<int16_t> area(3 * n, 0x1111);
    int16_t total = 0, attr = 0, chars = 0;
    try {
      screen::PackCells(cells.data(), n, static_cast<int16_t>(2 * n), area.data(), area.size(), total, attr,
                        chars);
      // Each branch checks n, so the test fails both when the longer form is accepted and when the
      // shorter one raises.
      EXPECT_EQ(n, 13106u);
      EXPECT_EQ(static_cast<uint16_t>(total), 5 * n);
    } catch (const pc::RunError& e) {
      EXPECT_EQ(n, 13108u);
      EXPECT_EQ(e.Number, pc::error::kOverflow);
      EXPECT_EQ(std::count(area.begin(), area.end(), 0x1111), static_cast<long>(area.size()));
    }
  }
}

TEST(PackCells, SourceShorterThanTheByteCountRaises) {
  // Ten cells are 20 bytes; the 22 asked for below would need an eleventh.
  std::vector<int16_t> cells(10, Cell(' ', 7));
  std::vector<int16_t> area(40, 0);
  int16_t total, attr, chars;
  EXPECT_THROW(
      screen::PackCells(cells.data(), cells.size(), 22, area.data(), area.size(), total, attr, chars),
      pc::RunError);
}

// Packed bytes laid into an area of whole cells, low byte first.
std::vector<int16_t> Area(const std::vector<uint8_t>& bytes) {
  // An odd number of bytes leaves the high byte of the last cell zero.
  std::vector<int16_t> area((bytes.size() + 1) / 2, 0);
  for (size_t i = 0; i < bytes.size(); ++i)
    area[i / 2] = static_cast<int16_t>(static_cast<uint16_t>(area[i / 2]) | bytes[i] << ((i % 2) * 8));
  return area;
}

TEST(UnpackCells, StreamsThatDoNotFitRaiseBeforeWritingAnything) {
  constexpr int16_t kCanary = 0x3333;
  const Packed fifty = Pack(std::vector<int16_t>(50, Cell('x', 0x1E)));
  // Literals first, then a record whose length lies past the end of the area.
  const std::vector<uint8_t> cut = {0x1E, 0x1F, 0x08, 0x1E, 0x05, 0x1A, 'a', 3};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t cells;
    int16_t attr, chars;
  };
  // fifty packs to 8 bytes, 4 for each stream, so 4 + 10 and a 9 alone both reach past its area,
  // as 2 + 3 does past the 4 bytes of the last row. In cut the 08h lies among the characters,
  // where it is a plain literal; the record starts at 1Ah and lacks the high byte of its length.
  const Case cases[] = {
      {"buffer one cell short", fifty.bytes, 49, fifty.attr, fifty.chars},
      {"character stream past the area", fifty.bytes, 50, fifty.attr, 10},
      {"attribute stream past the area", fifty.bytes, 50, 9, fifty.chars},
      {"record cut off by the area's end", cut, 50, 2, 6},
      {"literals past the area", {0x1E, 0x1E, 'a', 'b'}, 50, 2, 3},
  };
  for (const Case& c : cases) {
    const std::vector<int16_t> area = Area(c.bytes);
    std::vector<int16_t> out(c.cells, kCanary);
    try {
      screen::UnpackCells(area.data(), area.size(), out.data(), out.size(), c.attr, c.chars);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const pc::RunError& e) {
      EXPECT_EQ(e.Number, pc::error::kSubscriptOutOfRange) << c.name;
    }
    // In the last row the attribute stream is sound by itself and only the characters run out, yet
    // no attribute may have been written. Both streams therefore have to be checked before the
    // first write to the buffer.
    EXPECT_EQ(std::count(out.begin(), out.end(), kCanary), static_cast<long>(c.cells)) << c.name;
  }
}

TEST(UnpackCells, EachStreamWritesOnlyItsOwnByteOfTheCellsItDescribes) {
  // Five attributes, three characters: the last two cells get their attribute and keep their
  // character; the reverse for the other way round.
  const std::vector<int16_t> moreAttrs = Area({0x08, 0x1E, 5, 0, 0x1A, 'a', 3, 0});
  std::vector<int16_t> out(6, Cell('-', 0x77));
  // The two 4s are stream lengths in bytes, not cells; the records in them describe five
  // attributes and three characters. The buffer is passed as five cells, so the sixth must stay as
  // it is.
  screen::UnpackCells(moreAttrs.data(), moreAttrs.size(), out.data(), 5, 4, 4);
  EXPECT_EQ(out, (std::vector<int16_t>{Cell('a', 0x1E), Cell('a', 0x1E), Cell('a', 0x1E), Cell('-', 0x1E),
                                       Cell('-', 0x1E), Cell('-', 0x77)}));
  const std::vector<int16_t> moreChars = Area({0x4F, 'h', 'e', 'y', 0x1A, '!', 3, 0});
  out.assign(6, Cell('-', 0x77));
  // One attribute byte reaches only the first cell. The 7 character bytes are three literals and a
  // record of three, which makes six characters.
  screen::UnpackCells(moreChars.data(), moreChars.size(), out.data(), 6, 1, 7);
  EXPECT_EQ(out, (std::vector<int16_t>{Cell('h', 0x4F), Cell('e', 0x77), Cell('y', 0x77), Cell('!', 0x77),
                                       Cell('!', 0x77), Cell('!', 0x77)}));
}

class RegionTest : public ::testing::Test {
 protected:
  // The machine is declared before the scope because members are built in this order and destroyed
  // in reverse: the scope needs m already built and ends before it.
  pc::HeadlessMachine m;
  pc::MachineScope scope{m};
  void SetUp() override {
    // 251 and 256 have no common factor, so a pair of attribute and character would repeat only
    // after 64,256 cells. All 2,000 cells differ, and one copied from the wrong place shows.
    for (int i = 0; i < 2000; ++i) {
      screen::FillBox(static_cast<int16_t>(i / 80 + 1), static_cast<int16_t>(i % 80 + 1), 1, 1,
                      static_cast<int16_t>(i % 251), static_cast<int16_t>(i % 256), 0);
    }
  }
};

TEST_F(RegionTest, SaveCopiesRowsIntoConsecutiveCells) {
  std::vector<int16_t> buffer(6, 0);
  screen::SaveRegion(3, 80, 2, 3, buffer.data(), buffer.size(), 0);
  // Column 80 is followed by column 1 of the next row; the second row starts 80 cells on.
  const int firsts[] = {2 * 80 + 79, 3 * 80 + 79};
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(static_cast<uint16_t>(buffer[static_cast<size_t>(r * 3 + c)]), m.Pc().Cell(firsts[r] + c));
    }
  }
}

TEST_F(RegionTest, FirstCellFollowsTheBiosColumnCountRowsStay80CellsApart) {
  // Changed only after SetUp has filled the page, since FillBox also finds its first cell by this
  // count.
  pc::PokeWord(pc::kBiosData + pc::bda::kColumns, 40);
  std::vector<int16_t> buffer(4, 0);
  // (4 - 1) * 40 + 9 = cell 129: row 2, column 50; the second row starts 80 cells on.
  screen::SaveRegion(4, 10, 2, 2, buffer.data(), buffer.size(), 0);
  const int firsts[] = {129, 209};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c)
      EXPECT_EQ(static_cast<uint16_t>(buffer[static_cast<size_t>(r * 2 + c)]), m.Pc().Cell(firsts[r] + c));
  const std::vector<int16_t> marks = {Cell('p', 1), Cell('q', 2), Cell('r', 3), Cell('s', 4)};
  screen::RestoreRegion(4, 10, 2, 2, marks.data(), marks.size(), 0);
  EXPECT_EQ(m.Pc().Cell(129), static_cast<uint16_t>(marks[0]));
  EXPECT_EQ(m.Pc().Cell(130), static_cast<uint16_t>(marks[1]));
  EXPECT_EQ(m.Pc().Cell(209), static_cast<uint16_t>(marks[2]));
  EXPECT_EQ(m.Pc().Cell(210), static_cast<uint16_t>(marks[3]));
}

TEST_F(RegionTest, RestoreAfterSaveLeavesTheScreenAsItWas) {
  std::vector<uint16_t> before;
  for (int i = 0; i < 2000; ++i) before.push_back(m.Pc().Cell(i));
  std::vector<int16_t> buffer(25 * 80);
  for (int16_t retrace : {0, 1}) {
    screen::SaveRegion(1, 1, 25, 80, buffer.data(), buffer.size(), retrace);
    screen::FillBox(1, 1, 25, 80, 0x70, '!', 0);
    screen::RestoreRegion(1, 1, 25, 80, buffer.data(), buffer.size(), retrace);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(m.Pc().Cell(i), before[static_cast<size_t>(i)]);
  }
}

TEST_F(RegionTest, RectangleBiggerThanItsBufferRaisesBeforeMovingACell) {
  // 3 rows of 4 need 12 cells, one more than the buffer has.
  std::vector<int16_t> buffer(11, 0x4444);
  EXPECT_THROW(screen::SaveRegion(1, 1, 3, 4, buffer.data(), 11, 0), pc::RunError);
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0x4444), 11);
  const uint16_t first = m.Pc().Cell(0);
  EXPECT_THROW(screen::RestoreRegion(1, 1, 3, 4, buffer.data(), 11, 0), pc::RunError);
  EXPECT_EQ(m.Pc().Cell(0), first);
  // Empty sizes do nothing at all: no error, not a cell of the buffer or the screen touched.
  std::vector<uint16_t> screenBefore;
  for (int i = 0; i < 2000; ++i) screenBefore.push_back(m.Pc().Cell(i));
  // -3 by -3 multiplies to 9, which would fit the 16 spare cells, so each size has to be tested by
  // its sign and not only their product.
  for (auto [height, width] : {std::pair<int16_t, int16_t>{0, 4}, {4, -1}, {-3, -3}}) {
    std::vector<int16_t> spare(16, 0x4444);
    screen::SaveRegion(1, 1, height, width, spare.data(), spare.size(), 0);
    EXPECT_EQ(std::count(spare.begin(), spare.end(), 0x4444), 16) << height << "x" << width;
    screen::RestoreRegion(1, 1, height, width, spare.data(), spare.size(), 0);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(m.Pc().Cell(i), screenBefore[static_cast<size_t>(i)]) << i;
  }
}

}  // namespace

// The gather without SSE2 (the web build's) against the plain definition: every byte on alone, every
// byte off alone, and a spread of random bytes, high bits and low bits alike.
TEST(ByteMask, PortableGatherGivesTheTopBitOfEveryByteInPlace) {
  auto plain = [](const screen::Bytes16& v) {
    uint32_t mask = 0;
    // Byte k gives bit k: with only byte 3 at FFh the mask is 0x0008.
    for (int k = 0; k < 16; ++k) mask |= static_cast<uint32_t>(v[k] >> 7) << k;
    return mask;
  };
  std::vector<screen::Bytes16> cases;
  for (int k = 0; k < 16; ++k) {
    screen::Bytes16 one{}, allBut{};
    one[k] = 0xFF;
    allBut = allBut + 0xFF;
    // 7Fh has every bit but the top one set, so a low bit that leaks into the mask shows. For k =
    // 0 the mask is 0xFFFE.
    allBut[k] = 0x7F;
    cases.push_back(one);
    cases.push_back(allBut);
  }
  std::mt19937 random(7);
  for (int n = 0; n < 200; ++n) {
    screen::Bytes16 v;
    for (int k = 0; k < 16; ++k) v[k] = static_cast<uint8_t>(random());
    cases.push_back(v);
  }
  for (const screen::Bytes16& v : cases) {
    EXPECT_EQ(screen::PortableMask(v), plain(v));
    // Mask gets the same input, so it must agree with the portable gather in whichever build runs
    // the test.
    EXPECT_EQ(screen::Mask(v), plain(v));
  }
}
