// Asks the terminal whether it decodes UTF-8, where the locale does not say it does.
//
// The question writes a character of two UTF-8 bytes (é, both bytes printable in every 8-bit
// character set) at the start of row 5 and asks where the cursor is: a terminal that decodes UTF-8
// shows one character and answers column 2, any other shows two. Then it asks for the device
// attributes, which every terminal answers, and after their answer no cursor report is coming.
// Row 5, because a report for row 1 reads like a function key with modifiers.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace platform {

class GlyphProbe {
 public:
  static constexpr std::string_view kQuestion = "\x1b[5H\xc3\xa9\x1b[6n\x1b[c";
  static constexpr int kQuestionRow = 5;  // where kQuestion writes its glyph
  // How long a terminal gets to answer (a slow link's round trip).
  static constexpr std::chrono::milliseconds kPatience{400};

  // Takes what the terminal sent: the answers are kept, everything else (keys typed meanwhile) is
  // given back in order. A sequence cut at the end of `bytes` waits for the next call.
  std::string Take(std::string_view bytes);
  // What was held back as a possible answer when the waiting ends.
  std::string Rest();
  // The device attributes have come: nothing more is coming.
  bool Done() const { return done_; }
  // The cursor report said one column for the two bytes.
  bool DecodesUtf8() const { return utf8_; }

 private:
  std::string pending_;
  bool done_ = false;
  bool utf8_ = false;
};

}  // namespace platform
