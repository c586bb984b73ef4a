// Tty on a real pseudo-terminal: each case runs in a child process that has the pty as its
// controlling terminal (or only as its standard input), while the test reads what the child sent
// to the terminal and looks at the terminal's settings afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "faces/terminal/tty.h"

namespace {

using faces::Tty;

struct PtyRun {
  int status = 0;      // as waitpid reports it
  std::string output;  // what the child sent to the terminal
  termios before{};    // the terminal's settings before the child ran, and after
  termios after{};
};

enum class Attach { kControlling, kStdinOnly, kNone };

// Runs `body` in a child on a fresh pty of 30 x 100; its return value is the child's exit status.
PtyRun OnPty(const std::function<int(int slave)>& body, Attach attach = Attach::kControlling,
             const char* term = "xterm-256color") {
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_row = 30;
  ws.ws_col = 100;
  PtyRun run;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
    ADD_FAILURE() << "no pty";
    return run;
  }
  tcgetattr(slave, &run.before);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(master);
    setsid();
    if (attach == Attach::kControlling) ioctl(slave, TIOCSCTTY, 0);
    const int null = open("/dev/null", O_RDWR);
    dup2(attach == Attach::kStdinOnly ? slave : null, 0);
    dup2(null, 1);
    if (term)
      setenv("TERM", term, 1);
    else
      unsetenv("TERM");
    _exit(body(slave));
  }
  close(slave);
  fcntl(master, F_SETFL, O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    pollfd p{master, POLLIN, 0};
    poll(&p, 1, 20);
    char buf[4096];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) run.output.append(buf, static_cast<size_t>(n));
    if (waitpid(pid, &run.status, WNOHANG) == pid) break;
    // A child that never ends (a fault that loops) is not left behind in its own session.
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &run.status, 0);
      ADD_FAILURE() << "the child did not end";
      break;
    }
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(master, buf, sizeof buf)) > 0) run.output.append(buf, static_cast<size_t>(n));
  // The settings are the pty's, whichever side asks; the child has let go of it by now.
  tcgetattr(master, &run.after);
  close(master);
  return run;
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cc[VINTR] == b.c_cc[VINTR] && a.c_cc[VSUSP] == b.c_cc[VSUSP] && a.c_cc[VMIN] == b.c_cc[VMIN];
}

int ExitedWith(const PtyRun& r) {
  return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1;
}

// The checks inside a child: the first that fails is the exit status.
#define CHILD_CHECK(n, cond) \
  if (!(cond)) return n

TEST(TtyOnPty, OpenRawThenCloseGivesTheTerminalBack) {
  const PtyRun r = OnPty([](int slave) {
    Tty tty;
    std::string problem;
    CHILD_CHECK(10, tty.Open(false, problem) == Tty::Opened::kYes);
    CHILD_CHECK(11, tty.IsOpen() && tty.Fd() >= 0 && tty.WakeFd() >= 0);
    termios raw{};
    tcgetattr(slave, &raw);
    CHILD_CHECK(12, !(raw.c_lflag & (ECHO | ICANON | IEXTEN)) && !(raw.c_iflag & (ICRNL | IXON)));
    CHILD_CHECK(13, !(raw.c_oflag & OPOST) && raw.c_cc[VMIN] == 1);
    CHILD_CHECK(14, raw.c_cc[VINTR] == _POSIX_VDISABLE && raw.c_cc[VSUSP] != _POSIX_VDISABLE);
    int rows = 0, cols = 0;
    CHILD_CHECK(15, tty.Size(rows, cols) && rows == 30 && cols == 100);
    CHILD_CHECK(16, tty.Write("<frame>"));
    // Only one at a time.
    Tty second;
    CHILD_CHECK(17, second.Open(false, problem) == Tty::Opened::kFailed && !problem.empty());
    CHILD_CHECK(18, !tty.NoticesPending());
    raise(SIGWINCH);
    CHILD_CHECK(19, tty.NoticesPending());
    const Tty::Notices n = tty.TakeNotices();
    CHILD_CHECK(20, n.resized && !n.resumed && !tty.NoticesPending());
    tty.SetFinalRow(7);
    tty.Close();
    CHILD_CHECK(21, !tty.IsOpen() && !tty.Write("after"));
    tty.Close();  // twice is harmless
    return 0;
  });
  EXPECT_EQ(ExitedWith(r), 0);
  EXPECT_EQ(r.output.find(std::string(Tty::kScreenModes)), 0u) << testing::PrintToString(r.output);
  EXPECT_NE(r.output.find("<frame>"), std::string::npos);
  EXPECT_NE(r.output.find("\x18"), std::string::npos);
  EXPECT_EQ(r.output.substr(r.output.size() - 6), "\x1b[7H\r\n") << testing::PrintToString(r.output);
  EXPECT_EQ(r.output.find("after"), std::string::npos);
  EXPECT_TRUE(SameSettings(r.before, r.after));
}

