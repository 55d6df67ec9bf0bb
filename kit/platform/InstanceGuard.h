#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;

namespace kit::platform {

// One running program per data folder (one profile): two of them on one
// store would each overwrite the other's settings with their own stale ones
// and take each other's store markers away.
//
// The first start takes an exclusive lock on "instance.lock" in the data
// folder (the kernel lets it go when the process ends, however it ends) and
// answers later starts on a local socket whose name is made from a hash of
// the folder; it writes that socket's path into the lock file. A later
// start finds the lock taken, reads the path, checks that the program
// answering there runs as the same user, and asks it to bring its window to
// the front. Data folders of their own (another XDG_DATA_HOME) run side by
// side.
class InstanceGuard {
public:
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    enum class Outcome {
        First,        // this process holds the folder: run
        Shown,        // another one holds it and brought its window to the front
        NotAnswering, // another one holds it and did not answer
    };
    struct Result {
        Outcome outcome { Outcome::First };
        // Held while this process runs; null unless First.
        std::unique_ptr<InstanceGuard> guard;
    };
    // Takes the folder's lock, or asks its holder to show its window,
    // waiting at most `patience` seconds for an answer (the holder may still
    // be starting). A folder whose lock cannot be taken for another reason
    // (a file system without locks) counts as free.
    static Result acquire(const std::filesystem::path& dataFolder, double patience = 10.0);

    // Starts answering later starts (with a Qt application running). False
    // when the socket cannot be made (later starts then say so and end).
    bool listen();
    // Stops answering (before the Qt application goes); the folder stays
    // held until the guard goes.
    void stopListening();
    // What a later start's request runs, on the main thread. Until it is
    // set, requests are answered at once: a program still starting shows
    // its window anyway.
    void setShowHandler(std::function<void()> show) { m_show = std::move(show); }

    static std::filesystem::path lockFilePath(const std::filesystem::path& dataFolder)
    {
        return dataFolder / "instance.lock";
    }
    // Where the holder of `dataFolder` listens: in the user's runtime folder
    // (else the temporary folder), named after a hash of the data folder.
    static std::string socketPath(const std::filesystem::path& dataFolder);

private:
    InstanceGuard(int lockFd, std::filesystem::path dataFolder);

    int m_lock_fd { -1 };
    std::filesystem::path m_data_folder;
    std::unique_ptr<QLocalServer> m_server;
    std::function<void()> m_show;
};

} // namespace kit::platform
