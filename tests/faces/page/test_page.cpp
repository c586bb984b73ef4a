// The browser front end's plain parts: key events to PC keystrokes, and the speaker's feed to the
// page's audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "faces/page/browser_keys.h"
#include "faces/page/page_clock.h"
#include "faces/page/web_audio.h"
#include "faces/vga/vga.h"
#include "pc/vga_timing.h"

namespace {

using faces::page::PcKeyFromBrowser;
using pc::KeyEvent;
namespace mod = faces::page::mod;

struct KeyCase {
  const char* code;
  const char* key;
  int mods;
  int word;  // the BIOS key word; -1: no keystroke at all
};

TEST(BrowserKeys, KeyWords) {
  const KeyCase cases[] = {
      // Typing keys: the scan code of the key's place, the character the layout types there.
      {"Digit1", "1", 0, 0x0231},
      {"KeyA", "a", 0, 0x1E61},
      {"KeyA", "A", mod::kShift, 0x1E41},
      {"KeyA", "A", mod::kCapsLock, 0x1E41},
      {"Space", " ", 0, 0x3920},
      {"KeyY", "z", 0, 0x157A},              // German layout: z on the Y key
      {"Semicolon", "\xC3\xB6", 0, 0x2794},  // o umlaut (CP437 94h) on a German keyboard
      {"KeyQ", "@", mod::kCtrl | mod::kAlt | mod::kAltGraph, 0x1040},
      {"Numpad5", "5", mod::kNumLock, 0x4C35},
      {"NumpadAdd", "+", 0, 0x4E2B},
      // Ctrl and Alt with typing keys.
      {"KeyC", "c", mod::kCtrl, 0x2E03},
      {"KeyT", "t", mod::kCtrl, 0x1414},
      {"KeyY", "z", mod::kCtrl, 0x2C1A},         // the control code follows the letter
      {"KeyF", "\xD0\xB0", mod::kCtrl, 0x2106},  // a Cyrillic layout: Ctrl still gives Ctrl+F
      {"BracketLeft", "[", mod::kCtrl, 0x1A1B},
      {"Digit1", "1", mod::kCtrl, -1},
      {"KeyX", "x", mod::kAlt, 0x2D00},
      {"Digit1", "1", mod::kAlt, 0x7800},
      {"Digit0", "0", mod::kAlt, 0x8100},
      {"Equal", "=", mod::kAlt, 0x8300},
      // The special keys.
      {"Enter", "Enter", 0, 0x1C0D},
      {"NumpadEnter", "Enter", 0, 0x1C0D},
      {"Enter", "Enter", mod::kCtrl, 0x1C0A},
      {"Escape", "Escape", 0, 0x011B},
      {"Backspace", "Backspace", 0, 0x0E08},
      {"Backspace", "Backspace", mod::kCtrl, 0x0E7F},
      {"Tab", "Tab", 0, 0x0F09},
      {"Tab", "Tab", mod::kShift, 0x0F00},
      {"F1", "F1", 0, 0x3B00},
      {"F10", "F10", mod::kShift, 0x5D00},
      {"F11", "F11", 0, 0x8500},
      {"F12", "F12", mod::kCtrl, 0x8A00},
      {"F2", "F2", mod::kAlt, 0x6900},
      {"ArrowLeft", "ArrowLeft", 0, 0x4B00},
      {"ArrowRight", "ArrowRight", mod::kCtrl, 0x7400},
      {"End", "End", mod::kCtrl, 0x7500},
      {"Insert", "Insert", 0, 0x5200},
      {"Delete", "Delete", 0, 0x5300},
      {"Numpad4", "ArrowLeft", 0, 0x4B00},  // the keypad with Num Lock off
      {"Home", "Home", mod::kAlt, 0x9700},
      {"PageDown", "PageDown", mod::kCtrl, 0x7600},
      {"ArrowUp", "ArrowUp", mod::kShift, 0x4800},
      // Function keys at every level: Ctrl+F1-F10, Shift and Alt with F11 and F12.
      {"F1", "F1", mod::kCtrl, 0x5E00},
      {"F10", "F10", mod::kCtrl, 0x6700},
      {"F11", "F11", mod::kShift, 0x8700},
      {"F12", "F12", mod::kShift, 0x8800},
      {"F11", "F11", mod::kAlt, 0x8B00},
      {"F12", "F12", mod::kAlt, 0x8C00},
      {"F3", "F3", mod::kCtrl | mod::kAlt, 0x6000},  // Ctrl wins over Alt, as browsers report both
      // The rest of the keypad: 0 and the decimal key with and without Num Lock, the grey keys.
      {"Numpad0", "0", mod::kNumLock, 0x5230},
      {"Numpad0", "Insert", 0, 0x5200},
      {"NumpadDecimal", ".", mod::kNumLock, 0x532E},
      {"NumpadDecimal", "Delete", 0, 0x5300},
      {"NumpadDivide", "/", 0, 0x352F},
      {"NumpadMultiply", "*", mod::kCtrl, 0x9600},
      {"NumpadSubtract", "-", mod::kCtrl, 0x8E00},
      {"NumpadEnter", "Enter", mod::kAlt, 0xA600},
      {"NumpadEnter", "Enter", mod::kCtrl, 0x1C0A},
      {"Enter", "Enter", mod::kAlt, 0x1C00},
      {"Escape", "Escape", mod::kAlt, 0x0100},
      {"Backspace", "Backspace", mod::kAlt, 0x0E00},
      {"Tab", "Tab", mod::kCtrl, 0x9400},
      {"Tab", "Tab", mod::kAlt, 0xA500},
      {"Minus", "-", mod::kCtrl, 0x0C1F},
      {"Space", " ", mod::kCtrl, 0x3920},
      {"Minus", "-", mod::kAlt, 0x8200},
      // Greek letters of a Greek layout, as code page 437 has some of them; Ctrl still the letter's.
      {"KeyA", "\xCE\xB1", 0, 0x1EE0},            // alpha
      {"KeyW", "\xCE\xA9", mod::kShift, 0x11EA},  // capital omega
      {"KeyC", "\xCF\x88", 0, -1},                // psi: not in the code page
      {"KeyS", "\xCF\x83", mod::kCtrl, 0x1F13},   // sigma on the S key: Ctrl+S
      // Ctrl with a capital letter (Shift or Caps Lock held) is the same control code.
      {"KeyA", "A", mod::kCtrl | mod::kShift, 0x1E01},
      {"KeyZ", "Z", mod::kCtrl | mod::kCapsLock, 0x2C1A},
      // A phone's keyboard names no place: the US key that types the character.
      {"", "7", 0, 0x0837},
      {"", "q", 0, 0x1071},
      {"", "a", mod::kCtrl, 0x1E01},
      {"", "\xC3\xA9", 0, 0x0082},  // e acute: no key of its own on the PC keyboard
      {"", ";", mod::kCtrl, -1},
      // Characters of two, three and four bytes; Alt with no place or with Space gives nothing.
      {"Period", "\xE2\x89\xA5", 0, 0x34F2},                    // greater-or-equal, CP437 F2h
      {"BracketLeft", "\xF0\x9F\x98\x80", mod::kCtrl, 0x1A1B},  // an emoji's key with Ctrl
      {"BracketLeft", "\xF0\x9F\x98\x80", 0, -1},
      {"KeyQ", "a", mod::kCtrl, 0x1E01},  // French layout: A on the Q key, Ctrl+A all the same
      {"KeyQ", "A", mod::kCtrl | mod::kShift, 0x1E01},
      {"KeyM", "Z", mod::kCtrl | mod::kShift, 0x2C1A},
      {"Space", " ", mod::kAlt, -1},
      {"", "x", mod::kAlt, -1},
      // What the PC keyboard does not have, or what belongs to the system.
      {"Pause", "Pause", 0, -1},
      {"KeyC", "c", mod::kMeta, -1},
      {"MetaLeft", "Meta", mod::kMeta, -1},
      {"AudioVolumeUp", "AudioVolumeUp", 0, -1},
      {"KeyE", "\xE2\x82\xAC", mod::kAltGraph, -1},  // the euro sign: not in code page 437
      {"KeyA", "Dead", 0, -1},
      {"", "", 0, -1},  // no key at all
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " / " + c.key + " / " + std::to_string(c.mods));
    const auto event = PcKeyFromBrowser(c.code, c.key, c.mods);
    if (c.word < 0) {
      EXPECT_FALSE(event.has_value());
      continue;
    }
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->kind, KeyEvent::Kind::Key);
    EXPECT_EQ(event->word, c.word) << std::hex << event->word;
  }
}

