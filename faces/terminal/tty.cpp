#include "faces/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace faces {

namespace {

// Signals after which the run is over: the terminal is restored, then the signal takes its course.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT,  SIGQUIT, SIGPIPE, SIGSEGV, SIGBUS,
                                  SIGFPE,  SIGILL, SIGABRT, SIGTRAP, SIGSYS,  SIGXCPU, SIGXFSZ};
constexpr int kOtherSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kMaxSignal = 65;

static_assert(std::atomic<int>::is_always_lock_free, "signal handlers need lock-free flags");

// Everything the handlers touch, set up before they are installed.
std::atomic<int> gFd{-1};
std::atomic<int> gWakeWrite{-1};
std::atomic<int> gOpen{0};  // a Tty owns the terminal
std::atomic<int> gRaw{0};   // the terminal is in our mode (not yet restored)
std::atomic<int> gFinalRow{pc::kRows};
// The machine's enter and leave modes (`SetModes`), written before the handlers can read them.
char gEnter[Tty::kMaxModeBytes + 1];
char gLeave[Tty::kMaxModeBytes + 1];
char gLeaveScreen[Tty::kMaxModeBytes + 1];
std::atomic<int> gResized{0};
std::atomic<int> gResumed{0};
std::atomic<int> gContinued{0};  // SIGCONTs seen, to tell a stop that happened from one ignored
std::atomic<size_t> gKeyboardEnterLength{0};
std::atomic<size_t> gKeyboardLeaveLength{0};
char gKeyboardEnter[Tty::kMaxKeyboardModeBytes];
char gKeyboardLeave[Tty::kMaxKeyboardModeBytes];
termios gSaved{};
termios gRawMode{};
struct sigaction gOld[kMaxSignal];
bool gInstalled[kMaxSignal];
bool gAtExit = false;
char gAltStack[64 * 1024];

void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      pollfd pfd{fd, POLLOUT, 0};
      if (poll(&pfd, 1, 1000) > 0) continue;
    }
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void RestoreTerminal(int when) {
  if (!gRaw.exchange(0)) return;
  // Giving the terminal back never stops us, even when a shell has just taken the foreground
  // (continued by someone else between our stop and the shell's noticing it): a SIGTTOU stop
  // here, inside a handler, would come back after the next `fg` only to stop once more.
  sigset_t ttou, previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &previous);
  const int fd = gFd.load();
  char buf[64 + Tty::kMaxModeBytes + Tty::kMaxKeyboardModeBytes];
  const LeaveParts parts{std::string_view(gKeyboardLeave, gKeyboardLeaveLength.load()), gLeave, gLeaveScreen,
                         gFinalRow.load()};
  WriteAll(fd, buf, LeaveBytes(buf, sizeof buf, parts));
  tcsetattr(fd, when, &gSaved);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void Wake() {
  const int fd = gWakeWrite.load();
  if (fd < 0) return;
  const char c = 1;
  const ssize_t ignored = write(fd, &c, 1);  // a full pipe already wakes the reader
  (void)ignored;
}

void OnEndingSignal(int sig) {
  const int saved = errno;
  RestoreTerminal(TCSANOW);
  // Back to what was there before us; the re-raised signal is delivered as soon as this returns
  // (a fault simply happens again), so the process ends the way it would have without us.
  sigaction(sig, &gOld[sig], nullptr);
  raise(sig);
  errno = saved;
}

// Stops the process with `sig` (for `group`, its whole process group, as the terminal stops a
// background job) until it is continued. The ending signals are not blocked meanwhile (a handler
// has them blocked), so that SIGTERM, SIGHUP or SIGINT that came while it was stopped end it as
// soon as it is continued. The stop signal is raised while it is blocked: however many stops are
// pending (a burst of SIGTSTP), they make one stop, and a SIGCONT in between cancels it instead
// of leaving a stop for after the next `fg`. Called from handlers and from the program alike.
void StopUntilContinued(int sig, bool group) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, sig);
  sigset_t saved;
  sigprocmask(SIG_BLOCK, &stop, &saved);
  struct sigaction dfl {
  }, own{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, &own);
  if (group)
    kill(0, sig);
  else
    raise(sig);

  sigset_t open = saved;
  for (int s : kEndingSignals) sigdelset(&open, s);
  sigdelset(&open, sig);
  // Stops here until SIGCONT. Where no shell could ever continue us (an orphaned process group:
  // run by script(1) or as a terminal's own command) the kernel drops the stop and this returns
  // at once.
  sigprocmask(SIG_SETMASK, &open, nullptr);

  sigprocmask(SIG_BLOCK, &stop, nullptr);
  sigaction(sig, &own, nullptr);
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

