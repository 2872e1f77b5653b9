// The one way onto a client window's UI thread: core slots, which run on
// worker threads, hand tasks to the window through a Poster while the window
// lives; once End() ran (first thing in the window's destructor) posts are
// dropped. Every window that listens to the core keeps one.
#pragma once
#include <functional>
#include <memory>
#include <mutex>

#include "base/WindowImplBaseEx.h"

namespace lumora {

struct WindowLifeState {
  std::mutex lock;
  WindowImplBaseEx* window = nullptr;
};

class WindowLife {
 public:
  explicit WindowLife(WindowImplBaseEx* window) : m_state(std::make_shared<WindowLifeState>()) {
    m_state->window = window;
  }
  ~WindowLife() { End(); }
  WindowLife(const WindowLife&) = delete;
  WindowLife& operator=(const WindowLife&) = delete;

  void End() {
    std::lock_guard<std::mutex> lock(m_state->lock);
    m_state->window = nullptr;
  }
  // What a core slot keeps: it outlives the window, so a slot still running
  // while the window goes never touches the window object itself.
  class Poster {
   public:
    // Any thread: queues the task for the window's UI thread, or drops it.
    void Post(std::function<void()> task) const {
      std::lock_guard<std::mutex> lock(m_state->lock);
      if (m_state->window) m_state->window->PostTask(std::move(task));
    }

   private:
    friend class WindowLife;
    explicit Poster(std::shared_ptr<WindowLifeState> state) : m_state(std::move(state)) {}
    std::shared_ptr<WindowLifeState> m_state;
  };
  Poster GetPoster() const { return Poster(m_state); }

 private:
  std::shared_ptr<WindowLifeState> m_state;
};

}  // namespace lumora