TEST(BrowserKeys, OnlyACarriageReturnAnswers) {
  using faces::page::IsAnswer;
  EXPECT_TRUE(IsAnswer(*PcKeyFromBrowser("Enter", "Enter", 0)));
  EXPECT_TRUE(IsAnswer(*PcKeyFromBrowser("NumpadEnter", "Enter", mod::kShift)));
  EXPECT_FALSE(IsAnswer(*PcKeyFromBrowser("Enter", "Enter", mod::kCtrl))) << "a line feed";
  EXPECT_FALSE(IsAnswer(*PcKeyFromBrowser("KeyM", "m", 0)));
  EXPECT_FALSE(IsAnswer(KeyEvent{KeyEvent::Kind::Modifier, 0x1C0D}));
}

TEST(BrowserKeys, ModifiersAloneAndCtrlBreak) {
  for (const char* code : {"ShiftLeft", "ShiftRight", "ControlLeft", "AltRight", "CapsLock"}) {
    const auto event = PcKeyFromBrowser(code, "Shift", mod::kShift);
    ASSERT_TRUE(event.has_value()) << code;
    EXPECT_EQ(event->kind, KeyEvent::Kind::Modifier) << code;
  }
  // Ctrl+Pause, and the "Cancel" that systems make of it.
  for (const auto& [code, key] : {std::pair{"Pause", "Pause"}, std::pair{"Pause", "Cancel"}}) {
    const auto event = PcKeyFromBrowser(code, key, mod::kCtrl);
    ASSERT_TRUE(event.has_value()) << key;
    EXPECT_EQ(event->kind, KeyEvent::Kind::CtrlBreak) << key;
  }
  EXPECT_EQ(faces::page::ShiftStateFromBrowser(mod::kShift | mod::kCtrl | mod::kNumLock), 0x26);
  EXPECT_EQ(faces::page::ShiftStateFromBrowser(mod::kAlt | mod::kScrollLock | mod::kCapsLock), 0x58);
  EXPECT_EQ(faces::page::ShiftStateFromBrowser(mod::kMeta | mod::kAltGraph | mod::kSelection), 0x00);
  // The bits as page.js passes them, each to its bit of the BIOS byte.
  const std::pair<int, int> bits[] = {{1, 0x02},  {2, 0x04},  {4, 0x08},   {8, 0},   {16, 0},
                                      {32, 0x40}, {64, 0x20}, {128, 0x10}, {256, 0}, {512, 0}};
  for (const auto& [page, bios] : bits) EXPECT_EQ(faces::page::ShiftStateFromBrowser(page), bios) << page;
}

