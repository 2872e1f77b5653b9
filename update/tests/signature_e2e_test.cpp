// Signed updates against the reference server: packages and data files are
// installed only when the product's key vouches for them and for every field
// that decides what they install; every way of getting that wrong is refused
// (34, or 35 without any key) before anything is unpacked or run.
#include <gtest/gtest.h>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/StreamCopier.h>
#include <json/json.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "HostileProxy.h"
#include "server_suite.h"
#include "test_helpers.h"
#include "update/update_api.h"
#include "update_paths.h"

namespace {

namespace fs = std::filesystem;
using updatetest::Exists;
using updatetest::ReadFile;
using updatetest::ScratchDir;
using updatetest::WriteFile;

// Upper bound, in milliseconds, on waiting for each download's completion event.
constexpr int kWaitMs = 60000;

// Output of lumora-server run with these arguments (a signature, a key pair).
std::string ServerTool(const std::string& args) {
  // Arguments are joined into one shell command unquoted, so callers single-quote ${...} paths to
  // keep the shell from expanding them.
  FILE* pipe = ::popen((updatetest::BinPath("lumora-server") + " " + args).c_str(), "r");
  // A failed popen gives an empty string, which a case then serves as an empty signature.
  if (!pipe) return std::string();
  std::string out;
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // Trailing newlines are gone, so the output can be spliced straight into a JSON string.
  return out;
}

// The value of "name = value" in the --keygen output.
std::string KeyLine(const std::string& keygen, const std::string& name) {
  std::istringstream lines(keygen);
  std::string line;
  while (std::getline(lines, line)) {
    // rfind at position 0 is a prefix test; the 3 skips " = ", so for name public_key (10
    // characters) the value starts at index 13.
    if (line.rfind(name + " = ", 0) == 0) return line.substr(name.size() + 3);
  }
  // An absent name gives an empty value.
  return std::string();
}

class SignedUpdateTest : public updatetest::PackageSuite {
 protected:
  // The base runs first so the shared server exists; the extra key pair is made once and, being
  // static, is shared by every test of the suite.
  static void SetUpTestSuite() {
    ServerSuite::SetUpTestSuite();
    const std::string pair = ServerTool("--keygen");
    otherSeed_ = KeyLine(pair, "signing_key");
    otherPublic_ = KeyLine(pair, "public_key");
  }
  void SetUp() override {
    PackageSuite::SetUp();
    // A tool config holding the other signing key; OtherConfig passes it with --config so the tool
    // signs with it instead of its default key.
    WriteFile(otherConfig_, "[update]\nsigning_key = " + otherSeed_ + "\n");
  }

  // The product's key: "" = the built-in one; "none" = no key at all; else
  // the operator's key in config.ini.
  void UseKey(const std::string& key) {
    // Removed first so the previous case's key never carries over; an empty key therefore leaves
    // no config.ini at all.
    fs::remove(prog_ / "config.ini");
    // An empty PublicKey value stands for a product without any key; cases using it expect
    // kResultNoUpdateKey.
    if (key == "none") WriteFile(prog_ / "config.ini", "[Update]\nPublicKey=\n");
    else if (!key.empty()) WriteFile(prog_ / "config.ini", "[Update]\nPublicKey=" + key + "\n");
  }
  // Reads exactly one task: size is one TaskState, so only the first task comes back.
  TaskState Task() {
    TaskState task{};
    unsigned size = sizeof(task);
    EXPECT_EQ(TarnGetTasksState(&task, &size), 0);
    return task;
  }
  std::string OtherConfig() const { return " --config " + otherConfig_; }

  static inline std::string otherSeed_;
  static inline std::string otherPublic_;
  ScratchDir work_{"sigwork"};
  ScratchDir release_{"sigrelease"};
  // Declared after work_, so work_ is already built when this initializer takes its path.
  std::string otherConfig_ = work_ / "other-key.ini";
};

// A package replacing a.txt whose command "before" would leave a trace.
void MakePackage(const std::string& path, const std::string& content) {
  // The before-update command runs the recorder, so recorded.txt appears only if the package was
  // allowed to run anything.
  updatetest::MakeZip(path, {{"updatejson.txt", R"({"data":{"execute_befor_update":"\"recorder\" before",
                                 "separate":[{"name":"update/a.txt","files_to_replace":"a.txt"}]}})"},
                             {"a.txt", content}});
}

