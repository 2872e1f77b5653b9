// The product-specific settings of the upgrade program, read once from
// "configure.xml" in the program directory:
//
//   <Configuration>
//     <LoadSpaceTime value="200"/>
//     <ProductName ename="lumora" cname="Lumora 壁纸"/>
//     <SoftType value="1"/>
//     <HostUrl value="http://127.0.0.1:8480/"/>
//     <StatisticsUrl value="http://127.0.0.1:8480/"/>
//     <TerminateProcess><Item value="lumora"/></TerminateProcess>
//     <StartupProcess><Item value="lumora"/></StartupProcess>
//     <Registry><Item name="InstallKey" root="HKLM" sub="Software\lumora"/> ...</Registry>
//   </Configuration>
//
// Every load failure has code 1465 and a text naming the node or attribute.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "framework/pattern/ierror.h"
#include "framework/win32/regitem.h"

namespace upgrade {

class Configuration : public System::Pattern::IError {
 public:
  static constexpr int kDefaultLoadSpaceTime = 200;

  bool Load(const std::wstring& path);

  // The item of that name (without case); null for none or an empty name.
  System::Win32::RegItem* FindRegItem(const std::wstring& name) const;
  // Appends an action to the named item; false when there is no such item.
  bool AddAction(const std::wstring& itemName, int type, const std::wstring& regName, const std::wstring& newValue);

  const std::wstring& Path() const { return path_; }
  int LoadSpaceTime() const { return loadSpaceTime_; }
  const std::wstring& ProductEName() const { return ename_; }
  const std::wstring& ProductCName() const { return cname_; }
  int SoftType() const { return softType_; }
  const std::wstring& HostUrl() const { return hostUrl_; }
  const std::wstring& StatisticsUrl() const { return statisticsUrl_; }
  // The server addresses the environment names, the way the client takes
  // them (LUMORA_UPDATE_URL, LUMORA_STATISTICS_URL, LUMORA_SERVER_URL for
  // both), in place of the file's.
  void ApplyServiceOverrides();
  const std::vector<std::wstring>& TerminateProcesses() const { return terminate_; }
  const std::vector<std::wstring>& StartupProcesses() const { return startup_; }
  const std::vector<std::unique_ptr<System::Win32::RegItem>>& RegItems() const { return items_; }

 private:
  void Clear();

  std::wstring path_;
  int loadSpaceTime_ = kDefaultLoadSpaceTime;
  std::wstring ename_;
  std::wstring cname_;
  int softType_ = 0;
  std::wstring hostUrl_;
  std::wstring statisticsUrl_;
  std::vector<std::wstring> terminate_;
  std::vector<std::wstring> startup_;
  std::vector<std::unique_ptr<System::Win32::RegItem>> items_;
};

}  // namespace upgrade