// Who acts on a key while the screen has the focus: the program, the browser, or the page, which
// moves the focus on.
TEST(BrowserKeys, TheBrowserKeepsItsOwnKeys) {
  using faces::page::KeyRoute;
  using faces::page::RouteKey;
  struct Case {
    const char* code;
    const char* key;
    int mods;
    KeyRoute route;
  };
  constexpr KeyRoute pc = KeyRoute::Pc, browser = KeyRoute::Browser;
  const Case cases[] = {
      // Reload, fullscreen, find, the address bar, tabs and windows.
      {"F5", "F5", 0, browser},
      {"F5", "F5", mod::kCtrl, browser},
      {"F5", "F5", mod::kAlt, pc},
      {"KeyR", "r", mod::kCtrl, browser},
      {"KeyR", "R", mod::kCtrl | mod::kShift, browser},
      {"F11", "F11", 0, browser},
      {"F11", "F11", mod::kShift, pc},
      {"F12", "F12", 0, browser},  // the developer tools
      {"F12", "F12", mod::kShift, pc},
      {"KeyI", "I", mod::kCtrl | mod::kShift, browser},
      {"KeyJ", "J", mod::kCtrl | mod::kShift, browser},
      {"KeyI", "i", mod::kCtrl, pc},  // Ctrl+I is the PC's Tab
      {"KeyF", "f", mod::kCtrl, browser},
      {"KeyG", "g", mod::kCtrl, browser},
      {"KeyL", "l", mod::kCtrl, browser},
      {"KeyK", "\xD0\xBB", mod::kCtrl, pc},       // Cyrillic el on the K key: Ctrl+K, the PC's
      {"KeyL", "\xD0\xB4", mod::kCtrl, browser},  // Cyrillic de on the L key: Ctrl+L all the same
      {"KeyY", "z", mod::kCtrl, pc},              // Ctrl+Z on a German keyboard
      {"KeyZ", "w", mod::kCtrl, browser},         // French layout: W on the Z key closes the tab
      {"KeyW", "z", mod::kCtrl, pc},              // and Z on the W key is the PC's
      {"KeyQ", "A", mod::kCtrl | mod::kShift, pc},
      {"NumLock", "NumLock", mod::kCtrl, pc},  // a lone modifier, not Ctrl+N
      {"KeyT", "t", mod::kCtrl, browser},
      {"KeyN", "n", mod::kCtrl, browser},
      {"KeyW", "w", mod::kCtrl, browser},
      {"KeyR", "r", mod::kCtrl | mod::kAlt, pc},
      {"Tab", "Tab", mod::kCtrl, browser},
      {"Tab", "Tab", 0, pc},
      {"Tab", "Tab", mod::kShift, pc},
      {"PageUp", "PageUp", mod::kCtrl, browser},
      {"PageDown", "PageDown", mod::kCtrl, browser},
      {"PageDown", "PageDown", 0, pc},
      // Back, forward, home.
      {"ArrowLeft", "ArrowLeft", mod::kAlt, browser},
      {"ArrowRight", "ArrowRight", mod::kAlt, browser},
      {"Home", "Home", mod::kAlt, browser},
      {"ArrowLeft", "ArrowLeft", mod::kCtrl, pc},
      {"ArrowLeft", "ArrowLeft", mod::kCtrl | mod::kAlt, pc},
      {"Backspace", "Backspace", 0, pc},
      // Zoom.
      {"Minus", "-", mod::kCtrl, browser},
      {"Equal", "=", mod::kCtrl, browser},
      {"Equal", "+", mod::kCtrl | mod::kShift, browser},
      {"Digit0", "0", mod::kCtrl, browser},
      {"NumpadAdd", "+", mod::kCtrl, browser},
      {"NumpadSubtract", "-", mod::kCtrl, browser},
      {"Numpad0", "0", mod::kCtrl, browser},
      {"Digit6", "6", mod::kCtrl, pc},
      // Copy: Ctrl+C breaks the program unless text of the page is selected.
      {"KeyC", "c", mod::kCtrl, pc},
      {"KeyC", "c", mod::kCtrl | mod::kSelection, browser},
      {"Insert", "Insert", mod::kCtrl | mod::kSelection, browser},
      {"Insert", "Insert", mod::kCtrl, pc},
      {"KeyV", "v", mod::kCtrl | mod::kSelection, pc},
      // F6 moves the focus on; with a modifier it is the PC's.
      {"F6", "F6", 0, KeyRoute::LeaveScreen},
      {"F6", "F6", mod::kShift, pc},
      {"F6", "F6", mod::kMeta, browser},
      // AltGr types, whatever Ctrl and Alt come with it.
      {"KeyQ", "@", mod::kCtrl | mod::kAlt | mod::kAltGraph, pc},
      {"Digit0", "}", mod::kCtrl | mod::kAlt | mod::kAltGraph, pc},
      // What the PC lacks is the browser's; the page's own PC keys are the PC's.
      {"AudioVolumeUp", "AudioVolumeUp", 0, browser},
      {"KeyC", "c", mod::kMeta, browser},
      {"KeyT", "t", mod::kCtrl | mod::kOnScreen, pc},
      {"Pause", "Pause", mod::kCtrl | mod::kOnScreen, pc},
      {"F5", "F5", mod::kOnScreen, pc},
      {"AudioVolumeUp", "AudioVolumeUp", mod::kOnScreen, browser},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " / " + c.key + " / " + std::to_string(c.mods));
    EXPECT_EQ(RouteKey(c.code, c.key, c.mods), c.route);
  }
}

