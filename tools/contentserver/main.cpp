// zorvane-content-server [--port N] [--data DIR]
// Serves the demo data on 127.0.0.1 until it receives SIGINT or SIGTERM.
#include "tools/contentserver/ContentServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// The port the application's settings file names for the content server.
constexpr uint16_t kDefaultPort = 8642;

int usage()
{
    std::cerr << "usage: zorvane-content-server [--port N] [--data DIR]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    long port = kDefaultPort;
    std::filesystem::path data = zorvane::demoDataDir();
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            char* end = nullptr;
            port = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || port < 0 || port > 65535)
                return usage();
        } else if (arg == "--data" && i + 1 < argc) {
            data = argv[++i];
        } else {
            return usage();
        }
    }
    if (!std::filesystem::is_directory(data)) {
        std::cerr << "zorvane-content-server: no demo data folder at " << data << "\n";
        return 1;
    }

    // Block the stop signals before any thread starts, so only sigwait sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    zorvane::ContentServer server(data);
    if (!server.start(static_cast<uint16_t>(port))) {
        std::cerr << "zorvane-content-server: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    std::cout << "Serving " << data.string() << " on http://" << server.hostAndPort() << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
    return 0;
}
