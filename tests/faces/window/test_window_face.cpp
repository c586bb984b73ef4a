// The window's machine itself, on a private X server (Xvfb) of its own: what it draws, what keys it
// hands the PC, what closing the window does, where a picture goes, which displays it refuses. The
// window system's events are the ones SDL would make of a person's keys and clicks.
#include <gtest/gtest.h>
// After gtest: Xlib defines None, a name gtest uses.
#include <SDL2/SDL.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "faces/window/view.h"
#include "faces/window/window_face.h"
#include "pc/run_error.h"

namespace {

using faces::DisplayError;
using faces::MakeWindowFace;
using faces::WindowOptions;
using pc::Machine;

// What a command line gives: a scale (0: none), the aspect and fill.
WindowOptions Options(int scale, bool aspect43, bool fill) {
  WindowOptions o;
  o.scale = scale;
  o.aspect43 = aspect43;
  o.fill = fill;
  return o;
}

// A private X server, started for these tests alone (SetUpTestSuite), stopped after them; it is
// not reset when its last client goes, which would refuse the next test for a moment. It picks a
// free display number itself and says which on a pipe: the digits, then a newline in a write of
// its own. The pipe stays open until the newline is there, since a server whose newline finds the
// pipe closed ends at once.
class XServer {
 public:
  // Whether there is an Xvfb to start at all.
  static bool Installed() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
      const size_t colon = std::min(dirs.find(':', at), dirs.size());
      const std::string dir = dirs.substr(at, colon - at);
      if (!dir.empty() && access((dir + "/Xvfb").c_str(), X_OK) == 0) return true;
      at = colon + 1;
    }
    return false;
  }
  // Tries a few times: under load a server now and then fails to start (two servers starting at
  // once may want the same number), and a fresh one picks another.
  void Start() {
    for (int attempt = 0; attempt < 4 && display_.empty(); ++attempt) {
      if (!TryStart()) Stop();
    }
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  const std::string& Display() const { return display_; }

 private:
  bool TryStart() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) {
      close(fds[0]);
      close(fds[1]);
      return false;
    }
    if (pid_ == 0) {
      // Its words on the displays it tries before a free one are no news, and it keeps no pipe of
      // the test runner's open but its own; it ends with the test process, however that ends.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      const int fd = dup(fds[1]);  // without close-on-exec
      const std::string number = std::to_string(fd);
      execlp("Xvfb", "Xvfb", "-displayfd", number.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
             "-noreset", nullptr);
      _exit(127);
    }
    close(fds[1]);
    // The number and its newline; a loaded machine may take its time to start a server.
    std::string said;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (said.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[32];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n == 0) break;  // it ended
      if (n > 0) said.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (said.empty() || said.back() != '\n' || said.find_first_not_of("0123456789") != said.size() - 1)
      return false;
    const std::string display = ":" + said.substr(0, said.size() - 1);
    // Answering: the server may say its number a moment before it takes clients.
    for (int i = 0; i < 1000; ++i) {
      if (::Display* d = XOpenDisplay(display.c_str())) {
        XCloseDisplay(d);
        display_ = display;
        return true;
      }
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      usleep(10000);
    }
    return false;
  }

  pid_t pid_ = -1;
  std::string display_;
};

class WindowFaceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { server_.Start(); }
  static void TearDownTestSuite() { server_.Stop(); }
  static inline XServer server_;

  void SetUp() override {
    if (!XServer::Installed()) GTEST_SKIP() << "no Xvfb";
    ASSERT_FALSE(server_.Display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", server_.Display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The window's settings are the test's own, none to start with.
    std::filesystem::remove_all(config_);
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(config_, ignored);
  }
  const std::filesystem::path config_ =
      std::filesystem::temp_directory_path() / ("tivrolan-config-" + std::to_string(getpid()));
  std::filesystem::path SettingsFile() const { return config_ / "tivrolan" / "tivrolan-vga.conf"; }

  // Lets the machine run for `ms` milliseconds of real time.
  static void RunFor(Machine& m, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) m.Idle(m.Clock() + pc::ClocksFromMs(10));
  }
  // Lets the machine run until `done` holds, or ten seconds have passed (a loaded test machine may
  // take its time); whether it held.
  static bool RunUntil(Machine& m, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      RunFor(m, 20);
    }
    return true;
  }
  static void Push(SDL_Event e) { SDL_PushEvent(&e); }
  static void Key(SDL_Scancode sc, SDL_Keycode sym, uint16_t mod = 0, const char* text = nullptr) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    Push(e);
    if (text) {
      SDL_Event t{};
      t.type = SDL_TEXTINPUT;
      std::snprintf(t.text.text, sizeof t.text.text, "%s", text);
      Push(t);
    }
    SDL_Event up{};
    up.type = SDL_KEYUP;
    up.key.keysym.scancode = sc;
    Push(up);
  }
  static std::vector<uint16_t> Keys(Machine& m) {
    std::vector<uint16_t> words;
    while (auto k = m.TakeKey()) words.push_back(*k);
    return words;
  }
  // The key words the machine has, taken as they come, until `count` are there or ten seconds
  // have passed (a busy test machine may take its time).
  static std::vector<uint16_t> KeysUpTo(Machine& m, size_t count) {
    std::vector<uint16_t> words;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (words.size() < count && std::chrono::steady_clock::now() < end) {
      RunFor(m, 10);
      const std::vector<uint16_t> more = Keys(m);
      words.insert(words.end(), more.begin(), more.end());
    }
    RunFor(m, 50);  // and none more
    const std::vector<uint16_t> more = Keys(m);
    words.insert(words.end(), more.begin(), more.end());
    return words;
  }
};

// The program's windows as the X server has them: name, place and pixels.
struct XWindowShot {
  std::string name;
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int px, int py) const { return pixels[static_cast<size_t>(py * w + px)]; }
};
std::vector<XWindowShot> Windows() {
  std::vector<XWindowShot> out;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return out;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
  for (unsigned i = 0; i < n; ++i) {
    char* name = nullptr;
    XWindowAttributes a{};
    if (!XFetchName(d, children[i], &name) || !name || std::string(name).rfind("Tivrolan", 0) != 0 ||
        !XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) {
      if (name) XFree(name);
      continue;
    }
    XWindowShot s{name, a.x, a.y, a.width, a.height, {}};
    XFree(name);
    if (XImage* img = XGetImage(d, children[i], 0, 0, static_cast<unsigned>(a.width),
                                static_cast<unsigned>(a.height), AllPlanes, ZPixmap)) {
      for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
          s.pixels.push_back(static_cast<uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF);
      XDestroyImage(img);
    }
    out.push_back(std::move(s));
  }
  if (children) XFree(children);
  XCloseDisplay(d);
  return out;
}

// An empty folder of the test's own under /tmp, gone at the end however the test ends (one left by
// an earlier process of the same number is emptied first).
struct FreshFolder {
  explicit FreshFolder(const std::string& prefix)
      : path(std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~FreshFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

// The current folder for a while.
struct InFolder {
  explicit InFolder(const std::filesystem::path& folder) : before(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(before); }
  std::filesystem::path before;
};

// Whether the process has a System V shared-memory segment attached: what SDL's own window
// surface on X11 is made of (the X server's shared-memory image, which SDL waits on after every
// update).
bool SharedMemoryAttached() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("/SYSV") != std::string::npos) return true;
  return false;
}

// Does `what` to the program's window (whatever its title says after its name) on a connection of the test's
// own, as another program would.
void OnTheWindow(const std::function<void(::Display*, Window)>& what) {
  ::Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
  for (unsigned i = 0; i < n; ++i) {
    char* name = nullptr;
    if (XFetchName(d, children[i], &name) && name && std::string_view(name).starts_with("Tivrolan"))
      what(d, children[i]);
    if (name) XFree(name);
  }
  if (children) XFree(children);
  XSync(d, False);
  XCloseDisplay(d);
}

// The window's smallest size as the window manager is told it (WM_NORMAL_HINTS).
std::pair<int, int> MinimumSize() {
  std::pair<int, int> size{-1, -1};
  OnTheWindow([&size](::Display* d, Window w) {
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(d, w, &hints, &supplied) && (hints.flags & PMinSize))
      size = {hints.min_width, hints.min_height};
  });
  return size;
}

