// The page's face as a host, driven with a scripted page: what it asks the page for while the
// program waits, draws and rings, without a browser.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "faces/page/page.h"
#include "faces/page/page_clock.h"
#include "faces/page/page_face.h"
#include "faces/vga/vga.h"
#include "pc/machine.h"

namespace {

using faces::page::KeyRoute;
using faces::page::PageFace;

// The page: its clock moves only in waits, and the user acts (`duringWait`) while one runs.
struct ScriptedPage final : faces::page::Page {
  double now = 5000;
  std::vector<double> waits;
  std::function<void()> duringWait;
  struct Shown {
    std::vector<int32_t> boxes;
    uint32_t firstPixel = 0;  // RGBA of the first box's top left pixel
  };
  std::vector<Shown> presents;
  std::vector<std::vector<int32_t>> blinks;
  std::vector<double> blinkOrigins;
  int bells = 0;
  struct Said {
    std::string rows, news, answer;
  };
  std::vector<Said> texts;

  double NowMs() const override { return now; }
  void Wait(double ms) override {
    waits.push_back(ms);
    if (duringWait) {
      std::exchange(duringWait, nullptr)();
      now += 1;
    } else if (ms >= 0) {
      now += ms;
    } else {
      ADD_FAILURE() << "a wait without end and nothing to end it";
      now += 1000;
    }
  }
  void Present(const uint8_t* rgba, const int32_t* boxes, int count) override {
    Shown s;
    s.boxes.assign(boxes, boxes + 4 * count);
    const size_t at =
        (static_cast<size_t>(boxes[1]) * faces::vga::kWidth + static_cast<size_t>(boxes[0])) * 4;
    s.firstPixel =
        static_cast<uint32_t>(rgba[at] | rgba[at + 1] << 8 | rgba[at + 2] << 16 | rgba[at + 3] << 24);
    presents.push_back(s);
  }
  void Blink(const int32_t* words, int count, double originMs, double) override {
    blinks.emplace_back(words, words + count);
    blinkOrigins.push_back(originMs);
  }
  void Bell() override { ++bells; }
  void Text(std::string_view rows, std::string_view news, std::string_view answer) override {
    texts.push_back({std::string(rows), std::string(news), std::string(answer)});
  }
};

void NoWake() {}

struct PageFaceTest : testing::Test {
  ScriptedPage page;
  PageFace face{page, pc::DosDate{2024, 2, 29, 4}, NoWake};
  pc::Machine& pc = face.Pc();
  pc::MachineScope scope{pc};
};

// A wait for a key: the screen is read out first, the page waits without a timer, and a key the
// user presses meanwhile ends the wait and reaches the program, with the shift state of its mods.
TEST_F(PageFaceTest, AKeyPressedDuringAWaitEndsItAndReachesTheProgram) {
  pc.PokeWord(pc::kColorVideo, 0x0748);  // 'H' at the top left
  page.duringWait = [&] { EXPECT_EQ(face.BrowserKey("KeyA", "A", faces::page::mod::kShift), KeyRoute::Pc); };
  pc.Idle();
  ASSERT_EQ(page.waits.size(), 1u);
  EXPECT_LT(page.waits[0], 0) << "no timer for a wait on a key";
  ASSERT_EQ(page.texts.size(), 1u);
  EXPECT_EQ(page.texts[0].rows.substr(0, 1), "H");
  EXPECT_EQ(pc.TakeKey(), 0x1E41);
  EXPECT_NE(pc.ShiftState() & 0x03, 0);
  face.BrowserKeyUp(0);
  EXPECT_EQ(pc.ShiftState() & 0x03, 0);
  // The browser's own keys are not the program's.
  EXPECT_EQ(face.BrowserKey("F5", "F5", 0), KeyRoute::Browser);
  EXPECT_FALSE(pc.KeyWaiting());
}

// A wait with a deadline sleeps on the page's timer until then, with nothing read out; the
// machine's clock is the page's since the face started.
TEST_F(PageFaceTest, AWaitWithADeadlineSleepsUntilItOnThePagesClock) {
  const uint64_t deadline = pc.Clock() + pc::ClocksFromMs(250);
  pc.Idle(deadline);
  ASSERT_FALSE(page.waits.empty());
  EXPECT_EQ(page.waits[0], faces::page::TimerMs(0, deadline));
  EXPECT_GE(pc.Clock(), deadline);
  EXPECT_LT(pc.Clock(), deadline + pc::ClocksFromMs(2));
  for (const auto& said : page.texts) EXPECT_EQ(said.news, "") << "no news without a wait for a key";
  EXPECT_EQ(pc.GetDate().year, 2024);
  EXPECT_EQ(pc.GetDate().day, 29);
  EXPECT_TRUE(pc.Log().empty()) << "a face keeps no event log";
}

// The canvas gets the whole picture once and then only what changed; what blinks is told to the
// page when it changes, on the face's clock origin.
TEST_F(PageFaceTest, OnlyWhatChangedIsPresentedAndBlinkingIsToldWhenItChanges) {
  pc.Idle(pc.Clock() + 1);
  ASSERT_EQ(page.presents.size(), 1u);
  ASSERT_EQ(page.blinks.size(), 1u);
  EXPECT_EQ(page.blinkOrigins[0], 5000);
  int64_t area = 0;
  for (size_t i = 0; i < page.presents[0].boxes.size(); i += 4)
    area += int64_t{page.presents[0].boxes[i + 2]} * page.presents[0].boxes[i + 3];
  EXPECT_EQ(area, int64_t{faces::vga::kWidth} * faces::vga::kHeight);

  pc.Idle(pc.Clock() + 1);
  EXPECT_EQ(page.presents.size(), 1u) << "nothing changed, nothing presented";
  EXPECT_EQ(page.blinks.size(), 1u);

  // A white block on blue in the cell at row 3, column 5: one cell's box, in RGBA.
  pc.PokeWord(pc::kColorVideo + (2 * 80 + 4) * 2, 0x1FDB);
  pc.Idle(pc.Clock() + 1);
  ASSERT_EQ(page.presents.size(), 2u);
  const std::vector<int32_t> one = {4 * 9, 2 * 16, 9, 16};
  EXPECT_EQ(page.presents[1].boxes, one);
  EXPECT_EQ(page.presents[1].firstPixel, 0xFFFFFFFFu) << "bright white, opaque";
  EXPECT_EQ(page.blinks.size(), 1u);

  pc.PokeWord(pc::kColorVideo, 0x8F41);  // a blinking 'A'
  pc.Idle(pc.Clock() + 1);
  EXPECT_EQ(page.blinks.size(), 2u);
}

// The rows follow the screen through a pause (a box that stands for a while before the program
// goes on) and through a long run of short waits, but not at every short one; nothing of it is
// news, and the answer at a question is given with the rows when the program waits for a key.
TEST_F(PageFaceTest, TheRowsFollowThePausesAndTheAnswerComesWithTheKeyWait) {
  const auto row0 = [&] { return page.texts.back().rows.substr(0, page.texts.back().rows.find('\n')); };
  pc.PokeWord(pc::kColorVideo, 0x1742);  // 'B'
  pc.Idle(pc.Clock() + pc::ClocksFromMs(3000));
  ASSERT_FALSE(page.texts.empty()) << "a pause of 3 s shows the rows";
  EXPECT_EQ(row0(), "B");
  EXPECT_EQ(page.texts.back().news, "");
  pc.Idle(pc.Clock() + pc::ClocksFromMs(20));
  const size_t shown = page.texts.size();
  pc.PokeWord(pc::kColorVideo, 0x1743);  // 'C', then short waits
  pc.Idle(pc.Clock() + pc::ClocksFromMs(20));
  EXPECT_EQ(page.texts.size(), shown) << "a short step of an animation does not";
  for (int i = 0; i < 20; ++i) pc.Idle(pc.Clock() + pc::ClocksFromMs(20));
  ASSERT_GT(page.texts.size(), shown) << "a run of them for longer than a pause does";
  EXPECT_EQ(row0(), "C");
  EXPECT_LE(page.texts.size(), shown + 2);

  // A question at the top left with "12" typed after it: the wait for a key says the answer.
  for (int col = 0; col < 4; ++col)
    pc.PokeWord(pc::kColorVideo + col * 2, static_cast<uint16_t>(0x1700 | "Q ? "[col]));
  const auto aKey = [&] { face.BrowserKey("KeyA", "a", 0); };
  pc.SetCursor(1, 5);
  page.duringWait = aKey;
  pc.Idle();
  EXPECT_EQ(page.texts.back().news, "Q ?");
  EXPECT_EQ(page.texts.back().answer, "");
  pc.PokeWord(pc::kColorVideo + 8, 0x1731);
  pc.PokeWord(pc::kColorVideo + 10, 0x1732);
  pc.SetCursor(1, 7);
  page.duringWait = aKey;
  pc.Idle();
  EXPECT_EQ(page.texts.back().news, "");
  EXPECT_EQ(page.texts.back().answer, "12");
}

TEST_F(PageFaceTest, TheBellRingsOnThePage) {
  pc.Bell();
  pc.DirectOutput(7);
  EXPECT_EQ(page.bells, 2);
}

}  // namespace
