// The check of a downloaded version package before anything of it runs:
// MD5 and signature, and for a zip the unpacking into the update folder and
// the file list "updatejson.txt" with each file's MD5.
#pragma once
#include <set>
#include <string>

#include "update_manifest.h"
#include "update_response.h"

namespace update {

// A version package on disk and the answer that named it.
struct VersionPackage {
  UpdateResponse response;
  std::string localPath;  // the downloaded zip or installer program
  std::string updateDir;  // where a zip is unpacked
};

class CVersionCheck {
 public:
  // kResultSuccess when the package may be installed; else the result code
  // of the first check that failed. `fromDownloader` marks the log lines of
  // a check right after a download.
  int Check(const VersionPackage& package, bool fromDownloader);
  // kResultSuccess when the package's signature verifies (see
  // CheckPackageSignature); `knownSha256` saves reading the file again.
  static int SignatureCode(const VersionPackage& package, const std::string& knownSha256 = "");

  // The file list of a checked zip, and its unpacked files whose archive
  // entry stored their mode.
  const UpdateManifest& Manifest() const { return manifest_; }
  const std::set<std::string>& ModeFromArchive() const { return modeFromArchive_; }

 private:
  bool Unpack(const VersionPackage& package);
  bool Verify(const VersionPackage& package);

  UpdateManifest manifest_;
  std::set<std::string> modeFromArchive_;
};

}  // namespace update
