/*
 * Draws an SDL canvas straight into an X11 window with XPutImage, without converting pixels.
 * MakeX11Output gives an output only if the window's visual and the server's byte order match the
 * canvas format, else null. Put then wraps the canvas's own memory in an XImage, kept from call to
 * call until the canvas changes.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <optional>

#include "faces/window/window_output.h"
#include "faces/window/window_system.h"

namespace faces::window {

namespace {

class X11Output : public WindowOutput {
 public:
  // The constructor is private, so an output exists only after these checks; that is also why it
  // is built with new and not make_unique.
  static std::unique_ptr<WindowOutput> For(SDL_Window* window) {
    const std::optional<SDL_SysWMinfo> info = WindowSystemInfo(window, SDL_SYSWM_X11);
    if (!info) return nullptr;
    Display* display = info->info.x11.display;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, info->info.x11.window, &attributes)) return nullptr;
    const Visual* v = attributes.visual;
    if (!v || !X11TakesCanvas(v->red_mask, v->green_mask, v->blue_mask, attributes.depth,
                              ImageByteOrder(display) == LSBFirst))
      return nullptr;
    return std::unique_ptr<X11Output>(new X11Output(display, info->info.x11.window, attributes));
  }
  ~X11Output() override {
    Forget();
    XFreeGC(display_, gc_);
  }

  void Put(SDL_Surface* canvas, const std::vector<SDL_Rect>& rects) override {
    // The image points at the canvas's pixels without copying them, so a canvas with other memory
    // or another size needs a new one.
    if (!image_ || image_->data != canvas->pixels || image_->width != canvas->w ||
        image_->height != canvas->h) {
      Forget();
      image_ = XCreateImage(display_, attributes_.visual, static_cast<unsigned>(attributes_.depth), ZPixmap,
                            0, static_cast<char*>(canvas->pixels), static_cast<unsigned>(canvas->w),
                            static_cast<unsigned>(canvas->h), 32, canvas->pitch);
      if (!image_) return;
    }
    // Source and target coordinates are the same: the canvas lies one to one on the window from
    // its top-left corner.
    for (const SDL_Rect& r : rects)
      XPutImage(display_, window_, gc_, image_, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w),
                static_cast<unsigned>(r.h));
    XFlush(display_);
  }

 private:
  X11Output(Display* display, Window window, const XWindowAttributes& attributes)
      : display_(display),
        window_(window),
        attributes_(attributes),
        gc_(XCreateGC(display, window, 0, nullptr)) {}
  // Frees only the XImage struct, and does nothing when there is none, so Put and the destructor
  // can both call it freely.
  void Forget() {
    if (!image_) return;
    image_->data = nullptr;  // the canvas's, not the image's to free
    XDestroyImage(image_);
    image_ = nullptr;
  }

  Display* display_;
  Window window_;
  // Taken once at creation; Put uses its visual and depth, never its size.
  XWindowAttributes attributes_;
  GC gc_;
  XImage* image_ = nullptr;
};

}  // namespace

bool X11TakesCanvas(unsigned long redMask, unsigned long greenMask, unsigned long blueMask, int depth,
                    bool lsbFirst) {
  const bool rgb =
      redMask == 0xFF0000 && greenMask == 0x00FF00 && blueMask == 0x0000FF && (depth == 24 || depth == 32);
  // Pixels are native words, so the server must read bytes in this machine's order. On a
  // little-endian one 0x112233 lies in memory as 33 22 11 00, which an LSBFirst server reads back
  // as 0x112233.
  return rgb && lsbFirst == (std::endian::native == std::endian::little);
}

std::unique_ptr<WindowOutput> MakeX11Output(SDL_Window* window) {
  return X11Output::For(window);
}

}  // namespace faces::window
