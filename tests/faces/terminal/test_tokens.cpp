#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "faces/terminal/tokens.h"

namespace {

using faces::SequenceTokenizer;
using faces::Token;
using Kind = Token::Kind;

constexpr uint64_t kEscDelay = 100;
constexpr uint64_t kTimeout = 300;

// A token in a few characters: its kind and what it holds.
std::string Describe(const Token& t) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(t.code));
  std::string params;
  for (size_t i = 0; i < t.params.size(); ++i) {
    if (i) params += ';';
    if (t.params[i] >= 0) params += std::to_string(t.params[i]);
  }
  switch (t.kind) {
    case Kind::Text:
      return std::string("text ") + hex;
    case Kind::Control:
      return std::string("ctl ") + hex;
    case Kind::Csi:
      return "csi " + (t.prefix ? std::string(1, t.prefix) : "") + params + std::string(t.intermediates) +
             t.final;
    case Kind::Ss3:
      return "ss3 " + (t.number >= 0 ? std::to_string(t.number) : "") + t.final;
    case Kind::String:
      return std::string("str ") + t.final;
    case Kind::Esc:
      return "esc";
    case Kind::Meta:
      return std::string("meta ") + static_cast<char>(t.code);
    case Kind::Paste:
      return t.pasteStart ? "paste start" : "paste end";
    case Kind::Broken:
      return "broken " + std::to_string(t.bytes.size());
  }
  return "?";
}

// The tokens of `reads` (each one read), then, with `force`, of what waits once its time is up.
// Every byte is in exactly one token, in order.
std::vector<std::string> Tokens(const std::vector<std::string>& reads, bool force, bool escPrefix = true) {
  SequenceTokenizer tokens;
  tokens.SetTimes(kEscDelay, kTimeout);
  tokens.SetEscPrefix(escPrefix);
  std::vector<std::string> out;
  std::string all, taken;
  Token t;
  for (const std::string& r : reads) {
    all += r;
    tokens.Append(r, 1);
    while (tokens.Next(false, t)) {
      out.push_back(Describe(t));
      taken += t.bytes;
    }
  }
  if (force) {
    while (tokens.Next(true, t)) {
      out.push_back(Describe(t));
      taken += t.bytes;
    }
    EXPECT_FALSE(tokens.Waiting());
    EXPECT_EQ(taken, all);
  } else {
    EXPECT_EQ(all.substr(0, taken.size()), taken);
  }
  return out;
}

using List = std::vector<std::string>;

struct Case {
  std::string bytes;
  List whole;   // its tokens as they come
  List forced;  // and those of what is left once its time is up
};

const std::string kLongCsi = "\x1b[" + std::string(70, '1') + "A";
// The longest sequence there can be, and one byte more.
const std::string kLongestCsi = "\x1b[" + std::string(62, '1') + "~";
const std::string kCsiTooLong = "\x1b[" + std::string(63, '1') + "~";

