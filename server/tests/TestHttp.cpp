/*
 * Helpers for tests that talk HTTP to a running server on 127.0.0.1. They cover JSON parsing, URL
 * encoding, one request per fresh client session, a raw byte exchange over a socket, a free port,
 * and a signed statistics report body. Request returns the status, lowercase headers, the body,
 * and the body parsed as JSON when it is JSON.
 */
#include "TestHttp.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>
#include <json/reader.h>

#include <algorithm>
#include <memory>

#include "ServerOptions.h"
#include "StatsCrypto.h"

namespace lumora::servertest {

bool ParseJson(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
}

std::string UrlEncode(const std::string& text) {
  std::string out;
  // Space and each listed reserved character are percent-encoded besides what Poco encodes on its
  // own, so a value cannot break the query.
  Poco::URI::encode(text, "&=+?#/%;: ", out);
  return out;
}

Answer Request(int port, const std::string& method, const std::string& target, const Headers& headers,
               const std::string& body, const std::string& contentType) {
  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port));
  session.setTimeout(Poco::Timespan(60, 0));
  Poco::Net::HTTPRequest request(method, target, Poco::Net::HTTPMessage::HTTP_1_1);
  for (const auto& [name, value] : headers) request.set(name, value);
  if (!contentType.empty()) request.setContentType(contentType);
  // An empty POST still sends Content-Length: 0; other empty requests send no length.
  if (!body.empty() || method == "POST") request.setContentLength64(static_cast<Poco::Int64>(body.size()));
  session.sendRequest(request) << body;
  Poco::Net::HTTPResponse response;
  std::istream& in = session.receiveResponse(response);
  Answer answer;
  answer.status = response.getStatus();
  for (const auto& [name, value] : response) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    // Header names are lowercased so tests look them up in one case; a repeated header keeps its
    // last value.
    answer.headers[lower] = value;
  }
  // HEAD answers have no body to read.
  if (method != "HEAD") Poco::StreamCopier::copyToString(in, answer.body);
  // json is null whenever the body does not parse as JSON.
  if (!ParseJson(answer.body, answer.json)) answer.json = Json::Value();
  return answer;
}

// Sends the bytes as they are, in chunks of at most 64 KiB. It then reads until the server closes,
// an error occurs, or one second passes without data, and returns whatever arrived.
std::string RawExchange(int port, const std::string& bytes) {
  Poco::Net::StreamSocket socket(Poco::Net::SocketAddress("127.0.0.1", static_cast<Poco::UInt16>(port)));
  socket.setReceiveTimeout(Poco::Timespan(1, 0));
  size_t sent = 0;
  try {
    while (sent < bytes.size()) {
      int n = socket.sendBytes(bytes.data() + sent, static_cast<int>(std::min<size_t>(bytes.size() - sent, 65536)));
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
  } catch (const Poco::Exception&) {
    // The server may answer and close before it has read everything.
  }
  std::string answer;
  char buffer[8192];
  for (;;) {
    int n = 0;
    try {
      n = socket.receiveBytes(buffer, sizeof buffer);
    } catch (const Poco::TimeoutException&) {
      break;
    } catch (const Poco::Net::NetException&) {
      break;
    }
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  return answer;
}

int FreeLoopbackPort() {
  Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
  // Port 0 lets the system pick a free port; the socket closes on return, releasing the port for
  // the caller.
  return socket.address().port();
}

std::string SignedReport(const ReportForm& r) {
  using namespace lumora::server;
  // The key derives from fixed inputs through the server's SigningKey, and the other fields use
  // fixed client values.
  const std::string key = SigningKey("7f3a9c2e51b84d06", "v1", kDefaultSigningConstant);
  SignedFields f{"1001", r.cid, "default", "1.0.0.1", "6.1", r.dtime, "1700000000000", r.json};
  // The signature is taken before tampering, so a tampered report carries a signature for the
  // untampered json.
  const std::string signature = Signature(f, key);
  if (r.tamper) f.json += " ";
  // The signature goes in without encoding, while every other field is URL-encoded.
  return "type=" + UrlEncode(f.type) + "&cid=" + UrlEncode(f.cid) + "&clid=" + UrlEncode(f.clid) +
         "&softver=" + UrlEncode(f.softver) + "&sysver=" + UrlEncode(f.sysver) + "&dtime=" + UrlEncode(f.dtime) +
         "&ctime=" + UrlEncode(f.ctime) + "&signature=" + signature + "&json=" + UrlEncode(f.json);
}

}  // namespace lumora::servertest
