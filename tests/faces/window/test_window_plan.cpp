#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

#include "faces/window/window_plan.h"
#include "pc/clock.h"

namespace faces::window {
void PrintTo(const Point& p, std::ostream* os) {
  *os << "(" << p.x << ", " << p.y << ")";
}
}  // namespace faces::window

namespace {

using namespace faces::window;

TEST(WindowPlan, OnlyDriversThatShowAWindowCount) {
  for (const char* name : {"x11", "wayland"}) EXPECT_TRUE(ShowsWindows(name)) << name;
  for (const char* name : {"offscreen", "dummy", "evdev", "kmsdrm", "", "X11"})
    EXPECT_FALSE(ShowsWindows(name)) << name;

  EXPECT_TRUE(WaylandNamed("wayland-0", "/run/user/1000"));
  EXPECT_TRUE(WaylandNamed("/run/user/1000/wayland-0", nullptr));
  EXPECT_FALSE(WaylandNamed("wayland-0", nullptr));  // nowhere to look for it
  EXPECT_FALSE(WaylandNamed("wayland-0", ""));
  EXPECT_FALSE(WaylandNamed("", "/run/user/1000"));
  EXPECT_FALSE(WaylandNamed(nullptr, "/run/user/1000"));

  EXPECT_STREQ(DriversToTry(true, false), "x11");
  EXPECT_STREQ(DriversToTry(false, true), "wayland");
  EXPECT_STREQ(DriversToTry(true, true), "x11,wayland");
}

TEST(WindowPlan, AnUnreachableDisplayIsSaidInOneLine) {
  EXPECT_EQ(UnreachableDisplayMessage(":99", nullptr, "no window system answers there"),
            "cannot open a window on the display (DISPLAY=:99): no window system answers there");
  EXPECT_EQ(UnreachableDisplayMessage(":1", "wayland-9", "why\nand more\n"),
            "cannot open a window on the display (DISPLAY=:1, WAYLAND_DISPLAY=wayland-9): why and more ");
  EXPECT_EQ(UnreachableDisplayMessage("", "w", ""),
            "cannot open a window on the display (WAYLAND_DISPLAY=w)");
}

TEST(WindowPlan, TheFirstWindowFitsTheUsableArea) {
  struct Case {
    Rect usable;
    int requested;
    bool tall;
    int scale;  // 0: smaller than scale 1
    int w, h;
    bool note;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1080}, 0, false, 2, 1440, 800, false},  // 2x and its frame fit, 3x does not
      {{0, 0, 1920, 1080}, 2, false, 2, 1440, 800, false},
      {{0, 0, 1920, 1080}, 1, false, 1, 720, 400, false},
      {{0, 0, 1920, 1080}, 3, false, 2, 1440, 800, true},  // clamped, with a line to say so
      {{0, 0, 1920, 1080}, 0, true, 1, 720, 540, false},   // 1440 x 1080 leaves no room for a title bar
      {{0, 0, 1024, 768}, 0, false, 1, 720, 400, false},
      {{0, 0, 1456, 848}, 0, false, 2, 1440, 800, false},
      {{0, 0, 1455, 848}, 0, false, 1, 720, 400, false},
      {{0, 0, 1456, 847}, 0, false, 1, 720, 400, false},
      {{0, 0, 3840, 2160}, 0, false, 5, 3600, 2000, false},
      {{0, 0, 2560, 1440}, 0, true, 2, 1440, 1080, false},
      {{0, 0, 736, 448}, 0, false, 1, 720, 400, false},  // scale 1 just fits
      // Smaller than the picture: as large as fits with the frame, in proportion.
      {{0, 0, 735, 448}, 0, false, 0, 719, 399, false},
      {{0, 0, 640, 480}, 0, false, 0, 624, 346, false},
      {{0, 0, 640, 480}, 2, false, 0, 624, 346, true},
      {{0, 0, 640, 480}, 1, false, 0, 624, 346, true},
      {{0, 0, 640, 480}, 0, true, 0, 576, 432, false},
      {{0, 0, 800, 600}, 0, true, 1, 720, 540, false},
      {{0, 0, 800, 587}, 0, true, 0, 718, 539, false},
      // No smaller than the window may be made, half the picture's size, however small the room.
      {{0, 0, 390, 260}, 0, false, 0, 374, 207, false},
      {{0, 0, 300, 200}, 0, false, 0, 360, 200, false},
      {{0, 0, 0, 0}, 0, true, 0, 360, 270, false},
  };
  for (const Case& c : cases) {
    const FirstWindow f = ChooseFirstWindow(c.usable, c.requested, c.tall);
    SCOPED_TRACE(testing::Message() << c.usable.w << "x" << c.usable.h << " --scale=" << c.requested
                                    << (c.tall ? " 4:3" : ""));
    EXPECT_EQ(f.scale, c.scale);
    EXPECT_EQ(f.size, (Rect{0, 0, c.w, c.h}));
    EXPECT_EQ(!f.note.empty(), c.note);
  }
  EXPECT_EQ(ChooseFirstWindow({0, 0, 1920, 1080}, 3, false).note,
            "--scale=3 does not fit the screen's 1920x1080 usable area; the window opens at --scale=2");
  EXPECT_EQ(ChooseFirstWindow({0, 0, 640, 480}, 2, false).note,
            "--scale=2 does not fit the screen's 640x480 usable area; the window opens at 624x346, smaller "
            "than --scale=1");
  // The frame the window manager says it puts round the window, rather than the one assumed:
  // none at all without a window manager, or more than assumed.
  EXPECT_EQ(ChooseFirstWindow({0, 0, 640, 480}, 0, false, Frame{}).size, (Rect{0, 0, 640, 355}));
  EXPECT_EQ(ChooseFirstWindow({0, 0, 1920, 1080}, 0, true, Frame{}).size, (Rect{0, 0, 1440, 1080}));
  EXPECT_EQ(ChooseFirstWindow({0, 0, 736, 448}, 0, false, Frame{1, 2, 20, 29}).size, (Rect{0, 0, 718, 399}));
  EXPECT_EQ(ChooseFirstWindow({0, 0, 1456, 848}, 0, false, Frame{8, 9, 40, 8}).scale, 1);
  EXPECT_EQ(ChooseFirstWindow({0, 0, 1456, 848}, 0, false, Frame{8, 8, 41, 8}).scale, 1);
  // Where the display does not say its size, the window opens at twice the picture's size, and
  // just so: a pixel less of room would bring it down to once.
  const Rect unknown = UnknownUsableArea();
  EXPECT_EQ(unknown, (Rect{0, 0, 1440 + kFrameWidth, 800 + kFrameHeight}));
  EXPECT_EQ(ChooseFirstWindow(unknown, 0, false).scale, 2);
  EXPECT_EQ(ChooseFirstWindow(unknown, 0, true).scale, 1);
}