const Case kCases[] = {
    {"a~", {"text 61", "text 7e"}, {}},
    {"\xc3\xa9\xe2\x94\x80", {"text e9", "text 2500"}, {}},
    {"\r\x01\x7f", {"ctl d", "ctl 1", "ctl 7f"}, {}},
    {"\x1b[A\x1b[1;5A\x1b[3~", {"csi A", "csi 1;5A", "csi 3~"}, {}},
    {"\x1b[?2026;2$y\x1b[>4;1m\x1b[?u", {"csi ?2026;2$y", "csi >4;1m", "csi ?u"}, {}},
    // empty parameters; kitty's sub-parameters keep their first
    {"\x1b[;5u\x1b[97:65;2u", {"csi ;5u", "csi 97;2u"}, {}},
    {"\x1b[2$\x1b[[B", {"csi 2$", "csi [B"}, {}},
    {"\x1bOP\x1bO5Q\x1bOj", {"ss3 P", "ss3 5Q", "ss3 j"}, {}},
    // ESC before a sequence: ESC, then the key
    {"\x1b\x1b[A\x1b\x1bOP\x1b\x1b[27;5;99~", {"esc", "csi A", "esc", "ss3 P", "esc", "csi 27;5;99~"}, {}},
    {"\x1b]11;rgb:0/0/0\x07\x1bP1$r0m\x1b\\\x1b_Gi=1;OK\x1b\\", {"str ]", "str P", "str _"}, {}},
    {"\x1b[200~a\x1b[201~", {"paste start", "text 61", "paste end"}, {}},
    {"\x1bx\x1b\x1b"
     "b",
     {"meta x", "esc", "meta b"},
     {}},
    // broken off: by a control byte (which stands alone), a broken UTF-8 sequence, a stray byte
    {"\x1b[1\x03", {"broken 3", "ctl 3"}, {}},
    {"\x1b]0;x\ry", {"meta ]", "text 30", "text 3b", "text 78", "ctl d", "text 79"}, {}},
    {"\xc3"
     "a\xff\x1b\xc3\xa9",
     {"broken 1", "text 61", "broken 1", "broken 1", "text e9"},
     {}},
    // too long to be a sequence: cut where it is cut however the reads were split
    {kLongCsi,
     {"broken 64", "text 31", "text 31", "text 31", "text 31", "text 31", "text 31", "text 31", "text 31",
      "text 41"},
     {}},
    {kLongestCsi, {"csi 16777215~"}, {}},
    {kCsiTooLong, {"broken 64", "text 31", "text 7e"}, {}},
    // cut short, and settled once its time is up
    {"\x1b", {}, {"esc"}},
    {"\x1b\x1b", {"esc"}, {"esc"}},
    {"\x1b[", {}, {"meta ["}},
    {"\x1bO", {}, {"meta O"}},
    {"\x1b]", {}, {"meta ]"}},
    {"\x1b[12;", {}, {"broken 5"}},
    {"\x1bO12", {}, {"broken 4"}},
    {"\x1b[[", {}, {"broken 3"}},
    {"\xe2\x94", {}, {"broken 2"}},
    {"\x1b]11;rgb:0\x1b",
     {},
     {"meta ]", "text 31", "text 31", "text 3b", "text 72", "text 67", "text 62", "text 3a", "text 30",
      "esc"}},
    {"\x1bP", {}, {"meta P"}},
};

TEST(SequenceTokenizer, EveryKindOfTokenHoweverTheReadsAreSplit) {
  for (const Case& c : kCases) {
    const std::string shown = testing::PrintToString(c.bytes);
    List all = c.whole;
    all.insert(all.end(), c.forced.begin(), c.forced.end());
    EXPECT_EQ(Tokens({c.bytes}, false), c.whole) << shown;
    EXPECT_EQ(Tokens({c.bytes}, true), all) << shown;
    // Split in two at every byte, and a byte at a time: a parameter or a sequence that runs to the
    // end of a read waits for the next one.
    for (size_t at = 1; at < c.bytes.size(); ++at)
      EXPECT_EQ(Tokens({c.bytes.substr(0, at), c.bytes.substr(at)}, true), all)
          << shown << " split at " << at;
    List bytes;
    for (const char b : c.bytes) bytes.emplace_back(1, b);
    EXPECT_EQ(Tokens(bytes, true), all) << shown << " a byte at a time";
  }
}

TEST(SequenceTokenizer, WithoutTheEscPrefixEscAndACharacterAreTwo) {
  EXPECT_EQ(Tokens({"\x1bx\x1b\xc3\xa9"}, true, false), (List{"esc", "text 78", "esc", "text e9"}));
  // Sequences stay sequences.
  EXPECT_EQ(Tokens({"\x1b[A\x1b]0;t\x07"}, true, false), (List{"csi A", "str ]"}));
}

TEST(SequenceTokenizer, TooManyParametersKeepTheFirst) {
  std::string bytes = "\x1b[";
  for (int i = 1; i <= 20; ++i) bytes += std::to_string(i) + ";";
  bytes += "99u";
  SequenceTokenizer tokens;
  tokens.Append(bytes, 1);
  Token t;
  ASSERT_TRUE(tokens.Next(false, t));
  EXPECT_EQ(t.kind, Kind::Csi);
  EXPECT_EQ(t.final, 'u');
  EXPECT_EQ(t.bytes, bytes);
  ASSERT_EQ(t.params.size(), SequenceTokenizer::kMaxParams);
  EXPECT_EQ(t.Param(0, 0), 1);
  EXPECT_EQ(t.Param(15, 0), 16);
  EXPECT_EQ(t.Param(16, -7), -7);
  EXPECT_FALSE(tokens.Next(true, t));
}

