// Redirected standard output in blocks: what the program writes reaches file descriptor 1 a block
// at a time, and at a flush.
#include "faces/host/stdout_blocks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <string>
#include <vector>

namespace {

// Standard output on a pipe for the test's scope.
class PipedStdout {
 public:
  PipedStdout() {
    fflush(stdout);
    saved_ = dup(1);
    EXPECT_EQ(pipe(fds_), 0);
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    dup2(fds_[1], 1);
    close(fds_[1]);
  }
  ~PipedStdout() {
    dup2(saved_, 1);
    close(saved_);
    if (fds_[0] >= 0) close(fds_[0]);
  }
  std::string Read() {
    std::string got;
    char buf[8192];
    for (ssize_t n; (n = read(fds_[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    return got;
  }
  void CloseReader() {
    close(fds_[0]);
    fds_[0] = -1;
  }

 private:
  int saved_ = -1;
  int fds_[2] = {-1, -1};
};

// What the test reads from the pipe at each step; checked once standard output is back, so that
// nothing the test framework prints goes into the pipe.
TEST(StdoutBlocks, WritesWholeBlocksAndWhatIsLeftAtAFlush) {
  std::string sent;
  std::vector<std::string> seen;
  {
    PipedStdout out;
    faces::StdoutBlocks blocks;
    for (int i = 0; i < 4095; ++i) {
      blocks.Put(static_cast<uint8_t>('a' + i % 26));
      sent.push_back(static_cast<char>('a' + i % 26));
    }
    seen.push_back(out.Read());  // not a whole block yet
    blocks.Put('!');
    sent.push_back('!');
    seen.push_back(out.Read());  // the 4096th byte sends the block
    blocks.Put('\r');
    blocks.Put('\n');
    seen.push_back(out.Read());
    blocks.Flush();
    seen.push_back(out.Read());
    blocks.Flush();
    seen.push_back(out.Read());  // nothing held, nothing written
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"", sent, "", "\r\n", ""}));
}

// Output with nowhere to go (the reader has gone) is dropped, and the next output goes on.
TEST(StdoutBlocks, OutputWithNowhereToGoIsLost) {
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> seen;
  {
    PipedStdout out;
    faces::StdoutBlocks blocks;
    out.CloseReader();
    for (int i = 0; i < 5000; ++i) blocks.Put('x');
    blocks.Flush();  // the writes fail: the bytes are dropped
    PipedStdout next;
    blocks.Flush();
    seen.push_back(next.Read());  // nothing of the lost output is held back
    blocks.Put('o');
    blocks.Put('k');
    blocks.Flush();
    seen.push_back(next.Read());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"", "ok"}));
}

// A write that a signal cuts short after part of the block went goes on with the rest: standard
// output a socket with the smallest send buffer, which takes part of the block and waits for the
// reader, who comes only after the signal.
TEST(StdoutBlocks, AWriteCutShortGoesOnWithTheRest) {
  struct sigaction quiet {
  }, old{};
  quiet.sa_handler = [](int) {};  // no SA_RESTART: the blocked write returns what it wrote
  sigaction(SIGALRM, &quiet, &old);
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  const int smallest = 1;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &smallest, sizeof smallest);
  const std::string before(2000, '.');  // already on its way: the block finds room for a part
  ASSERT_EQ(write(fds[0], before.data(), before.size()), 2000);
  std::string got;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    char buf[8192];
    for (ssize_t n; (n = read(fds[1], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  });
  std::string sent;
  fflush(stdout);
  const int saved = dup(1);
  dup2(fds[0], 1);
  close(fds[0]);
  {
    faces::StdoutBlocks blocks;
    for (int i = 0; i < 4000; ++i) {
      blocks.Put(static_cast<uint8_t>('a' + i % 26));
      sent.push_back(static_cast<char>('a' + i % 26));
    }
    itimerval alarm{};
    alarm.it_value.tv_usec = 100000;
    setitimer(ITIMER_REAL, &alarm, nullptr);
    blocks.Flush();
  }
  dup2(saved, 1);
  close(saved);
  reader.join();
  close(fds[1]);
  sigaction(SIGALRM, &old, nullptr);
  EXPECT_EQ(got, before + sent);
}

}  // namespace
