// The event log: what the machine did that a test or a face may want to hear of, each event stamped
// with the clock it happened at.
//
// Stamps never go back, and a little time the program spent without waiting (`Spend`) lies between
// an event and the one before it, so the speaker's timeline keeps the gaps a real PC has between
// port accesses. The log itself is kept only when asked (the headless machine's tests read it; a
// real-time face keeps none, since a long run would grow it without end); stamping goes on either
// way, for the sound, which the host hears of as each speaker event is stamped.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

struct Event {
  enum class Kind : uint8_t {
    SpeakerPort,    // port 61h written; value = byte
    Channel2Mode,   // port 43h selected channel 2; value = control byte
    Channel2Load,   // channel 2 got a full divisor; value = divisor (0 = 65536)
    TimerRate,      // channel 0 got a divisor; value = divisor (0 = 65536)
    Bell,           // the console bell rang
    ConsoleOutput,  // DOS direct console output; value = character
    StdoutByte,     // a byte written to redirected standard output; value = byte
    KeyDelivered,   // INT 09h ran for an input; value = key word (or 0 for modifiers / break)
  };
  uint64_t clock = 0;
  Kind kind{};
  uint32_t value = 0;
};

// The kinds that make the speaker's sound: what a face's audio output is given.
constexpr bool IsSpeakerEvent(Event::Kind kind) {
  return kind == Event::Kind::SpeakerPort || kind == Event::Kind::Channel2Mode ||
         kind == Event::Kind::Channel2Load;
}

class Clock;
class Host;

class EventLog {
 public:
  EventLog(const Clock& clock, Host& host) : clock_(clock), host_(host) {}
  // An event of `kind` happens now: stamped, kept when the log is kept, and a speaker event passed
  // to the host's sound.
  void Record(Event::Kind kind, uint32_t value);
  // The next event is stamped at least `clocks` after the one before.
  void Spend(uint64_t clocks) { pendingSpend_ += clocks; }

  const std::vector<Event>& Log() const { return log_; }
  void Keep(bool keep) { keep_ = keep; }

 private:
  const Clock& clock_;
  Host& host_;
  uint64_t pendingSpend_ = 0;
  uint64_t lastStamp_ = 0;
  std::vector<Event> log_;
  bool keep_ = true;
};

}  // namespace pc
