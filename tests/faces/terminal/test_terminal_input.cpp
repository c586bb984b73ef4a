#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "faces/terminal/input.h"
#include "pc/keys.h"

namespace {

using faces::DecodedKey;
using faces::InputDecoder;
namespace key = pc::key;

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
      {"\x1b\x1b[A\x1b\x1bOD", {key::kEsc, key::kUp, key::kEsc, key::kLeft}},  // a key right after ESC
      {"\x1b[Z", {key::kShiftTab}},
      // function keys
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {key::F(1), key::F(2), key::F(3), key::F(4)}},
      {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
       {key::F(1), key::F(5), key::F(6), key::F(10), key::kF11, key::kF12}},
      {"\x1b[[A\x1b[[E", {key::F(1), key::F(5)}},  // Linux console
      {"\x1b[[Fa\x1b[[@b", {0x1E61, 0x3062}},      // not one of its keys: dropped whole
      {"\x1b[11^\x1b[24$\x1b[3@\x1b[2^", {0x5E00, 0x8800, 0x9300, 0x9200}},  // rxvt's suffixes
      {"\x1b[9~\x1b[16~\x1b[22~\x1b[25~", {}},                               // gaps in the numbers
      {"\x1bOj\x1bOk\x1bOl\x1bOm\x1bOn\x1bOo\x1bOX\x1bOp\x1bOy\x1bOM",
       {0x092A, 0x0D2B, 0x332C, 0x0C2D, 0x342E, 0x352F, 0x0D3D, 0x0B30, 0x0A39, key::kEnter}},
      {"\x1bOa\x1bOb\x1b[b\x1b[c\x1b[d", {0x8D00, 0x9100, key::kDown, key::kRight, key::kLeft}},
      {"\x1bO5P\x1bO3Q\x1bOZ", {0x5E00, 0x6900}},
      {"\x1b[1;2P\x1b[1;5P\x1b[1;3P\x1b[24;5~", {0x5400, 0x5E00, 0x6800, 0x8A00}},
      // Alt with keys
      {"\x1b"
       "a\x1b"
       "1\x1b"
       "0\x1b\x7f",
       {0x1E00, 0x7800, 0x8100, 0x0E00}},
      // Alt with a shifted character is Alt with its key, as on the PC; Alt+Space is the terminal's
      {"\x1b!\x1b"
       "A\x1b_\x1b`\x1b \x1b\xc3\xa9",
       {0x7800, 0x1E00, 0x8200, 0x2900, 0x0082}},
      // a sequence's start alone, once its time is up: Alt with the letter; more than that: dropped
      {"\x1bO", {0x1800}},
      {"\x1b[", {0x1A00}},
      {"\x1bO5", {}},
      {"\x1b[1;", {}},
      {"\x1b\x1bO", {key::kEsc, 0x1800}},
      // ESC with a control byte: Ctrl+Alt+letter, Alt+ENTER, Alt+Tab, Alt+Backspace
      {"\x1b\x01\x1b\x1a\x1b\r\x1b\t\x1b\b", {0x1E00, 0x2C00, 0x1C00, 0xA500, 0x0E00}},
      // kitty / modifyOtherKeys forms
      {"\x1b[99;5u\x1b[27;5;99~\x1b[13u", {0x2E03, 0x2E03, key::kEnter}},
      {"\x1b[27u\x1b[27;3u\x1b[27;2u", {key::kEsc, 0x0100, key::kEsc}},
      {"\x1b[13;5u\x1b[13;3u\x1b[13;2u", {key::kCtrlEnter, 0x1C00, key::kEnter}},
      {"\x1b[9;2u\x1b[9;5u\x1b[9;3u", {key::kShiftTab, 0x9400, 0xA500}},
      {"\x1b[127u\x1b[127;5u\x1b[127;3u", {key::kBackspace, 0x0E7F, 0x0E00}},
      {"\x1b[97;69u\x1b[97:65;6u\x1b[97;131u", {0x1E01, 0x1E01, 0x1E00}},  // lock bits ignored
      // xterm's modifyOtherKeys at level 2 (Shift+a comes as the capital's code)
      {"\x1b[27;3;97~\x1b[27;2;97~\x1b[27;2;65~\x1b[27;3;49~", {0x1E00, 0x1E41, 0x1E41, 0x7800}},
      // Ctrl with a key: the PC's Ctrl word, none where the PC has none
      {"\x1b[27;5;50~\x1b[27;5;54~\x1b[27;5;45~\x1b[27;5;91~\x1b[27;5;32~\x1b[27;6;67~",
       {0x0300, 0x071E, 0x0C1F, 0x1A1B, 0x0300, 0x2E03}},
      {"\x1b[27;5;49~\x1b[27;5;63~\x1b[27;5;96~\x1b[27;5;233~", {0x0082}},
      {"\x1b[233u\x1b[8364u", {0x0082}},  // é, and € that code page 437 has not
      // kitty's keypad keys, and private numbers of keys a PC has not (F13, Begin, Caps Lock)
      {"\x1b[57399u\x1b[57408u\x1b[57409u\x1b[57414u\x1b[57415u",
       {0x0B30, 0x0A39, 0x342E, key::kEnter, 0x0D3D}},
      {"\x1b[57400u\x1b[57401u\x1b[57402u\x1b[57403u\x1b[57404u\x1b[57405u\x1b[57406u\x1b[57407u",
       {0x0231, 0x0332, 0x0433, 0x0534, 0x0635, 0x0736, 0x0837, 0x0938}},
      {"\x1b[57410u\x1b[57411u\x1b[57412u\x1b[57413u\x1b[57416u", {0x352F, 0x092A, 0x0C2D, 0x0D2B, 0x332C}},
      {"\x1b[57418u\x1b[57419u\x1b[57421u\x1b[57422u\x1b[57424u\x1b[57425u",
       {key::kRight, key::kUp, key::kPgUp, key::kPgDn, key::kEnd, key::kIns}},
      {"\x1b[57417u\x1b[57420;5u\x1b[57426;3u\x1b[57423u", {key::kLeft, 0x9100, 0xA300, key::kHome}},
      {"\x1b[57376u\x1b[57427u\x1b[57358u\x1b[1114112u", {}},
      {"\x1b[u\x1b[;5u\x1b[27;5;~\x1b[27;5~", {}},  // no code given: no key
      // UTF-8 characters that code page 437 has, and ones it has not
      {"é", {0x0082}},
      {"░▒▓█", {0x00B0, 0x00B1, 0x00B2, 0x00DB}},
      {"€x", {0x2D78}},
      {"\xc3x\xff\x80y", {0x2D78, 0x1579}},  // broken UTF-8 is dropped, the text around it stays
      {"\xc0\xaf", {}},                      // overlong
      // what a terminal answers to queries is not typing
      {"\x1b[?2026;2$y\x1b[?1;2c\x1b[12;40R", {}},
      {"\x1b[I\x1b[O\x1b[E", {}},
      {"\x1b[?1u\x1b[>4;2m\x1b[>4m\x1b[?4m\x1b[=5u", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.words) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(Decode(c.bytes, 1), c.words)
        << "one byte at a time: " << testing::PrintToString(std::string(c.bytes));
  }
  EXPECT_EQ(Decode(std::string("\0", 1)), std::vector<uint16_t>{0x0300});  // Ctrl+Space
}