TEST_F(SignedUpdateTest, PackagesInstallOnlyWithAGoodSignature) {
  struct Case {
    const char* what;
    std::string key;                                        // see UseKey
    std::function<std::string(const std::string&)> fields;  // release fields, given the served file
    int code;                                               // kResultSuccess: installs
  } cases[] = {
      {"signed by the server", "", [](const std::string&) { return std::string(); }, kResultSuccess},
      {"one byte changed after signing", "",
       [this](const std::string& file) {
         // The signature covers the original bytes; flipping the lowest bit of the middle byte
         // afterwards must break it.
         const std::string sig = ServerTool("--sign " + file + " --version 2.0.0.1");
         std::string bytes = ReadFile(file);
         bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
         WriteFile(file, bytes);
         return R"(,"packet_sig":")" + sig + "\"";
       },
       kResultSignatureInvalid},
      {"signed for an older version", "",
       [](const std::string& file) {
         return R"(,"packet_sig":")" + ServerTool("--sign " + file + " --version 1.9.0.0") + "\"";
       },
       kResultSignatureInvalid},
      {"signed as an installer", "",
       [](const std::string& file) {
         // Same file and version, but signed as pack type exe while the release serves a zip.
         return R"(,"packet_sig":")" + ServerTool("--sign " + file + " --version 2.0.0.1 --pack-type exe") + "\"";
       },
       kResultSignatureInvalid},
      {"signed with another key", "",
       [this](const std::string& file) {
         // Signed with the other key while the product still trusts its built-in one.
         return R"(,"packet_sig":")" + ServerTool("--sign " + file + " --version 2.0.0.1" + OtherConfig()) + "\"";
       },
       kResultSignatureInvalid},
      {"no signature while a key is set", "", [](const std::string&) { return std::string(R"(,"unsigned":true)"); },
       kResultSignatureInvalid},
      {"malformed base64", "", [](const std::string&) { return std::string(R"(,"packet_sig":"@@not base64@@")"); },
       kResultSignatureInvalid},
      {"base64 of a short signature", "", [](const std::string&) { return std::string(R"(,"packet_sig":"AAAA")"); },
       kResultSignatureInvalid},
      // A build or vendor config without a key installs nothing, whatever signs it.
      {"unsigned with no key set", "none", [](const std::string&) { return std::string(R"(,"unsigned":true)"); },
       kResultNoUpdateKey},
      {"signed with the test key, no key set", "none", [](const std::string&) { return std::string(); },
       kResultNoUpdateKey},
      {"signed with another pack_param", "",
       [](const std::string& file) {
         // The answer serves pack_param /S but the signature covers /T, so installer parameters
         // are bound by the signature too.
         return R"(,"pack_param":"/S","packet_sig":")" +
                ServerTool("--sign " + file + " --version 2.0.0.1 --pack-param /T") + "\"";
       },
       kResultSignatureInvalid},
      {"operator's key, signed with it", otherPublic_,
       [this](const std::string& file) {
         // With otherPublic_ as the product's key, a signature made through the other config is
         // the one that passes.
         return R"(,"packet_sig":")" + ServerTool("--sign " + file + " --version 2.0.0.1" + OtherConfig()) + "\"";
       },
       kResultSuccess},
      {"operator's key, signed with the test key", otherPublic_, [](const std::string&) { return std::string(); },
       kResultSignatureInvalid},
      {"operator's key unreadable", "not a key", [](const std::string&) { return std::string(); },
       kResultSignatureInvalid},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own file name and content, so a package or a.txt left by an earlier case
    // cannot pass for this one.
    const std::string name = "signed" + std::to_string(index) + ".zip";
    const std::string content = "new a " + std::to_string(index++);
    WriteFile(prog_ / "a.txt", "old a");
    fs::remove(prog_ / "recorded.txt");
    UseKey(c.key);
    // The package must exist before fields runs, because fields signs or alters the served file.
    MakePackage(ServerFile(name), content);
    server_->SetRelease(R"({"channels":{"*":{"version":"2.0.0.1","package":{"file":")" + name + "\"" +
                        c.fields(ServerFile(name)) + "}}}}");
    // Query and download succeed in every case; a bad signature shows only in the finished task's
    // state.
    ASSERT_EQ(QueryNew(), kResultSuccess);
    updatetest::Event event;
    ASSERT_EQ(TarnDownloadUpdate(event.Handle()), kResultSuccess);
    ASSERT_TRUE(event.Wait(kWaitMs));
    int restart = -1;
    if (c.code == kResultSuccess) {
      // A ready task applies: a.txt gets the new content and the before-command leaves its trace.
      EXPECT_EQ(Task().state, kTaskReady);
      EXPECT_EQ(TarnApplyUpdate(&restart), kResultSuccess);
      EXPECT_EQ(ReadFile(prog_ / "a.txt"), content);
      EXPECT_TRUE(Exists(prog_ / "recorded.txt"));
      continue;
    }
    EXPECT_EQ(Task().state, kTaskCheckFailed);
    EXPECT_EQ(TarnGetErrorCode(), c.code);
    // update/a.txt is where the package's separate entry lands once unpacked, so its absence shows
    // the refusal came first.
    EXPECT_FALSE(Exists(prog_ / "update/a.txt"));  // refused before unpacking
    // A task that failed its check cannot be applied.
    EXPECT_EQ(TarnApplyUpdate(&restart), kResultWrongTaskState);
    EXPECT_EQ(ReadFile(prog_ / "a.txt"), "old a");
    EXPECT_FALSE(Exists(prog_ / "recorded.txt"));
  }
}

