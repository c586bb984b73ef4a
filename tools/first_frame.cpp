// first_frame: how long a terminal program takes to show its first frame, on a fresh pty.
//
//   first_frame PATTERN COMMAND [ARGS...]
//
// Opens a new pseudo-terminal of 100 x 30, starts COMMAND on it as the session leader with the
// terminal as its controlling one (TERM=xterm-256color, no COLORTERM), and reads what it writes
// until PATTERN appears. Prints the milliseconds from just before the fork to the read that brought
// the end of PATTERN, then hangs the terminal up and waits for the command to end. Exit code 1 when
// PATTERN did not come within 10 seconds.
//
//   first_frame --window TITLE COMMAND [ARGS...]
//
// The same for a program with a window, on the X display DISPLAY names (a private Xvfb, with no
// window manager): starts COMMAND and looks every millisecond for a window of the root whose name
// starts with TITLE and that shows a pixel that is not black. Prints the milliseconds from just
// before the fork to that look, then ends the command with SIGTERM (SIGKILL if it is still there a second
// later).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Whether `window` (or a window below it) shows a pixel that is not black.
bool ShowsSomething(Display* display, Window window) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable || a.width <= 0) return false;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(a.width),
                            static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  if (!image) return false;
  bool lit = false;
  for (int y = 0; y < a.height && !lit; ++y)
    for (int x = 0; x < a.width && !lit; ++x) lit = XGetPixel(image, x, y) != 0;
  XDestroyImage(image);
  return lit;
}

// A top-level window whose name starts with `title` that shows something.
bool WindowShown(Display* display, const std::string& title) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
  bool shown = false;
  for (unsigned i = 0; i < count && !shown; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name && std::string(name).rfind(title, 0) == 0)
      shown = ShowsSomething(display, children[i]);
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return shown;
}

// Errors of windows that went away between two requests are no reason to stop looking.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

int WindowMain(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s --window TITLE COMMAND [ARGS...]\n", argv[0]);
    return 2;
  }
  const std::string title = argv[2];
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "first_frame: no display\n");
    return 2;
  }
  XSetErrorHandler(IgnoreXError);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 2;
  }
  if (child == 0) {
    setsid();
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  double ms = -1;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    if (WindowShown(display, title)) {
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      break;
    }
    usleep(1000);
  }
  // SIGTERM, and SIGKILL for a program that takes that for a request it may ignore (DOSBox does).
  kill(child, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100 && waitpid(child, &status, WNOHANG) == 0; ++i) usleep(10000);
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  XCloseDisplay(display);
  if (ms < 0) {
    std::fprintf(stderr, "first_frame: no window '%s' from %s\n", title.c_str(), argv[3]);
    return 1;
  }
  std::printf("%.3f\n", ms);
  return 0;
}

// Reads what the command writes on the terminal until `pattern` has come: the milliseconds since
// `start` then, or -1 when it did not come within 10 seconds.
double ReadUntil(int master, const std::string& pattern, std::chrono::steady_clock::time_point start) {
  std::string seen;
  double ms = -1;
  char buf[65536];
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    const auto left = std::chrono::milliseconds(10000) - (now - start);
    if (left.count() <= 0) break;
    pollfd p{master, POLLIN, 0};
    const int timeout =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1;
    if (poll(&p, 1, timeout) <= 0) break;
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
    if (seen.find(pattern) != std::string::npos) {
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      break;
    }
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--window") return WindowMain(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PATTERN COMMAND [ARGS...]\n", argv[0]);
    return 2;
  }
  const std::string pattern = argv[1];
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) < 0 || unlockpt(master) < 0) {
    std::perror("pty");
    return 2;
  }
  const char* slaveName = ptsname(master);
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 2;
  }
  if (child == 0) {
    setsid();
    const int slave = open(slaveName, O_RDWR);  // the first terminal a session leader opens is its own
    if (slave < 0) _exit(127);
    ioctl(slave, TIOCSWINSZ, &size);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    close(master);
    setenv("TERM", "xterm-256color", 1);
    unsetenv("COLORTERM");
    execvp(argv[2], argv + 2);
    _exit(127);
  }

  const double ms = ReadUntil(master, pattern, start);
  char buf[65536];
  // Hang up: the command goes the way a closed terminal window sends it. Keep reading until it has
  // gone so that its last writes do not block.
  kill(child, SIGHUP);
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) break;
    if (read(master, buf, sizeof buf) <= 0) break;
  }
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  if (ms < 0) {
    std::fprintf(stderr, "first_frame: no '%s' from %s\n", pattern.c_str(), argv[2]);
    return 1;
  }
  std::printf("%.3f\n", ms);
  return 0;
}
