// Lets core slots, which run on worker threads, hand tasks to a window while
// it lives: once End() ran (the window's destructor) posts are dropped.
#pragma once
#include <functional>
#include <memory>
#include <mutex>

#include "base/WindowImplBaseEx.h"

class WindowLife {
 public:
  explicit WindowLife(WindowImplBaseEx* window) : m_state(std::make_shared<State>()) { m_state->window = window; }
  ~WindowLife() { End(); }
  WindowLife(const WindowLife&) = delete;
  WindowLife& operator=(const WindowLife&) = delete;

  void End() {
    std::lock_guard<std::mutex> lock(m_state->lock);
    m_state->window = nullptr;
  }
  bool Alive() const {
    std::lock_guard<std::mutex> lock(m_state->lock);
    return m_state->window != nullptr;
  }
  // Any thread: queues the task for the window's UI thread, or drops it.
  void Post(std::function<void()> task) const {
    std::shared_ptr<State> state = m_state;
    std::lock_guard<std::mutex> lock(state->lock);
    if (state->window) state->window->PostTask(std::move(task));
  }

 private:
  struct State {
    std::mutex lock;
    WindowImplBaseEx* window;
  };
  std::shared_ptr<State> m_state;
};
