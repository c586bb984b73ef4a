// Reports what a recording of the speaker holds:
//   audio_check FILE.raw
// FILE is raw signed 16-bit little-endian mono at 48 kHz, as an ALSA `file` PCM writes it. The
// report gives the peak level, how much of it sounds, and every tone found in it: the signal's
// zero crossings (with hysteresis, so the DC blocker's slow tails and silence count for nothing)
// split into half-cycles, and runs of equal half-cycles make one tone. Each tone is named after the
// nearest step of the window sweep (multiples of 250 Hz, pitched as timer channel 2 really plays
// them), its pitch error against that step is given, and a Goertzel filter at the tone's own
// frequency tells how much of the run's energy lies there (a square wave keeps about 81 % in its
// fundamental). Finally it counts the complete rising (250 up to 3500 Hz) and falling sweeps.
//
// Lines are "key value..." for a script to read; the exit status is 0 once the file was read.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

constexpr double kRate = 48000;
constexpr double kPitHz = 1193182;
constexpr uint32_t kToneClock = 1193180;             // what the tone player divides by
constexpr int kSweepSteps = 14;                      // 250 .. 3500 Hz
constexpr int kHysteresis = 1000;                    // a crossing must swing past +-this
constexpr double kSameHalf = 0.03;                   // half-cycles this close belong to one tone
constexpr double kLongestHalf = kRate / (2 * 37.0);  // slower than the lowest playable tone: a gap
constexpr size_t kMinHalves = 2;
constexpr double kStepMatch = 0.015;  // a tone within this of a sweep step is that step

struct Tone {
  double start = 0, end = 0;  // crossing positions, in samples
  size_t halves = 0;
  double hz = 0;
  int step = 0;  // 1..14, or 0 for none
  double pitchError = 0;
  double purity = 0;
};

// The pitch channel 2 plays for the sweep step `k` (250 * k Hz asked).
double StepHz(int k) {
  return kPitHz / (kToneClock / static_cast<uint32_t>(250 * k));
}

