#include "kit/components/SupportDeskClient.h"

#include "kit/components/HTTPTransfer.h"
#include "kit/components/PersistentIdentifier.h"
#include "kit/foundation/DispatchQueue.h"
#include "kit/foundation/Paths.h"

#include <nlohmann/json.hpp>

#include <QByteArray>

#include <limits>

namespace kit {

namespace {

enum SupportDeskErrorCode : long {
    kSupportDeskNotConfigured = 1,
    kSupportDeskBadAnswer = 2,
};

} // namespace

std::shared_ptr<SupportDeskClient> SupportDeskClient::shared()
{
    static std::shared_ptr<SupportDeskClient> client = make(paths::appConfigDir() / "support-desk-user");
    return client;
}

void SupportDeskClient::installWithConfiguration(SupportDeskConfiguration configuration)
{
    shared()->setConfiguration(std::move(configuration));
}

std::shared_ptr<SupportDeskClient> SupportDeskClient::make(std::filesystem::path userFile)
{
    return std::shared_ptr<SupportDeskClient>(new SupportDeskClient(std::move(userFile)));
}

SupportDeskClient::SupportDeskClient(std::filesystem::path userFile)
    : m_userFile(std::move(userFile))
{
}

void SupportDeskClient::setConfiguration(SupportDeskConfiguration configuration)
{
    std::lock_guard lock(m_mutex);
    m_configuration = std::move(configuration);
}

SupportDeskConfiguration SupportDeskClient::configuration() const
{
    std::lock_guard lock(m_mutex);
    return m_configuration;
}

const std::string& SupportDeskClient::userIdentifier()
{
    std::lock_guard lock(m_mutex);
    if (m_userIdentifier.empty())
        m_userIdentifier = PersistentIdentifier::loadOrCreate(m_userFile, 16);
    return m_userIdentifier;
}

void SupportDeskClient::refreshUnreadCount(RefreshCompletion completion)
{
    auto self = shared_from_this();
    auto finish = [self, completion](std::optional<Error> error) {
        if (completion)
            completion(self->m_unreadCount, std::move(error));
    };
    const SupportDeskConfiguration configuration = this->configuration();
    const std::string url = HTTPTransfer::serviceURL(configuration.host, "/api/v1/unread-count");
    if (!configuration.isComplete() || url.empty()) {
        DispatchQueue::main()->async([finish] {
            finish(Error { kErrorDomain, kSupportDeskNotConfigured, "The support desk is not configured." });
        });
        return;
    }

    HTTPRequest request;
    request.url = url;
    const std::string credentials = configuration.appKey + ":" + configuration.appSecret;
    request.headers = {
        { "Authorization", "Basic " + QByteArray::fromStdString(credentials).toBase64().toStdString() },
        { "X-Support-User", userIdentifier() },
        { "Accept", "application/json" },
    };
    request.timeoutInterval = m_timeoutInterval;
    request.followRedirects = false;

    HTTPTransfer::Callbacks callbacks;
    callbacks.queue = DispatchQueue::main();
    callbacks.onFinish = [self, finish](std::optional<HTTPResponse> response, std::optional<Error> error) {
        if (error)
            return finish(error);
        if (response->statusCode < 200 || response->statusCode >= 300)
            return finish(Error { kErrorDomain, response->statusCode,
                                  "The support desk answered with status " + std::to_string(response->statusCode) + "." });
        nlohmann::json answer = nlohmann::json::parse(response->body, nullptr, false);
        const nlohmann::json* unread = nullptr;
        if (answer.is_object() && answer.contains("unread"))
            unread = &answer["unread"];
        if (!unread || !unread->is_number_integer() || unread->get<long long>() < 0)
            return finish(Error { kErrorDomain, kSupportDeskBadAnswer, "The support desk's answer holds no count." });
        self->m_unreadCount = static_cast<int>(std::min<long long>(unread->get<long long>(), std::numeric_limits<int>::max()));
        finish(std::nullopt);
    };
    HTTPTransfer::start(std::move(request), std::move(callbacks));
}

} // namespace kit
