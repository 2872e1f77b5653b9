// The client core: its five modules, created in this order and destroyed in
// the same order, each stopping and joining its workers.
#pragma once
#include <memory>
#include <string>

namespace lumora {

class CHttpModule;
class CDownloaderModule;
class CDataModule;
class CConfigModule;
class CKernelModule;

struct CoreOptions {
  std::string programDir;        // the host program's directory
  std::string programPath;       // the host program (auto-start entry)
  std::string configPath;        // the user's "config.ini" ($XDG_CONFIG_HOME/lumora)
  std::string vendorConfigPath;  // the program directory's "config.ini": defaults only (empty: none)
  std::string catalogueUrl;      // base addresses, ending with "/"
  std::string updateUrl;
  std::string statisticsUrl;

  // The installed layout: the running program's directory, the user's
  // settings with the program directory's as defaults, the service addresses.
  static CoreOptions Defaults();
};

class CCoreModule {
 public:
  explicit CCoreModule(const CoreOptions& options = CoreOptions::Defaults());
  ~CCoreModule();
  CCoreModule(const CCoreModule&) = delete;
  CCoreModule& operator=(const CCoreModule&) = delete;

  // The process-wide core (null until Create).
  static std::shared_ptr<CCoreModule> Instance();
  static std::shared_ptr<CCoreModule> Create(const CoreOptions& options = CoreOptions::Defaults());
  // Drops the process-wide reference; the core goes when its last holder does.
  static void Release();

  CHttpModule* GetHttp() const { return http_.get(); }
  CDownloaderModule* GetDownloader() const { return downloader_.get(); }
  CDataModule* GetData() const { return data_.get(); }
  CConfigModule* GetConfig() const { return config_.get(); }
  CKernelModule* GetKernel() const { return kernel_.get(); }
  const CoreOptions& Options() const { return options_; }

 private:
  CoreOptions options_;
  // Owned here; the destructor resets them in the order they were made.
  std::unique_ptr<CHttpModule> http_;
  std::unique_ptr<CDownloaderModule> downloader_;
  std::unique_ptr<CDataModule> data_;
  std::unique_ptr<CConfigModule> config_;
  std::unique_ptr<CKernelModule> kernel_;
};

}  // namespace lumora
