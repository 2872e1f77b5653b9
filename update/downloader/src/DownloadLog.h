// Log lines of the downloader, handed to the sink set with
// CToolsDownload::SetLogSink (the update engine's log).
#pragma once

namespace update::downloader {

void Log(bool isError, const char* file, int line, const char* format, ...) __attribute__((format(printf, 4, 5)));

}  // namespace update::downloader

// Each source file defines kLogUnit (its file name) before using these.
#define DL_INFO(...) ::update::downloader::Log(false, kLogUnit, __LINE__, __VA_ARGS__)
#define DL_ERROR(...) ::update::downloader::Log(true, kLogUnit, __LINE__, __VA_ARGS__)
