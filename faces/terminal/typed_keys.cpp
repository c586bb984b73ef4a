#include "faces/terminal/typed_keys.h"

namespace faces {

bool TypedKeys::Take(const std::vector<DecodedKey>& keys, std::vector<pc::KeyEvent>& type) {
  for (const DecodedKey& k : keys) {
    if (shown_) {
      type.push_back(k.event);
      continue;
    }
    // (A pasted ^C never gets here: the decoder lets no control character out of a paste.)
    if (k.event.word == kCtrlC) return true;
    if (held_.size() < kLimit) held_.push_back(k.event);
  }
  return false;
}

void TypedKeys::SetScreenShown(bool shown, std::vector<pc::KeyEvent>& type) {
  shown_ = shown;
  if (!shown) return;
  type.insert(type.end(), held_.begin(), held_.end());
  held_.clear();
}

}  // namespace faces
