// Inputs the fuzzer found that the terminal input decoder once got wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faces/terminal/input.h"

namespace {

using faces::DecodedKey;
using faces::InputDecoder;

// Key words of `bytes` fed in reads of `chunk` bytes (0: one read) at one moment, timeouts run out.
std::vector<uint16_t> Decode(const std::string& bytes, size_t chunk) {
  InputDecoder d;
  std::vector<DecodedKey> out;
  const uint64_t t = 1000;
  if (chunk == 0) {
    d.Feed(bytes, t, out);
  } else {
    for (size_t i = 0; i < bytes.size(); i += chunk) d.Feed(bytes.substr(i, chunk), t, out);
  }
  while (d.Deadline() != 0) d.Expire(d.Deadline(), out);
  std::vector<uint16_t> words;
  for (const DecodedKey& k : out) words.push_back(k.event.word);
  return words;
}

// A long run of digits after ESC O overflowed the modifier (caught by the sanitizer build); the
// decoder must take it as one unknown key and go on with what follows.
TEST(InputRegressions, SS3WithEndlessModifierDigits) {
  const std::string bytes = "\x1bO" + std::string(30, '5') + "Ha";
  const std::vector<uint16_t> words = Decode(bytes, 0);
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words.back(), 0x1E61);
  EXPECT_EQ(Decode(bytes, 1), words);
}

// A sequence without a final byte in sight is cut at the same place whatever the read sizes, so the
// bytes after the cut come out the same.
TEST(InputRegressions, OverlongSequenceDecodesTheSameHoweverSplit) {
  const std::string cases[] = {
      "\x1b[9=" + std::string(70, '!') + "+++[a",  // intermediates, then a final
      "\x1b[8" + std::string(70, '9') + "$a",      // parameters, then rxvt's Shift suffix
  };
  for (const std::string& bytes : cases) {
    const std::vector<uint16_t> whole = Decode(bytes, 0);
    EXPECT_EQ(whole.back(), 0x1E61);
    for (size_t chunk : {1, 3, 7, 64}) EXPECT_EQ(Decode(bytes, chunk), whole) << "reads of " << chunk;
  }
}

}  // namespace
