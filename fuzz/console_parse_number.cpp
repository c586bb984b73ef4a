// ParseNumber on any bytes: it either gives a finite number or raises one of its two errors, and it
// gives the same answer every time. Where the number fits an integer, RealToInt lands on a neighbour.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/text.h"
#include "pc/run_error.h"

namespace {

struct Outcome {
  bool raised = false;
  uint16_t number = 0;
  double value = 0;
};

Outcome Parse(std::string_view text) {
  Outcome o;
  try {
    o.value = console::ParseNumber(text);
  } catch (const pc::RunError& e) {
    o.raised = true;
    o.number = e.Number;
  }
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Outcome first = Parse(text);
  const Outcome again = Parse(text);
  if (first.raised != again.raised || first.number != again.number) std::abort();
  if (first.raised) {
    if (first.number != pc::error::kOverflow && first.number != pc::error::kTypeMismatch) std::abort();
    return 0;
  }
  if (!std::isfinite(first.value)) std::abort();
  if (std::memcmp(&first.value, &again.value, sizeof(double)) != 0) std::abort();

  try {
    const int16_t n = console::RealToInt(first.value);
    if (std::fabs(static_cast<double>(n) - first.value) > 0.5) std::abort();
  } catch (const pc::RunError& e) {
    if (e.Number != pc::error::kOverflow) std::abort();
    if (std::fabs(first.value) < 32767.0) std::abort();
  }
  return 0;
}
