// Where layout and picture bytes come from: files, zip archives (minizip) and
// resources compiled into a library, addressed by name or number and type.
#pragma once
#include <cstddef>
#include <string>

#include "kit/core/DuiString.h"

namespace kit {

// A library registers its compiled resources once (usually from a static
// initialiser of generated code). Types compare without case ("png" = "PNG").
// The bytes are not copied: they must live as long as the process.
void RegisterResource(LPCTSTR name, LPCTSTR type, const void* data, size_t size);
void RegisterResource(int id, LPCTSTR type, const void* data, size_t size);
// Finds a compiled resource; an empty type matches the first resource of that name.
bool FindCompiledResource(const CDuiString& name, const CDuiString& type, std::string& bytes);

bool ReadFileBytes(const std::string& path, std::string& bytes);
bool ReadZipEntry(const std::string& zipPath, const std::string& entry, std::string& bytes);

}  // namespace kit
