// The window's keys on a scripted machine: the window system's events as the window face gets
// them, without a display, and what reaches the PC through INT 09h.
#include "faces/window/window_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pc/headless.h"

namespace {

using faces::window::WindowKey;
using faces::window::WindowKeys;

SDL_KeyboardEvent Key(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod = 0, bool repeat = false) {
  SDL_KeyboardEvent k{};
  k.type = SDL_KEYDOWN;
  k.repeat = repeat ? 1 : 0;
  k.keysym.scancode = scancode;
  k.keysym.sym = sym;
  k.keysym.mod = mod;
  return k;
}

struct WindowKeysTest : testing::Test {
  pc::HeadlessMachine m;
  pc::MachineScope scope{m};
  int bells = 0;
  WindowKeys keys{m.Pc(), [this] { ++bells; }};

  // The key words the program reads once the machine has had its turn.
  std::vector<uint16_t> Read() {
    m.Pc().Idle(m.Pc().Clock() + 1);
    std::vector<uint16_t> words;
    while (auto w = m.Pc().TakeKey()) words.push_back(*w);
    return words;
  }
};

// A typing key with its text, a key whose text never comes (a dead key) and a modifier held: the
// PC gets the words of its keyboard in order, an interrupt with no word for the other two, and the
// shift state follows the modifier down and up.
TEST_F(WindowKeysTest, KeysAndTextReachThePcInOrderWithTheShiftState) {
  EXPECT_FALSE(keys.KeyDown(Key(SDL_SCANCODE_A, SDLK_a)).typed) << "held for its text";
  EXPECT_TRUE(keys.Text("a"));
  EXPECT_TRUE(keys.KeyDown(Key(SDL_SCANCODE_F1, SDLK_F1)).typed);
  keys.KeyDown(Key(SDL_SCANCODE_B, SDLK_b));
  EXPECT_TRUE(keys.EndOfBatch()) << "no text came: a press with no word";
  keys.KeyDown(Key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT));
  EXPECT_EQ(m.Pc().ShiftState() & 0x02, 0x02);
  SDL_KeyboardEvent up = Key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0);
  up.type = SDL_KEYUP;
  keys.KeyUp(up);
  EXPECT_EQ(m.Pc().ShiftState() & 0x02, 0);
  EXPECT_EQ(Read(), (std::vector<uint16_t>{0x1E61, 0x3B00}));
  std::vector<uint32_t> delivered;
  for (const pc::Event& e : m.Events(pc::Event::Kind::KeyDelivered)) delivered.push_back(e.value);
  EXPECT_EQ(delivered, (std::vector<uint32_t>{0x1E61, 0x3B00, 0, 0}));
  EXPECT_EQ(bells, 0);
}

// Alt+Enter and Print Screen are the window's: nothing of them reaches the PC, a key waiting for
// its text is let go first, and a repeat asks the window for nothing.
TEST_F(WindowKeysTest, TheWindowsOwnKeysAreNotThePcsAndActOncePerPress) {
  keys.KeyDown(Key(SDL_SCANCODE_C, SDLK_c));
  keys.Text("c");
  keys.KeyDown(Key(SDL_SCANCODE_D, SDLK_d));
  const WindowKeys::Outcome full = keys.KeyDown(Key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT));
  EXPECT_EQ(full.own, WindowKey::FullScreen);
  EXPECT_TRUE(full.typed) << "the D waiting for its text went first";
  EXPECT_EQ(keys.KeyDown(Key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, true)).own, WindowKey::Pc);
  EXPECT_EQ(keys.KeyDown(Key(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN)).own, WindowKey::Picture);
  EXPECT_EQ(Read(), (std::vector<uint16_t>{0x2E63}));
  EXPECT_EQ(m.Events(pc::Event::Kind::KeyDelivered).size(), 2u);
}

// A key or a character the PC has no counterpart for rings the window's bell once each, and gives
// the PC nothing.
TEST_F(WindowKeysTest, WhatThePcLacksRingsTheBell) {
  keys.KeyDown(Key(SDL_SCANCODE_F13, SDLK_F13));
  keys.EndOfBatch();
  keys.Text("\xE2\x82\xAC");  // the euro sign: not in code page 437
  keys.EndOfBatch();
  EXPECT_EQ(bells, 2);
  EXPECT_TRUE(Read().empty());
  EXPECT_EQ(m.Bells(), 0) << "the window's bell, not the program's";
}

}  // namespace