// The browser's shortcuts that are PC keys too (print, save, bookmark, source, history, downloads,
// open; Alt+D, Alt+F) are the browser's while the program would do nothing with them, and the PC's
// where it acts on them now (Ctrl+H is the line editor's Backspace) or says nothing of what it
// uses (a pause, which any key cuts short).
TEST(BrowserKeys, ShortcutsTheProgramHasNoUseForAreTheBrowsers) {
  using faces::page::KeyRoute;
  using faces::page::RouteKey;
  // A line editor's: Backspace (Ctrl+H), Ctrl+U and the characters; the rest it ignores.
  const auto editor = [](uint16_t word) {
    const auto ch = static_cast<uint8_t>(word);
    return ch == 8 || ch == 21 || ch >= 32;
  };
  constexpr KeyRoute pc = KeyRoute::Pc, browser = KeyRoute::Browser;
  struct Case {
    const char* code;
    const char* key;
    int mods;
    KeyRoute whileEditing;  // and with no use said, always the PC's
  };
  const Case cases[] = {
      {"KeyP", "p", mod::kCtrl, browser},
      {"KeyS", "s", mod::kCtrl, browser},
      {"KeyD", "d", mod::kCtrl, browser},
      {"KeyJ", "j", mod::kCtrl, browser},
      {"KeyO", "o", mod::kCtrl, browser},
      {"KeyD", "d", mod::kAlt, browser},
      {"KeyF", "f", mod::kAlt, browser},
      {"KeyH", "h", mod::kCtrl, pc},  // Backspace
      {"KeyU", "u", mod::kCtrl, pc},  // clears the line
      {"KeyE", "e", mod::kAlt, pc},   // no shortcut the page leaves
      {"KeyQ", "q", mod::kCtrl, pc},
      {"KeyP", "p", 0, pc},
      {"KeyP", "p", mod::kCtrl | mod::kAltGraph, pc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " / " + c.key + " / " + std::to_string(c.mods));
    EXPECT_EQ(RouteKey(c.code, c.key, c.mods, editor), c.whileEditing);
    EXPECT_EQ(RouteKey(c.code, c.key, c.mods, nullptr), pc);
  }
}

