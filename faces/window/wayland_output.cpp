#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "faces/window/window_output.h"
#include "faces/window/window_system.h"

namespace faces::window {

namespace {

// A shared-memory buffer of `w` x `h` XRGB pixels, and its memory mapped, or nothing; `name` is
// the memory's name (what /proc/<pid>/maps shows of it).
struct Buffer {
  int w = 0, h = 0;
  uint8_t* pixels = nullptr;
  size_t size = 0;
  wl_buffer* buffer = nullptr;
  bool busy = false;
  std::vector<SDL_Rect> stale;  // what changed since this buffer was last shown
  ~Buffer() {
    if (buffer) wl_buffer_destroy(buffer);
    if (pixels) munmap(pixels, size);
  }
};

std::unique_ptr<Buffer> NewBuffer(wl_shm* shm, int w, int h, const char* name = "tivrolan-window") {
  auto b = std::make_unique<Buffer>();
  b->w = w, b->h = h;
  b->size = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  const int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, static_cast<off_t>(b->size)) != 0) {
    close(fd);
    return nullptr;
  }
  void* map = mmap(nullptr, b->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  b->pixels = static_cast<uint8_t*>(map);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(b->size));
  b->buffer = wl_shm_pool_create_buffer(pool, 0, w, h, w * 4, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  if (!b->buffer) return nullptr;
  return b;
}

class WaylandOutput : public WindowOutput {
 public:
  static std::unique_ptr<WindowOutput> For(SDL_Window* window) {
    const std::optional<SDL_SysWMinfo> info = WindowSystemInfo(window, SDL_SYSWM_WAYLAND);
    if (!info) return nullptr;
    auto out = std::unique_ptr<WaylandOutput>(
        new WaylandOutput(window, info->info.wl.display, info->info.wl.surface));
    return out->picture_ ? std::move(out) : nullptr;
  }
  ~WaylandOutput() override {
    buffers_.clear();
    backing_.reset();
    if (subsurface_) wl_subsurface_destroy(subsurface_);
    if (picture_) wl_surface_destroy(picture_);
    if (subcompositor_) wl_subcompositor_destroy(subcompositor_);
    if (compositor_) wl_compositor_destroy(compositor_);
    if (shm_) wl_shm_destroy(shm_);
    if (window_) wl_proxy_wrapper_destroy(window_);
    wl_event_queue_destroy(queue_);
  }

  void Put(SDL_Surface* canvas, const std::vector<SDL_Rect>& rects) override {
    wl_display_dispatch_queue_pending(display_, queue_);
    // The window's scale: device pixels to a unit of its size (2 on an output at scale 2).
    int logical = 0, h = 0;
    SDL_GetWindowSize(sdlWindow_, &logical, &h);
    const int scale = logical > 0 ? std::max(1, canvas->w / logical) : 1;
    if (!backing_ || backing_->w != canvas->w || backing_->h != canvas->h || scale != scale_) {
      buffers_.clear();
      if (!Back(canvas->w, canvas->h, scale)) return;
    }
    for (auto& b : buffers_) b->stale.insert(b->stale.end(), rects.begin(), rects.end());
    Buffer* free = Free();
    if (!free && buffers_.size() < 3) free = Add(canvas->w, canvas->h);
    if (!free) {
      // All of them on the compositor's side: wait for one to come back.
      wl_display_roundtrip_queue(display_, queue_);
      free = Free();
    }
    if (!free) return;  // the next change brings these rectangles along
    for (const SDL_Rect& r : free->stale) {
      for (int y = r.y; y < r.y + r.h; ++y) {
        const auto* from = static_cast<const uint8_t*>(canvas->pixels) + y * canvas->pitch + r.x * 4;
        std::memcpy(free->pixels + static_cast<size_t>(y) * free->w * 4 + static_cast<size_t>(r.x) * 4, from,
                    static_cast<size_t>(r.w) * 4);
      }
    }
    free->stale.clear();
    free->busy = true;
    wl_surface_attach(picture_, free->buffer, 0, 0);
    wl_surface_set_buffer_scale(picture_, scale_);
    for (const SDL_Rect& r : rects) Damage(picture_, r);
    wl_surface_commit(picture_);
    wl_display_flush(display_);
  }