// The scale and the aspect asked for: the window's size, the smallest it may be made (half the
// picture's), and a scale too large for the screen brought down to the largest that fits, with
// a line on standard error.
TEST_F(WindowFaceTest, TheWindowOpensAtTheScaleAndAspectAskedFor) {
  struct Case {
    WindowOptions options;
    int w, h, minW, minH;
    std::string note;
  };
  for (const Case& c :
       {Case{Options(1, false, false), 720, 400, 360, 200, ""},
        // No window manager runs on this server: no frame, so 4:3 at 2x fits the screen exactly.
        Case{Options(0, true, false), 1440, 1080, 360, 270, ""},
        Case{Options(5, false, false), 1440, 800, 360, 200,
             "tivrolan-vga: --scale=5 does not fit the screen's 1920x1080 usable area; the "
             "window opens at --scale=2\n"}}) {
    SCOPED_TRACE(testing::Message() << "scale " << c.options.scale << ", 4:3 " << *c.options.aspect43);
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    std::fflush(stderr);
    const int savedErr = dup(2);
    dup2(fileno(err), 2);
    std::string failure;
    std::pair<int, int> size{-1, -1}, smallest{-1, -1};
    uint32_t bottomRight = 0;
    try {
      auto face = MakeWindowFace(c.options);
      Machine* m = &face->Pc();
      pc::MachineScope scope(*m);
      m->PokeWord(pc::kColorVideo + 2 * (pc::kCells - 1), 0x1020);  // blue, bottom right
      RunUntil(*m, [&] {
        const std::vector<XWindowShot> shots = Windows();
        if (shots.size() != 1) return false;
        size = {shots[0].w, shots[0].h};
        bottomRight = shots[0].At(shots[0].w - 1, shots[0].h - 1);
        return bottomRight == 0x0000AAu;
      });
      smallest = MinimumSize();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    std::fflush(stderr);
    dup2(savedErr, 2);
    close(savedErr);
    ASSERT_EQ(failure, "");
    EXPECT_EQ(size, std::make_pair(c.w, c.h));
    EXPECT_EQ(bottomRight, 0x0000AAu) << "the picture fills the window";
    EXPECT_EQ(smallest, std::make_pair(c.minW, c.minH));
    char buf[512];
    const ssize_t n = pread(fileno(err), buf, sizeof buf, 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(std::max<ssize_t>(n, 0))), c.note);
    std::fclose(err);
  }
}

TEST_F(WindowFaceTest, DrawsThePcScreenAtTheLargestScaleThatFits) {
  auto face = MakeWindowFace();
  Machine* m = &face->Pc();
  pc::MachineScope scope(*m);
  m->PokeWord(pc::kColorVideo, 0x4FDB);                         // a full block, bright white on red, top left
  m->PokeWord(pc::kColorVideo + 2 * (pc::kCells - 1), 0x1E41);  // 'A' at the bottom right
  std::vector<XWindowShot> shots;
  RunUntil(*m, [&] {
    shots = Windows();
    return shots.size() == 1 && shots[0].w == 1440 && shots[0].At(0, 0) == 0xFFFFFFu &&
           shots[0].At(1439, 799) == 0x0000AAu;
  });
  ASSERT_EQ(shots.size(), 1u);
  const XWindowShot& s = shots[0];
  EXPECT_EQ(s.name, "Tivrolan");
  EXPECT_EQ(s.w, 1440);  // 2x on 1920 x 1080; 3x would not leave room for a frame
  EXPECT_EQ(s.h, 800);
  EXPECT_EQ((s.x + s.w / 2) / 10, 960 / 10);  // centred
  EXPECT_EQ(s.At(0, 0), 0xFFFFFFu);
  EXPECT_EQ(s.At(17, 31), 0xFFFFFFu);
  EXPECT_EQ(s.At(18, 0), 0x000000u);
  EXPECT_EQ(s.At(1439, 799), 0x0000AAu);  // the cell's blue background, its last pixel
  // On a 24-bit display the pixels go to the window as image requests that need no answer, not
  // through SDL's surface.
  EXPECT_FALSE(SharedMemoryAttached());
  // A change is drawn where it is, and only there.
  m->PokeWord(pc::kColorVideo + 2, 0x2FDB);  // the second cell, bright white on green
  m->PokeWord(pc::kColorVideo, 0x0720);
  XWindowShot after;
  RunUntil(*m, [&] {
    after = Windows().at(0);
    return after.At(0, 0) == 0x000000u && after.At(18, 0) == 0xFFFFFFu;
  });
  EXPECT_EQ(after.At(0, 0), 0x000000u);
  EXPECT_EQ(after.At(18, 0), 0xFFFFFFu);
  EXPECT_EQ(after.At(1439, 799), 0x0000AAu);
  // And back again: the window knows what it shows now, down to the cell's last row.
  m->PokeWord(pc::kColorVideo + 2, 0x0720);
  m->PokeWord(pc::kColorVideo + 2 * (pc::kCells - 1), 0x0720);
  XWindowShot back;
  RunUntil(*m, [&] {
    back = Windows().at(0);
    return back.At(18, 0) == 0x000000u && back.At(1439, 799) == 0x000000u;
  });
  EXPECT_EQ(back.At(18, 0), 0x000000u);
  EXPECT_EQ(back.At(35, 31), 0x000000u);
  EXPECT_EQ(back.At(1439, 799), 0x000000u);
}

// What the window system reports of the window being shown again, exposed or resized has the
// whole window drawn again, over whatever was there.
TEST_F(WindowFaceTest, TheWindowIsDrawnAgainWhenTheWindowSystemAsks) {
  auto face = MakeWindowFace();
  Machine* m = &face->Pc();
  pc::MachineScope scope(*m);
  m->PokeWord(pc::kColorVideo + 2 * (11 * 80 + 39), 0x4FDB);  // white, away from the cursor
  RunUntil(*m, [] {
    const std::vector<XWindowShot> shots = Windows();
    return shots.size() == 1 && shots[0].At(705, 360) == 0xFFFFFFu;
  });
  ASSERT_EQ(Windows().at(0).At(705, 360), 0xFFFFFFu);
  for (const auto event : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_SIZE_CHANGED, SDL_WINDOWEVENT_RESTORED,
                           SDL_WINDOWEVENT_SHOWN}) {
    // Something else paints over the picture, as another window would.
    OnTheWindow([](::Display* d, Window w) {
      GC gc = XCreateGC(d, w, 0, nullptr);
      XSetForeground(d, gc, 0x00FF00);
      XFillRectangle(d, w, gc, 690, 340, 40, 60);
      XFreeGC(d, gc);
    });
    ASSERT_EQ(Windows().at(0).At(705, 360), 0x00FF00u);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(event);
    Push(e);
    uint32_t now = 0;
    RunUntil(*m, [&] { return (now = Windows().at(0).At(705, 360)) == 0xFFFFFFu; });
    EXPECT_EQ(now, 0xFFFFFFu) << "window event " << static_cast<int>(event);
  }
}

