#include "platform/terminal/input.h"

#include "platform/pc/cp437.h"
#include "platform/pc/keys.h"

namespace platform {

namespace {

constexpr char kEscChar = '\x1b';
// A sequence longer than this is not one any terminal sends for a key: it is dropped.
constexpr size_t kMaxSequence = 64;

// xterm's modifier parameter is 1 + a bit set; these are the bits.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;

enum class Nav : uint8_t { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del };

// Scan codes of the editing and cursor keys: alone (or with Shift), with Ctrl, with Alt.
constexpr uint8_t kNavPlain[] = {0x48, 0x50, 0x4B, 0x4D, 0x47, 0x4F, 0x49, 0x51, 0x52, 0x53};
constexpr uint8_t kNavCtrl[] = {0x8D, 0x91, 0x73, 0x74, 0x77, 0x75, 0x84, 0x76, 0x92, 0x93};
constexpr uint8_t kNavAlt[] = {0x98, 0xA0, 0x9B, 0x9D, 0x97, 0x9F, 0x99, 0xA1, 0xA2, 0xA3};

KeyEvent Word(uint16_t w) {
  return KeyEvent{KeyEvent::Kind::Key, w};
}

KeyEvent NavKey(Nav k, int mods) {
  const auto i = static_cast<size_t>(k);
  uint8_t scan = kNavPlain[i];
  if (mods & kCtrl)
    scan = kNavCtrl[i];
  else if (mods & (kAlt | kMeta))
    scan = kNavAlt[i];
  return Word(static_cast<uint16_t>(scan << 8));
}

KeyEvent FunctionKey(int n, int mods) {
  int scan;
  if (mods & kCtrl)
    scan = n <= 10 ? 0x5E + n - 1 : 0x89 + n - 11;
  else if (mods & (kAlt | kMeta))
    scan = n <= 10 ? 0x68 + n - 1 : 0x8B + n - 11;
  else if (mods & kShift)
    scan = n <= 10 ? 0x54 + n - 1 : 0x87 + n - 11;
  else
    scan = n <= 10 ? 0x3B + n - 1 : 0x85 + n - 11;
  return Word(static_cast<uint16_t>(scan << 8));
}

// Alt with a key: the key's scan code and no character (Alt+digits and -= have codes of their own).
std::optional<KeyEvent> AltKey(uint8_t ch) {
  if (ch >= '1' && ch <= '9') return Word(static_cast<uint16_t>((0x78 + ch - '1') << 8));
  switch (ch) {
    case '0':
      return Word(0x8100);
    case '-':
      return Word(0x8200);
    case '=':
      return Word(0x8300);
    case 0x7F:
    case 0x08:
      return Word(0x0E00);  // Alt+Backspace
    case 0x0D:
      return Word(0x1C00);  // Alt+Enter
    case 0x09:
      return Word(0xA500);  // Alt+Tab
    default:
      break;
  }
  if (ch >= 1 && ch <= 26) ch = static_cast<uint8_t>('a' + ch - 1);  // Ctrl+Alt+letter
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<uint8_t>(ch - 'A' + 'a');
  const uint8_t scan = key::ScanCodeForChar(ch);
  if (scan == 0 || ch == ' ') return std::nullopt;
  return Word(static_cast<uint16_t>(scan << 8));
}

// A single byte as the key that types it.
KeyEvent ByteKey(uint8_t ch) {
  if (ch == 0x00) return Word(0x0300);  // Ctrl+@ (Ctrl+2, Ctrl+Space)
  if (ch == 0x7F) return Word(key::kBackspace);
  return Word(KeyWordForChar(ch));
}

// A character code (as CSI u and modifyOtherKeys report it) with its modifiers.
std::optional<KeyEvent> CodeKey(int code, int mods) {
  if (code < 0 || code > 0x10FFFF) return std::nullopt;
  if (code < 0x80) {
    auto ch = static_cast<uint8_t>(code);
    if (mods & (kAlt | kMeta)) return AltKey(ch);
    if ((mods & kCtrl) && ch >= 0x40 && ch < 0x80) return ByteKey(static_cast<uint8_t>(ch & 0x1F));
    if ((mods & kCtrl) && ch == ' ') return ByteKey(0);
    return ByteKey(ch);
  }
  if (auto c = Cp437FromUnicode(static_cast<char32_t>(code))) return Word(KeyWordForChar(*c));
  return std::nullopt;
}

struct Params {
  char prefix = 0;  // '?', '<', '=' or '>' before the numbers
  std::vector<int> values;
  int At(size_t i, int fallback) const { return i < values.size() && values[i] >= 0 ? values[i] : fallback; }
  // Modifier bits from xterm's "1 + bits" parameter.
  int Mods(size_t i) const { return At(i, 1) > 1 ? At(i, 1) - 1 : 0; }
};

Params SplitParams(std::string_view p) {
  Params out;
  if (!p.empty() && p[0] >= 0x3C && p[0] <= 0x3F) {
    out.prefix = p[0];
    p.remove_prefix(1);
  }
  int value = -1;
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 0xFFFFFF) value = 0xFFFFFF;
    } else if (c == ';') {
      out.values.push_back(value);
      value = -1;
    } else if (c == ':') {
      // Sub-parameters (kitty's alternate keys): keep the first, skip the rest up to ';'.
      out.values.push_back(value);
      value = -2;
    }
  }
  if (value != -2) out.values.push_back(value);
  return out;
}