// Audio that starts with the speaker silent lets the worklet go at once.
TEST(WebSpeaker, ASilentStartAsksForNothing) {
  faces::page::WebSpeaker speaker(nullptr);
  speaker.Start();
  bool idle = false;
  speaker.Render(128, idle);
  EXPECT_TRUE(idle);
}

// A new mode of channel 2 forgets the count loaded before it: the 1 kHz tone set up before it does
// not play when the audio starts (the 8253 waits for a new count), and the speaker stays on for
// the count that follows.
TEST(WebSpeaker, ANewModeForgetsTheCountBeforeIt) {
  using pc::Event;
  faces::page::WebSpeaker speaker(nullptr);
  speaker.OnEvent(Event{100, Event::Kind::Channel2Mode, 0xB6});
  speaker.OnEvent(Event{200, Event::Kind::Channel2Load, 1193});
  speaker.OnEvent(Event{300, Event::Kind::SpeakerPort, 0x03});
  speaker.OnEvent(Event{400, Event::Kind::Channel2Mode, 0xB6});
  speaker.Start();
  bool idle = false;
  const auto crossings = [&] {
    const float* s = speaker.Render(4800, idle);
    int n = 0;
    for (size_t i = 1; i < 4800; ++i) n += (s[i - 1] < 0) != (s[i] < 0);
    return n;
  };
  EXPECT_LT(crossings(), 40) << "a 1 kHz tone crosses zero 200 times in 0.1 s";
  speaker.OnEvent(Event{pc::kPitHz / 5, Event::Kind::Channel2Load, 2386});  // 500 Hz
  crossings();
  EXPECT_NEAR(crossings(), 100, 10);
}

