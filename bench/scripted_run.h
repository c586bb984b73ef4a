// Drives whole runs of the program on the headless machine: query cycles typed as the program asks
// for them, and what each presented frame would cost on a terminal.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include "faces/terminal/render.h"
#include "pc/cp437.h"
#include "pc/headless.h"
#include "pc/keys.h"
#include "pc/machine.h"

namespace bench {

// One query cycle's keys: month, day and year answers, then ENTER (or ESC on the last cycle).
inline std::string CycleKeys(int cycle, bool last) {
  const int month = 1 + cycle % 12, day = 1 + cycle % 28, year = 1900 + cycle % 200;
  return std::to_string(month) + "\r" + std::to_string(day) + "\r" + std::to_string(year) + "\r" +
         (last ? "\x1b" : "\r");
}

// Types the cycles as the program takes them. Whole cycles go into the keyboard buffer once it is
// empty (`typeAhead`), or single keys `spacing` apart, each once the one before has been taken.
// Nothing arrives before `start`, so the start-up pause is not cut short. The next keys are
// scripted at the frame the program shows when it has taken the last ones: a waiting program
// presents no further frames until something it waits for comes.
class KeyFeeder {
 public:
  KeyFeeder(pc::HeadlessMachine& m, int cycles, bool typeAhead, uint64_t spacing = 0,
            uint64_t start = 2 * pc::kPitHz)
      : m_(m), cycles_(cycles), typeAhead_(typeAhead), spacing_(spacing), start_(start) {}

  // Call from the present hook.
  void OnFrame() {
    // What was typed has been taken once it has been delivered and the buffer is empty.
    if (m_.Pc().KeyWaiting() || m_.KeysScripted() || cycle_ >= cycles_) return;
    if (typeAhead_) {
      typedAt_ = std::max(m_.Pc().Clock(), start_);
      m_.TypeText(CycleKeys(cycle_, cycle_ + 1 == cycles_), typedAt_);
      ++cycle_;
    } else {
      if (pos_ == 0) keys_ = CycleKeys(cycle_, cycle_ + 1 == cycles_);
      const uint64_t at = std::max({m_.Pc().Clock() + spacing_, typedAt_ + spacing_, start_});
      m_.TypeKey(pc::KeyWordForChar(static_cast<uint8_t>(keys_[pos_])), at);
      lastKey_ = static_cast<uint8_t>(keys_[pos_]);
      typedAt_ = at;
      if (++pos_ == keys_.size()) {
        pos_ = 0;
        ++cycle_;
      }
    }
  }

  int CyclesTyped() const { return cycle_; }
  uint64_t LastKeyAt() const { return typedAt_; }
  uint8_t LastKey() const { return lastKey_; }

 private:
  pc::HeadlessMachine& m_;
  int cycles_;
  bool typeAhead_;
  uint64_t spacing_, start_;
  int cycle_ = 0;
  size_t pos_ = 0;
  std::string keys_;
  uint64_t typedAt_ = 0;
  uint8_t lastKey_ = 0;
};

inline std::array<uint16_t, pc::kCells> Cells(const pc::Machine& m) {
  return m.Screen().cells;
}

inline pc::Cursor CursorOf(const pc::Machine& m) {
  return m.Screen().cursor;
}

// The fewest bytes any renderer could send for a frame, given what the terminal shows: the glyphs
// of the changed cells, a cursor move wherever the next changed cell is not where the last one left
// the cursor (1 byte for CR or LF, 2 for both, 3 for the shortest CSI move, or rewriting a gap of one
// or two cells when that is shorter), an SGR sequence wherever the colours change (5 bytes for one
// colour, 8 for both), and the cursor's own changes (6 bytes to show or hide it, 5 to shape it).
// Blanks show no foreground, so only their background counts.
class OutputFloor {
 public:
  size_t Frame(const uint16_t* cells, const pc::Cursor& cursor) {
    size_t cost = 0;
    for (int i = 0; i < 2000; ++i) {
      const uint16_t look = Look(cells[i]);
      if (valid_ && look == shown_[static_cast<size_t>(i)]) continue;
      cost += Move(i);
      const int fg = (look >> 8) & 0x1F, bg = look >> 13;
      const bool needFg = fg != kAnyFg && fg != fg_, needBg = bg != bg_;
      cost += needFg && needBg ? 8 : (needFg || needBg) ? 5 : 0;
      if (needFg) fg_ = fg;
      bg_ = bg;
      cost += pc::Cp437Glyph(static_cast<uint8_t>(look)).size();
      shown_[static_cast<size_t>(i)] = look;
      pos_ = i % 80 == 79 ? -1 : i + 1;
    }
    valid_ = true;
    if (cursor.visible) {
      cost += Move(cursor.row * 80 + cursor.col);
      pos_ = cursor.row * 80 + cursor.col;
      if (block_ != (cursor.block ? 1 : 0)) cost += 5;
      block_ = cursor.block ? 1 : 0;
      if (!cursorShown_) cost += 6;
      cursorShown_ = true;
    } else if (cursorShown_) {
      cost += 6;
      cursorShown_ = false;
    }
    return cost;
  }

 private:
  static constexpr int kAnyFg = 16;
  static uint16_t Look(uint16_t cell) {
    uint8_t ch = static_cast<uint8_t>(cell);
    int fg = (cell >> 8) & 0x0F;
    const int bg = (cell >> 12) & 0x07;
    if (ch == 0x00 || ch == 0x20 || ch == 0xFF) ch = ' ', fg = kAnyFg;
    return static_cast<uint16_t>(ch | fg << 8 | bg << 13);
  }
  size_t Move(int target) const {
    if (pos_ == target) return 0;
    if (pos_ < 0) return 3;
    const int row = target / 80, col = target % 80, prow = pos_ / 80, pcol = pos_ % 80;
    if (row == prow && col == 0) return 1;
    if (row == prow + 1 && col == pcol) return 1;
    if (row == prow + 1 && col == 0) return 2;
    if (row == prow && col > pcol && col - pcol <= 2) {
      size_t gap = 0;
      for (int i = pos_; i < target; ++i)
        gap += pc::Cp437Glyph(static_cast<uint8_t>(shown_[static_cast<size_t>(i)])).size();
      return std::min<size_t>(gap, 3);
    }
    return 3;
  }

  std::array<uint16_t, 2000> shown_{};
  bool valid_ = false;
  int pos_ = -1, fg_ = -1, bg_ = -1, block_ = -1;
  bool cursorShown_ = false;
};

// Resident and peak memory of this process, in KiB.
inline long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return -1;
}

}  // namespace bench
