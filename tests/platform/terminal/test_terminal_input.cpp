#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/keys.h"
#include "platform/terminal/input.h"

namespace {

using platform::DecodedKey;
using platform::InputDecoder;
namespace key = platform::key;

// Feeds `bytes` in one read, lets every timeout run out, and returns the key words.
std::vector<uint16_t> Decode(const std::string& bytes, size_t chunk = 0) {
  InputDecoder d;
  std::vector<DecodedKey> out;
  uint64_t t = 1000;
  if (chunk == 0) {
    d.Feed(bytes, t, out);
  } else {
    for (size_t i = 0; i < bytes.size(); i += chunk) d.Feed(bytes.substr(i, chunk), t += 10, out);
  }
  d.Expire(t + InputDecoder::kSequenceTimeout, out);
  std::vector<uint16_t> words;
  for (const DecodedKey& k : out) words.push_back(k.event.word);
  return words;
}

struct Case {
  const char* bytes;
  std::vector<uint16_t> words;
};

TEST(TerminalInput, SequencesBecomeBiosKeyWords) {
  const Case cases[] = {
      // characters and control keys
      {"a", {0x1E61}},
      {"A1 ", {0x1E41, 0x0231, 0x3920}},
      {"\r", {key::kEnter}},
      {"\n", {key::kCtrlEnter}},
      {"\t", {key::kTab}},
      {"\x7f", {key::kBackspace}},
      {"\b", {key::kBackspace}},
      {"\x03", {0x2E03}},  // Ctrl+C is a key
      {"\x02\x06\x0b\x0e\x05\x15\x12\x14", {0x3002, 0x2106, 0x250B, 0x310E, 0x1205, 0x1615, 0x1312, 0x1414}},
      {"\x1c\x1d", {0x2B1C, 0x1B1D}},
      // cursor and editing keys: xterm / VTE normal and application mode, tmux, Linux, rxvt
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {key::kUp, key::kDown, key::kRight, key::kLeft}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", {key::kUp, key::kDown, key::kRight, key::kLeft}},
      {"\x1b[H\x1b[F\x1bOH\x1bOF", {key::kHome, key::kEnd, key::kHome, key::kEnd}},
      {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {key::kHome, key::kEnd, key::kHome, key::kEnd}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {key::kIns, key::kDel, key::kPgUp, key::kPgDn}},
      {"\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F",
       {key::kCtrlLeft, key::kCtrlRight, key::kCtrlHome, key::kCtrlEnd}},
      {"\x1b[1;5A\x1b[1;5B", {0x8D00, 0x9100}},
      {"\x1b[5;5~\x1b[6;5~\x1b[3;5~", {key::kCtrlPgUp, key::kCtrlPgDn, 0x9300}},
      {"\x1b[1;3A\x1b[1;2A\x1b[1;3D", {0x9800, key::kUp, 0x9B00}},
      {"\x1bOd\x1bOc\x1b[7^\x1b[8^", {key::kCtrlLeft, key::kCtrlRight, key::kCtrlHome, key::kCtrlEnd}},
      {"\x1b[a\x1b[2$", {key::kUp, key::kIns}},
      {"\x1b\x1b[A", {0x9800}},  // rxvt Alt+Up
      {"\x1b[Z", {key::kShiftTab}},
      // function keys
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {key::F(1), key::F(2), key::F(3), key::F(4)}},
      {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
       {key::F(1), key::F(5), key::F(6), key::F(10), key::kF11, key::kF12}},
      {"\x1b[[A\x1b[[E", {key::F(1), key::F(5)}},  // Linux console
      {"\x1b[1;2P\x1b[1;5P\x1b[1;3P\x1b[24;5~", {0x5400, 0x5E00, 0x6800, 0x8A00}},
      // Alt with keys
      {"\x1b"
       "a\x1b"
       "1\x1b"
       "0\x1b\x7f",
       {0x1E00, 0x7800, 0x8100, 0x0E00}},
      // kitty / modifyOtherKeys forms
      {"\x1b[99;5u\x1b[27;5;99~\x1b[13u", {0x2E03, 0x2E03, key::kEnter}},
      // UTF-8 characters that code page 437 has, and ones it has not
      {"é", {0x0082}},
      {"░▒▓█", {0x00B0, 0x00B1, 0x00B2, 0x00DB}},
      {"€x", {0x2D78}},
      {"\xc3x\xff\x80y", {0x2D78, 0x1579}},  // broken UTF-8 is dropped, the text around it stays
      {"\xc0\xaf", {}},                      // overlong
      // what a terminal answers to queries is not typing
      {"\x1b[?2026;2$y\x1b[?1;2c\x1b[12;40R", {}},
      {"\x1b[I\x1b[O\x1b[E", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.words) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(Decode(c.bytes, 1), c.words)
        << "one byte at a time: " << testing::PrintToString(std::string(c.bytes));
  }
  EXPECT_EQ(Decode(std::string("\0", 1)), std::vector<uint16_t>{0x0300});  // Ctrl+Space
}

