#include "platform/terminal/input.h"

#include <algorithm>

#include "platform/pc/cp437.h"
#include "platform/pc/keys.h"

namespace platform {

namespace {

constexpr char kEscChar = '\x1b';
// A sequence longer than this is not one any terminal sends for a key: it is dropped.
constexpr size_t kMaxSequence = 64;

// xterm's modifier parameter is 1 + a bit set; these are the bits. kitty adds Caps Lock and Num
// Lock, which change no PC key word here.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;
constexpr int kLocks = 64 | 128;

using key::Level;
using key::PcKey;

KeyEvent Word(uint16_t w) {
  return KeyEvent{KeyEvent::Kind::Key, w};
}

// Terminals report Ctrl before Alt where both are held (the PC's BIOS would take Alt).
Level LevelOf(int mods) {
  if (mods & kCtrl) return Level::Ctrl;
  if (mods & (kAlt | kMeta)) return Level::Alt;
  return mods & kShift ? Level::Shift : Level::Normal;
}

// A key of the PC keyboard with the modifiers held. A terminal does not tell the grey cursor block
// from the keypad's: their words come as the keypad gives them.
KeyEvent PcKeyWord(PcKey k, int mods) {
  return Word(key::WithoutE0(key::KeyWord(k, LevelOf(mods))));
}

// The key of the main block that types `ch`, alone or with Shift (the space bar aside).
std::optional<PcKey> TypingKey(uint8_t ch) {
  for (const key::KeyWords& w : key::kPcKeyboard) {
    if (w.key >= PcKey::Space) break;
    const auto normal = static_cast<uint8_t>(w.normal), shifted = static_cast<uint8_t>(w.shift);
    if (normal >= 0x20 && normal < 0x7F && (normal == ch || shifted == ch)) return w.key;
  }
  return std::nullopt;
}

// Alt with the key that types `ch` (Alt+Space has no word here: terminals use it themselves).
std::optional<KeyEvent> AltKey(uint8_t ch) {
  std::optional<PcKey> k;
  if (ch == 0x7F || ch == 0x08)
    k = PcKey::Backspace;
  else if (ch == 0x0D)
    k = PcKey::Enter;
  else if (ch == 0x09)
    k = PcKey::Tab;
  else if (ch >= 1 && ch <= 26)
    k = TypingKey(static_cast<uint8_t>('a' + ch - 1));  // Ctrl+Alt+letter
  else
    k = TypingKey(ch);
  if (!k) return std::nullopt;
  return Word(key::KeyWord(*k, Level::Alt));
}

// Ctrl with the key that types `ch` (Ctrl+Space as terminals type it themselves: NUL, Ctrl+@).
std::optional<KeyEvent> CtrlKey(uint8_t ch) {
  if (ch == ' ') return Word(0x0300);
  const std::optional<PcKey> k = TypingKey(ch);
  const uint16_t word = k ? key::KeyWord(*k, Level::Ctrl) : 0;
  if (word == 0) return std::nullopt;
  return Word(word);
}

// A single byte as the key that types it.
KeyEvent ByteKey(uint8_t ch) {
  if (ch == 0x00) return Word(0x0300);  // Ctrl+@ (Ctrl+2, Ctrl+Space)
  if (ch == 0x7F) return Word(key::kBackspace);
  return Word(KeyWordForChar(ch));
}

// What a sequence names: a key of the PC keyboard, a key with one word whatever the modifiers, or
// the key that types a character.
struct KeyId {
  enum class Type : uint8_t { Pc, Word, Char };
  Type type;
  uint16_t n;
};
constexpr KeyId Pc(PcKey k) {
  return {KeyId::Type::Pc, static_cast<uint16_t>(k)};
}
constexpr KeyId Fixed(uint16_t word) {
  return {KeyId::Type::Word, word};
}
constexpr KeyId Char(char c) {
  return {KeyId::Type::Char, static_cast<uint8_t>(c)};
}

// A final byte (or number) and the key it stands for. `mods` is kParamMods where the sequence's
// modifier parameter applies, else the modifiers the form itself means.
constexpr int kParamMods = -1;
struct KeyCode {
  int code;
  KeyId key;
  int mods = kParamMods;
};

template <size_t N>
const KeyCode* Find(const KeyCode (&table)[N], int code) {
  const auto* it = std::find_if(table, table + N, [code](const KeyCode& k) { return k.code == code; });
  return it == table + N ? nullptr : it;
}

// ESC [ 1 ; m X and ESC O m X, and the same without the numbers.
constexpr KeyCode kLetterFinals[] = {
    {'A', Pc(PcKey::Up)},   {'B', Pc(PcKey::Down)}, {'C', Pc(PcKey::Right)}, {'D', Pc(PcKey::Left)},
    {'H', Pc(PcKey::Home)}, {'F', Pc(PcKey::End)},  {'P', Pc(PcKey::F1)},    {'Q', Pc(PcKey::F2)},
    {'R', Pc(PcKey::F3)},   {'S', Pc(PcKey::F4)},
};
// CSI forms of their own: Shift+Tab, and rxvt's Shift with the arrows.
constexpr KeyCode kCsiFinals[] = {
    {'Z', Fixed(key::kShiftTab), 0}, {'a', Pc(PcKey::Up), kShift},   {'b', Pc(PcKey::Down), kShift},
    {'c', Pc(PcKey::Right), kShift}, {'d', Pc(PcKey::Left), kShift},
};
// SS3 forms of their own: rxvt's Ctrl with the arrows, and the keypad in application mode, which
// types what its keys show.
constexpr KeyCode kSs3Finals[] = {
    {'a', Pc(PcKey::Up), kCtrl},   {'b', Pc(PcKey::Down), kCtrl}, {'c', Pc(PcKey::Right), kCtrl},
    {'d', Pc(PcKey::Left), kCtrl}, {'M', Fixed(key::kEnter), 0},  {'j', Char('*'), 0},
    {'k', Char('+'), 0},           {'l', Char(','), 0},           {'m', Char('-'), 0},
    {'n', Char('.'), 0},           {'o', Char('/'), 0},           {'X', Char('='), 0},
    {'p', Char('0'), 0},           {'q', Char('1'), 0},           {'r', Char('2'), 0},
    {'s', Char('3'), 0},           {'t', Char('4'), 0},           {'u', Char('5'), 0},
    {'v', Char('6'), 0},           {'w', Char('7'), 0},           {'x', Char('8'), 0},
    {'y', Char('9'), 0},
};
// The finals of the ESC [ n ~ family: xterm's with the modifier parameter, rxvt's suffixes.
constexpr KeyCode kTildeFinals[] = {
    {'~', Fixed(0)},
    {'^', Fixed(0), kCtrl},
    {'@', Fixed(0), kCtrl | kShift},
    {'$', Fixed(0), kShift},
};
// The numbers of the ESC [ n ~ family.
constexpr KeyCode kTildeNumbers[] = {
    {1, Pc(PcKey::Home)},   {2, Pc(PcKey::Insert)},   {3, Pc(PcKey::Delete)}, {4, Pc(PcKey::End)},
    {5, Pc(PcKey::PageUp)}, {6, Pc(PcKey::PageDown)}, {7, Pc(PcKey::Home)},   {8, Pc(PcKey::End)},
    {11, Pc(PcKey::F1)},    {12, Pc(PcKey::F2)},      {13, Pc(PcKey::F3)},    {14, Pc(PcKey::F4)},
    {15, Pc(PcKey::F5)},    {17, Pc(PcKey::F6)},      {18, Pc(PcKey::F7)},    {19, Pc(PcKey::F8)},
    {20, Pc(PcKey::F9)},    {21, Pc(PcKey::F10)},     {23, Pc(PcKey::F11)},   {24, Pc(PcKey::F12)},
};
// The kitty keyboard protocol's numbers for the keypad's keys (CSI code u); its other private
// numbers (F13 and up, media and lock keys) have no PC key.
constexpr KeyCode kKittyKeys[] = {
    {57399, Char('0')},         {57400, Char('1')},         {57401, Char('2')},
    {57402, Char('3')},         {57403, Char('4')},         {57404, Char('5')},
    {57405, Char('6')},         {57406, Char('7')},         {57407, Char('8')},
    {57408, Char('9')},         {57409, Char('.')},         {57410, Char('/')},
    {57411, Char('*')},         {57412, Char('-')},         {57413, Char('+')},
    {57414, Char('\r')},        {57415, Char('=')},         {57416, Char(',')},
    {57417, Pc(PcKey::Left)},   {57418, Pc(PcKey::Right)},  {57419, Pc(PcKey::Up)},
    {57420, Pc(PcKey::Down)},   {57421, Pc(PcKey::PageUp)}, {57422, Pc(PcKey::PageDown)},
    {57423, Pc(PcKey::Home)},   {57424, Pc(PcKey::End)},    {57425, Pc(PcKey::Insert)},
    {57426, Pc(PcKey::Delete)},
};
constexpr int kPrivateUseFirst = 0xE000;
constexpr int kPrivateUseLast = 0xF8FF;

// The character codes of keys whose words with Shift, Ctrl and Alt are not the character's.
constexpr KeyCode kCodeKeys[] = {
    {0x0D, Pc(PcKey::Enter)},
    {0x09, Pc(PcKey::Tab)},
    {0x7F, Pc(PcKey::Backspace)},
    {0x1B, Pc(PcKey::Esc)},
};

std::optional<KeyEvent> KeyFor(KeyId id, int mods);

// A character code (as CSI u and modifyOtherKeys report it) with its modifiers.
std::optional<KeyEvent> CodeKey(int code, int mods) {
  if (code < 0 || code > 0x10FFFF) return std::nullopt;
  if (const KeyCode* k = Find(kKittyKeys, code)) return KeyFor(k->key, mods);
  if (code >= kPrivateUseFirst && code <= kPrivateUseLast) return std::nullopt;
  if (const KeyCode* k = Find(kCodeKeys, code)) return KeyFor(k->key, mods);
  if (code < 0x80) {
    auto ch = static_cast<uint8_t>(code);
    if (mods & (kAlt | kMeta)) return AltKey(ch);
    if (mods & kCtrl) return CtrlKey(ch);
    if ((mods & kShift) && ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 'a' + 'A');
    return ByteKey(ch);
  }
  if (auto c = Cp437FromUnicode(static_cast<char32_t>(code))) return Word(KeyWordForChar(*c));
  return std::nullopt;
}

std::optional<KeyEvent> KeyFor(KeyId id, int mods) {
  switch (id.type) {
    case KeyId::Type::Pc:
      return PcKeyWord(static_cast<PcKey>(id.n), mods);
    case KeyId::Type::Word:
      return Word(id.n);
    case KeyId::Type::Char:
      return CodeKey(id.n, mods);
  }
  return std::nullopt;
}

// A key of the tables with the modifiers of its sequence: `paramMods` where the form takes them
// from its parameter, its own otherwise (and those of a prefix such as rxvt's ESC ESC).
std::optional<KeyEvent> TableKey(const KeyCode* k, int paramMods, int extraMod) {
  if (!k) return std::nullopt;
  return KeyFor(k->key, k->mods == kParamMods ? paramMods | extraMod : k->mods | extraMod);
}

int ValueAt(const std::vector<int>& values, size_t i, int fallback) {
  return i < values.size() && values[i] >= 0 ? values[i] : fallback;
}

struct Params {
  char prefix = 0;  // '?', '<', '=' or '>' before the numbers
  std::vector<int> values;
  int At(size_t i, int fallback) const { return ValueAt(values, i, fallback); }
  // Modifier bits from xterm's "1 + bits" parameter.
  int Mods(size_t i) const { return At(i, 1) > 1 ? (At(i, 1) - 1) & ~kLocks : 0; }
};

Params SplitParams(std::string_view p) {
  Params out;
  if (!p.empty() && p[0] >= 0x3C && p[0] <= 0x3F) {
    out.prefix = p[0];
    p.remove_prefix(1);
  }
  int value = -1;
  bool sub = false;  // in sub-parameters (kitty's alternate keys): only the first is kept
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      if (!sub) value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 0xFFFFFF);
    } else if (c == ';') {
      if (!sub) out.values.push_back(value);
      value = -1;
      sub = false;
    } else if (c == ':' && !sub) {
      out.values.push_back(value);
      sub = true;
    }
  }
  if (!sub) out.values.push_back(value);
  return out;
}

