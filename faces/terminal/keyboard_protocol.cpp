#include "faces/terminal/keyboard_protocol.h"

namespace faces {

bool KeyboardProtocol::Update(const TerminalAnswers& answers) {
  if (mode_ != Mode::kPlain) return false;
  if (answers.keyboardFlags) {
    // Pushed on the terminal's stack of modes and popped at the end: whatever the program before
    // us had is back afterwards.
    mode_ = Mode::kKitty;
    enter_ = kKittyEnter;
    leave_ = kKittyLeave;
    return true;
  }
  if (answers.modifyOtherKeys) {
    mode_ = Mode::kModifyOtherKeys;
    // At level 2 Alt with a key is a sequence already: nothing to change or give back.
    if (*answers.modifyOtherKeys >= 2) return true;
    enter_ = kModifyOtherKeysEnter;
    leave_ = "\x1b[>4;" + std::to_string(*answers.modifyOtherKeys) + "m";
    return true;
  }
  return false;
}

}  // namespace faces
