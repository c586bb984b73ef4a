#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faces/window/pc_keyboard.h"

namespace {

using faces::window::PcKeyboard;
using pc::KeyEvent;

// What one press gives: the key event, the text that follows it (if any), the end of the batch.
std::vector<KeyEvent> Press(PcKeyboard& kb, SDL_Scancode sc, SDL_Keycode sym, uint16_t mod,
                            const char* text = nullptr) {
  std::vector<KeyEvent> out;
  kb.KeyDown(sc, sym, mod, out);
  if (text) kb.Text(text, out);
  kb.Flush(out);
  return out;
}

std::string Describe(const std::vector<KeyEvent>& events) {
  std::string s;
  char buf[16];
  for (const KeyEvent& e : events) {
    if (e.kind == KeyEvent::Kind::Key)
      std::snprintf(buf, sizeof buf, "%04X ", e.word);
    else
      std::snprintf(buf, sizeof buf, "%s ", e.kind == KeyEvent::Kind::CtrlBreak ? "break" : "press");
    s += buf;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

TEST(PcKeyboard, KeysGiveTheWordsOfAPcKeyboard) {
  struct Case {
    const char* what;
    SDL_Scancode sc;
    SDL_Keycode sym;
    uint16_t mod;
    const char* text;
    const char* expect;
  };
  const Case cases[] = {
      // Typing keys: the scan code of the position, the character of the layout's text.
      {"a", SDL_SCANCODE_A, 'a', 0, "a", "1E61"},
      {"Shift+a", SDL_SCANCODE_A, 'a', KMOD_LSHIFT, "A", "1E41"},
      {"German z key (y position)", SDL_SCANCODE_Y, 'z', 0, "z", "157A"},
      {"e acute on a French 2 key", SDL_SCANCODE_2, 0xE9, 0, "é", "0382"},
      {"digit 1", SDL_SCANCODE_1, '1', 0, "1", "0231"},
      {"space", SDL_SCANCODE_SPACE, ' ', 0, " ", "3920"},
      {"dead key: a press, no word", SDL_SCANCODE_APOSTROPHE, 0x40000000, 0, nullptr, "press"},
      {"a character the PC does not have", SDL_SCANCODE_E, 'e', 0, "€", "press"},
      {"Windows key: a press, no word", SDL_SCANCODE_LGUI, SDLK_LGUI, KMOD_LGUI, nullptr, "press"},
      {"menu key", SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, 0, nullptr, "press"},
      {"F13: no key of the PC's", SDL_SCANCODE_F13, SDLK_F13, 0, nullptr, ""},
      {"a key of its own for a character (xdotool)", SDL_SCANCODE_UNKNOWN, 0x1002592, 0, "▒", "00B1"},
      {"the same for a character the PC lacks", SDL_SCANCODE_UNKNOWN, 0x10020AC, 0, "€", ""},
      // Ctrl: by the letter the layout puts on the key.
      {"Ctrl+C", SDL_SCANCODE_C, 'c', KMOD_LCTRL, "c", "2E03"},
      {"Ctrl+Z on a German y key", SDL_SCANCODE_Y, 'z', KMOD_RCTRL, nullptr, "151A"},
      {"Ctrl+A on a French a key (q position)", SDL_SCANCODE_Q, 'a', KMOD_LCTRL, nullptr, "1001"},
      {"Ctrl+2", SDL_SCANCODE_2, '2', KMOD_LCTRL, nullptr, "0300"},
      {"Ctrl+[", SDL_SCANCODE_LEFTBRACKET, '[', KMOD_LCTRL, nullptr, "1A1B"},
      {"Ctrl+1: no word", SDL_SCANCODE_1, '1', KMOD_LCTRL, nullptr, "press"},
      // Alt: the scan code alone; the digit row has its own codes. Its text is not a key.
      {"Alt+a", SDL_SCANCODE_A, 'a', KMOD_LALT, "a", "1E00"},
      {"Alt+1", SDL_SCANCODE_1, '1', KMOD_LALT, "1", "7800"},
      {"Alt+=", SDL_SCANCODE_EQUALS, '=', KMOD_LALT, nullptr, "8300"},
      {"right Alt as AltGr: @ on a German q key", SDL_SCANCODE_Q, 'q', KMOD_RALT, "@", "1040"},
      {"right Alt as Alt: the key's own letter", SDL_SCANCODE_A, 'a', KMOD_RALT, "a", "1E00"},
      {"right Alt as Alt with Shift", SDL_SCANCODE_A, 'a', KMOD_RALT | KMOD_LSHIFT, "A", "1E00"},
      // ... by the layout's letter on the key, away from its US place: A to Z, both ends.
      {"right Alt as Alt with Shift, French a key", SDL_SCANCODE_Q, 'a', KMOD_RALT | KMOD_LSHIFT, "A",
       "1000"},
      {"right Alt as Alt with Shift, German z key", SDL_SCANCODE_Y, 'z', KMOD_RALT | KMOD_LSHIFT, "Z",
       "1500"},
      {"right Alt as Alt: the key's US character", SDL_SCANCODE_SLASH, '/', KMOD_RALT, "?", "3500"},
      {"right Alt as Alt, no text", SDL_SCANCODE_F, 'f', KMOD_RALT, nullptr, "2100"},
      // The other keys.
      {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 0, nullptr, "1C0D"},
      {"Ctrl+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL, nullptr, "1C0A"},
      {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, nullptr, "011B"},
      {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, nullptr, "0E08"},
      {"Shift+Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, nullptr, "0F00"},
      {"F1", SDL_SCANCODE_F1, SDLK_F1, 0, nullptr, "3B00"},
      {"Shift+F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_RSHIFT, nullptr, "5D00"},
      {"Alt+F12", SDL_SCANCODE_F12, SDLK_F12, KMOD_LALT, nullptr, "8C00"},
      {"grey Left", SDL_SCANCODE_LEFT, SDLK_LEFT, 0, nullptr, "4BE0"},
      {"Ctrl+grey Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_LCTRL, nullptr, "74E0"},
      {"Alt+grey Up", SDL_SCANCODE_UP, SDLK_UP, KMOD_LALT, nullptr, "9800"},
      {"grey Del", SDL_SCANCODE_DELETE, SDLK_DELETE, 0, nullptr, "53E0"},
      {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, nullptr, "E00D"},
      {"keypad /", SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 0, "/", "E02F"},
      {"keypad -", SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, 0, "-", "4A2D"},
      {"keypad *", SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, 0, "*", "372A"},
      {"keypad +", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, 0, "+", "4E2B"},
      {"keypad / and + by the layout's character", SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 0, "÷", "E0F6"},
      {"... at both ends of the operators", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, 0, "±", "4EF1"},
      {"keypad ., Num Lock on", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM, ".", "532E"},
      {"keypad ., Num Lock off: Del", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 0, nullptr, "5300"},
      {"the key left of z on a European keyboard", SDL_SCANCODE_NONUSBACKSLASH, '<', 0, "<", "563C"},
      {"keypad 7, Num Lock on", SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM, "7", "4737"},
      {"keypad 7, Num Lock off: Home", SDL_SCANCODE_KP_7, SDLK_KP_7, 0, nullptr, "4700"},
      {"Shift+keypad 4 with Num Lock: Left", SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NUM | KMOD_LSHIFT, nullptr,
       "4B00"},
      {"Ctrl+keypad 6", SDL_SCANCODE_KP_6, SDLK_KP_6, KMOD_LCTRL, nullptr, "7400"},
      // No word, but a keyboard interrupt: modifiers and locks alone; Ctrl+Pause is Ctrl+Break.
      {"Shift alone", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, nullptr, "press"},
      {"Ctrl alone", SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL, nullptr, "press"},
      {"Alt alone", SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT, nullptr, "press"},
      {"Caps Lock", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_CAPS, nullptr, "press"},
      {"Ctrl+Pause", SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL, nullptr, "break"},
      {"Pause alone", SDL_SCANCODE_PAUSE, SDLK_PAUSE, 0, nullptr, "press"},
  };
  for (const Case& c : cases) {
    PcKeyboard kb;
    EXPECT_EQ(Describe(Press(kb, c.sc, c.sym, c.mod, c.text)), c.expect) << c.what;
  }
}

TEST(PcKeyboard, TextIsPairedWithItsOwnKey) {
  PcKeyboard kb;
  std::vector<KeyEvent> out;
  // Two keys in one batch, each followed by its text (key repeat sends the same pairs).
  kb.KeyDown(SDL_SCANCODE_1, '1', 0, out);
  kb.Text("1", out);
  kb.KeyDown(SDL_SCANCODE_4, '4', 0, out);
  kb.Text("4", out);
  // A dead key's press, then the key it composes with: the composed character with that key.
  kb.KeyDown(SDL_SCANCODE_LEFTBRACKET, 0x40000000, 0, out);
  kb.KeyDown(SDL_SCANCODE_E, 'e', 0, out);
  kb.Text("ê", out);
  // Text with no key before it (a paste by an input method): characters with US positions.
  kb.Text("Ab", out);
  kb.Flush(out);
  EXPECT_EQ(Describe(out), "0231 0534 press 1288 1E41 3062");
  // Only the text of a key answered without it is dropped: text after that is text of its own.
  out.clear();
  kb.KeyDown(SDL_SCANCODE_A, 'a', KMOD_LALT, out);
  kb.Text("a", out);
  kb.Text("b", out);
  kb.Flush(out);
  EXPECT_EQ(Describe(out), "1E00 3062");
  // A key's text comes while it is down, in its batch: text after it went up, or in the next
  // batch, is text of its own.
  out.clear();
  kb.KeyDown(SDL_SCANCODE_A, 'a', 0, out);
  kb.Text("a", out);
  kb.KeyUp(0);
  kb.Text("b", out);
  kb.KeyDown(SDL_SCANCODE_C, 'c', KMOD_LALT, out);
  kb.Flush(out);
  kb.Text("d", out);
  kb.Flush(out);
  EXPECT_EQ(Describe(out), "1E61 3062 2E00 2064");
}

// Keys and characters the PC has no counterpart for ring the bell, once each.
TEST(PcKeyboard, KeysThePcLacksAreCountedForTheBell) {
  PcKeyboard kb;
  std::vector<KeyEvent> out;
  kb.KeyDown(SDL_SCANCODE_A, 'a', 0, out);
  kb.Text("a", out);
  EXPECT_EQ(kb.TakeStrays(), 0);
  kb.KeyDown(SDL_SCANCODE_F13, SDLK_F13, 0, out);
  kb.KeyDown(SDL_SCANCODE_AUDIOPLAY, SDLK_AUDIOPLAY, 0, out);
  kb.Flush(out);
  EXPECT_EQ(kb.TakeStrays(), 2);
  EXPECT_EQ(kb.TakeStrays(), 0);
  kb.KeyDown(SDL_SCANCODE_E, 'e', KMOD_RALT, out);
  kb.Text("€", out);
  kb.Text("a€b€", out);  // pasted
  kb.KeyDown(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, out);
  kb.Flush(out);
  EXPECT_EQ(kb.TakeStrays(), 3);
  EXPECT_EQ(Describe(out), "1E61 press 1E61 3062 press");
}

// Text beyond ASCII that code page 437 has: its characters, with no scan code (no US key types
// them), however many bytes each takes in UTF-8.
TEST(PcKeyboard, PastedCharactersOfCodePage437Arrive) {
  PcKeyboard kb;
  std::vector<KeyEvent> out;
  kb.Text("▒═½é", out);
  kb.Flush(out);
  EXPECT_EQ(Describe(out), "00B1 00CD 00AB 0082");
  // One of the characters below 32 (a smiley) is the same word first in the text or later.
  out.clear();
  kb.Text("☺", out);
  kb.Flush(out);
  const std::string alone = Describe(out);
  ASSERT_NE(alone, "");
  out.clear();
  kb.Text("x☺", out);
  kb.Flush(out);
  EXPECT_EQ(Describe(out), "2D78 " + alone);
  // A malformed byte stands for nothing; the text goes on after it.
  out.clear();
  kb.Text(
      "\x80"
      "\xff"
      "1"
      "\xe2\x96",
      out);
  kb.Flush(out);
  EXPECT_EQ(Describe(out), "0231");
  EXPECT_EQ(kb.TakeStrays(), 0) << "no character, so no bell either";
  // After a key that types nothing (ENTER), in a later batch of events.
  out.clear();
  kb.KeyDown(SDL_SCANCODE_RETURN, SDLK_RETURN, 0, out);
  kb.Flush(out);
  kb.Text("▒", out);
  kb.Flush(out);
  // Or in the same batch, once the key went up.
  kb.KeyDown(SDL_SCANCODE_RETURN, SDLK_RETURN, 0, out);
  kb.KeyUp(0);
  kb.Text("½", out);
  kb.Flush(out);
  EXPECT_EQ(Describe(out), "1C0D 00B1 1C0D 00AB");
  EXPECT_EQ(kb.TakeStrays(), 0);
}

TEST(PcKeyboard, ShiftStateByteFollowsTheModifiers) {
  PcKeyboard kb;
  std::vector<KeyEvent> out;
  kb.KeyDown(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT | KMOD_NUM, out);
  EXPECT_EQ(kb.ShiftState(), 0x22);
  kb.KeyDown(SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_LSHIFT | KMOD_RCTRL | KMOD_NUM, out);
  EXPECT_EQ(kb.ShiftState(), 0x26);
  kb.KeyUp(KMOD_RCTRL | KMOD_NUM);
  EXPECT_EQ(kb.ShiftState(), 0x24);
  kb.KeyDown(SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RSHIFT | KMOD_RALT | KMOD_CAPS | KMOD_SCROLL, out);
  EXPECT_EQ(kb.ShiftState(), 0x59);
  // Ins switches insert mode (bit 7), the grey key and the keypad's alike; Ctrl+Ins does not.
  kb.KeyUp(0);
  kb.KeyDown(SDL_SCANCODE_INSERT, SDLK_INSERT, 0, out);
  EXPECT_EQ(kb.ShiftState(), 0x80);
  kb.KeyDown(SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_LCTRL, out);
  EXPECT_EQ(kb.ShiftState(), 0x84);
  kb.KeyDown(SDL_SCANCODE_KP_0, SDLK_KP_0, 0, out);
  EXPECT_EQ(kb.ShiftState(), 0x00);
}

}  // namespace

namespace {

// Text from the window system is UTF-8 of one to four bytes a character; a broken sequence is
// passed over, byte by byte, without taking the character after it.
TEST(PcKeyboardText, Utf8OfEveryLengthIsDecoded) {
  using faces::window::DecodeUtf8;
  EXPECT_EQ(DecodeUtf8("a\xC3\xA9\xE2\x95\x90\xF0\x9F\x98\x80z"),
            (std::vector<char32_t>{U'a', U'\u00E9', U'\u2550', U'\U0001F600', U'z'}));
  EXPECT_EQ(DecodeUtf8("\xF0\x9F\x98"), std::vector<char32_t>{});  // cut short
}

}  // namespace
