#include "faces/terminal/input.h"

#include <algorithm>

#include "pc/cp437.h"
#include "pc/keys.h"

namespace faces {

namespace {

// xterm's modifier parameter is 1 + a bit set; these are the bits. kitty adds Caps Lock and Num
// Lock, which change no PC key word here.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;
constexpr int kLocks = 64 | 128;

using pc::key::Level;
using pc::key::PcKey;

pc::KeyEvent Word(uint16_t w) {
  return pc::KeyEvent{pc::KeyEvent::Kind::Key, w};
}

// Terminals report Ctrl before Alt where both are held (the PC's BIOS would take Alt).
Level LevelOf(int mods) {
  if (mods & kCtrl) return Level::Ctrl;
  if (mods & (kAlt | kMeta)) return Level::Alt;
  return mods & kShift ? Level::Shift : Level::Normal;
}

// A key of the PC keyboard with the modifiers held. A terminal does not tell the grey cursor block
// from the keypad's: their words come as the keypad gives them.
pc::KeyEvent PcKeyWord(PcKey k, int mods) {
  return Word(pc::key::WithoutE0(pc::key::KeyWord(k, LevelOf(mods))));
}

// The key of the main block that types `ch`, alone or with Shift (the space bar aside).
std::optional<PcKey> TypingKey(uint8_t ch) {
  for (const pc::key::KeyWords& w : pc::key::kPcKeyboard) {
    if (w.key >= PcKey::Space) break;
    const auto normal = static_cast<uint8_t>(w.normal), shifted = static_cast<uint8_t>(w.shift);
    if (normal >= 0x20 && normal < 0x7F && (normal == ch || shifted == ch)) return w.key;
  }
  return std::nullopt;
}

// Alt with the key that types `ch` (Alt+Space has no word here: terminals use it themselves).
std::optional<pc::KeyEvent> AltKey(uint8_t ch) {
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
  return Word(pc::key::KeyWord(*k, Level::Alt));
}

// Ctrl with the key that types `ch` (Ctrl+Space as terminals type it themselves: NUL, Ctrl+@).
std::optional<pc::KeyEvent> CtrlKey(uint8_t ch) {
  if (ch == ' ') return Word(0x0300);
  const std::optional<PcKey> k = TypingKey(ch);
  const uint16_t word = k ? pc::key::KeyWord(*k, Level::Ctrl) : 0;
  if (word == 0) return std::nullopt;
  return Word(word);
}

// A single byte as the key that types it.
pc::KeyEvent ByteKey(uint8_t ch) {
  if (ch == 0x00) return Word(0x0300);  // Ctrl+@ (Ctrl+2, Ctrl+Space)
  if (ch == 0x7F) return Word(pc::key::kBackspace);
  return Word(pc::KeyWordForChar(ch));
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
    {'Z', Fixed(pc::key::kShiftTab), 0}, {'a', Pc(PcKey::Up), kShift},   {'b', Pc(PcKey::Down), kShift},
    {'c', Pc(PcKey::Right), kShift},     {'d', Pc(PcKey::Left), kShift},
};
// SS3 forms of their own: rxvt's Ctrl with the arrows, and the keypad in application mode, which
// types what its keys show.
constexpr KeyCode kSs3Finals[] = {
    {'a', Pc(PcKey::Up), kCtrl},
    {'b', Pc(PcKey::Down), kCtrl},
    {'c', Pc(PcKey::Right), kCtrl},
    {'d', Pc(PcKey::Left), kCtrl},
    {'M', Fixed(pc::key::kEnter), 0},
    {'j', Char('*'), 0},
    {'k', Char('+'), 0},
    {'l', Char(','), 0},
    {'m', Char('-'), 0},
    {'n', Char('.'), 0},
    {'o', Char('/'), 0},
    {'X', Char('='), 0},
    {'p', Char('0'), 0},
    {'q', Char('1'), 0},
    {'r', Char('2'), 0},
    {'s', Char('3'), 0},
    {'t', Char('4'), 0},
    {'u', Char('5'), 0},
    {'v', Char('6'), 0},
    {'w', Char('7'), 0},
    {'x', Char('8'), 0},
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

std::optional<pc::KeyEvent> KeyFor(KeyId id, int mods);

// A character code (as CSI u and modifyOtherKeys report it) with its modifiers.
std::optional<pc::KeyEvent> CodeKey(int code, int mods) {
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
  if (auto c = pc::Cp437FromUnicode(static_cast<char32_t>(code))) return Word(pc::KeyWordForChar(*c));
  return std::nullopt;
}

std::optional<pc::KeyEvent> KeyFor(KeyId id, int mods) {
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
// from its parameter, its own otherwise.
std::optional<pc::KeyEvent> TableKey(const KeyCode* k, int paramMods) {
  if (!k) return std::nullopt;
  return KeyFor(k->key, k->mods == kParamMods ? paramMods : k->mods);
}

// Modifier bits from xterm's "1 + bits" parameter.
int ModsOf(int param) {
  return param > 1 ? (param - 1) & ~kLocks : 0;
}

// The key of a complete CSI sequence without prefix or intermediates.
std::optional<pc::KeyEvent> CsiKey(const Token& t) {
  const int mods = ModsOf(t.Param(1, 1));
  const auto final = static_cast<uint8_t>(t.final);
  if (final == 'u') return CodeKey(t.Param(0, -1), mods);                         // kitty
  if (final == '~' && t.Param(0, 0) == 27) return CodeKey(t.Param(2, -1), mods);  // modifyOtherKeys
  if (const KeyCode* suffix = Find(kTildeFinals, final)) {
    const KeyCode* k = Find(kTildeNumbers, t.Param(0, 0));
    if (!k) return std::nullopt;
    return KeyFor(k->key, suffix->mods == kParamMods ? mods : suffix->mods);
  }
  if (auto k = TableKey(Find(kCsiFinals, final), mods)) return k;
  // Keys carry 1 (or nothing) before their modifier; other numbers are reports such as the
  // cursor position, never keys.
  if (t.Param(0, 1) != 1) return std::nullopt;
  return TableKey(Find(kLetterFinals, final), mods);
}

}  // namespace

std::optional<uint64_t> InputDecoder::EscDelayFromEnvironment(const char* value) {
  if (!value || !*value) return std::nullopt;
  uint64_t ms = 0;
  for (const char* p = value; *p; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    ms = std::min<uint64_t>(ms * 10 + static_cast<uint64_t>(*p - '0'), 1000000);
  }
  return std::min(pc::ClocksFromMs(ms), kMaxEscDelay);
}

void InputDecoder::SetEscDelay(uint64_t clocks) {
  escDelay_ = faces::EscapeDelay::Fixed(clocks);
  SetTimes();
}

void InputDecoder::SetTimes() {
  tokenizer_.SetTimes(escDelay_.Current(), kSequenceTimeout);
}

void InputDecoder::NoteRoundTrip(uint64_t clocks) {
  if (escDelay_.NoteRoundTrip(clocks)) SetTimes();
}

void InputDecoder::Feed(std::string_view bytes, uint64_t now, std::vector<DecodedKey>& out) {
  if (bytes.empty()) return;
  now_ = now;
  if (settledEsc_) NoteLateRest(bytes, now);
  tokenizer_.Append(bytes, now);
  Drain(false, out);
}

void InputDecoder::Expire(uint64_t now, std::vector<DecodedKey>& out) {
  if (!tokenizer_.Waiting() || now < Deadline()) return;
  now_ = now;
  Drain(true, out);
}

void InputDecoder::Drain(bool force, std::vector<DecodedKey>& out) {
  Token t;
  std::vector<pc::KeyEvent> keys;
  while (tokenizer_.Next(force, t)) {
    NoteGaps(t);
    settledEsc_.reset();
    // A lone ESC settled by its time running out: the rest of a sequence may yet come, too late.
    if (force && t.kind == Token::Kind::Esc && !paste_) settledEsc_ = t.at;
    if (answers_ && answers_->Take(t)) continue;
    keys.clear();
    Decode(t, keys);
    Emit(keys, out);
  }
}

void InputDecoder::NoteGaps(const Token& t) {
  if (t.heldFor == 0) return;
  switch (t.kind) {
    case Token::Kind::Csi:
    case Token::Kind::Ss3:
    case Token::Kind::String:
    case Token::Kind::Paste:
      if (escDelay_.NoteSplit(t.heldFor)) SetTimes();
      return;
    default:
      // ESC and a character may be two keys typed one after the other: no measure of the link.
      return;
  }
}

void InputDecoder::NoteLateRest(std::string_view bytes, uint64_t now) {
  const uint64_t escAt = *settledEsc_;
  settledEsc_.reset();
  if (bytes[0] != '[' && bytes[0] != 'O') return;
  // Only soon after it: ESC and then "[" or "O" typed by hand are not that quick.
  if (now - escAt > kLateRestWithin) return;
  // Would they have made a key with it?
  SequenceTokenizer probe;
  probe.Append("\x1b", 0);
  probe.Append(bytes.substr(0, SequenceTokenizer::kMaxSequence), 0);
  Token t;
  if (!probe.Next(false, t) || (t.kind != Token::Kind::Csi && t.kind != Token::Kind::Ss3)) return;
  std::vector<pc::KeyEvent> keys;
  Decode(t, keys);
  if (keys.empty()) return;
  if (escDelay_.NoteSplit(now - escAt)) SetTimes();
}

void InputDecoder::Decode(const Token& t, std::vector<pc::KeyEvent>& keys) {
  switch (t.kind) {
    case Token::Kind::Text:
    case Token::Kind::Control:
      if (t.code < 0x80) {
        keys.push_back(ByteKey(static_cast<uint8_t>(t.code)));
      } else if (auto c = pc::Cp437FromUnicode(t.code)) {
        keys.push_back(Word(pc::KeyWordForChar(*c)));
      }
      return;
    case Token::Kind::Esc:
      if (!paste_) keys.push_back(Word(pc::key::kEsc));
      return;
    case Token::Kind::Meta:
      if (paste_) return;
      if (auto k = AltKey(static_cast<uint8_t>(t.code))) keys.push_back(*k);
      return;
    case Token::Kind::Paste:
      paste_ = t.pasteStart;
      pasteCr_ = false;
      tokenizer_.SetEscPrefix(!paste_ && !altIsSequence_);
      return;
    case Token::Kind::Csi:
      if (t.prefix == '[') {
        // The Linux console's function keys.
        keys.push_back(PcKeyWord(static_cast<PcKey>(static_cast<int>(PcKey::F1) + t.final - 'A'), 0));
        return;
      }
      // Answers to questions asked and sequences with intermediates are no keys.
      if (t.prefix != 0 || !t.intermediates.empty()) return;
      if (auto k = CsiKey(t)) keys.push_back(*k);
      return;
    case Token::Kind::Ss3: {
      const KeyCode* k = Find(kSs3Finals, static_cast<uint8_t>(t.final));
      if (!k) k = Find(kLetterFinals, static_cast<uint8_t>(t.final));
      if (auto key = TableKey(k, ModsOf(t.number))) keys.push_back(*key);
      return;
    }
    case Token::Kind::String:
    case Token::Kind::Broken:
      return;
  }
}

void InputDecoder::Emit(const std::vector<pc::KeyEvent>& keys, std::vector<DecodedKey>& out) {
  for (const pc::KeyEvent& k : keys) {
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
      out.push_back(DecodedKey{Word(pc::key::kEnter), true});
    } else if (ch == 0x09) {
      out.push_back(DecodedKey{Word(pc::key::kTab), true});
    } else if (ch >= 0x20 && ch != 0x7F) {
      out.push_back(DecodedKey{k, true});
    }
  }
}

}  // namespace faces