void OnStop(int) {
  const int saved = errno;
  RestoreTerminal(TCSANOW);
  StopUntilContinued(SIGTSTP, false);
  // Continued: the machine takes the terminal back once it is ours (we may have been continued
  // in the background) and redraws.
  gResumed.store(1);
  Wake();
  errno = saved;
}

void OnContinue(int) {
  const int saved = errno;
  gContinued.fetch_add(1);
  gResumed.store(1);
  Wake();
  errno = saved;
}

void OnResize(int) {
  const int saved = errno;
  gResized.store(1);
  Wake();
  errno = saved;
}

void RestoreAtExit() {
  if (gOpen.load()) RestoreTerminal(TCSADRAIN);
}

sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals) sigaddset(&set, s);
  for (int s : kOtherSignals) sigaddset(&set, s);
  return set;
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction old {};
  sigaction(sig, nullptr, &old);
  // A signal the caller chose to ignore (nohup, a background job) stays ignored.
  if (old.sa_handler == SIG_IGN && !(old.sa_flags & SA_SIGINFO)) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_mask = HandledSignals();
  sa.sa_flags = flags;
  if (sigaction(sig, &sa, &gOld[sig]) == 0) gInstalled[sig] = true;
}

// The controlling terminal, or else the terminal standard input or output is; -1 when none.
// Opened non-blocking where the description is our own: a read after a stop (the machine may have
// seen input just before waiting for the terminal, input the shell took meanwhile) must not wait
// for the next key; writes wait for room themselves.
int FindTerminal() {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0 && isatty(fd)) return fd;
  if (fd >= 0) close(fd);
  for (int std : {0, 1}) {
    if (!isatty(std)) continue;
    // A description of our own, so that nothing we set on it is shared with the caller's.
    char name[256];
    if (ttyname_r(std, name, sizeof name) == 0) {
      fd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
      if (fd >= 0 && isatty(fd)) return fd;
      if (fd >= 0) close(fd);
    }
    if ((fcntl(std, F_GETFL) & O_ACCMODE) == O_RDWR) return fcntl(std, F_DUPFD_CLOEXEC, 3);
  }
  return -1;
}

}  // namespace

