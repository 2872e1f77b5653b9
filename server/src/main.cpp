// lumora-server: the reference server of the Lumora catalogue, update,
// statistics and ad services. Prints its address on the first line of stdout
// and runs until SIGTERM or SIGINT; SIGHUP reads the release file again.
#include <signal.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>

#include "PackageBuilder.h"
#include "PictureFactory.h"
#include "Router.h"
#include "ServerHost.h"
#include "ServerOptions.h"
#include "UpdateSigner.h"

using namespace lumora::server;

namespace {

bool IsLoopbackHost(const std::string& host) {
  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address(host, ec);
  return !ec && address.is_loopback();
}

// Copies the listener, thread, timeout and limit settings from the parsed options into the host's
// own options.
HostOptions HostFor(const ServerOptions& o) {
  HostOptions h;
  h.host = o.host;
  h.port = o.port;
  h.ioThreads = o.ioThreads;
  h.threads = o.threads;
  h.connection.headTimeoutMs = o.headTimeoutMs;
  h.connection.keepAliveTimeoutMs = o.keepAliveTimeoutMs;
  h.connection.bodyTimeoutMs = o.bodyTimeoutMs;
  h.connection.writeTimeoutMs = o.writeTimeoutMs;
  h.connection.maxHead = o.maxHead;
  h.connection.maxBodiesInFlight = o.maxBodiesInFlight;
  h.connection.maxConnections = o.maxConnections;
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  ServerOptions options;
  try {
    // Bad options print the reason and the usage and exit with 2; failures in the later modes exit
    // with 1.
    options = ParseServerOptions(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "lumora-server: " << e.what() << "\n" << ServerUsage();
    return 2;
  }
  // Picture mode makes every picture the catalogue names, one per wallpaper and picture kind, so
  // count is wallpapers times kinds. It exits without serving.
  if (options.generatePictures) {
    try {
      Catalogue catalogue(options.catalogueSeed, options.wallpaperCount);
      PictureStore store(catalogue, options.picturesDir.empty() ? options.dataDir + "/pictures" : options.picturesDir,
                         options.jpegQuality);
      int count = 0;
      for (const Wallpaper& w : catalogue.Wallpapers()) {
        for (const PictureKind& kind : Catalogue::PictureKinds()) {
          store.Ensure(Catalogue::PictureName(w.id, kind));
          ++count;
        }
      }
      ReleasePictureResources();
      std::cout << count << " pictures ready" << std::endl;
      return 0;
    } catch (const std::exception& e) {
      std::cerr << "lumora-server: " << e.what() << "\n";
      return 1;
    }
  }
  // One-shot tools, checked in this order: keygen wins over signing a file, which wins over
  // building a package.
  if (options.keygen || !options.signFile.empty() || !options.buildPackageDir.empty()) {
    try {
      if (options.keygen) {
        std::string seed, publicKey;
        UpdateSigner::Generate(seed, publicKey);
        std::cout << "# [update] signing_key of the server's config; keep it offline and secret\n"
                  << "signing_key = " << seed << "\n"
                  << "# the product's key: build setting LUMORA_UPDATE_PUBLIC_KEY, or [Update]\n"
                  << "# PublicKey in the vendor's config.ini in the program directory\n"
                  << "public_key = " << publicKey << std::endl;
        return 0;
      }
      // An empty configured key selects the build's test seed inside UpdateSigner.
      const UpdateSigner signer(options.updateSigningKey);
      if (!options.signFile.empty()) {
        // A data file name selects a data-file signature; otherwise the file is signed as a
        // package for the given version, type and parameter.
        std::cout << (options.dataFileName.empty()
                          ? signer.SignPackage(options.signFile, options.version, options.packType, options.packParam)
                          : signer.SignDataFile(options.signFile, options.dataFileName, options.version,
                                                options.dataFilePath, options.dataFileCondition, options.dataFileRate))
                  << std::endl;
        return 0;
      }
      // Builds with an empty manifest and the "update/" prefix, then prints the md5 and the output
      // path.
      std::cout << BuildUpdatePackage(options.buildPackageDir, Json::Value(Json::objectValue), "update/",
                                      options.buildPackageOut)
                << "  " << options.buildPackageOut << std::endl;
      // A package signature binds the target version, so without one nothing is signed.
      if (options.version.empty()) {
        std::cerr << "lumora-server: not signed (give --version V to sign for version V)\n";
      } else {
        std::cout << "packet_sig " << signer.SignPackage(options.buildPackageOut, options.version, "zip") << std::endl;
      }
      return 0;
    } catch (const std::exception& e) {
      std::cerr << "lumora-server: " << e.what() << "\n";
      return 1;
    }
  }

  // Every thread started from here on inherits the blocked signals; main waits for them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  // Blocked here, before any thread starts, so these signals are left for the sigwait loop below.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Ignoring SIGPIPE makes a write to a closed connection fail with an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);

  try {
    Services services(options);
    Router router(services);
    ServerHost host(
        HostFor(options), [&router](BufferedRequest& rq, BufferedResponse& rs) { router.Handle(rq, rs); },
        [&router](const std::string& path) { return router.BodyLimit(path); },
        [&](int port) { services.fallbackBaseUrl = "http://" + options.host + ":" + std::to_string(port) + "/"; });
    host.Start();
    // The control service can make the host refuse connections for a number of milliseconds; the
    // handler is set once the host has started.
    services.controlApi.SetRefuseHandler([&host](int ms) { host.RefuseFor(ms); });
    std::cout << "lumora-server listening on http://" << options.host << ":" << host.Port() << "/" << std::endl;
    if (options.testControl) std::cout << "lumora-server control token " << services.controlToken << std::endl;
    if (options.publicUrl.empty() && (options.host == "0.0.0.0" || options.host == "::"))
      std::cerr << "lumora-server: links name " << options.host << "; set --public-url to the address clients use\n";
    if (options.testControl && !IsLoopbackHost(options.host))
      std::cerr << "lumora-server: the control surface answers on a loopback listener only\n";

    for (;;) {
      int received = 0;
      // SIGTERM or SIGINT ends the loop; SIGHUP reloads and keeps waiting.
      sigwait(&stopSignals, &received);
      if (received != SIGHUP) break;
      // SIGHUP: read the release file again; a bad file keeps the release in use.
      if (options.releaseFile.empty()) continue;
      try {
        // LoadFile replaces the release only after the whole file resolves, so a throw here leaves
        // the old release answering.
        services.updateApi.LoadFile(options.releaseFile);
        std::cerr << "lumora-server: release reloaded from " << options.releaseFile << "\n";
      } catch (const std::exception& e) {
        std::cerr << "lumora-server: release not reloaded: " << e.what() << "\n";
      }
    }
    // Services shut down before the host stops, and picture resources are released last.
    services.Shutdown();
    host.Stop();
    ReleasePictureResources();
  } catch (const std::exception& e) {
    std::cerr << "lumora-server: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
