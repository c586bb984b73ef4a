// The terminal face as the machine's host where there is no terminal at all: a scripted program on
// its machine, standard input and output pipes the test holds, in a child with no controlling
// terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "faces/terminal/terminal.h"
#include "pc/machine.h"

namespace {

// Reads `fd` until `want` bytes came, the other end closed, or `seconds` passed.
std::string ReadFor(int fd, size_t want, double seconds) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (got.size() < want && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buf[256];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// DOS output goes to redirected standard output, held in blocks and passed on whenever the program
// waits (else a program that asks and then reads its answer would never be seen asking); the bell
// writes nothing there; standard input is read through the face, in order, to its end; the rest
// is written out as the face goes.
TEST(TerminalFace, WithoutATerminalOutputIsPassedOnAtEachWaitAndInputReadToItsEnd) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no terminal at all
    const int null = open("/dev/null", O_RDWR);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(null, 2);
    close(in[1]);
    close(out[0]);
    int code = 0;
    {
      auto face = faces::MakeTerminalFace();
      pc::Machine& pc = face->Pc();
      pc::MachineScope scope(pc);
      if (!pc.StdinRedirected() || !pc.StdoutRedirected()) _exit(10);
      for (char c : std::string("ask?")) pc.DirectOutput(static_cast<uint8_t>(c));
      pc.Bell();
      std::string answer;
      while (auto byte = pc.ReadStdin()) answer += static_cast<char>(*byte);
      for (char c : "got " + answer) pc.DirectOutput(static_cast<uint8_t>(c));
      code = answer == "yes\n" ? 0 : 20;
    }
    _exit(code);
  }
  close(in[0]);
  close(out[1]);
  EXPECT_EQ(ReadFor(out[0], 4, 5), "ask?") << "the question was passed on while the program waited";
  ASSERT_EQ(write(in[1], "yes\n", 4), 4);
  close(in[1]);
  EXPECT_EQ(ReadFor(out[0], 8, 5), "got yes\n");
  int status = 0;
  for (int i = 0; i < 250 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(20000);
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "the run did not end at the end of its input";
  }
  close(out[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
