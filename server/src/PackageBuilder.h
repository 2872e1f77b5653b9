// Builds the zip archives the update engine downloads: version packages (a
// folder plus the manifest "updatejson.txt") and data-file archives.
#pragma once
#include <json/value.h>

#include <string>

namespace lumora::server {

// Zips every file below folder (sorted, fixed time stamps, so the same input
// gives the same bytes) and a manifest "updatejson.txt" whose "data" object is
// manifestData plus a "separate" list naming each file as namePrefix + path and
// replacing the installed file at path. Writes outZip atomically and returns
// its MD5 (lowercase). Throws std::runtime_error.
std::string BuildUpdatePackage(const std::string& folder, const Json::Value& manifestData,
                               const std::string& namePrefix, const std::string& outZip);

// Zips one data file under its own name; returns the archive's MD5.
std::string BuildDataArchive(const std::string& sourceFile, const std::string& outZip);

std::string FileMd5(const std::string& path);  // throws when unreadable

}  // namespace lumora::server
