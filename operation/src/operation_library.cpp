/*
 * Holds the library instance the exports use and the process-wide slot that keeps it. The
 * constructor wires members in their declared order: log, HTTP client (with this object as its
 * IReportContext), submitter, offline database, then the sender and upload worker. The last two
 * read product facts and identity through lambdas that capture this. Start launches the two
 * workers; Stop, also run by the destructor, joins them once and keeps unsent records. Computer
 * code and system version are computed once under identityMutex_ and cached.
 */
#include "operation_library.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/folders.h"
#include "platform/product_files.h"
#include "signing.h"

namespace operation {
namespace {

// The current instance. Exports may run on other threads while the process
// destroys its static objects, so this holder is never destroyed.
struct CurrentLibrary {
  std::mutex mutex;
  std::shared_ptr<OperationLibrary> library;
};

CurrentLibrary& Holder() {
  // The empty destructor means value is never destroyed, so the slot stays usable while other
  // statics are torn down at exit.
  union NeverDestroyed {
    CurrentLibrary value;
    NeverDestroyed() : value() {}
    ~NeverDestroyed() {}
  };
  // Initialised on first use, so it also works when the slot is set during static initialisation
  // of the loader object.
  static NeverDestroyed holder;
  return holder.value;
}

}  // namespace

std::string ResolveProgramDirectory() {
  // A non-empty environment value wins; an empty one counts as unset.
  if (const char* dir = std::getenv("LUMORA_PROGRAM_DIR"); dir && *dir) return dir;
  return platform::ProgramDirectory();
}

OperationOptions ResolveOptions() {
  OperationOptions options{ResolveProgramDirectory()};
  // With the override stateDirectory stays empty, so StateDirectory() falls back to the program
  // directory.
  if (const char* dir = std::getenv("LUMORA_PROGRAM_DIR"); dir && *dir) return options;
  // The log is written only where its folder exists: here it is made.
  platform::ProductLogFolder();
  options.stateDirectory = platform::ProductStateFolder();
  return options;
}

std::shared_ptr<OperationLibrary> OperationLibrary::Current() {
  CurrentLibrary& holder = Holder();
  std::lock_guard<std::mutex> lock(holder.mutex);
  return holder.library;
}

std::shared_ptr<OperationLibrary> OperationLibrary::SetCurrent(std::shared_ptr<OperationLibrary> library) {
  CurrentLibrary& holder = Holder();
  std::lock_guard<std::mutex> lock(holder.mutex);
  holder.library.swap(library);
  // After the swap the old instance sits in library; SetCurrent(nullptr) empties the slot and
  // hands that instance back for Stop.
  return library;
}

// Members are built in header declaration order, so log_, product_ and queue_ exist before http_,
// sender_ and uploads_ take references to them.
OperationLibrary::OperationLibrary(OperationOptions options)
    : options_(std::move(options)),
      signingConstant_(SigningConstant(options_.programDirectory)),
      log_(options_.StateDirectory()),
      http_(log_, *this),
      submit_(http_, log_),
      database_(options_.StateDirectory(), log_),
      sender_(ReportSender::Parts{queue_, http_, submit_, database_, log_, [this] { return Facts().version; },
                                  [this] { return CurrentSigningKey(); }},
              options_.senderTiming),
      uploads_(http_, log_, [this] {
        // Runs later on the upload thread; Facts() copies the facts under the product mutex.
        ProductFacts facts = Facts();
        return UploadIdentity{ComputerCode(), facts.channel, facts.version, SystemVersion()};
      }) {
  // Identity facts are worked out while the library loads.
  SystemVersion();
  // Computed eagerly so later callers on worker threads find cached values.
  ComputerCode();
}

OperationLibrary::~OperationLibrary() { Stop(); }

void OperationLibrary::Start() {
  sender_.Start();
  uploads_.Start();
}

void OperationLibrary::Stop() {
  // Only the first caller proceeds; a concurrent or repeated call, including the one from the
  // destructor, returns at once.
  if (stopped_.exchange(true)) return;
  sender_.RequestStop();
  uploads_.RequestStop();
  // Both workers are asked to stop before either is joined, so they wind down in parallel.
  sender_.Join();
  uploads_.Join();
  // Runs after both joins, so no worker thread touches the queue meanwhile.
  sender_.KeepUnsent();  // sent after the next synchronisation, in this or a later process
  database_.Stop();
}

void OperationLibrary::Init(const OperationInitInfo& info) {
  std::string host = FixedToUtf8(info.host, 256);
  std::string regName = FixedToUtf8(info.regName, 260);
  std::string uninstallName = FixedToUtf8(info.uninstallRegName, 260);
  product_.Read(info.softType, regName, uninstallName);
  http_.Init(host);
  log_.Write("BOOL CHttpComm::Init(string v_strHost)=======[%s]", http_.Host().c_str());
  // The sender is marked initialised only after the host and product facts are in place.
  sender_.SetInitialized();
}

void OperationLibrary::SetReportConsent(bool allowed) {
  consent_ = allowed;
  sender_.SetPaused(!allowed);
  if (allowed) return;
  std::vector<RecordQueue::Sequence> waiting;
  for (const auto& entry : queue_.Snapshot()) waiting.push_back(entry.first);
  // Queued records are dropped by sequence number, taken from a snapshot.
  queue_.Remove(waiting);
  log_.Write("usage reports switched off by the user");
}

int OperationLibrary::QueueRecord(const _tagTermOperationNode* nodes, int count) {
  // Returns 0 even when the records are rejected.
  if (!nodes || count <= 0 || !consent_) return 0;
  queue_.Add(NodeList(nodes, nodes + count));
  return 0;
}

int OperationLibrary::FlushNow() {
  sender_.RequestSendNow();
  // Re-triggers a send every 100 ms until the queue empties, flushLimitMs passes or Stop runs; the
  // default 10000 ms allows at most 100 waits.
  for (int waited = 0; queue_.Count() > 0 && waited < options_.flushLimitMs && !stopped_; waited += 100) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sender_.RequestSendNow();
  }
  return 0;
}

