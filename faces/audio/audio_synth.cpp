#include "faces/audio/audio_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace faces {

namespace {

// The band-limited impulse: a Kaiser-windowed sinc cut off at 22 kHz, tabulated at 256 fractional
// positions between two samples (and interpolated between those), each row summing to exactly 1 so
// that a step always settles at its full height. Its stop band (about -80 dB from 26 kHz on) keeps
// the harmonics of a square wave from folding back below 22 kHz.
constexpr int kPhases = 256;
constexpr double kCutoff = 22000.0 / SpeakerSynth::kSampleRate;
constexpr double kBeta = 8.0;
// DC blocker corner: low enough to leave a 37 Hz tone alone.
constexpr double kBlockerHz = 5.0;

double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 50; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

struct Kernel {
  double rows[kPhases + 1][SpeakerSynth::kTaps];
};

const Kernel& TheKernel() {
  static const Kernel kernel = [] {
    Kernel k{};
    const double half = SpeakerSynth::kTaps / 2.0;
    for (int p = 0; p <= kPhases; ++p) {
      const double frac = static_cast<double>(p) / kPhases;
      double sum = 0;
      for (int j = 0; j < SpeakerSynth::kTaps; ++j) {
        // Tap j is sample (impulse sample + j); the impulse itself lies kDelay + frac further on.
        const double x = j - SpeakerSynth::kDelay - frac;
        const double r = x / half;
        const double window = std::abs(r) < 1 ? BesselI0(kBeta * std::sqrt(1 - r * r)) / BesselI0(kBeta) : 0;
        const double sinc =
            x == 0 ? 2 * kCutoff : std::sin(2 * std::numbers::pi * kCutoff * x) / (std::numbers::pi * x);
        k.rows[p][j] = sinc * window;
        sum += k.rows[p][j];
      }
      for (double& tap : k.rows[p]) tap /= sum;
    }
    return k;
  }();
  return kernel;
}

}  // namespace

SpeakerSynth::SpeakerSynth(uint64_t startClock)
    : start_(startClock),
      simulated_(startClock),
      lastEvent_(startClock),
      dcPole_(std::exp(-2 * std::numbers::pi * kBlockerHz / kSampleRate)) {
  // What the BIOS leaves in counter 2 after its power-on beep: square wave, 896 Hz.
  squareWave_ = true;
  loaded_ = true;
  count_ = 0x533;
  TheKernel();
}

uint64_t SpeakerSynth::ClockOfSample(uint64_t sample) const {
  // The first clock at or after the sample's instant.
  return start_ + (sample * pc::kPitHz + kSampleRate - 1) / kSampleRate;
}

void SpeakerSynth::Consume(const pc::Event& event) {
  if (!IsSpeakerEvent(event.kind)) return;
  const uint64_t clock = std::max({event.clock, lastEvent_, simulated_});
  lastEvent_ = clock;
  events_.push_back(Pending{clock, event.kind, event.value});
}

uint32_t SpeakerSynth::HalfCycle(bool high) const {
  // An odd count stays high one clock longer than low.
  const uint32_t half = (count_ & 1) ? (high ? (count_ + 1) / 2 : (count_ - 1) / 2) : count_ / 2;
  return std::max<uint32_t>(half, 1);
}

double SpeakerSynth::Level() const {
  if (!data_) return 0;
  if (running_ && Fast()) {
    // Too fast to hear: only its mean is left after any filter.
    return (static_cast<double>(HalfCycle(true)) - HalfCycle(false)) / (HalfCycle(true) + HalfCycle(false));
  }
  return out_ ? 1 : -1;
}