// A vendor builds and signs a package offline and uploads only the package
// and its signature; the server serves the signature as it is.
TEST_F(SignedUpdateTest, PackageBuiltAndSignedOfflineInstalls) {
  WriteFile(work_ / "pkg/a.txt", "built a");
  WriteFile(prog_ / "a.txt", "old a");
  const std::string printed = ServerTool("--build-package " + work_ / "pkg" + " --out " + ServerFile("built.zip") +
                                         " --version 2.0.0.1" + OtherConfig());
  // build-package prints the signature after "packet_sig "; 11 is that prefix's length including
  // its space.
  const size_t at = printed.find("packet_sig ");
  ASSERT_NE(at, std::string::npos) << printed;
  const std::string sig = printed.substr(at + 11);
  // The product trusts the key that signed offline, and the release hands packet_sig out as given.
  UseKey(otherPublic_);
  server_->SetRelease(R"({"channels":{"*":{"version":"2.0.0.1","package":{"file":"built.zip","packet_sig":")" + sig +
                      "\"}}}}");
  ASSERT_EQ(QueryNew(), kResultSuccess);
  updatetest::Event event;
  ASSERT_EQ(TarnDownloadUpdate(event.Handle()), kResultSuccess);
  ASSERT_TRUE(event.Wait(kWaitMs));
  int restart = -1;
  ASSERT_EQ(TarnApplyUpdate(&restart), kResultSuccess);
  EXPECT_EQ(ReadFile(prog_ / "a.txt"), "built a");
}

