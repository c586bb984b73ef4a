/*
 * Sets up the machine a face runs.
 */
#include "faces/host/face.h"

namespace faces {

// start_ is initialised before pc_, so Now() already works while the machine is built.
Face::Face(const pc::DosDate& today) : start_(std::chrono::steady_clock::now()), pc_(*this) {
  pc_.KeepLog(false);
  pc_.SetDate(today);
}

}  // namespace faces