 private:
  WaylandOutput(SDL_Window* sdlWindow, wl_display* display, wl_surface* surface)
      : sdlWindow_(sdlWindow), display_(display), queue_(wl_display_create_queue(display)) {
    // The window's surface and the registry through wrappers on our queue: their events, and those
    // of what is made from them, come there.
    window_ = static_cast<wl_surface*>(wl_proxy_create_wrapper(surface));
    if (!window_) return;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(window_), queue_);
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    if (!wrapped) return;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue_);
    wl_registry* registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    static const wl_registry_listener kListener = {
        [](void* self, wl_registry* r, uint32_t name, const char* interface, uint32_t version) {
          auto* out = static_cast<WaylandOutput*>(self);
          if (!out->shm_ && std::strcmp(interface, wl_shm_interface.name) == 0)
            out->shm_ = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
          if (!out->compositor_ && std::strcmp(interface, wl_compositor_interface.name) == 0)
            out->compositor_ = static_cast<wl_compositor*>(
                wl_registry_bind(r, name, &wl_compositor_interface, std::min<uint32_t>(version, 4)));
          if (!out->subcompositor_ && std::strcmp(interface, wl_subcompositor_interface.name) == 0)
            out->subcompositor_ =
                static_cast<wl_subcompositor*>(wl_registry_bind(r, name, &wl_subcompositor_interface, 1));
        },
        [](void*, wl_registry*, uint32_t) {}};
    wl_registry_add_listener(registry, &kListener, this);
    wl_display_roundtrip_queue(display_, queue_);
    wl_registry_destroy(registry);
    if (!shm_ || !compositor_ || !subcompositor_) return;
    // The picture on a surface of our own over the window's, committed on its own: a commit of the
    // window's surface would fire the frame callback SDL keeps on it, and SDL's answer to that
    // (a new callback) would wake the program a second time for every change on screen. Keys and
    // the pointer go through it to the window.
    picture_ = wl_compositor_create_surface(compositor_);
    subsurface_ = wl_subcompositor_get_subsurface(subcompositor_, picture_, window_);
    wl_subsurface_set_position(subsurface_, 0, 0);
    wl_subsurface_set_desync(subsurface_);
    wl_region* none = wl_compositor_create_region(compositor_);
    wl_surface_set_input_region(picture_, none);
    wl_region_destroy(none);
  }

  // The window's own surface at `w` x `h` device pixels at `scale`: a black buffer of that size
  // under the picture, which keeps the window mapped and sized.
  bool Back(int w, int h, int scale) {
    backing_ = NewBuffer(shm_, w, h, "tivrolan-backing");  // (a new mapping reads as zeros: black)
    if (!backing_) return false;
    scale_ = scale;
    wl_surface_attach(window_, backing_->buffer, 0, 0);
    wl_surface_set_buffer_scale(window_, scale);
    Damage(window_, SDL_Rect{0, 0, w, h});
    wl_surface_commit(window_);
    return true;
  }

  // `r` (device pixels) to be drawn again on `surface`.
  void Damage(wl_surface* surface, const SDL_Rect& r) const {
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface)) >=
        WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
      wl_surface_damage_buffer(surface, r.x, r.y, r.w, r.h);
      return;
    }
    const int x0 = r.x / scale_, y0 = r.y / scale_;
    wl_surface_damage(surface, x0, y0, (r.x + r.w + scale_ - 1) / scale_ - x0,
                      (r.y + r.h + scale_ - 1) / scale_ - y0);
  }

  Buffer* Free() {
    for (auto& b : buffers_)
      if (!b->busy) return b.get();
    return nullptr;
  }

  // A new buffer of the window's size, all of it to be copied.
  Buffer* Add(int w, int h) {
    std::unique_ptr<Buffer> b = NewBuffer(shm_, w, h);
    if (!b) return nullptr;
    static const wl_buffer_listener kListener = {
        [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }};
    wl_buffer_add_listener(b->buffer, &kListener, b.get());
    b->stale.push_back(SDL_Rect{0, 0, w, h});
    buffers_.push_back(std::move(b));
    return buffers_.back().get();
  }

  SDL_Window* sdlWindow_;
  wl_display* display_;
  wl_event_queue* queue_;
  wl_surface* window_ = nullptr;  // SDL's surface of the window, on our queue
  wl_shm* shm_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_subcompositor* subcompositor_ = nullptr;
  wl_surface* picture_ = nullptr;
  wl_subsurface* subsurface_ = nullptr;
  std::unique_ptr<Buffer> backing_;  // the window surface's own
  int scale_ = 1;
  std::vector<std::unique_ptr<Buffer>> buffers_;  // the picture surface's
};

}  // namespace

std::unique_ptr<WindowOutput> MakeWaylandOutput(SDL_Window* window) {
  return WaylandOutput::For(window);
}

}  // namespace faces::window
