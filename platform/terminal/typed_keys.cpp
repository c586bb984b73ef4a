#include "platform/terminal/typed_keys.h"

namespace platform {

bool TypedKeys::Take(const std::vector<DecodedKey>& keys) {
  for (const DecodedKey& k : keys) {
    if (shown_) {
      keys_.push_back(k.event);
      continue;
    }
    // (A pasted ^C never gets here: the decoder lets no control character out of a paste.)
    if (k.event.word == kCtrlC) return true;
    if (keys_.size() < kLimit) keys_.push_back(k.event);
  }
  return false;
}

}  // namespace platform
