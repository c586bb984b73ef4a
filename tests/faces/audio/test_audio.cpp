#include "faces/audio/audio_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "faces/audio/audio_timing.h"
#include "tests/console/sweep_divisors.h"

namespace {

using faces::SpeakerSynth;
using pc::Event;
using pc::kPitHz;

constexpr double kRate = SpeakerSynth::kSampleRate;
constexpr uint64_t kStep = 2048;

double Db(double ratio) {
  return 20 * std::log10(ratio);
}
double Hz(uint32_t divisor) {
  return static_cast<double>(kPitHz) / divisor;
}
// Output sample at which something that happens at `clock` is heard.
double SampleAt(uint64_t clock) {
  return static_cast<double>(clock) * kRate / kPitHz + SpeakerSynth::kDelay;
}

// A timeline of speaker events as the machine logs them, rendered into memory.
struct Timeline {
  std::vector<Event> events;
  void Add(uint64_t clock, Event::Kind kind, uint32_t value) { events.push_back(Event{clock, kind, value}); }
  // The tone player's burst: square-wave mode, the first count and the speaker on in its first
  // step, each further count 3 steps later, the speaker off 3 steps after the last.
  void Burst(uint64_t start, const std::vector<uint32_t>& divisors, uint64_t steps = 3) {
    uint64_t t = start;
    Add(t, Event::Kind::Channel2Mode, 0xB6);
    for (uint32_t d : divisors) {
      Add(t, Event::Kind::Channel2Load, d);
      if (t == start) Add(t, Event::Kind::SpeakerPort, 0x03);
      t += steps * kStep;
    }
    Add(t, Event::Kind::SpeakerPort, 0x00);
  }
  std::vector<float> Render(size_t samples, size_t chunk = 480) const {
    SpeakerSynth synth;
    for (const Event& e : events) synth.Consume(e);
    std::vector<float> out(samples);
    for (size_t at = 0; at < samples; at += chunk)
      synth.Render(out.data() + at, std::min(chunk, samples - at));
    return out;
  }
};

// Amplitude of the component at `hz` in samples [from, to) (Goertzel, rectangular window).
double Goertzel(const std::vector<float>& x, size_t from, size_t to, double hz) {
  const double w = 2 * std::numbers::pi * hz / kRate;
  const double c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = from; i < to; ++i) {
    const double s = x[i] + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(to - from);
}

double Rms(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// The same with the window's straight-line trend taken out first: what is left of the DC blocker
// settling after a sound (a few hertz) is not heard, so it does not count.
double AudibleRms(const std::vector<float>& x, size_t from, size_t to) {
  const double n = static_cast<double>(to - from);
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = from; i < to; ++i) {
    const double t = static_cast<double>(i - from);
    sx += t, sy += x[i], sxx += t * t, sxy += t * x[i];
  }
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  const double offset = (sy - slope * sx) / n;
  double sum = 0;
  for (size_t i = from; i < to; ++i) {
    const double r = x[i] - offset - slope * static_cast<double>(i - from);
    sum += r * r;
  }
  return std::sqrt(sum / n);
}

// Magnitude spectrum of n samples from `from` under a 4-term Blackman-Harris window (sidelobes
// at -92 dB), scaled so that a sine of amplitude A shows as A at its peak bin.
std::vector<double> Spectrum(const std::vector<float>& x, size_t from, size_t n) {
  std::vector<std::complex<double>> a(n);
  double gain = 0;
  for (size_t i = 0; i < n; ++i) {
    const double p = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    const double w = 0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
    gain += w;
    a[i] = x[from + i] * w;
  }
  for (size_t i = 1, j = 0; i < n; ++i) {  // in-place radix-2 FFT
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1;
      for (size_t k = 0; k < len / 2; ++k, w *= step) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
  std::vector<double> mag(n / 2);
  for (size_t k = 0; k < n / 2; ++k) mag[k] = 2 * std::abs(a[k]) / gain;
  return mag;
}

TEST(SpeakerSynthTest, EverySweepToneSoundsAtItsPitchAndTheRestIsSilent) {
  const uint64_t rise = kStep, fall = kPitHz / 5;  // the falling sweep a while after the rising one
  Timeline timeline;
  timeline.Burst(rise, kRisingSweepDivisors);
  timeline.Burst(fall, std::vector<uint32_t>(kRisingSweepDivisors.rbegin(), kRisingSweepDivisors.rend()));
  const std::vector<float> audio = timeline.Render(static_cast<size_t>(kRate / 2));
  const double fundamental = 4 / std::numbers::pi * SpeakerSynth::kLevel;  // of a full-swing square wave
  constexpr double kMargin = SpeakerSynth::kTaps;  // samples kept clear of the filter's spread

  for (const bool rising : {true, false}) {
    for (size_t i = 1; i < kRisingSweepDivisors.size(); ++i) {
      const size_t slot = rising ? i : kRisingSweepDivisors.size() - 1 - i;
      const uint64_t load = (rising ? rise : fall) + slot * 3 * kStep;
      // The tone before hands over at the end of its half-cycle.
      const uint32_t before =
          rising ? kRisingSweepDivisors[i - 1] : (slot > 0 ? kRisingSweepDivisors[i + 1] : 0);
      const uint64_t from = load + (before >= 60 ? before / 2 + 1 : 9);
      const size_t a = static_cast<size_t>(SampleAt(from) + kMargin / 2);
      const size_t b = static_cast<size_t>(SampleAt(load + 3 * kStep));
      double best = 0, bestHz = 0;
      for (size_t j = 1; j < kRisingSweepDivisors.size(); ++j) {
        const double level = Goertzel(audio, a, b, Hz(kRisingSweepDivisors[j]));
        if (level > best) best = level, bestHz = Hz(kRisingSweepDivisors[j]);
      }
      EXPECT_DOUBLE_EQ(bestHz, Hz(kRisingSweepDivisors[i])) << (rising ? "rising " : "falling ") << i;
      EXPECT_GT(Db(Goertzel(audio, a, b, Hz(kRisingSweepDivisors[i])) / fundamental), -3.0)
          << (rising ? "rising " : "falling ") << i;
    }
  }
  // The rest opens the rising sweep and closes the falling one.
  const double riseRest = AudibleRms(audio, static_cast<size_t>(SampleAt(rise)) - SpeakerSynth::kTaps,
                                     static_cast<size_t>(SampleAt(rise + 3 * kStep) - kMargin));
  const uint64_t lastLoad = fall + 14 * 3 * kStep;
  const double fallRest =
      AudibleRms(audio, static_cast<size_t>(SampleAt(lastLoad + 4772 / 2 + 1) + kMargin),
                 static_cast<size_t>(SampleAt(lastLoad + 3 * kStep)) + SpeakerSynth::kTaps);
  EXPECT_LT(Db(riseRest / SpeakerSynth::kLevel), -55.0);
  EXPECT_LT(Db(fallRest / SpeakerSynth::kLevel), -55.0);
}

TEST(SpeakerSynthTest, SteadyTonesCarryNoSpurs) {
  constexpr size_t kN = 16384;
  for (uint32_t divisor : kRisingSweepDivisors) {
    Timeline timeline;
    timeline.Burst(0, {divisor}, 400);  // 0.69 s
    const std::vector<float> audio = timeline.Render(kN + 4800);
    const std::vector<double> mag = Spectrum(audio, 4800, kN);
    const double binHz = kRate / kN;
    if (divisor < 60) {
      // Ultrasonic: nothing comes out at all.
      EXPECT_LT(Db(Rms(audio, 0, audio.size()) / SpeakerSynth::kLevel), -55.0) << divisor;
      continue;
    }
    const double f = Hz(divisor);
    const double carrier = *std::max_element(mag.begin() + static_cast<long>(f / binHz) - 3,
                                             mag.begin() + static_cast<long>(f / binHz) + 4);
    double worst = 0, worstHz = 0;
    for (size_t k = static_cast<size_t>(20 / binHz); k < static_cast<size_t>(20000 / binHz); ++k) {
      const double hz = static_cast<double>(k) * binHz;
      const double harmonic = std::round(hz / f) * f;
      if (std::abs(hz - harmonic) <= 5 * binHz) continue;  // the square wave's own harmonics
      if (mag[k] > worst) worst = mag[k], worstHz = hz;
    }
    EXPECT_LT(Db(worst / carrier), -50.0) << divisor << " at " << worstHz << " Hz";
  }
}

// Zero crossings of the output, in fractional samples.
std::vector<double> Crossings(const std::vector<float>& x, size_t from, size_t to) {
  std::vector<double> out;
  for (size_t i = from + 1; i < to; ++i) {
    if ((x[i - 1] < 0) != (x[i] < 0))
      out.push_back(static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
  }
  return out;
}

TEST(SpeakerSynthTest, ACountWrittenWhileRunningTakesOverAtTheEndOfTheHalfCycle) {
  // 1193 (odd: high 597 clocks, low 596) replaced by 1590 (795 and 795) in the middle of a half-cycle.
  Timeline timeline;
  timeline.Add(1000, Event::Kind::Channel2Mode, 0xB6);
  timeline.Add(1000, Event::Kind::Channel2Load, 1193);
  timeline.Add(1000, Event::Kind::SpeakerPort, 0x03);
  const uint64_t join = 1000 + 20 * 1193 + 300;
  timeline.Add(join, Event::Kind::Channel2Load, 1590);
  const std::vector<float> audio = timeline.Render(4800);
  const std::vector<double> zeros = Crossings(audio, static_cast<size_t>(SampleAt(1000)) + 1, audio.size());
  ASSERT_GT(zeros.size(), 50u);
  const double oldHigh = 597 * kRate / kPitHz, oldLow = 596 * kRate / kPitHz, newHalf = 795 * kRate / kPitHz;
  // Every half-cycle is a whole one of either count: up to the join's, the old; from there, the new.
  const double handOver = SampleAt(join - 300 + 597);
  for (size_t i = 1; i < zeros.size(); ++i) {
    const double length = zeros[i] - zeros[i - 1];
    if (zeros[i] < handOver + 1) {
      EXPECT_NEAR(length, (i % 2) ? oldHigh : oldLow, 0.05) << i;
    } else {
      EXPECT_NEAR(length, newHalf, 0.05) << i;
    }
  }
}

// With the gate already on, the count written after the mode starts the wave at once: output high
// for the first half-cycle from the load, then the square wave at that count.
TEST(SpeakerSynthTest, ACountLoadedAfterTheGateIsOnStartsTheWaveThere) {
  Timeline timeline;
  timeline.Add(1000, Event::Kind::Channel2Mode, 0xB6);
  timeline.Add(1000, Event::Kind::SpeakerPort, 0x03);
  const uint64_t load = 9000;
  timeline.Add(load, Event::Kind::Channel2Load, 1193);
  const std::vector<float> audio = timeline.Render(4800);
  const std::vector<double> zeros = Crossings(audio, static_cast<size_t>(SampleAt(1000)) + 1, audio.size());
  ASSERT_GT(zeros.size(), 100u);
  // (The level held high before the load leaves an offset that the DC blocker takes out only
  // slowly: it moves each crossing a little, whole periods not at all.)
  EXPECT_NEAR(zeros[0], SampleAt(load + 597), 1.0)
      << "held high until the first half-cycle of the count ends";
  for (size_t i = 2; i < 100; ++i) EXPECT_NEAR(zeros[i] - zeros[i - 2], 1193 * kRate / kPitHz, 0.05) << i;

  // Sample for sample what the same count plays when the gate rises at the load instead.
  Timeline gated;
  gated.Add(1000, Event::Kind::Channel2Mode, 0xB6);
  gated.Add(1000, Event::Kind::SpeakerPort, 0x02);  // the output held high meanwhile, as above
  gated.Add(load, Event::Kind::Channel2Load, 1193);
  gated.Add(load, Event::Kind::SpeakerPort, 0x03);
  const std::vector<float> same = gated.Render(4800);
  for (size_t i = 0; i < audio.size(); ++i) ASSERT_NEAR(audio[i], same[i], 1e-6) << i;
}

// A program that turns the speaker on without programming channel 2 hears what the BIOS left there
// after its power-on beep: the square wave of count 533h, 896 Hz.
TEST(SpeakerSynthTest, UnprogrammedChannelTwoPlaysThePowerOnBeepsTone) {
  Timeline timeline;
  timeline.Add(2000, Event::Kind::SpeakerPort, 0x03);
  const std::vector<float> audio = timeline.Render(9600);
  EXPECT_GT(Db(Goertzel(audio, 2400, 9600, Hz(0x533)) / SpeakerSynth::kLevel), -3.0);
  const std::vector<double> zeros = Crossings(audio, static_cast<size_t>(SampleAt(2000)) + 1, audio.size());
  ASSERT_GT(zeros.size(), 20u);
  EXPECT_NEAR(zeros[0], SampleAt(2000 + 0x533 / 2 + 1), 1.0)
      << "high first, for the longer half of an odd count";
}

// Counts written to the power-on channel while its gate is low simply replace each other: the
// last one is what plays when the gate rises.
TEST(SpeakerSynthTest, TheLastCountWrittenBeforeTheGateRisesPlays) {
  Timeline timeline;
  timeline.Add(1000, Event::Kind::Channel2Load, 1193);
  timeline.Add(2000, Event::Kind::Channel2Load, 2386);
  timeline.Add(3000, Event::Kind::SpeakerPort, 0x03);
  const std::vector<float> audio = timeline.Render(9600);
  const std::vector<double> zeros = Crossings(audio, static_cast<size_t>(SampleAt(3000)) + 1, audio.size());
  ASSERT_GT(zeros.size(), 10u);
  EXPECT_NEAR(zeros[0], SampleAt(3000 + 1193), 1.0) << "high for half of 2386 clocks";
  for (size_t i = 2; i < zeros.size(); ++i)
    EXPECT_NEAR(zeros[i] - zeros[i - 2], 2386 * kRate / kPitHz, 0.05) << i;
}

// The threshold of hearing: count 60 (1193182 / 60 = 19886 Hz) still sounds as a tone, count 59
// (20223 Hz) plays only its mean, no tone at all.
TEST(SpeakerSynthTest, SixtyIsTheFastestCountThatSounds) {
  const auto render = [](uint32_t count) {
    Timeline timeline;
    timeline.Burst(1000, {count}, 20);
    return timeline.Render(4800);
  };
  const std::vector<float> audible = render(60), ultrasonic = render(59);
  EXPECT_GT(Db(Goertzel(audible, 600, 1800, Hz(60)) / SpeakerSynth::kLevel), -6.0);
  EXPECT_LT(Db(Goertzel(ultrasonic, 600, 1800, Hz(59)) / SpeakerSynth::kLevel), -60.0);
}

// A count too fast to hear plays its mean: for an odd count (high one clock longer than low) a
// level of 1/count, whatever the phase, next to the full level of the output held high.
TEST(SpeakerSynthTest, AnInaudibleOddCountPlaysItsMean) {
  const auto render = [](uint8_t port) {
    Timeline timeline;
    timeline.Add(1000, Event::Kind::Channel2Mode, 0xB6);
    timeline.Add(1000, Event::Kind::Channel2Load, 59);
    timeline.Add(3000, Event::Kind::SpeakerPort, port);
    return timeline.Render(4800);
  };
  const std::vector<float> fast = render(0x03), held = render(0x02);  // gate on / gate off, output high
  for (size_t i = static_cast<size_t>(SampleAt(3000)) + 20; i < 4800; i += 97)
    EXPECT_NEAR(fast[i] / held[i], 1.0 / 59, 1e-4) << i;
}

// A count written while an inaudible one runs takes over at the end of its half-cycle as any
// does: the skipped periods of the fast wave keep its phase.
TEST(SpeakerSynthTest, ACountWrittenOverAnInaudibleOneTakesOverOnTime) {
  Timeline timeline;
  timeline.Add(1000, Event::Kind::Channel2Mode, 0xB6);
  timeline.Add(1000, Event::Kind::Channel2Load, 59);  // high 30 clocks, low 29
  timeline.Add(1000, Event::Kind::SpeakerPort, 0x03);
  const uint64_t write = 1000 + 59 * 100 + 10;  // 10 clocks into a high half-cycle
  timeline.Add(write, Event::Kind::Channel2Load, 1193);
  const std::vector<float> audio = timeline.Render(4800);
  // The half-cycle's end: the output goes low there for the new count's low half, 596 clocks.
  const uint64_t handOver = 1000 + 59 * 100 + 30;
  for (double at = SampleAt(handOver) + 8; at < SampleAt(handOver + 596) - 8; at += 1)
    ASSERT_LT(audio[static_cast<size_t>(at)], 0) << at;
  const std::vector<double> zeros =
      Crossings(audio, static_cast<size_t>(SampleAt(handOver)) + 8, audio.size());
  ASSERT_GT(zeros.size(), 10u);
  // (The DC blocker, pulling the low level back towards 0, brings each rising edge's crossing
  // about half a sample early; a hand-over 20 clocks off would move it a whole one.)
  EXPECT_NEAR(zeros[0], SampleAt(handOver + 596), 0.6);
  EXPECT_NEAR(zeros[1] - zeros[0], 597 * kRate / kPitHz, 0.05);
}

// A count of 0 is 65536: the slowest tone, 18.2 Hz, whole periods of exactly 65536 clocks.
TEST(SpeakerSynthTest, ACountOfZeroIs65536) {
  Timeline timeline;
  timeline.Add(1000, Event::Kind::Channel2Mode, 0xB6);
  timeline.Add(1000, Event::Kind::Channel2Load, 0);
  timeline.Add(1000, Event::Kind::SpeakerPort, 0x03);
  const std::vector<float> audio = timeline.Render(96000);
  // Past the DC blocker's settling the wave repeats itself exactly, period for period.
  const std::vector<double> zeros = Crossings(audio, 24000, audio.size());
  ASSERT_GE(zeros.size(), 50u);
  const double period = (zeros[zeros.size() - 1] - zeros[zeros.size() - 1 - 48]) / 24;
  EXPECT_NEAR(period, 65536 * kRate / kPitHz, 0.005);
}

// The output of one edge, sample for sample, as recorded once and checked by hand: silence before
// the first tap; the pre-ringing of a linear-phase low-pass, its sign alternating at close to the
// Nyquist rate and growing towards the step; the step 15 samples after the edge (for an edge on a
// sample, samples 14 and 15 of a symmetric kernel add up to the full 0.25); then the ringing dying
// away onto the DC blocker's decay of exp(-2 pi 5 / 48000) = 0.999346 per sample. A filter of
// another length or delay, another window or another table of phases moves these by far more
// than the tolerance.
TEST(SpeakerSynthTest, AnEdgePlaysTheRecordedStep) {
  struct Case {
    uint64_t clock;  // of the edge
    std::vector<std::pair<size_t, float>> samples;
  };
  const Case cases[] = {
      {0,  // on sample 0
       {{0, -3.60142694e-05f},
        {4, 0.000204085969f},
        {7, -0.00203104899f},
        {13, -0.00989407208f},
        {14, 0.0104111098f},
        {15, 0.239588991f},
        {16, 0.259730935f},
        {20, 0.253728867f},
        {25, 0.248164997f},
        {29, 0.247755751f},
        {30, 0.24755764f},
        {31, 0.247395664f},
        {32, 0.247233793f},
        {59, 0.242903188f}}},
      {2504,  // at sample 100.7323
       {{99, 0.0f},
        {100, 1.84170331e-05f},
        {104, 0.00026100321f},
        {107, 0.000199345144f},
        {112, -0.0102578672f},
        {114, -0.0264619235f},
        {115, 0.0661315396f},
        {116, 0.273007154f},
        {117, 0.242947862f},
        {121, 0.251790851f},
        {126, 0.247847989f},
        {131, 0.247514233f},
        {132, 0.247352287f}}},
      {2486,  // at sample 100.0082, a fiftieth of a phase step past the first row
       {{100, -3.4824483e-05f},
        {106, 0.001166592f},
        {114, 0.00902148616f},
        {115, 0.238168716f},
        {116, 0.260285109f},
        {122, 0.250864387f},
        {130, 0.247548684f}}},
  };
  for (const Case& c : cases) {
    Timeline timeline;
    timeline.Add(c.clock, Event::Kind::SpeakerPort, 0x02);  // the output, held high, on the speaker
    const std::vector<float> audio = timeline.Render(200);
    for (const auto& [at, want] : c.samples)
      EXPECT_NEAR(audio[at], want, 1e-6) << c.clock << " sample " << at;
  }
}

// Each edge is a band-limited step 32 samples long: after its last tap only the DC blocker's decay
// is left, the same ratio from one sample to the next.
TEST(SpeakerSynthTest, AStepIsThirtyTwoSamplesLong) {
  Timeline timeline;
  const uint64_t edge = 2504;                          // three quarters of the way from sample 100 to 101
  timeline.Add(edge, Event::Kind::SpeakerPort, 0x02);  // the output, held high, on the speaker
  const std::vector<float> audio = timeline.Render(600);
  const size_t first = static_cast<size_t>(static_cast<double>(edge) * kRate / kPitHz);  // 100
  ASSERT_EQ(first, 100u);
  EXPECT_EQ(audio[first - 1], 0.0f) << "nothing before the step's first tap";
  const double decay = audio[first + 201] / audio[first + 200];
  for (size_t n = first + 31; n < first + 400; ++n) ASSERT_NEAR(audio[n + 1] / audio[n], decay, 5e-7) << n;
  EXPECT_GT(std::abs(audio[first + 31] / audio[first + 30] - decay), 1e-6) << "the last tap still counts";
}

// The clock of the next sample is the first at or after its instant: 1193182 / 48000 = 24.858
// clocks a sample, and every 24000th sample (half a second) falls on a clock exactly.
TEST(SpeakerSynthTest, TheRenderClockIsTheFirstClockOfTheNextSample) {
  struct Case {
    uint64_t start, samples, clock;
  };
  const Case cases[] = {
      {0, 0, 0},          {0, 1, 25},         {0, 2, 50},          {0, 23999, 596567},
      {0, 24000, 596591}, {0, 24001, 596616}, {0, 48000, 1193182}, {1000, 24000, 597591},
  };
  for (const Case& c : cases) {
    SpeakerSynth synth(c.start);
    std::vector<float> out(c.samples);
    synth.Render(out.data(), out.size());
    EXPECT_EQ(synth.RenderClock(), c.clock) << c.samples << " from " << c.start;
  }
}

TEST(SpeakerSynthTest, AClickOfQuickPortWritesIsHeardAndDiesAway) {
  // Speaker off, 25 inversions of bits 0 and 1, off again, 12 clocks apart.
  Timeline timeline;
  uint64_t t = 24000;
  timeline.Add(t, Event::Kind::SpeakerPort, 0x00);
  for (int i = 0; i < 25; ++i) timeline.Add(t += 12, Event::Kind::SpeakerPort, (i % 2) ? 0x00 : 0x03);
  timeline.Add(t += 12, Event::Kind::SpeakerPort, 0x00);
  const std::vector<float> audio = timeline.Render(4800 * 2);
  float peak = 0;
  for (float v : audio) peak = std::max(peak, std::abs(v));
  EXPECT_GT(Db(peak / SpeakerSynth::kLevel), -12.0);
  EXPECT_LT(Db(Rms(audio, 4800, 9600) / SpeakerSynth::kLevel), -60.0);  // 80 ms later: quiet
}

// An output device in real time: it plays `rate` samples a second (a sound card's crystal is never
// quite the machine's) and the output thread tops its buffer up a period at a time.
struct PacedDevice {
  double rate = kRate;
  double buffer = 1200, period = 300;  // samples: 25 ms, 6.25 ms
  bool stopped = true;
  double startedAt = 0;  // machine clock
  double written = 0;    // samples rendered
  double Played(double now) const {
    return stopped ? written : std::min(written, (now - startedAt) * rate / kPitHz);
  }
  uint64_t Render() const { return static_cast<uint64_t>(written * kPitHz / kRate); }
  void Run(double now) {
    if (stopped) {
      stopped = false;
      startedAt = now - written * kPitHz / rate;
    }
    while (written - Played(now) <= buffer - period) written += period;
  }
};

// An event the output can no longer play where its burst puts it (the output has rendered past
// that), or one so far ahead that the machine's clock must have jumped, starts a burst afresh a
// lead past where the output renders; one inside the window keeps its place.
TEST(BurstTimingTest, AnEventOutsideTheWindowStartsAfresh) {
  constexpr uint64_t kBuffer = pc::ClocksFromMs(25);
  // A burst starts 10 ms ahead; an event more than 250 ms past the buffer is a clock that jumped;
  // 50 ms of silence end a burst.
  constexpr uint64_t kLead = pc::ClocksFromMs(10), kStray = pc::ClocksFromMs(250);
  struct Case {
    uint64_t clock, render;  // the next event, and where the output renders when it comes
    uint64_t want;
  };
  // The burst began at clock 1000 with the output rendering at 0: offset kLead - 1000.
  const Case cases[] = {
      {2000, 500, 1000 + kLead},               // in its place
      {2000, 1000 + kLead, 1000 + kLead},      // just in time
      {2000, 1001 + kLead, 1001 + 2 * kLead},  // one clock late
      {1000 - kLead + kBuffer + kStray, 0,     // as far ahead as can be
       kBuffer + kStray},
      {1001 - kLead + kBuffer + kStray, 0, kLead},  // past that
  };
  for (const Case& c : cases) {
    faces::BurstTiming timing(kBuffer);
    ASSERT_EQ(timing.Place(1000, 0, true, false), kLead);
    EXPECT_EQ(timing.Place(c.clock, c.render, false, false), c.want) << c.clock << " at " << c.render;
  }
  // A stopped output starts a buffer later; a silence longer than the gap starts a new burst.
  constexpr uint64_t kGap = pc::ClocksFromMs(50), kStart = 100 * pc::kPitHz;
  faces::BurstTiming timing(kBuffer);
  EXPECT_EQ(timing.Place(kStart, 0, true, true), kBuffer + kLead);
  EXPECT_EQ(timing.Place(kStart + kGap / 2, 0, true, false), kBuffer + kLead + kGap / 2);
  EXPECT_EQ(timing.Place(kStart + kGap / 2 + kGap, 0, true, false), kBuffer + kLead + kGap / 2 + kGap)
      << "a silence of just the gap";
  EXPECT_EQ(timing.Place(kStart + kGap / 2 + 2 * kGap + 1, 7, true, false), 7 + kLead);
  EXPECT_EQ(timing.Place(kStart + kGap / 2 + 3 * kGap + 2, 7, false, false), 8 + kLead + kGap)
      << "not silent: the same burst";
}

TEST(BurstTimingTest, ABurstKeepsItsTimingAndIsNeverLate) {
  PacedDevice device;
  faces::BurstTiming timing(static_cast<uint64_t>(device.buffer * kPitHz / kRate));
  double start = 10.0 * kPitHz;
  for (const double rate : {kRate, kRate * 1.0002, kRate * 0.9998}) {
    device.rate = rate;
    start += 5.0 * kPitHz;
    // A sweep-like burst of 2 s: an event every player step, each handed over up to 1 ms after
    // its stamp (an interrupt is delivered a little after it fell due); then quiet.
    std::vector<int64_t> offsets;
    for (int k = 0; k <= 1165; ++k) {
      const uint64_t stamp = static_cast<uint64_t>(start) + static_cast<uint64_t>(k) * kStep;
      const double arrival = static_cast<double>(stamp) + (k * 7919 % 1193);
      if (!device.stopped) device.Run(arrival);
      const uint64_t render = device.Render();
      const uint64_t at = timing.Place(stamp, render, k == 0, device.stopped);
      device.Run(arrival);
      offsets.push_back(static_cast<int64_t>(at) - static_cast<int64_t>(stamp));
      // Never behind what has been rendered, never much more than buffer and lead behind real time.
      ASSERT_GE(at, render) << k;
      const double heardIn = static_cast<double>(at) - device.Played(arrival) * kPitHz / kRate;
      EXPECT_LT(heardIn, static_cast<double>(pc::ClocksFromMs(45))) << k;
    }
    EXPECT_EQ(std::count(offsets.begin(), offsets.end(), offsets.front()), static_cast<long>(offsets.size()))
        << "rate " << rate;
    device.stopped = true;  // let go in the silence that follows
  }
}

}  // namespace
