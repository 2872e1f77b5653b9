// Texts around a download URL: validation, the file name, Content-Disposition.
#pragma once
#include <string>

namespace update::downloader {

// Cuts an optional "#MetalinkFile<number>" suffix off the URL.
std::string StripMetalinkSuffix(const std::string& url);
// True for an absolute http, https or ftp URL with a host, at most
// CToolsDownload::kMaxUrlLength characters long.
bool IsDownloadableUrl(const std::string& url);
// Lower-case scheme of a URL ("http"), empty when it has none.
std::string UrlScheme(const std::string& url);
// Text after the last '/' or '\'; empty for "", "." and "..".
std::string FileNameFromUrl(const std::string& url);
// The URL-decoded "filename=" value of a Content-Disposition header (quoted,
// or up to ';'); empty when there is none.
std::string DispositionFileName(const std::string& header);
std::string UrlDecode(const std::string& text);
// The URL as it may be logged: a password in it is replaced by "***".
std::string UrlForLog(const std::string& url);
// The user agent sent with every request.
const std::string& UserAgent();

}  // namespace update::downloader