// Only requests the stop; joining happens in Stop.
void OperationLibrary::CloseSend() {
  sender_.RequestStop();
  uploads_.RequestStop();
}

std::string OperationLibrary::ComputerCode() {
  std::lock_guard<std::mutex> lock(identityMutex_);
  // An empty result is not cached, so the next call computes it again.
  if (computerCode_.empty()) computerCode_ = ComputeComputerCode(log_);
  return computerCode_;
}

std::string OperationLibrary::SystemVersion() {
  std::lock_guard<std::mutex> lock(identityMutex_);
  if (systemVersion_.empty()) systemVersion_ = ComputeSystemVersion(log_);
  return systemVersion_;
}

ReportFields OperationLibrary::BaseFields() const {
  // The identity getters cache under a mutex and so are non-const.
  auto* self = const_cast<OperationLibrary*>(this);
  ProductFacts facts = Facts();
  ReportFields fields;
  fields.type = TypeField();
  fields.cid = self->ComputerCode();
  fields.clid = facts.channel;
  fields.softver = facts.version;
  fields.sysver = self->SystemVersion();
  return fields;
}

std::string OperationLibrary::CurrentSigningKey() const {
  ServerInfo info = submit_.Info();
  return SigningKey(signingConstant_, info.serverKey, info.versionTag);
}

int OperationLibrary::SubmitSuggest(const std::string& userInfo, const std::string& suggest) {
  Poco::JSON::Object body;
  body.set("userinfo", userInfo);
  body.set("suggest", suggest);
  std::ostringstream text;
  body.stringify(text, 0);
  // An empty answer from an unreachable server fails to parse and yields -1.
  return ReadRetCode(http_.PostWebServerData("api/userSuggest", text.str(), ""));
}

int OperationLibrary::GetBasicInfo(std::string* serviceContact) {
  std::string answer = http_.GetWebServerData("api/basicInfo");
  // A non-zero or unreadable ret_code gives -1 before the data is parsed.
  if (ReadRetCode(answer) != 0) return -1;
  try {
    Poco::JSON::Parser parser;
    auto root = parser.parse(answer).extract<Poco::JSON::Object::Ptr>();
    auto data = root->getObject("data");
    if (!data || !data->has("serviceqq")) {
      serviceContact->clear();
      return 1;  // answered, but without a contact
    }
    *serviceContact = data->get("serviceqq").toString();
    return 0;
  } catch (...) {
    return -1;
  }
}

}  // namespace operation
