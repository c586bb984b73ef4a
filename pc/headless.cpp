/*
 * Runs the machine on a virtual clock that moves only in WaitUntil, which jumps to the nearer of
 * the machine's deadline and the next scripted input. Poll then queues the keys now due, while
 * standard input stays here until PollStdin asks for it. Both note the last input, from which the
 * stall limit is measured. The readers at the end take their results from the machine's cells and
 * log.
 */
#include "pc/headless.h"

#include <algorithm>
#include <cstdio>

#include "pc/cp437.h"
#include "pc/keys.h"

namespace pc {

HeadlessMachine::HeadlessMachine(const HeadlessOptions& options) : options_(options), pc_(*this) {
  pc_.SetDate(options.date);
  pc_.SetDosVersion(options.dosVersion);
  pc_.SetRedirection(options.stdinRedirected, options.stdoutRedirected);
  pc_.SetMonochrome(options.monochrome);
  pc_.SetCursor(options.cursorRow, options.cursorCol);
}

void HeadlessMachine::Script(const KeyEvent& event, uint64_t at) {
  // After the events scripted for the same clock, so that they arrive in the order given.
  auto it = std::upper_bound(script_.begin(), script_.end(), at,
                             [](uint64_t c, const Scripted& k) { return c < k.clock; });
  script_.insert(it, Scripted{at, event});
}

void HeadlessMachine::TypeKey(uint16_t word, uint64_t at) {
  Script(KeyEvent{KeyEvent::Kind::Key, word}, at);
}

// With spacing 0 every character shares one clock and Script keeps the text's order; "abc" at 100
// with spacing 10 arrives at 100, 110 and 120.
void HeadlessMachine::TypeText(std::string_view text, uint64_t at, uint64_t spacing) {
  for (char c : text) {
    TypeKey(KeyWordForChar(static_cast<uint8_t>(c)), at);
    at += spacing;
  }
}

void HeadlessMachine::PressModifier(uint64_t at) {
  Script(KeyEvent{KeyEvent::Kind::Modifier, 0}, at);
}

void HeadlessMachine::PressCtrlBreak(uint64_t at) {
  Script(KeyEvent{KeyEvent::Kind::CtrlBreak, 0}, at);
}

// Chunks stay in call order, not sorted as keys are, and PollStdin looks only at the front one, so
// feed them with clocks that do not go back.
void HeadlessMachine::FeedStdin(std::string_view bytes, uint64_t at) {
  stdin_.push_back(StdinChunk{at, std::string(bytes), false});
}

void HeadlessMachine::CloseStdin(uint64_t at) {
  stdin_.push_back(StdinChunk{at, {}, true});
}

uint64_t HeadlessMachine::NextScripted() const {
  uint64_t next = UINT64_MAX;
  if (!script_.empty()) next = script_.front().clock;
  // Input that has arrived already is no event to wait for: a program that is not reading it
  // must still see time pass.
  if (!stdin_.empty() && stdin_.front().clock > clock_) next = std::min(next, stdin_.front().clock);
  return next;
}

void HeadlessMachine::Present() {
  ++frames_;
  if (onPresent_) onPresent_();
}

void HeadlessMachine::Poll() {
  while (!script_.empty() && script_.front().clock <= clock_) {
    pc_.QueueKey(script_.front().event, script_.front().clock);
    lastInput_ = script_.front().clock;
    script_.erase(script_.begin());
  }
}

void HeadlessMachine::WaitUntil(uint64_t until) {
  const uint64_t target = std::min(until ? until : UINT64_MAX, NextScripted());
  const uint64_t stall = lastInput_ + options_.stallAfter;
  // A program waiting tick by tick has a finite target each time, so the second test ends it: with
  // lastInput_ 1000 and stallAfter 500, the first wait begun after clock 1500 with no script left
  // throws.
  if (target == UINT64_MAX || (NextScripted() == UINT64_MAX && clock_ > stall)) {
    // Waiting for input that will never come: the stretch of time a test allows has passed.
    clock_ = std::max(clock_, stall);
    throw Stalled("the program waits and no scripted input is left");
  }
  // A key scripted for a clock already past must not pull time back.
  clock_ = std::max(clock_, target);
  Poll();
}

bool HeadlessMachine::PollStdin(uint8_t& byte, bool& eof) {
  eof = false;
  while (!stdin_.empty() && stdin_.front().clock <= clock_) {
    StdinChunk& chunk = stdin_.front();
    if (chunk.close) {
      // Drops anything fed behind the close too, so the empty queue reports the end below.
      stdin_.clear();
      break;
    }
    if (!chunk.bytes.empty()) {
      byte = static_cast<uint8_t>(chunk.bytes.front());
      // An emptied chunk stays until the next call pops it, so the end shows one poll after the
      // last byte.
      chunk.bytes.erase(chunk.bytes.begin());
      lastInput_ = clock_;
      return true;
    }
    stdin_.pop_front();
  }
  // Like a file, the input ends once every byte fed to it has been read.
  if (stdin_.empty()) eof = true;
  return false;
}

std::string HeadlessMachine::RowText(int row) const {
  std::string line;
  for (int c = 1; c <= kColumns; ++c) line += Cp437Glyph(CharAt(row, c));
  return line;
}

std::string HeadlessMachine::Chars(int row, int col, int n) const {
  std::string s;
  // The cast keeps the cell's low byte, its character; the attribute lies above it.
  for (int i = 0; i < n; ++i) s += static_cast<char>(pc_.Cell((row - 1) * kColumns + col - 1 + i));
  return s;
}

std::string HeadlessMachine::ScreenText() const {
  std::string text;
  for (int r = 1; r <= kRows; ++r) {
    text += RowText(r);
    if (r < kRows) text += '\n';
  }
  return text;
}

std::string HeadlessMachine::AttrText() const {
  std::string text;
  // Two digits and the terminating null.
  char hex[3];
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      std::snprintf(hex, sizeof hex, "%02X", AttrAt(r, c));
      text += hex;
    }
    if (r < kRows) text += '\n';
  }
  return text;
}

// Counted from the log, so it needs the log kept; RingBell itself counts nothing.
int HeadlessMachine::Bells() const {
  return static_cast<int>(Events(Event::Kind::Bell).size());
}

std::vector<Event> HeadlessMachine::Events(Event::Kind kind) const {
  std::vector<Event> out;
  for (const Event& e : pc_.Log())
    if (e.kind == kind) out.push_back(e);
  return out;
}

}  // namespace pc