// The speaker's feed: a tone set up before the page's audio started still plays once it starts,
// and the worklet is let go after the silence that follows.
TEST(WebSpeaker, PlaysWhatWasSetUpBeforeTheStartAndGoesIdleAfter) {
  using pc::Event;
  int wakes = 0;
  static int* wakeCount = nullptr;
  wakeCount = &wakes;
  faces::page::WebSpeaker speaker([] { ++*wakeCount; });

  bool idle = false;
  speaker.Render(512, idle);
  EXPECT_TRUE(idle) << "nothing plays before the start";

  // 1193182 / 1193 = 1 kHz, speaker on: all before the audio runs.
  speaker.OnEvent(Event{100, Event::Kind::Channel2Mode, 0xB6});
  speaker.OnEvent(Event{200, Event::Kind::Channel2Load, 1193});
  speaker.OnEvent(Event{300, Event::Kind::SpeakerPort, 0x03});
  EXPECT_EQ(wakes, 0);
  speaker.Start();
  EXPECT_EQ(wakes, 1) << "a sounding speaker wakes the worklet at the start";

  auto peakOf = [&](size_t n) {
    const float* s = speaker.Render(n, idle);
    float peak = 0;
    for (size_t i = 0; i < n; ++i) peak = std::max(peak, std::abs(s[i]));
    return peak;
  };
  EXPECT_GT(peakOf(4800), 0.1f);
  EXPECT_FALSE(idle);
  // At 1 kHz: about 200 zero crossings in 0.1 s.
  const float* tone = speaker.Render(4800, idle);
  int crossings = 0;
  for (size_t i = 1; i < 4800; ++i) crossings += (tone[i - 1] < 0) != (tone[i] < 0);
  EXPECT_NEAR(crossings, 200, 10);

  // Speaker off: silence, then idle once the quiet stretch is long enough.
  speaker.OnEvent(Event{pc::kPitHz / 10, Event::Kind::SpeakerPort, 0x00});
  int rounds = 0;
  uint64_t silent = 0;  // samples of silence in a row before the worklet is let go
  do {
    silent = peakOf(1024) < 1.0f / 32768 ? silent + 1024 : 0;
  } while (!idle && ++rounds < 100);
  EXPECT_TRUE(idle);
  EXPECT_GE(silent, faces::page::WebSpeaker::kIdleSamples) << "not at the first silent block";
  EXPECT_LT(peakOf(256), 1e-4f);

  // The next sound wakes it again.
  speaker.OnEvent(Event{pc::kPitHz, Event::Kind::SpeakerPort, 0x03});
  EXPECT_EQ(wakes, 2);
  EXPECT_GT(peakOf(9600), 0.1f);
}

TEST(PageClock, TheDateTheTimerAndTheSteadyPicture) {
  using namespace faces::page;
  const pc::DosDate d = DateFromPacked(((2031.0 * 16 + 7) * 32 + 4) * 8 + 5);
  EXPECT_EQ(d.year, 2031);
  EXPECT_EQ(d.month, 7);
  EXPECT_EQ(d.day, 4);
  EXPECT_EQ(d.weekday, 5);

  EXPECT_EQ(TimerMs(500, 0), -1.0) << "no wake-up: no timer";
  EXPECT_EQ(TimerMs(500, 400), 0.0) << "already due";
  EXPECT_EQ(TimerMs(500, 500), 0.0);
  EXPECT_EQ(TimerMs(0, 1), 1.0) << "rounded up, never early";
  EXPECT_EQ(TimerMs(1000, 1000 + pc::kPitHz), 1000.0);
  EXPECT_EQ(TimerMs(1000, 1001 + pc::kPitHz), 1001.0);

  // 32 frames make the period of both blinks: text shows in frames 0-15, the cursor in 0-7 and
  // 16-23. The steady picture is frames 8-15, the first one from the clock on.
  for (const uint64_t frame : {0u, 7u, 8u, 12u, 15u, 16u, 31u, 32u, 40u, 1000u}) {
    SCOPED_TRACE(frame);
    const uint64_t clock = pc::VgaClockOfFrame(frame) + 3;
    const uint64_t steady = SteadyClock(clock);
    const uint64_t at = pc::VgaFrameOfClock(steady);
    EXPECT_GE(steady, clock);
    EXPECT_TRUE(at % 32 >= 8 && at % 32 < 16) << at;
    if (frame % 32 >= 8 && frame % 32 < 16)
      EXPECT_EQ(steady, clock) << "already steady";
    else
      EXPECT_EQ(steady, pc::VgaClockOfFrame(at)) << "the first clock of the first steady frame";
    EXPECT_LT(at - frame, 32u);
  }

  EXPECT_EQ(RgbaOfPixel(0x00123456u), 0xFF563412u);
  EXPECT_EQ(RgbaOfPixel(0xAAFFFFFFu), 0xFFFFFFFFu) << "the top byte is no colour";
}

