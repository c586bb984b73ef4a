#include "faces/terminal/tokens.h"

#include <algorithm>

namespace faces {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';
// An answer in a string (a colour report, a capability) is longer than any other sequence.
constexpr size_t kMaxString = 1024;

// Where the run of bytes from `from` within [lo, hi] ends.
size_t RunEnd(std::string_view s, size_t from, char lo, char hi) {
  const auto it = std::find_if(s.begin() + static_cast<std::ptrdiff_t>(from), s.end(),
                               [lo, hi](char c) { return c < lo || c > hi; });
  return static_cast<size_t>(it - s.begin());
}

// The parameters as numbers: -1 for an empty one; of sub-parameters (kitty's alternate keys,
// after ':') only the first is kept.
void SplitParams(std::string_view p, std::vector<int>& out) {
  int value = -1;
  bool sub = false;
  const auto push = [&out](int v) {
    if (out.size() < SequenceTokenizer::kMaxParams) out.push_back(v);
  };
  for (const char c : p) {
    if (c >= '0' && c <= '9') {
      if (!sub) value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 0xFFFFFF);
    } else if (c == ';') {
      if (!sub) push(value);
      value = -1;
      sub = false;
    } else if (c == ':' && !sub) {
      push(value);
      sub = true;
    }
  }
  if (!sub) push(value);
}

size_t Broken(size_t n, Token& t) {
  t.kind = Token::Kind::Broken;
  return n;
}

size_t Meta(char c, size_t n, Token& t) {
  t.kind = Token::Kind::Meta;
  t.code = static_cast<uint8_t>(c);
  return n;
}

size_t LoneEsc(Token& t) {
  t.kind = Token::Kind::Esc;
  return 1;
}

}  // namespace

void SequenceTokenizer::Append(std::string_view bytes, uint64_t now) {
  if (bytes.empty()) return;
  if (!Waiting()) firstByte_ = now;
  pending_.erase(0, pos_);
  pos_ = 0;
  pending_.append(bytes);
  lastByte_ = now;
}

uint64_t SequenceTokenizer::Deadline() const {
  if (!Waiting()) return 0;
  const std::string_view rest = std::string_view(pending_).substr(pos_);
  // What may yet be a key: ESC alone, or the ESC and the key of a string's start.
  const bool onlyEsc = rest == "\x1b" || (rest.size() == 2 && rest[0] == kEsc &&
                                          (rest[1] == ']' || rest[1] == 'P' || rest[1] == '_'));
  const bool mayBeKey = onlyEsc && !escIsSequence_ && lastByte_ >= answersDue_;
  return lastByte_ + (mayBeKey ? escDelay_ : std::max(escDelay_, sequenceTimeout_));
}

bool SequenceTokenizer::Next(bool force, Token& t) {
  if (!Waiting()) return false;
  const std::string_view s = std::string_view(pending_).substr(pos_);
  t = Token{};
  const size_t n = Scan(s, force, t);
  if (n == 0) return false;
  t.bytes = s.substr(0, n);
  t.at = firstByte_;
  t.heldFor = lastByte_ > firstByte_ ? lastByte_ - firstByte_ : 0;
  // What follows came with the last read (what was carried over from before is this token).
  firstByte_ = lastByte_;
  pos_ += n;
  return true;
}

size_t SequenceTokenizer::Scan(std::string_view s, bool force, Token& t) const {
  const auto b0 = static_cast<uint8_t>(s[0]);
  if (b0 == 0x1B) return ScanEsc(s, force, t);
  if (b0 >= 0x80) return ScanUtf8(s, force, t);
  t.kind = b0 < 0x20 || b0 == 0x7F ? Token::Kind::Control : Token::Kind::Text;
  t.code = b0;
  return 1;
}

