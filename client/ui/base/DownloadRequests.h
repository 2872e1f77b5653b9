// DownloadRequests: a window's downloads, each result handed to the one
// callback that asked for it, on the window's UI thread. Requests for the same
// picture under the same request code share one result, as the downloader
// serves them (it drops a second full-size request while the first runs).
// Results of downloads that a core helper started (automatic change, the
// pendant) go to the handler routed for their request code.
#pragma once
#include <boost/signals2.hpp>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "base/WindowLife.h"

namespace lumora {

class CDownloaderModule;

class DownloadRequests {
 public:
  // failed: no picture; localPath: where it was written otherwise.
  using Done = std::function<void(bool failed, const std::wstring& localPath)>;
  using Routed = std::function<void(int id, bool failed, const std::wstring& localPath)>;

  // downloader may be null (no core): downloads then never start.
  DownloadRequests(CDownloaderModule* downloader, WindowLife::Poster poster);
  ~DownloadRequests();
  DownloadRequests(const DownloadRequests&) = delete;
  DownloadRequests& operator=(const DownloadRequests&) = delete;

  // Fetches url into folder + "/" + fileName; done runs on the UI thread.
  void Download(const std::wstring& url, const std::wstring& folder, const std::wstring& fileName, int id,
                int requestCode, Done done);
  // Results under requestCode that no Download of this object asked for.
  void Route(int requestCode, Routed handler);
  // Requests still waiting for their result.
  size_t Pending() const;

 private:
  struct State {
    mutable std::mutex lock;
    std::multimap<std::pair<int, int>, Done> waiting;  // (request code, id) -> callback
    std::map<int, Routed> routes;                      // request code -> handler
  };
  CDownloaderModule* m_downloader;
  std::shared_ptr<State> m_state;
  boost::signals2::scoped_connection m_connection;
};

}  // namespace lumora