TEST_F(SignedUpdateTest, UnsignedInstallerIsNotRun) {
  // The recorder serves as installer; overwriting keeps the copy from failing when setup.exe is
  // already among the served files.
  fs::copy_file(updatetest::BinPath("update_arg_recorder"), ServerFile("setup.exe"),
                fs::copy_options::overwrite_existing);
  for (const bool signedByServer : {false, true}) {
    SCOPED_TRACE(signedByServer ? "signed" : "unsigned");
    fs::remove(prog_ / "recorded.txt");
    // pack_param "ran" goes to the installer, so recorded.txt shows whether it ran.
    server_->SetRelease(std::string(R"({"channels":{"*":{"version":"2.0.0.1","package":{"file":"setup.exe",
        "pack_type":"exe","pack_param":"ran")") +
                        (signedByServer ? "" : R"(,"unsigned":true)") + "}}}}");
    ASSERT_EQ(QueryNew(), kResultSuccess);
    updatetest::Event event;
    ASSERT_EQ(TarnDownloadUpdate(event.Handle()), kResultSuccess);
    ASSERT_TRUE(event.Wait(kWaitMs));
    int restart = -1;
    if (signedByServer) {
      // With the server's own signature the installer runs.
      EXPECT_EQ(TarnApplyUpdate(&restart), kResultSuccess);
      EXPECT_TRUE(Exists(prog_ / "recorded.txt"));
    } else {
      EXPECT_EQ(Task().state, kTaskCheckFailed);
      EXPECT_EQ(TarnGetErrorCode(), kResultSignatureInvalid);
      EXPECT_EQ(TarnApplyUpdate(&restart), kResultWrongTaskState);
      EXPECT_FALSE(Exists(prog_ / "recorded.txt"));
    }
  }
}

TEST_F(SignedUpdateTest, DataFilesInstallOnlyWithAGoodSignature) {
  struct Case {
    const char* what;
    std::string key;
    std::function<std::string(const std::string&)> fields;  // item fields, given the served archive
    int code;                                               // kResultSuccess: installs
  } cases[] = {
      {"signed by the server", "", [](const std::string&) { return std::string(); }, kResultSuccess},
      {"one byte changed after signing", "",
       [](const std::string& file) {
         // Data file signatures cover version and file name; the bit flip afterwards breaks this
         // one.
         const std::string sig = ServerTool("--sign " + file + " --version 1.0.0.2 --name a.dat");
         std::string bytes = ReadFile(file);
         bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
         WriteFile(file, bytes);
         // The answer carries the changed file's MD5, so the MD5 check passes and only the
         // signature can refuse it.
         return R"(,"md5":")" + updatetest::Md5Hex(file) + R"(","file_sig":")" + sig + "\"";
       },
       kResultSignatureInvalid},
      {"signed for an older version", "",
       [](const std::string& file) {
         return R"(,"file_sig":")" + ServerTool("--sign " + file + " --version 1.0.0.1 --name a.dat") + "\"";
       },
       kResultSignatureInvalid},
      {"signed for another file", "",
       [](const std::string& file) {
         // Signed for b.dat while the item serves a.dat.
         return R"(,"file_sig":")" + ServerTool("--sign " + file + " --version 1.0.0.2 --name b.dat") + "\"";
       },
       kResultSignatureInvalid},
      {"signed as a package", "",
       [](const std::string& file) {
         // Without --name this is a package signature, which must not pass for a data file.
         return R"(,"file_sig":")" + ServerTool("--sign " + file + " --version 1.0.0.2") + "\"";
       },
       kResultSignatureInvalid},
      {"signed with another key", "",
       [this](const std::string& file) {
         return R"(,"file_sig":")" + ServerTool("--sign " + file + " --version 1.0.0.2 --name a.dat" + OtherConfig()) +
                "\"";
       },
       kResultSignatureInvalid},
      {"no signature while a key is set", "", [](const std::string&) { return std::string(R"(,"unsigned":true)"); },
       kResultSignatureInvalid},
      {"malformed base64", "", [](const std::string&) { return std::string(R"(,"file_sig":"QUJD=")"); },
       kResultSignatureInvalid},
      // The folder, condition and rate are signed as served: changed on the way, the file is refused.
      {"signed for another folder", "",
       [](const std::string& file) {
         // Signed for ${TEMP} while the item serves ${INSTDIR}data/; the quotes keep the shell
         // from expanding either.
         return R"(,"file_sig":")" + ServerTool("--sign " + file + " --version 1.0.0.2 --name a.dat --path '${TEMP}'") +
                "\"";
       },
       kResultSignatureInvalid},
      {"signed with another condition", "",
       [](const std::string& file) {
         // The served item has no condition, but this signature covers one.
         return R"(,"file_sig":")" +
                ServerTool("--sign " + file +
                           " --version 1.0.0.2 --name a.dat --path '${INSTDIR}data/' --condition 'FileExist(x)'") +
                "\"";
       },
       kResultSignatureInvalid},
      {"signed for another rate", "",
       [](const std::string& file) {
         // The served item has no rate, but this signature covers rate 5.
         return R"(,"file_sig":")" +
                ServerTool("--sign " + file + " --version 1.0.0.2 --name a.dat --path '${INSTDIR}data/' --rate 5") +
                "\"";
       },
       kResultSignatureInvalid},
      {"signed offline with every field", "",
       [](const std::string& file) {
         // Name, version and the served path match, with no condition or rate on either side, so
         // this signature holds.
         return R"(,"file_sig":")" +
                ServerTool("--sign " + file + " --version 1.0.0.2 --name a.dat --path '${INSTDIR}data/'") + "\"";
       },
       kResultSuccess},
      {"unsigned with no key set", "none", [](const std::string&) { return std::string(R"(,"unsigned":true)"); },
       kResultNoUpdateKey},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string archive = "data" + std::to_string(index) + ".zip";
    // The index makes each archive name and content unique, so a success in one case cannot
    // satisfy the next.
    const std::string content = updatetest::DataFileBytes("1.0.0.2", "new " + std::to_string(index++));
    WriteFile(prog_ / "data/a.dat", "installed");
    UseKey(c.key);
    updatetest::MakeZip(ServerFile(archive), {{"a.dat", content}});
    // fields runs before the MD5 is taken, since it may rewrite the archive; an md5 it supplies
    // takes the place of the computed one.
    const std::string extra = c.fields(ServerFile(archive));
    const std::string md5 = extra.find("\"md5\"") == std::string::npos
                                ? R"(,"md5":")" + updatetest::Md5Hex(ServerFile(archive)) + "\""
                                : std::string();
    server_->SetRelease(R"({"channels":{"*":{"version":"1.0.0.0","data_update":[{"filename":"a.dat",
        "version":"1.0.0.2","path":"${INSTDIR}data/","url":"files/)" +
                        archive + "\"" + md5 + extra + "}]}}}");
    ASSERT_EQ(QueryNew(), kResultDataPending);
    updatetest::Event event;
    ASSERT_EQ(TarnDownloadUpdate(event.Handle()), kResultSuccess);
    ASSERT_TRUE(event.Wait(kWaitMs));
    int out = 0;
    if (c.code == kResultSuccess) {
      EXPECT_EQ(TarnApplyUpdate(&out), kResultSuccess);
      EXPECT_EQ(ReadFile(prog_ / "data/a.dat"), content);
      continue;
    }
    // Data files are refused by the apply, which returns the same code it stores.
    EXPECT_EQ(TarnApplyUpdate(&out), c.code);
    EXPECT_EQ(TarnGetErrorCode(), c.code);
    EXPECT_EQ(Task().state, kTaskCheckFailed);
    // Unpacking would use a folder named after the archive plus "temp"; its absence shows nothing
    // was unpacked.
    EXPECT_FALSE(Exists(prog_ / ("update/download/" + archive + "temp")));  // never unpacked
    EXPECT_EQ(ReadFile(prog_ / "data/a.dat"), "installed");
  }
}

