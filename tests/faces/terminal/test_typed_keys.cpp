#include <gtest/gtest.h>

#include <vector>

#include "faces/terminal/typed_keys.h"
#include "pc/keys.h"

namespace {

using faces::DecodedKey;
using faces::TypedKeys;
using pc::KeyEvent;

DecodedKey Key(uint16_t word) {
  return DecodedKey{KeyEvent{KeyEvent::Kind::Key, word}, false};
}

std::vector<uint16_t> Words(const std::vector<KeyEvent>& keys) {
  std::vector<uint16_t> words;
  for (const KeyEvent& k : keys) words.push_back(k.word);
  return words;
}

TEST(TypedKeys, WhileTheScreenShowsEveryKeyIsTyped) {
  TypedKeys keys;
  std::vector<KeyEvent> type;
  EXPECT_FALSE(keys.Take({Key(0x1E61), Key(0x3062)}, type));
  // A Ctrl+C while the screen shows is a key like any other (the program's break).
  EXPECT_FALSE(keys.Take({Key(TypedKeys::kCtrlC), Key(0x2E63)}, type));
  EXPECT_EQ(Words(type), (std::vector<uint16_t>{0x1E61, 0x3062, TypedKeys::kCtrlC, 0x2E63}));
  EXPECT_EQ(keys.Held(), 0u);
  // Past the limit of keys waiting for the BIOS's buffer the terminal waits.
  EXPECT_TRUE(keys.WantsInput(TypedKeys::kLimit - 1));
  EXPECT_FALSE(keys.WantsInput(TypedKeys::kLimit));
}

TEST(TypedKeys, WhileTheScreenCannotBeSeenKeysAreHeldAndCtrlCEnds) {
  TypedKeys keys;
  std::vector<KeyEvent> type;
  keys.SetScreenShown(false, type);
  EXPECT_TRUE(type.empty());
  EXPECT_FALSE(keys.ScreenShown());
  EXPECT_FALSE(keys.Take({Key(0x011B), Key(0x1071)}, type));  // ESC, q: typed blind
  EXPECT_TRUE(type.empty());
  // Read on past the limit, so that a Ctrl+C is seen; what is beyond it is dropped.
  EXPECT_TRUE(keys.WantsInput(TypedKeys::kLimit));
  keys.Take(std::vector<DecodedKey>(TypedKeys::kLimit, Key(0x3062)), type);
  EXPECT_EQ(keys.Held(), TypedKeys::kLimit);
  EXPECT_TRUE(keys.Take({Key(0x1E61), Key(TypedKeys::kCtrlC), Key(0x3062)}, type));
  EXPECT_TRUE(type.empty());
  // Shown again: the held keys are typed in the order typed, and nothing is held any more.
  keys.SetScreenShown(true, type);
  EXPECT_TRUE(keys.ScreenShown());
  ASSERT_EQ(type.size(), TypedKeys::kLimit);
  EXPECT_EQ(Words({type[0], type[1], type[2]}), (std::vector<uint16_t>{0x011B, 0x1071, 0x3062}));
  EXPECT_EQ(keys.Held(), 0u);
  type.clear();
  keys.SetScreenShown(true, type);
  EXPECT_TRUE(type.empty());
}

}  // namespace