// A change on screen is put on the window where it is: the window pixels that show the changed
// picture pixels, and at most the one line round them that area averaging shares; nothing else
// is drawn again. A window smaller than the picture, without the fill option too, is averaged.
TEST_F(WindowFaceTest, AChangeIsDrawnWhereItIsAndOnlyThere) {
  struct Case {
    bool fill;
    int w, h;  // the window's size; 0: as it opens (twice the picture's size on this screen)
  };
  for (const Case& c : {Case{false, 0, 0}, Case{true, 1000, 600}, Case{false, 540, 300}}) {
    SCOPED_TRACE(testing::Message() << "fill " << c.fill << ", " << c.w << "x" << c.h);
    auto face = MakeWindowFace(Options(0, false, c.fill));
    Machine* m = &face->Pc();
    pc::MachineScope scope(*m);
    m->SetCursorShape(0x20, 0);            // no cursor: nothing blinks
    m->PokeWord(pc::kColorVideo, 0x0FDB);  // white, top left: the picture is up
    if (c.w) OnTheWindow([&c](::Display* d, Window w) { XResizeWindow(d, w, c.w, c.h); });
    const int w = c.w ? c.w : 1440, h = c.h ? c.h : 800;
    const faces::window::Rect place = faces::window::PictureRect(w, h, false, c.fill);
    ASSERT_TRUE(RunUntil(*m, [&] {
      const std::vector<XWindowShot> shots = Windows();
      return shots.size() == 1 && shots[0].w == w && shots[0].At(place.x + 1, place.y + 1) == 0xFFFFFFu;
    }));
    if (!c.fill && c.w) {
      // At 3/4 size window column 6 shows picture columns 8 and 9 in 1 1/3: the white cell's last
      // column in 3/4 of it (192/256: 191 of 255), the black one after it in the rest.
      EXPECT_EQ(Windows().at(0).At(place.x + 6, place.y + 1), 0xBFBFBFu);
    }
    OnTheWindow([](::Display* d, Window w) {
      GC gc = XCreateGC(d, w, 0, nullptr);
      XSetForeground(d, gc, 0x00FF00);
      XFillRectangle(d, w, gc, 0, 0, 2000, 2000);
      XFreeGC(d, gc);
    });
    m->PokeWord(pc::kColorVideo + 2 * (11 * 80 + 39), 0x0FDB);  // a white cell, mid screen
    // The window pixels that show some of the cell's picture pixels: [x0, x1) x [y0, y1).
    const int x0 = place.x + 39 * 9 * place.w / 720, x1 = place.x + (40 * 9 * place.w + 719) / 720;
    const int y0 = place.y + 11 * 16 * place.h / 400, y1 = place.y + (12 * 16 * place.h + 399) / 400;
    XWindowShot s;
    RunUntil(*m, [&] { return (s = Windows().at(0)).At((x0 + x1) / 2, (y0 + y1) / 2) == 0xFFFFFFu; });
    int wrong = 0;
    for (int y = 0; y < s.h; ++y) {
      for (int x = 0; x < s.w; ++x) {
        const bool shows = x >= x0 && x < x1 && y >= y0 && y < y1;
        const bool beyond = x < x0 - 1 || x > x1 || y < y0 - 1 || y > y1;
        const bool green = s.At(x, y) == 0x00FF00u;
        if ((shows && green) || (beyond && !green)) {
          if (++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << s.At(x, y);
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "cell at " << x0 << "," << y0 << " to " << x1 << "," << y1;
  }
}

TEST_F(WindowFaceTest, KeysReachThePcAsItsWords) {
  auto face = MakeWindowFace();
  Machine* m = &face->Pc();
  pc::MachineScope scope(*m);
  RunFor(*m, 50);
  Key(SDL_SCANCODE_1, '1', 0, "1");
  Key(SDL_SCANCODE_RETURN, SDLK_RETURN);
  SDL_Event paste{};
  paste.type = SDL_TEXTINPUT;
  std::snprintf(paste.text.text, sizeof paste.text.text, "%s", "▒½");
  Push(paste);
  Key(SDL_SCANCODE_F1, SDLK_F1, KMOD_LSHIFT);
  EXPECT_EQ(KeysUpTo(*m, 5), (std::vector<uint16_t>{0x0231, 0x1C0D, 0x00B1, 0x00AB, 0x5400}));
  // More than the BIOS buffer holds, at once: none is lost, they come as it has room.
  for (int i = 0; i < 30; ++i) Key(SDL_SCANCODE_A, 'a', 0, "a");
  EXPECT_EQ(KeysUpTo(*m, 30), std::vector<uint16_t>(30, 0x1E61));
  // The shift state follows the modifiers the window system reports.
  SDL_Event shift{};
  shift.type = SDL_KEYDOWN;
  shift.key.keysym.scancode = SDL_SCANCODE_LSHIFT;
  shift.key.keysym.sym = SDLK_LSHIFT;
  shift.key.keysym.mod = KMOD_LSHIFT | KMOD_NUM;
  Push(shift);
  RunUntil(*m, [&] { return m->ShiftState() != 0; });
  EXPECT_EQ(m->ShiftState(), 0x22);
}

// A wait ends at its deadline, not at the blinks the window wakes for meanwhile.
TEST_F(WindowFaceTest, AWaitLastsUntilItsDeadlineWhileTheCursorBlinks) {
  auto face = MakeWindowFace();
  Machine* m = &face->Pc();
  pc::MachineScope scope(*m);
  m->SetCursor(1, 1);
  m->SetCursorShape(6, 7);
  RunFor(*m, 50);
  const uint64_t deadline = m->Clock() + pc::ClocksFromMs(400);
  m->Idle(deadline);
  EXPECT_GE(m->Clock(), deadline);
  // ... and about then: not a long sleep past it (a loaded machine may be late by a little).
  EXPECT_LT(m->Clock(), deadline + pc::ClocksFromMs(5000));
}

// A wait that only input can end (no timer is due) still shows the cursor blinking: the window
// wakes for each of its phases while the machine sleeps on.
TEST_F(WindowFaceTest, AWaitForInputAloneStillBlinks) {
  auto face = MakeWindowFace();
  Machine* m = &face->Pc();
  pc::MachineScope scope(*m);
  m->SetCursorShape(6, 7);  // the top left cell's lines 13 and 14: at 2x window rows 26 to 29
  RunFor(*m, 50);
  std::set<uint32_t> seen;
  std::thread watcher([&seen] {
    for (int i = 0; i < 40; ++i) {
      const std::vector<XWindowShot> shots = Windows();
      if (shots.size() == 1) seen.insert(shots[0].At(8, 27));
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    Key(SDL_SCANCODE_A, SDLK_a, 0, "a");  // the input that ends the wait
  });
  m->Idle(0);
  watcher.join();
  EXPECT_EQ(seen, (std::set<uint32_t>{0x000000u, 0xAAAAAAu})) << "the cursor did not blink";
  EXPECT_FALSE(Keys(*m).empty());
}

TEST_F(WindowFaceTest, ClosingTheWindowEndsTheRunWithZero) {
  for (const Uint32 type : {static_cast<Uint32>(SDL_WINDOWEVENT), static_cast<Uint32>(SDL_QUIT)}) {
    auto face = MakeWindowFace();
    Machine* m = &face->Pc();
    pc::MachineScope scope(*m);
    RunFor(*m, 50);
    SDL_Event e{};
    e.type = type;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    Push(e);
    try {
      RunFor(*m, 200);
      ADD_FAILURE() << "the run went on after the window closed (event " << type << ")";
    } catch (const pc::ProgramEnd& end) {
      EXPECT_EQ(end.ExitCode, 0);
    }
  }
}

// SIGTERM, which a desktop session's log-out sends, ends the run as closing the window does, at
// the prompt's next wake.
TEST_F(WindowFaceTest, SigtermEndsTheRunAsClosingTheWindowDoes) {
  auto face = MakeWindowFace();
  Machine* m = &face->Pc();
  pc::MachineScope scope(*m);
  RunFor(*m, 50);
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  try {
    RunFor(*m, 1000);
    ADD_FAILURE() << "the run went on after SIGTERM";
  } catch (const pc::ProgramEnd& end) {
    EXPECT_EQ(end.ExitCode, 0);
  }
}

TEST_F(WindowFaceTest, APictureGoesToThePicturesFolderAndTheWindowSaysWhere) {
  const FreshFolder fresh("tivrolan-desktop-");
  const std::filesystem::path& home = fresh.path;
  std::filesystem::create_directories(home / ".config");
  std::filesystem::create_directories(home / "Bilder");
  std::ofstream(home / ".config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  const InFolder inHome(home);  // where a picture would go without the pictures folder
  {
    auto face = MakeWindowFace();
    Machine* m = &face->Pc();
    pc::MachineScope scope(*m);
    for (int i = 0; i < pc::kCells; ++i) m->PokeWord(pc::kColorVideo + 2 * static_cast<uint32_t>(i), 0x4020);
    RunFor(*m, 50);
    Key(SDL_SCANCODE_S, 's', KMOD_LCTRL | KMOD_LALT);
    std::vector<std::filesystem::path> pictures;
    RunUntil(*m, [&] {
      pictures.clear();
      for (const auto& e : std::filesystem::directory_iterator(home / "Bilder")) pictures.push_back(e.path());
      const std::vector<XWindowShot> shots = Windows();
      return !pictures.empty() && shots.size() == 1 && shots[0].name != "Tivrolan" &&
             shots[0].At(5, 799) == 0x0000AAu;
    });
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].filename().string().rfind("tivrolan-", 0), 0u);
    EXPECT_TRUE(Keys(*m).empty());  // the window's key, not the PC's
    const XWindowShot s = Windows().at(0);
    EXPECT_EQ(s.name, "Tivrolan - Saved " + pictures[0].string());
    // The line over the picture's foot: blue with white letters; the picture above it unchanged.
    EXPECT_EQ(s.At(5, 799), 0x0000AAu);
    EXPECT_EQ(s.At(5, 767), 0xAA0000u);
    int white = 0;
    for (int x = 0; x < s.w; ++x)
      for (int y = 768; y < 800; ++y) white += s.At(x, y) == 0xFFFFFF;
    EXPECT_GT(white, 200);
    // What changes under the line while it is up stays under it: the line is drawn again over it.
    m->PokeWord(pc::kColorVideo + 2 * (24 * 80 + 40), 0x0EDB);  // yellow, under the line
    m->PokeWord(pc::kColorVideo + 2 * (23 * 80 + 40), 0x0EDB);  // and above it
    XWindowShot changed;
    RunUntil(*m, [&] { return (changed = Windows().at(0)).At(725, 750) == 0xFFFF55u; });
    ASSERT_EQ(changed.At(725, 750), 0xFFFF55u);
    for (int x = 720; x < 738; ++x)
      for (int y = 768; y < 800; ++y)
        ASSERT_NE(changed.At(x, y), 0xFFFF55u) << "the cell under the line shows at " << x << "," << y;
    // A few seconds on the line goes, from the title and from over the picture, which is whole again.
    XWindowShot later;
    RunUntil(*m, [&] {
      later = Windows().at(0);
      return later.name == "Tivrolan" && later.At(5, 799) == 0xAA0000u;
    });
    EXPECT_EQ(later.name, "Tivrolan");
    int red = 0;
    for (int x = 0; x < later.w; ++x)
      for (int y = 768; y < 800; ++y) red += later.At(x, y) == 0xAA0000u;
    EXPECT_EQ(red, later.w * 32 - 18 * 32);  // all but the yellow cell
  }
}

// Alt+Enter makes the window fill the screen and puts it back; the PC does not see the key, nor a
// repeat of it. The test's X server has no window manager to carry out a full-screen request: the
// window covers the screen itself, and is drawn at its new size.
TEST_F(WindowFaceTest, AltEnterSwitchesToFullScreenAndBack) {
  auto face = MakeWindowFace();
  Machine* m = &face->Pc();
  pc::MachineScope scope(*m);
  SDL_Window* window = nullptr;
  for (Uint32 id = 1; id < 1000 && !window; ++id) window = SDL_GetWindowFromID(id);
  ASSERT_NE(window, nullptr);
  SDL_Rect screen{};
  ASSERT_EQ(SDL_GetDisplayBounds(0, &screen), 0);
  // Whether the X window itself covers the screen, as the X server has it.
  auto covers = [&] {
    const std::vector<XWindowShot> shots = Windows();
    return shots.size() == 1 && shots[0].x == screen.x && shots[0].y == screen.y && shots[0].w == screen.w &&
           shots[0].h == screen.h;
  };
  auto fullScreen = [&](bool wanted) {
    RunUntil(*m, [&] { return covers() == wanted; });
    return covers();
  };
  RunFor(*m, 50);
  EXPECT_FALSE(fullScreen(false));
  Key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
  EXPECT_TRUE(fullScreen(true));
  SDL_Event repeat{};
  repeat.type = SDL_KEYDOWN;
  repeat.key.keysym = {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_RALT, 0};
  repeat.key.repeat = 1;
  Push(repeat);
  RunFor(*m, 100);
  EXPECT_TRUE(fullScreen(true)) << "a repeat switched it back";
  Key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_RALT);
  EXPECT_FALSE(fullScreen(false));
  EXPECT_TRUE(KeysUpTo(*m, 0).empty());
}

// A window manager that has gone (crashed, or was ended) leaves its check window's name and its
// list of what it supports on the root: nobody would carry out a full-screen request, so the window
// covers the screen itself, and asking after the gone window is no error that ends the run.
TEST_F(WindowFaceTest, AGoneWindowManagerLeftOnTheRootDoesNotTakeFullScreen) {
  ::Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const Window root = DefaultRootWindow(d);
  Window gone = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(d, gone);
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  const Atom supported = XInternAtom(d, "_NET_SUPPORTED", False);
  Atom full = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
  XChangeProperty(d, root, check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&gone), 1);
  XChangeProperty(d, root, supported, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&full),
                  1);
  XSync(d, False);
  {
    auto face = MakeWindowFace();
    Machine* m = &face->Pc();
    pc::MachineScope scope(*m);
    SDL_Rect screen{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &screen), 0);
    auto covers = [&] {
      const std::vector<XWindowShot> shots = Windows();
      return shots.size() == 1 && shots[0].w == screen.w && shots[0].h == screen.h;
    };
    RunFor(*m, 50);
    Key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
    EXPECT_TRUE(RunUntil(*m, covers)) << "the window did not cover the screen";
  }
  XDeleteProperty(d, root, check);
  XDeleteProperty(d, root, supported);
  XCloseDisplay(d);
}

