// The speaker through SDL's audio, heard through SDL's "disk" driver, which writes what the device
// plays to a file: nothing is opened before the first sound, the sound is played, and the device
// goes after a second of silence.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "faces/audio/audio_timing.h"
#include "faces/window/sdl_speaker.h"

namespace faces::window {
// What the speaker has handed the device, in samples: its buffer's size and all it rendered.
struct SdlSpeakerProbe {
  static size_t BufferSamples(SdlSpeaker& s) {
    std::lock_guard<std::mutex> lock(s.mutex_);
    return Samples(s.bufferClocks_);
  }
  static size_t Rendered(SdlSpeaker& s) {
    std::lock_guard<std::mutex> lock(s.mutex_);
    return s.synth_ ? Samples(s.synth_->RenderClock()) : 0;
  }
  static size_t Samples(uint64_t clocks) {
    return static_cast<size_t>((clocks * SpeakerSynth::kSampleRate + pc::kPitHz / 2) / pc::kPitHz);
  }
};
}  // namespace faces::window

// What the speaker asks SDL to open, seen on its way to SDL's own function, which opens it.
namespace {
struct Asked {
  SDL_AudioSpec desired{};
  int allowedChanges = -1;
} gAsked;
}  // namespace

SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int capture, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int allowedChanges) {
  gAsked = {*desired, allowedChanges};
  using Open = SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
  static const auto sdl = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "SDL_OpenAudioDevice"));
  return sdl(device, capture, desired, obtained, allowedChanges);
}

namespace {

using faces::window::SdlSpeakerProbe;

using faces::window::SdlSpeaker;
using pc::Event;

class SdlSpeakerTest : public testing::Test {
 protected:
  void SetUp() override {
    file_ =
        std::filesystem::temp_directory_path() / ("tivrolan-speaker-" + std::to_string(getpid()) + ".raw");
    std::filesystem::remove(file_);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);  // milliseconds between buffers: no need to wait for real time
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
    idle_ = SDL_RegisterEvents(1);
  }
  void TearDown() override {
    SDL_Quit();
    std::filesystem::remove(file_);
  }
  // The samples written so far (16-bit, mono).
  std::vector<int16_t> Played() const {
    std::ifstream in(file_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
  }
  bool WaitFor(const std::function<bool()>& what) const {
    for (int i = 0; i < 300; ++i) {
      if (what()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::filesystem::path file_;
  uint32_t idle_ = 0;
};

TEST_F(SdlSpeakerTest, OpensAtTheFirstSoundPlaysItAndLetsGoAfterSilence) {
  SdlSpeaker speaker(idle_);
  // Setting up the timer is no sound: nothing is opened for it.
  speaker.OnEvent(Event{0, Event::Kind::Channel2Mode, 0xB6});
  speaker.OnEvent(Event{0, Event::Kind::Channel2Load, 1193});  // 1 kHz
  speaker.OnEvent(Event{0, Event::Kind::SpeakerPort, 0x01});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(std::filesystem::exists(file_));
  // The speaker on for a tenth of a second: a square wave at full swing, both ways.
  speaker.OnEvent(Event{100, Event::Kind::SpeakerPort, 0x03});
  speaker.OnEvent(Event{100 + pc::kPitHz / 10, Event::Kind::SpeakerPort, 0x01});
  ASSERT_TRUE(WaitFor([&] { return Played().size() > 48000 / 5; }));
  // The device plays what the speaker renders: 16-bit mono samples at its rate, SDL converting
  // them for the hardware where that wants something else.
  EXPECT_EQ(gAsked.desired.freq, static_cast<int>(faces::SpeakerSynth::kSampleRate));
  EXPECT_EQ(gAsked.desired.format, AUDIO_S16SYS);
  EXPECT_EQ(gAsked.desired.channels, 1);
  EXPECT_EQ(gAsked.allowedChanges, 0);
  const std::vector<int16_t> played = Played();
  int16_t low = 0, high = 0;
  for (const int16_t s : played) low = std::min(low, s), high = std::max(high, s);
  EXPECT_GT(high, 8000);
  EXPECT_LT(low, -8000);
  // After a second of silence the device is let go: the speaker posts its event for that, and the
  // file stops growing once it has gone.
  SDL_Event e{};
  size_t atEvent = 0;
  ASSERT_TRUE(WaitFor([&] {
    SDL_PumpEvents();
    if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, idle_, idle_) != 1) return false;
    atEvent = Played().size();  // no less than when the event was posted
    return true;
  }));
  // Not before the second of silence has been played (less the buffer still on its way).
  const std::vector<int16_t> heard = Played();
  const auto lastLoud =
      std::find_if(heard.rbegin(), heard.rend(), [](int16_t s) { return s > 8000 || s < -8000; });
  EXPECT_GE(atEvent, static_cast<size_t>(heard.rend() - lastLoud) + 48000 - 2048);
  speaker.LetGoIfIdle();
  const size_t after = Played().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Played().size(), after);
  // The file begins with SDL's own silence, written while the device was still paused; the rest is
  // what the speaker rendered. The sound that came before the device was open starts the device's
  // first buffer (which it takes at once, from empty) and the lead after the device's start: not
  // cut, and not so late that it would lag what the window shows.
  const size_t rendered = SdlSpeakerProbe::Rendered(speaker),
               buffer = SdlSpeakerProbe::BufferSamples(speaker);
  ASSERT_GT(buffer, 0u);
  ASSERT_LE(rendered, after);
  const size_t paused = after - rendered;
  EXPECT_EQ(paused % buffer, 0u) << "SDL's silence comes in whole buffers";
  const auto onset =
      std::find_if(heard.begin(), heard.end(), [](int16_t s) { return s > 2000 || s < -2000; });
  ASSERT_NE(onset, heard.end());
  const size_t start = static_cast<size_t>(onset - heard.begin()) - paused;
  const size_t due = buffer + SdlSpeakerProbe::Samples(faces::BurstTiming::kLead);
  EXPECT_GE(start, due);
  EXPECT_LE(start, due + faces::SpeakerSynth::kTaps + 8);
  // The next sound opens the device again (SDL's disk driver starts its file afresh) and plays.
  std::filesystem::remove(file_);
  const uint64_t later = 2 * pc::kPitHz;
  speaker.OnEvent(Event{later, Event::Kind::SpeakerPort, 0x03});
  speaker.OnEvent(Event{later + pc::kPitHz / 10, Event::Kind::SpeakerPort, 0x01});
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<int16_t> again = Played();
    return std::any_of(again.begin(), again.end(), [](int16_t s) { return s > 8000; }) &&
           std::any_of(again.begin(), again.end(), [](int16_t s) { return s < -8000; });
  })) << "no sound after the device was let go";
}

