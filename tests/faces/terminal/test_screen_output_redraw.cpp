#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "faces/terminal/capabilities.h"
#include "faces/terminal/screen_output.h"

namespace {

using faces::Fit;

pc::Snapshot Greeting() {
  pc::Snapshot s;
  s.cells.fill(0x1720);
  for (int c = 0; c < 5; ++c)
    s.cells[static_cast<size_t>(3 * 80 + 10 + c)] = static_cast<uint16_t>(0x1E00 | "Hello"[c]);
  return s;
}

// A resize clears the terminal, so the screen goes out again in full even when it has not changed
// since the last frame: to the same size, to 24 rows, and back from too small.
TEST(TerminalScreenOutput, AResizeRedrawsAnUnchangedScreen) {
  struct Case {
    int rows, cols;
    Fit fit;
  };
  for (const Case c :
       {Case{25, 80, Fit::Whole}, Case{24, 80, Fit::AllButOneRow}, Case{40, 132, Fit::Whole}}) {
    faces::ScreenOutput out(
        faces::DecideCapabilities("xterm-256color", faces::ReadTerminfo("xterm-256color"), nullptr, true),
        "xterm-256color");
    std::string bytes;
    out.Resize(true, 25, 80, bytes);
    out.Frame(Greeting(), 0, false, bytes);
    ASSERT_NE(bytes.find("Hello"), std::string::npos);
    bytes.clear();
    out.Frame(Greeting(), 0, false, bytes);
    ASSERT_EQ(bytes, "") << "nothing changed, nothing to send";
    ASSERT_EQ(out.Resize(true, c.rows, c.cols, bytes), c.fit);
    ASSERT_EQ(bytes, "\x1b[0m\x1b[H\x1b[2J");
    out.Frame(Greeting(), 0, false, bytes);
    EXPECT_NE(bytes.find("Hello"), std::string::npos) << c.rows << "x" << c.cols;
    EXPECT_NE(bytes.find("\x1b[0m", 1), std::string::npos) << "from a known colour state";
  }
}

}  // namespace
