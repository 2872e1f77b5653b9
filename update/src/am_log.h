// The engine's log (the AmLog operations): one log file per process, every line
// written at once.
// Lines begin with "[source(line)] " through the UPD_INFO / UPD_ERROR macros.
#pragma once
#include <string>

namespace update {

// Opens (appends to) the log file; creates its folder. Later calls with the
// same path do nothing; a different path switches to it.
bool InitLog(const std::string& filePath, const char* moduleName, int flag);
void Info(const char* moduleName, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Error(const char* moduleName, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Path of the open log, empty when none.
std::string LogPath();

}  // namespace update

#define UPD_LOG_MODULE "VurEzodor"
// Each source file defines kLogUnit (its unit name) before using these.
#define UPD_INFO(fmt, ...) ::update::Info(UPD_LOG_MODULE, "[%s(%d)] " fmt, kLogUnit, __LINE__, ##__VA_ARGS__)
#define UPD_ERROR(fmt, ...) ::update::Error(UPD_LOG_MODULE, "[%s(%d)] " fmt, kLogUnit, __LINE__, ##__VA_ARGS__)