TEST(TerminalInput, LoneEscWaitsBrieflyForTheRestOfASequence) {
  InputDecoder d;
  std::vector<DecodedKey> out;
  const uint64_t t0 = 5000000;
  d.Feed("\x1b", t0, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(d.Deadline(), t0 + InputDecoder::kEscTimeout);
  d.Expire(t0 + InputDecoder::kEscTimeout - 1, out);
  EXPECT_TRUE(out.empty());
  d.Expire(t0 + InputDecoder::kEscTimeout, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].event.word, key::kEsc);
  EXPECT_EQ(d.Deadline(), 0u);

  // A sequence that has begun waits longer, and completes when its tail comes.
  out.clear();
  d.Feed("\x1b[1;", t0, out);
  EXPECT_EQ(d.Deadline(), t0 + InputDecoder::kSequenceTimeout);
  d.Expire(t0 + InputDecoder::kEscTimeout, out);
  d.Feed("5C", t0 + InputDecoder::kEscTimeout + 1, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].event.word, key::kCtrlRight);

  // One that never ends is dropped whole; what follows is read normally.
  out.clear();
  d.Feed("\x1b[1;", t0, out);
  d.Expire(t0 + InputDecoder::kSequenceTimeout, out);
  d.Feed("C", t0 + InputDecoder::kSequenceTimeout + 1, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].event.word, 0x2E43);

  // ESC then ESC: the first is a key at once, the second waits.
  out.clear();
  d.Feed("\x1b\x1bx", t0, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].event.word, key::kEsc);
  EXPECT_EQ(out[1].event.word, 0x2D00);  // Alt+X
}

TEST(TerminalInput, PastedTextIsTypedNeverObeyed) {
  InputDecoder d;
  std::vector<DecodedKey> out;
  d.Feed("\x1b[200~12\x1b[A\x1b\x03\tä\r\n3\n\x1b[201~\x1b[A", 1000, out);
  std::vector<DecodedKey> want = {
      {{platform::KeyEvent::Kind::Key, 0x0231}, true},
      {{platform::KeyEvent::Kind::Key, 0x0332}, true},
      {{platform::KeyEvent::Kind::Key, key::kTab}, true},
      {{platform::KeyEvent::Kind::Key, 0x0084}, true},
      {{platform::KeyEvent::Kind::Key, key::kEnter}, true},
      {{platform::KeyEvent::Kind::Key, 0x0433}, true},
      {{platform::KeyEvent::Kind::Key, key::kEnter}, true},
      {{platform::KeyEvent::Kind::Key, key::kUp}, false},
  };
  EXPECT_EQ(out, want);
  EXPECT_EQ(d.Deadline(), 0u);
}

TEST(TerminalInput, SynchronizedOutputAnswer) {
  struct Reply {
    const char* bytes;
    std::optional<bool> sync;
  };
  const Reply replies[] = {{"", std::nullopt},
                           {"\x1b[?2026;1$y", true},
                           {"\x1b[?2026;2$y", true},
                           {"\x1b[?2026;0$y", false},
                           {"\x1b[?2026;4$y", false}};
  for (const Reply& r : replies) {
    InputDecoder d;
    std::vector<DecodedKey> out;
    d.Feed(r.bytes, 1, out);
    EXPECT_EQ(d.SyncOutput(), r.sync) << testing::PrintToString(std::string(r.bytes));
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace
