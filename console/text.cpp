#include "console/text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "pc/run_error.h"

namespace console {

namespace {

using pc::RaiseError;
namespace error = pc::error;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Characters that do not interrupt a decimal number: blank, tab, line feed, carriage return.
bool IsFiller(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Reals are worked in the numeric processor's extended format (a 64-bit mantissa) and only
// rounded to double at the end, so a typed number gets the same value it always had.
using Extended = long double;

// 10^n in extended precision, by squaring: exact up to 10^27, one rounding per step beyond.
Extended PowerOfTen(int32_t n) {
  Extended result = 1;
  Extended base = 10;
  while (n > 0) {
    if (n & 1) result *= base;
    base *= base;
    n >>= 1;
  }
  return result;
}

// "&H..." / "&O..." / "&..." from just after the "&": the digits as a 32-bit pattern.
double ParseBased(std::string_view text, size_t& pos) {
  uint32_t radixBits = 3;
  if (pos < text.size() && (text[pos] == 'H' || text[pos] == 'h')) {
    radixBits = 4;
    ++pos;
  } else if (pos < text.size() && (text[pos] == 'O' || text[pos] == 'o')) {
    ++pos;
  }
  uint32_t value = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    uint32_t digit;
    if (IsDigit(c)) {
      digit = static_cast<uint32_t>(c - '0');
    } else if (radixBits == 4 && c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else if (radixBits == 4 && c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else {
      break;
    }
    if (digit >= (1u << radixBits)) break;  // 8 and 9 end an octal number
    // More than 32 bits of digits keep the low 32 bits.
    value = (value << radixBits) | digit;
    ++pos;
  }
  // Up to FFFFh the digits are a 16-bit pattern, beyond that a 32-bit one.
  if (value <= 0xFFFF) return static_cast<int16_t>(static_cast<uint16_t>(value));
  return static_cast<int32_t>(value);
}

void SkipFiller(std::string_view text, size_t& pos) {
  while (pos < text.size() && IsFiller(text[pos])) ++pos;
}

// An exponent part ("E", "e", "D" or "d", a sign, digits) at `pos`, if there is one; 0 otherwise.
int32_t ParseExponent(std::string_view text, size_t& pos) {
  if (pos >= text.size() || !(text[pos] == 'E' || text[pos] == 'e' || text[pos] == 'D' || text[pos] == 'd')) {
    return 0;
  }
  ++pos;
  SkipFiller(text, pos);
  bool expNegative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    expNegative = text[pos] == '-';
    ++pos;
    SkipFiller(text, pos);
  }
  // Far beyond any double either way; stopping there keeps the sum from wrapping.
  constexpr int32_t kExponentCap = 100000;
  int32_t written = 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    written = std::min(kExponentCap, written * 10 + (text[pos] - '0'));
    ++pos;
    SkipFiller(text, pos);
  }
  return expNegative ? -written : written;
}

// mantissa x 10^exponent as a double; beyond the largest double raises Overflow.
double ScaleDecimal(uint64_t mantissa, int32_t exponent, pc::SourceLocation where) {
  Extended value = static_cast<Extended>(mantissa);
  if (exponent > 0) {
    value *= PowerOfTen(exponent);
  } else if (exponent < 0) {
    // Dividing by an exact power keeps one rounding for every number a user types; the tiny
    // ones far below double range end as 0 or a denormal, silently.
    value /= PowerOfTen(-exponent);
  }
  // Past the halfway point above the largest double the value would round to infinity.
  static const Extended kBeyondDouble = std::ldexp(2.0L - std::ldexp(1.0L, -DBL_MANT_DIG), DBL_MAX_EXP - 1);
  if (!(value < kBeyondDouble)) RaiseError(error::kOverflow, where);
  return static_cast<double>(value);
}

double ParseDecimal(std::string_view text, size_t& pos, pc::SourceLocation where) {
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
    SkipFiller(text, pos);
  }

  // The first 18 significant digits make the mantissa (below 10^18, so exact in 64 bits); any
  // further digit before the point only moves the decimal exponent.
  constexpr int kSignificant = 18;
  uint64_t mantissa = 0;
  int significant = 0;
  int32_t exponent = 0;
  bool point = false;
  while (pos < text.size()) {
    const char c = text[pos];
    if (IsDigit(c)) {
      if (significant < kSignificant) {
        if (mantissa != 0 || c != '0') {
          mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
          ++significant;
        }
        if (point) --exponent;
      } else if (!point) {
        ++exponent;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    ++pos;
    SkipFiller(text, pos);
  }
  exponent += ParseExponent(text, pos);

  if (mantissa == 0) return 0.0;  // a zero has no sign
  const double result = ScaleDecimal(mantissa, exponent, where);
  return negative ? -result : result;
}

}  // namespace

Text NumberText(int16_t n) {
  // The magnitude is formed in 32 bits, so -32768 gives 32768.
  const int32_t magnitude = n < 0 ? -static_cast<int32_t>(n) : n;
  Text text(1, n < 0 ? '-' : ' ');
  text += std::to_string(magnitude);
  return text;
}

double ParseNumber(std::string_view text, pc::SourceLocation where) {
  size_t end = 0;
  return ParseNumber(text, end, where);
}

double ParseNumber(std::string_view text, size_t& end, pc::SourceLocation where) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n')) ++pos;
  double value;
  if (pos < text.size() && text[pos] == '&') {
    ++pos;
    value = ParseBased(text, pos);
  } else {
    value = ParseDecimal(text, pos, where);
  }
  if (pos < text.size()) {
    const bool whole = value == std::trunc(value);
    if (text[pos] == '%' && !(whole && value >= -32768.0 && value <= 32767.0)) {
      RaiseError(error::kTypeMismatch, where);
    }
    if (text[pos] == '&' && !(whole && value >= -2147483648.0 && value <= 2147483647.0)) {
      RaiseError(error::kTypeMismatch, where);
    }
    if (text[pos] == '%' || text[pos] == '&' || text[pos] == '!' || text[pos] == '#') ++pos;
  }
  end = pos;
  return value;
}

int16_t RealToInt(double x, pc::SourceLocation where) {
  // Not a number is the processor's invalid operation: "Overflow" as well.
  if (!(x > -32769.0 && x < 32768.0)) RaiseError(error::kOverflow, where);
  const double below = std::floor(x);
  const double fraction = x - below;  // exact: |x| is small
  double nearest = below;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0)) nearest = below + 1.0;
  if (nearest < -32768.0 || nearest > 32767.0) RaiseError(error::kOverflow, where);
  return static_cast<int16_t>(nearest);
}

Text Substring(std::string_view text, int16_t start, int16_t length, pc::SourceLocation where) {
  if (length < 0 || start < 1) RaiseError(error::kIllegalFunctionCall, where);
  if (static_cast<size_t>(start) > text.size()) return Text();
  return Text(text.substr(static_cast<size_t>(start) - 1, static_cast<size_t>(length)));
}

Text RightPart(std::string_view text, int16_t n, pc::SourceLocation where) {
  if (n < 0) RaiseError(error::kIllegalFunctionCall, where);
  const size_t count = std::min(static_cast<size_t>(n), text.size());
  return Text(text.substr(text.size() - count));
}

Text TrimRight(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? Text() : Text(text.substr(0, end + 1));
}

Text Blanks(int16_t n, pc::SourceLocation where) {
  if (n < 0) RaiseError(error::kIllegalFunctionCall, where);
  return Text(static_cast<size_t>(n), ' ');
}

Text RepeatChar(int16_t n, std::string_view text, pc::SourceLocation where) {
  if (text.empty() || n < 0) RaiseError(error::kIllegalFunctionCall, where);
  return Text(static_cast<size_t>(n), text.front());
}

int16_t FindText(std::string_view text, std::string_view pattern) {
  if (text.empty()) return 0;
  if (pattern.empty()) return 1;
  const size_t at = text.find(pattern);
  return at == std::string_view::npos ? 0 : static_cast<int16_t>(at + 1);
}

int16_t TextLength(std::string_view text) {
  // No operation builds a longer text; a longer byte string handed in counts as the longest.
  return static_cast<int16_t>(std::min<size_t>(text.size(), kMaxTextLength));
}

Text CharText(int16_t code, pc::SourceLocation where) {
  if (code < 0 || code > 255) RaiseError(error::kIllegalFunctionCall, where);
  return Text(1, static_cast<char>(static_cast<uint8_t>(code)));
}

bool TextEquals(std::string_view a, std::string_view b) {
  return a == b;
}

Text Concat(std::string_view a, std::string_view b, pc::SourceLocation where) {
  if (a.size() + b.size() > static_cast<size_t>(kMaxTextLength))
    RaiseError(error::kIllegalFunctionCall, where);
  Text joined;
  joined.reserve(a.size() + b.size());
  joined.append(a);
  joined.append(b);
  return joined;
}

void OverwriteText(Text& variable, int16_t start, int16_t length, std::string_view source,
                   pc::SourceLocation where) {
  if (start < 1 || length < 0 || static_cast<size_t>(start) > variable.size()) {
    RaiseError(error::kIllegalFunctionCall, where);
  }
  const size_t from = static_cast<size_t>(start) - 1;
  const size_t count = std::min({static_cast<size_t>(length), variable.size() - from, source.size()});
  std::copy_n(source.begin(), count, variable.begin() + static_cast<std::ptrdiff_t>(from));
}

}  // namespace console