// Standard error, for a while, into a file of its own; what was written there.
class CapturedStderr {
 public:
  CapturedStderr() : file_(std::tmpfile()), saved_(dup(2)) {
    std::fflush(stderr);
    dup2(fileno(file_), 2);
  }
  ~CapturedStderr() {
    Stop();
    std::fclose(file_);
  }
  std::string Stop() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, 2);
      close(saved_);
      saved_ = -1;
    }
    char buf[1024];
    const ssize_t n = pread(fileno(file_), buf, sizeof buf, 0);
    return std::string(buf, static_cast<size_t>(std::max<ssize_t>(n, 0)));
  }

 private:
  std::FILE* file_;
  int saved_;
};

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The window's own keys switch fill, aspect and sound, say so over the picture and in the title
// bar, and keep what the user chose, with the scale a resized window settles at, for the next
// start; what a command line says wins for its run; a damaged file is left out with one line.
TEST_F(WindowFaceTest, TheWindowsChoicesAreKeptForTheNextStart) {
  const uint16_t chord = KMOD_LCTRL | KMOD_LALT;
  {
    auto face = MakeWindowFace();
    Machine* m = &face->Pc();
    pc::MachineScope scope(*m);
    ASSERT_TRUE(RunUntil(*m, [] { return Windows().size() == 1 && Windows()[0].w == 1440; }));
    Key(SDL_SCANCODE_Z, SDLK_z, chord);
    ASSERT_TRUE(RunUntil(*m, [&] {
      return Contents(SettingsFile()).find("fill=yes\n") != std::string::npos;
    })) << Contents(SettingsFile());
    EXPECT_EQ(Windows().at(0).name, "Tivrolan - The picture fills the window (Ctrl+Alt+Z: whole pixels)");
    // 4:3 at the window's scale: 2, which fits the screen of this server (no window manager, no frame).
    Key(SDL_SCANCODE_R, SDLK_r, chord);
    EXPECT_TRUE(RunUntil(*m, [] { return Windows().at(0).w == 1440 && Windows()[0].h == 1080; }));
    // And back, and to 4:3 again: the scale kept each way.
    Key(SDL_SCANCODE_R, SDLK_r, chord);
    EXPECT_TRUE(RunUntil(*m, [] { return Windows().at(0).w == 1440 && Windows()[0].h == 800; }));
    Key(SDL_SCANCODE_R, SDLK_r, chord);
    EXPECT_TRUE(RunUntil(*m, [] { return Windows().at(0).w == 1440 && Windows()[0].h == 1080; }));
    Key(SDL_SCANCODE_M, SDLK_m, chord);
    ASSERT_TRUE(
        RunUntil(*m, [&] { return Contents(SettingsFile()).find("mute=yes\n") != std::string::npos; }));
    EXPECT_NE(Contents(SettingsFile()).find("aspect=4:3\n"), std::string::npos);
    EXPECT_EQ(Contents(SettingsFile()).find("scale="), std::string::npos) << "the program's own resize";
    EXPECT_TRUE(KeysUpTo(*m, 0).empty()) << "the PC saw the window's keys";
    // Full screen and back is no size the user chose.
    Key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
    RunFor(*m, 300);
    Key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
    EXPECT_TRUE(RunUntil(*m, [] { return Windows().at(0).w == 1440 && Windows()[0].h == 1080; }));
    RunFor(*m, 1300);
    EXPECT_EQ(Contents(SettingsFile()).find("scale="), std::string::npos) << "full screen and back";
    // Resized by the user: its scale is kept once it stays so a moment, and so is a resize back
    // to the size it opened at.
    OnTheWindow([](::Display* d, Window w) { XResizeWindow(d, w, 1000, 700); });
    EXPECT_TRUE(RunUntil(*m, [&] { return Contents(SettingsFile()).find("scale=1\n") != std::string::npos; }))
        << Contents(SettingsFile());
    OnTheWindow([](::Display* d, Window w) { XResizeWindow(d, w, 1440, 1080); });
    EXPECT_TRUE(RunUntil(*m, [&] { return Contents(SettingsFile()).find("scale=2\n") != std::string::npos; }))
        << Contents(SettingsFile());
    OnTheWindow([](::Display* d, Window w) { XResizeWindow(d, w, 1000, 700); });
    EXPECT_TRUE(RunUntil(*m, [&] { return Contents(SettingsFile()).find("scale=1\n") != std::string::npos; }))
        << Contents(SettingsFile());
  }
  {
    // As the user left it: 4:3 at scale 1, filling the window.
    CapturedStderr err;
    auto face = MakeWindowFace();
    Machine* m = &face->Pc();
    pc::MachineScope scope(*m);
    m->PokeWord(pc::kColorVideo, 0x0FDB);  // white, top left
    EXPECT_TRUE(
        RunUntil(*m, [] { return Windows().size() == 1 && Windows()[0].w == 720 && Windows()[0].h == 540; }));
    OnTheWindow([](::Display* d, Window w) { XMoveResizeWindow(d, w, 0, 0, 1600, 800); });
    // Filling: 1066 x 800 at 267, not 720 x 540 at 440, 130.
    EXPECT_TRUE(
        RunUntil(*m, [] { return Windows().at(0).w == 1600 && Windows()[0].At(269, 2) == 0xFFFFFFu; }));
    // And back to whole pixels with the key, at once: 720 x 540 at 440, 130.
    RunFor(*m, 300);  // the resize's own redraws done
    Key(SDL_SCANCODE_Z, SDLK_z, KMOD_LCTRL | KMOD_LALT);
    bool whole = false;  // before the key's line goes (which draws the whole window again)
    for (int i = 0; i < 100 && !whole; ++i) {
      RunFor(*m, 20);
      whole = Windows().at(0).At(442, 132) == 0xFFFFFFu;
    }
    EXPECT_TRUE(whole) << "not drawn again at once";
    EXPECT_EQ(Windows().at(0).At(269, 2), 0u);
    EXPECT_EQ(err.Stop(), "") << "a scale remembered is no scale asked for";
  }
  {
    // The command line wins, and is not kept.
    auto face = MakeWindowFace(Options(2, false, false));
    Machine* m = &face->Pc();
    pc::MachineScope scope(*m);
    EXPECT_TRUE(RunUntil(
        *m, [] { return Windows().size() == 1 && Windows()[0].w == 1440 && Windows()[0].h == 800; }));
  }
  EXPECT_NE(Contents(SettingsFile()).find("aspect=4:3\n"), std::string::npos);
  // A damaged file: one line, and the window opens as without one.
  std::ofstream(SettingsFile()) << "fill=perhaps\n";
  CapturedStderr err;
  auto face = MakeWindowFace();
  Machine* m = &face->Pc();
  pc::MachineScope scope(*m);
  EXPECT_TRUE(
      RunUntil(*m, [] { return Windows().size() == 1 && Windows()[0].w == 1440 && Windows()[0].h == 800; }));
  EXPECT_EQ(err.Stop(), "tivrolan-vga: " + SettingsFile().string() +
                            ": line 1: fill is yes or no; the settings are left out\n");
}