TEST(TerminalInput, LoneEscWaitsTheEscDelayForTheRestOfASequence) {
  InputDecoder d;
  std::vector<DecodedKey> out;
  const uint64_t t0 = 5000000;
  const uint64_t delay = InputDecoder::kDefaultEscDelay;
  EXPECT_EQ(d.EscDelay(), delay);
  d.Feed("\x1b", t0, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(d.Deadline(), t0 + delay);
  d.Expire(t0 + delay - 1, out);
  EXPECT_TRUE(out.empty());
  d.Expire(t0 + delay, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].event.word, key::kEsc);
  EXPECT_EQ(d.Deadline(), 0u);

  // A Left arrow split on a slow link, 50 ms between ESC and the rest, is still a Left arrow.
  out.clear();
  d.Feed("\x1b", t0, out);
  d.Expire(t0 + pc::ClocksFromMs(50), out);
  d.Feed("[D", t0 + pc::ClocksFromMs(50), out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].event.word, key::kLeft);

  // A sequence that has begun waits longer, and completes when its tail comes.
  out.clear();
  d.Feed("\x1b[1;", t0, out);
  EXPECT_EQ(d.Deadline(), t0 + InputDecoder::kSequenceTimeout);
  d.Expire(t0 + delay, out);
  d.Feed("5C", t0 + delay + 1, out);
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

TEST(TerminalInput, EscDelayFromTheEnvironment) {
  struct Case {
    const char* value;
    std::optional<uint64_t> delay;  // none: the delay fits itself to the link
  };
  const Case cases[] = {
      {nullptr, {}},
      {"", {}},
      {"25", pc::ClocksFromMs(25)},
      {"0", 0},
      {"1000", pc::ClocksFromMs(1000)},
      {"10000", InputDecoder::kMaxEscDelay},
      {"10001", InputDecoder::kMaxEscDelay},
      {"99999999999999999999", InputDecoder::kMaxEscDelay},
      {"abc", {}},
      {"-5", {}},
      {"50ms", {}},
      {" 50", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InputDecoder::EscDelayFromEnvironment(c.value), c.delay) << (c.value ? c.value : "(unset)");
  // The documented figures: 100 ms before anything is measured, at most 10 s.
  EXPECT_EQ(InputDecoder().EscDelay(), InputDecoder::EscDelayFromEnvironment("100"));
  EXPECT_EQ(InputDecoder::EscDelayFromEnvironment("99999"), InputDecoder::EscDelayFromEnvironment("10000"));
  EXPECT_LT(InputDecoder::EscDelayFromEnvironment("9999"), InputDecoder::kMaxEscDelay);

  // A long delay stretches the wait for a begun sequence with it; a short one leaves it.
  InputDecoder d;
  std::vector<DecodedKey> out;
  d.SetEscDelay(pc::ClocksFromMs(1000));
  d.Feed("\x1b", 100, out);
  EXPECT_EQ(d.Deadline(), 100 + pc::ClocksFromMs(1000));
  d.Feed("[", 200, out);
  EXPECT_EQ(d.Deadline(), 200 + pc::ClocksFromMs(1000));
  d.Expire(200 + pc::ClocksFromMs(999), out);
  d.Feed("B", 300 + pc::ClocksFromMs(999), out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].event.word, key::kDown);
  d.SetEscDelay(0);
  d.Feed("\x1b[", 5000, out);
  EXPECT_EQ(d.Deadline(), 5000 + InputDecoder::kSequenceTimeout);
  d.Expire(5000 + InputDecoder::kSequenceTimeout, out);
  d.Feed("\x1b", 1000000, out);
  EXPECT_EQ(d.Deadline(), 1000000u);
}