TEST(TtyOnPty, ModesAreEnteredOnOpeningAndLeftOnEveryWayOut) {
  // Ended by a signal: the terminal is given back first, then the signal takes its course.
  const PtyRun r = OnPty([](int) {
    Tty tty;
    std::string problem;
    tty.SetModes("<enter>", "<leave>", "<screen>");
    CHILD_CHECK(10, tty.Open(false, problem) == Tty::Opened::kYes);
    tty.SetKeyboardModes("<kbd-in>", "<kbd-out>");
    // Too long for the handlers' room: not taken.
    tty.SetKeyboardModes(std::string(Tty::kMaxKeyboardModeBytes + 1, 'x'), "");
    raise(SIGTERM);
    return 3;
  });
  ASSERT_TRUE(WIFSIGNALED(r.status));
  EXPECT_EQ(WTERMSIG(r.status), SIGTERM);
  const size_t in = r.output.find("<enter>"), kbdIn = r.output.find("<kbd-in>");
  const size_t kbdOut = r.output.find("\x18<kbd-out>"), out = r.output.find("<leave>");
  EXPECT_LT(in, kbdIn);
  EXPECT_LT(kbdIn, kbdOut);
  EXPECT_LT(kbdOut, out);
  ASSERT_NE(out, std::string::npos) << testing::PrintToString(r.output);
  EXPECT_EQ(r.output.find("xxx"), std::string::npos);
  // The user's screen comes back last.
  EXPECT_EQ(r.output.substr(out), "<leave>\x1b[?25h\x1b[25H\r\n<screen>");
  EXPECT_TRUE(SameSettings(r.before, r.after));

  // Ended without Close (exit): restored at exit, and the modes of an earlier opening are gone.
  const PtyRun e = OnPty([](int) {
    {
      Tty first;
      std::string problem;
      if (first.Open(false, problem) != Tty::Opened::kYes) return 10;
      first.SetKeyboardModes("<kbd-in>", "<kbd-out>");
    }
    static Tty tty;
    std::string problem;
    tty.SetModes("", "<leave>", "");
    if (tty.Open(false, problem) != Tty::Opened::kYes) return 11;
    std::exit(4);
  });
  EXPECT_EQ(ExitedWith(e), 4);
  EXPECT_EQ(e.output.find("<kbd-out>"), e.output.rfind("<kbd-out>")) << testing::PrintToString(e.output);
  EXPECT_EQ(e.output.substr(e.output.size() - 7), "\x1b[25H\r\n") << testing::PrintToString(e.output);
  EXPECT_TRUE(SameSettings(e.before, e.after));
}

