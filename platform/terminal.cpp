// Placeholder terminal machine: real time with no display, until the terminal front end lands.
#include "platform/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

namespace platform {

namespace {

class RealTimeMachine : public Machine {
 public:
  RealTimeMachine() : start_(std::chrono::steady_clock::now()) {
    KeepLog(false);
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 become 2024 and 3.
    SetDate(DosDate{static_cast<uint16_t>(tm.tm_year + 1900), static_cast<uint8_t>(tm.tm_mon + 1),
                    static_cast<uint8_t>(tm.tm_mday), static_cast<uint8_t>(tm.tm_wday)});
    // A descriptor that is not a terminal counts as redirected.
    SetRedirection(!isatty(0), !isatty(1));
  }

 protected:
  // Ticks at kPitHz since construction; the steady clock keeps them from running backwards when
  // the system time is changed.
  uint64_t Now() const override {
    auto d = std::chrono::steady_clock::now() - start_;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) * kPitHz /
           1000000000ull;
  }
  void Present() override {}
  void WaitUntil(uint64_t until) override {
    const uint64_t now = Now();
    if (until <= now) return;
    // The division rounds down, so the added 1 makes a remainder under one millisecond still
    // sleep.
    const int ms = static_cast<int>((until - now) * 1000 / kPitHz) + 1;
    poll(nullptr, 0, ms);
  }
  bool PollStdin(uint8_t& byte, bool& eof) override {
    eof = false;
    pollfd p{0, POLLIN, 0};
    // The zero timeout returns at once when no input is waiting.
    if (poll(&p, 1, 0) <= 0) return false;
    const ssize_t n = read(0, &byte, 1);
    if (n == 1) return true;
    // Zero bytes and a read error both count as end of input.
    eof = true;
    return false;
  }
  void WriteStdout(uint8_t byte) override { (void)!write(1, &byte, 1); }
  void RingBell() override {}

 private:
  std::chrono::steady_clock::time_point start_;
};

}  // namespace

std::unique_ptr<Machine> MakeTerminalMachine() { return std::make_unique<RealTimeMachine>(); }

}  // namespace platform