// The key of a complete CSI sequence without prefix or intermediates.
std::optional<KeyEvent> CsiKey(const Params& p, uint8_t final, int extraMod) {
  const int mods = p.Mods(1) | extraMod;
  if (final == 'u') return CodeKey(p.At(0, -1), mods);                      // kitty
  if (final == '~' && p.At(0, 0) == 27) return CodeKey(p.At(2, -1), mods);  // modifyOtherKeys
  if (const KeyCode* suffix = Find(kTildeFinals, final)) {
    const KeyCode* k = Find(kTildeNumbers, p.At(0, 0));
    if (!k) return std::nullopt;
    return KeyFor(k->key, suffix->mods == kParamMods ? mods : suffix->mods | extraMod);
  }
  if (auto k = TableKey(Find(kCsiFinals, final), p.Mods(1), extraMod)) return k;
  // Keys carry 1 (or nothing) before their modifier; other numbers are reports such as the
  // cursor position, never keys.
  if (p.At(0, 1) != 1) return std::nullopt;
  return TableKey(Find(kLetterFinals, final), p.Mods(1), extraMod);
}

}  // namespace

uint64_t InputDecoder::EscDelayFromEnvironment(const char* value) {
  if (!value || !*value) return kDefaultEscDelay;
  uint64_t ms = 0;
  for (const char* p = value; *p; ++p) {
    if (*p < '0' || *p > '9') return kDefaultEscDelay;
    ms = std::min<uint64_t>(ms * 10 + static_cast<uint64_t>(*p - '0'), 1000000);
  }
  return std::min(ClocksFromMs(ms), kMaxEscDelay);
}

