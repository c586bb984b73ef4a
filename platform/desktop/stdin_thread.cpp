/*
 * Reads standard input on a detached thread and hands the bytes over through a locked queue,
 * pushing an SDL event after a read so that the event loop wakes. Thread and owner share the state
 * by shared_ptr, so a read still blocked when the owner is destroyed returns to valid memory.
 */
#include "platform/desktop/stdin_thread.h"

#include <SDL2/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <mutex>
#include <thread>

namespace platform::desktop {

bool StdinIsData() {
  struct stat st {};
  if (isatty(0) || fstat(0, &st) != 0) return false;
  // A character device such as /dev/null counts as no data; a pipe or file counts.
  return !S_ISCHR(st.st_mode);
}

struct StdinThread::Shared {
  std::mutex mutex;
  std::deque<uint8_t> bytes;
  bool eof = false;
  bool closed = false;  // the window is gone: nothing more is pushed
  uint32_t wakeEvent = 0;

  static void Run(std::shared_ptr<Shared> self) {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(0, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      std::lock_guard<std::mutex> lock(self->mutex);
      if (n > 0)
        self->bytes.insert(self->bytes.end(), buf, buf + n);
      else
        self->eof = true;
      // Tested under the lock the destructor takes, so no event is pushed once that has returned.
      if (self->closed) return;
      SDL_Event e{};
      e.type = self->wakeEvent;
      SDL_PushEvent(&e);
      if (self->eof) return;
    }
  }
};

StdinThread::StdinThread(uint32_t wakeEvent) : shared_(std::make_shared<Shared>()) {
  shared_->wakeEvent = wakeEvent;
  std::thread(&Shared::Run, shared_).detach();
}

StdinThread::~StdinThread() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->closed = true;
}

bool StdinThread::Take(uint8_t& byte, bool& eof) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  eof = false;
  if (!shared_->bytes.empty()) {
    byte = shared_->bytes.front();
    shared_->bytes.pop_front();
    return true;
  }
  // Reported once the queue is drained, so bytes read before the end come first.
  eof = shared_->eof;
  return false;
}

}  // namespace platform::desktop