// The window's own line is drawn when it comes up, and again only where the picture under it
// changed: a change elsewhere leaves it alone.
TEST_F(WindowFaceTest, TheWindowsLineIsDrawnAgainOnlyWhereThePictureUnderItChanged) {
  auto face = MakeWindowFace();
  Machine* m = &face->Pc();
  pc::MachineScope scope(*m);
  m->SetCursorShape(0x20, 0);            // no cursor: nothing blinks
  m->PokeWord(pc::kColorVideo, 0x0FDB);  // white, top left: the picture is up
  ASSERT_TRUE(RunUntil(*m, [] { return Windows().size() == 1 && Windows()[0].At(1, 1) == 0xFFFFFFu; }));
  RunFor(*m, 100);
  Key(SDL_SCANCODE_M, SDLK_m, KMOD_LCTRL | KMOD_LALT);
  // At 2x the line is the picture's last 32 rows, blue.
  ASSERT_TRUE(RunUntil(*m, [] { return Windows().at(0).At(4, 790) == 0x0000AAu; }));
  auto paintOver = [] {
    OnTheWindow([](::Display* d, Window w) {
      GC gc = XCreateGC(d, w, 0, nullptr);
      XSetForeground(d, gc, 0x00FF00);
      XFillRectangle(d, w, gc, 0, 768, 1440, 32);
      XFreeGC(d, gc);
    });
  };
  paintOver();
  m->PokeWord(pc::kColorVideo + 2, 0x0FDB);  // white, the next cell
  ASSERT_TRUE(RunUntil(*m, [] { return Windows().at(0).At(19, 1) == 0xFFFFFFu; }));
  RunFor(*m, 100);
  EXPECT_EQ(Windows().at(0).At(4, 790), 0x00FF00u) << "the line was drawn again with a change above it";
  m->PokeWord(pc::kColorVideo + 2 * (pc::kCells - 1), 0x0FDB);  // under the line
  EXPECT_TRUE(RunUntil(*m, [] { return Windows().at(0).At(4, 790) == 0x0000AAu; }));
}

// The speaker sounds through the desktop's audio (here SDL's disk driver, which writes what it
// plays to a file), and after a second of silence the window lets the device go: the file stops
// growing.
TEST_F(WindowFaceTest, TheSpeakerPlaysAndTheDeviceGoesAfterSilence) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("tivrolan-desktop-audio-" + std::to_string(getpid()) + ".raw");
  std::filesystem::remove(file);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);  // milliseconds between buffers: no real time to wait for
  auto size = [&file] {
    std::error_code e;
    const auto n = std::filesystem::file_size(file, e);
    return e ? 0 : static_cast<size_t>(n);
  };
  {
    auto face = MakeWindowFace();
    Machine* m = &face->Pc();
    pc::MachineScope scope(*m);
    RunFor(*m, 50);
    m->Out(0x43, 0xB6);  // channel 2, square wave
    m->Out(0x42, 0xA9);  // 1193: 1 kHz
    m->Out(0x42, 0x04);
    m->Out(0x61, 0x03);
    RunFor(*m, 100);
    m->Out(0x61, 0x00);
    EXPECT_TRUE(RunUntil(*m, [&] { return size() > 2 * 48000 / 10; })) << "nothing was played";
    // Still for half a second, twice in a row: let go.
    size_t before = 0;
    EXPECT_TRUE(RunUntil(*m, [&] {
      const size_t now = size();
      const bool still = now == before;
      before = now;
      RunFor(*m, 250);
      return still && size() == now;
    })) << "the device was not let go";
  }
  // Muted from the start, and by the key: a tone plays silence.
  auto played = [&file] {
    std::ifstream in(file, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "muted by the key" : "muted from the start");
    std::filesystem::remove(file);
    WindowOptions options;
    options.mute = !byKey;
    auto face = MakeWindowFace(options);
    Machine* m = &face->Pc();
    pc::MachineScope scope(*m);
    if (byKey) Key(SDL_SCANCODE_M, SDLK_m, KMOD_LCTRL | KMOD_LALT);
    RunFor(*m, 50);
    m->Out(0x43, 0xB6);
    m->Out(0x42, 0xA9);
    m->Out(0x42, 0x04);
    m->Out(0x61, 0x03);
    RunFor(*m, 100);
    m->Out(0x61, 0x00);
    EXPECT_TRUE(RunUntil(*m, [&] { return size() > 2 * 48000 / 5; })) << "nothing was played";
    const std::vector<char> bytes = played();
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char b) { return b == 0; }))
        << "the tone was heard";
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::filesystem::remove(file);
}

// Where xdg-user-dir cannot be run, or names something that is no folder, the picture goes to the
// current folder.
TEST_F(WindowFaceTest, WithoutAPicturesFolderAPictureGoesToTheCurrentFolder) {
  const FreshFolder fresh("tivrolan-desktop-cwd-");
  const std::filesystem::path& here = fresh.path;
  std::filesystem::create_directories(here / "bin");  // a PATH with nothing to run
  std::filesystem::create_directories(here / ".config");
  std::ofstream(here / "Bilder") << "a file, not a folder";
  std::ofstream(here / ".config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  setenv("HOME", here.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (here / ".config").c_str(), 1);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  for (const bool xdgUserDir : {false, true}) {
    setenv("PATH", xdgUserDir ? path.c_str() : (here / "bin").c_str(), 1);
    std::vector<std::filesystem::path> pictures;
    {
      const InFolder inHere(here);
      auto face = MakeWindowFace();
      Machine* m = &face->Pc();
      pc::MachineScope scope(*m);
      RunFor(*m, 50);
      Key(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN);
      RunUntil(*m, [&] {
        pictures.clear();
        for (const auto& e : std::filesystem::directory_iterator(here))
          if (e.path().extension() == ".png") pictures.push_back(e.path());
        return !pictures.empty();
      });
    }
    setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(pictures.size(), 1u) << "xdg-user-dir " << xdgUserDir;
    EXPECT_EQ(pictures[0].filename().string().rfind("tivrolan-", 0), 0u);
    std::filesystem::remove(pictures[0]);
  }
}

