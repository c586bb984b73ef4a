// Renders the program's speaker sounds into a WAV file for listening:
//   speaker_wav [out.wav]
// the window manager's rising and falling tone sweeps, its click on opening and closing, and one
// second of 440 Hz, each run on the headless machine and played through the speaker synthesizer.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "console/tones.h"
#include "faces/audio/audio_synth.h"
#include "pc/headless.h"
#include "windows/sound.h"
#include "windows/window_table.h"

namespace {

void Put(std::FILE* f, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), f);
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "speaker.wav";
  pc::HeadlessMachine headless;
  pc::Machine& m = headless.Pc();
  pc::MachineScope scope(m);
  const auto settle = [&m] {
    while (m.TimerDivisor() != 0) m.Idle();
    m.Wait(pc::kPitHz * 3 / 10);
  };

  windows::ResetWindowTable();
  m.Wait(pc::kPitHz / 10);
  windows::Shared().SoundEffect = 3;
  windows::OpenSound();
  settle();
  windows::CloseSound();
  settle();
  windows::Shared().SoundEffect = 1;
  windows::OpenSound();
  settle();
  windows::CloseSound();
  settle();
  console::PlayTone(440, 18.2f);
  settle();

  faces::SpeakerSynth synth;
  for (const pc::Event& e : m.Log()) synth.Consume(e);
  const size_t samples = static_cast<size_t>(m.Clock() * faces::SpeakerSynth::kSampleRate / pc::kPitHz);
  std::vector<float> audio(samples);
  synth.Render(audio.data(), audio.size());

  std::FILE* f = std::fopen(path, "wb");
  if (!f) {
    std::perror(path);
    return 1;
  }
  const uint32_t rate = faces::SpeakerSynth::kSampleRate;
  const uint32_t dataBytes = static_cast<uint32_t>(samples * 2);
  std::fputs("RIFF", f);
  Put(f, 36 + dataBytes, 4);
  std::fputs("WAVEfmt ", f);
  Put(f, 16, 4);
  Put(f, 1, 2);  // PCM
  Put(f, 1, 2);  // mono
  Put(f, rate, 4);
  Put(f, rate * 2, 4);
  Put(f, 2, 2);
  Put(f, 16, 2);
  std::fputs("data", f);
  Put(f, dataBytes, 4);
  for (float v : audio) {
    const float clamped = v > 1 ? 1 : (v < -1 ? -1 : v);
    Put(f, static_cast<uint16_t>(static_cast<int16_t>(clamped * 32767)), 2);
  }
  std::fclose(f);
  std::printf("%s: %.2f s\n", path, static_cast<double>(samples) / rate);
  return 0;
}