uint64_t InputDecoder::Deadline() const {
  if (pending_.empty()) return 0;
  const bool onlyEsc = pending_ == "\x1b" || pending_ == "\x1b\x1b";
  return lastByte_ + (onlyEsc && !escIsSequence_ ? escDelay_ : SequenceTimeout());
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
  if (b0 == 0x1B) return ParseEsc(s, force, keys);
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

size_t InputDecoder::ParseEsc(std::string_view s, bool force, std::vector<KeyEvent>& keys) {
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
  if (paste_) return 1;  // a stray ESC in pasted text is dropped, the text after it stays
  if (altIsSequence_) {
    // Alt with a key would have come as a sequence: these are the ESC key and the next one.
    keys.push_back(Word(key::kEsc));
    return 1;
  }
  const auto ch = static_cast<uint8_t>(b1);
  // Alt with a non-ASCII character has no PC key: drop the ESC, the character stands alone.
  if (ch >= 0x80) return 1;
  if (auto k = AltKey(ch)) keys.push_back(*k);
  return 2;
}

size_t InputDecoder::ParseCsi(std::string_view s, size_t start, bool force, int extraMod,
                              std::vector<KeyEvent>& keys) {
  // The Linux console's function keys: ESC [ [ A .. E.
  if (start < s.size() && s[start] == '[') {
    if (start + 1 >= s.size()) return force ? s.size() : 0;
    const char f = s[start + 1];
    if (f >= 'A' && f <= 'E')
      keys.push_back(PcKeyWord(static_cast<PcKey>(static_cast<int>(PcKey::F1) + f - 'A'), extraMod));
    return start + 2;
  }
  // A sequence is cut after kMaxSequence bytes wherever the reads were split, so what follows it
  // decodes the same way.
  size_t i = start;
  while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
  const std::string_view params = s.substr(start, i - start);
  if (i > kMaxSequence) return kMaxSequence;
  const bool privateForm = !params.empty() && params[0] >= 0x3C && params[0] <= 0x3F;
  // rxvt ends modified keys with $ (Shift): a final here, an intermediate in answers.
  if (i < s.size() && s[i] == '$' && !privateForm) {
    if (auto k = CsiKey(SplitParams(params), '$', extraMod)) keys.push_back(*k);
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
  const Params p = SplitParams(params);
  if (TakeControl(p.prefix, inter, static_cast<char>(final), p.values)) return i + 1;
  if (p.prefix != 0 || !inter.empty()) return i + 1;
  if (auto k = CsiKey(p, final, extraMod)) keys.push_back(*k);
  return i + 1;
}

bool InputDecoder::TakeControl(char prefix, std::string_view inter, char final,
                               const std::vector<int>& values) {
  const int first = ValueAt(values, 0, 0);
  if (prefix == 0 && inter.empty() && final == '~' && (first == 200 || first == 201)) {
    paste_ = first == 200;
    pasteCr_ = false;
    return true;
  }
  if (prefix == '?' && final == 'y' && inter == "$" && first == 2026) {
    const int state = ValueAt(values, 1, 0);
    answers_.syncOutput = state == 1 || state == 2;
  } else if (prefix == '?' && final == 'u' && inter.empty()) {
    answers_.keyboardFlags = first;
  } else if (prefix == '>' && final == 'm' && inter.empty() && first == 4) {
    answers_.modifyOtherKeys = ValueAt(values, 1, 0);
  }
  return prefix != 0;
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
  const auto f = static_cast<uint8_t>(s[i]);
  if (f < 0x20) return i;  // broken off by a control byte
  const int mods = (mod > 1 ? mod - 1 : 0) & ~kLocks;
  const KeyCode* k = Find(kSs3Finals, f);
  if (!k) k = Find(kLetterFinals, f);
  if (auto key = TableKey(k, mods, extraMod)) keys.push_back(*key);
  return i + 1;
}

}  // namespace platform
