// The terminal machine: the PC in real time on the terminal the program was started from.
//
// Time is the monotonic clock. `Idle` presents the screen through the renderer and then sleeps in
// one poll() on the terminal (and on redirected standard input) until input arrives or the machine
// has something due, so a program that waits costs no CPU: at a prompt that is the next key, and
// nothing in between. Blinking is driven from here, at the VGA's rate, and only while something on
// screen blinks.
//
// Typed keys are handed to the PC only as fast as its keyboard buffer has room for them (see
// `TypedKeys`), so no key is lost however much is typed ahead or pasted. The terminal is asked for
// a keyboard mode in which the ESC key needs no waiting (see `KeyboardProtocol`).
#include "platform/terminal/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/speaker_audio.h"
#include "platform/pc/run_error.h"
#include "platform/pc/stdout_blocks.h"
#include "platform/terminal/input.h"
#include "platform/terminal/keyboard_protocol.h"
#include "platform/terminal/render.h"
#include "platform/terminal/tty.h"
#include "platform/terminal/typed_keys.h"

namespace platform {

namespace {

// The VGA blinks text at 1/32 of its 70 Hz frame rate: 16 frames on, 16 off.
constexpr uint64_t kBlinkHalfPeriod = kPitHz * 16 / 70;

bool StartsWith(const char* s, std::string_view prefix) {
  return s && std::string_view(s).substr(0, prefix.size()) == prefix;
}

ColorMode ColorModeFromEnvironment() {
  if (StartsWith(std::getenv("TERM"), "linux")) return ColorMode::LinuxConsole;
  const char* ct = std::getenv("COLORTERM");
  if (ct && (std::string_view(ct) == "truecolor" || std::string_view(ct) == "24bit"))
    return ColorMode::TrueColor;
  return ColorMode::Ansi16;
}

// Splits `text` into lines of at most `width` columns at blanks.
std::vector<std::string> Wrap(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    std::string word = text.substr(i, j - i);
    i = j + 1;
    while (static_cast<int>(word.size()) > width) {
      if (!line.empty()) lines.push_back(std::move(line)), line.clear();
      lines.push_back(word.substr(0, static_cast<size_t>(width)));
      word.erase(0, static_cast<size_t>(width));
    }
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line.push_back(' ');
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

class TerminalMachine : public Machine {
 public:
  TerminalMachine() : start_(std::chrono::steady_clock::now()) {
    KeepLog(false);
    SetDate(LocalDate());
    SetRedirection(!isatty(0), !isatty(1));
    // The device itself is opened on the audio thread at the first sound, off the first frame's way.
    audio_ = OpenSpeakerAudio();
    const ColorMode mode = ColorModeFromEnvironment();
    const bool linuxConsole = mode == ColorMode::LinuxConsole;
    tty_.SetModes("", linuxConsole ? "\x1b[?0c" : "\x1b[0 q", false);
    decoder_.SetEscDelay(InputDecoder::EscDelayFromEnvironment(std::getenv("ESCDELAY")));
    std::string problem;
    const Tty::Opened opened = tty_.Open(StdinRedirected() && StdoutRedirected(), problem);
    if (opened == Tty::Opened::kFailed) throw DisplayError(problem);
    if (opened == Tty::Opened::kYes) {
      renderer_ = ScreenRenderer(mode, linuxConsole);
      renderer_.SetFeatures(FeaturesForTerm(std::getenv("TERM")));
      // Ask whether the terminal has synchronized output and a keyboard mode with an unambiguous
      // ESC; the answers come in with the keys. The Linux console has none of them and no use for
      // the questions.
      if (!linuxConsole) {
        Send("\x1b[?2026$p");
        Send(KeyboardProtocol::kQuery);
      }
      CheckSize();
    }
  }

  ~TerminalMachine() override {
    // The last picture (the credit box, an error report) stays on the terminal after the end,
    // with whatever blinks in its visible phase: nothing blinks it any more.
    ending_ = true;
    Present();
    stdout_.Flush();
    tty_.Close();
    audio_.reset();
  }

 protected:
  uint64_t Now() const override { return ClocksSince(start_); }

  void Present() override {
    stdout_.Flush();
    if (!tty_.IsOpen() || tooSmall_) return;
    std::array<uint16_t, ScreenRenderer::kCells> cells;
    for (int i = 0; i < ScreenRenderer::kCells; ++i) cells[static_cast<size_t>(i)] = Cell(i);
    const CursorView cursor =
        CursorFromBios(Peek(kBiosData + bda::kCursorPos), Peek(kBiosData + bda::kCursorPos + 1),
                       Peek(kBiosData + bda::kCursorShape), Peek(kBiosData + bda::kCursorShape + 1));
    const bool sameScreen = presented_ && cells == lastCells_ && cursor == lastCursor_;
    if (sameScreen && !blinking_) return;
    if (!sameScreen) blinking_ = ScreenRenderer::AnyBlink(cells.data());
    const bool hidden = blinking_ && !ending_ && BlinkOffPhase(Now());
    if (sameScreen && hidden == lastHidden_) return;

    if (auto sync = decoder_.SyncOutput()) renderer_.SetSyncOutput(*sync);
    frame_.clear();
    renderer_.Render(cells.data(), cursor, hidden, frame_);
    Send(frame_);
    lastCells_ = cells;
    lastCursor_ = cursor;
    lastHidden_ = hidden;
    presented_ = true;
  }

  void Poll() override {
    if (tty_.IsOpen() && tty_.NoticesPending()) HandleNotices();
    if (tty_.IsOpen() && typed_.WantsInput(KeysHeld())) {
      pollfd p{tty_.Fd(), POLLIN, 0};
      if (poll(&p, 1, 0) > 0) ReadTerminal();
    }
    ExpireInput();
  }

  void WaitUntil(uint64_t until) override {
    for (;;) {
      keysTyped_ = false;
      const uint64_t now = Now();
      if (until && now >= until) return;
      uint64_t wake = until;
      auto earlier = [&wake](uint64_t t) {
        if (t && (!wake || t < wake)) wake = t;
      };
      earlier(decoder_.Deadline());
      const bool blinkTimer = blinking_ && tty_.IsOpen() && !tooSmall_;
      if (blinkTimer) earlier((now / kBlinkHalfPeriod + 1) * kBlinkHalfPeriod);

      pollfd fds[3];
      nfds_t n = 0;
      int ttyAt = -1, wakeAt = -1, stdinAt = -1;
      if (tty_.IsOpen()) {
        // Past the limit of keys typed ahead only a hang-up is watched for.
        ttyAt = static_cast<int>(n);
        fds[n++] = pollfd{tty_.Fd(), static_cast<short>(typed_.WantsInput(KeysHeld()) ? POLLIN : 0), 0};
        wakeAt = static_cast<int>(n);
        fds[n++] = pollfd{tty_.WakeFd(), POLLIN, 0};
      }
      // Standard input is watched only while nothing read from it is waiting: a file at its end
      // is always readable and would otherwise never let us sleep.
      if (StdinRedirected() && stdinBuffer_.empty() && !stdinEof_) {
        stdinAt = static_cast<int>(n);
        fds[n++] = pollfd{0, POLLIN, 0};
      }
      int timeout = -1;
      if (wake) {
        const uint64_t clocks = wake > now ? wake - now : 0;
        // Rounded up, so that the wake-up is never early; capped so the conversion cannot overflow.
        timeout = static_cast<int>(std::min<uint64_t>((clocks * 1000 + kPitHz - 1) / kPitHz, 60000));
      }
      const int r = poll(n ? fds : nullptr, n, timeout);
      if (r < 0 && errno != EINTR) return;

      bool arrived = false;
      if (r > 0 && wakeAt >= 0 && (fds[wakeAt].revents & POLLIN)) HandleNotices();
      if (r > 0 && ttyAt >= 0 && fds[ttyAt].revents) ReadTerminal();
      if (r > 0 && stdinAt >= 0 && fds[stdinAt].revents) {
        ReadStdinBlock();
        arrived = true;
      }
      ExpireInput();
      // What was typed goes to the key feeder, which hands it over once we return.
      if (arrived || keysTyped_) return;
      if (blinkTimer) Present();
      if (r < 0) return;  // a signal: let the caller look again
    }
  }

  bool PollStdin(uint8_t& byte, bool& eof) override {
    eof = false;
    if (stdinBuffer_.empty() && !stdinEof_) {
      pollfd p{0, POLLIN, 0};
      if (poll(&p, 1, 0) > 0) ReadStdinBlock();
    }
    if (!stdinBuffer_.empty()) {
      byte = stdinBuffer_.front();
      stdinBuffer_.pop_front();
      return true;
    }
    eof = stdinEof_;
    return false;
  }

  void WriteStdout(uint8_t byte) override { stdout_.Put(byte); }

  void RingBell() override { Send("\a"); }

  void OnEvent(const Event& e) override {
    if (audio_) audio_->OnEvent(e);
  }

 private:
  static bool BlinkOffPhase(uint64_t now) { return (now / kBlinkHalfPeriod) % 2 == 1; }

  void Send(std::string_view bytes) {
    if (tty_.IsOpen() && !tty_.Write(bytes)) {
      // The terminal went away (hung up): carry on without a display.
      tty_.Close();
    }
  }

  // Reads what the terminal sent and keeps the keys it completes.
  void ReadTerminal() {
    char buf[4096];
    const ssize_t n = read(tty_.Fd(), buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
      tty_.Close();
      return;
    }
    if (n < 0) return;
    decoded_.clear();
    decoder_.Feed(std::string_view(buf, static_cast<size_t>(n)), Now(), decoded_);
    if (keyboard_.Update(decoder_.Answers())) {
      decoder_.SetEscIsSequence(keyboard_.EscIsSequence());
      decoder_.SetAltIsSequence(keyboard_.AltIsSequence());
      tty_.SetKeyboardModes(keyboard_.Enter(), keyboard_.Leave());
    }
    KeepDecoded();
  }

  void ExpireInput() {
    if (!decoder_.Deadline()) return;
    decoded_.clear();
    decoder_.Expire(Now(), decoded_);
    KeepDecoded();
  }

  // Types the decoded keys, or holds them while the screen cannot be seen; a Ctrl+C typed then
  // ends the run at once, as a normal end.
  void KeepDecoded() {
    toType_.clear();
    if (typed_.Take(decoded_, toType_)) throw ProgramEnd(0);
    TypeKeys();
  }

  // Keys are held while the screen cannot be seen, and typed once it can.
  void ShowScreen(bool shown) {
    toType_.clear();
    typed_.SetScreenShown(shown, toType_);
    TypeKeys();
  }

  void TypeKeys() {
    for (const KeyEvent& k : toType_) Type(k);
    keysTyped_ |= !toType_.empty();
  }

  void ReadStdinBlock() {
    char buf[4096];
    const ssize_t n = read(0, buf, sizeof buf);
    if (n > 0)
      stdinBuffer_.insert(stdinBuffer_.end(), buf, buf + n);
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
      stdinEof_ = true;
  }

  void HandleNotices() {
    if (!tty_.IsOpen()) return;
    const Tty::Notices n = tty_.TakeNotices();
    std::string problem;
    if (n.resumed && !tty_.TakeBack(problem)) {
      // It can never be ours again: carry on without a display, as after a hang-up.
      tty_.Close();
      return;
    }
    if (n.resized || n.resumed) {
      CheckSize();
      Present();
    }
  }

  // Draws from scratch when the terminal is big enough, or says what size is needed.
  void CheckSize() {
    int rows = ScreenRenderer::kRows, cols = ScreenRenderer::kCols;
    if (!tty_.Size(rows, cols)) rows = ScreenRenderer::kRows, cols = ScreenRenderer::kCols;
    tooSmall_ = rows < ScreenRenderer::kRows || cols < ScreenRenderer::kCols;
    ShowScreen(!tooSmall_);
    Send("\x1b[0m\x1b[H\x1b[2J");
    renderer_.Invalidate();
    presented_ = false;
    if (!tooSmall_) {
      tty_.SetFinalRow(ScreenRenderer::kRows);
      return;
    }
    const std::string text = "Tivrolan needs a terminal of at least 80 x 25 characters; this one is " +
                             std::to_string(cols) + " x " + std::to_string(rows) + ". Press Ctrl+C to leave.";
    const std::vector<std::string> lines = Wrap(text, cols);
    std::string out;
    for (size_t i = 0; i < lines.size() && static_cast<int>(i) < rows; ++i) {
      if (i) out += "\r\n";
      out += lines[i];
    }
    Send(out);
    tty_.SetFinalRow(std::min(static_cast<int>(lines.size()), rows));
  }

  std::chrono::steady_clock::time_point start_;
  Tty tty_;
  std::unique_ptr<SpeakerSink> audio_;
  ScreenRenderer renderer_;
  InputDecoder decoder_;
  std::vector<DecodedKey> decoded_;
  std::string frame_;

  std::array<uint16_t, ScreenRenderer::kCells> lastCells_{};
  CursorView lastCursor_{};
  bool lastHidden_ = false;
  bool presented_ = false;
  bool blinking_ = false;
  bool tooSmall_ = false;
  bool ending_ = false;  // the final frame: it stays on the terminal after the run
  KeyboardProtocol keyboard_;
  TypedKeys typed_;  // held while the screen cannot be seen
  std::vector<KeyEvent> toType_;
  bool keysTyped_ = false;  // keys went to the feeder in this round of waiting

  std::deque<uint8_t> stdinBuffer_;
  bool stdinEof_ = false;
  StdoutBlocks stdout_;  // redirected standard output, passed on in blocks
};

}  // namespace

std::unique_ptr<Machine> MakeTerminalMachine() {
  return std::make_unique<TerminalMachine>();
}

}  // namespace platform