TEST(WindowPlan, ASecondWindowDoesNotOpenOverTheFirst) {
  const Rect usable{0, 30, 1920, 1050};  // a panel at the top
  const Rect size{0, 0, 1440, 800};
  const Point centre{232 + 8, 30 + 101 + 40};
  EXPECT_EQ(PlaceWindow(usable, size, {}), centre);
  EXPECT_EQ(PlaceWindow(usable, size, {{1000, 900}}), centre);  // another window elsewhere
  // The first one where the window manager put it: moved by its frame, it is still at the place.
  const Point second{centre.x + kCascadeStep, centre.y + kCascadeStep};
  EXPECT_EQ(PlaceWindow(usable, size, {centre}), second);
  EXPECT_EQ(PlaceWindow(usable, size, {{centre.x + 1, centre.y + 20}}), second);
  // How close counts: under half a step across, under the title bar and half a step down.
  EXPECT_EQ(PlaceWindow(usable, size, {{centre.x + kCascadeStep / 2 - 1, centre.y}}), second);
  EXPECT_EQ(PlaceWindow(usable, size, {{centre.x - kCascadeStep / 2, centre.y}}), centre);
  EXPECT_EQ(PlaceWindow(usable, size, {{centre.x, centre.y - kFrameHeight - kCascadeStep / 2 + 1}}), second);
  EXPECT_EQ(PlaceWindow(usable, size, {{centre.x, centre.y + kFrameHeight + kCascadeStep / 2}}), centre);
  const Point third{second.x + kCascadeStep, second.y + kCascadeStep};
  EXPECT_EQ(PlaceWindow(usable, size, {centre, second}), third);
  EXPECT_EQ(PlaceWindow(usable, size, {second, centre}), third);
  // Where a step would leave the usable area, the next try is its top left.
  const Rect tight{0, 0, 1456 + 40, 848 + 40};
  const Point first = PlaceWindow(tight, size, {});
  EXPECT_EQ(first, (Point{20 + 8, 20 + 40}));
  EXPECT_EQ(PlaceWindow(tight, size, {first}), (Point{8, 40}));
  // ... across alone, or down alone.
  const Rect narrow{0, 0, 1456 + 40, 848 + 400}, low{0, 0, 1456 + 400, 848 + 40};
  EXPECT_EQ(PlaceWindow(narrow, size, {PlaceWindow(narrow, size, {})}), (Point{8, 40}));
  EXPECT_EQ(PlaceWindow(low, size, {PlaceWindow(low, size, {})}), (Point{8, 40}));
  // A step that ends exactly at the area's right and bottom edges still fits.
  const Rect exact{0, 0, 1456 + 64, 848 + 64};
  EXPECT_EQ(PlaceWindow(exact, size, {{32 + 8, 32 + 40}}), (Point{64 + 8, 64 + 40}));
  // A window larger than the area opens at its top left.
  EXPECT_EQ(PlaceWindow({100, 50, 800, 600}, size, {}), (Point{108, 90}));
  // Centred with the frame the window manager gives, or none.
  EXPECT_EQ(PlaceWindow({0, 0, 800, 600}, {0, 0, 720, 400}, {}, Frame{1, 1, 20, 5}), (Point{40, 107}));
  EXPECT_EQ(PlaceWindow({0, 0, 640, 480}, {0, 0, 640, 355}, {}, Frame{}), (Point{0, 62}));
}

