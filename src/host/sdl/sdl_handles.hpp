// SDL's window, renderer and texture as owned handles, and its video
// subsystem held for as long as a window may be open: shared by the window
// host and the explorer's window.
#pragma once

#include <SDL.h>

#include <memory>

namespace sdl {

struct WindowDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct RendererDeleter {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct TextureDeleter {
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, RendererDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

// SDL's video subsystem for the lifetime of its holder. SDL is shut down
// completely afterwards (with the desktop bus connection it opened for the
// window) unless another part of the process still uses it.
class VideoSubsystem {
 public:
  VideoSubsystem() = default;
  VideoSubsystem(const VideoSubsystem&) = delete;
  VideoSubsystem& operator=(const VideoSubsystem&) = delete;
  ~VideoSubsystem() {
    if (!active_) return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }
  bool init() {
    active_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    return active_;
  }

 private:
  bool active_ = false;
};

}  // namespace sdl