// Standard input that brings data (a pipe) is the program's input; /dev/null, as a desktop launcher
// gives, is none: the window's keyboard is.
TEST_F(WindowFaceTest, APipeOnStandardInputIsInputAndDevNullIsNot) {
  const int saved = dup(0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  dup2(fds[0], 0);
  close(fds[0]);
  ASSERT_EQ(write(fds[1], "12\n", 3), 3);
  close(fds[1]);
  {
    auto face = MakeWindowFace();
    Machine* m = &face->Pc();
    pc::MachineScope scope(*m);
    EXPECT_TRUE(m->StdinRedirected());
    std::string got;
    while (auto b = m->ReadStdin()) got += static_cast<char>(*b);
    EXPECT_EQ(got, "12\n");
  }
  const int null = open("/dev/null", O_RDONLY);
  dup2(null, 0);
  close(null);
  {
    auto face = MakeWindowFace();
    Machine* m = &face->Pc();
    EXPECT_FALSE(m->StdinRedirected());
    EXPECT_FALSE(m->StdoutRedirected());  // the window is the screen, whatever standard output is
    // Asked all the same, it is at its end at once.
    uint8_t byte = 0;
    bool eof = false;
    EXPECT_FALSE(m->TryStdin(byte, eof));
    EXPECT_TRUE(eof);
  }
  dup2(saved, 0);
  close(saved);
}

// The bell the desktop hears: the console's, and one for each key the PC has no counterpart for.
TEST_F(WindowFaceTest, TheBellRingsOnTheDesktop) {
  int event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
  ::Display* d = XkbOpenDisplay(nullptr, &event, &error, &major, &minor, &reason);
  ASSERT_NE(d, nullptr);
  XkbSelectEvents(d, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
  XSync(d, False);
  auto bells = [&] {
    int n = 0;
    XSync(d, False);
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      n += e.type == event && reinterpret_cast<XkbAnyEvent*>(&e)->xkb_type == XkbBellNotify;
    }
    return n;
  };
  {
    auto face = MakeWindowFace();
    Machine* m = &face->Pc();
    pc::MachineScope scope(*m);
    // A loaded machine may take a while to pass the bell on: wait for the count, then a little
    // more so that one bell too many shows as well.
    auto bellsAfter = [&](int wanted) {
      int n = 0;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (n < wanted && std::chrono::steady_clock::now() < end) {
        RunFor(*m, 20);
        n += bells();
      }
      RunFor(*m, 50);
      return n + bells();
    };
    RunFor(*m, 50);
    m->Bell();
    EXPECT_EQ(bellsAfter(1), 1);
    Key(SDL_SCANCODE_F13, SDLK_F13);
    Key(SDL_SCANCODE_A, 'a', 0, "a");
    Key(SDL_SCANCODE_AUDIOPLAY, SDLK_AUDIOPLAY);
    EXPECT_EQ(bellsAfter(2), 2);
    EXPECT_EQ(Keys(*m), std::vector<uint16_t>{0x1E61});
    EXPECT_TRUE(m->Log().empty()) << "a run in a window keeps no record of its events";
  }
  XCloseDisplay(d);
}

// Bytes on standard input wake a machine waiting for anything, and so does its end: the wait is
// over long before its deadline.
TEST_F(WindowFaceTest, StandardInputWakesAWaitingMachine) {
  const int saved = dup(0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  dup2(fds[0], 0);
  close(fds[0]);
  {
    auto face = MakeWindowFace();
    Machine* m = &face->Pc();
    pc::MachineScope scope(*m);
    ASSERT_TRUE(m->StdinRedirected());
    RunFor(*m, 50);
    const auto waitEnds = [&m] {
      const uint64_t deadline = m->Clock() + pc::ClocksFromMs(10000);
      m->Idle(deadline);
      return m->Clock() < deadline;
    };
    ASSERT_EQ(write(fds[1], "7", 1), 1);
    EXPECT_TRUE(waitEnds()) << "the byte did not end the wait";
    EXPECT_EQ(m->ReadStdin(), std::optional<uint8_t>('7'));
    close(fds[1]);
    EXPECT_TRUE(waitEnds()) << "the end of the input did not end the wait";
    EXPECT_EQ(m->ReadStdin(), std::nullopt);
  }
  dup2(saved, 0);
  close(saved);
}

// A standard input left non-blocking by whoever started the program (read() ends with EAGAIN
// while nothing is there) is waited for, not taken as ended.
TEST_F(WindowFaceTest, ANonBlockingStandardInputIsWaitedFor) {
  const int saved = dup(0);
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  dup2(fds[0], 0);
  close(fds[0]);
  {
    auto face = MakeWindowFace();
    Machine* m = &face->Pc();
    pc::MachineScope scope(*m);
    ASSERT_TRUE(m->StdinRedirected());
    // Waited for, not spun on: next to no processor time while nothing comes (spinning on the
    // empty pipe would take a core).
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    RunFor(*m, 300);
    getrusage(RUSAGE_SELF, &after);
    auto ms = [](const rusage& r) {
      return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000 +
             (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000;
    };
    EXPECT_LT(ms(after) - ms(before), 150) << "processor milliseconds in 300 ms of waiting";
    ASSERT_EQ(write(fds[1], "ab", 2), 2);
    close(fds[1]);
    std::string got;
    uint8_t byte = 0;
    bool eof = false;
    RunUntil(*m, [&] {
      while (m->TryStdin(byte, eof)) got += static_cast<char>(byte);
      return eof;
    });
    EXPECT_EQ(got, "ab");
    EXPECT_TRUE(eof) << "the end of the input was not seen";
  }
  dup2(saved, 0);
  close(saved);
}

// The thread of this process blocked in read() on standard input, or 0.
pid_t StdinReaderThread() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "syscall");
    long number = -1;
    std::string fd;
    if (in >> number >> fd && number == SYS_read && fd == "0x0") return std::stoi(task.path().filename());
  }
  return 0;
}

// A signal that interrupts the reading of standard input (the thread's read() ends with EINTR)
// loses nothing: the bytes after it and the end of the input come as ever.
TEST_F(WindowFaceTest, ASignalWhileStandardInputIsReadLosesNothing) {
  static std::atomic<bool> caught{false};
  struct sigaction quiet = {}, old = {};
  quiet.sa_handler = [](int) { caught = true; };
  sigemptyset(&quiet.sa_mask);
  quiet.sa_flags = 0;  // no SA_RESTART: the read is interrupted
  ASSERT_EQ(sigaction(SIGUSR1, &quiet, &old), 0);
  const int saved = dup(0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  dup2(fds[0], 0);
  close(fds[0]);
  {
    auto face = MakeWindowFace();
    Machine* m = &face->Pc();
    pc::MachineScope scope(*m);
    pid_t reader = 0;
    RunUntil(*m, [&] { return (reader = StdinReaderThread()) != 0; });
    ASSERT_NE(reader, 0);
    ASSERT_EQ(syscall(SYS_tgkill, getpid(), reader, SIGUSR1), 0);
    ASSERT_TRUE(RunUntil(*m, [] { return caught.load(); }));
    RunFor(*m, 50);
    ASSERT_TRUE(RunUntil(*m, [&] { return StdinReaderThread() == reader; }));  // reading again
    ASSERT_EQ(write(fds[1], "ab", 2), 2);
    close(fds[1]);
    std::string got;
    RunUntil(*m, [&] {
      uint8_t byte = 0;
      bool eof = false;
      while (m->TryStdin(byte, eof)) got += static_cast<char>(byte);
      return eof;
    });
    EXPECT_EQ(got, "ab");
    uint8_t byte = 0;
    bool eof = false;
    EXPECT_FALSE(m->TryStdin(byte, eof));
    EXPECT_TRUE(eof) << "the end of the input was not seen";
  }
  dup2(saved, 0);
  close(saved);
  sigaction(SIGUSR1, &old, nullptr);
}

// What the program writes through DOS goes to the window, and a copy to standard output where that
// is not a terminal (a launcher's log, a file); a terminal there gets nothing, whatever standard
// error is.
TEST_F(WindowFaceTest, DosOutputIsCopiedToStandardOutputThatIsNoTerminal) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // Each way round: standard output a file and standard error the terminal, then the other way.
  std::string copied[2], onTerminal[2];
  for (int round = 0; round < 2; ++round) {
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = dup(1), savedErr = dup(2);
    std::rewind(file);
    ASSERT_EQ(ftruncate(fileno(file), 0), 0);
    dup2(round == 0 ? fileno(file) : terminal, 1);
    dup2(round == 0 ? terminal : fileno(file), 2);
    std::string failure;  // told once the test's own output is back
    try {
      auto face = MakeWindowFace();
      Machine* m = &face->Pc();
      pc::MachineScope scope(*m);
      for (const char c : std::string("Hi\r\n")) m->DirectOutput(static_cast<uint8_t>(c));
      RunFor(*m, 50);
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "an exception";
    }
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    ASSERT_EQ(failure, "") << "round " << round;
    char buf[256];
    ssize_t n = pread(fileno(file), buf, sizeof buf, 0);
    if (round == 0 && n > 0) copied[round].assign(buf, static_cast<size_t>(n));
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 0) == 1 && (p.revents & POLLIN) && (n = read(master, buf, sizeof buf)) > 0)
      onTerminal[round].append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(copied[0], "Hi\r\n");
  EXPECT_EQ(onTerminal[0], "");
  EXPECT_EQ(onTerminal[1], "");
  std::fclose(file);
  close(terminal);
  close(master);
}

