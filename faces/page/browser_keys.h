// A browser's key events as the PC keyboard's keystrokes.
//
// The page hands over each keydown as the browser describes it: `KeyboardEvent.code` (the key's
// place on the keyboard, named after a US layout), `KeyboardEvent.key` (what the user's layout
// types there, or the name of a special key) and the modifiers held. The answer is what the PC
// keyboard would raise: a BIOS key word (scan code from the key's place, character from the
// layout), a lone modifier, Ctrl+Break (Ctrl+Pause), or nothing for keys the PC does not have.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/machine.h"

namespace faces::page {

// Modifier bits as the page passes them (KeyboardEvent properties and getModifierState()).
namespace mod {
inline constexpr int kShift = 1;
inline constexpr int kCtrl = 2;
inline constexpr int kAlt = 4;
inline constexpr int kAltGraph = 8;  // AltGr: the layout's third level, not Ctrl+Alt
inline constexpr int kMeta = 16;     // the system's own key (Windows, Command)
inline constexpr int kCapsLock = 32;
inline constexpr int kNumLock = 64;
inline constexpr int kScrollLock = 128;
inline constexpr int kSelection = 256;  // not a key: text of the page is selected
inline constexpr int kOnScreen = 512;   // the page's own PC key: the PC's whatever the browser's would be
}  // namespace mod

// Who acts on a keydown while the PC's screen has the focus.
enum class KeyRoute {
  Pc,           // the program takes it; the browser does nothing with it
  Browser,      // the browser's own (navigation, reload, zoom, find, fullscreen, copy, ...)
  LeaveScreen,  // the page moves the focus off the screen (F6), as the browser's panes do
};

// Where a keydown goes: the browser keeps its own keys and whatever the PC keyboard lacks. Its
// shortcuts that are PC keys too (print, save, history, ...) are the browser's where `uses` says
// the program would not act on the key now, else the PC's (null: the program may act on any key).
KeyRoute RouteKey(std::string_view code, std::string_view key, int mods,
                  bool (*uses)(uint16_t word) = nullptr);

// The PC keystroke of a keydown; nullopt for keys the program never sees (those the page leaves
// to the browser).
std::optional<pc::KeyEvent> PcKeyFromBrowser(std::string_view code, std::string_view key, int mods);

// A key that types a carriage return (ENTER, plain, with Shift or from the keypad): what answers
// a question.
bool IsAnswer(const pc::KeyEvent& event);

// The BIOS shift-state byte (0040:0017h) for the modifiers held and the lock states.
uint8_t ShiftStateFromBrowser(int mods);

}  // namespace faces::page