// The keys of the "ESC [ n ~" family (and rxvt's ^ $ @ variants).
std::optional<KeyEvent> TildeKey(int n, int mods) {
  switch (n) {
    case 1:
    case 7:
      return NavKey(Nav::Home, mods);
    case 2:
      return NavKey(Nav::Ins, mods);
    case 3:
      return NavKey(Nav::Del, mods);
    case 4:
    case 8:
      return NavKey(Nav::End, mods);
    case 5:
      return NavKey(Nav::PgUp, mods);
    case 6:
      return NavKey(Nav::PgDn, mods);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FunctionKey(n - 10, mods);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKey(n - 11, mods);
    case 23:
    case 24:
      return FunctionKey(n - 12, mods);
    default:
      return std::nullopt;
  }
}

std::optional<KeyEvent> LetterKey(char final, int mods) {
  switch (final) {
    case 'A':
      return NavKey(Nav::Up, mods);
    case 'B':
      return NavKey(Nav::Down, mods);
    case 'C':
      return NavKey(Nav::Right, mods);
    case 'D':
      return NavKey(Nav::Left, mods);
    case 'H':
      return NavKey(Nav::Home, mods);
    case 'F':
      return NavKey(Nav::End, mods);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(final - 'P' + 1, mods);
    default:
      return std::nullopt;
  }
}

}  // namespace

uint64_t InputDecoder::Deadline() const {
  if (pending_.empty()) return 0;
  const bool onlyEsc = pending_ == "\x1b" || pending_ == "\x1b\x1b";
  return lastByte_ + (onlyEsc ? kEscTimeout : kSequenceTimeout);
}

void InputDecoder::Feed(std::string_view bytes, uint64_t now, std::vector<DecodedKey>& out) {
  if (bytes.empty()) return;
  pending_.append(bytes);
  lastByte_ = now;
  Drain(false, out);
}

void InputDecoder::Expire(uint64_t now, std::vector<DecodedKey>& out) {
  if (pending_.empty() || now < Deadline()) return;
  Drain(true, out);
}

void InputDecoder::Drain(bool force, std::vector<DecodedKey>& out) {
  size_t pos = 0;
  std::vector<KeyEvent> keys;
  while (pos < pending_.size()) {
    keys.clear();
    const size_t n = ParseOne(std::string_view(pending_).substr(pos), force, keys);
    if (n == 0) break;
    pos += n;
    Emit(keys, out);
  }
  pending_.erase(0, pos);
}

void InputDecoder::Emit(const std::vector<KeyEvent>& keys, std::vector<DecodedKey>& out) {
  for (const KeyEvent& k : keys) {
    if (!paste_) {
      out.push_back(DecodedKey{k, false});
      continue;
    }
    // Inside a paste only characters get through: text, line ends and tabs.
    const auto ch = static_cast<uint8_t>(k.word & 0xFF);
    const bool wasCr = pasteCr_;
    pasteCr_ = false;
    if (ch == 0x0D || ch == 0x0A) {
      pasteCr_ = ch == 0x0D;
      if (ch == 0x0A && wasCr) continue;
      out.push_back(DecodedKey{Word(key::kEnter), true});
    } else if (ch == 0x09) {
      out.push_back(DecodedKey{Word(key::kTab), true});
    } else if (ch >= 0x20 && ch != 0x7F) {
      out.push_back(DecodedKey{k, true});
    }
  }
}

