// Terminal output of a scripted run, start to exit, and of one typed character, against the floor
// of the cells that changed (see OutputFloor). Every presented frame goes through the renderer the
// terminal machine uses; the blink phase is left out (it is a fixed cost per blinking cell).
#include <benchmark/benchmark.h>

#include <string>

#include "calendar/program.h"
#include "console/error_report.h"
#include "platform/pc/headless.h"
#include "platform/terminal/render.h"
#include "scripted_run.h"

namespace {

struct Totals {
  size_t bytes = 0, floor = 0, frames = 0;
  size_t charBytes = 0, charFloor = 0, chars = 0;
};

// Three query cycles, one key at a time, so each typed digit has frames of its own.
Totals Run(platform::ColorMode mode, uint64_t spacing) {
  platform::HeadlessMachine m;
  platform::MachineScope scope(m);
  m.KeepLog(false);
  bench::KeyFeeder feeder(m, 3, false, spacing);
  platform::ScreenRenderer renderer(mode);
  bench::OutputFloor floor;
  Totals t;
  std::string out;
  uint64_t digitAt = 0;  // clock a digit was typed at, while its echo is being counted
  m.OnPresent([&] {
    const auto cells = bench::Cells(m);
    const auto cursor = bench::Cursor(m);
    out.clear();
    renderer.Render(cells.data(), cursor, false, out);
    const size_t f = floor.Frame(cells.data(), cursor);
    t.bytes += out.size();
    t.floor += f;
    t.frames += !out.empty();
    if (digitAt && m.Clock() >= digitAt) {
      t.charBytes += out.size();
      t.charFloor += f;
    }
    const uint64_t before = feeder.LastKeyAt();
    feeder.OnFrame();
    if (feeder.LastKeyAt() != before) {
      const bool digit = feeder.LastKey() >= '0' && feeder.LastKey() <= '9';
      digitAt = digit ? feeder.LastKeyAt() : 0;
      t.chars += digit;
    }
  });
  console::RunProgram(calendar::MainProgram);
  return t;
}

void Report(benchmark::State& state, const Totals& t) {
  state.counters["bytes"] = static_cast<double>(t.bytes);
  state.counters["floor_bytes"] = static_cast<double>(t.floor);
  state.counters["ratio"] = static_cast<double>(t.bytes) / static_cast<double>(t.floor);
  state.counters["frames"] = static_cast<double>(t.frames);
  if (t.chars) {
    state.counters["bytes_per_char"] = static_cast<double>(t.charBytes) / static_cast<double>(t.chars);
    state.counters["floor_per_char"] = static_cast<double>(t.charFloor) / static_cast<double>(t.chars);
  }
}

// Keys a second apart, as a person types them: every screen the program shows is presented.
void BM_ScriptedRunOutput(benchmark::State& state) {
  const auto mode = state.range(0) ? platform::ColorMode::TrueColor : platform::ColorMode::Ansi16;
  Totals t;
  for (auto _ : state) t = Run(mode, platform::kPitHz);
  state.SetLabel(state.range(0) ? "truecolor" : "ansi16");
  Report(state, t);
}

}  // namespace

BENCHMARK(BM_ScriptedRunOutput)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
