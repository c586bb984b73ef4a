#include <gtest/gtest.h>

#include <vector>

#include "platform/pc/keys.h"
#include "platform/terminal/typed_keys.h"

namespace {

using platform::DecodedKey;
using platform::KeyEvent;
using platform::TypedKeys;

DecodedKey Key(uint16_t word) {
  return DecodedKey{KeyEvent{KeyEvent::Kind::Key, word}, false};
}
DecodedKey Modifier() {
  return DecodedKey{KeyEvent{KeyEvent::Kind::Modifier, 0}, false};
}

// Hands over with `room` and returns the words given.
std::vector<uint16_t> Give(TypedKeys& keys, int room) {
  std::vector<uint16_t> given;
  keys.HandOver(room,
                [&](const KeyEvent& k) { given.push_back(k.kind == KeyEvent::Kind::Key ? k.word : 0xFFFF); });
  return given;
}

TEST(TypedKeys, HandedOverAsTheKeyboardBufferHasRoom) {
  TypedKeys keys;
  EXPECT_FALSE(keys.Take({Key(0x1E61), Modifier(), Key(0x3062), Key(0x2E63)}));
  EXPECT_EQ(Give(keys, 0), std::vector<uint16_t>{});
  // A modifier alone takes no room: it goes with the key before it.
  EXPECT_EQ(Give(keys, 1), (std::vector<uint16_t>{0x1E61, 0xFFFF}));
  EXPECT_EQ(keys.Size(), 2u);
  EXPECT_EQ(Give(keys, 5), (std::vector<uint16_t>{0x3062, 0x2E63}));
  EXPECT_TRUE(keys.Empty());
  bool handed = true;
  handed = keys.HandOver(5, [](const KeyEvent&) {});
  EXPECT_FALSE(handed);
  // A Ctrl+C while the screen shows is a key like any other (the program's break).
  EXPECT_FALSE(keys.Take({Key(TypedKeys::kCtrlC)}));
  EXPECT_EQ(Give(keys, 1), std::vector<uint16_t>{TypedKeys::kCtrlC});
}

TEST(TypedKeys, PastTheLimitTheTerminalWaits) {
  TypedKeys keys;
  std::vector<DecodedKey> many(TypedKeys::kLimit - 1, Key(0x1E61));
  keys.Take(many);
  EXPECT_TRUE(keys.WantsInput());
  keys.Take({Key(0x3062), Key(0x2E63)});  // what one read brought is kept whole
  EXPECT_EQ(keys.Size(), TypedKeys::kLimit + 1);
  EXPECT_FALSE(keys.WantsInput());
  Give(keys, 2);
  EXPECT_TRUE(keys.WantsInput());
}

TEST(TypedKeys, WhileTheScreenCannotBeSeenKeysAreHeldAndCtrlCEnds) {
  TypedKeys keys;
  keys.Take({Key(0x1E61)});
  keys.SetScreenShown(false);
  EXPECT_FALSE(keys.ScreenShown());
  EXPECT_FALSE(keys.Take({Key(0x011B), Key(0x1071)}));  // ESC, q: typed blind
  EXPECT_EQ(Give(keys, 16), std::vector<uint16_t>{});
  EXPECT_FALSE(keys.HandOver(16, [](const KeyEvent&) {}));
  // Read on past the limit, so that a Ctrl+C is seen; what is beyond it is dropped.
  keys.Take(std::vector<DecodedKey>(TypedKeys::kLimit, Key(0x3062)));
  EXPECT_EQ(keys.Size(), TypedKeys::kLimit);
  EXPECT_TRUE(keys.WantsInput());
  EXPECT_TRUE(keys.Take({Key(0x1E61), Key(TypedKeys::kCtrlC), Key(0x3062)}));
  // Shown again: the held keys come in the order typed.
  keys.SetScreenShown(true);
  EXPECT_FALSE(keys.WantsInput());
  EXPECT_EQ(Give(keys, 3), (std::vector<uint16_t>{0x1E61, 0x011B, 0x1071}));
}

}  // namespace
