// A library instance in a scratch program directory, talking to a reference
// server on loopback.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "cpp_sqlite3.h"
#include "operation_library.h"
#include "platform/encoding.h"
#include "test_util.h"
#include "testsupport/reference_server.h"

namespace operation {

// Each test gets a scratch program directory, a registry location inside it, and no signing
// variable, so the built-in or file-based signing constant applies; the library starts only when a
// test calls StartLibrary.
class LibraryWithServer : public ::testing::Test {
 protected:
  // dir_ must be built before registry_, which reads dir_.Path(); the declarations further down
  // keep that order.
  LibraryWithServer()
      : dir_("lib"),
        registry_("LUMORA_REGISTRY_DIR", (dir_.Path() + "/registry").c_str()),
        signing_("LUMORA_SIGNING_KEY", nullptr) {
    // Creates program/log before any library starts in the default program directory.
    std::filesystem::create_directories(dir_.Path() + "/program/log");
  }
  ~LibraryWithServer() override { StopLibrary(); }

  std::string ProgramDir() const { return dir_.Path() + "/program"; }

  // Stops any earlier instance first, so only one library is current; an empty programDir means
  // the fixture's own program directory, and the instance is made current before Start runs.
  OperationLibrary& StartLibrary(const std::string& programDir = "", SenderTiming timing = {}) {
    StopLibrary();
    OperationOptions options{programDir.empty() ? ProgramDir() : programDir};
    options.senderTiming = timing;
    library_ = std::make_shared<OperationLibrary>(options);
    OperationLibrary::SetCurrent(library_);
    library_->Start();
    return *library_;
  }
  // Clears the current instance, then stops and releases it; with no running library it does
  // nothing, so the destructor's call is harmless after an explicit stop.
  void StopLibrary() {
    if (!library_) return;
    OperationLibrary::SetCurrent(nullptr);
    library_->Stop();
    library_.reset();
  }

  // Text fields are converted from UTF-8 to UTF-16 and written into the fixed buffers of
  // OperationInitInfo.
  static OperationInitInfo InitInfo(const std::string& host, int softType = 4, const std::string& regName = "lumora",
                                    const std::string& uninstallName = "lumoraSetup") {
    OperationInitInfo info{};
    info.softType = softType;
    SetText(info.host, platform::Utf8ToUtf16(host));
    SetText(info.regName, platform::Utf8ToUtf16(regName));
    SetText(info.uninstallRegName, platform::Utf8ToUtf16(uninstallName));
    return info;
  }
  void InitWithServer(int softType = 4) { DllInit(InitInfo(server_.BaseUrl(), softType)); }
  bool WaitSynchronized(int ms = 20000) {
    // Dereferences library_, so a library must have been started; returns whether the sender
    // reported synchronised within ms milliseconds.
    return WaitFor([&] { return library_->Sender().Synchronized(); }, ms);
  }

  // Entries the statistics API received for an endpoint.
  Json::Value Received(const std::string& endpoint = "api/operation") {
    Json::Value items = ParseJson(server_.Received(endpoint));
    // Anything other than a JSON array, such as an empty reply, becomes an empty array so that
    // callers can loop over it without checks.
    return items.isArray() ? items : Json::Value(Json::arrayValue);
  }
  // Every record object that arrived at "api/operation" (deciphered or as sent).
  std::vector<Json::Value> ReceivedRecords(const char* form = "json") {
    std::vector<Json::Value> out;
    for (const auto& entry : Received())
      for (const auto& record : entry[form]["oinfo"]) out.push_back(record);
    return out;
  }

  std::vector<std::string> StoredRows(const std::string& programDir = "") {
    std::string file = (programDir.empty() ? ProgramDir() : programDir) + "/Data/Operation.db";
    std::vector<std::string> rows;
    // A missing file or table throws, the exception is swallowed, and the result is then an empty
    // list.
    try {
      CppSQLite3DB db;
      db.open(file);
      CppSQLite3Query q = db.execQuery("select PostData from Operation order by ID");
      while (!q.eof()) {
        rows.push_back(q.getStringField(0));
        q.nextRow();
      }
    } catch (const CppSQLite3Exception&) {
    }
    return rows;
  }

  ScratchDir dir_;
  ScopedEnv registry_;
  ScopedEnv signing_;
  lumora::testing::ReferenceServer server_;
  std::shared_ptr<OperationLibrary> library_;
};

}  // namespace operation