// A hostile network between the product and its update server: a proxy of
// the test's own passes the query on, then points the answer at a package of
// its own with a matching MD5 (keeping or dropping the signature).
class RewritingProxy {
 public:
  // Port 0 lets the system pick a free port; socket_ is declared before server_, so it is bound
  // before the server is built on it.
  RewritingProxy(int serverPort, std::string package, bool dropSignature)
      : socket_(Poco::Net::SocketAddress("127.0.0.1", 0)),
        server_(new Factory(this), socket_, new Poco::Net::HTTPServerParams),
        serverPort_(serverPort),
        package_(std::move(package)),
        dropSignature_(dropSignature) {
    // The server runs from the constructor on, so packageMd5_ must be set before the first request
    // reaches the proxy.
    server_.start();
  }
  // stopAll(true) also aborts open connections, so no handler still reads the proxy's members
  // while they are destroyed.
  ~RewritingProxy() { server_.stopAll(true); }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(socket_.address().port()) + "/"; }

 private:
  class Handler : public Poco::Net::HTTPRequestHandler {
   public:
    explicit Handler(RewritingProxy* proxy) : proxy_(proxy) {}
    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
      // The swapped package is answered from memory and never forwarded.
      if (request.getURI().find("evil.zip") != std::string::npos) {
        response.setContentLength(static_cast<std::streamsize>(proxy_->package_.size()));
        response.send() << proxy_->package_;
        return;
      }
      // Any other request goes to the real server as a plain GET on the same URI, and its JSON
      // answer is rewritten.
      Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(proxy_->serverPort_));
      Poco::Net::HTTPRequest forward(Poco::Net::HTTPRequest::HTTP_GET, request.getURI(),
                                     Poco::Net::HTTPMessage::HTTP_1_1);
      session.sendRequest(forward);
      Poco::Net::HTTPResponse answer;
      std::string text;
      Poco::StreamCopier::copyToString(session.receiveResponse(answer), text);
      Json::Value root;
      std::istringstream(text) >> root;
      // URL and MD5 now describe the proxy's package, so the download and MD5 check pass and only
      // the signature stands in the way.
      root["data"]["patch_download"] = proxy_->BaseUrl() + "evil.zip";
      root["data"]["packet_md5"] = proxy_->packageMd5_;
      // When kept, packet_sig still belongs to the real package; when dropped, the no-signature
      // path is tested.
      if (proxy_->dropSignature_) root["data"].removeMember("packet_sig");
      const std::string body = Json::writeString(Json::StreamWriterBuilder(), root);
      response.setContentType("application/json");
      response.setContentLength(static_cast<std::streamsize>(body.size()));
      response.send() << body;
    }

   private:
    RewritingProxy* proxy_;
  };
  class Factory : public Poco::Net::HTTPRequestHandlerFactory {
   public:
    explicit Factory(RewritingProxy* proxy) : proxy_(proxy) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
      // One handler per request, each pointing back at the proxy for its package and settings.
      return new Handler(proxy_);
    }

   private:
    RewritingProxy* proxy_;
  };

 public:
  // Public so the test can set it after construction, once the package's MD5 is known.
  std::string packageMd5_;

 private:
  Poco::Net::ServerSocket socket_;
  Poco::Net::HTTPServer server_;
  int serverPort_;
  std::string package_;
  bool dropSignature_;
};

