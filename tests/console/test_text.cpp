/*
 * Checks the text and number helpers by calling them directly, with no machine behind them. Most
 * tests run a table of inputs against exact results, and a small helper turns a raised run error
 * into its number so that refusals can be compared like values. Together they fix the shared
 * conventions: positions count from 1, lengths stop at 32767, halves round to even, and errors
 * point to the caller's line.
 */
#include "console/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "pc/run_error.h"

namespace {

using namespace console;
using std::string_literals::operator""s;

constexpr uint16_t kIllegal = pc::error::kIllegalFunctionCall;
constexpr uint16_t kOverflow = pc::error::kOverflow;
constexpr uint16_t kMismatch = pc::error::kTypeMismatch;

// The error number `f` raises, or nullopt.
template <typename F>
std::optional<uint16_t> Raised(F&& f) {
  // Only run errors are turned into a number; another exception passes through and fails the test.
  // A call that raises nothing gives nullopt, which equals no error number, so a missing error
  // fails as well.
  try {
    f();
  } catch (const pc::RunError& e) {
    return e.Number;
  }
  return std::nullopt;
}

// The place of the sign is kept for numbers that are not negative and holds a blank, so 7 becomes
// two characters, " 7".
TEST(NumberText, SignCharacterThenDigits) {
  const std::pair<int16_t, const char*> cases[] = {
      {0, " 0"}, {7, " 7"}, {31, " 31"}, {-5, "-5"}, {32767, " 32767"}, {-32768, "-32768"},
  };
  for (auto [n, text] : cases) EXPECT_EQ(NumberText(n), text);
}

TEST(ParseNumber, Values) {
  // Reading stops at the first character that cannot continue the number, and text with no number
  // at all is 0, not an error. An exponent without digits is ignored, so "7E" is 7. Based numbers
  // take their sign from the width they need: &HFFFF fits 16 bits and is -1, &H10000 needs more
  // and is 65536, and &HFFFFFFFF fills 32 bits and is -1 again. "0E400" stays 0 because its digits
  // are zero, whatever the exponent.
  const std::pair<const char*, double> cases[] = {
      {"12abc", 12},
      {"", 0},
      {"-", 0},
      {".", 0},
      {"abc", 0},
      {"  \t\n42", 42},
      {"1 2", 12},
      {"- 1\r2 . 5", -12.5},
      {"1.2.3", 1.2},
      {".5", 0.5},
      {"1.5E2", 150},
      {"2D1", 20},
      {"25e-1", 2.5},
      {"1e+3x", 1000},
      {"7E", 7},
      {"+3", 3},
      {"--3", 0},
      {"0E400", 0},
      {"1E-400", 0},
      {"&HFF", 255},
      {"&hff", 255},
      {"&HA0", 160},
      {"&ha0", 160},
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&H10000", 65536},
      {"&HFFFFFFFF", -1},
      {"&HG", 0},
      {"&O17", 15},
      {"&17", 15},
      {"&18", 1},  // 8 is no octal digit
      {"& 1", 0},  // no blanks inside a based number
      {"&", 0},
      {"32767%", 32767},
      {"-32768%", -32768},
      {"2.5!", 2.5},
      {"65536&", 65536},
      {"&HFFFF%", -1},
      {"0.000000000000000000001234", 1.234e-21},
      {"1.7976931348623157E308", std::numeric_limits<double>::max()},
      // Short of the halfway point to the next power of two, still the largest double.
      {"1.7976931348623158E308", std::numeric_limits<double>::max()},
  };
  // The comparison is exact on purpose, as a tolerance would hide an error in the last bit.
  for (auto [text, value] : cases) EXPECT_EQ(ParseNumber(text), value) << '"' << text << '"';
}

TEST(ParseNumber, IsRoundedOnceFromTheFullMantissa) {
  // Exactly halfway between two doubles only when all 18 digits are used: ties to even.
  EXPECT_EQ(ParseNumber("9007199254740993"), 9007199254740992.0);
  // Doubles of this size are 2 apart, so the value lies midway between ...994 and ...996 and goes
  // to the one with the even mantissa, here upwards.
  EXPECT_EQ(ParseNumber("9007199254740995"), 9007199254740996.0);
  EXPECT_EQ(ParseNumber("0.1"), 0.1);
  // Digits after the 18th are dropped, not rounded in: this reads as the tie 2^53 + 1, which goes
  // to the even 2^53, although the full text lies above the tie.
  EXPECT_EQ(ParseNumber("9007199254740993.001"), 9007199254740992.0);
  // Before the point they still count as places.
  EXPECT_EQ(ParseNumber("123456789012345678999"), 123456789012345678000.0);
  // This equals the literal when the point and the exponent are joined into one power of ten,
  // 123456 times 10 to the -5. Rounding 123.456 first and dividing afterwards would round twice.
  EXPECT_EQ(ParseNumber("123.456e-2"), 1.23456);
}

TEST(ParseNumber, ReadsNothingPastItsText) {
  // The digits after the text's end are not its own.
  const std::string_view text = std::string_view("1E234", 4);
  EXPECT_EQ(ParseNumber(text), 1e23);
  EXPECT_EQ(ParseNumber(std::string_view("&H1FF", 4)), 31);
  EXPECT_EQ(ParseNumber(std::string_view("123", 2)), 12);
}

TEST(ParseNumber, TellsWhereTheNumberEnds) {
  struct Case {
    const char* text;
    // The number of characters that belong to the number. Blanks after a plain number are
    // included, so "  12  " ends at 6, and so is a type suffix, so "7%x" ends at 2. A based number
    // stops at a blank: "&17 8" ends at 3.
    size_t end;
  };
  for (const Case& c :
       {Case{"", 0}, Case{"  12  ", 6}, Case{"1 2a", 3}, Case{"12,3", 2}, Case{"&H1Fz", 4}, Case{"&17 8", 3},
        Case{"1e3x", 3}, Case{"7%x", 2}, Case{"2.5#", 4}, Case{"abc", 0}, Case{" -7 ", 4}}) {
    // 99 is longer than all the texts here, so an end that was never written is noticed.
    size_t end = 99;
    console::ParseNumber(c.text, end);
    EXPECT_EQ(end, c.end) << '"' << c.text << '"';
  }
}

TEST(ParseNumber, Errors) {
  // A value too large for a double is an overflow, whereas a value that does not suit its suffix
  // is a type mismatch: "%" wants a whole number of 16 bits and "&" one of 32 bits. &H10000% is
  // 65536 and so one too many even for the unsigned reading of 16 bits.
  const std::pair<const char*, uint16_t> cases[] = {
      {"1E400", kOverflow},
      {"-1D309", kOverflow},
      {"1E99999999999", kOverflow},
      // Just past the halfway point above the largest double (…158079E308): it would round to infinity.
      {"1.79769313486231581E308", kOverflow},
      {"-1.79769313486231581E308", kOverflow},
      {"40000%", kMismatch},
      {"1.5%", kMismatch},
      {"-32769%", kMismatch},
      {"2147483648&", kMismatch},
      {"0.5&", kMismatch},
      {"&H10000%", kMismatch},
  };
  for (const auto& [text, number] : cases) {
    const char* const parsed = text;  // clang 14 cannot capture a structured binding
    EXPECT_EQ(Raised([&] { ParseNumber(parsed); }), number) << text;
  }
}

TEST(RealToInt, NearestWithTiesToEven) {
  // The range is checked after rounding: -32768.5 goes to the even -32768 and fits, while 32767.5
  // would go to the even 32768 and is refused below.
  const std::pair<double, int16_t> cases[] = {
      {2.5, 2},           {3.5, 4},    {-2.5, -2},    {-0.5, 0},        {0.5, 0},
      {1.5, 2},           {2.4999, 2}, {-2.5001, -3}, {32767.4, 32767}, {-32768.5, -32768},
      {-32768.4, -32768}, {0.0, 0},    {-0.0, 0},     {32766.5, 32766},
  };
  for (auto [x, n] : cases) EXPECT_EQ(RealToInt(x), n) << x;
  // NaN is in the list because its ordered comparisons are false, so a check that only asks
  // whether the value is too small or too large would let it through.
  for (double x : {32767.5, -32768.6, 40000.0, -1e300, std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(Raised([&] { RealToInt(x); }), kOverflow) << x;
  }
}

TEST(TextParts, SubstringRightPartTrimRight) {
  // The start counts from 1 and the length is cut to what is there. A start past the end gives an
  // empty text, while a start of 0 or a negative length is an error.
  EXPECT_EQ(Substring("ABC", 2, 5), "BC");
  EXPECT_EQ(Substring("ABC", 4, 1), "");
  EXPECT_EQ(Substring("ABC", 1, 0), "");
  EXPECT_EQ(Substring("ABC", 3, 1), "C");
  EXPECT_EQ(Substring("ABC", 32767, 32767), "");
  EXPECT_EQ(Raised([] { Substring("ABC", 0, 1); }), kIllegal);
  EXPECT_EQ(Raised([] { Substring("ABC", 2, -1); }), kIllegal);

  EXPECT_EQ(RightPart(" 5", 2), " 5");
  // Taking the last two characters drops the sign blank of a number text and leaves one-digit and
  // two-digit numbers equally wide.
  EXPECT_EQ(RightPart(" 15", 2), "15");
  EXPECT_EQ(RightPart("AB", 5), "AB");
  EXPECT_EQ(RightPart("AB", 0), "");
  EXPECT_EQ(Raised([] { RightPart("AB", -1); }), kIllegal);

  EXPECT_EQ(TrimRight("January  "), "January");
  EXPECT_EQ(TrimRight("   "), "");
  // Only blanks are trimmed; a tab at the end stays.
  EXPECT_EQ(TrimRight("a\t"), "a\t");
  EXPECT_EQ(TrimRight(" a b "), " a b");
}

TEST(TextParts, BlanksRepeatCharCharText) {
  EXPECT_EQ(Blanks(0), "");
  EXPECT_EQ(Blanks(3), "   ");
  EXPECT_EQ(Blanks(32767).size(), 32767u);
  EXPECT_EQ(Raised([] { Blanks(-1); }), kIllegal);

  // Only the first character of the text is repeated, which is why an empty text is refused.
  EXPECT_EQ(RepeatChar(3, "xyz"), "xxx");
  EXPECT_EQ(RepeatChar(0, "x"), "");
  EXPECT_EQ(RepeatChar(41, "\xC4"), std::string(41, '\xC4'));
  EXPECT_EQ(Raised([] { RepeatChar(3, ""); }), kIllegal);
  EXPECT_EQ(Raised([] { RepeatChar(-1, "x"); }), kIllegal);

  EXPECT_EQ(CharText(13), "\r");
  // The s suffix keeps the zero byte; as a plain literal this would be an empty text.
  EXPECT_EQ(CharText(0), "\0"s);
  EXPECT_EQ(CharText(255), "\xFF");
  EXPECT_EQ(Raised([] { CharText(256); }), kIllegal);
  EXPECT_EQ(Raised([] { CharText(-1); }), kIllegal);
}

TEST(TextSearch, FindTextLengthEquals) {
  // The result is a position counted from 1, with 0 for not found. An empty search text is found
  // at 1, except in an empty text, which has no position 1.
  EXPECT_EQ(FindText("ABCABC", "CA"), 3);
  EXPECT_EQ(FindText("ABC", ""), 1);
  EXPECT_EQ(FindText("", ""), 0);
  EXPECT_EQ(FindText("", "A"), 0);
  EXPECT_EQ(FindText("ABC", "abc"), 0);
  EXPECT_EQ(FindText("ABC", "ABCD"), 0);
  EXPECT_EQ(FindText("xx\0yz"s, "\0y"s), 3);

  EXPECT_EQ(TextLength(""), 0);
  EXPECT_EQ(TextLength("\0\0"s), 2);

  EXPECT_TRUE(TextEquals("A", "A"));
  EXPECT_FALSE(TextEquals("A", "A "));
  EXPECT_FALSE(TextEquals("a", "A"));
  EXPECT_TRUE(TextEquals("", ""));
}

TEST(TextJoin, ConcatAndItsLimit) {
  EXPECT_EQ(Concat("January", " 1990"), "January 1990");
  EXPECT_EQ(Concat("", ""), "");
  // 32767 is the longest text allowed, so this join just fits and one more character is refused.
  EXPECT_EQ(Concat(std::string(32766, 'a'), "b").size(), 32767u);
  const std::string half(20000, 'x');
  EXPECT_EQ(Raised([&] { Concat(half, half); }), kIllegal);
  EXPECT_EQ(Raised([] { Concat(std::string(32767, 'a'), "b"); }), kIllegal);
}

TEST(TextJoin, OverwriteTextInPlace) {
  struct Case {
    const char* before;
    int16_t start, length;
    const char* source;
    const char* after;
  };
  // The length of the variable never changes: the copy ends at the given length, the end of the
  // source or the end of the variable, whichever comes first. From position 4 of "ABCDE" there is
  // room for two characters, so "xyz" gives "ABCxy".
  const Case cases[] = {
      {"ABCDE", 4, 5, "xyz", "ABCxy"}, {"ABC", 2, 1, "", "ABC"},        {"ABCDE", 1, 2, "xyz", "xyCDE"},
      {"ABCDE", 2, 0, "xyz", "ABCDE"}, {"ABCDE", 5, 9, "xyz", "ABCDx"},
  };
  for (const auto& c : cases) {
    Text variable = c.before;
    OverwriteText(variable, c.start, c.length, c.source);
    EXPECT_EQ(variable, c.after) << c.before << " from " << c.start << " for " << c.length;
  }
  Text abc = "ABC";
  // A start just past the end is an error here, although Substring accepts it and returns an empty
  // text.
  EXPECT_EQ(Raised([&] { OverwriteText(abc, 4, 1, "x"); }), kIllegal);
  EXPECT_EQ(Raised([&] { OverwriteText(abc, 0, 1, "x"); }), kIllegal);
  EXPECT_EQ(Raised([&] { OverwriteText(abc, 1, -1, "x"); }), kIllegal);
  // The refused calls have left the variable as it was, so the arguments are checked before
  // anything is written.
  EXPECT_EQ(abc, "ABC");
}

TEST(TextErrors, NameTheCallersCallSite) {
  // The call under test must stay exactly two lines below this one; a line added or removed
  // between them breaks the comparison.
  const auto line = pc::SourceLocation::current().line() + 2;
  try {
    Substring("ABC", 0, 1);
    FAIL() << "no error";
  } catch (const pc::RunError& e) {
    EXPECT_EQ(e.Where.line(), line);
    EXPECT_NE(std::string(e.Where.file_name()).find("test_text.cpp"), std::string::npos);
  }
}

}  // namespace
