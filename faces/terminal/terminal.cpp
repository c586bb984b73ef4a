// The terminal face: the PC in real time on the terminal the program was started from.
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
#include "faces/terminal/terminal.h"

#include <poll.h>
#include <signal.h>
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

#include "faces/audio/speaker_audio.h"
#include "faces/host/face.h"
#include "faces/host/stdin_reader.h"
#include "faces/host/stdout_blocks.h"
#include "faces/terminal/capabilities.h"
#include "faces/terminal/charset.h"
#include "faces/terminal/input.h"
#include "faces/terminal/queries.h"
#include "faces/terminal/screen_output.h"
#include "faces/terminal/terminal_input.h"
#include "faces/terminal/tty.h"
#include "pc/run_error.h"

namespace faces {

namespace {

class TerminalFace final : public Face, private AnswerTargets {
 public:
  TerminalFace() {
    Pc().SetRedirection(!isatty(0), !isatty(1));
    // The device itself is opened on the audio thread at the first sound, off the first frame's way.
    audio_ = OpenSpeakerAudio();
    const char* term = std::getenv("TERM");
    const TerminfoEntry entry = ReadTerminfo(term);
    const bool utf8 = LocaleIsUtf8();
    const TerminalCaps caps =
        DecideCapabilities(term, entry, std::getenv("COLORTERM"), utf8, std::getenv("NO_COLOR"));
    // The same terminal without UTF-8, for the answer that says it does not decode it.
    if (utf8)
      narrowCaps_ = DecideCapabilities(term, entry, std::getenv("COLORTERM"), false, std::getenv("NO_COLOR"));
    SetModes(caps);
    std::string problem;
    const Tty::Opened opened = tty_.Open(Pc().StdinRedirected() && Pc().StdoutRedirected(), problem);
    if (opened == Tty::Opened::kFailed) throw DisplayError(problem);
    if (opened == Tty::Opened::kYes) {
      screen_ = ScreenOutput(caps, term);
      // The locale's word on UTF-8 is checked with the terminal every time; only where the
      // locale says no is the answer waited for before the first frame (see `AskGlyphs`).
      AskGlyphs(caps.features.glyphs != GlyphSet::Utf8);
      // The answers come in with the keys, whenever they come (`TerminalQueries`).
      if (caps.askModes) Send(keys_.Queries().AskModes(Now()));
      CheckSize();
      drawing_ = true;
    }
  }

  ~TerminalFace() override {
    // The last picture (the credit box, an error report) is shown with whatever blinks in its
    // visible phase: where it stays on the terminal after the end, nothing blinks it any more.
    ending_ = true;
    Present();
    stdout_.Flush();
    const bool shown = tty_.IsOpen();
    tty_.Close();
    audio_.reset();
    // Back on the user's screen: what the last one said that must stay.
    if (shown) {
      const std::string farewell = screen_.Farewell();
      if (!farewell.empty()) WriteAll(2, farewell);
    }
  }

 private:
  // ---- the host ----
  void Present() override {
    stdout_.Flush();
    if (!tty_.IsOpen()) return;
    frame_.clear();
    screen_.Frame(Pc().Screen(), Now(), ending_, frame_);
    if (!frame_.empty()) Send(frame_);
  }