TEST_F(SignedUpdateTest, PackageSwappedOnTheWayIsRefused) {
  WriteFile(release_ / "pkg/a.txt", "real a");
  server_->SetRelease(R"({"channels":{"*":{"version":"2.0.0.1","package":{"build_from":"pkg","manifest":{}}}}})",
                      release_.Path());
  MakePackage(work_ / "evil.zip", "evil a");
  const std::string evil = ReadFile(work_ / "evil.zip");
  for (const bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "signature dropped" : "signature kept");
    WriteFile(prog_ / "a.txt", "old a");
    RewritingProxy proxy(server_->Port(), evil, drop);
    proxy.packageMd5_ = updatetest::Md5Hex(work_ / "evil.zip");
    ASSERT_EQ(TarnQueryUpdate(proxy.BaseUrl().c_str(), "1.0.0.0", "default", nullptr), kResultSuccess);
    updatetest::Event event;
    ASSERT_EQ(TarnDownloadUpdate(event.Handle()), kResultSuccess);
    ASSERT_TRUE(event.Wait(kWaitMs));
    // The download itself succeeds and stores the swapped bytes under update/ by the URL's last
    // segment.
    EXPECT_EQ(ReadFile(prog_ / "update/evil.zip"), evil);  // the swapped package did arrive
    EXPECT_EQ(Task().state, kTaskCheckFailed);
    EXPECT_EQ(TarnGetErrorCode(), kResultSignatureInvalid);
    int restart = -1;
    EXPECT_EQ(TarnApplyUpdate(&restart), kResultWrongTaskState);
    EXPECT_EQ(ReadFile(prog_ / "a.txt"), "old a");
    EXPECT_FALSE(Exists(prog_ / "recorded.txt"));
    // Clearing downloads makes the second iteration fetch again instead of reusing this one.
    fs::remove_all(prog_ / "update");
  }
}

