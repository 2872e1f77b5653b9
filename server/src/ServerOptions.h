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
  std::string publicUrl;  // base address written into answers; empty: the listening address

  // Connections: the event loop threads drive them, the answering threads run the handlers.
  int ioThreads = 2;
  int threads = 32;
  int headTimeoutMs = 10000;                  // a request head must be complete this long after it starts
  int keepAliveTimeoutMs = 5000;              // an idle kept-alive connection is closed after this
  int bodyTimeoutMs = 30000;                  // longest pause while a body arrives
  int writeTimeoutMs = 30000;                 // longest pause while a client takes an answer
  long long maxHead = 32 * 1024;              // request line and headers
  long long maxBodiesInFlight = 256LL << 20;  // all bodies being received and answered at once
  int maxConnections = 10000;
  long long maxBody = 1 << 20;       // form posts and other small bodies
  long long maxUpload = 64LL << 20;  // multipart uploads

  // Where reports, uploads' metadata and counters are kept: empty for
  // DATA/reports.db (SQLite), or a postgresql:// URL.
  std::string database;
  int databaseConnections = 8;  // PostgreSQL connections shared by the answering threads
  // Peers (nginx in front) whose X-Real-IP header names the client's address.
  std::vector<std::string> trustedProxies;

  // Per client (by address and by cid) and in total; a client over a limit is
  // answered ret_code 429 and sends again later.
  double reportsPerSecondPerAddress = 20;
  double reportBurstPerAddress = 200;
  double reportsPerSecondPerCid = 1;
  double reportBurstPerCid = 60;
  long long uploadQuotaPerClient = 256LL << 20;  // bytes a day, per address and per cid
  long long uploadQuotaTotal = 20LL << 30;       // bytes in the upload folder

  // Control surface (--test-control): its token (empty: a new random one
  // each start, printed on the second line of stdout), the folders release
  // files may name besides the data folder, and the byte cap of the log of
  // received requests.
  std::string controlToken;
  std::vector<std::string> releaseRoots;
  long long receivedLogBytes = 8LL << 20;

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