TEST(WindowPlan, AGrownWindowIsMovedBackOnTheScreen) {
  const Rect usable{0, 30, 1920, 1050};
  const Frame frame{1, 2, 20, 5};
  EXPECT_EQ(KeepOnScreen(usable, {240, 140, 1440, 800}, frame), (Point{240, 140}));  // it fits
  EXPECT_EQ(KeepOnScreen(usable, {240, 140, 1440, 1020}, frame), (Point{240, 55}));  // up to the panel
  EXPECT_EQ(KeepOnScreen(usable, {600, 50, 1440, 1020}, frame), (Point{478, 50}));   // left
  EXPECT_EQ(KeepOnScreen(usable, {0, 30, 1440, 800}, frame), (Point{1, 50}));        // its frame too
  EXPECT_EQ(KeepOnScreen(usable, {500, 500, 3000, 2000}, frame), (Point{1, 50}));    // too large
  EXPECT_EQ(KeepOnScreen(usable, {477, 50, 1440, 1025}, frame), (Point{477, 50}));   // just so
}

TEST(WindowPlan, AWaitIsInWholeMillisecondsRoundedUp) {
  constexpr uint64_t ms = pc::kPitHz / 1000;  // 1193 clocks, a little under a millisecond
  const struct {
    uint64_t wake, now;
    bool past;
    int expect;
  } cases[] = {
      {1000, 1000, false, 0},
      {1000, 1000, true, 1},  // due now
      {900, 1000, false, 0},
      {900, 1000, true, 1},  // past already
      {1001, 1000, false, 1},
      {1001, 1000, true, 2},  // a clock is a millisecond, rounded up
      {ms, 0, false, 1},
      {ms + 1, 0, false, 2},               // 1193 clocks are under 1 ms, 1194 over
      {pc::kPitHz, 0, false, 1000},        // a second
      {pc::kPitHz * 61, 0, false, 60000},  // at most a minute
      {pc::kPitHz * 61, 0, true, 60000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WaitMs(c.wake, c.now, c.past), c.expect)
        << c.wake << " from " << c.now << (c.past ? " past" : "");
}

TEST(WindowPlan, TheWindowKeepsItsOwnKeys) {
  struct Case {
    SDL_Scancode sc;
    uint16_t mod;
    WindowKey expect;
  };
  const Case cases[] = {
      {SDL_SCANCODE_RETURN, KMOD_LALT, WindowKey::FullScreen},
      {SDL_SCANCODE_KP_ENTER, KMOD_RALT, WindowKey::FullScreen},
      {SDL_SCANCODE_RETURN, KMOD_LALT | KMOD_LCTRL, WindowKey::Pc},
      {SDL_SCANCODE_RETURN, 0, WindowKey::Pc},
      {SDL_SCANCODE_PRINTSCREEN, 0, WindowKey::Picture},
      {SDL_SCANCODE_PRINTSCREEN, KMOD_LSHIFT, WindowKey::Picture},
      {SDL_SCANCODE_PRINTSCREEN, KMOD_RCTRL, WindowKey::Pc},  // the PC's printer echo
      {SDL_SCANCODE_S, KMOD_LCTRL | KMOD_LALT, WindowKey::Picture},
      {SDL_SCANCODE_S, KMOD_RCTRL | KMOD_RALT | KMOD_SHIFT, WindowKey::Picture},
      {SDL_SCANCODE_S, KMOD_LCTRL, WindowKey::Pc},
      {SDL_SCANCODE_S, KMOD_LALT, WindowKey::Pc},
      {SDL_SCANCODE_D, KMOD_LCTRL | KMOD_LALT, WindowKey::Pc},
      {SDL_SCANCODE_Z, KMOD_LCTRL | KMOD_LALT, WindowKey::Fill},
      {SDL_SCANCODE_R, KMOD_RCTRL | KMOD_LALT, WindowKey::Aspect},
      {SDL_SCANCODE_M, KMOD_LCTRL | KMOD_RALT | KMOD_SHIFT, WindowKey::Mute},
      {SDL_SCANCODE_Z, KMOD_LCTRL, WindowKey::Pc},
      {SDL_SCANCODE_R, KMOD_LALT, WindowKey::Pc},  // Alt+R is the PC's
      {SDL_SCANCODE_M, 0, WindowKey::Pc},
      {SDL_SCANCODE_F, KMOD_LCTRL | KMOD_LALT, WindowKey::Pc},  // a desktop's file manager
  };
  for (const Case& c : cases)
    EXPECT_EQ(WindowKeyOf(c.sc, c.mod), c.expect) << SDL_GetScancodeName(c.sc) << " mod " << c.mod;
}

TEST(WindowPlan, PicturesGoToThePicturesFolderOrTheCurrentOne) {
  const auto folders = [](const std::string& p) { return p == "/home/u/Bilder" || p == "/home/u"; };
  EXPECT_EQ(PicturesFolder(std::string("/home/u/Bilder\n"), "/work", folders), "/home/u/Bilder");
  EXPECT_EQ(PicturesFolder(std::string("/home/u"), "/work", folders), "/home/u");
  EXPECT_EQ(PicturesFolder(std::nullopt, "/work", folders), "/work");                       // not installed
  EXPECT_EQ(PicturesFolder(std::string("/home/u/Pictures\n"), "/work", folders), "/work");  // no such folder
  EXPECT_EQ(PicturesFolder(std::string("Bilder\n"), "/work", folders), "/work");            // not a full path
  EXPECT_EQ(PicturesFolder(std::string("\n"), "/work", folders), "/work");
}

TEST(WindowPlan, TheComposeCacheIsInTheXdgCacheFolder) {
  using faces::window::ComposeCacheFolder;
  struct Case {
    const char *xdg, *home, *want;
  };
  const Case cases[] = {
      {"/var/c", "/home/u", "/var/c/tivrolan/compose"},
      {nullptr, "/home/u", "/home/u/.cache/tivrolan/compose"},
      {"", "/home/u", "/home/u/.cache/tivrolan/compose"},
      {"cache", "/home/u", "/home/u/.cache/tivrolan/compose"},  // a relative one is ignored
      {nullptr, "u", ""},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComposeCacheFolder(c.xdg, c.home), c.want)
        << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
}

TEST(WindowPlan, APictureNeverTakesTheNameOfAFileThere) {
  setenv("TZ", "UTC", 1);
  tzset();
  const int64_t t = 1798191234;  // 2026-12-25 09:33:54 UTC
  std::set<std::string> there;
  const auto exists = [&there](const std::string& p) { return there.count(p) > 0; };
  EXPECT_EQ(PicturePath("/home/u/Bilder", t, exists), "/home/u/Bilder/tivrolan-2026-12-25-093354.png");
  EXPECT_EQ(PicturePath("/", t, exists), "/tivrolan-2026-12-25-093354.png");
  there = {"/p/tivrolan-2026-12-25-093354.png"};
  EXPECT_EQ(PicturePath("/p", t, exists), "/p/tivrolan-2026-12-25-093354-2.png");
  there.insert("/p/tivrolan-2026-12-25-093354-2.png");
  EXPECT_EQ(PicturePath("/p/", t, exists), "/p/tivrolan-2026-12-25-093354-3.png");
  EXPECT_EQ(PictureMessage("/p/a.png", true, ""), "Saved /p/a.png");
  EXPECT_EQ(PictureMessage("/p/a.png", false, "Permission denied"),
            "Cannot save /p/a.png: Permission denied");
}

}  // namespace