// A hostile network of the test's own between the engine and the reference
// server: every answer passes through it and one channel at a time is
// changed (the update answer, the package, the data file). Every change is
// refused or harmless, and nothing installed changes.
using downloadertest::HostileProxy;

// Changes one member of the answer's JSON (a data_update item's when `item`).
HostileProxy::Change ChangeAnswer(std::function<void(Json::Value* data)> edit) {
  return [edit](const std::string& uri, std::string* body) {
    // Only the update query's answer is edited; package and data downloads pass unchanged.
    // root["data"] is created if the answer lacks it.
    if (uri.find("Update2") == std::string::npos) return;
    Json::Value root;
    std::istringstream(*body) >> root;
    edit(&root["data"]);
    *body = Json::writeString(Json::StreamWriterBuilder(), root);
  };
}
// Flips one byte in the middle of a served file (optionally giving the
// answer the changed file's MD5, as a smarter attacker would).
HostileProxy::Change ChangeFile(const std::string& name, bool matchMd5, const std::string& path) {
  return [=](const std::string& uri, std::string* body) {
    // Reads the original from the server's disk on every call and flips bit 0x20 of its middle
    // byte.
    std::string changed = ReadFile(path);
    changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x20);
    // Only downloads whose URI names the file get the changed bytes.
    if (uri.find(name) != std::string::npos) *body = changed;
    // Without matchMd5, or for any other request, nothing more is changed.
    if (!matchMd5 || uri.find("Update2") == std::string::npos) return;
    const std::string copy = path + ".changed";
    WriteFile(copy, changed);
    const std::string md5 = updatetest::Md5Hex(copy);
    ChangeAnswer([&](Json::Value* data) {
      // packet_md5 is replaced only when present, so a data answer gains no package MD5; every
      // data_update item gets the changed file's MD5.
      if (data->isMember("packet_md5")) (*data)["packet_md5"] = md5;
      for (Json::Value& item : (*data)["data_update"]) item["md5"] = md5;
    })(uri, body);
  };
}

