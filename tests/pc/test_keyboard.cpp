// The PC keyboard's table and the key feeder every face hands its host's keys to.
#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <vector>

#include "pc/headless.h"
#include "pc/keys.h"
#include "pc/machine.h"

namespace {

using pc::Event;
using pc::HeadlessMachine;
using pc::KeyEvent;
using pc::key::KeyWord;
using pc::key::Level;
using pc::key::PcKey;

// A row of every kind of key, with the words an enhanced BIOS stores for it.
TEST(PcKeyboard, TheWordsOfEachKindOfKey) {
  struct Case {
    PcKey key;
    uint16_t normal, shift, ctrl, alt;
  };
  const Case cases[] = {
      {PcKey::Esc, 0x011B, 0x011B, 0x011B, 0x0100},
      {PcKey::Digit1, 0x0231, 0x0221, 0, 0x7800},
      {PcKey::Digit2, 0x0332, 0x0340, 0x0300, 0x7900},
      {PcKey::Digit6, 0x0736, 0x075E, 0x071E, 0x7D00},
      {PcKey::Digit0, 0x0B30, 0x0B29, 0, 0x8100},
      {PcKey::Minus, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
      {PcKey::Equals, 0x0D3D, 0x0D2B, 0, 0x8300},
      {PcKey::Backspace, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
      {PcKey::Tab, 0x0F09, 0x0F00, 0x9400, 0xA500},
      {PcKey::Q, 0x1071, 0x1051, 0x1011, 0x1000},
      {PcKey::LeftBracket, 0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},
      {PcKey::RightBracket, 0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},
      {PcKey::Enter, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
      {PcKey::A, 0x1E61, 0x1E41, 0x1E01, 0x1E00},
      {PcKey::L, 0x266C, 0x264C, 0x260C, 0x2600},
      {PcKey::Semicolon, 0x273B, 0x273A, 0, 0x2700},
      {PcKey::Quote, 0x2827, 0x2822, 0, 0x2800},
      {PcKey::Backquote, 0x2960, 0x297E, 0, 0x2900},
      {PcKey::Backslash, 0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},
      {PcKey::Z, 0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},
      {PcKey::M, 0x326D, 0x324D, 0x320D, 0x3200},
      {PcKey::Slash, 0x352F, 0x353F, 0, 0x3500},
      {PcKey::Space, 0x3920, 0x3920, 0x3920, 0x3920},
      {PcKey::Intl102, 0x565C, 0x567C, 0, 0x5600},
      {PcKey::F1, 0x3B00, 0x5400, 0x5E00, 0x6800},
      {PcKey::F10, 0x4400, 0x5D00, 0x6700, 0x7100},
      {PcKey::F11, 0x8500, 0x8700, 0x8900, 0x8B00},
      {PcKey::F12, 0x8600, 0x8800, 0x8A00, 0x8C00},
      {PcKey::Insert, 0x52E0, 0x52E0, 0x92E0, 0xA200},
      {PcKey::Delete, 0x53E0, 0x53E0, 0x93E0, 0xA300},
      {PcKey::Home, 0x47E0, 0x47E0, 0x77E0, 0x9700},
      {PcKey::End, 0x4FE0, 0x4FE0, 0x75E0, 0x9F00},
      {PcKey::PageUp, 0x49E0, 0x49E0, 0x84E0, 0x9900},
      {PcKey::PageDown, 0x51E0, 0x51E0, 0x76E0, 0xA100},
      {PcKey::Up, 0x48E0, 0x48E0, 0x8DE0, 0x9800},
      {PcKey::Down, 0x50E0, 0x50E0, 0x91E0, 0xA000},
      {PcKey::Left, 0x4BE0, 0x4BE0, 0x73E0, 0x9B00},
      {PcKey::Right, 0x4DE0, 0x4DE0, 0x74E0, 0x9D00},
      {PcKey::Keypad7, 0x4700, 0x4737, 0x7700, 0},
      {PcKey::Keypad8, 0x4800, 0x4838, 0x8D00, 0},
      {PcKey::Keypad5, 0x4C00, 0x4C35, 0x8F00, 0},
      {PcKey::Keypad3, 0x5100, 0x5133, 0x7600, 0},
      {PcKey::Keypad0, 0x5200, 0x5230, 0x9200, 0},
      {PcKey::KeypadPeriod, 0x5300, 0x532E, 0x9300, 0},
      {PcKey::KeypadDivide, 0xE02F, 0xE02F, 0x9500, 0xA400},
      {PcKey::KeypadMultiply, 0x372A, 0x372A, 0x9600, 0x3700},
      {PcKey::KeypadMinus, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
      {PcKey::KeypadPlus, 0x4E2B, 0x4E2B, 0x9000, 0x4E00},
      {PcKey::KeypadEnter, 0xE00D, 0xE00D, 0xE00A, 0xA600},
  };
  for (const Case& c : cases) {
    const int at = static_cast<int>(c.key);
    EXPECT_EQ(KeyWord(c.key, Level::Normal), c.normal) << "key " << at;
    EXPECT_EQ(KeyWord(c.key, Level::Shift), c.shift) << "key " << at;
    EXPECT_EQ(KeyWord(c.key, Level::Ctrl), c.ctrl) << "key " << at;
    EXPECT_EQ(KeyWord(c.key, Level::Alt), c.alt) << "key " << at;
  }
}

// Every key has its own scan code and its own word alone; the keypad's digit keys share their
// scan codes with the grey block, which they differ from by the character byte.
TEST(PcKeyboard, EveryKeyIsItsOwn) {
  std::set<uint16_t> words;
  for (const auto& k : pc::key::kPcKeyboard)
    EXPECT_TRUE(words.insert(k.normal).second) << std::hex << k.normal;
  for (int n = 1; n <= 12; ++n) {
    const auto f = static_cast<PcKey>(static_cast<int>(PcKey::F1) + n - 1);
    EXPECT_EQ(KeyWord(f, Level::Normal), pc::key::F(n)) << "F" << n;
  }
  EXPECT_EQ(KeyWord(PcKey::F1, Level::Normal), pc::key::kF1);
  EXPECT_EQ(KeyWord(PcKey::F11, Level::Normal), pc::key::kF11);
  EXPECT_EQ(KeyWord(PcKey::F12, Level::Normal), pc::key::kF12);
  // The key names the program reads keep their words.
  struct Named {
    PcKey key;
    Level level;
    uint16_t word;
  };
  const Named named[] = {
      {PcKey::Enter, Level::Normal, pc::key::kEnter},
      {PcKey::Esc, Level::Normal, pc::key::kEsc},
      {PcKey::Backspace, Level::Normal, pc::key::kBackspace},
      {PcKey::Tab, Level::Normal, pc::key::kTab},
      {PcKey::Tab, Level::Shift, pc::key::kShiftTab},
      {PcKey::Enter, Level::Ctrl, pc::key::kCtrlEnter},
      {PcKey::Keypad8, Level::Normal, pc::key::kUp},
      {PcKey::Keypad2, Level::Normal, pc::key::kDown},
      {PcKey::Keypad4, Level::Normal, pc::key::kLeft},
      {PcKey::Keypad6, Level::Normal, pc::key::kRight},
      {PcKey::Keypad7, Level::Normal, pc::key::kHome},
      {PcKey::Keypad1, Level::Normal, pc::key::kEnd},
      {PcKey::Keypad9, Level::Normal, pc::key::kPgUp},
      {PcKey::Keypad3, Level::Normal, pc::key::kPgDn},
      {PcKey::Keypad0, Level::Normal, pc::key::kIns},
      {PcKey::KeypadPeriod, Level::Normal, pc::key::kDel},
      {PcKey::Keypad4, Level::Ctrl, pc::key::kCtrlLeft},
      {PcKey::Keypad6, Level::Ctrl, pc::key::kCtrlRight},
      {PcKey::Keypad1, Level::Ctrl, pc::key::kCtrlEnd},
      {PcKey::Keypad7, Level::Ctrl, pc::key::kCtrlHome},
      {PcKey::Keypad9, Level::Ctrl, pc::key::kCtrlPgUp},
      {PcKey::Keypad3, Level::Ctrl, pc::key::kCtrlPgDn},
  };
  for (const Named& n : named) EXPECT_EQ(KeyWord(n.key, n.level), n.word) << std::hex << n.word;
}

TEST(PcKeyboard, LevelsAndTheGreyBlockWithoutE0) {
  EXPECT_EQ(pc::key::LevelOf(false, false, false), Level::Normal);
  EXPECT_EQ(pc::key::LevelOf(true, false, false), Level::Shift);
  EXPECT_EQ(pc::key::LevelOf(true, true, false), Level::Ctrl);
  EXPECT_EQ(pc::key::LevelOf(false, true, true), Level::Alt) << "Alt before Ctrl, as the BIOS";
  EXPECT_EQ(pc::key::LevelOf(true, false, true), Level::Alt);

  for (const PcKey k : {PcKey::Up, PcKey::Insert, PcKey::PageDown}) {
    EXPECT_EQ(pc::key::WithoutE0(KeyWord(k, Level::Normal)), KeyWord(k, Level::Normal) & 0xFF00);
    EXPECT_EQ(pc::key::WithoutE0(KeyWord(k, Level::Ctrl)), KeyWord(k, Level::Ctrl) & 0xFF00);
    EXPECT_EQ(pc::key::WithoutE0(KeyWord(k, Level::Alt)), KeyWord(k, Level::Alt));
  }
  EXPECT_EQ(pc::key::WithoutE0(0x48E0), 0x4800);
  EXPECT_EQ(pc::key::WithoutE0(0x8DE0), 0x8D00);
  EXPECT_EQ(pc::key::WithoutE0(0xE00D), 0xE00D) << "keypad Enter keeps its E0h scan code";
  EXPECT_EQ(pc::key::WithoutE0(0xE02F), 0xE02F);
  EXPECT_EQ(pc::key::WithoutE0(0x00E0), 0x00E0) << "a typed E0h character (Alt+224)";
  EXPECT_EQ(pc::key::WithoutE0(0x01E0), 0x0100);
  EXPECT_EQ(pc::key::WithoutE0(0xFFE0), 0xFF00);
  EXPECT_EQ(pc::key::WithoutE0(0x1E61), 0x1E61);
  // A word without a character of its own: a zero character, or E0h with any scan code.
  for (const uint16_t word : {0x4800, 0x0000, 0x48E0, 0x01E0, 0xFFE0})
    EXPECT_TRUE(pc::key::IsExtendedKey(word)) << std::hex << word;
  for (const uint16_t word : {0x00E0, 0x1E61, 0x0101, 0xE00D})
    EXPECT_FALSE(pc::key::IsExtendedKey(word)) << std::hex << word;
  EXPECT_EQ(pc::key::ScanCodeOf(PcKey::Up), 0x48);
  EXPECT_EQ(pc::key::ScanCodeOf(PcKey::Keypad8), 0x48);
  EXPECT_EQ(pc::key::ScanCodeOf(PcKey::Intl102), 0x56);
}

// The US keyboard's rows as a typist reads them: which key types each printable character.
TEST(PcKeyboard, ScanCodeOfEveryCharacter) {
  struct Row {
    uint8_t firstScan;
    std::string_view normal, shifted;
  };
  const Row rows[] = {{0x02, "1234567890-=", "!@#$%^&*()_+"},
                      {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
                      {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
                      {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
                      {0x39, " ", " "}};
  uint8_t want[256] = {};
  for (const Row& r : rows) {
    for (size_t i = 0; i < r.normal.size(); ++i) {
      want[static_cast<uint8_t>(r.normal[i])] = static_cast<uint8_t>(r.firstScan + i);
      want[static_cast<uint8_t>(r.shifted[i])] = static_cast<uint8_t>(r.firstScan + i);
    }
  }
  for (int ch = 0; ch < 256; ++ch)
    EXPECT_EQ(pc::key::ScanCodeForChar(static_cast<uint8_t>(ch)), want[ch]) << "character " << ch;
  // Typed characters as key words: control codes 1-26 are Ctrl with their letter, the others
  // named below have keys of their own, the rest the scan code of the key that types them.
  for (int ch = 0; ch < 256; ++ch) {
    uint16_t word = static_cast<uint16_t>(want[ch] << 8 | ch);
    if (ch >= 1 && ch <= 26) word = static_cast<uint16_t>(want['a' + ch - 1] << 8 | ch);
    const std::pair<int, uint16_t> own[] = {{8, 0x0E08},  {9, 0x0F09},  {10, 0x1C0A},
                                            {13, 0x1C0D}, {27, 0x011B}, {28, 0x2B1C},
                                            {29, 0x1B1D}, {30, 0x071E}, {31, 0x0C1F}};
    for (const auto& [c, w] : own)
      if (c == ch) word = w;
    EXPECT_EQ(pc::KeyWordForChar(static_cast<uint8_t>(ch)), word) << "character " << ch;
  }
  EXPECT_EQ(pc::KeyWordForChar('a'), 0x1E61);
  EXPECT_EQ(pc::KeyWordForChar('*'), 0x092A) << "the digit row's, not the keypad's";
  EXPECT_EQ(pc::KeyWordForChar(3), 0x2E03);
  EXPECT_EQ(pc::KeyWordForChar(0x82), 0x0082);
}

// A face: it types what its host reports, whenever it likes.
using Face = HeadlessMachine;

KeyEvent Key(uint16_t w) {
  return KeyEvent{KeyEvent::Kind::Key, w};
}

std::vector<uint32_t> Delivered(const HeadlessMachine& m) {
  std::vector<uint32_t> words;
  for (const Event& e : m.Events(Event::Kind::KeyDelivered)) words.push_back(e.value);
  return words;
}

// A paste of 40 keys into a program that reads three per tick: the buffer takes what it has room
// for, the rest waits, and every key arrives in order; a modifier waits its turn behind them.
TEST(KeyFeeder, LosesNoKeyHoweverMuchIsTypedAhead) {
  Face m;
  pc::MachineScope s(m.Pc());
  std::vector<uint32_t> typed;
  for (uint16_t i = 0; i < 40; ++i) {
    typed.push_back(0x1E61 + i);
    m.Pc().Type(Key(static_cast<uint16_t>(0x1E61 + i)));
    if (i == 19) {
      m.Pc().Type(KeyEvent{KeyEvent::Kind::Modifier, 0});
      typed.push_back(0);
    }
  }
  EXPECT_EQ(m.Pc().KeysHeld(), 41u);
  std::vector<uint32_t> read;
  size_t mostHeld = 0;
  for (int tick = 0; tick < 40 && read.size() < 40; ++tick) {
    m.Pc().Wait(pc::kTickClocks);
    EXPECT_LE(m.Pc().KeyRoom(), 15);
    mostHeld = std::max(mostHeld, m.Pc().KeysHeld());
    for (int k = 0; k < 3; ++k)
      if (auto w = m.Pc().TakeKey()) read.push_back(*w);
  }
  std::vector<uint32_t> keysOnly;
  for (uint32_t w : typed)
    if (w) keysOnly.push_back(w);
  EXPECT_EQ(read, keysOnly);
  EXPECT_EQ(Delivered(m), typed) << "the modifier went through INT 09h in its place";
  EXPECT_EQ(m.Pc().KeysHeld(), 0u);
  EXPECT_EQ(mostHeld, 41u - 15u) << "the buffer took 15 at the first wait";
}

// A key typed goes through INT 09h at the next wait, at once; one the buffer has no room for goes
// the moment the program has taken a key.
TEST(KeyFeeder, HandsOverAsSoonAsTheBufferHasRoom) {
  Face m;
  pc::MachineScope s(m.Pc());
  m.Pc().Wait(1000);
  m.Pc().Type(Key(0x1E61));
  m.Pc().Idle(5000);
  ASSERT_EQ(m.Events(Event::Kind::KeyDelivered).size(), 1u);
  EXPECT_EQ(m.Events(Event::Kind::KeyDelivered)[0].clock, 1000u) << "no waiting for a key that fits";
  EXPECT_EQ(m.Pc().Clock(), 1000u) << "the wait ended with the key";

  for (uint16_t i = 0; i < 15; ++i) m.Pc().Type(Key(0x3062));
  EXPECT_TRUE(m.Pc().FeedKeys());
  EXPECT_EQ(m.Pc().KeysHeld(), 1u) << "14 more fit";
  EXPECT_FALSE(m.Pc().FeedKeys()) << "nothing fits";
  m.Pc().Wait(2000);
  EXPECT_EQ(m.Pc().KeysHeld(), 1u);
  EXPECT_EQ(m.Pc().TakeKey(), 0x1E61);
  const uint64_t taken = m.Pc().Clock();
  m.Pc().Idle(taken + 5000);
  EXPECT_EQ(m.Pc().KeysHeld(), 0u);
  EXPECT_EQ(m.Events(Event::Kind::KeyDelivered).back().clock, taken);
  int inBuffer = 0;
  while (m.Pc().TakeKey()) ++inBuffer;
  EXPECT_EQ(inBuffer, 15);
  EXPECT_FALSE(m.Pc().FeedKeys()) << "nothing held";
}

// The run a key came in goes with it through INT 09h into the buffer, and the feeder says whether
// more of it is still on its way; a word a program wrote into the buffer itself is in no run.
TEST(KeyFeeder, AKeysRunGoesWithItIntoTheBuffer) {
  Face m;
  pc::MachineScope s(m.Pc());
  m.Pc().Type(KeyEvent{KeyEvent::Kind::Key, 0x1E61, 0});
  for (uint16_t i = 0; i < 16; ++i) m.Pc().Type(KeyEvent{KeyEvent::Kind::Key, 0x3062, 7});
  EXPECT_TRUE(m.Pc().RunHeld(7));
  EXPECT_FALSE(m.Pc().RunHeld(0));
  m.Pc().Idle(1000);
  EXPECT_EQ(m.Pc().KeyRun(), 0u);
  m.Pc().TakeKey();
  EXPECT_EQ(m.Pc().KeyRun(), 7u);
  EXPECT_TRUE(m.Pc().RunHeld(7)) << "two of the run are still held";
  while (m.Pc().TakeKey()) {
  }
  m.Pc().Idle(m.Pc().Clock() + 1000);
  EXPECT_FALSE(m.Pc().RunHeld(7));
  EXPECT_EQ(m.Pc().KeyRun(), 7u);
  // The program overwrites the word at the head: it is its own, in no run.
  const uint16_t head = m.Pc().PeekWord(0x41A);
  m.Pc().PokeWord(0x400 + head, 0x2064);
  EXPECT_EQ(m.Pc().PeekKey(), 0x2064);
  EXPECT_EQ(m.Pc().KeyRun(), 0u);
  m.Pc().TakeKey();
  EXPECT_EQ(m.Pc().KeyRun(), 7u);
  m.Pc().TakeKey();
  EXPECT_EQ(m.Pc().KeyRun(), 0u) << "the buffer is empty";
}

}  // namespace
