/*
 * Builds the core's five modules from CoreOptions and keeps one shared instance for the process.
 * Instance hands that instance out, and Create and Release replace or drop it.
 */
#include "core/CoreModule.h"

#include <mutex>

#include "core/ConfigModule.h"
#include "core/DataModule.h"
#include "core/DownloaderModule.h"
#include "core/HttpModule.h"
#include "core/KernelModule.h"
#include "platform/folders.h"
#include "platform/product_files.h"
#include "platform/services.h"

namespace lumora {

namespace {
std::mutex g_instanceLock;
std::shared_ptr<CCoreModule> g_instance;
}  // namespace

CoreOptions CoreOptions::Defaults() {
  CoreOptions o;
  o.programDir = platform::ProgramDirectory();
  o.programPath = platform::ProgramPath();
  o.configPath = platform::UserSettingsFile();
  o.vendorConfigPath = o.programDir + "/config.ini";
  o.catalogueUrl = platform::ServiceBaseUrl(platform::Service::Catalogue);
  o.updateUrl = platform::ServiceBaseUrl(platform::Service::Update);
  o.statisticsUrl = platform::ServiceBaseUrl(platform::Service::Statistics);
  return o;
}

// Every module but the kernel gets this core pointer; the kernel is given only the program path.
CCoreModule::CCoreModule(const CoreOptions& options) : options_(options) {
  http_ = std::make_unique<CHttpModule>(this, options_.catalogueUrl);
  downloader_ = std::make_unique<CDownloaderModule>(this);
  data_ = std::make_unique<CDataModule>(this);
  config_ = std::make_unique<CConfigModule>(this, options_.configPath, options_.vendorConfigPath);
  kernel_ = std::make_unique<CKernelModule>(options_.programPath);
}

CCoreModule::~CCoreModule() {
  // The order they were made in, not the reverse the members would go in by
  // themselves: each reset stops and joins that module's workers.
  http_.reset();
  downloader_.reset();
  data_.reset();
  config_.reset();
  kernel_.reset();
}

// Returns null before Create and after Release; callers share ownership of what they get.
std::shared_ptr<CCoreModule> CCoreModule::Instance() {
  std::lock_guard<std::mutex> lock(g_instanceLock);
  return g_instance;
}

std::shared_ptr<CCoreModule> CCoreModule::Create(const CoreOptions& options) {
  auto core = std::make_shared<CCoreModule>(options);
  std::lock_guard<std::mutex> lock(g_instanceLock);
  // Any earlier instance is dropped here, and destroyed if nothing else holds it.
  g_instance = core;
  return core;
}

void CCoreModule::Release() {
  std::shared_ptr<CCoreModule> last;
  {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    last.swap(g_instance);
  }
  // Destroyed here, outside the lock, when this was the last reference.
}

}  // namespace lumora
