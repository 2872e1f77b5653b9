/*
 * Builds ServerOptions in layers: the struct defaults, then the INI file with any --set overrides
 * written into it, then the command-line values, then the LUMORA_SIGNING_KEY environment variable,
 * and finally clamps and checks. Command-line arguments are scanned first, but most of them are
 * held aside until the file has been applied, so --port, --host, --data, --public-url and
 * --database win over the file. Release roots from the file and from --release-root are both kept,
 * the file's first. Errors are thrown as std::runtime_error with a message meant for the user.
 */
#include "ServerOptions.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "IniFile.h"

namespace lumora::server {
namespace {

// The whole text must be a number from 0 to 65535: "8480" passes, while "80x" stops stoi after two
// characters and fails the used check. stoi's own exceptions for non-numbers and int overflow end
// in the same message.
int ParsePort(const std::string& text) {
  try {
    size_t used = 0;
    int port = std::stoi(text, &used);
    if (used == text.size() && port >= 0 && port <= 65535) return port;
  } catch (const std::exception&) {
  }
  throw std::runtime_error("invalid port: " + text);
}

// Only '/' counts as a separator: "conf/server.ini" gives "conf", and a bare "server.ini" gives
// ".".
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Relative paths are taken from the config file's folder, so base "conf" and "data" give
// "conf/data"; absolute and empty paths are kept as they are.
std::string Resolve(const std::string& base, const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return base + "/" + path;
}

// Whitespace and '|' both separate items and empty pieces are dropped, so "a|b  c||d|" yields a,
// b, c, d.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(text);
  while (in >> item) {
    size_t start = 0;
    // After a trailing '|', start equals item.size(); substr then yields an empty part, which is
    // skipped, and the missing bar ends the loop.
    while (start <= item.size()) {
      size_t bar = item.find('|', start);
      std::string part = item.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      if (!part.empty()) out.push_back(part);
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
  }
  return out;
}

// A setting replaces its field only when the file has the key, because the current value is passed
// as the default.
void ApplyConfig(ServerOptions& o, const IniFile& ini, const std::string& configDir) {
  o.host = ini.Get("server", "host", o.host);
  if (ini.Has("server", "port")) o.port = ParsePort(ini.Get("server", "port"));
  if (ini.Has("server", "data")) o.dataDir = Resolve(configDir, ini.Get("server", "data"));
  o.publicUrl = ini.Get("server", "public_url", o.publicUrl);
  if (ini.Has("server", "pictures")) o.picturesDir = Resolve(configDir, ini.Get("server", "pictures"));
  // The value from GetInt is cast to int for the int fields; the long long fields below take it
  // without a cast.
  auto intSetting = [&](const char* section, const char* key, int& value) {
    value = static_cast<int>(ini.GetInt(section, key, value));
  };
  // A real setting that is present but does not parse is an error naming its section and key; an
  // absent one leaves the default.
  auto realSetting = [&](const char* section, const char* key, double& value) {
    if (!ini.Has(section, key)) return;
    try {
      value = std::stod(ini.Get(section, key));
    } catch (const std::exception&) {
      throw std::runtime_error(std::string("[") + section + "] " + key + " is not a number");
    }
  };
  intSetting("server", "threads", o.threads);
  intSetting("server", "io_threads", o.ioThreads);
  intSetting("server", "head_timeout_ms", o.headTimeoutMs);
  intSetting("server", "keepalive_timeout_ms", o.keepAliveTimeoutMs);
  intSetting("server", "body_timeout_ms", o.bodyTimeoutMs);
  intSetting("server", "write_timeout_ms", o.writeTimeoutMs);
  intSetting("server", "max_connections", o.maxConnections);
  o.maxHead = ini.GetInt("server", "max_head", o.maxHead);
  o.maxBodiesInFlight = ini.GetInt("server", "max_bodies_in_flight", o.maxBodiesInFlight);
  o.database = ini.Get("server", "database", o.database);
  intSetting("server", "database_connections", o.databaseConnections);
  // When the key is present, the proxy list is replaced rather than appended to.
  if (ini.Has("server", "trusted_proxies")) o.trustedProxies = SplitList(ini.Get("server", "trusted_proxies"));
  realSetting("limits", "reports_per_second_per_address", o.reportsPerSecondPerAddress);
  realSetting("limits", "report_burst_per_address", o.reportBurstPerAddress);
  realSetting("limits", "reports_per_second_per_cid", o.reportsPerSecondPerCid);
  realSetting("limits", "report_burst_per_cid", o.reportBurstPerCid);
  o.uploadQuotaPerClient = ini.GetInt("limits", "upload_quota_per_client", o.uploadQuotaPerClient);
  o.uploadQuotaTotal = ini.GetInt("limits", "upload_quota_total", o.uploadQuotaTotal);
  o.controlToken = ini.Get("control", "token", o.controlToken);
  // Release roots from the file are appended, each resolved against the config folder.
  if (ini.Has("control", "release_root"))
    for (const std::string& root : SplitList(ini.Get("control", "release_root")))
      o.releaseRoots.push_back(Resolve(configDir, root));
  o.receivedLogBytes = ini.GetInt("control", "received_log_bytes", o.receivedLogBytes);
  o.maxBody = ini.GetInt("server", "max_body", o.maxBody);
  o.maxUpload = ini.GetInt("server", "max_upload", o.maxUpload);
  o.catalogueSeed = static_cast<unsigned>(ini.GetInt("catalogue", "seed", o.catalogueSeed));
  o.wallpaperCount = static_cast<int>(ini.GetInt("catalogue", "wallpapers", o.wallpaperCount));
  o.jpegQuality = static_cast<int>(ini.GetInt("catalogue", "jpeg_quality", o.jpegQuality));
  o.signingConstant = ini.Get("statistics", "signing_key", o.signingConstant);
  o.serverKey = ini.Get("statistics", "server_key", o.serverKey);
  o.serviceQq = ini.Get("statistics", "serviceqq", o.serviceQq);
  if (ini.Has("update", "release")) o.releaseFile = Resolve(configDir, ini.Get("update", "release"));
  o.updateSigningKey = ini.Get("update", "signing_key", o.updateSigningKey);
  // Each section that SectionsWithPrefix returns for "ads." becomes one channel under the name it
  // reports, starting from the AdChannel defaults.
  for (const auto& section : ini.SectionsWithPrefix("ads.")) {
    const std::string& channel = section.first;
    const std::map<std::string, std::string>& values = section.second;
    AdChannel ad;
    // Unlike the [limits] reals, an ad number that does not parse silently keeps its default
    // instead of failing.
    auto num = [&](const char* key, long long fallback) {
      auto it = values.find(key);
      if (it == values.end()) return fallback;
      try {
        return std::stoll(it->second);
      } catch (const std::exception&) {
        return fallback;
      }
    };
    ad.ss = num("ss", ad.ss);
    ad.ti = num("ti", ad.ti);
    ad.adt = num("adt", ad.adt);
    auto urls = values.find("urls");
    if (urls != values.end()) ad.urls = SplitList(urls->second);
    o.adChannels[channel] = ad;
  }
}

}  // namespace

std::string ServerUsage() {
  return "usage: lumora-server [--port N] [--data DIR] [--config FILE] [--host ADDR] [--public-url URL]\n"
         "                     [--database URL] [--set SECTION.KEY=VALUE]... [--test-control [--release-root DIR]]\n"
         "       lumora-server --build-package DIR --out FILE.zip [--version V] [--config FILE]\n"
         "       lumora-server --keygen\n"
         "       lumora-server --sign FILE --version V [--pack-type zip|exe] [--pack-param P] [--config FILE]\n"
         "       lumora-server --sign FILE --version V --name DATAFILE [--path DIR] [--condition C] [--rate R]\n"
         "       lumora-server --generate-pictures [--data DIR] [--config FILE]\n"
         "  --port N         port to listen on (0 picks a free one; default 8480)\n"
         "  --data DIR       data folder (pictures, files, reports); default ./server-data\n"
         "  --config FILE    INI file with [server], [catalogue], [statistics], [update], [ads.CHANNEL]\n"
         "  --host ADDR      address to bind (default 127.0.0.1)\n"
         "  --pictures DIR   picture cache folder (default DATA/pictures)\n"
         "  --public-url URL base address for links in answers (default the listening address)\n"
         "  --database URL   postgresql://... for reports and counters (default DATA/reports.db)\n"
         "  --test-control   enable the /_control/ surface used by tests (loopback only, with a token)\n"
         "  --release-root DIR  a folder release files set through the control surface may name (may repeat)\n"
         "  --set SECTION.KEY=VALUE  a config file setting (wins over the file; may repeat)\n";
}

ServerOptions ParseServerOptions(int argc, char** argv) {
  ServerOptions o;
  std::string port, host, data, publicUrl, database;
  std::vector<std::string> releaseRoots;
  struct Override {
    std::string section, key, value;
  };
  // --set values are collected here and written into the INI after it is loaded, so they take
  // precedence over the file's own values.
  std::vector<Override> overrides;
  bool portGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Consumes the next argument as this flag's value and advances i, so "--port 9000" uses both;
    // a flag at the end of argv is an error.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error("missing value after " + arg);
      return argv[++i];
    };
    if (arg == "--port") {
      port = value();
      portGiven = true;
    } else if (arg == "--data") {
      data = value();
    } else if (arg == "--pictures") {
      o.picturesDir = value();
    } else if (arg == "--config") {
      o.configPath = value();
    } else if (arg == "--host") {
      host = value();
    } else if (arg == "--set") {
      const std::string setting = value();
      // The split is at the first '.' and the first '='. The section must be non-empty and the key
      // at least one character: "server.port=9000" gives section "server", key "port" and value
      // "9000", "ads.x.urls=v" gives section "ads" and key "x.urls", and "a=b.c" fails because '='
      // comes before the '.'.
      const size_t dot = setting.find('.'), eq = setting.find('=');
      if (dot == std::string::npos || eq == std::string::npos || dot == 0 || eq < dot + 2)
        throw std::runtime_error("--set takes SECTION.KEY=VALUE, not " + setting);
      overrides.push_back({setting.substr(0, dot), setting.substr(dot + 1, eq - dot - 1), setting.substr(eq + 1)});
    } else if (arg == "--public-url") {
      publicUrl = value();
    } else if (arg == "--database") {
      database = value();
    } else if (arg == "--release-root") {
      releaseRoots.push_back(value());
    } else if (arg == "--test-control") {
      o.testControl = true;
    } else if (arg == "--generate-pictures") {
      o.generatePictures = true;
    } else if (arg == "--build-package") {
      o.buildPackageDir = value();
    } else if (arg == "--out") {
      o.buildPackageOut = value();
    } else if (arg == "--keygen") {
      o.keygen = true;
    } else if (arg == "--sign") {
      o.signFile = value();
    } else if (arg == "--version") {
      o.version = value();
    } else if (arg == "--pack-type") {
      o.packType = value();
    } else if (arg == "--name") {
      o.dataFileName = value();
    } else if (arg == "--pack-param") {
      o.packParam = value();
    } else if (arg == "--path") {
      o.dataFilePath = value();
    } else if (arg == "--condition") {
      o.dataFileCondition = value();
    } else if (arg == "--rate") {
      const std::string rate = value();
      // Only one to three digits with a value up to 100 pass, so stoi cannot throw here: "100" is
      // accepted, while "101" and "0100" are not.
      if (rate.empty() || rate.size() > 3 || rate.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(rate) > 100)
        throw std::runtime_error("--rate needs a number from 0 to 100");
      o.dataFileRate = static_cast<unsigned>(std::stoi(rate));
    } else {
      throw std::runtime_error("unknown argument: " + arg);
    }
  }
  // Without --config an empty INI is parsed, so --set still works and ApplyConfig runs with "." as
  // the folder.
  IniFile ini = o.configPath.empty() ? IniFile::Parse("") : IniFile::Load(o.configPath);
  for (const Override& setting : overrides) ini.Set(setting.section, setting.key, setting.value);
  ApplyConfig(o, ini, o.configPath.empty() ? "." : DirectoryOf(o.configPath));
  // An explicit --port is parsed only here, after the file, so it overrides [server] port; "--port
  // 0" asks for a free port, and an empty value is an error.
  if (portGiven) o.port = ParsePort(port);
  if (!host.empty()) o.host = host;
  if (!data.empty()) o.dataDir = data;
  // With neither --data nor [server] data given, the data folder is server-data under the working
  // directory.
  if (o.dataDir.empty()) o.dataDir = "server-data";
  if (!publicUrl.empty()) o.publicUrl = publicUrl;
  if (!database.empty()) o.database = database;
  o.releaseRoots.insert(o.releaseRoots.end(), releaseRoots.begin(), releaseRoots.end());
  // Both URL checks look at the final value, whichever layer set it; an empty value skips the
  // check.
  if (!o.publicUrl.empty() && o.publicUrl.rfind("http://", 0) != 0 && o.publicUrl.rfind("https://", 0) != 0)
    throw std::runtime_error("--public-url must start with http:// or https://");
  if (!o.database.empty() && o.database.rfind("postgresql://", 0) != 0 && o.database.rfind("postgres://", 0) != 0)
    throw std::runtime_error("--database must be a postgresql:// URL");
  // Clamps: at least one loop thread, 100 ms for each timeout and 1024 bytes of head, so a zero or
  // negative setting cannot turn them off.
  if (o.ioThreads < 1) o.ioThreads = 1;
  if (o.headTimeoutMs < 100) o.headTimeoutMs = 100;
  if (o.keepAliveTimeoutMs < 100) o.keepAliveTimeoutMs = 100;
  if (o.bodyTimeoutMs < 100) o.bodyTimeoutMs = 100;
  if (o.writeTimeoutMs < 100) o.writeTimeoutMs = 100;
  if (o.maxHead < 1024) o.maxHead = 1024;
  // A non-empty environment value wins over both the file and the built-in signing constant.
  if (const char* key = std::getenv("LUMORA_SIGNING_KEY"); key && *key) o.signingConstant = key;
  // When no ads section is configured, a single "default" channel is served with two relative URLs
  // and the AdChannel timing defaults.
  if (o.adChannels.empty()) {
    AdChannel ad;
    ad.urls = {"ads/1.html", "ads/2.html"};
    o.adChannels["default"] = ad;
  }
  if (o.threads < 2) o.threads = 2;
  if (o.wallpaperCount < 1) o.wallpaperCount = 1;
  // Quality outside 10 to 100 falls back to 82 instead of being clamped to the nearest bound, so
  // both 5 and 120 become 82.
  if (o.jpegQuality < 10 || o.jpegQuality > 100) o.jpegQuality = 82;
  // The mode-specific checks come last, after every layer has been applied.
  if (!o.buildPackageDir.empty() && o.buildPackageOut.empty())
    throw std::runtime_error("--build-package needs --out FILE.zip");
  if (!o.signFile.empty() && o.version.empty()) throw std::runtime_error("--sign needs --version V");
  return o;
}

}  // namespace lumora::server
