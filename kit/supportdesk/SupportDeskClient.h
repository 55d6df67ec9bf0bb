#pragma once

#include "kit/foundation/Error.h"
#include "kit/network/HTTPTransfer.h"
#include "kit/supportdesk/SupportDeskConfiguration.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// Client of the hosted support desk: keeps the number of the desk's replies
// this user has not read. It speaks JSON over HTTPS (plain HTTP only to this
// machine); the application key and secret go in the Authorization header,
// never in a URL, and are never written anywhere. The user is anonymous:
// the desk knows it only by a random identifier kept on this machine.
//
// The protocol, every request carrying the user's identifier in
// "X-Support-User":
//   GET  /api/v1/unread-count  answers {"unread": <count>}
//   GET  /api/v1/articles      answers {"articles": [{"title": .., "body": ..}]}
//   POST /api/v1/feedback      takes {"message": .., "anonymous": true}
//
// The desk's own screens (the support portal and the feedback form) are
// presented modally over a controller of the application.
class ViewController;

struct SupportArticle {
    std::string title;
    std::string body; // plain text
};

class SupportDeskClient : public std::enable_shared_from_this<SupportDeskClient> {
public:
    static constexpr const char* kErrorDomain = "kit.supportdesk";
    using RefreshCompletion = std::function<void(int unreadCount, std::optional<Error> error)>;
    using ArticlesCompletion = std::function<void(std::vector<SupportArticle> articles, std::optional<Error> error)>;
    using SendCompletion = std::function<void(std::optional<Error> error)>;

    static std::shared_ptr<SupportDeskClient> shared();
    // Configures the shared client.
    static void installWithConfiguration(SupportDeskConfiguration configuration);
    // A client whose anonymous identifier is kept in `userFile`.
    static std::shared_ptr<SupportDeskClient> make(std::filesystem::path userFile);

    void setConfiguration(SupportDeskConfiguration configuration);
    SupportDeskConfiguration configuration() const;

    // The count as last refreshed (0 until a refresh succeeds); read at once.
    int unreadCount() const { return m_unread_count; }
    // Asks the desk again. The completion (optional) runs on the main queue
    // with the count now kept; on failure the kept count stays as it was.
    void refreshUnreadCount(RefreshCompletion completion = {});

    // The desk's help articles; the completion runs on the main queue.
    void fetchArticles(ArticlesCompletion completion);
    // Sends a message to the desk without the user's name or address; the
    // completion runs on the main queue.
    void sendFeedback(const std::string& message, SendCompletion completion);

    // The desk's screens, each in a navigation stack of its own, presented
    // modally (animated) over `controller`.
    void presentSupportPortal(const std::shared_ptr<ViewController>& controller);
    void presentFeedbackForm(const std::shared_ptr<ViewController>& controller);

    const std::string& userIdentifier();
    void setTimeoutInterval(double seconds) { m_timeout_interval = seconds; }

private:
    explicit SupportDeskClient(std::filesystem::path userFile);
    // A request to the desk with the credentials, or an error when the
    // client is not configured.
    std::optional<HTTPRequest> authorizedRequest(const std::string& method, const std::string& path);

    std::filesystem::path m_user_file;
    mutable std::mutex m_mutex;
    SupportDeskConfiguration m_configuration;
    std::string m_user_identifier;
    std::atomic<int> m_unread_count { 0 };
    std::atomic<double> m_timeout_interval { 30.0 };
};

} // namespace kit