TEST(TtyOnPty, OtherEndingSignalsAndFaultsRestoreToo) {
  // (Not SIGSEGV or SIGFPE: the sanitizer build handles those itself before us.)
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGILL, SIGABRT}) {
    const PtyRun r = OnPty([sig](int) {
      Tty tty;
      std::string problem;
      tty.SetModes("", "<leave>", "");
      if (tty.Open(false, problem) != Tty::Opened::kYes) return 10;
      raise(sig);
      return 3;
    });
    EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == sig) << sig;
    EXPECT_NE(r.output.find("<leave>"), std::string::npos) << sig;
    EXPECT_TRUE(SameSettings(r.before, r.after)) << sig;
  }
  // A signal the caller ignored stays ignored.
  const PtyRun ignored = OnPty([](int) {
    signal(SIGHUP, SIG_IGN);
    Tty tty;
    std::string problem;
    if (tty.Open(false, problem) != Tty::Opened::kYes) return 10;
    raise(SIGHUP);
    tty.Close();
    return signal(SIGHUP, SIG_DFL) == SIG_IGN ? 0 : 11;
  });
  EXPECT_EQ(ExitedWith(ignored), 0);
}

TEST(TtyOnPty, SuspendGivesTheTerminalBackAndResumeTakesItAgain) {
  // The child's process group is orphaned (its session's leader, started by a process of
  // another session), so the stop itself is dropped: what is checked is what the stop does around it.
  const PtyRun r = OnPty([](int slave) {
    Tty tty;
    std::string problem;
    tty.SetModes("<enter>", "<leave>", "");
    if (tty.Open(false, problem) != Tty::Opened::kYes) return 10;
    tty.SetKeyboardModes("<kbd-in>", "<kbd-out>");
    raise(SIGTSTP);
    termios now{};
    tcgetattr(slave, &now);
    CHILD_CHECK(11, now.c_lflag & ICANON);   // given back
    CHILD_CHECK(12, tty.Write("<hidden>"));  // not ours: nothing is written, but not gone
    const Tty::Notices n = tty.TakeNotices();
    CHILD_CHECK(13, n.resumed && !n.resized);
    CHILD_CHECK(14, tty.TakeBack(problem));
    tcgetattr(slave, &now);
    CHILD_CHECK(15, !(now.c_lflag & ICANON));
    raise(SIGCONT);
    CHILD_CHECK(16, tty.TakeNotices().resumed);
    tty.Close();
    return 0;
  });
  EXPECT_EQ(ExitedWith(r), 0);
  const std::string& o = r.output;
  EXPECT_EQ(o.find("<hidden>"), std::string::npos);
  const size_t firstOut = o.find("<kbd-out>"), secondIn = o.find("<kbd-in>", o.find("<kbd-in>") + 1);
  ASSERT_NE(firstOut, std::string::npos) << testing::PrintToString(o);
  ASSERT_NE(secondIn, std::string::npos) << testing::PrintToString(o);
  EXPECT_LT(firstOut, secondIn);
  EXPECT_LT(o.find(std::string(Tty::kScreenModes), firstOut), secondIn);
  EXPECT_LT(o.find("<enter>", firstOut), secondIn);
  EXPECT_NE(o.find("<kbd-out>", secondIn), std::string::npos);
  EXPECT_TRUE(SameSettings(r.before, r.after));
}

TEST(TtyOnPty, FaultsGetAStackOfTheirOwnAndTheHandlersGoAtClose) {
  const PtyRun r = OnPty([](int) {
    struct sigaction before {};
    sigaction(SIGSEGV, nullptr, &before);
    Tty tty;
    std::string problem;
    if (tty.Open(false, problem) != Tty::Opened::kYes) return 10;
    // A blown stack must still restore the terminal: the handler runs on a stack of its own.
    stack_t alt{};
    CHILD_CHECK(11, sigaltstack(nullptr, &alt) == 0 && !(alt.ss_flags & SS_DISABLE) && alt.ss_size >= 16384);
    struct sigaction now {};
    sigaction(SIGSEGV, nullptr, &now);
    CHILD_CHECK(12, (now.sa_flags & SA_ONSTACK) && now.sa_handler != before.sa_handler);
    sigaction(SIGTSTP, nullptr, &now);
    CHILD_CHECK(13, now.sa_handler != SIG_DFL);
    tty.Close();
    sigaction(SIGSEGV, nullptr, &now);
    CHILD_CHECK(14, now.sa_handler == before.sa_handler);
    // Every handler goes, the first signal's and the last's among them.
    for (int sig : {SIGHUP, SIGTSTP, SIGCONT, SIGWINCH, SIGXFSZ}) {
      sigaction(sig, nullptr, &now);
      CHILD_CHECK(15, now.sa_handler == SIG_DFL);
    }
    return 0;
  });
  EXPECT_EQ(ExitedWith(r), 0);
}

