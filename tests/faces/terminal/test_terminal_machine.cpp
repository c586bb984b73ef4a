// The terminal machine on a real pseudo-terminal: the machine runs in a child process that has the
// pty as its controlling terminal, and the test plays the terminal on the other side, answering
// its questions and typing. The child reports the key words the PC received through a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "faces/terminal/terminal.h"
#include "pc/machine.h"
#include "pc/run_error.h"

namespace {

// The machine in a child: takes `wanted` keys (Idle until each comes), writes their words to the
// report pipe, and ends; a run that the machine ends itself (ProgramEnd) reports its code.
struct Child {
  pid_t pid = -1;
  int master = -1;
  int report = -1;
  std::string output;  // what the machine sent to the terminal so far

  // Reads what has come, waiting up to `seconds` for `needle` to be in it.
  bool WaitFor(const std::string& needle, double seconds = 5) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      char buf[4096];
      ssize_t n;
      while ((n = read(master, buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
      if (output.find(needle) != std::string::npos) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      pollfd p{master, POLLIN, 0};
      poll(&p, 1, 20);
    }
  }
  void Type(const std::string& bytes) const {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Resize(int rows, int cols) const {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master, TIOCSWINSZ, &ws);
  }
  // Waits for the child's end: its exit status, and the words it reported.
  int Finish(std::vector<uint16_t>& words) {
    int status = 0;
    for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
      WaitFor("\x01never", 0.01);
    }
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    WaitFor("\x01never", 0.05);
    uint16_t w;
    while (read(report, &w, sizeof w) == static_cast<ssize_t>(sizeof w)) words.push_back(w);
    close(master);
    close(report);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

Child Start(size_t wanted, int rows = 30, int cols = 100, const char* escDelay = nullptr, bool nohup = false,
            const std::function<void(pc::Machine&)>& prepare = nullptr) {
  Child c;
  int slave = -1;
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  int pipeFds[2];
  if (openpty(&c.master, &slave, nullptr, nullptr, &ws) != 0 || pipe(pipeFds) != 0) {
    ADD_FAILURE() << "no pty";
    return c;
  }
  std::fflush(nullptr);
  c.pid = fork();
  if (c.pid == 0) {
    close(c.master);
    close(pipeFds[0]);
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    if (nohup) signal(SIGHUP, SIG_IGN);
    const int null = open("/dev/null", O_RDWR);
    dup2(slave, 0);  // standard input and output the terminal too, as when a person starts it
    dup2(slave, 1);
    dup2(null, 2);
    close(slave);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    if (escDelay)
      setenv("ESCDELAY", escDelay, 1);
    else
      unsetenv("ESCDELAY");
    int code = 0;
    try {
      auto face = faces::MakeTerminalFace();
      pc::Machine* machine = &face->Pc();
      pc::MachineScope scope(*machine);
      if (prepare) prepare(*machine);
      for (size_t got = 0; got < wanted;) {
        machine->Idle();
        while (auto k = machine->TakeKey()) {
          const uint16_t w = *k;
          if (write(pipeFds[1], &w, sizeof w) != static_cast<ssize_t>(sizeof w)) _exit(90);
          ++got;
        }
      }
    } catch (const pc::ProgramEnd& end) {
      code = 40 + end.ExitCode;
    } catch (...) {
      code = 91;
    }
    _exit(code);
  }
  close(slave);
  close(pipeFds[1]);
  c.report = pipeFds[0];
  fcntl(c.master, F_SETFL, O_NONBLOCK);
  fcntl(c.report, F_SETFL, O_NONBLOCK);
  return c;
}

TEST(TerminalMachine, KeysFromAPlainTerminal) {
  Child c = Start(4);
  ASSERT_TRUE(c.WaitFor("\x1b[?u\x1b[?4m")) << testing::PrintToString(c.output);
  // A terminal that answers neither question (tmux): ESC waits its delay, a split arrow still
  // arrives whole, ESC and a letter together are Alt with the letter.
  c.Type("a");
  c.Type("\x1b");
  usleep(50000);
  c.Type("[D");
  c.Type(
      "\x1b"
      "x");
  usleep(20000);
  c.Type("\x1b");
  std::vector<uint16_t> words;
  EXPECT_EQ(c.Finish(words), 0);
  EXPECT_EQ(words, (std::vector<uint16_t>{0x1E61, 0x4B00, 0x2D00, 0x011B}));
  EXPECT_EQ(c.output.find("\x1b[>1u"), std::string::npos);
  EXPECT_EQ(c.output.find("\x1b[>4;"), std::string::npos);
}

TEST(TerminalMachine, KittysModeIsPushedAndPopped) {
  Child c = Start(3, 30, 100, "5000");
  ASSERT_TRUE(c.WaitFor("\x1b[?u"));
  c.Type("\x1b[?0u");
  ASSERT_TRUE(c.WaitFor("\x1b[>1u")) << testing::PrintToString(c.output);
  const auto start = std::chrono::steady_clock::now();
  c.Type("\x1b[27u");  // ESC, at once though ESCDELAY is 5 s
  c.Type(
      "\x1b"
      "1");  // ESC and 1, not Alt+1
  std::vector<uint16_t> words;
  EXPECT_EQ(c.Finish(words), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(words, (std::vector<uint16_t>{0x011B, 0x011B, 0x0231}));
  const size_t push = c.output.find("\x1b[>1u"), pop = c.output.rfind("\x1b[<u");
  EXPECT_NE(pop, std::string::npos);
  EXPECT_LT(push, pop);
}

TEST(TerminalMachine, XtermsModifyOtherKeysIsSetAndGivenBack) {
  Child c = Start(3);
  ASSERT_TRUE(c.WaitFor("\x1b[?4m"));
  c.Type("\x1b[>4;0m");
  ASSERT_TRUE(c.WaitFor("\x1b[>4;2m")) << testing::PrintToString(c.output);
  c.Type("\x1b[27;5;99~");  // Ctrl+C as xterm sends it at level 2: the break key, as always
  c.Type(
      "\x1b"
      "2");
  std::vector<uint16_t> words;
  EXPECT_EQ(c.Finish(words), 0);
  EXPECT_EQ(words, (std::vector<uint16_t>{0x2E03, 0x011B, 0x0332}));
  EXPECT_NE(c.output.find("\x1b[>4;0m", c.output.find("\x1b[>4;2m")), std::string::npos);
}

TEST(TerminalMachine, BlindKeysWaitForTheScreenAndCtrlCEndsTheRun) {
  Child c = Start(2, 3, 30);
  ASSERT_TRUE(c.WaitFor("Ctrl+C")) << testing::PrintToString(c.output);
  c.Type("12");
  usleep(200000);
  c.Resize(30, 100);
  std::vector<uint16_t> words;
  EXPECT_EQ(c.Finish(words), 0);
  EXPECT_EQ(words, (std::vector<uint16_t>{0x0231, 0x0332}));

  Child small = Start(5, 3, 30);
  ASSERT_TRUE(small.WaitFor("Ctrl+C"));
  small.Type("3");
  small.Type("\x03");
  std::vector<uint16_t> none;
  EXPECT_EQ(small.Finish(none), 40);  // ProgramEnd(0)
  EXPECT_TRUE(none.empty());
}

TEST(TerminalMachine, TheLastFrameShowsWhatBlinksEvenInTheOffPhase) {
  // One blinking Q on an empty screen: each phase's frame writes it or blanks it.
  Child c = Start(1, 30, 100, nullptr, false,
                  [](pc::Machine& pc) { pc.PokeWord(pc.VideoBase() + 2 * (10 * 80 + 40), 0x8F51); });
  ASSERT_TRUE(c.WaitFor("Q")) << testing::PrintToString(c.output);
  // Wait for the frame that blanks it, then end the run at once, in its off phase.
  const auto more = [&c](size_t after) {
    for (int i = 0; i < 50 && c.output.size() == after; ++i) c.WaitFor("\x01never", 0.02);
    return c.output.size() > after;
  };
  size_t seen = c.output.size();
  for (int frames = 0; frames < 4; ++frames) {
    ASSERT_TRUE(more(seen)) << "a frame at each blink phase";
    const bool off = c.output.find('Q', seen) == std::string::npos;
    seen = c.output.size();
    if (off) break;
  }
  c.Type("a");
  std::vector<uint16_t> words;
  EXPECT_EQ(c.Finish(words), 0);
  EXPECT_NE(c.output.find('Q', seen), std::string::npos)
      << "the final frame shows the Q: " << testing::PrintToString(c.output.substr(seen));
}

TEST(TerminalMachine, TypeAheadWaitsForRoomInTheKeyboardBuffer) {
  // More than the BIOS's 15 places, in one read: all of it arrives, in order.
  const size_t n = 40;
  Child c = Start(n);
  ASSERT_TRUE(c.WaitFor("\x1b[?u"));
  std::string typed;
  for (size_t i = 0; i < n; ++i) typed += static_cast<char>('a' + i % 26);
  c.Type(typed);
  std::vector<uint16_t> words;
  EXPECT_EQ(c.Finish(words), 0);
  ASSERT_EQ(words.size(), n);
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(words[i] & 0xFF, static_cast<uint16_t>('a' + i % 26)) << i;
}

TEST(TerminalMachine, AHangUp) {
  // The terminal's hang-up ends the run as it ends any terminal program.
  Child c = Start(1);
  ASSERT_TRUE(c.WaitFor("\x1b[?u"));
  close(c.master);
  c.master = open("/dev/null", O_RDONLY | O_NONBLOCK);
  std::vector<uint16_t> words;
  EXPECT_EQ(c.Finish(words), 128 + SIGHUP);

  // Under nohup the run goes on without a display (driven by nothing here: it waits).
  Child n = Start(1, 30, 100, nullptr, true);
  ASSERT_TRUE(n.WaitFor("\x1b[?u"));
  close(n.master);
  n.master = open("/dev/null", O_RDONLY | O_NONBLOCK);
  usleep(300000);
  int status = 0;
  EXPECT_EQ(waitpid(n.pid, &status, WNOHANG), 0) << status;
  kill(n.pid, SIGKILL);
  EXPECT_EQ(n.Finish(words), 128 + SIGKILL);
}

TEST(TerminalMachine, ABackgroundJobWaitsForTheTerminalUnlessBothEndsAreRedirected) {
  struct Case {
    bool stdinRedirected, stdoutRedirected, waits;
  };
  for (const Case c : {Case{true, false, true}, Case{false, true, true}, Case{true, true, false}}) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::fflush(nullptr);
    const pid_t leader = fork();
    if (leader == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      setenv("TERM", "xterm-256color", 1);
      const pid_t job = fork();
      if (job == 0) {
        setpgid(0, 0);
        const int null = open("/dev/null", O_RDWR);
        dup2(c.stdinRedirected ? null : slave, 0);
        dup2(c.stdoutRedirected ? null : slave, 1);
        dup2(null, 2);
        try {
          auto face = faces::MakeTerminalFace();
        } catch (...) {
          _exit(91);
        }
        _exit(0);
      }
      setpgid(job, job);
      int status = 0;
      if (waitpid(job, &status, WUNTRACED) != job) _exit(20);
      const bool stopped = WIFSTOPPED(status);
      if (stopped) {
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(slave, job);
        kill(job, SIGCONT);
        waitpid(job, &status, 0);
      }
      _exit(stopped ? 30 + (WIFEXITED(status) ? WEXITSTATUS(status) : 9) : 40 + WEXITSTATUS(status));
    }
    close(slave);
    int status = 0;
    waitpid(leader, &status, 0);
    close(master);
    // 30: stopped until brought to the front, then ran; 40: ran at once without a display.
    EXPECT_EQ(WEXITSTATUS(status), c.waits ? 30 : 40) << c.stdinRedirected << c.stdoutRedirected;
  }
}

TEST(TerminalMachine, WithoutATerminalRedirectedInputEndsTheWait) {
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no terminal at all
    const int null = open("/dev/null", O_RDWR);
    dup2(in[0], 0);
    dup2(null, 1);
    dup2(null, 2);
    close(in[1]);
    auto face = faces::MakeTerminalFace();
    face->Pc().Idle();  // returns once standard input has something: it is never left unread
    _exit(0);
  }
  close(in[0]);
  usleep(100000);
  ASSERT_EQ(write(in[1], "1\n", 2), 2);
  int status = 0;
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(20000);
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "the wait did not end when input came";
  }
  close(in[1]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
