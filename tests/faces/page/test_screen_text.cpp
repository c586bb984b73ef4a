// The screen as text for screen readers: the rows, and what is news at each wait for a key.
#include <gtest/gtest.h>

#include <string>

#include "faces/page/screen_text.h"

namespace {

using faces::page::Announcer;
using faces::page::RowsText;
using pc::kCells;
using pc::kColumns;
using pc::Snapshot;

// A blue screen with a framed prompt window on rows 5-7, columns 40-70 (0-based), the question on
// row 6 and the cursor after it.
struct Screen {
  Snapshot s{};
  Screen() {
    s.cells.fill(0x1720);
    Frame(5, 7, 40, 70);
    Put(6, 42, "Enter a month number ? ");
    Cursor(6, 65);
  }
  void Put(int row, int col, const std::string& text, uint8_t attr = 0x1E) {
    for (size_t i = 0; i < text.size(); ++i)
      s.cells[static_cast<size_t>(row * kColumns + col) + i] =
          static_cast<uint16_t>(static_cast<uint8_t>(text[i]) | attr << 8);
  }
  void Frame(int top, int bottom, int left, int right) {
    for (int col = left; col <= right; ++col) {
      Put(top, col, "\xCD");
      Put(bottom, col, "\xCD");
    }
    for (int row = top + 1; row < bottom; ++row) {
      Put(row, left, "\xBA");
      Put(row, right, "\xBA");
      for (int col = left + 1; col < right; ++col) Put(row, col, " ");
    }
  }
  void Cursor(int row, int col) {
    s.cursor.visible = true;
    s.cursor.row = row;
    s.cursor.col = col;
  }
};

TEST(RowsText, TheRowsWithFramesAsBlanks) {
  Screen screen;
  screen.Put(0, 0,
             "\x81"
             "ber",
             0x07);  // u umlaut in code page 437
  screen.Put(24, 79, "x");
  screen.Put(1, 0, "\xAF\xB0\xDF\xE0", 0x07);  // >> shown, the shades as blanks, alpha shown
  const std::string text = RowsText(screen.s.cells);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 24);
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "\xC3\xBC"
            "ber");
  EXPECT_EQ(text.substr(text.find('\n') + 1, 6), "\xC2\xBB  \xCE\xB1") << "the shades B0h and DFh as blanks";
  // The window's frame lines are blank, its question stands where it is, trailing blanks go.
  std::string row6 = text;
  for (int i = 0; i < 6; ++i) row6 = row6.substr(row6.find('\n') + 1);
  row6 = row6.substr(0, row6.find('\n'));
  EXPECT_EQ(row6, std::string(42, ' ') + "Enter a month number ?");
  EXPECT_EQ(text.substr(text.rfind('\n') + 1), std::string(79, ' ') + "x");
}

TEST(Announcer, TheFirstScreenSaysOnlyTheQuestion) {
  Screen screen;
  screen.Put(1, 2, "Tivrolan V1.0");
  Announcer reader;
  EXPECT_EQ(reader.Settle(screen.s), "Enter a month number ?");
  EXPECT_EQ(reader.Settle(screen.s), "") << "nothing changed";
}

// An answer that fills its field to the frame leaves the cursor on the frame: the question is still
// the one before it.
TEST(Announcer, TheCursorOnTheFrameAfterAFullField) {
  Screen screen;
  screen.Put(6, 65, "12345");
  screen.Cursor(6, 70);
  Announcer reader;
  EXPECT_EQ(reader.Settle(screen.s), "Enter a month number ? 12345");
}

TEST(Announcer, EditingTheAnswerIsNotNews) {
  Screen screen;
  Announcer reader;
  reader.Settle(screen.s);
  screen.Put(6, 65, "1");
  screen.Cursor(6, 66);
  EXPECT_EQ(reader.Settle(screen.s), "") << "a digit typed";
  screen.Put(6, 66, "3");
  screen.Cursor(6, 67);
  EXPECT_EQ(reader.Settle(screen.s), "");
  screen.Put(6, 65, "  ");
  screen.Cursor(6, 65);
  EXPECT_EQ(reader.Settle(screen.s), "") << "the line cleared";
}

// The answer as it is typed and edited, from where the cursor stood when the question was asked
// (the field's blanks and the window's frame not part of it), none once the cursor has gone.
TEST(Announcer, TheAnswerTypedSoFar) {
  Screen screen;
  Announcer reader;
  reader.Settle(screen.s);
  EXPECT_EQ(reader.Answer(), "");
  screen.Put(6, 65, "1");
  screen.Cursor(6, 66);
  reader.Settle(screen.s);
  EXPECT_EQ(reader.Answer(), "1");
  screen.Put(6, 66, "3");
  screen.Cursor(6, 66);  // moved back onto the 3
  reader.Settle(screen.s);
  EXPECT_EQ(reader.Answer(), "13");
  screen.Put(6, 65, " 3");  // the 1 gone: the field keeps its place
  screen.Cursor(6, 65);
  reader.Settle(screen.s);
  EXPECT_EQ(reader.Answer(), " 3");
  screen.Put(6, 42, "Enter a day number ?      ");
  screen.Put(6, 63, "7");
  screen.Cursor(6, 63);
  reader.Settle(screen.s);
  EXPECT_EQ(reader.Answer(), "7") << "a new question: its answer begins at the cursor";
  screen.s.cursor.visible = false;
  reader.Settle(screen.s);
  EXPECT_EQ(reader.Answer(), "");
}

