// Terminal output of a scripted run, start to exit, and of one typed character, against the floor
// of the cells that changed (see OutputFloor) and against ncurses drawing the same frames. Every
// presented frame goes through the renderer the terminal machine uses; the blink phase is left out
// (it is a fixed cost per blinking cell).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "calendar/program.h"
#include "console/error_report.h"
#include "faces/terminal/capabilities.h"
#include "faces/terminal/render.h"
#include "ncurses_replay.h"
#include "pc/headless.h"
#include "scripted_run.h"

namespace {

// What the renderer gets for a terminal from its terminfo entry (and the facts beyond it).
faces::TerminalFeatures FeaturesOf(const char* term) {
  return faces::DecideCapabilities(term, faces::ReadTerminfo(term), nullptr, true).features;
}
faces::TerminalFeatures Xterm() {
  return FeaturesOf("xterm-256color");
}

struct Totals {
  size_t bytes = 0, floor = 0, frames = 0;
  size_t charBytes = 0, charFloor = 0, chars = 0;
  size_t escBytes = 0;  // from the ESC that ends the run to the end
  std::vector<bench::RecordedFrame> recorded;
};

// Three query cycles, one key at a time, so each typed digit has frames of its own.
Totals Run(faces::ColorMode mode, const faces::TerminalFeatures& features, uint64_t spacing) {
  pc::HeadlessMachine m;
  pc::MachineScope scope(m.Pc());
  m.Pc().KeepLog(false);
  bench::KeyFeeder feeder(m, 3, false, spacing);
  faces::ScreenRenderer renderer(mode);
  renderer.SetFeatures(features);
  bench::OutputFloor floor;
  Totals t;
  std::string out;
  uint64_t digitAt = 0;  // clock a digit was typed at, while its echo is being counted
  uint64_t escAt = 0;    // clock the last ESC was typed at
  m.OnPresent([&] {
    const auto cells = bench::Cells(m);
    const auto cursor = bench::CursorOf(m);
    out.clear();
    renderer.Render(cells.data(), cursor, false, out);
    const size_t f = floor.Frame(cells.data(), cursor);
    const bool afterEsc = escAt && m.Pc().Clock() >= escAt;
    t.bytes += out.size();
    t.floor += f;
    t.frames += !out.empty();
    if (afterEsc) t.escBytes += out.size();
    t.recorded.push_back({cells, cursor, afterEsc});
    if (digitAt && m.Pc().Clock() >= digitAt) {
      t.charBytes += out.size();
      t.charFloor += f;
    }
    const uint64_t before = feeder.LastKeyAt();
    feeder.OnFrame();
    if (feeder.LastKeyAt() != before) {
      const bool digit = feeder.LastKey() >= '0' && feeder.LastKey() <= '9';
      digitAt = digit ? feeder.LastKeyAt() : 0;
      t.chars += digit;
      if (feeder.LastKey() == 0x1B) escAt = feeder.LastKeyAt();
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
  state.counters["esc_to_end_bytes"] = static_cast<double>(t.escBytes);
  if (t.chars) {
    state.counters["bytes_per_char"] = static_cast<double>(t.charBytes) / static_cast<double>(t.chars);
    state.counters["floor_per_char"] = static_cast<double>(t.charFloor) / static_cast<double>(t.chars);
  }
}

// Keys a second apart, as a person types them: every screen the program shows is presented.
// Arguments: colours (0: 16 ANSI colours, 1: true colour), terminal (0: cursor moves and glyphs
// only, 1: xterm's erases and repeat, 2: tmux-256color's, erases without the repeat).
void BM_ScriptedRunOutput(benchmark::State& state) {
  const auto mode = state.range(0) ? faces::ColorMode::TrueColor : faces::ColorMode::Ansi16;
  const char* names[] = {"plain", "xterm", "tmux-256color"};
  const auto features = state.range(1) == 0   ? faces::TerminalFeatures{}
                        : state.range(1) == 1 ? Xterm()
                                              : FeaturesOf("tmux-256color");
  Totals t;
  for (auto _ : state) t = Run(mode, features, pc::kPitHz);
  state.SetLabel(std::string(state.range(0) ? "truecolor" : "ansi16") + " " + names[state.range(1)]);
  Report(state, t);
}

// The peer: ncurses with TERM=xterm-256color painting the frames of the same run.
void BM_ScriptedRunOutputNcurses(benchmark::State& state) {
  const Totals ours = Run(faces::ColorMode::Ansi16, Xterm(), pc::kPitHz);
  bench::PeerBytes peer;
  for (auto _ : state) peer = bench::ReplayWithNcurses(ours.recorded);
  state.SetLabel("ncurses xterm-256color");
  state.counters["bytes"] = static_cast<double>(peer.total);
  state.counters["esc_to_end_bytes"] = static_cast<double>(peer.afterEsc);
  state.counters["ours_to_ncurses"] = static_cast<double>(ours.bytes) / static_cast<double>(peer.total);
  state.counters["ours_to_ncurses_esc"] =
      static_cast<double>(ours.escBytes) / static_cast<double>(peer.afterEsc);
}

}  // namespace

BENCHMARK(BM_ScriptedRunOutput)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptedRunOutputNcurses)->Iterations(1)->Unit(benchmark::kMillisecond);
