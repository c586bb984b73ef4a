#include "platform/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace platform {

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
std::atomic<int> gFinalRow{25};
std::atomic<int> gLinux{0};
std::atomic<int> gResized{0};
std::atomic<int> gResumed{0};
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

// Builds the bytes that hand the screen back, without allocating (it runs in signal handlers too).
size_t LeaveBytes(char* buf, size_t cap) {
  size_t n = 0;
  auto put = [&](const char* s) {
    while (*s && n < cap) buf[n++] = *s++;
  };
  // CAN first: it cuts off a sequence a frame may have left half written.
  put("\x18\x1b[0m\x1b[?2026l\x1b[?2004l\x1b[?7h");
  put(gLinux.load() ? "\x1b[?0c" : "\x1b[0 q");
  put("\x1b[?25h\x1b[");
  int row = gFinalRow.load();
  if (row < 1) row = 1;
  if (row > 9999) row = 9999;
  char digits[8];
  int len = 0;
  while (row > 0) {
    digits[len++] = static_cast<char>('0' + row % 10);
    row /= 10;
  }
  while (len > 0 && n < cap) buf[n++] = digits[--len];
  put("H\r\n");
  return n;
}

void RestoreTerminal(int when) {
  if (!gRaw.exchange(0)) return;
  const int fd = gFd.load();
  char buf[128];
  WriteAll(fd, buf, LeaveBytes(buf, sizeof buf));
  tcsetattr(fd, when, &gSaved);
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

// Raw mode again and a full redraw, after a stop or in place of one.
void TakeTerminalBack() {
  if (!gOpen.load()) return;
  // The shell may have set its own modes while we were stopped.
  tcsetattr(gFd.load(), TCSANOW, &gRawMode);
  gRaw.store(1);
  gResumed.store(1);
  Wake();
}

void OnStop(int) {
  const int saved = errno;
  RestoreTerminal(TCSANOW);
  struct sigaction dfl {
  }, mine{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &mine);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  // Stops here until SIGCONT. Where no shell could ever continue us (an orphaned process group:
  // run by script(1) or as a terminal's own command) the kernel ignores the stop and this returns
  // at once; either way the run goes on, and it needs its terminal back.
  raise(SIGTSTP);
  sigaction(SIGTSTP, &mine, nullptr);
  TakeTerminalBack();
  errno = saved;
}

void OnContinue(int) {
  const int saved = errno;
  TakeTerminalBack();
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

}  // namespace

bool Tty::Open() {
  if (gOpen.load() || fd_ >= 0) return false;
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  if (!isatty(fd) || tcgetattr(fd, &gSaved) != 0) {
    close(fd);
    return false;
  }
  int pipeFds[2];
  if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
    close(fd);
    return false;
  }
  gRawMode = gSaved;
  gRawMode.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  gRawMode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // The suspend key keeps its meaning (Ctrl+Z stops the program as it stops any other); the
  // interrupt and quit keys do not exist for the terminal any more, so that Ctrl+C and
  // Ctrl+backslash reach the program as keys.
  gRawMode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  gRawMode.c_cc[VINTR] = _POSIX_VDISABLE;
  gRawMode.c_cc[VQUIT] = _POSIX_VDISABLE;
  gRawMode.c_cc[VMIN] = 1;
  gRawMode.c_cc[VTIME] = 0;

  // Signals are held off while the state they use is being set up.
  const sigset_t handled = HandledSignals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &handled, &previous);
  if (tcsetattr(fd, TCSADRAIN, &gRawMode) != 0) {
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    close(fd);
    close(pipeFds[0]);
    close(pipeFds[1]);
    return false;
  }
  fd_ = fd;
  wakeRead_ = pipeFds[0];
  gFd.store(fd);
  gWakeWrite.store(pipeFds[1]);
  gResized.store(0);
  gResumed.store(0);
  gRaw.store(1);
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

  Write(kScreenModes);
  return true;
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
  const int wakeWrite = gWakeWrite.exchange(-1);
  close(wakeWrite);
  close(wakeRead_);
  close(fd_);
  fd_ = wakeRead_ = -1;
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

void Tty::SetFinalRow(int row) {
  gFinalRow.store(row);
}
void Tty::SetLinuxConsole(bool on) {
  gLinux.store(on ? 1 : 0);
}

}  // namespace platform
