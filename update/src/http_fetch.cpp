#include "http_fetch.h"

#include <mutex>
#include <utility>

#include "platform/http_client.h"

namespace update {

namespace {
// An answer is a few kilobytes; anything far beyond is not an answer.
constexpr size_t kMaxAnswer = 8 * 1024 * 1024;
constexpr int kTimeoutSeconds = 30;
std::mutex& FetchMutex() {
  static std::mutex m;
  return m;
}
std::function<std::string(const std::string&)>& TestFetch() {
  static std::function<std::string(const std::string&)> fetch;
  return fetch;
}
}  // namespace

void SetFetchForTesting(std::function<std::string(const std::string&)> fetch) {
  std::lock_guard<std::mutex> lock(FetchMutex());
  TestFetch() = std::move(fetch);
}

std::string FetchAnswer(const std::string& url) {
  std::function<std::string(const std::string&)> fetch;
  {
    std::lock_guard<std::mutex> lock(FetchMutex());
    fetch = TestFetch();
  }
  return fetch ? fetch(url) : FetchText(url);
}

std::string FetchText(const std::string& url) {
  platform::HttpRequestOptions options;
  options.maxAnswerBytes = kMaxAnswer;
  options.timeoutSeconds = kTimeoutSeconds;
  const platform::HttpAnswer answer = platform::HttpRequest(url, options);
  // A failure's text is what the query logs and then fails to parse.
  return answer.completed ? answer.body : answer.error;
}

}  // namespace update