  void Poll() override {
    if (tty_.IsOpen() && tty_.NoticesPending()) HandleNotices();
    if (tty_.IsOpen() && keys_.WantsInput(Pc().KeysHeld())) {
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
      uint64_t wake = Earlier(until, keys_.Deadline());
      const bool blinkTimer = screen_.Blinking() && tty_.IsOpen();
      if (blinkTimer) wake = Earlier(wake, ScreenOutput::NextBlinkChange(now));

      pollfd fds[3];
      nfds_t n = 0;
      int ttyAt = -1, wakeAt = -1, stdinAt = -1;
      if (tty_.IsOpen()) {
        // Past the limit of keys typed ahead only a hang-up is watched for.
        ttyAt = static_cast<int>(n);
        fds[n++] = pollfd{tty_.Fd(), static_cast<short>(keys_.WantsInput(Pc().KeysHeld()) ? POLLIN : 0), 0};
        wakeAt = static_cast<int>(n);
        fds[n++] = pollfd{tty_.WakeFd(), POLLIN, 0};
      }
      if (Pc().StdinRedirected() && stdin_.Watch()) {
        stdinAt = static_cast<int>(n);
        fds[n++] = pollfd{0, POLLIN, 0};
      }
      const int r = poll(n ? fds : nullptr, n, PollTimeout(now, wake));
      if (r < 0 && errno != EINTR) return;

      bool arrived = false;
      if (r > 0 && wakeAt >= 0 && (fds[wakeAt].revents & POLLIN)) HandleNotices();
      if (r > 0 && ttyAt >= 0 && fds[ttyAt].revents) ReadTerminal();
      if (r > 0 && stdinAt >= 0 && fds[stdinAt].revents) {
        stdin_.Read(0);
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
    if (stdin_.Watch()) {
      pollfd p{0, POLLIN, 0};
      if (poll(&p, 1, 0) > 0) stdin_.Read(0);
    }
    return stdin_.Take(byte, eof);
  }

  void WriteStdout(uint8_t byte) override { stdout_.Put(byte); }

  void RingBell() override { Send("\a"); }

  void Sound(const pc::Event& e) override {
    if (audio_) audio_->OnEvent(e);
  }

  // What DOS wrote on the screen: the farewell repeats the reports among it.
  void ConsoleOutput(uint8_t ch) override {
    if (!Pc().StdoutRedirected()) screen_.NoteConsoleOutput(ch);
  }

  // ---- the terminal ----
  void Send(std::string_view bytes) {
    if (tty_.IsOpen() && !tty_.Write(bytes)) {
      // The terminal went away (hung up): carry on without a display.
      tty_.Close();
    }
  }

  // Reads what the terminal sent and types the keys it completes.
  void ReadTerminal() {
    char buf[4096];
    const ssize_t n = read(tty_.Fd(), buf, sizeof buf);
    if (ReadEnded(n, errno)) {
      tty_.Close();
      return;
    }
    if (n > 0) TakeInput(std::string_view(buf, static_cast<size_t>(n)));
    // An answer that changes how the screen is drawn shows at once, not at the next key.
    if (redraw_ && drawing_) {
      redraw_ = false;
      Present();
    }
  }

  void TakeInput(std::string_view bytes) {
    toType_.clear();
    TypeKeys(keys_.Feed(bytes, Now(), toType_));
  }

  void ExpireInput() {
    toType_.clear();
    TypeKeys(keys_.Expire(Now(), toType_));
  }

  // Keys are held while the screen cannot be seen, and typed once it can.
  void ShowScreen(bool shown) {
    toType_.clear();
    keys_.ShowScreen(shown, toType_);
    TypeKeys({});
  }

  // A Ctrl+C typed while the screen cannot be seen ends the run at once, as a normal end; the
  // suspend key that came as a sequence stops the program as the terminal would have.
  void TypeKeys(const TerminalKeys::Outcome& o) {
    if (o.endRun) throw pc::ProgramEnd(0);
    for (const pc::KeyEvent& k : toType_) Pc().Type(k);
    keysTyped_ |= !toType_.empty();
    // To the whole job, as the terminal sends it: a shell waiting for the job sees it stop.
    if (o.suspend) kill(0, SIGTSTP);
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
    int rows = 0, cols = 0;
    const bool known = tty_.Size(rows, cols);
    std::string out;
    tooSmall_ = screen_.Resize(known, rows, cols, out) == Fit::TooSmall;
    ShowScreen(!tooSmall_);
    Send(out);
    tty_.SetFinalRow(screen_.FinalRow());
  }

  // The modes this terminal is run in, entered on every opening and resume and left on every way
  // out: the alternate screen where it has one, the line-drawing set where it is used.
  void SetModes(const TerminalCaps& caps) {
    tty_.SetModes(caps.EnterModes(), caps.LeaveModes(), caps.leaveScreen);
  }

  // The terminal may decode UTF-8 where the locale does not promise it (LANG=C in a UTF-8
  // terminal), or not where it does (a Latin-1 terminal after ssh): see `TerminalQueries`. Its
  // answer comes in with the keys typed meanwhile, which go on as any others. With `wait` (the
  // locale says no UTF-8) it is waited for, as it decides the first frame's glyphs; otherwise the
  // first frame goes out in UTF-8 at once and is drawn again if the answer says no.
  void AskGlyphs(bool wait) {
    TerminalQueries& queries = keys_.Queries();
    Send(queries.AskGlyphs(Now()));
    if (!wait) return;
    const auto deadline = std::chrono::steady_clock::now() + TerminalQueries::kGlyphPatience;
    while (tty_.IsOpen() && queries.GlyphsPending()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{tty_.Fd(), POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) > 0) ReadTerminal();
    }
    queries.StopWaitingForGlyphs();
  }

  // ---- what the terminal's answers set up ----
  void SetKeyboardModes(std::string_view enter, std::string_view leave) override {
    tty_.SetKeyboardModes(enter, leave);
    keys_.SetSuspendChar(tty_.SuspendChar());
  }

  void SetSyncOutput(bool on) override { screen_.SetSyncOutput(on); }

  void UseUtf8() override {
    screen_.UseUtf8();
    SetModes(screen_.Caps());
    redraw_ = true;
  }

  void NoUtf8() override {
    if (screen_.Caps().features.glyphs != GlyphSet::Utf8) return;
    screen_.UseNarrowGlyphs(narrowCaps_);
    SetModes(screen_.Caps());
    // The line-drawing set made available now, as on every opening.
    Send(screen_.Caps().enacs);
    redraw_ = true;
  }

  void SetCursorStyle(int style) override {
    screen_.LearnCursorStyle(style);
    SetModes(screen_.Caps());
    redraw_ = true;
  }

  static void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t w = write(fd, bytes.data(), bytes.size());
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(w));
    }
  }

  Tty tty_;
  std::unique_ptr<SpeakerSink> audio_;
  ScreenOutput screen_;
  TerminalCaps narrowCaps_;  // where the locale says UTF-8: the glyphs if the terminal says no
  TerminalKeys keys_{InputDecoder::EscDelayFromEnvironment(std::getenv("ESCDELAY")), *this};
  std::string frame_;
  bool tooSmall_ = false;
  bool ending_ = false;   // the final frame: it may stay on the terminal after the run
  bool drawing_ = false;  // the screen is set up: frames may go out
  bool redraw_ = false;   // an answer changed how the screen is drawn
  std::vector<pc::KeyEvent> toType_;
  bool keysTyped_ = false;  // keys went to the feeder in this round of waiting

  StdinReader stdin_;
  StdoutBlocks stdout_;  // redirected standard output, passed on in blocks
};

}  // namespace

std::unique_ptr<Face> MakeTerminalFace() {
  return std::make_unique<TerminalFace>();
}

}  // namespace faces