termios RawSettings(const termios& settings, bool jobControl) {
  termios raw = settings;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // The suspend key keeps its meaning (Ctrl+Z stops the program as it stops any other); the
  // interrupt and quit keys do not exist for the terminal any more, so that Ctrl+C and
  // Ctrl+backslash reach the program as keys. On a terminal that is not our controlling one the
  // suspend key would stop whatever job holds it, not us: there it is a key too.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_cc[VINTR] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  if (!jobControl) raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

size_t LeaveBytes(char* buf, size_t cap, const LeaveParts& parts) {
  size_t n = 0;
  auto put = [&](std::string_view s) {
    for (char c : s) {
      if (n == cap) return;
      buf[n++] = c;
    }
  };
  // CAN first: it cuts off a sequence a frame may have left half written. The keyboard mode
  // belongs to the screen it was entered on, so it goes before anything that changes screens.
  put("\x18");
  put(parts.keyboard);
  put("\x1b[0m\x1b[?2026l\x1b[?2004l\x1b[?7h");
  put(parts.modes);
  put("\x1b[?25h");
  put("\x1b[");
  const int row = std::clamp(parts.finalRow, 1, 9999);
  char digits[4];
  int len = 0;
  for (int r = row; r > 0; r /= 10) digits[len++] = static_cast<char>('0' + r % 10);
  while (len > 0) put(std::string_view(&digits[--len], 1));
  put("H\r\n");
  put(parts.screen);
  return n;
}

Tty::Opened Tty::Open(bool yieldInBackground, std::string& problem) {
  if (gOpen.load() || fd_ >= 0) {
    problem = "the terminal is already in use by this program";
    return Opened::kFailed;
  }
  const int fd = FindTerminal();
  if (fd < 0) return Opened::kNoTerminal;
  auto fail = [&](std::string why) {
    close(fd);
    problem = std::move(why);
    return Opened::kFailed;
  };
  // Foreground and background exist only on the controlling terminal; a terminal borrowed from
  // standard input or output has neither (tcgetpgrp refuses it), nor does it send us its
  // suspend key or its size changes.
  const bool jobControl = tcgetpgrp(fd) >= 0;
  if (jobControl && yieldInBackground && tcgetpgrp(fd) != getpgrp()) {
    close(fd);
    return Opened::kNoTerminal;
  }
  if (std::string why = CursorMotionProblem(std::getenv("TERM")); !why.empty()) return fail(why);
  termios settings{};
  if (tcgetattr(fd, &settings) != 0)
    return fail(std::string("cannot read the terminal's settings: ") + std::strerror(errno));
  int pipeFds[2];
  if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0)
    return fail(std::string("cannot make a pipe: ") + std::strerror(errno));

  // Signals are held off while the state they use is being set up.
  const sigset_t handled = HandledSignals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &handled, &previous);
  fd_ = fd;
  wakeRead_ = pipeFds[0];
  jobControl_ = jobControl;
  haveSettings_ = false;
  gFd.store(fd);
  gWakeWrite.store(pipeFds[1]);
  gResized.store(0);
  gResumed.store(0);
  gRaw.store(0);
  gOpen.store(1);

  // Faults from a blown stack need a stack of their own to restore the terminal on.
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t ss{};
    ss.ss_sp = gAltStack;
    ss.ss_size = sizeof gAltStack;
    sigaltstack(&ss, nullptr);
  }
  for (int s : kEndingSignals) Install(s, OnEndingSignal, SA_RESTART | SA_ONSTACK);
  Install(SIGTSTP, OnStop, SA_RESTART);
  Install(SIGCONT, OnContinue, SA_RESTART);
  Install(SIGWINCH, OnResize, SA_RESTART);
  if (!gAtExit) {
    gAtExit = true;
    std::atexit(RestoreAtExit);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);

  if (!TakeBack(problem)) {
    Close();
    return Opened::kFailed;
  }
  gResumed.store(0);  // a SIGCONT that brought us to the foreground needs no redraw of its own
  return Opened::kYes;
}

