// The headless soak: 10,000 query cycles (prompt window, three answers, month window, ENTER) in
// virtual time, in one run of the program, run five times over after one that warms the machine up
// and is not counted: this machine's speed drifts, so the fastest and the slowest of the five are
// both reported. Memory is read after the first 100 cycles and at the end, of the last run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "calendar/program.h"
#include "console/error_report.h"
#include "pc/headless.h"
#include "scripted_run.h"

namespace {

void BM_HeadlessSoak(benchmark::State& state) {
  const int cycles = static_cast<int>(state.range(0));
  long rssStart = 0, rssEnd = 0, peak = 0;
  double fastest = 1e300, slowest = 0, virtualSeconds = 0, frames = 0;
  int exitCode = -1, run = 0;
  for (auto _ : state) {
    rssStart = 0;
    pc::HeadlessMachine m;
    pc::MachineScope scope(m.Pc());
    m.Pc().KeepLog(false);
    bench::KeyFeeder feeder(m, cycles, true);
    m.OnPresent([&] {
      feeder.OnFrame();
      if (feeder.CyclesTyped() == 100 && rssStart == 0) rssStart = bench::StatusKiB("VmRSS");
    });
    const auto begin = std::chrono::steady_clock::now();
    exitCode = console::RunProgram(calendar::MainProgram);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (run++ > 0 || state.max_iterations == 1) {
      fastest = std::min(fastest, seconds);
      slowest = std::max(slowest, seconds);
    }
    rssEnd = bench::StatusKiB("VmRSS");
    virtualSeconds = static_cast<double>(m.Pc().Clock()) / pc::kPitHz;
    frames = static_cast<double>(m.Frames());
    peak = bench::StatusKiB("VmHWM");
    if (feeder.CyclesTyped() != cycles) state.SkipWithError("not every cycle ran");
  }
  if (exitCode != 0) state.SkipWithError("the run did not end normally");
  state.counters["cycles_per_s"] = cycles / fastest;
  state.counters["cycles_per_s_slowest"] = cycles / slowest;
  state.counters["goal_cycles_per_s"] = 60000;
  state.counters["virtual_s"] = virtualSeconds;
  state.counters["frames"] = frames;
  state.counters["rss_kib_at_100"] = static_cast<double>(rssStart);
  state.counters["rss_kib_at_end"] = static_cast<double>(rssEnd);
  state.counters["peak_kib"] = static_cast<double>(peak);
}

}  // namespace

BENCHMARK(BM_HeadlessSoak)->Arg(10000)->Iterations(6)->Unit(benchmark::kSecond);
BENCHMARK(BM_HeadlessSoak)->Arg(40000)->Iterations(1)->Unit(benchmark::kSecond);
