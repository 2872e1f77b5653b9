// Folder helpers shared by the modules.
#pragma once
#include <string>
#include <vector>

namespace lumora {

class StopSignal;

// Full paths of the pictures of a folder (files named like a kind of picture
// IsPictureName knows), in the order the file system lists them. False when
// the folder cannot be listed or holds no such file (the enumeration "cannot
// start").
bool ListPictures(const std::string& folder, std::vector<std::string>* files, const StopSignal* stop = nullptr);

// True when the name ends in an extension, in any case, of a kind of picture
// gdk-pixbuf reads here (jpeg, png, bmp, gif, tiff, webp with its loader, ...).
bool IsPictureName(const std::string& name);
// The MIME types of those kinds, joined by ';' ("image/jpeg;image/png;...").
std::wstring PictureMimeTypes();

// The text after the last "/" of an address.
std::wstring LastSegment(const std::wstring& url);

// A plain file name that cannot leave its folder.
bool IsSafeFileName(const std::wstring& name);

bool FileExists(const std::wstring& path);

// A download is written to its final name followed by ".part" and a number,
// and renamed when complete. Listings of picture folders skip such files.
std::string PartialDownloadPath(const std::string& finalPath, unsigned number);
bool IsPartialDownload(const std::string& fileName);
// Removes what a killed process left half-downloaded in the folder.
void RemovePartialDownloads(const std::string& folder);

}  // namespace lumora
