// PackCells and UnpackCells of a whole screen against a plain copy of the same 4000 bytes.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "calendar/program.h"
#include "console/error_report.h"
#include "platform/pc/headless.h"
#include "screen/region.h"
#include "scripted_run.h"

namespace {

using Screen = std::array<int16_t, 2000>;

// The program's own screen at its busiest: cascade, title, prompt and month window.
Screen ProgramScreen() {
  static const Screen screen = [] {
    platform::HeadlessMachine m;
    platform::MachineScope scope(m);
    m.KeepLog(false);
    Screen s{};
    bench::KeyFeeder feeder(m, 1, false, platform::kPitHz);
    m.OnPresent([&] {
      feeder.OnFrame();
      // The last frame with the month window up is the one kept.
      if (m.ScreenText().find("Press ENTER") == std::string::npos) return;
      for (int i = 0; i < 2000; ++i) s[static_cast<size_t>(i)] = static_cast<int16_t>(m.Cell(i));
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

// A plain copy of a whole screen (4000 bytes), in nanoseconds: what the packing figures are set against.
double CopyNanoseconds() {
  static const double ns = [] {
    const Screen source = ProgramScreen();
    Screen out{};
    constexpr int kRounds = 2'000'000;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
      std::memcpy(out.data(), source.data(), 4000);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count() /
           kRounds;
  }();
  return ns;
}

// Time per call against the copy, measured around the benchmark loop itself.
void ReportAgainstCopy(benchmark::State& state, std::chrono::steady_clock::time_point begin) {
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count() /
      static_cast<double>(state.iterations());
  state.counters["copy_ns"] = CopyNanoseconds();
  state.counters["x_copy"] = ns / CopyNanoseconds();
}

void BM_PackCells(benchmark::State& state) {
  const Screen source = Pick(static_cast<int>(state.range(0)));
  std::vector<int16_t> packed(16001);
  int16_t total = 0, attr = 0, chars = 0;
  CopyNanoseconds();
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    screen::PackCells(source.data(), source.size(), 4000, packed.data(), packed.size(), total, attr, chars);
    benchmark::DoNotOptimize(packed.data());
    benchmark::ClobberMemory();
  }
  ReportAgainstCopy(state, begin);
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
  CopyNanoseconds();
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    screen::UnpackCells(packed.data(), packed.size(), out.data(), out.size(), attr, chars);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  ReportAgainstCopy(state, begin);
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
