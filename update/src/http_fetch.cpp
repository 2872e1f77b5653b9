#include "http_fetch.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Timespan.h>
#include <Poco/URI.h>

#include <exception>
#include <istream>
#include <mutex>
#include <utility>

namespace update {

namespace {
constexpr size_t kChunk = 8192;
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
  try {
    Poco::URI uri(url);
    Poco::Net::HTTPClientSession session(uri.getHost(), uri.getPort());
    session.setTimeout(Poco::Timespan(kTimeoutSeconds, 0));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, url, Poco::Net::HTTPMessage::HTTP_1_1);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& body = session.receiveResponse(response);
    std::string text;
    char buffer[kChunk];
    while (body) {
      body.read(buffer, sizeof(buffer));
      const std::streamsize n = body.gcount();
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
      if (text.size() > kMaxAnswer) return "answer too large";
    }
    return text;
  } catch (const Poco::Exception& e) {
    return e.displayText();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace update
