/*
 * Finds the path for a new picture by asking a child process for the pictures folder and handing
 * its answer, with the current folder and two file checks, to `PicturesFolder` and `PicturePath`.
 * The call blocks until the child ends. A child that cannot be started or fails counts as no
 * answer, not as an error.
 */
#include "faces/window/pictures_folder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "faces/window/window_plan.h"

namespace faces::window {

namespace {

// What `xdg-user-dir PICTURES` prints, or nothing when it cannot be run or fails.
std::optional<std::string> AskPicturesFolder() {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  char name[] = "xdg-user-dir", what[] = "PICTURES";
  char* argv[] = {name, what, nullptr};
  pid_t pid = 0;
  const bool spawned = posix_spawnp(&pid, name, &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  // The parent's own write end must go before the reading: while it is open, read never returns 0
  // and the loop would wait forever.
  close(out[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; spawned && (n = read(out[0], buf, sizeof buf)) != 0;) {
    if (n > 0)
      text.append(buf, static_cast<size_t>(n));
    else if (errno != EINTR)
      break;
  }
  close(out[0]);
  int status = 0;
  if (!spawned || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return text;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat, not stat: a link whose target is gone still takes the name.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::string CurrentFolder() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

}  // namespace

std::string NewPicturePath(int64_t time) {
  return PicturePath(PicturesFolder(AskPicturesFolder(), CurrentFolder(), IsFolder), time, Exists);
}

}  // namespace faces::window