TEST(TtyOnPty, ATerminalThatCannotBeUsedAnyMore) {
  // Hung up under it: it cannot be taken back after a resume, and writing says it is gone.
  const PtyRun r = OnPty([](int) {
    signal(SIGHUP, SIG_IGN);
    Tty tty;
    std::string problem;
    if (tty.Open(false, problem) != Tty::Opened::kYes) return 10;
    if (vhangup() != 0) return errno == EPERM ? 0 : 11;  // hanging up needs root
    CHILD_CHECK(12, !tty.Write("x"));
    raise(SIGTSTP);
    CHILD_CHECK(13, tty.TakeNotices().resumed);
    CHILD_CHECK(14, !tty.TakeBack(problem) && !problem.empty());
    tty.Close();
    return 0;
  });
  EXPECT_EQ(ExitedWith(r), 0);

  // A terminal that does not say its size.
  const PtyRun unsized = OnPty([](int slave) {
    winsize none{};
    ioctl(slave, TIOCSWINSZ, &none);
    Tty tty;
    std::string problem;
    if (tty.Open(false, problem) != Tty::Opened::kYes) return 10;
    int rows = -1, cols = -1;
    CHILD_CHECK(11, !tty.Size(rows, cols) && rows == -1 && cols == -1);
    none.ws_row = 24;
    ioctl(slave, TIOCSWINSZ, &none);
    CHILD_CHECK(12, !tty.Size(rows, cols));
    tty.Close();
    return tty.Size(rows, cols) ? 13 : 0;
  });
  EXPECT_EQ(ExitedWith(unsized), 0);
}

TEST(TtyOnPty, WhichTerminalAndWhetherItCanBeUsed) {
  // Without a controlling terminal: the one standard input is, and the suspend key is a key.
  const PtyRun borrowed = OnPty(
      [](int slave) {
        Tty tty;
        std::string problem;
        if (tty.Open(false, problem) != Tty::Opened::kYes) return 10;
        termios raw{};
        tcgetattr(slave, &raw);
        CHILD_CHECK(11, raw.c_cc[VSUSP] == _POSIX_VDISABLE);
        // A description of its own, opened by name, not standard input's: its flags are not shared.
        CHILD_CHECK(12, tty.Fd() > 2);
        CHILD_CHECK(13, (fcntl(tty.Fd(), F_GETFL) & O_NONBLOCK) && !(fcntl(0, F_GETFL) & O_NONBLOCK));
        tty.Close();
        return 0;
      },
      Attach::kStdinOnly);
  EXPECT_EQ(ExitedWith(borrowed), 0);
  EXPECT_TRUE(SameSettings(borrowed.before, borrowed.after));

  const PtyRun none = OnPty(
      [](int) {
        Tty tty;
        std::string problem;
        return tty.Open(false, problem) == Tty::Opened::kNoTerminal && !tty.IsOpen() ? 0 : 10;
      },
      Attach::kNone);
  EXPECT_EQ(ExitedWith(none), 0);
  EXPECT_TRUE(none.output.empty());

  for (const char* term : {"dumb", static_cast<const char*>(nullptr)}) {
    const PtyRun dumb = OnPty(
        [](int) {
          Tty tty;
          std::string problem;
          const bool failed = tty.Open(false, problem) == Tty::Opened::kFailed;
          return failed && problem.find("move the cursor") != std::string::npos && !tty.IsOpen() ? 0 : 10;
        },
        Attach::kControlling, term);
    EXPECT_EQ(ExitedWith(dumb), 0);
    EXPECT_TRUE(dumb.output.empty()) << "nothing is changed on a terminal that cannot be used";
    EXPECT_TRUE(SameSettings(dumb.before, dumb.after));
  }
}

