// The window's scalers, a whole picture at a time (what a resize, an expose or a switch of the fill
// key costs): whole pixels at 2x, and area averaging down into a small window, up to fill a 1080p
// screen and a 4K one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "faces/vga/vga.h"
#include "faces/window/view.h"

namespace {

namespace window = faces::window;
namespace vga = faces::vga;

// A picture of palette colours in 9 x 16 cells, as the VGA draws text.
std::vector<uint32_t> Picture() {
  std::mt19937 rng(7);
  std::vector<uint32_t> p(static_cast<size_t>(vga::kWidth) * vga::kHeight);
  for (auto& px : p) px = vga::PaletteColor(static_cast<int>(rng() % 16));
  return p;
}

void Draw(benchmark::State& state, bool averaged) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::vector<uint32_t> src = Picture();
  std::vector<uint32_t> dst(static_cast<size_t>(w) * static_cast<size_t>(h));
  const window::Rect place = window::PictureRect(w, h, false, true);
  for (auto _ : state) {
    if (averaged)
      window::DrawAveraged(src.data(), vga::kWidth, vga::kHeight, place, place, dst.data(), w);
    else
      window::DrawNearest(src.data(), vga::kWidth, vga::kHeight, place, place, dst.data(), w);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * place.w * place.h);
}

void BM_ViewWholePixels(benchmark::State& state) {
  Draw(state, false);
}
BENCHMARK(BM_ViewWholePixels)->Args({1440, 800})->Unit(benchmark::kMicrosecond);

void BM_ViewAveraged(benchmark::State& state) {
  Draw(state, true);
}
BENCHMARK(BM_ViewAveraged)
    ->Args({599, 333})
    ->Args({638, 354})
    ->Args({1920, 1066})
    ->Args({3840, 2133})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
