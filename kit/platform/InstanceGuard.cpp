/*
 * Keeps one running process per data folder with an exclusive flock on the lock file and a local
 * socket beside it. acquire either takes the lock and returns a guard that keeps the descriptor
 * open, or finds it held and keeps reading the socket path from the lock file and asking the
 * holder, over a plain Unix socket, to show its window until the deadline. The holder calls listen
 * once a Qt application runs; it writes the path into the lock file only after the server listens.
 * Request and answer are one line each, and both ends check that the peer runs as this user.
 */
#include "kit/platform/InstanceGuard.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace kit::platform {

namespace fs = std::filesystem;

namespace {

// Both sides compare whole lines, so the trailing newline is part of each message.
constexpr const char kRequest[] = "show\n";
constexpr const char kAnswer[] = "shown\n";

// Whether the process at the other end of a connected local socket runs as
// this user: another user's program answering at that name is not ours.
bool peerIsThisUser(int fd)
{
    // A failing getsockopt counts as another user, so the connection is refused rather than
    // trusted.
    ucred credentials {};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::getuid();
}

// The socket path the holder wrote into the lock file; empty until it has.
std::string readSocketPath(const fs::path& lockFile)
{
    const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // At most sun_path bytes are read: any path short enough to pass the check below, plus its
    // newline, fits.
    char buffer[sizeof(sockaddr_un::sun_path) + 1] {};
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return {};
    std::string path(buffer, size_t(n));
    // The writer ends the path with a newline, so a read between its truncate and its write, or a
    // partial write, gives no path and the caller retries.
    if (path.back() != '\n')
        return {}; // still being written
    path.pop_back();
    // Only an absolute, single-line path with room in sun_path for a terminating zero is used.
    if (path.empty() || path.front() != '/' || path.size() >= sizeof(sockaddr_un::sun_path)
        || path.find('\n') != std::string::npos)
        return {};
    return path;
}

// One try: connects, checks the peer, asks and waits for the answer until
// `deadline`.
bool askToShow(const std::string& path, std::chrono::steady_clock::time_point deadline)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The size was checked against sun_path, so the zeroed address still ends in a zero.
    std::memcpy(address.sun_path, path.data(), path.size());
    bool shown = false;
    // MSG_NOSIGNAL keeps a holder that already closed its end from raising SIGPIPE in this
    // process.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && peerIsThisUser(fd)
        && ::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) == ssize_t(sizeof kRequest - 1)) {
        std::string answer;
        // Each poll waits only for the time left, so a silent holder cannot keep this start past
        // the caller's patience; 64 bytes without a newline also stops the read.
        while (answer.find('\n') == std::string::npos && answer.size() < 64) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline
                                                                                    - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd waiting { fd, POLLIN, 0 };
            if (::poll(&waiting, 1, int(left.count())) <= 0)
                break;
            char buffer[64];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, size_t(n));
        }
        // A timeout, a closed connection or any other text counts as not shown, and acquire tries
        // again.
        shown = answer == kAnswer;
    }
    ::close(fd);
    return shown;
}

} // namespace

std::string InstanceGuard::socketPath(const fs::path& dataFolder)
{
    std::error_code ec;
    // Two spellings of one folder (relative, through a link) hash to the same socket name; if
    // canonicalising fails, the path is hashed as given.
    fs::path folder = fs::weakly_canonical(dataFolder, ec);
    if (ec)
        folder = dataFolder;
    // 24 hex digits are the first 12 bytes of the SHA-256 digest.
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(folder.string()),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(24);
    // The runtime folder is the user's own (0700); the temporary folder is
    // everyone's, where the socket itself is made for this user only.
    fs::path base = QDir::tempPath().toStdString();
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        struct stat info { };
        if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
            && (info.st_mode & 077) == 0)
            base = runtime;
    }
    std::string path = (base / ("zorvane-" + hash.toStdString())).string();
    // A deep runtime folder can make the path too long for sun_path; the short /tmp name always
    // fits.
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        path = "/tmp/zorvane-" + hash.toStdString();
    return path;
}

InstanceGuard::InstanceGuard(int lockFd, fs::path dataFolder) : m_lock_fd(lockFd), m_data_folder(std::move(dataFolder))
{
}

InstanceGuard::~InstanceGuard()
{
    stopListening();
    if (m_lock_fd >= 0) {
        // The next holder writes its own path; until then the file names none.
        if (::ftruncate(m_lock_fd, 0) != 0) {
        }
        ::close(m_lock_fd);
    }
}

InstanceGuard::Result InstanceGuard::acquire(const fs::path& dataFolder, double patience)
{
    std::error_code ec;
    fs::create_directories(dataFolder, ec);
    const fs::path lockFile = lockFilePath(dataFolder);
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // If the lock file cannot be opened, the program still runs, only without a guard.
    if (fd < 0)
        return { Outcome::First, nullptr };
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return { Outcome::First, std::unique_ptr<InstanceGuard>(new InstanceGuard(fd, dataFolder)) };
    // errno is saved before close, which may change it.
    const int error = errno;
    ::close(fd);
    // Only EWOULDBLOCK means another process holds the lock; any other failure counts as a free
    // folder.
    if (error != EWOULDBLOCK)
        return { Outcome::First, nullptr };

    // Held: ask the holder, which may still be starting, until it answers.
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(patience));
    // The path stays empty until the holder has listened, so a holder still starting is retried
    // every 50 ms until the one shared deadline.
    for (;;) {
        const std::string path = readSocketPath(lockFile);
        if (!path.empty() && askToShow(path, deadline))
            return { Outcome::Shown, nullptr };
        if (std::chrono::steady_clock::now() >= deadline)
            return { Outcome::NotAnswering, nullptr };
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void InstanceGuard::stopListening()
{
    // The handler is cleared first, so a request handled while the server closes calls nothing.
    m_show = nullptr;
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
}

bool InstanceGuard::listen()
{
    const std::string path = socketPath(m_data_folder);
    // Only the holder of the lock listens at this name: one left there is
    // from a run that ended without removing it.
    QLocalServer::removeServer(QString::fromStdString(path));
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(QString::fromStdString(path))) {
        m_server.reset();
        return false;
    }
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(), [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Peers of another user are dropped before anything they send is read.
            if (!peerIsThisUser(int(socket->socketDescriptor()))) {
                socket->abort();
                continue;
            }
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                // The socket waits for a whole line; more than 64 bytes without one ends the
                // connection.
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > 64)
                        socket->abort();
                    return;
                }
                const QByteArray line = socket->readLine();
                // Without a show handler the request is still answered, so the asking start ends.
                if (line == kRequest) {
                    if (m_show)
                        m_show();
                    socket->write(kAnswer);
                    socket->flush();
                }
                // Every complete line, known or not, ends the connection.
                socket->disconnectFromServer();
            });
        }
    });
    const std::string line = path + "\n";
    // The path is written only after listen succeeded, and the file is truncated first so a
    // shorter path leaves no tail of an older one.
    if (::ftruncate(m_lock_fd, 0) != 0 || ::pwrite(m_lock_fd, line.data(), line.size(), 0) != ssize_t(line.size()))
        return false;
    return true;
}

} // namespace kit::platform
