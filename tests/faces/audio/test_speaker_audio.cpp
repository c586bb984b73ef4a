// The speaker on a real ALSA device, with no sound card: the test's own ALSA configuration makes
// the device ALSA's `file` PCM in front of `null`, so what the output played lands in a file that
// the test reads back. ALSA itself is loaded through a stand-in that passes every call on, counts
// it, and fails the calls a test asks it to fail.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "faces/audio/audio_synth.h"
#include "faces/audio/speaker_audio.h"

namespace {

using faces::SpeakerSynth;
using pc::Event;
using pc::kPitHz;

constexpr double kRate = SpeakerSynth::kSampleRate;
constexpr uint64_t kLead = pc::ClocksFromMs(10);

// The stand-in's controls.
struct Faults {
  void* library = dlopen(TIVROLAN_ALSA_FAULTS, RTLD_NOW | RTLD_LOCAL);
  // Counts from here on, no fault planted.
  Faults() { reinterpret_cast<void (*)()>(dlsym(library, "alsa_faults_reset"))(); }
  void Fail(const char* call, int nth, int error) const {
    reinterpret_cast<void (*)(const char*, int, int)>(dlsym(library, "alsa_faults_fail"))(call, nth, error);
  }
  int Calls(const char* call) const {
    return reinterpret_cast<int (*)(const char*)>(dlsym(library, "alsa_faults_calls"))(call);
  }
  // The device's buffer and period (frames) as ALSA last reported them.
  long Buffer() const { return reinterpret_cast<long (*)()>(dlsym(library, "alsa_faults_buffer"))(); }
  long Period() const { return reinterpret_cast<long (*)()>(dlsym(library, "alsa_faults_period"))(); }
};

// A private ALSA setup: HOME with an .asoundrc whose default device records into `file`.
class RecordingDevice {
 public:
  RecordingDevice() {
    char tmpl[] = "/tmp/tivrolan-alsa-XXXXXX";
    dir_ = mkdtemp(tmpl);
    file = dir_ + "/speaker.raw";
    std::ofstream(dir_ + "/.asoundrc") << "pcm.!default {\n"
                                          "  type plug\n"
                                          "  slave { pcm \"recorder\" format S16_LE channels 1 rate 48000 }\n"
                                          "}\n"
                                          "pcm.recorder {\n"
                                          "  type file\n"
                                          "  slave.pcm \"null\"\n"
                                          "  file \""
                                       << file
                                       << "\"\n"
                                          "  format \"raw\"\n"
                                          "}\n";
    for (const char* v : {"HOME", "XDG_CONFIG_HOME", "ALSA_CONFIG_PATH"}) {
      const char* old = std::getenv(v);
      saved_.push_back({v, old ? std::optional<std::string>(old) : std::nullopt});
    }
    setenv("HOME", dir_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    unsetenv("ALSA_CONFIG_PATH");
  }
  ~RecordingDevice() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    std::filesystem::remove_all(dir_);
  }
  std::vector<int16_t> Recording() const {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                        static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return samples;
  }
  std::string file;

