// Everything the server is told on its command line and in its config file.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace lumora::server {

// The signing constant both sides use when no setting names another one.
constexpr const char* kDefaultSigningConstant = "6c756d6f72612d7265706f72742d6b31";

struct AdChannel {
  long long ss = 60000;
  long long ti = 600000;
  long long adt = 3;
  std::vector<std::string> urls;  // absolute, or relative to the server's base address
};

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8480;
  std::string dataDir;
  std::string picturesDir;  // empty: DATA/pictures (tests share one between servers)
  std::string configPath;
  bool testControl = false;
  std::string publicUrl;  // base address written into answers; empty: from the request's Host

  int threads = 128;
  long long maxBody = 1 << 20;       // form posts and other small bodies
  long long maxUpload = 64LL << 20;  // multipart uploads

  unsigned catalogueSeed = 20240601;
  int wallpaperCount = 420;
  int jpegQuality = 82;

  std::string signingConstant = kDefaultSigningConstant;
  std::string serverKey = "7f3a9c2e51b84d06";
  std::string serviceQq = "800088001";

  std::string releaseFile;  // empty: built-in release
  // [update] signing_key: Ed25519 seed (base64) update files are signed
  // with; empty: the repository's test key.
  std::string updateSigningKey;
  std::map<std::string, AdChannel> adChannels;

  // --generate-pictures: draw every picture into the picture folder and exit.
  bool generatePictures = false;

  // --build-package DIR --out FILE [--version V]: build an update package
  // (signed for version V) and exit.
  std::string buildPackageDir;
  std::string buildPackageOut;

  // --keygen: print a new update signing key pair and exit.
  bool keygen = false;
  // --sign FILE --version V [--pack-type T] [--pack-param P]: print the
  // signature of a package and exit; with --name N [--path DIR]
  // [--condition C] [--rate R], of a data file served with those fields.
  std::string signFile;
  std::string version;
  std::string packType = "zip";
  std::string packParam;
  std::string dataFileName;
  std::string dataFilePath;
  std::string dataFileCondition;
  unsigned dataFileRate = 100;
};

// Parses argv and the config file it names. Throws std::runtime_error with a
// message for the user on bad arguments.
ServerOptions ParseServerOptions(int argc, char** argv);

std::string ServerUsage();

}  // namespace lumora::server