bool Tty::TakeBack(std::string& problem) {
  if (fd_ < 0) return false;
  for (;;) {
    // With SIGTTOU blocked, tcsetattr cannot stop us: the foreground test and the switch to raw
    // mode are one step. gRaw is set first, so that a signal right after the switch undoes it.
    sigset_t block = HandledSignals(), previous;
    sigaddset(&block, SIGTTOU);
    sigprocmask(SIG_BLOCK, &block, &previous);
    if (!jobControl_ || tcgetpgrp(fd_) == getpgrp()) {
      // The settings to give back are the ones the terminal has when it first is ours: a shell
      // sets up the terminal for the job it brings to the foreground, and in the background it
      // may be in the middle of its own line editing.
      if (!haveSettings_ && tcgetattr(fd_, &gSaved) == 0) {
        gRawMode = RawSettings(gSaved, jobControl_);
        haveSettings_ = true;
      }
      if (!haveSettings_) {
        const int err = errno;
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        problem = std::string("cannot read the terminal's settings: ") + std::strerror(err);
        return false;
      }
      gRaw.store(1);
      const bool ok = tcsetattr(fd_, TCSADRAIN, &gRawMode) == 0;
      const int err = errno;
      if (!ok) gRaw.store(0);
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      if (!ok) {
        problem = std::string("cannot put the terminal in raw mode: ") + std::strerror(err);
        return false;
      }
      Write(kScreenModes);
      Write(gEnter);
      Write(std::string_view(gKeyboardEnter, gKeyboardEnterLength.load()));
      return true;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    // In the background: stop until a shell brings us to the foreground.
    const int continued = gContinued.load();
    StopUntilContinued(SIGTTOU, true);
    if (gContinued.load() == continued) {
      problem = "the terminal belongs to another job, and no shell can bring this one to the front";
      return false;
    }
  }
}

void Tty::Close() {
  if (fd_ < 0) return;
  const sigset_t handled = HandledSignals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &handled, &previous);
  RestoreTerminal(TCSADRAIN);
  for (int s = 1; s < kMaxSignal; ++s) {
    if (!gInstalled[s]) continue;
    sigaction(s, &gOld[s], nullptr);
    gInstalled[s] = false;
  }
  gOpen.store(0);
  gFd.store(-1);
  gKeyboardEnterLength.store(0);
  gKeyboardLeaveLength.store(0);
  const int wakeWrite = gWakeWrite.exchange(-1);
  close(wakeWrite);
  close(wakeRead_);
  close(fd_);
  fd_ = wakeRead_ = -1;
  jobControl_ = false;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

Tty::Notices Tty::TakeNotices() {
  Notices n;
  if (wakeRead_ < 0) return n;
  char buf[64];
  while (read(wakeRead_, buf, sizeof buf) > 0) {
  }
  n.resized = gResized.exchange(0) != 0;
  n.resumed = gResumed.exchange(0) != 0;
  return n;
}

bool Tty::NoticesPending() const {
  return gResized.load() != 0 || gResumed.load() != 0;
}

bool Tty::Size(int& rows, int& cols) const {
  winsize ws{};
  if (fd_ < 0 || ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  rows = ws.ws_row;
  cols = ws.ws_col;
  return true;
}

bool Tty::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  if (!gRaw.load()) return true;
  const char* p = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    const ssize_t w = write(fd_, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      pollfd pfd{fd_, POLLOUT, 0};
      poll(&pfd, 1, 100);
      continue;
    }
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

std::string CursorMotionProblem(const char* term) {
  const std::string_view name = term ? term : "";
  if (name.empty()) return "needs a terminal that can move the cursor, and TERM is not set to one";
  if (name == "dumb" || name.substr(0, 5) == "dumb-")
    return "needs a terminal that can move the cursor, and TERM=" + std::string(name) + " cannot";
  return {};
}

bool OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one: the ones below it are open by now.
    const int opened = open("/dev/null", O_RDWR);
    if (opened != fd) {
      if (opened >= 0) close(opened);
      return false;
    }
  }
  return true;
}

int Tty::SuspendChar() const {
  if (fd_ < 0 || !haveSettings_ || gRawMode.c_cc[VSUSP] == _POSIX_VDISABLE) return -1;
  return gRawMode.c_cc[VSUSP];
}

void Tty::SetFinalRow(int row) {
  gFinalRow.store(row);
}
void Tty::SetModes(std::string_view enter, std::string_view leave, std::string_view leaveScreen) {
  auto keep = [](char* to, std::string_view bytes) {
    const size_t n = std::min(bytes.size(), kMaxModeBytes);
    std::memcpy(to, bytes.data(), n);
    to[n] = '\0';
  };
  // The handlers read them: none runs while they change.
  const sigset_t handled = HandledSignals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &handled, &previous);
  keep(gEnter, enter);
  keep(gLeave, leave);
  keep(gLeaveScreen, leaveScreen);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void Tty::SetKeyboardModes(std::string_view enter, std::string_view leave) {
  if (enter.size() > kMaxKeyboardModeBytes || leave.size() > kMaxKeyboardModeBytes) return;
  // The handlers must never see half of the new bytes: they are held off meanwhile.
  const sigset_t handled = HandledSignals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &handled, &previous);
  std::copy(enter.begin(), enter.end(), gKeyboardEnter);
  gKeyboardEnterLength.store(enter.size());
  std::copy(leave.begin(), leave.end(), gKeyboardLeave);
  gKeyboardLeaveLength.store(leave.size());
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  Write(enter);
}

}  // namespace faces