TEST_F(SignedUpdateTest, HostileNetworkChangesNothingInstalled) {
  MakePackage(ServerFile("hostile.zip"), "new a");
  updatetest::MakeZip(ServerFile("hostile-data.zip"), {{"a.dat", updatetest::DataFileBytes("1.0.0.2", "new")}});
  // Applies one edit to every data_update item of the answer.
  auto forItems = [](std::function<void(Json::Value*)> edit) {
    return ChangeAnswer([edit](Json::Value* data) {
      for (Json::Value& item : (*data)["data_update"]) edit(&item);
    });
  };
  struct Case {
    const char* what;
    bool dataFile;
    HostileProxy::Change change;
    int code;
  } cases[] = {
      {"nothing changed (the control)", false, [](const std::string&, std::string*) {}, kResultSuccess},
      {"answer: a higher target version", false, ChangeAnswer([](Json::Value* d) { (*d)["target_ver"] = "9.0.0.0"; }),
       kResultSignatureInvalid},
      {"answer: other installer parameters", false, ChangeAnswer([](Json::Value* d) { (*d)["pack_param"] = "--evil"; }),
       kResultSignatureInvalid},
      {"answer: signature dropped", false, ChangeAnswer([](Json::Value* d) { d->removeMember("packet_sig"); }),
       kResultSignatureInvalid},
      {"answer: an older version", false, ChangeAnswer([](Json::Value* d) { (*d)["target_ver"] = "0.0.1"; }),
       kResultNotNewer},
      {"package: one byte", false, ChangeFile("hostile.zip", false, ServerFile("hostile.zip")), kResultPackageMd5},
      {"package: one byte and its MD5", false, ChangeFile("hostile.zip", true, ServerFile("hostile.zip")),
       kResultSignatureInvalid},
      {"nothing changed (the data control)", true, [](const std::string&, std::string*) {}, kResultSuccess},
      {"answer: another folder", true, forItems([](Json::Value* i) { (*i)["path"] = "${TEMP}"; }),
       kResultSignatureInvalid},
      {"answer: a folder outside", true, forItems([](Json::Value* i) { (*i)["path"] = "${INSTDIR}../"; }),
       kResultTargetPathUnsafe},
      {"answer: another condition", true, forItems([](Json::Value* i) { (*i)["condition"] = ""; }),
       kResultSignatureInvalid},
      {"answer: another rate", true, forItems([](Json::Value* i) { (*i)["rate"] = 100; }), kResultSignatureInvalid},
      {"answer: another file name", true, forItems([](Json::Value* i) { (*i)["filename"] = "b.dat"; }),
       kResultSignatureInvalid},
      {"data file: one byte", true, ChangeFile("hostile-data.zip", false, ServerFile("hostile-data.zip")),
       kResultPackageMd5},
      {"data file: one byte and its MD5", true, ChangeFile("hostile-data.zip", true, ServerFile("hostile-data.zip")),
       kResultSignatureInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case resets the installed files, the trace and the download folder, so nothing left by
    // the previous case counts.
    WriteFile(prog_ / "a.txt", "old a");
    WriteFile(prog_ / "data/a.dat", "installed");
    fs::remove(prog_ / "recorded.txt");
    fs::remove_all(prog_ / "update");
    if (c.dataFile) {
      // The served condition and rate 99 are signed with the item, so blanking the condition or
      // setting rate 100 is detectable; a path leaving the install folder is refused as unsafe
      // instead.
      server_->SetRelease(R"({"channels":{"*":{"version":"1.0.0.0","data_update":[{"filename":"a.dat",
          "version":"1.0.0.2","path":"${INSTDIR}data/","condition":"[$MD5$]${INSTDIR}data/a.dat!FFFF","rate":99,
          "url":"files/hostile-data.zip","md5":")" +
                          updatetest::Md5Hex(ServerFile("hostile-data.zip")) + "\"}]}}}");
    } else {
      // pack_param /S is served so that changing it on the way is detectable.
      server_->SetRelease(
          R"({"channels":{"*":{"version":"2.0.0.1","package":{"file":"hostile.zip","pack_param":"/S"}}}})");
    }
    HostileProxy proxy(server_->Port(), c.change);
    const int query = TarnQueryUpdate(proxy.BaseUrl().c_str(), "1.0.0.0", "default", nullptr);
    // An older target version is refused by the query itself; every other case must still reach a
    // pending update.
    if (c.code == kResultNotNewer) {
      EXPECT_EQ(query, kResultNotNewer);
    } else {
      ASSERT_EQ(query, c.dataFile ? kResultDataPending : kResultSuccess);
    }
    updatetest::Event event;
    const int download = TarnDownloadUpdate(event.Handle());
    ASSERT_TRUE(event.Wait(kWaitMs));
    // Packages are refused by the download's check, data files by the apply.
    const int checked = TarnGetErrorCode();
    int out = 0;
    // The apply runs only if the download started; otherwise the download's code stands in for it.
    const int apply = download == kResultSuccess ? TarnApplyUpdate(&out) : download;
    // Packages are judged by the code stored after the download's check, data files by the code
    // after the apply. A changed byte alone fails the MD5; with a matching MD5 the signature
    // refuses it.
    const int refusal = c.dataFile ? TarnGetErrorCode() : checked;
    if (c.code == kResultSuccess) {
      EXPECT_EQ(apply, kResultSuccess);
      EXPECT_EQ(ReadFile(prog_ / (c.dataFile ? "data/a.dat" : "a.txt")),
                c.dataFile ? updatetest::DataFileBytes("1.0.0.2", "new") : "new a");
      continue;
    }
    EXPECT_NE(apply, kResultSuccess);
    // Whatever is refused, neither installed file changes and no command runs.
    EXPECT_EQ(refusal, c.code);
    EXPECT_EQ(ReadFile(prog_ / "a.txt"), "old a");
    EXPECT_EQ(ReadFile(prog_ / "data/a.dat"), "installed");
    EXPECT_FALSE(Exists(prog_ / "recorded.txt"));
  }
}

}  // namespace