// Key words of `bytes` arriving in one read in a terminal whose ESC key and Alt keys are sequences
// (kitty's disambiguating mode), before any timeout.
std::vector<uint16_t> DecodeUnambiguous(const std::string& bytes, bool escIsSequence, bool altIsSequence) {
  InputDecoder d;
  d.SetEscIsSequence(escIsSequence);
  d.SetAltIsSequence(altIsSequence);
  d.SetEscDelay(pc::ClocksFromMs(5000));
  std::vector<DecodedKey> out;
  d.Feed(bytes, 1000, out);
  std::vector<uint16_t> words;
  for (const DecodedKey& k : out) words.push_back(k.event.word);
  return words;
}

TEST(TerminalInput, UnambiguousEscNeedsNoTimeout) {
  // The ESC key comes at once, however long the delay for a lone ESC byte.
  EXPECT_EQ(DecodeUnambiguous("\x1b[27u", true, true), std::vector<uint16_t>{key::kEsc});
  // ESC with a character is ESC and the character where Alt would have been a sequence.
  const std::vector<uint16_t> escThenKeys = {key::kEsc, 0x1E61, key::kEsc, 0x0231, key::kEsc, 0x0082};
  EXPECT_EQ(DecodeUnambiguous("\x1b"
                              "a\x1b"
                              "1\x1b\xc3\xa9",
                              false, true),
            escThenKeys);
  EXPECT_EQ(DecodeUnambiguous("\x1b"
                              "a\x1b"
                              "1",
                              false, false),
            (std::vector<uint16_t>{0x1E00, 0x7800}));
  // Sequences stay sequences.
  EXPECT_EQ(DecodeUnambiguous("\x1b[D\x1bOA\x1b\x1b[A", false, true),
            (std::vector<uint16_t>{key::kLeft, key::kUp, key::kEsc, key::kUp}));

  // A lone ESC byte there is only the start of a sequence: it waits as long as any begun one, and
  // counts as the ESC key only when the terminal has plainly left the mode.
  InputDecoder d;
  d.SetEscIsSequence(true);
  d.SetEscDelay(InputDecoder::kDefaultEscDelay);  // as ESCDELAY=100: a split seen changes nothing
  std::vector<DecodedKey> out;
  d.Feed("\x1b", 1000, out);
  EXPECT_EQ(d.Deadline(), 1000 + InputDecoder::kSequenceTimeout);
  d.Expire(1000 + InputDecoder::kSequenceTimeout - 1, out);
  d.Feed("[D", 1000 + InputDecoder::kSequenceTimeout - 1, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].event.word, key::kLeft);
  d.Feed("\x1b", 5000000, out);
  d.Expire(5000000 + InputDecoder::kSequenceTimeout, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].event.word, key::kEsc);
}

TEST(TerminalInput, PastedTextIsTypedNeverObeyed) {
  InputDecoder d;
  std::vector<DecodedKey> out;
  // An ESC before a character inside the paste is no Alt: the ESC goes, the character stays.
  d.Feed(
      "\x1b[200~12\x1b[A\x1b\x03\tä\r\n3\n\x1b"
      "4\x1b[201~\x1b[A",
      1000, out);
  std::vector<DecodedKey> want = {
      {{pc::KeyEvent::Kind::Key, 0x0231}, true},      {{pc::KeyEvent::Kind::Key, 0x0332}, true},
      {{pc::KeyEvent::Kind::Key, key::kTab}, true},   {{pc::KeyEvent::Kind::Key, 0x0084}, true},
      {{pc::KeyEvent::Kind::Key, key::kEnter}, true}, {{pc::KeyEvent::Kind::Key, 0x0433}, true},
      {{pc::KeyEvent::Kind::Key, key::kEnter}, true}, {{pc::KeyEvent::Kind::Key, 0x0534}, true},
      {{pc::KeyEvent::Kind::Key, key::kUp}, false},
  };
  EXPECT_EQ(out, want);
  EXPECT_EQ(d.Deadline(), 0u);
}

}  // namespace
