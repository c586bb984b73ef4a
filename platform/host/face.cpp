/*
 * Notes the start time and gives pc_ its date, log off.
 */
#include "platform/host/face.h"

namespace platform {

Face::Face(const DosDate& today) : start_(std::chrono::steady_clock::now()), pc_(*this) {
  pc_.KeepLog(false);
  pc_.SetDate(today);
}

}  // namespace platform
