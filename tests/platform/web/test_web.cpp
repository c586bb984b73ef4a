// The browser front end's plain parts: key events to PC keystrokes, and the speaker's feed to the
// page's audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/web/browser_keys.h"
#include "platform/web/web_audio.h"

namespace {

using platform::KeyEvent;
using platform::web::PcKeyFromBrowser;
namespace mod = platform::web::mod;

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
      // What the PC keyboard does not have, or what belongs to the system.
      {"Pause", "Pause", 0, -1},
      {"KeyC", "c", mod::kMeta, -1},
      {"MetaLeft", "Meta", mod::kMeta, -1},
      {"AudioVolumeUp", "AudioVolumeUp", 0, -1},
      {"KeyE", "\xE2\x82\xAC", mod::kAltGraph, -1},  // the euro sign: not in code page 437
      {"KeyA", "Dead", 0, -1},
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
  EXPECT_EQ(platform::web::ShiftStateFromBrowser(mod::kShift | mod::kCtrl | mod::kNumLock), 0x26);
}

// The speaker's feed: a tone set up before the page's audio started still plays once it starts,
// and the worklet is let go after the silence that follows.
TEST(WebSpeaker, PlaysWhatWasSetUpBeforeTheStartAndGoesIdleAfter) {
  using platform::Event;
  int wakes = 0;
  static int* wakeCount = nullptr;
  wakeCount = &wakes;
  platform::web::WebSpeaker speaker([] { ++*wakeCount; });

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

  // Speaker off: silence, then idle once the quiet stretch is long enough.
  speaker.OnEvent(Event{platform::kPitHz / 10, Event::Kind::SpeakerPort, 0x00});
  int rounds = 0;
  do {
    peakOf(1024);
  } while (!idle && ++rounds < 100);
  EXPECT_TRUE(idle);
  EXPECT_LT(peakOf(256), 1e-4f);

  // The next sound wakes it again.
  speaker.OnEvent(Event{platform::kPitHz, Event::Kind::SpeakerPort, 0x03});
  EXPECT_EQ(wakes, 2);
  EXPECT_GT(peakOf(9600), 0.1f);
}

}  // namespace
