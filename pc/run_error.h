// The two ways a run ends early, as exceptions.
//
// `RunError` is a run-time error: it carries the error number and the place in the calling module's
// code where the failing operation was called. The top level turns it into the error report;
// `InputNumber` catches it while it converts a line.
//
// `ProgramEnd` is the return to DOS: thrown once the clean-up is done, caught only by `main` and the
// test runner, so every destructor on the way runs and the terminal is restored.
#pragma once

#include <cstdint>
#include <exception>

#include "pc/source_location.h"

namespace pc {

struct RunError : std::exception {
  RunError(uint16_t number, SourceLocation where) : Number(number), Where(where) {}
  const char* what() const noexcept override { return "run-time error"; }
  uint16_t Number;
  SourceLocation Where;
};

struct ProgramEnd : std::exception {
  explicit ProgramEnd(int exitCode) : ExitCode(exitCode) {}
  const char* what() const noexcept override { return "program end"; }
  int ExitCode;
};

// Raises run-time error `number` for a failing call made at `where`.
[[noreturn]] inline void RaiseError(uint16_t number, SourceLocation where = SourceLocation::current()) {
  throw RunError(number, where);
}

// Error numbers used across the layers.
namespace error {
inline constexpr uint16_t kIllegalFunctionCall = 0x1005;
inline constexpr uint16_t kOverflow = 0x1006;
inline constexpr uint16_t kOutOfMemory = 0x1007;
inline constexpr uint16_t kSubscriptOutOfRange = 0x1009;
inline constexpr uint16_t kDivisionByZero = 0x100B;
inline constexpr uint16_t kTypeMismatch = 0x100D;
inline constexpr uint16_t kOutOfStringSpace = 0x100E;
inline constexpr uint16_t kStringFormulaTooComplex = 0x1010;
inline constexpr uint16_t kInputPastEndOfFile = 0x103E;
inline constexpr uint16_t kUnprintable = 0x10FF;
inline constexpr uint16_t kBreak = 0x800D;
}  // namespace error

}  // namespace pc