// The blink worker blinks with the frames of the PC's timing, as the build wrote them into it.
TEST(PageClock, TheBlinkWorkerHasTheVgasBlink) {
  std::ifstream in(TIVROLAN_BLINK_WORKER);
  ASSERT_TRUE(in) << TIVROLAN_BLINK_WORKER;
  std::stringstream text;
  text << in.rdbuf();
  const std::string worker = text.str();
  for (const auto& [name, frames] :
       {std::pair{"CURSOR_HALF", pc::kCursorBlinkFrames}, std::pair{"TEXT_HALF", pc::kTextBlinkFrames}}) {
    std::smatch found;
    ASSERT_TRUE(std::regex_search(worker, found, std::regex(std::string("const ") + name + " = ([0-9]+);")))
        << name;
    EXPECT_EQ(std::stoull(found[1]), frames) << name;
  }
}

// What the page blinks above the canvas: the cursor's lines in its cell's foreground colour, and
// the runs of blinking cells whose text shows, with their background colours.
TEST(PageClock, WhatBlinksAboveTheCanvas) {
  using namespace faces::page;
  pc::Snapshot screen;
  screen.cells.fill(0x1E20);           // yellow on blue
  screen.cells[3 * 80 + 10] = 0x9E31;  // blinking, on blue
  screen.cells[3 * 80 + 11] = 0x9E32;  // the same run
  screen.cells[3 * 80 + 12] = 0xCE32;  // blinking on red: a run of its own
  screen.cells[3 * 80 + 14] = 0x9E33;  // after a gap: another
  screen.cells[3 * 80 + 79] = 0x9E34;  // the row's last cell
  screen.cells[4 * 80 + 0] = 0x9E35;   // the next row's first: not the same run
  screen.cells[7 * 80 + 40] = 0x2F41;  // white on green, where the cursor stands
  screen.cells[5 * 80 + 3] = 0x9E20;   // blinking blanks and text in its background's colour show
  screen.cells[5 * 80 + 4] = 0x9E00;   // the same in both halves: none of them is a run
  screen.cells[5 * 80 + 5] = 0x9EFF;
  screen.cells[5 * 80 + 6] = 0x9141;
  screen.cells[5 * 80 + 7] = 0xF7DB;   // light grey on light grey
  screen.cells[5 * 80 + 9] = 0x9E5F;   // an underline: its one line shows
  screen.cells[5 * 80 + 10] = 0x9E2E;  // a full stop: low in its cell
  screen.cursor = pc::Cursor{true, 7, 40, 14, 15, false};
  const BlinkLayout layout = BlinkLayoutOf(screen);
  EXPECT_TRUE(layout.cursor);
  EXPECT_EQ(layout.row, 7);
  EXPECT_EQ(layout.col, 40);
  EXPECT_EQ(layout.first, 14);
  EXPECT_EQ(layout.last, 15);
  EXPECT_EQ(layout.cursorColor, 0xFFFFFFu);
  const std::vector<BlinkRun> runs{{3, 10, 2, 0x0000AA}, {3, 12, 1, 0xAA0000}, {3, 14, 1, 0x0000AA},
                                   {3, 79, 1, 0x0000AA}, {4, 0, 1, 0x0000AA},  {5, 9, 2, 0x0000AA}};
  EXPECT_EQ(layout.runs, runs);
  EXPECT_EQ(BlinkWords(layout),
            (std::vector<int32_t>{1, 7,    40, 14, 15, 0xFFFFFF, 3, 10, 2, 0xAA, 3, 12, 1, 0xAA0000, 3, 14,
                                  1, 0xAA, 3,  79, 1,  0xAA,     4, 0,  1, 0xAA, 5, 9,  2, 0xAA}));

  // Bright backgrounds instead of blinking, and no cursor: nothing blinks.
  screen.blink = false;
  screen.cursor.visible = false;
  const BlinkLayout still = BlinkLayoutOf(screen);
  EXPECT_FALSE(still.cursor);
  EXPECT_TRUE(still.runs.empty());
  EXPECT_EQ(BlinkWords(still), (std::vector<int32_t>{0, 0, 0, 0, 0, 0}));
}

}  // namespace