// A window opens a step down and right of another of the program's windows where that one is: as
// the X server has it (no window manager), or as the window manager's list of its clients has it,
// whose windows sit in frames of the manager's own.
TEST_F(WindowFaceTest, AWindowOpensClearOfTheProgramsOtherWindow) {
  auto placeOfNew = [] {
    auto face = MakeWindowFace();
    Machine* m = &face->Pc();
    pc::MachineScope scope(*m);
    std::pair<int, int> at{-1, -1};
    RunUntil(*m, [&] {
      for (const XWindowShot& s : Windows())
        if (s.w == 1440) at = {s.x, s.y};  // the machine's, not the smaller one put in its way
      return at.first != -1;
    });
    return at;
  };
  const auto alone = placeOfNew();
  ASSERT_NE(alone.first, -1);
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const Window root = DefaultRootWindow(d);
  const Atom clients = XInternAtom(d, "_NET_CLIENT_LIST", False);
  for (const bool managed : {false, true}) {
    // Another window of the program's just where the new one would go; with a manager, inside a
    // frame, which is what the X server has at the top.
    const Window frame = XCreateSimpleWindow(d, root, alone.first - 5, alone.second - 30, 700, 500, 0, 0, 0);
    const Window other = managed ? XCreateSimpleWindow(d, frame, 5, 30, 690, 465, 0, 0, 0) : frame;
    XStoreName(d, other, "Tivrolan");
    XMapWindow(d, other);
    XMapWindow(d, frame);
    if (managed) {
      XChangeProperty(d, root, clients, XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&other), 1);
    } else {
      XMoveWindow(d, frame, alone.first, alone.second);
    }
    XSync(d, False);
    EXPECT_EQ(placeOfNew(), std::make_pair(alone.first + 32, alone.second + 32)) << "managed " << managed;
    XDeleteProperty(d, root, clients);
    XDestroyWindow(d, frame);
    XSync(d, False);
  }
  XCloseDisplay(d);
}

// The program's window as a window manager has it: its drawable area's place and size on the
// screen, and the frame the manager says it put round it (_NET_FRAME_EXTENTS); w = 0 while there
// is none.
struct ManagedWindow {
  int x = 0, y = 0, w = 0, h = 0;
  long frame[4] = {-1, -1, -1, -1};  // left, right, top, bottom
};
ManagedWindow Managed() {
  ManagedWindow found;
  ::Display* d = XOpenDisplay(nullptr);
  if (!d) return found;
  const Window root = DefaultRootWindow(d);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* list = nullptr;
  if (XGetWindowProperty(d, root, XInternAtom(d, "_NET_CLIENT_LIST", False), 0, 64, False, XA_WINDOW, &type,
                         &format, &items, &left, &list) == Success &&
      list) {
    for (unsigned long i = 0; i < items && !found.w; ++i) {
      const Window w = reinterpret_cast<Window*>(list)[i];
      char* name = nullptr;
      XWindowAttributes a{};
      Window child = 0;
      if (XFetchName(d, w, &name) && name && std::string_view(name).starts_with("Tivrolan") &&
          XGetWindowAttributes(d, w, &a) &&
          XTranslateCoordinates(d, w, root, 0, 0, &found.x, &found.y, &child)) {
        found.w = a.width, found.h = a.height;
        unsigned char* extents = nullptr;
        unsigned long n = 0;
        if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL,
                               &type, &format, &n, &left, &extents) == Success &&
            extents && n == 4)
          std::copy_n(reinterpret_cast<long*>(extents), 4, found.frame);
        if (extents) XFree(extents);
      }
      if (name) XFree(name);
    }
  }
  if (list) XFree(list);
  XCloseDisplay(d);
  return found;
}

// Whether a window manager runs on the display (holds the screen's WM_S0 selection).
bool WindowManagerRuns() {
  ::Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const bool runs = XGetSelectionOwner(d, XInternAtom(d, "WM_S0", False)) != 0;
  XCloseDisplay(d);
  return runs;
}

// Under a window manager the window is placed by the frame the manager says it puts round it
// before the window is shown (openbox's: 1 across, 20 above, 5 below), not by the one assumed:
// the frame, not the drawable area, is centred in the screen.
TEST_F(WindowFaceTest, UnderAWindowManagerTheWindowIsCentredWithItsFrame) {
  const pid_t wm = fork();
  if (wm == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0), dup2(null, 1), dup2(null, 2);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    execlp("openbox", "openbox", nullptr);
    _exit(127);
  }
  for (int i = 0; i < 250 && !WindowManagerRuns(); ++i) usleep(20000);
  if (!WindowManagerRuns()) {
    kill(wm, SIGTERM);
    waitpid(wm, nullptr, 0);
    GTEST_SKIP() << "no openbox";
  }
  ManagedWindow got;
  {
    auto face = MakeWindowFace();
    Machine* m = &face->Pc();
    pc::MachineScope scope(*m);
    RunUntil(*m, [&] { return (got = Managed()).w == 1440 && got.frame[0] >= 0; });
  }
  kill(wm, SIGTERM);
  waitpid(wm, nullptr, 0);
  for (int i = 0; i < 250 && WindowManagerRuns(); ++i) usleep(20000);  // the next tests have none
  ASSERT_EQ(got.w, 1440);
  EXPECT_EQ(got.h, 800);
  EXPECT_EQ((std::vector<long>{got.frame, got.frame + 4}), (std::vector<long>{1, 1, 20, 5}));
  // The frame box, 1442 x 825, in the middle of 1920 x 1080.
  EXPECT_EQ(got.x - 1, (1920 - 1442) / 2);
  EXPECT_EQ(got.y - 20, (1080 - 825) / 2);
}

// Xlib's compose cache: for a user other than root the window makes the folder in the XDG cache
// folder, each new part of it the user's alone, and names it to Xlib; a folder the user named
// already stays theirs; root gets none (Xlib keeps no cache for root).
TEST_F(WindowFaceTest, XlibsComposeCacheGoesToTheUsersCacheFolder) {
  const std::filesystem::path top =
      std::filesystem::temp_directory_path() / ("tivrolan-desktop-cache-" + std::to_string(getpid()));
  std::filesystem::remove_all(top);
  std::filesystem::create_directories(top / "cache");
  std::filesystem::permissions(top, std::filesystem::perms::all);
  std::filesystem::permissions(top / "cache", std::filesystem::perms::all);
  const std::string cache = (top / "cache").string(), folder = cache + "/tivrolan/compose";
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  // As a user (nobody, when the test runs as root), in a process of its own: what it named, or why
  // not.
  const bool root = geteuid() == 0;
  const uid_t user = root ? 65534 : geteuid();
  auto asUser = [&](const char* named) {
    int fds[2];
    if (pipe(fds) != 0) return std::string("no pipe");
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      if (named)
        setenv("XCOMPOSECACHE", named, 1);
      else
        unsetenv("XCOMPOSECACHE");
      std::string said = "could not become nobody";
      if (!root || (setegid(65534) == 0 && seteuid(65534) == 0)) {
        try {
          auto face = MakeWindowFace();
        } catch (const std::exception&) {
        }
        const char* v = std::getenv("XCOMPOSECACHE");
        said = v ? v : "(none)";
      }
      if (write(fds[1], said.data(), said.size()) < 0) _exit(2);
      _exit(0);
    }
    close(fds[1]);
    std::string said;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return said;
  };
  EXPECT_EQ(asUser(nullptr), folder);
  for (const std::string& made : {cache + "/tivrolan", folder}) {
    struct stat st {};
    ASSERT_EQ(stat(made.c_str(), &st), 0) << made;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << made;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    EXPECT_EQ(st.st_uid, user) << made;
  }
  // Made already: used as it is.
  EXPECT_EQ(asUser(nullptr), folder);
  std::filesystem::remove_all(cache + "/tivrolan");
  EXPECT_EQ(asUser("/somewhere/of/my/own"), "/somewhere/of/my/own");
  EXPECT_FALSE(std::filesystem::exists(cache + "/tivrolan"));
  // Root.
  if (root) {
    unsetenv("XCOMPOSECACHE");
    { auto face = MakeWindowFace(); }
    EXPECT_EQ(std::getenv("XCOMPOSECACHE"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(cache + "/tivrolan"));
  }
  unsetenv("XDG_CACHE_HOME");
  std::filesystem::remove_all(top);
}