// Muted, the speaker plays silence in a sound's place, keeping its time; unmuted, the next sound
// is heard.
TEST_F(SdlSpeakerTest, MutedItPlaysSilenceInTheSoundsPlace) {
  SdlSpeaker speaker(idle_);
  speaker.SetMuted(true);
  speaker.OnEvent(Event{0, Event::Kind::Channel2Load, 1193});
  speaker.OnEvent(Event{0, Event::Kind::SpeakerPort, 0x03});
  speaker.OnEvent(Event{pc::kPitHz / 10, Event::Kind::SpeakerPort, 0x01});
  ASSERT_TRUE(WaitFor([&] { return Played().size() > 48000 / 2; }));
  const std::vector<int16_t> muted = Played();
  EXPECT_TRUE(std::all_of(muted.begin(), muted.end(), [](int16_t s) { return s == 0; }));
  speaker.SetMuted(false);
  speaker.OnEvent(Event{pc::kPitHz / 2, Event::Kind::SpeakerPort, 0x03});
  speaker.OnEvent(Event{pc::kPitHz * 6 / 10, Event::Kind::SpeakerPort, 0x01});
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<int16_t> heard = Played();
    return std::any_of(heard.begin(), heard.end(), [](int16_t s) { return s > 8000; });
  })) << "no sound once unmuted";
}

TEST_F(SdlSpeakerTest, NoDeviceMeansSilenceNotTrouble) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  SdlSpeaker speaker(idle_);
  speaker.OnEvent(Event{0, Event::Kind::Channel2Load, 1193});
  speaker.OnEvent(Event{0, Event::Kind::SpeakerPort, 0x03});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  speaker.OnEvent(Event{1000, Event::Kind::SpeakerPort, 0x00});
  speaker.OnEvent(Event{2000, Event::Kind::SpeakerPort, 0x03});  // tried once, not again
  speaker.LetGoIfIdle();
  EXPECT_FALSE(std::filesystem::exists(file_));
}

}  // namespace