TEST(TtyOnPty, ABackgroundJobWaitsForTheTerminal) {
  // The child leads the session and holds the foreground; a grandchild in a process group of its
  // own is a background job there.
  const PtyRun r = OnPty([](int slave) {
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      Tty tty;
      std::string problem;
      if (tty.Open(true, problem) != Tty::Opened::kNoTerminal) _exit(10);
      // Waits, stopped, until it is brought to the front and continued.
      if (tty.Open(false, problem) != Tty::Opened::kYes) _exit(11);
      tty.Close();
      _exit(0);
    }
    setpgid(job, job);
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) != job || !WIFSTOPPED(status)) return 20;
    if (WSTOPSIG(status) != SIGTTOU) return 21;
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(slave, job);
    kill(job, SIGCONT);
    if (waitpid(job, &status, 0) != job) return 22;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 23;
  });
  EXPECT_EQ(ExitedWith(r), 0);
  EXPECT_EQ(r.output.find(std::string(Tty::kScreenModes)), 0u) << testing::PrintToString(r.output);
}

TEST(TtyOnPty, ClosedStandardDescriptorsAreOpenedOnDevNull) {
  struct stat null {};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  for (int closed : {0b001, 0b010, 0b100, 0b101, 0b111}) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int keep = open("/dev/tty", O_RDONLY);  // any descriptor above 2 that stays
      for (int fd = 0; fd < 3; ++fd)
        if (closed & (1 << fd)) close(fd);
      if (!faces::OpenClosedStandardDescriptors()) _exit(10);
      for (int fd = 0; fd < 3; ++fd) {
        struct stat st {};
        if (fstat(fd, &st) != 0) _exit(11);
        if ((closed & (1 << fd)) && st.st_rdev != null.st_rdev) _exit(12);
      }
      if (keep >= 0 && keep < 3) _exit(13);
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << closed << " " << status;
  }
}

TEST(TtyOnPty, RawSettingsKeepWhatTheProgramDoesNotChange) {
  termios cooked{};
  cooked.c_iflag = ICRNL | IXON | BRKINT | INPCK;
  cooked.c_oflag = OPOST | ONLCR;
  cooked.c_lflag = ECHO | ICANON | ISIG | IEXTEN | ECHONL;
  cooked.c_cflag = CS8 | CREAD;
  cooked.c_cc[VINTR] = 3;
  cooked.c_cc[VQUIT] = 28;
  cooked.c_cc[VSUSP] = 26;
  for (bool jobControl : {true, false}) {
    const termios raw = faces::RawSettings(cooked, jobControl);
    EXPECT_EQ(raw.c_iflag, static_cast<tcflag_t>(INPCK));
    EXPECT_EQ(raw.c_oflag, static_cast<tcflag_t>(ONLCR));
    EXPECT_EQ(raw.c_lflag, static_cast<tcflag_t>(ISIG));  // the suspend key needs signals
    EXPECT_EQ(raw.c_cflag, cooked.c_cflag);
    EXPECT_EQ(raw.c_cc[VINTR], _POSIX_VDISABLE);
    EXPECT_EQ(raw.c_cc[VQUIT], _POSIX_VDISABLE);
    EXPECT_EQ(raw.c_cc[VSUSP], jobControl ? 26 : _POSIX_VDISABLE);
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
  }
}

}  // namespace
