/*
 * Pairs each download this object starts with its callback, keyed by (request code, id). Results
 * nobody here asked for go to a handler routed per request code. The constructor subscribes to the
 * downloader's completion signal. The slot takes the matching callbacks, or else the route, under
 * the lock and runs them later through the poster, outside the lock. The slot also holds the
 * shared State, so a late slot call never reads a destroyed object.
 */
#include "base/DownloadRequests.h"

#include <vector>

#include "core/DownloaderModule.h"

namespace lumora {

DownloadRequests::DownloadRequests(CDownloaderModule* downloader, WindowLife::Poster poster)
    : m_downloader(downloader), m_state(std::make_shared<State>()) {
  if (!m_downloader) return;
  // Worker thread: picks the callbacks under the lock, runs them on the UI thread.
  m_connection =
      m_downloader->ConnectDownloaded([state = m_state, poster = std::move(poster)](
                                          int id, std::wstring, int failed, std::wstring, std::wstring path, int code) {
        std::vector<Done> callbacks;
        Routed routed;
        {
          std::lock_guard<std::mutex> lock(state->lock);
          // Every callback for the same (code, id) is taken at once, so two Download calls for the
          // same picture share one result.
          auto range = state->waiting.equal_range({code, id});
          for (auto it = range.first; it != range.second; ++it) callbacks.push_back(std::move(it->second));
          state->waiting.erase(range.first, range.second);
          // A result that had a waiting callback never also reaches the route. A code with no
          // route is dropped before anything is posted.
          if (callbacks.empty()) {
            auto route = state->routes.find(code);
            if (route == state->routes.end()) return;  // another window's request
            routed = route->second;
          }
        }
        const bool isFailed = failed != 0;
        poster.Post([callbacks = std::move(callbacks), routed = std::move(routed), id, isFailed, path] {
          for (const Done& done : callbacks) done(isFailed, path);
          if (routed) routed(id, isFailed, path);
        });
      });
}

// Disconnecting first stops new slot calls. A slot call that takes the lock after this finds
// nothing waiting and no route.
DownloadRequests::~DownloadRequests() {
  m_connection.disconnect();
  std::lock_guard<std::mutex> lock(m_state->lock);
  m_state->waiting.clear();
  m_state->routes.clear();
}

void DownloadRequests::Download(const std::wstring& url, const std::wstring& folder, const std::wstring& fileName,
                                int id, int requestCode, Done done) {
  if (!m_downloader) return;
  {
    std::lock_guard<std::mutex> lock(m_state->lock);
    // The callback is stored before the download starts, so a result arriving at once on the
    // worker thread still finds it.
    m_state->waiting.emplace(std::make_pair(requestCode, id), std::move(done));
  }
  m_downloader->Download(url, folder, fileName, id, requestCode);
}

void DownloadRequests::Route(int requestCode, Routed handler) {
  std::lock_guard<std::mutex> lock(m_state->lock);
  m_state->routes[requestCode] = std::move(handler);
}

size_t DownloadRequests::Pending() const {
  std::lock_guard<std::mutex> lock(m_state->lock);
  return m_state->waiting.size();
}

}  // namespace lumora