// Each says why in one line.
TEST_F(WindowFaceTest, DisplaysThatShowNoWindowAreRefused) {
  auto refusal = [] {
    try {
      MakeWindowFace();
    } catch (const DisplayError& e) {
      return std::string(e.what());
    }
    return std::string("(a window was opened)");
  };
  setenv("DISPLAY", ":1234", 1);
  EXPECT_EQ(refusal(), "cannot open a window on the display (DISPLAY=:1234): no window system answers there");
  setenv("DISPLAY", server_.Display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  try {
    MakeWindowFace();
    ADD_FAILURE() << "the offscreen driver was taken";
  } catch (const DisplayError& e) {
    EXPECT_NE(std::string(e.what()).find("shows no window"), std::string::npos) << e.what();
  }
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("DISPLAY");
  EXPECT_EQ(refusal(), "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
}

}  // namespace

namespace {

// weston on the test's X server (its X11 backend, the kiosk shell showing the window full screen
// on its 1500 x 900 output, drawn without OpenGL), for the window on Wayland alone; gone at the end.
class Weston {
 public:
  Weston() {
    runtime_ = std::filesystem::temp_directory_path() / ("tivrolan-weston-" + std::to_string(getpid()));
    std::filesystem::remove_all(runtime_);
    std::filesystem::create_directories(runtime_);
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0), dup2(null, 1), dup2(null, 2);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      execlp("weston", "weston", "--backend=x11-backend.so", "--shell=kiosk-shell.so",
             "--socket=wayland-test", "--width=1500", "--height=900", "--use-pixman", "--no-config", nullptr);
      _exit(127);
    }
    for (int i = 0; i < 500 && !Ready(); ++i) usleep(20000);
  }
  ~Weston() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(runtime_, ignored);
    unsetenv("XDG_RUNTIME_DIR");
  }
  bool Ready() const { return std::filesystem::exists(runtime_ / "wayland-test") && Output() != 0; }

  // weston's window on the X server, 0 while there is none.
  static Window Output() {
    Window found = 0;
    ::Display* d = XOpenDisplay(nullptr);
    if (!d) return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
    // By its class, since weston names its window only in _NET_WM_NAME.
    for (unsigned i = 0; i < n && !found; ++i) {
      XClassHint hint{};
      if (XGetClassHint(d, children[i], &hint) && hint.res_class &&
          std::string_view(hint.res_class) == "Weston Compositor")
        found = children[i];
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
    if (children) XFree(children);
    XCloseDisplay(d);
    return found;
  }
  // What weston shows: its output's pixels.
  static XWindowShot Shot() {
    XWindowShot s;
    ::Display* d = XOpenDisplay(nullptr);
    if (!d) return s;
    XWindowAttributes a{};
    const Window w = Output();
    if (w && XGetWindowAttributes(d, w, &a)) {
      if (XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                                  AllPlanes, ZPixmap)) {
        s.w = a.width, s.h = a.height;
        for (int y = 0; y < a.height; ++y)
          for (int x = 0; x < a.width; ++x)
            s.pixels.push_back(static_cast<uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF);
        XDestroyImage(img);
      }
    }
    XCloseDisplay(d);
    return s;
  }

 private:
  pid_t pid_ = -1;
  std::filesystem::path runtime_;
};

}  // namespace

// Adds the window's shared-memory buffers mapped now to `seen` (their inode numbers).
void MemfdsSeen(std::set<std::string>& seen) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/memfd:tivrolan-window") == std::string::npos) continue;
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode;
    fields >> range >> perms >> offset >> device >> inode;
    seen.insert(inode);
  }
}

// On Wayland alone the picture goes to the compositor in shared-memory buffers, only what changed:
// a buffer the compositor gives back catches up on what changed while it was away, so that after
// any run of changes the screen shows the PC's screen as it is, wherever each change was.
TEST_F(WindowFaceTest, OnWaylandEveryChangeReachesTheScreen) {
#ifdef __SANITIZE_ADDRESS__
  // libdecor's plugins leave what they allocate unfreed and are unloaded before LeakSanitizer
  // looks, so their leaks name no library a suppression could match; the end-to-end run on
  // Wayland checks the window's own objects with the window system's libraries suppressed.
  const __lsan::ScopedDisabler unchecked;
#endif
  const Weston weston;
  ASSERT_TRUE(weston.Ready()) << "weston did not start";
  const std::string display = server_.Display();
  unsetenv("DISPLAY");
  setenv("WAYLAND_DISPLAY", "wayland-test", 1);
  std::string failure;
  try {
    auto face = MakeWindowFace();
    Machine* m = &face->Pc();
    pc::MachineScope scope(*m);
    m->SetCursorShape(0x20, 0);             // no cursor: nothing blinks
    setenv("DISPLAY", display.c_str(), 1);  // for the test's own look at weston's output
    // Full screen on the 1500 x 900 output: twice the picture's size, in the middle. The cell at
    // row r, column c shows at 30 + 18c, 50 + 32r; its middle pixel is taken.
    auto at = [](int row, int column) { return std::pair{30 + 18 * column + 9, 50 + 32 * row + 16}; };
    // Cells lit one after another across the screen, each one put out again by the next: the
    // window's buffers in turn, each catching up on the change it did not show. (Not faster than
    // weston gives them back: the changes that find every buffer on the compositor's side wait for
    // the next change, which a burst may never have.)
    std::set<std::string> buffers;  // the window's shared-memory buffers seen
    const int cells[][2] = {{0, 0}, {24, 79}, {12, 40}, {0, 79}, {24, 0}, {5, 5}, {20, 60}, {1, 1}};
    for (size_t i = 0; i < std::size(cells); ++i) {
      const auto [row, column] = cells[i];
      m->PokeWord(pc::kColorVideo + 2 * static_cast<uint32_t>(row * 80 + column), 0x0FDB);
      if (i > 0)
        m->PokeWord(pc::kColorVideo + 2 * static_cast<uint32_t>(cells[i - 1][0] * 80 + cells[i - 1][1]),
                    0x0720);
      RunFor(*m, 60);
      MemfdsSeen(buffers);
    }
    EXPECT_GE(buffers.size(), 1u) << "no shared-memory buffer seen";
    EXPECT_LE(buffers.size(), 3u) << "a buffer made anew for a change, not one used again";
    XWindowShot s;
    RunUntil(*m, [&] {
      s = Weston::Shot();
      const auto [x, y] = at(1, 1);
      return s.w == 1500 && s.At(x, y) == 0xFFFFFFu;
    });
    RunFor(*m, 300);
    s = Weston::Shot();
    ASSERT_EQ(s.w, 1500);
    for (size_t i = 0; i < std::size(cells); ++i) {
      const auto [x, y] = at(cells[i][0], cells[i][1]);
      EXPECT_EQ(s.At(x, y), i + 1 == std::size(cells) ? 0xFFFFFFu : 0u)
          << "row " << cells[i][0] << ", column " << cells[i][1];
    }
    // A burst of changes finds the buffer last shown still the compositor's, which is never
    // written while it is: another one is taken (three at most).
    std::set<std::string> burst;
    for (uint32_t i = 0; i < 8; ++i) {
      m->PokeWord(pc::kColorVideo + 2 * (10 * 80 + i), 0x0FDB);
      RunFor(*m, 2);
      MemfdsSeen(burst);
    }
    EXPECT_GE(burst.size(), 2u) << "a buffer written while the compositor had it";
    EXPECT_LE(burst.size(), 3u);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  setenv("DISPLAY", display.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_EQ(failure, "");
}