// Share of the energy of s[from, to) that lies at `hz`.
double Purity(const std::vector<int16_t>& s, size_t from, size_t to, double hz) {
  to = std::min(to, from + static_cast<size_t>(2 * kRate));  // two seconds tell enough
  if (to <= from) return 0;
  const double w = 2 * std::numbers::pi * hz / kRate;
  const double coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0, energy = 0;
  for (size_t i = from; i < to; ++i) {
    const double x = s[i];
    const double s0 = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
    energy += x * x;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  const double n = static_cast<double>(to - from);
  return energy > 0 ? 2 * power / (n * energy) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.raw (S16_LE mono 48 kHz)\n", argv[0]);
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f) {
    std::perror(argv[1]);
    return 2;
  }
  std::vector<int16_t> s;
  for (;;) {
    unsigned char buf[65536];
    const size_t got = std::fread(buf, 1, sizeof buf, f);
    for (size_t i = 0; i + 1 < got; i += 2) {
      s.push_back(static_cast<int16_t>(static_cast<uint16_t>(buf[i] | (buf[i + 1] << 8))));
    }
    if (got < sizeof buf) break;
  }
  std::fclose(f);

  int peak = 0;
  size_t sounding = 0;
  for (const int16_t v : s) {
    peak = std::max(peak, std::abs(static_cast<int>(v)));
    if (std::abs(static_cast<int>(v)) > kHysteresis) ++sounding;
  }

  // Zero crossings: the last sign change before the signal swings past the other threshold,
  // placed between its two samples.
  std::vector<double> crossings;
  int state = 0;
  double lastUp = -1, lastDown = -1;
  for (size_t i = 1; i < s.size(); ++i) {
    const double a = s[i - 1], b = s[i];
    if (a <= 0 && b > 0) lastUp = static_cast<double>(i - 1) + a / (a - b);
    if (a >= 0 && b < 0) lastDown = static_cast<double>(i - 1) + a / (a - b);
    if (b > kHysteresis && state != 1) {
      if (state == -1 && lastUp >= 0) crossings.push_back(lastUp);
      state = 1;
    } else if (b < -kHysteresis && state != -1) {
      if (state == 1 && lastDown >= 0) crossings.push_back(lastDown);
      state = -1;
    }
  }

  // Runs of equal half-cycles.
  std::vector<Tone> tones;
  Tone run;
  const auto close = [&] {
    if (run.halves >= kMinHalves) tones.push_back(run);
    run = Tone{};
  };
  for (size_t i = 1; i < crossings.size(); ++i) {
    const double half = crossings[i] - crossings[i - 1];
    if (half > kLongestHalf) {
      close();
      continue;
    }
    const double mean = run.halves ? (run.end - run.start) / static_cast<double>(run.halves) : half;
    if (run.halves && std::abs(half - mean) > kSameHalf * mean) close();
    if (!run.halves) run.start = crossings[i - 1];
    run.end = crossings[i];
    ++run.halves;
  }
  close();

  std::printf("samples %zu\n", s.size());
  std::printf("seconds %.3f\n", static_cast<double>(s.size()) / kRate);
  std::printf("peak %d\n", peak);
  std::printf("sounding %zu\n", sounding);
  size_t others = 0;
  double worstError = 0, worstPurity = 1;
  for (Tone& t : tones) {
    t.hz = kRate * static_cast<double>(t.halves) / (2 * (t.end - t.start));
    const int k = static_cast<int>(std::lround(t.hz / 250));
    if (k >= 1 && k <= kSweepSteps) {
      t.pitchError = (t.hz - StepHz(k)) / StepHz(k);
      if (std::abs(t.pitchError) <= kStepMatch) t.step = k;
    }
    t.purity = Purity(s, static_cast<size_t>(std::ceil(t.start)), static_cast<size_t>(t.end) + 1, t.hz);
    if (t.step) {
      worstError = std::max(worstError, std::abs(t.pitchError));
      if (t.halves >= 4) worstPurity = std::min(worstPurity, t.purity);
    } else {
      ++others;
    }
    std::printf(
        "tone %.2f Hz step %d at %.3f s for %.2f ms, %zu half-cycles, pitch error %+.3f %%, purity %.3f\n",
        t.hz, t.step, t.start / kRate, (t.end - t.start) / kRate * 1000, t.halves, t.pitchError * 100,
        t.purity);
  }

  // The sweep steps in order, repeats merged; a sweep is 1..14 (or 14..1) without a break.
  std::vector<int> order;
  for (const Tone& t : tones) {
    if (order.empty() || order.back() != t.step) order.push_back(t.step);
  }
  int rising = 0, falling = 0;
  for (size_t i = 0; i + kSweepSteps <= order.size(); ++i) {
    bool up = true, down = true;
    for (int j = 0; j < kSweepSteps; ++j) {
      up = up && order[i + static_cast<size_t>(j)] == j + 1;
      down = down && order[i + static_cast<size_t>(j)] == kSweepSteps - j;
    }
    rising += up;
    falling += down;
  }
  // The longest pause between one tone and the next: inside a sweep the next step starts where the
  // last one ends, so a pause means a step came late.
  double longestBreak = 0;
  for (size_t i = 1; i < tones.size(); ++i)
    longestBreak = std::max(longestBreak, (tones[i].start - tones[i - 1].end) / kRate * 1000);
  std::printf("tones %zu\n", tones.size());
  std::printf("other-tones %zu\n", others);
  std::printf("worst-pitch-error %.3f %%\n", worstError * 100);
  std::printf("worst-purity %.3f\n", worstPurity);
  std::printf("rising-sweeps %d\n", rising);
  std::printf("falling-sweeps %d\n", falling);
  std::printf("longest-break %.2f ms\n", longestBreak);
  return 0;
}