size_t InputDecoder::ParseOne(std::string_view s, bool force, std::vector<KeyEvent>& keys) {
  const auto b0 = static_cast<uint8_t>(s[0]);
  if (b0 == 0x1B) {
    if (s.size() < 2) {
      if (!force) return 0;
      if (!paste_) keys.push_back(Word(key::kEsc));
      return 1;
    }
    const char b1 = s[1];
    if (b1 == '[') return ParseCsi(s, 2, force, 0, keys);
    if (b1 == 'O') return ParseSs3(s, 2, force, 0, keys);
    if (b1 == kEscChar) {
      // ESC ESC [ ... is rxvt's Alt with a special key; otherwise the first ESC is the ESC key.
      if (s.size() < 3 && !force) return 0;
      if (s.size() >= 3 && (s[2] == '[' || s[2] == 'O')) {
        std::string_view rest = s.substr(1);
        std::vector<KeyEvent> inner;
        const size_t n =
            rest[1] == '[' ? ParseCsi(rest, 2, force, kAlt, inner) : ParseSs3(rest, 2, force, kAlt, inner);
        if (n == 0) return 0;
        keys.insert(keys.end(), inner.begin(), inner.end());
        return n + 1;
      }
      if (!paste_) keys.push_back(Word(key::kEsc));
      return 1;
    }
    const auto ch = static_cast<uint8_t>(b1);
    if (ch >= 0x80) {
      // Alt with a non-ASCII character has no PC key: drop the ESC, the character stands alone.
      return 1;
    }
    if (paste_) return 1;  // a stray ESC in pasted text is dropped, the text after it stays
    if (auto k = AltKey(ch)) keys.push_back(*k);
    return 2;
  }
  if (b0 < 0x80) {
    keys.push_back(ByteKey(b0));
    return 1;
  }
  // UTF-8.
  size_t len;
  char32_t cp;
  if ((b0 & 0xE0) == 0xC0)
    len = 2, cp = b0 & 0x1Fu;
  else if ((b0 & 0xF0) == 0xE0)
    len = 3, cp = b0 & 0x0Fu;
  else if ((b0 & 0xF8) == 0xF0)
    len = 4, cp = b0 & 0x07u;
  else
    return 1;  // a stray continuation byte or an impossible lead byte
  for (size_t i = 1; i < len; ++i) {
    if (i >= s.size()) return force ? i : 0;
    const auto b = static_cast<uint8_t>(s[i]);
    if ((b & 0xC0) != 0x80) return i;  // broken sequence: drop what came, keep the byte that ended it
    cp = (cp << 6) | (b & 0x3Fu);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return len;
  if (auto c = Cp437FromUnicode(cp)) keys.push_back(Word(KeyWordForChar(*c)));
  return len;
}

size_t InputDecoder::ParseCsi(std::string_view s, size_t start, bool force, int extraMod,
                              std::vector<KeyEvent>& keys) {
  // The Linux console's function keys: ESC [ [ A .. E.
  if (start < s.size() && s[start] == '[') {
    if (start + 1 >= s.size()) return force ? s.size() : 0;
    const char f = s[start + 1];
    if (f >= 'A' && f <= 'E') keys.push_back(FunctionKey(f - 'A' + 1, extraMod));
    return start + 2;
  }
  // A sequence is cut after kMaxSequence bytes wherever the reads were split, so what follows it
  // decodes the same way.
  size_t i = start;
  while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
  const std::string_view params = s.substr(start, i - start);
  if (i > kMaxSequence) return kMaxSequence;
  const bool privateReply = !params.empty() && params[0] == '?';
  // rxvt ends modified keys with $ (Shift): a final here, an intermediate elsewhere.
  if (i < s.size() && s[i] == '$' && !privateReply) {
    if (auto k = TildeKey(SplitParams(params).At(0, 0), kShift | extraMod)) keys.push_back(*k);
    return i + 1;
  }
  const size_t interStart = i;
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
  const std::string_view inter = s.substr(interStart, i - interStart);
  if (i > kMaxSequence) return kMaxSequence;
  if (i >= s.size()) {
    if (!force) return 0;
    // Only "ESC [" came: Alt+[; anything longer that never finished is dropped.
    if (s.size() == start && start == 2 && !paste_) {
      if (auto k = AltKey('[')) keys.push_back(*k);
    }
    return s.size();
  }
  const auto final = static_cast<uint8_t>(s[i]);
  if (final < 0x40 || final > 0x7E) return i;  // broken off by a control byte: that byte stands alone
  const size_t used = i + 1;
  const Params p = SplitParams(params);

  if (p.prefix == '?') {
    if (final == 'y' && inter == "$" && p.At(0, 0) == 2026) {
      const int state = p.At(1, 0);
      sync_ = state == 1 || state == 2;
    }
    return used;
  }
  if (p.prefix != 0 || !inter.empty()) return used;

  const int mods = p.Mods(1) | extraMod;
  std::optional<KeyEvent> k;
  switch (final) {
    case '~':
      if (p.At(0, 0) == 200) {
        paste_ = true;
        pasteCr_ = false;
        return used;
      }
      if (p.At(0, 0) == 201) {
        paste_ = false;
        return used;
      }
      if (p.At(0, 0) == 27)
        k = CodeKey(p.At(2, -1), mods);  // modifyOtherKeys
      else
        k = TildeKey(p.At(0, 0), mods);
      break;
    case '^':
      k = TildeKey(p.At(0, 0), kCtrl | extraMod);
      break;
    case '@':
      k = TildeKey(p.At(0, 0), kCtrl | kShift | extraMod);
      break;
    case 'Z':
      k = Word(key::kShiftTab);
      break;
    case 'a':
      k = NavKey(Nav::Up, kShift | extraMod);
      break;
    case 'b':
      k = NavKey(Nav::Down, kShift | extraMod);
      break;
    case 'c':
      k = NavKey(Nav::Right, kShift | extraMod);
      break;
    case 'd':
      k = NavKey(Nav::Left, kShift | extraMod);
      break;
    case 'u':
      k = CodeKey(p.At(0, -1), mods);
      break;
    default:
      // Keys carry 1 (or nothing) before their modifier; other numbers are reports such as the
      // cursor position, never keys.
      if (p.At(0, 1) == 1) k = LetterKey(static_cast<char>(final), mods);
      break;
  }
  if (k) keys.push_back(*k);
  return used;
}

size_t InputDecoder::ParseSs3(std::string_view s, size_t start, bool force, int extraMod,
                              std::vector<KeyEvent>& keys) {
  size_t i = start;
  int mod = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    mod = mod * 10 + (s[i++] - '0');
    if (mod > 0xFFFFFF) mod = 0xFFFFFF;  // a run of digits must not overflow
  }
  if (i >= s.size()) {
    if (!force) return 0;
    if (s.size() == start && start == 2 && !paste_) {
      if (auto k = AltKey('O')) keys.push_back(*k);
    }
    return s.size();
  }
  const char f = s[i];
  const int mods = (mod > 1 ? mod - 1 : 0) | extraMod;
  std::optional<KeyEvent> k;
  switch (f) {
    // rxvt: Ctrl with the arrows.
    case 'a':
      k = NavKey(Nav::Up, kCtrl | extraMod);
      break;
    case 'b':
      k = NavKey(Nav::Down, kCtrl | extraMod);
      break;
    case 'c':
      k = NavKey(Nav::Right, kCtrl | extraMod);
      break;
    case 'd':
      k = NavKey(Nav::Left, kCtrl | extraMod);
      break;
    // The keypad in application mode types what its keys show.
    case 'M':
      k = Word(key::kEnter);
      break;
    case 'j':
      k = ByteKey('*');
      break;
    case 'k':
      k = ByteKey('+');
      break;
    case 'l':
      k = ByteKey(',');
      break;
    case 'm':
      k = ByteKey('-');
      break;
    case 'n':
      k = ByteKey('.');
      break;
    case 'o':
      k = ByteKey('/');
      break;
    case 'X':
      k = ByteKey('=');
      break;
    default:
      if (f >= 'p' && f <= 'y')
        k = ByteKey(static_cast<uint8_t>('0' + f - 'p'));
      else if (static_cast<uint8_t>(f) < 0x20)
        return i;  // broken off by a control byte
      else
        k = LetterKey(f, mods);
      break;
  }
  if (k) keys.push_back(*k);
  return i + 1;
}

}  // namespace platform
