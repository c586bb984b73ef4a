// The VGA renderer's cost per call: most calls find nothing new, a blink phase turning redraws the
// blinking cells, a lost picture redraws all 2000.
#include <benchmark/benchmark.h>

#include <random>

#include "faces/vga/vga.h"
#include "pc/headless.h"

namespace {

namespace vga = faces::vga;

// A screen of varied cells with a few blinking ones, the cursor hidden.
void FillScreen(pc::HeadlessMachine& m) {
  std::mt19937 rng(7);
  for (uint32_t i = 0; i < 2000; ++i) {
    m.Pc().Poke(pc::kColorVideo + i * 2, static_cast<uint8_t>(rng()));
    m.Pc().Poke(pc::kColorVideo + i * 2 + 1, static_cast<uint8_t>(rng() & 0x7F));
  }
  for (uint32_t i : {1481u, 1482u, 1483u}) m.Pc().Poke(pc::kColorVideo + i * 2 + 1, 0x9E);
  m.Pc().SetCursorShape(0x27, 7);
}

void BM_VgaDrawNothingNew(benchmark::State& state) {
  pc::HeadlessMachine m;
  FillScreen(m);
  vga::Renderer r;
  r.Draw(m, 0);
  for (auto _ : state) benchmark::DoNotOptimize(r.Draw(m, 0));
}
BENCHMARK(BM_VgaDrawNothingNew);

void BM_VgaDrawBlinkPhase(benchmark::State& state) {
  pc::HeadlessMachine m;
  FillScreen(m);
  vga::Renderer r;
  uint64_t frame = 0;
  for (auto _ : state) {
    frame += pc::kTextBlinkFrames;
    benchmark::DoNotOptimize(r.Draw(m, pc::VgaClockOfFrame(frame)));
  }
}
BENCHMARK(BM_VgaDrawBlinkPhase);

void BM_VgaDrawWholeScreen(benchmark::State& state) {
  pc::HeadlessMachine m;
  FillScreen(m);
  vga::Renderer r;
  for (auto _ : state) {
    r.Invalidate();
    benchmark::DoNotOptimize(r.Draw(m, 0));
  }
}
BENCHMARK(BM_VgaDrawWholeScreen);

}  // namespace
