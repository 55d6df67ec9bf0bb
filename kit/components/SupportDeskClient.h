#pragma once

#include "kit/components/SupportDeskConfiguration.h"
#include "kit/foundation/Error.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kit {

// Client of the hosted support desk: keeps the number of the desk's replies
// this user has not read. It speaks JSON over HTTPS (plain HTTP only to this
// machine); the application key and secret go in the Authorization header,
// never in a URL, and are never written anywhere. The user is anonymous:
// the desk knows it only by a random identifier kept on this machine.
//
// The protocol: GET /api/v1/unread-count with the user's identifier in
// "X-Support-User" answers {"unread": <count>}.
class SupportDeskClient : public std::enable_shared_from_this<SupportDeskClient> {
public:
    static constexpr const char* kErrorDomain = "kit.supportdesk";
    using RefreshCompletion = std::function<void(int unreadCount, std::optional<Error> error)>;

    static std::shared_ptr<SupportDeskClient> shared();
    // Configures the shared client.
    static void installWithConfiguration(SupportDeskConfiguration configuration);
    // A client whose anonymous identifier is kept in `userFile`.
    static std::shared_ptr<SupportDeskClient> make(std::filesystem::path userFile);

    void setConfiguration(SupportDeskConfiguration configuration);
    SupportDeskConfiguration configuration() const;

    // The count as last refreshed (0 until a refresh succeeds); read at once.
    int unreadCount() const { return m_unreadCount; }
    // Asks the desk again. The completion (optional) runs on the main queue
    // with the count now kept; on failure the kept count stays as it was.
    void refreshUnreadCount(RefreshCompletion completion = {});

    const std::string& userIdentifier();
    void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }

private:
    explicit SupportDeskClient(std::filesystem::path userFile);

    std::filesystem::path m_userFile;
    mutable std::mutex m_mutex;
    SupportDeskConfiguration m_configuration;
    std::string m_userIdentifier;
    std::atomic<int> m_unreadCount { 0 };
    std::atomic<double> m_timeoutInterval { 30.0 };
};

} // namespace kit
