#include "faces/window/stdin_thread.h"

#include <SDL2/SDL.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "faces/host/stdin_reader.h"

namespace faces::window {

bool StdinIsData() {
  struct stat st {};
  if (isatty(0) || fstat(0, &st) != 0) return false;
  return !S_ISCHR(st.st_mode);
}

struct StdinThread::Shared {
  std::mutex mutex;
  StdinReader input;
  bool closed = false;  // the window is gone: nothing more is pushed
  uint32_t wakeEvent = 0;

  static void Run(std::shared_ptr<Shared> self) {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(0, buf, sizeof buf);
      const int error = errno;
      if (n < 0 && !ReadEnded(n, error)) {
        // Interrupted, or a standard input left non-blocking by whoever started us: it is waited
        // for here, as a blocking one would be.
        if (error == EAGAIN) {
          pollfd p{0, POLLIN, 0};
          poll(&p, 1, -1);
        }
        continue;
      }
      std::lock_guard<std::mutex> lock(self->mutex);
      self->input.Keep(buf, n, error);
      if (self->closed) return;
      SDL_Event e{};
      e.type = self->wakeEvent;
      SDL_PushEvent(&e);
      if (self->input.Ended()) return;
    }
  }
};

StdinThread::StdinThread(uint32_t wakeEvent) : shared_(std::make_shared<Shared>()) {
  shared_->wakeEvent = wakeEvent;
  // SIGTERM blocked on the thread: it is for the event loop (termination.h).
  sigset_t term, old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, &old);
  std::thread(&Shared::Run, shared_).detach();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

StdinThread::~StdinThread() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->closed = true;
}

bool StdinThread::Take(uint8_t& byte, bool& eof) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->input.Take(byte, eof);
}

}  // namespace faces::window