void SpeakerSynth::Apply(const Pending& e) {
  const uint64_t t = e.clock;
  switch (e.kind) {
    case pc::Event::Kind::SpeakerPort: {
      const bool gate = e.value & 1;
      if (gate && !gate_ && squareWave_ && loaded_) {
        // A rising gate restarts the count with the output high.
        if (pending_) count_ = pending_;
        pending_ = 0;
        out_ = true;
        nextEdge_ = t + HalfCycle(true);
      }
      if (!gate) out_ = true;  // gate low holds the output high
      gate_ = gate;
      data_ = (e.value & 2) != 0;
      break;
    }
    case pc::Event::Kind::Channel2Mode:
      // Modes 3 and 7 are the square wave; other modes are left holding the output high.
      squareWave_ = ((e.value >> 1) & 3) == 3;
      loaded_ = false;
      pending_ = 0;
      out_ = true;
      break;
    case pc::Event::Kind::Channel2Load: {
      const uint32_t count = e.value ? e.value : 65536;
      if (!loaded_) {
        count_ = count;
        loaded_ = true;
        out_ = true;
        nextEdge_ = t + HalfCycle(true);
      } else if (running_) {
        pending_ = count;  // taken at the end of the current half-cycle
      } else {
        count_ = count;
      }
      break;
    }
    default:
      break;
  }
  running_ = squareWave_ && loaded_ && gate_;
}

void SpeakerSynth::Edge() {
  const uint64_t t = nextEdge_;
  if (pending_) count_ = pending_;
  pending_ = 0;
  out_ = !out_;
  nextEdge_ = t + HalfCycle(out_);
}

void SpeakerSynth::SkipFastEdges(uint64_t until) {
  // Whole periods of an inaudible wave change nothing that is heard.
  if (nextEdge_ >= until) return;
  const uint64_t period = HalfCycle(true) + HalfCycle(false);
  nextEdge_ += (until - nextEdge_) / period * period;
}

void SpeakerSynth::Settle(uint64_t clock) {
  const double level = Level();
  if (level == level_) return;
  AddStep(clock, level - level_);
  level_ = level;
}

void SpeakerSynth::AddStep(uint64_t clock, double delta) {
  const uint64_t num = (clock - start_) * kSampleRate;
  const uint64_t sample = num / pc::kPitHz;
  const double phase = static_cast<double>(num % pc::kPitHz) * kPhases / static_cast<double>(pc::kPitHz);
  const int p = std::min(static_cast<int>(phase), kPhases - 1);
  const double t = phase - p;
  const Kernel& k = TheKernel();
  const size_t at = static_cast<size_t>(sample - rendered_);
  if (steps_.size() < at + kTaps) steps_.resize(at + kTaps, 0.0);
  for (int j = 0; j < kTaps; ++j) {
    steps_[at + static_cast<size_t>(j)] += delta * ((1 - t) * k.rows[p][j] + t * k.rows[p + 1][j]);
  }
}

void SpeakerSynth::Render(float* out, size_t count) {
  const uint64_t end = ClockOfSample(rendered_ + count);  // edges before it land in these samples
  if (steps_.size() < count + kTaps) steps_.resize(count + kTaps, 0.0);
  for (;;) {
    const uint64_t nextEvent = events_.empty() ? UINT64_MAX : events_.front().clock;
    if (running_ && Fast() && !pending_) SkipFastEdges(std::min(nextEvent, end));
    const uint64_t edge = running_ ? nextEdge_ : UINT64_MAX;
    const uint64_t t = std::min(nextEvent, edge);
    if (t >= end) break;
    if (edge <= nextEvent) {
      Edge();
    } else {
      Apply(events_.front());
      events_.pop_front();
    }
    Settle(t);
  }
  simulated_ = std::max(simulated_, end);

  // The steps' derivatives summed up through a leaky integrator: the level, with DC taken out.
  for (size_t i = 0; i < count; ++i) {
    output_ = output_ * dcPole_ + steps_[i];
    if (std::abs(output_) < 1e-20) output_ = 0;  // no denormals in long silences
    out[i] = static_cast<float>(output_ * kLevel);
  }
  steps_.erase(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(count));
  rendered_ += count;
}

}  // namespace faces
