// PackCells and UnpackCells of a whole screen against a plain copy of the same 4000 bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "calendar/program.h"
#include "console/error_report.h"
#include "pc/headless.h"
#include "screen/region.h"
#include "scripted_run.h"

namespace {

using Screen = std::array<int16_t, 2000>;

// The program's own screen at its busiest: cascade, title, prompt and month window.
Screen ProgramScreen() {
  static const Screen screen = [] {
    pc::HeadlessMachine m;
    pc::MachineScope scope(m.Pc());
    m.Pc().KeepLog(false);
    Screen s{};
    bench::KeyFeeder feeder(m, 1, false, pc::kPitHz);
    m.OnPresent([&] {
      feeder.OnFrame();
      // The last frame with the month window up is the one kept.
      if (m.ScreenText().find("Press ENTER") == std::string::npos) return;
      for (int i = 0; i < 2000; ++i) s[static_cast<size_t>(i)] = static_cast<int16_t>(m.Pc().Cell(i));
    });
    console::RunProgram(calendar::MainProgram);
    return s;
  }();
  return screen;
}

Screen BlankScreen() {
  Screen s;
  s.fill(0x0720);
  return s;
}

// No two neighbours alike: the packer's worst case apart from marker bytes.
Screen NoiseScreen() {
  Screen s;
  uint32_t x = 12345;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<int16_t>(x >> 16);
  }
  return s;
}

Screen Pick(int which) {
  return which == 0 ? ProgramScreen() : which == 1 ? BlankScreen() : NoiseScreen();
}
const char* kNames[] = {"program", "blank", "noise"};

// The cost of `call` against a plain copy of a whole screen (4000 bytes), timed in turn: short
// batches of each, one after the other, and the fastest batch of each kept. A machine whose speed
// drifts (other load, frequency changes) then moves both figures together, and the ratio stays.
template <typename Call>
void ReportAgainstCopy(benchmark::State& state, Call&& call) {
  const Screen source = ProgramScreen();
  Screen out{};
  constexpr int kRounds = 400, kBatch = 50;
  double copyNs = 1e300, callNs = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) {
      std::memcpy(out.data(), source.data(), 4000);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    const auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) {
      call();
      benchmark::ClobberMemory();
    }
    const auto t2 = std::chrono::steady_clock::now();
    copyNs = std::min(copyNs, std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch);
    callNs = std::min(callNs, std::chrono::duration<double, std::nano>(t2 - t1).count() / kBatch);
  }
  state.counters["copy_ns"] = copyNs;
  state.counters["fastest_ns"] = callNs;
  state.counters["x_copy"] = callNs / copyNs;
}

void BM_PackCells(benchmark::State& state) {
  const Screen source = Pick(static_cast<int>(state.range(0)));
  std::vector<int16_t> packed(16001);
  int16_t total = 0, attr = 0, chars = 0;
  auto pack = [&] {
    screen::PackCells(source.data(), source.size(), 4000, packed.data(), packed.size(), total, attr, chars);
    benchmark::DoNotOptimize(packed.data());
  };
  for (auto _ : state) {
    pack();
    benchmark::ClobberMemory();
  }
  ReportAgainstCopy(state, pack);
  state.SetLabel(kNames[state.range(0)]);
  state.counters["packed_bytes"] = static_cast<uint16_t>(total);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4000);
}

void BM_UnpackCells(benchmark::State& state) {
  const Screen source = Pick(static_cast<int>(state.range(0)));
  std::vector<int16_t> packed(16001);
  int16_t total = 0, attr = 0, chars = 0;
  screen::PackCells(source.data(), source.size(), 4000, packed.data(), packed.size(), total, attr, chars);
  Screen out{};
  auto unpack = [&] {
    screen::UnpackCells(packed.data(), packed.size(), out.data(), out.size(), attr, chars);
    benchmark::DoNotOptimize(out.data());
  };
  for (auto _ : state) {
    unpack();
    benchmark::ClobberMemory();
  }
  ReportAgainstCopy(state, unpack);
  if (out != source) state.SkipWithError("round trip lost cells");
  state.SetLabel(kNames[state.range(0)]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4000);
}

void BM_PlainCopy(benchmark::State& state) {
  const Screen source = ProgramScreen();
  Screen out{};
  for (auto _ : state) {
    std::memcpy(out.data(), source.data(), 4000);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4000);
}

}  // namespace

BENCHMARK(BM_PackCells)->DenseRange(0, 2);
BENCHMARK(BM_UnpackCells)->DenseRange(0, 2);
BENCHMARK(BM_PlainCopy);
