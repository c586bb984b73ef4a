// What the terminal's answers asked the face to set up, as a test sees it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "faces/terminal/queries.h"

namespace tivrolan_test {

struct AnswerRecorder final : faces::AnswerTargets {
  struct Modes {
    std::string enter, leave;
    bool operator==(const Modes&) const = default;
  };
  std::vector<Modes> keyboardModes;  // every SetKeyboardModes, in order
  std::optional<bool> sync;          // the last SetSyncOutput
  int syncCalls = 0;
  int utf8Calls = 0;

  void SetKeyboardModes(std::string_view enter, std::string_view leave) override {
    keyboardModes.push_back({std::string(enter), std::string(leave)});
  }
  void SetSyncOutput(bool on) override {
    sync = on;
    ++syncCalls;
  }
  void UseUtf8() override { ++utf8Calls; }
  int noUtf8Calls = 0;
  void NoUtf8() override { ++noUtf8Calls; }
  std::vector<int> cursorStyles;  // every SetCursorStyle
  void SetCursorStyle(int style) override { cursorStyles.push_back(style); }
};

}  // namespace tivrolan_test
