// File helpers shared by the picture store, the package builder and the data folder set-up.
#pragma once
#include <string>

namespace lumora::server {

// Creates the folder and its parents; returns path. Throws std::runtime_error.
std::string MakeDirs(const std::string& path);

// A unique name next to path for writing before PublishFile renames it over
// path, so readers never see half a file.
std::string TempNameFor(const std::string& path);
// Renames temp to path; removes temp and throws std::runtime_error on failure.
void PublishFile(const std::string& temp, const std::string& path);

}  // namespace lumora::server