 private:
  std::string dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 400; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A tone of `divisor` from `from` for `clocks`, as the tone player sets it up.
std::vector<Event> Tone(uint64_t from, uint32_t divisor, uint64_t clocks) {
  return {{from, Event::Kind::Channel2Mode, 0xB6},
          {from, Event::Kind::Channel2Load, divisor},
          {from, Event::Kind::SpeakerPort, 0x03},
          {from + clocks, Event::Kind::SpeakerPort, 0x00}};
}

// A stretch of sound in the recording: where it starts and ends (samples) and its zero crossings.
struct Sound {
  size_t from = 0, to = 0;
  std::vector<double> crossings;
  // The mean half-cycle, from the crossings 5 ms or more inside the sound (clear of how it starts
  // and dies away).
  double HalfPeriod() const {
    std::vector<double> inner;
    for (double c : crossings)
      if (c > static_cast<double>(from + 240) && c < static_cast<double>(to) - 240) inner.push_back(c);
    if (inner.size() < 2) return 0;
    return (inner.back() - inner.front()) / static_cast<double>(inner.size() - 1);
  }
};

// The sounds of a recording: samples louder than a tenth of the output's full swing, with gaps of
// less than 5 ms between them counted as one sound.
std::vector<Sound> Sounds(const std::vector<int16_t>& x) {
  const int loud = static_cast<int>(SpeakerSynth::kLevel * 32767 / 10);
  std::vector<Sound> out;
  for (size_t i = 0; i < x.size(); ++i) {
    if (std::abs(x[i]) < loud) continue;
    if (out.empty() || i > out.back().to + 240) out.push_back(Sound{i, i, {}});
    out.back().to = i + 1;
  }
  for (Sound& s : out) {
    for (size_t i = s.from + 1; i < s.to; ++i)
      if ((x[i - 1] < 0) != (x[i] < 0))
        s.crossings.push_back(static_cast<double>(i - 1) + x[i - 1] / static_cast<double>(x[i - 1] - x[i]));
  }
  return out;
}

// Bytes the process has taken from the heap and not given back.
long HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<long>(m.uordblks + m.hblkhd);
}

double Samples(uint64_t clocks) {
  return static_cast<double>(clocks) * kRate / kPitHz;
}

// Everything the program played before the device was open is placed as one burst on the empty
// device: its first sound a lead past the buffer, every later event at its own distance. After a
// silence the device is let go, and the next sound takes it up again.
TEST(SpeakerAudioTest, LiveOutputPlaysOnTheDefaultDevice) {
  RecordingDevice device;
  const Faults alsa;
  ASSERT_NE(alsa.library, nullptr);
  testing::internal::CaptureStderr();
  {
    std::unique_ptr<faces::SpeakerSink> sink = faces::OpenSpeakerAudio("default", TIVROLAN_ALSA_FAULTS);
    sink->OnEvent(Event{0, Event::Kind::Bell, 7});  // not the speaker's: no device yet
    EXPECT_EQ(alsa.Calls("snd_pcm_open"), 0);
    for (const Event& e : Tone(5000, 1193, pc::ClocksFromMs(100))) sink->OnEvent(e);
    ASSERT_TRUE(WaitFor([&] { return alsa.Calls("snd_pcm_drop") >= 1; })) << "never let go after the sound";
    for (const Event& e : Tone(pc::ClocksFromMs(2000), 2386, pc::ClocksFromMs(50))) sink->OnEvent(e);
    ASSERT_TRUE(WaitFor([&] { return alsa.Calls("snd_pcm_drop") >= 2; }));
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(alsa.Calls("snd_pcm_open"), 1);
  EXPECT_EQ(alsa.Calls("snd_pcm_prepare"), 1) << "taken up again once, for the second sound";
  EXPECT_EQ(alsa.Calls("snd_pcm_close"), 1);
  // Room for a period is filled as soon as it is there: no waiting on a device that is ready.
  EXPECT_LT(alsa.Calls("snd_pcm_wait"), 2 * alsa.Calls("snd_pcm_writei") + 20);

  const std::vector<int16_t> recording = device.Recording();
  const std::vector<Sound> sounds = Sounds(recording);
  ASSERT_EQ(sounds.size(), 2u);
  // The first sound starts a lead past the device's buffer (25 ms asked for).
  EXPECT_NEAR(static_cast<double>(alsa.Buffer()), 1200, 300);
  const uint64_t bufferClocks = static_cast<uint64_t>(alsa.Buffer()) * kPitHz / SpeakerSynth::kSampleRate;
  const double first = Samples(bufferClocks + kLead) + SpeakerSynth::kDelay;
  EXPECT_NEAR(static_cast<double>(sounds[0].from), first, 2.0);
  EXPECT_NEAR(static_cast<double>(sounds[0].to - sounds[0].from), Samples(pc::ClocksFromMs(100)), 5.0);
  EXPECT_NEAR(sounds[0].HalfPeriod(), Samples(1193) / 2, 0.01) << "1000 Hz";
  EXPECT_NEAR(static_cast<double>(sounds[1].to - sounds[1].from), Samples(pc::ClocksFromMs(50)), 5.0);
  EXPECT_NEAR(sounds[1].HalfPeriod(), Samples(2386) / 2, 0.01) << "500 Hz";
  // The first sound as the synthesizer renders it where the output placed it, turned into 16-bit
  // samples: the recording holds exactly that.
  SpeakerSynth replica;
  for (Event e : Tone(5000, 1193, pc::ClocksFromMs(100))) {
    e.clock += bufferClocks + kLead - 5000;
    replica.Consume(e);
  }
  const size_t period = static_cast<size_t>(alsa.Period());
  ASSERT_GT(period, 0u);
  std::vector<float> played;
  size_t quietFrom = 0;  // the first period from which the output is below the least 16-bit step
  for (size_t at = 0; at < sounds[1].from; at += period) {
    std::vector<float> chunk(period);
    replica.Render(chunk.data(), period);
    played.insert(played.end(), chunk.begin(), chunk.end());
    float peak = 0;
    for (float v : chunk) peak = std::max(peak, std::abs(v));
    if (peak >= 1.0f / 32768 || !replica.Silent()) quietFrom = at + period;
  }
  // Once 200 ms of such silence have gone out, whole periods of it, the device is let go; the
  // second sound is placed a lead past the buffer from there, as the first was from the start.
  const size_t letGo = quietFrom + (static_cast<size_t>(kRate / 5) + period - 1) / period * period;
  ASSERT_LT(letGo, sounds[1].from);
  for (size_t i = 0; i < letGo; ++i)
    ASSERT_EQ(recording[i], static_cast<int16_t>(std::lrint(played[i] * 32767.0f))) << i;
  EXPECT_NEAR(static_cast<double>(sounds[1].from), static_cast<double>(letGo) + first, 2.0);
}

// An underrun or a suspended device reported by any call is recovered from and the sound goes on;
// only the period whose writing failed is missing from it.
TEST(SpeakerAudioTest, LiveOutputRecoversFromErrors) {
  RecordingDevice device;
  const Faults alsa;
  alsa.Fail("snd_pcm_wait", 2, -EPIPE);
  alsa.Fail("snd_pcm_avail_update", 3, -ESTRPIPE);
  alsa.Fail("snd_pcm_writei", 8, -EPIPE);
  testing::internal::CaptureStderr();
  {
    std::unique_ptr<faces::SpeakerSink> sink = faces::OpenSpeakerAudio("default", TIVROLAN_ALSA_FAULTS);
    for (const Event& e : Tone(0, 1193, pc::ClocksFromMs(100))) sink->OnEvent(e);
    ASSERT_TRUE(WaitFor([&] { return alsa.Calls("snd_pcm_drop") >= 1; }));
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(alsa.Calls("snd_pcm_recover"), 3);
  const std::vector<Sound> sounds = Sounds(device.Recording());
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_NEAR(static_cast<double>(sounds[0].to - sounds[0].from),
              Samples(pc::ClocksFromMs(100)) - static_cast<double>(alsa.Period()), 5.0);
  // Every half-cycle is one of 1193 clocks' but those around the cut the lost period made.
  int odd = 0;
  const std::vector<double>& c = sounds[0].crossings;
  for (size_t i = 2; i + 1 < c.size(); ++i) odd += std::abs(c[i] - c[i - 1] - Samples(1193) / 2) > 0.1;
  EXPECT_LE(odd, 3);
}

// An error it cannot recover from ends the sound for the run, quietly: nothing more is played and
// the device is not opened again.
TEST(SpeakerAudioTest, AnErrorPastRecoveryEndsTheSoundQuietly) {
  struct Case {
    const char* call;
    int nth;
    const char* also;  // a second call that fails
  };
  const Case cases[] = {
      {"snd_pcm_open", 1, nullptr},           {"snd_pcm_set_params", 1, nullptr},
      {"snd_pcm_get_params", 1, nullptr},     {"snd_pcm_writei", 2, "snd_pcm_recover"},
      {"snd_pcm_wait", 1, "snd_pcm_recover"}, {"snd_pcm_avail_update", 1, "snd_pcm_recover"},
  };
  for (const Case& c : cases) {
    RecordingDevice device;
    const Faults alsa;
    alsa.Fail(c.call, c.nth, -EIO);
    if (c.also) alsa.Fail(c.also, 1, -EIO);
    testing::internal::CaptureStderr();
    {
      std::unique_ptr<faces::SpeakerSink> sink = faces::OpenSpeakerAudio("default", TIVROLAN_ALSA_FAULTS);
      for (const Event& e : Tone(pc::ClocksFromMs(20), 1193, pc::ClocksFromMs(100))) sink->OnEvent(e);
      ASSERT_TRUE(WaitFor([&] { return alsa.Calls(c.also ? c.also : c.call) >= (c.also ? 1 : c.nth); }))
          << c.call;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const int writes = alsa.Calls("snd_pcm_writei");
      for (const Event& e : Tone(pc::ClocksFromMs(500), 2386, pc::ClocksFromMs(50))) sink->OnEvent(e);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_EQ(alsa.Calls("snd_pcm_writei"), writes) << c.call << ": nothing written after the failure";
      // Nor is anything kept for later: a long run without sound does not grow with its sounds.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const long heap = HeapInUse();
      for (uint32_t i = 0; i < 200000; ++i)
        sink->OnEvent(Event{pc::ClocksFromMs(600) + i * 100, Event::Kind::SpeakerPort, i & 3});
      EXPECT_LT(HeapInUse() - heap, 1 << 20) << c.call << ": 200000 events after the failure";
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.call;
    EXPECT_EQ(alsa.Calls("snd_pcm_open"), 1) << c.call;
    EXPECT_LE(alsa.Calls("snd_pcm_writei"), 2) << c.call;
    EXPECT_EQ(alsa.Calls("snd_pcm_close"), std::string(c.call) == "snd_pcm_open" ? 0 : 1) << c.call;
    EXPECT_TRUE(Sounds(device.Recording()).empty()) << c.call << ": the tone lay past the failure";
  }
}

// Without the ALSA library there is no sound and nothing else changes: the run goes on quietly.
TEST(SpeakerAudioTest, NoAlsaLibraryIsNoSound) {
  testing::internal::CaptureStderr();
  {
    std::unique_ptr<faces::SpeakerSink> sink =
        faces::OpenSpeakerAudio("default", "libtivrolan-no-such-library.so.2");
    for (const Event& e : Tone(0, 1193, pc::ClocksFromMs(100))) sink->OnEvent(e);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const Event& e : Tone(pc::ClocksFromMs(200), 1193, pc::ClocksFromMs(100))) sink->OnEvent(e);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Where the device cannot be opened, ALSA's own complaints are not printed, and ALSA is let go.
TEST(SpeakerAudioTest, NoDevicePrintsNothing) {
  RecordingDevice device;
  const Faults alsa;
  testing::internal::CaptureStderr();
  {
    std::unique_ptr<faces::SpeakerSink> sink =
        faces::OpenSpeakerAudio("tivrolan_no_such_device", TIVROLAN_ALSA_FAULTS);
    for (const Event& e : Tone(0, 1193, pc::ClocksFromMs(100))) sink->OnEvent(e);
    ASSERT_TRUE(WaitFor([&] { return alsa.Calls("snd_pcm_open") >= 1; }));
    // ALSA is let go at once, not kept for the rest of the run.
    EXPECT_TRUE(WaitFor([&] { return alsa.Calls("snd_config_update_free_global") == 1; }));
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(alsa.Calls("snd_config_update_free_global"), 1) << "freed once";
  EXPECT_EQ(alsa.Calls("snd_pcm_set_params"), 0) << "the open failed";
  EXPECT_EQ(alsa.Calls("snd_lib_error_set_handler"), 1);
}

}  // namespace