TEST(SequenceTokenizer, WhenWhatWaitsIsSettled) {
  struct Case {
    const char* bytes;
    bool escIsSequence;
    uint64_t deadline;  // after the last byte at 1000
  };
  const Case cases[] = {
      {"", false, 0},
      {"a", false, 0},
      {"\x1b", false, kEscDelay},
      {"\x1b\x1b", false, kEscDelay},
      {"\x1b]", false, kEscDelay},  // perhaps Alt+]
      {"\x1bP", false, kEscDelay},
      {"\x1b_", false, kEscDelay},
      {"\x1b[", false, kTimeout},
      {"\x1b[1;", false, kTimeout},
      {"\x1b]0;title", false, kTimeout},
      {"\x1b", true, kTimeout},  // the ESC key would have come as a sequence
  };
  for (const Case& c : cases) {
    SequenceTokenizer tokens;
    tokens.SetTimes(kEscDelay, kTimeout);
    tokens.SetEscIsSequence(c.escIsSequence);
    tokens.Append("x", 10);
    Token t;
    ASSERT_TRUE(tokens.Next(false, t));
    tokens.Append(c.bytes, 1000);
    while (tokens.Next(false, t)) {
    }
    EXPECT_EQ(tokens.Deadline(), c.deadline ? 1000 + c.deadline : 0) << testing::PrintToString(c.bytes);
  }
}

// When a token's first byte came, and how long it waited for its last: what the ESC delay is
// fitted to.
TEST(SequenceTokenizer, ATokenSaysWhenItsBytesCame) {
  SequenceTokenizer tokens;
  tokens.SetTimes(kEscDelay, kTimeout);
  struct Seen {
    std::string token;
    uint64_t at, heldFor;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  Token t;
  const auto read = [&](std::string_view bytes, uint64_t now) {
    tokens.Append(bytes, now);
    while (tokens.Next(false, t)) seen.push_back({Describe(t), t.at, t.heldFor});
  };
  read("a\x1b[", 10);
  read("1;5", 40);
  read("Db\x1b", 90);
  read("OA", 95);
  EXPECT_EQ(seen, (std::vector<Seen>{
                      {"text 61", 10, 0}, {"csi 1;5D", 10, 80}, {"text 62", 90, 0}, {"ss3 A", 90, 5}}));
}

// While the terminal's answers are awaited a lone ESC waits as long as a begun sequence.
TEST(SequenceTokenizer, AnEscWaitsLongerWhileAnswersAreDue) {
  SequenceTokenizer tokens;
  tokens.SetTimes(kEscDelay, kTimeout);
  tokens.SetAnswersDue(2000);
  Token t;
  tokens.Append("\x1b", 1000);
  EXPECT_EQ(tokens.Deadline(), 1000 + kTimeout);
  ASSERT_TRUE(tokens.Next(true, t));
  tokens.Append("\x1b", 2000);
  EXPECT_EQ(tokens.Deadline(), 2000 + kEscDelay);
}

TEST(SequenceTokenizer, ASequenceCutByTheEscDelayStartsNoOther) {
  SequenceTokenizer tokens;
  tokens.SetTimes(kEscDelay, kTimeout);
  Token t;
  tokens.Append("\x1b", 1000);
  EXPECT_FALSE(tokens.Next(false, t));
  ASSERT_TRUE(tokens.Next(true, t));
  EXPECT_EQ(Describe(t), "esc");
  EXPECT_EQ(tokens.Deadline(), 0u);
  // The rest comes too late: it is what it is alone.
  tokens.Append("[A", 1000 + kEscDelay + 50);
  List rest;
  while (tokens.Next(false, t)) rest.push_back(Describe(t));
  EXPECT_EQ(rest, (List{"text 5b", "text 41"}));
}

}  // namespace