size_t SequenceTokenizer::ScanUtf8(std::string_view s, bool force, Token& t) {
  const auto b0 = static_cast<uint8_t>(s[0]);
  size_t len;
  char32_t cp;
  if ((b0 & 0xE0) == 0xC0)
    len = 2, cp = b0 & 0x1Fu;
  else if ((b0 & 0xF0) == 0xE0)
    len = 3, cp = b0 & 0x0Fu;
  else if ((b0 & 0xF8) == 0xF0)
    len = 4, cp = b0 & 0x07u;
  else
    return Broken(1, t);  // a stray continuation byte or an impossible lead byte
  for (size_t i = 1; i < len; ++i) {
    if (i >= s.size()) return force ? Broken(i, t) : 0;
    const auto b = static_cast<uint8_t>(s[i]);
    if ((b & 0xC0) != 0x80) return Broken(i, t);  // drop what came, keep the byte that ended it
    cp = (cp << 6) | (b & 0x3Fu);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Broken(len, t);
  t.kind = Token::Kind::Text;
  t.code = cp;
  return len;
}

size_t SequenceTokenizer::ScanEsc(std::string_view s, bool force, Token& t) const {
  if (s.size() < 2) return force ? LoneEsc(t) : 0;
  const char b1 = s[1];
  if (b1 == '[') return ScanCsi(s, 2, force, t);
  if (b1 == 'O') return ScanSs3(s, 2, force, t);
  // ESC before another ESC stands alone: the ESC key, then whatever the second one begins (a key
  // pressed right after ESC, its sequence perhaps split from it), as ncurses and vim take it.
  if (b1 == kEsc) return LoneEsc(t);
  if (b1 == ']' || b1 == 'P' || b1 == '_') {
    const size_t n = ScanString(s, t);
    if (n != kNotString && (n != 0 || !force)) return n;
  }
  if (!escPrefix_) return LoneEsc(t);
  // ESC before a non-ASCII character makes nothing of it: the ESC goes, the character stands alone.
  if (static_cast<uint8_t>(b1) >= 0x80) return Broken(1, t);
  return Meta(b1, 2, t);
}

size_t SequenceTokenizer::ScanString(std::string_view s, Token& t) {
  const std::string_view body = s.substr(2, kMaxString - 2);
  size_t at = 2;
  for (const char c : body) {
    if (c == kBel || c == kEsc) {
      const bool st = s.substr(at, 2) == "\x1b\\";
      if (c == kEsc && !st) {
        if (at + 1 == s.size()) return 0;  // perhaps the start of ST
        return kNotString;
      }
      t.kind = Token::Kind::String;
      t.final = s[1];
      return at + (st ? 2 : 1);
    }
    // A control byte breaks it off: it was never a string, but the old form of Alt with the
    // introducer's key, and more keys.
    if (static_cast<uint8_t>(c) < 0x20) return kNotString;
    ++at;
  }
  return s.size() >= kMaxString ? kNotString : 0;
}

size_t SequenceTokenizer::ScanCsi(std::string_view s, size_t start, bool force, Token& t) const {
  // The Linux console's function keys: ESC [ [ A .. E.
  if (start < s.size() && s[start] == '[') {
    if (start + 1 >= s.size()) return force ? Broken(s.size(), t) : 0;
    const char f = s[start + 1];
    if (f < 'A' || f > 'E') return Broken(start + 2, t);
    t.kind = Token::Kind::Csi;
    t.prefix = '[';
    t.final = f;
    return start + 2;
  }
  size_t i = RunEnd(s, start, 0x30, 0x3F);
  if (i > kMaxSequence) return Broken(kMaxSequence, t);
  std::string_view params = s.substr(start, i - start);
  const bool privateForm = !params.empty() && params[0] >= 0x3C && params[0] <= 0x3F;
  if (privateForm) {
    t.prefix = params[0];
    params.remove_prefix(1);
  }
  t.kind = Token::Kind::Csi;
  // rxvt ends modified keys with $ (Shift): a final here, an intermediate in answers.
  if (i < s.size() && s[i] == '$' && !privateForm) {
    SplitParams(params, t.params);
    t.final = '$';
    return i + 1;
  }
  const size_t interStart = i;
  i = RunEnd(s, i, 0x20, 0x2F);
  if (i > kMaxSequence) return Broken(kMaxSequence, t);
  if (i >= s.size()) {
    if (!force) return 0;
    // Only "ESC [" came: the old form of Alt+[; anything longer that never finished goes.
    if (s.size() == start && start == 2) return Meta('[', s.size(), t);
    return Broken(s.size(), t);
  }
  const auto final = static_cast<uint8_t>(s[i]);
  if (final < 0x40 || final > 0x7E) return Broken(i, t);  // broken off by a control byte: it stands alone
  t.intermediates = s.substr(interStart, i - interStart);
  t.final = static_cast<char>(final);
  SplitParams(params, t.params);
  if (t.prefix == 0 && t.intermediates.empty() && t.final == '~') {
    const int first = t.Param(0, 0);
    if (first == 200 || first == 201) {
      t.kind = Token::Kind::Paste;
      t.pasteStart = first == 200;
    }
  }
  return i + 1;
}

size_t SequenceTokenizer::ScanSs3(std::string_view s, size_t start, bool force, Token& t) const {
  size_t i = start;
  int number = -1;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    number = std::min((number < 0 ? 0 : number) * 10 + (s[i] - '0'), 0xFFFFFF);
  if (i >= s.size()) {
    if (!force) return 0;
    if (s.size() == start && start == 2) return Meta('O', s.size(), t);
    return Broken(s.size(), t);
  }
  const auto f = static_cast<uint8_t>(s[i]);
  if (f < 0x20) return Broken(i, t);  // broken off by a control byte
  t.kind = Token::Kind::Ss3;
  t.number = number;
  t.final = static_cast<char>(f);
  return i + 1;
}

}  // namespace faces
