/*
 * Routes each HTTP request of the server. Router::Handle builds a RequestHandler over the shared
 * Services, which tries in order the token-guarded /_control/ surface, injected faults, the
 * catalogue, statistics, update and ad APIs, files below /files/ and the index page, and turns
 * exceptions into error answers. Services builds the stores and APIs once from ServerOptions, and
 * its Sleep and Shutdown let fault delays end early when the server stops.
 */
#include "Router.h"

#include "FileUtil.h"

#include <openssl/rand.h>

#include <Poco/Net/NetException.h>

#include <chrono>
#include <iostream>

namespace lumora::server {
namespace {

// Compares without an early exit, so the time taken tells nothing about the secret.
bool SameSecret(const std::string& given, const std::string& secret) {
  // An empty configured secret refuses every token, and a length mismatch returns at once; only
  // equal-length strings are compared byte by byte, with all differences ORed together.
  if (secret.empty() || given.size() != secret.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < secret.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ secret[i]);
  return diff == 0;
}

std::string NewToken() {
  unsigned char bytes[16];
  // Each of the 16 bytes becomes two lowercase hex digits, high nibble first, giving a
  // 32-character token.
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for the control token");
  static const char* hex = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += hex[b >> 4];
    token += hex[b & 15];
  }
  return token;
}

// The data folder first: relative release folders are taken from it.
std::vector<std::string> ReleaseRoots(const ServerOptions& options) {
  std::vector<std::string> roots = {options.dataDir};
  roots.insert(roots.end(), options.releaseRoots.begin(), options.releaseRoots.end());
  return roots;
}

// A relative file path below "/files/" that cannot leave the folder.
bool SafeRelativePath(const std::string& rel) {
  if (rel.empty() || rel.size() > 1024) return false;
  size_t start = 0;
  // Walks the segments between slashes. An empty one from a leading, doubled or trailing slash
  // fails, and so does one starting with a dot, which covers "." and "..". Example: "img/a.jpg"
  // passes, while "img/../x" and "img/" fail.
  while (start <= rel.size()) {
    size_t slash = rel.find('/', start);
    std::string seg = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (seg.empty() || seg[0] == '.' || seg.find('\0') != std::string::npos || seg.find('\\') != std::string::npos)
      return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

const char* const kIndexPage =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>lumora-server</title></head><body>\n"
    "<h1>lumora-server</h1><ul>\n"
    "<li><a href=\"api/getallclass\">api/getallclass</a></li>\n"
    "<li><a "
    "href=\"api/getwallpaper?classid=1&amp;start=0&amp;count=10\">api/getwallpaper?classid=1&amp;start=0&amp;count=10</"
    "a></li>\n"
    "<li><a href=\"Update2?hw=demo&amp;ver=1.0.0.0&amp;channel=default&amp;os=6.1\">Update2</a></li>\n"
    "<li><a href=\"api/systemkt/?ver=1.0.0.0\">api/systemkt</a></li>\n"
    "<li><a href=\"ad_popup_config.php?channel=default\">ad_popup_config.php?channel=default</a></li>\n"
    "</ul></body></html>\n";

class RequestHandler {
 public:
  explicit RequestHandler(Services& services) : s_(services) {}

  void Handle(BufferedRequest& request, BufferedResponse& response) {
    response.set("Server", "lumora-server");
    try {
      Dispatch(request, response);
    } catch (const HttpError& e) {
      // Once the headers are out, no second answer can be sent, so the error is dropped.
      if (response.sent()) return;
      // After a refused body the rest of the stream cannot be trusted.
      if (e.Status() == 413 || e.Status() == 400) response.setKeepAlive(false);
      SendError(response, e.Status(), e.what());
    } catch (const ClientGone&) {
      // Nothing to answer to.
    } catch (const Poco::Net::NetException&) {
      // Idem: the socket failed under the answer.
    } catch (const std::exception& e) {
      // Unexpected errors are logged with method and URI, and the client sees only a generic 500.
      std::cerr << "lumora-server: " << request.getMethod() << " " << request.getURI() << ": " << e.what() << "\n";
      if (!response.sent()) SendError(response, 500, "internal error");
    }
  }

 private:
  // The control surface changes what the server answers and builds signed
  // packages: it answers only on a loopback listener, only with the token
  // printed at start (a header no web page can send cross-site without
  // asking), and takes JSON bodies only.
  void CheckControlRequest(const BufferedRequest& request) {
    if (!request.FromLoopbackListener()) throw HttpError(403, "the control surface answers on loopback only");
    if (!SameSecret(request.get(kControlTokenHeader, ""), s_.controlToken))
      throw HttpError(403, "missing or wrong control token");
    // A body is expected for POST and PUT, or for any request announcing a positive length; its
    // content type must then start with application/json.
    const bool hasBody = request.getMethod() == "POST" || request.getMethod() == "PUT" ||
                         (request.hasContentLength() && request.getContentLength64() > 0);
    if (hasBody && request.getContentType().rfind("application/json", 0) != 0)
      throw HttpError(415, "control requests take application/json bodies");
  }

  void Dispatch(BufferedRequest& request, BufferedResponse& response) {
    const Target target = SplitTarget(request.getURI());
    const std::string& path = target.path;
    if (path.rfind("/_control/", 0) == 0) {
      // With the control surface off, its paths answer like any unknown path.
      if (!s_.options.testControl) throw HttpError(404, "not found");
      CheckControlRequest(request);
      s_.controlApi.Handle(path, ParseQuery(target.query), request, response);
      return;
    }
    // Faults are looked up by the path without its leading slash; a fault with only a delay waits
    // and then lets the request be answered normally.
    if (auto fault = s_.faults.Take(path.substr(1))) {
      if (fault->delayMs > 0) s_.Sleep(fault->delayMs);
      if (fault->status || fault->hasRetCode || fault->hasBody || fault->truncate) {
        AnswerFault(*fault, response);
        return;
      }
    }
    const QueryParams query = ParseQuery(target.query);
    const std::string baseUrl = BaseUrlFor(s_.options.publicUrl, s_.fallbackBaseUrl);
    // Each API returns true when it answered the path, and the first that does ends the dispatch,
    // so this order decides overlapping paths.
    if (s_.catalogueApi.Handle(path, query, request, response, baseUrl)) return;
    if (s_.statisticsApi.Handle(path, query, request, response)) return;
    if (s_.updateApi.Handle(path, query, request, response, baseUrl)) return;
    if (s_.adApi.Handle(path, query, request, response, baseUrl)) return;
    if (path.rfind("/files/", 0) == 0) {
      const std::string rel = path.substr(7);
      if (!SafeRelativePath(rel)) throw HttpError(404, "not found");
      // rel passed the segment check above, so the joined path stays inside filesFolder.
      const std::string file = s_.filesFolder + "/" + rel;
      s_.files.Serve(request, response, file, FileSender::ContentTypeFor(file));
      return;
    }
    if (path == "/") {
      if (request.getMethod() != "GET" && request.getMethod() != "HEAD") throw HttpError(405, "use GET");
      SendText(response, kIndexPage, "text/html; charset=utf-8");
      return;
    }
    throw HttpError(404, "not found");
  }

  void AnswerFault(const Fault& f, BufferedResponse& response) {
    std::string body;
    if (f.hasBody) {
      body = f.body;
    } else {
      // Without a custom body, the answer is built from ErrorBody with retCode when given, else
      // the HTTP status, plus an empty data list.
      Json::Value v = ErrorBody(f.hasRetCode ? f.retCode : f.status, "injected fault");
      v["state"]["error_code"] = f.hasRetCode ? f.retCode : -1;
      v["state"]["describe"] = "injected fault";
      v["total"] = 0;
      v["data"] = Json::Value(Json::arrayValue);
      body = ToJson(v);
    }
    const int status = f.status ? f.status : 200;
    if (!f.truncate) {
      SendText(response, body, "application/json; charset=utf-8", status);
      return;
    }
    // Announce the whole body, send half of it and close the connection.
    response.setStatusAndReason(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
    response.setContentType("application/json; charset=utf-8");
    // Example: a 100-byte body announces 164 bytes and sends 50, so the client sees a short body
    // when the connection closes.
    response.setContentLength64(static_cast<Poco::Int64>(body.size() + 64));
    std::ostream& out = response.send();
    out.write(body.data(), static_cast<std::streamsize>(body.size() / 2));
    out.flush();
    response.CutAfterBody();
  }

  Services& s_;
};

}  // namespace

// A control token is generated only when the control surface is on and none was configured;
// otherwise the configured value is used as it is.
Services::Services(const ServerOptions& opts)
    : options(opts),
      catalogue(opts.catalogueSeed, opts.wallpaperCount),
      pictures(catalogue, MakeDirs(opts.picturesDir.empty() ? opts.dataDir + "/pictures" : opts.picturesDir),
               opts.jpegQuality),
      reports(OpenReportStore(opts.database, MakeDirs(opts.dataDir) + "/reports.db", opts.databaseConnections)),
      catalogueApi(catalogue, pictures, files),
      statisticsApi(opts, *reports, MakeDirs(opts.dataDir + "/uploads")),
      updateApi(MakeDirs(opts.dataDir + "/files"), UpdateSigner(opts.updateSigningKey)),
      adApi(opts.adChannels),
      controlApi(faults, statisticsApi, updateApi, opts.maxBody, ReleaseRoots(opts)),
      filesFolder(opts.dataDir + "/files"),
      fallbackBaseUrl("http://" + opts.host + ":" + std::to_string(opts.port) + "/"),
      controlToken(opts.controlToken.empty() && opts.testControl ? NewToken() : opts.controlToken) {
  if (!opts.releaseFile.empty()) updateApi.LoadFile(opts.releaseFile);
}

void Services::Sleep(int ms) {
  std::unique_lock<std::mutex> lock(sleepMutex_);
  // Returns after ms milliseconds, or at once after Shutdown; the predicate also catches a
  // Shutdown that came before the wait began.
  sleepCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return shuttingDown_; });
}

void Services::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(sleepMutex_);
    // Set under the mutex so a sleeper between its check and its wait cannot miss the notify.
    shuttingDown_ = true;
  }
  sleepCv_.notify_all();
}

void Router::Handle(BufferedRequest& request, BufferedResponse& response) {
  // A fresh handler per request; it holds only a reference to the shared services.
  RequestHandler(services_).Handle(request, response);
}

long long Router::BodyLimit(const std::string& path) const {
  // Only /api/upload gets the upload limit; every other path uses maxBody.
  return path == "/api/upload" ? services_.options.maxUpload : services_.options.maxBody;
}

}  // namespace lumora::server
