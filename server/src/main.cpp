// lumora-server: the reference server of the Lumora catalogue, update,
// statistics and ad services. Prints its address on the first line of stdout
// and runs until SIGTERM or SIGINT.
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

using namespace lumora::server;

int main(int argc, char** argv) {
    ServerOptions options;
    try {
        options = ParseServerOptions(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "lumora-server: " << e.what() << "\n" << ServerUsage();
        return 2;
    }
    if (!options.buildPackageDir.empty()) {
        try {
            std::cout << BuildUpdatePackage(options.buildPackageDir, Json::Value(Json::objectValue), "update/",
                                            options.buildPackageOut)
                      << "  " << options.buildPackageOut << std::endl;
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
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        Services services(options);
        Poco::Net::HTTPRequestHandlerFactory::Ptr router(new Router(services));
        ServerHost host(options.host, options.port, options.threads, router, [&](int port) {
            services.fallbackBaseUrl = "http://" + options.host + ":" + std::to_string(port) + "/";
        });
        host.Start();
        services.controlApi.SetRefuseHandler([&host](int ms) { host.RefuseFor(ms); });
        std::cout << "lumora-server listening on http://" << options.host << ":" << host.Port() << "/" << std::endl;

        int received = 0;
        sigwait(&stopSignals, &received);
        services.Shutdown();
        host.Stop();
        ReleasePictureResources();
    } catch (const std::exception& e) {
        std::cerr << "lumora-server: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
