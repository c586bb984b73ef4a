// The tone player.
//
// `PlayTone` appends to a small queue and returns; the player runs in the timer interrupt, which it
// speeds up to 2048 PIT clocks per step while tones play (32 steps per standard tick), and programs
// timer channel 2 as a square-wave generator gated onto the speaker through port 61h.
//
//   port 43h  36h          channel 0, low then high byte, mode 3: the interrupt rate
//   port 40h  lo, hi       channel 0 divisor (2048 while playing, 0 = 65536 otherwise)
//   port 43h  B6h          channel 2, low then high byte, mode 3: square wave
//   port 42h  lo, hi       channel 2 divisor: pitch = 1193180 / divisor Hz
//   port 61h  bits 0, 1    gate of channel 2 and speaker data: the speaker sounds while both are set
#include "console/tones.h"

#include <cmath>
#include <cstring>

#include "console/console.h"
#include "console/error_report.h"
#include "pc/machine.h"
#include "pc/run_error.h"

namespace console {

namespace {

constexpr uint16_t kPlayerDivisor = 2048;  // 1193180 / 2048 = 582.6 steps per second
constexpr int kStepsPerTick = 32;          // 32 x 2048 = 65536: one standard tick
constexpr int kQueueSize = 38;
constexpr uint16_t kRestDivisor = 18;  // 66 kHz: nobody hears it
constexpr uint32_t kToneClock = 1193180;
constexpr uint8_t kSpeakerBits = 0x03;

struct Tone {
  uint16_t length = 0;  // player steps
  uint16_t divisor = 0;
};

// The tone player's part of the run: at the start nothing plays and nothing is hooked.
struct Player {
  Tone queue[kQueueSize];
  int head = 0;
  // Shared with the interrupt; each is written in one go.
  volatile int count = 0;           // tones waiting
  volatile uint16_t remaining = 0;  // steps still to go of the tone playing; 0 = none playing
  volatile bool running = false;
  int steps = 0;  // steps since the last chain to the previous handler
  bool speakerOn = false;
  pc::Machine::Vector previous;
};

Player& ThePlayer() {
  return pc::Current().Run().Get<Player>();
}

void SetTimerRate(uint16_t divisor) {
  pc::Out(pc::port::kPitMode, 0x36);
  pc::Out(pc::port::kPitChannel0, static_cast<uint8_t>(divisor));
  pc::Out(pc::port::kPitChannel0, static_cast<uint8_t>(divisor >> 8));
}

void SpeakerOff() {
  pc::Out(pc::port::kSpeaker, static_cast<uint8_t>(pc::In(pc::port::kSpeaker) & ~kSpeakerBits));
}

// The timer interrupt while the player is hooked. A type of its own so that the player can tell
// whether the vector still points at it.
struct PlayerStep {
  void operator()() const;
};

bool PlayerOnVector() {
  return pc::Current().GetVector(pc::kTimerInterrupt).target<PlayerStep>() != nullptr;
}

// Gives the timer back: standard rate, speaker off, previous handler on the vector. When someone
// hooked the vector after the player, the player's step stays in their chain and just passes on.
void Finish(Player& p) {
  p.running = false;
  p.remaining = 0;
  p.count = 0;
  p.head = 0;
  if (p.speakerOn) SpeakerOff();
  p.speakerOn = false;
  SetTimerRate(0);
  if (PlayerOnVector()) pc::Current().SetVector(pc::kTimerInterrupt, p.previous);
}

void PlayerStep::operator()() const {
  Player& p = ThePlayer();
  const pc::Machine::Vector previous = p.previous;
  if (!p.running) {
    if (previous) previous();
    return;
  }
  p.steps = p.steps + 1;
  const bool chain = p.steps == kStepsPerTick;
  if (chain) p.steps = 0;

  if (p.remaining > 0) p.remaining = static_cast<uint16_t>(p.remaining - 1);
  if (p.remaining == 0) {
    if (p.count > 0) {
      // The next tone starts in this very step, so back-to-back tones leave no gap.
      const Tone tone = p.queue[p.head];
      p.head = (p.head + 1) % kQueueSize;
      p.count = p.count - 1;
      if (!p.speakerOn) pc::Out(pc::port::kPitMode, 0xB6);
      pc::Out(pc::port::kPitChannel2, static_cast<uint8_t>(tone.divisor));
      pc::Out(pc::port::kPitChannel2, static_cast<uint8_t>(tone.divisor >> 8));
      if (!p.speakerOn) {
        pc::Out(pc::port::kSpeaker, static_cast<uint8_t>(pc::In(pc::port::kSpeaker) | kSpeakerBits));
        p.speakerOn = true;
      }
      p.remaining = tone.length;
    } else {
      Finish(p);
    }
  }
  // The clock, the BIOS tick count and whoever hangs on them still see 18.2 ticks a second.
  if (chain && previous) previous();
}

void Start(Player& p) {
  p.running = true;
  p.steps = 0;
  p.remaining = 0;
  if (!PlayerOnVector()) {
    p.previous = pc::Current().GetVector(pc::kTimerInterrupt);
    pc::Current().SetVector(pc::kTimerInterrupt, PlayerStep{});
  }
  SetTimerRate(kPlayerDivisor);
}

uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

}  // namespace

void PlayTone(int16_t frequency, float duration, pc::SourceLocation where) {
  const uint32_t bits = FloatBits(duration);
  if (bits & 0x80000000u) pc::RaiseError(pc::error::kIllegalFunctionCall, where);
  if ((bits & 0x7FFF0000u) == 0) {
    // Zero (or too tiny to count): silence now.
    StopTones();
    if (pc::In(pc::port::kSpeaker) & kSpeakerBits) SpeakerOff();
    return;
  }
  // The whole ticks must fit an unsigned word; reals that do not even fit a long overflow first.
  const double ticks = std::nearbyint(static_cast<double>(duration));
  if (!(ticks < 2147483648.0)) pc::RaiseError(pc::error::kOverflow, where);
  if (ticks >= 65536.0) pc::RaiseError(pc::error::kIllegalFunctionCall, where);
  // 22 units per tick, exact in double; rounded to nearest, ties to even.
  const double unitsReal = std::nearbyint(static_cast<double>(duration) * 22.0);
  const uint32_t units = unitsReal > 65535.0 ? 65535u : static_cast<uint32_t>(unitsReal);
  if (units == 0) return;

  // Wait for the tone before this one to be nearly over; a pending Ctrl+Break ends the run here.
  InstallKeyboardHandler();
  for (;;) {
    if (State().BreakPending) BreakReport();
    const Player& p = ThePlayer();
    if (p.count <= 1 && p.remaining <= 1) break;
    pc::Idle();
  }

  const uint32_t length = units + units / 2 > 65535u ? 65535u : units + units / 2;
  uint16_t divisor = 0;
  if (frequency == 0) {
    divisor = kRestDivisor;
  } else if (frequency >= 37) {
    divisor = static_cast<uint16_t>(kToneClock / static_cast<uint32_t>(frequency));
  } else {
    pc::RaiseError(pc::error::kIllegalFunctionCall, where);
  }

  while (ThePlayer().count >= kQueueSize) pc::Idle();
  Player& p = ThePlayer();
  p.queue[(p.head + p.count) % kQueueSize] = Tone{static_cast<uint16_t>(length), divisor};
  p.count = p.count + 1;
  if (!p.running) Start(p);
}

void Beep() {
  while (ThePlayer().running) pc::Idle();
  pc::Current().DirectOutput(7);
}

void StopTones() {
  Player& p = ThePlayer();
  if (p.running) Finish(p);
}

}  // namespace console