TEST(Announcer, ANewQuestionInThePlaceOfTheOldOne) {
  Screen screen;
  Announcer reader;
  reader.Settle(screen.s);
  screen.Put(6, 42, "Enter a day number ?   ");
  screen.Cursor(6, 63);
  EXPECT_EQ(reader.Settle(screen.s), "Enter a day number ?");
  // The cursor goes elsewhere and comes back to the same question: asked again.
  screen.s.cursor.visible = false;
  EXPECT_EQ(reader.Settle(screen.s), "");
  screen.Cursor(6, 63);
  EXPECT_EQ(reader.Settle(screen.s), "Enter a day number ?");
}

TEST(Announcer, TheReasonOfARefusalEachTimeTheAnswerIsRefused) {
  Screen screen;
  Announcer reader;
  reader.Settle(screen.s);
  screen.Put(6, 65, "13");
  screen.Cursor(6, 67);
  reader.Settle(screen.s);
  // ENTER: the answer is cleared and the reason stands on the bottom frame.
  screen.Put(6, 65, "  ");
  screen.Cursor(6, 65);
  screen.Put(7, 48, " Month 1 to 12 ", 0x1B);
  EXPECT_EQ(reader.Settle(screen.s, true), "Month 1 to 12");
  screen.Put(6, 65, "0");
  screen.Cursor(6, 66);
  EXPECT_EQ(reader.Settle(screen.s), "") << "typing again; the reason still stands";
  screen.Put(6, 65, " ");
  screen.Cursor(6, 65);
  EXPECT_EQ(reader.Settle(screen.s, true), "Month 1 to 12") << "refused again for the same reason";
  // A valid answer: the next question; the reason gone (its place a frame again) says nothing.
  screen.Frame(5, 7, 40, 70);
  screen.Put(6, 42, "Enter a day number ? ");
  screen.Cursor(6, 63);
  EXPECT_EQ(reader.Settle(screen.s, true), "Enter a day number ?");
}

TEST(Announcer, AWindowShownPieceByPieceAndNothingWhenItGoes) {
  Screen screen;
  Announcer reader;
  reader.Settle(screen.s);
  const Snapshot before = screen.s;
  screen.s.cursor.visible = false;
  screen.Frame(12, 16, 39, 76);
  screen.Put(12, 50, "[ January 1990 ]");
  screen.Put(13, 41, "Sun  Mon  Tue");
  screen.Put(14, 41, " 14   15", 0x1E);
  screen.Put(14, 41, " 14", 0x9E);  // blinking
  screen.Put(16, 40, " Press ENTER> to replay ");
  EXPECT_EQ(reader.Settle(screen.s),
            "[ January 1990 ]\nSun Mon Tue\n14 15 (blinking: 14)\nPress ENTER> to replay");
  // The window goes: what comes back was there at first. The question is asked again.
  screen.s = before;
  EXPECT_EQ(reader.Settle(screen.s, true), "Enter a month number ?");
}

TEST(Announcer, AFrameInOtherColoursIsNotNews) {
  Screen screen;
  screen.Put(6, 30, "Help", 0x17);  // beside the frame, not where the cursor is: no news either
  Announcer reader;
  reader.Settle(screen.s);
  for (int row = 5; row <= 7; ++row) {
    for (int col : {40, 70}) screen.Put(row, col, row == 6 ? "\xBA" : "\xCD", 0x1F);
  }
  for (int col = 40; col <= 70; ++col) {
    screen.Put(5, col, "\xCD", 0x1F);
    screen.Put(7, col, "\xCD", 0x1F);
  }
  EXPECT_EQ(reader.Settle(screen.s), "");
}

// A question with the cursor at the start of its row, answered and asked again: what stands apart
// from the first screen is said again.
TEST(Announcer, AskedAgainWithTheCursorAtTheRowsStart) {
  Screen screen;
  Announcer reader;
  reader.Settle(screen.s);
  screen.Put(10, 0, "Report", 0x07);
  screen.Cursor(11, 0);
  EXPECT_EQ(reader.Settle(screen.s), "Report");
  EXPECT_EQ(reader.Settle(screen.s), "");
  EXPECT_EQ(reader.Settle(screen.s, true), "Report");
}

TEST(Announcer, AReportPrintedOnTheScreen) {
  Screen screen;
  Announcer reader;
  reader.Settle(screen.s);
  screen.Put(6, 65, "*Break*", 0x1B);
  screen.Put(7, 0, "Hit any key to return to system", 0x07);
  screen.Cursor(8, 0);
  EXPECT_EQ(reader.Settle(screen.s), "Enter a month number ? *Break*\nHit any key to return to system");
}

}  // namespace
