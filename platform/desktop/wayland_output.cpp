/*
 * Shows a canvas in a Wayland window through shared-memory buffers, on an event queue apart from
 * SDL's. The object is handed out if the window is a Wayland one and the compositor's wl_shm could
 * be bound. Put then copies what changed into a buffer the compositor is not reading, attaches it
 * and commits. Up to three buffers take turns, and as each may hold an older picture, each keeps a
 * list of the rectangles it has missed.
 */
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>
#include <optional>

#include "platform/desktop/window_output.h"
#include "platform/desktop/window_system.h"

namespace platform::desktop {

namespace {

class WaylandOutput : public WindowOutput {
 public:
  static std::unique_ptr<WindowOutput> For(SDL_Window* window) {
    const std::optional<SDL_SysWMinfo> info = WindowSystemInfo(window, SDL_SYSWM_WAYLAND);
    if (!info) return nullptr;
    auto out =
        std::unique_ptr<WaylandOutput>(new WaylandOutput(info->info.wl.display, info->info.wl.surface));
    return out->shm_ ? std::move(out) : nullptr;
  }
  ~WaylandOutput() override {
    // What is attached to the queue has to go before the queue does. The surface is a wrapper, so
    // destroying it leaves SDL's own surface alone.
    buffers_.clear();
    if (shm_) wl_shm_destroy(shm_);
    if (surface_) wl_proxy_wrapper_destroy(surface_);
    wl_event_queue_destroy(queue_);
  }

  void Put(SDL_Surface* canvas, const std::vector<SDL_Rect>& rects) override {
    // Handles release events already read from the connection, without blocking; this is what
    // clears busy on buffers that came back.
    wl_display_dispatch_queue_pending(display_, queue_);
    if (!buffers_.empty() && (buffers_[0]->w != canvas->w || buffers_[0]->h != canvas->h)) buffers_.clear();
    // Buffers still busy note the change too, and catch up when their turn comes.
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
        // Copied row by row, as the canvas pitch may be wider than the buffer's packed rows. In a
        // buffer 720 pixels wide, pixel (8, 2) starts at byte 2 * 720 * 4 + 8 * 4 = 5792.
        const auto* from = static_cast<const uint8_t*>(canvas->pixels) + y * canvas->pitch + r.x * 4;
        std::memcpy(free->pixels + static_cast<size_t>(y) * free->w * 4 + static_cast<size_t>(r.x) * 4, from,
                    static_cast<size_t>(r.w) * 4);
      }
    }
    free->stale.clear();
    free->busy = true;
    wl_surface_attach(surface_, free->buffer, 0, 0);
    for (const SDL_Rect& r : rects) wl_surface_damage(surface_, r.x, r.y, r.w, r.h);
    wl_surface_commit(surface_);
    wl_display_flush(display_);
  }

 private:
  struct Buffer {
    int w = 0, h = 0;
    uint8_t* pixels = nullptr;
    size_t size = 0;
    wl_buffer* buffer = nullptr;
    // Set at the commit and cleared by the buffer's release event; in between the compositor may
    // still read the pixels.
    bool busy = false;
    std::vector<SDL_Rect> stale;  // what changed since this buffer was last shown
    ~Buffer() {
      if (buffer) wl_buffer_destroy(buffer);
      if (pixels) munmap(pixels, size);
    }
  };

  WaylandOutput(wl_display* display, wl_surface* surface)
      : display_(display), queue_(wl_display_create_queue(display)) {
    // The surface and the registry through wrappers on our queue: their events, and those of
    // what is made from them, come there.
    surface_ = static_cast<wl_surface*>(wl_proxy_create_wrapper(surface));
    // An early return leaves shm_ null, which For turns into nullptr.
    if (!surface_) return;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(surface_), queue_);
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    if (!wrapped) return;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue_);
    wl_registry* registry = wl_display_get_registry(wrapped);
    // The registry took over the queue when it was made, so the wrapper is no longer needed.
    wl_proxy_wrapper_destroy(wrapped);
    static const wl_registry_listener kListener = {
        [](void* self, wl_registry* r, uint32_t name, const char* interface, uint32_t) {
          auto* out = static_cast<WaylandOutput*>(self);
          if (!out->shm_ && std::strcmp(interface, wl_shm_interface.name) == 0)
            out->shm_ = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
        },
        [](void*, wl_registry*, uint32_t) {}};
    wl_registry_add_listener(registry, &kListener, this);
    // Blocks until the compositor has announced its globals, so shm_ is settled when the
    // constructor ends.
    wl_display_roundtrip_queue(display_, queue_);
    wl_registry_destroy(registry);
  }

  Buffer* Free() {
    for (auto& b : buffers_)
      if (!b->busy) return b.get();
    return nullptr;
  }

  // A new buffer of the window's size, all of it to be copied.
  Buffer* Add(int w, int h) {
    // Owns the mapping and the wl_buffer from the moment they are stored, so a later early return
    // releases them; the descriptor is closed by hand.
    auto b = std::make_unique<Buffer>();
    b->w = w, b->h = h;
    b->size = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    const int fd = memfd_create("tivrolan-window", MFD_CLOEXEC);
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
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<int32_t>(b->size));
    b->buffer = wl_shm_pool_create_buffer(pool, 0, w, h, w * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    // The mapping and the compositor's own descriptor keep the memory alive.
    close(fd);
    if (!b->buffer) return nullptr;
    static const wl_buffer_listener kListener = {
        [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }};
    // The listener holds the Buffer's address, which stays put when the vector grows because the
    // vector stores pointers.
    wl_buffer_add_listener(b->buffer, &kListener, b.get());
    b->stale.push_back(SDL_Rect{0, 0, w, h});
    buffers_.push_back(std::move(b));
    return buffers_.back().get();
  }

  wl_display* display_;
  wl_event_queue* queue_;
  wl_surface* surface_ = nullptr;
  wl_shm* shm_ = nullptr;
  std::vector<std::unique_ptr<Buffer>> buffers_;
};

}  // namespace

std::unique_ptr<WindowOutput> MakeWaylandOutput(SDL_Window* window) {
  return WaylandOutput::For(window);
}

}  // namespace platform::desktop
