// The place in the code a call is made from: what a run-time error carries to its report.
//
// `pc::SourceLocation` is the standard library's std::source_location wherever the library has
// it. Not every toolchain we build with does: libstdc++ 12 hides it from clang 14, which lacks the
// builtin it is made of, and libc++ 14 (clang's own, and the web build's) has no <source_location>
// at all. There it is a type of our own with the same interface, made of the older builtins that
// clang has had since long before. Like the standard `current()`, ours takes the caller's place when it is
// called in a default argument: the builtins in the default arguments of `current()` are, in turn, evaluated
// where the outermost call stands.
//
// Only the library decides which one is used (its feature-test macro), so a program built one way
// sees one type throughout.
#pragma once

#include <version>

#if defined(__cpp_lib_source_location) && __cpp_lib_source_location >= 201907L

#include <source_location>

namespace pc {
using SourceLocation = std::source_location;
}  // namespace pc

#else

#include <cstdint>

namespace pc {

class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          const char* function = __builtin_FUNCTION(),
                                          std::uint_least32_t line = __builtin_LINE(),
                                          std::uint_least32_t column = __builtin_COLUMN()) noexcept {
    SourceLocation here;
    here.file_ = file;
    here.function_ = function;
    here.line_ = line;
    here.column_ = column;
    return here;
  }

  constexpr SourceLocation() noexcept = default;

  constexpr std::uint_least32_t line() const noexcept { return line_; }
  constexpr std::uint_least32_t column() const noexcept { return column_; }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  std::uint_least32_t line_ = 0;
  std::uint_least32_t column_ = 0;
};

}  // namespace pc

#endif
