#include "kit/supportdesk/SupportDeskClient.h"

#include "kit/foundation/DispatchQueue.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/SharedInstance.h"
#include "kit/network/HTTPTransfer.h"
#include "kit/services/PersistentIdentifier.h"
#include "kit/supportdesk/SupportFeedbackViewController.h"
#include "kit/supportdesk/SupportPortalViewController.h"
#include "kit/ui/NavigationController.h"

#include <nlohmann/json.hpp>

#include <QByteArray>

#include <limits>

namespace kit {

namespace {

enum SupportDeskErrorCode : long {
    kSupportDeskNotConfigured = 1,
    kSupportDeskBadAnswer = 2,
};

SharedInstance<SupportDeskClient> g_shared { ResetOrder::Services };

} // namespace

std::shared_ptr<SupportDeskClient> SupportDeskClient::shared()
{
    return g_shared.get([] { return make(paths::appConfigDir() / "support-desk-user"); });
}

void SupportDeskClient::installWithConfiguration(SupportDeskConfiguration configuration)
{
    shared()->setConfiguration(std::move(configuration));
}

std::shared_ptr<SupportDeskClient> SupportDeskClient::make(std::filesystem::path userFile)
{
    return std::shared_ptr<SupportDeskClient>(new SupportDeskClient(std::move(userFile)));
}

SupportDeskClient::SupportDeskClient(std::filesystem::path userFile) : m_user_file(std::move(userFile))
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
    if (m_user_identifier.empty())
        m_user_identifier = PersistentIdentifier::loadOrCreate(m_user_file, 16);
    return m_user_identifier;
}

std::optional<HTTPRequest> SupportDeskClient::authorizedRequest(const std::string& method, const std::string& path)
{
    const SupportDeskConfiguration configuration = this->configuration();
    const std::string url = HTTPTransfer::serviceURL(configuration.host, path);
    if (!configuration.isComplete() || url.empty())
        return std::nullopt;
    HTTPRequest request;
    request.method = method;
    request.url = url;
    const std::string credentials = configuration.appKey + ":" + configuration.appSecret;
    request.headers = {
        { "Authorization", "Basic " + QByteArray::fromStdString(credentials).toBase64().toStdString() },
        { "X-Support-User", userIdentifier() },
        { "Accept", "application/json" },
    };
    request.timeoutInterval = m_timeout_interval;
    request.followRedirects = false;
    return request;
}

namespace {

Error notConfiguredError()
{
    return Error { SupportDeskClient::kErrorDomain, kSupportDeskNotConfigured, "The support desk is not configured." };
}

// The error for a response that is no success, else nothing.
std::optional<Error> statusError(const HTTPResponse& response)
{
    if (response.statusCode >= 200 && response.statusCode < 300)
        return std::nullopt;
    return Error { SupportDeskClient::kErrorDomain, response.statusCode,
                   "The support desk answered with status " + std::to_string(response.statusCode) + "." };
}

Error badAnswerError(const std::string& what)
{
    return Error { SupportDeskClient::kErrorDomain, kSupportDeskBadAnswer,
                   "The support desk's answer holds no " + what + "." };
}

} // namespace

void SupportDeskClient::refreshUnreadCount(RefreshCompletion completion)
{
    auto self = shared_from_this();
    auto finish = [self, completion](std::optional<Error> error) {
        if (completion)
            completion(self->m_unread_count, std::move(error));
    };
    std::optional<HTTPRequest> request = authorizedRequest("GET", "/api/v1/unread-count");
    if (!request) {
        DispatchQueue::main()->async([finish] { finish(notConfiguredError()); });
        return;
    }

    HTTPTransfer::Callbacks callbacks;
    callbacks.queue = DispatchQueue::main();
    callbacks.onFinish = [self, finish](std::optional<HTTPResponse> response, std::optional<Error> error) {
        if (error)
            return finish(error);
        if (auto bad = statusError(*response))
            return finish(bad);
        nlohmann::json answer = nlohmann::json::parse(response->body, nullptr, false);
        const nlohmann::json* unread = nullptr;
        if (answer.is_object() && answer.contains("unread"))
            unread = &answer["unread"];
        if (!unread || !unread->is_number_integer() || unread->get<long long>() < 0)
            return finish(badAnswerError("count"));
        self->m_unread_count = static_cast<int>(
            std::min<long long>(unread->get<long long>(), std::numeric_limits<int>::max()));
        finish(std::nullopt);
    };
    HTTPTransfer::start(std::move(*request), std::move(callbacks));
}

void SupportDeskClient::fetchArticles(ArticlesCompletion completion)
{
    auto finish = [completion](std::vector<SupportArticle> articles, std::optional<Error> error) {
        if (completion)
            completion(std::move(articles), std::move(error));
    };
    std::optional<HTTPRequest> request = authorizedRequest("GET", "/api/v1/articles");
    if (!request) {
        DispatchQueue::main()->async([finish] { finish({}, notConfiguredError()); });
        return;
    }
    HTTPTransfer::Callbacks callbacks;
    callbacks.queue = DispatchQueue::main();
    callbacks.onFinish = [finish](std::optional<HTTPResponse> response, std::optional<Error> error) {
        if (error)
            return finish({}, error);
        if (auto bad = statusError(*response))
            return finish({}, bad);
        nlohmann::json answer = nlohmann::json::parse(response->body, nullptr, false);
        if (!answer.is_object() || !answer.contains("articles") || !answer["articles"].is_array())
            return finish({}, badAnswerError("articles"));
        std::vector<SupportArticle> articles;
        // An entry without a title is no article; a missing body is empty.
        for (const auto& entry : answer["articles"]) {
            if (!entry.is_object() || !entry.contains("title") || !entry["title"].is_string())
                continue;
            SupportArticle article;
            article.title = entry["title"].get<std::string>();
            if (entry.contains("body") && entry["body"].is_string())
                article.body = entry["body"].get<std::string>();
            articles.push_back(std::move(article));
        }
        finish(std::move(articles), std::nullopt);
    };
    HTTPTransfer::start(std::move(*request), std::move(callbacks));
}

void SupportDeskClient::sendFeedback(const std::string& message, SendCompletion completion)
{
    auto finish = [completion](std::optional<Error> error) {
        if (completion)
            completion(std::move(error));
    };
    std::optional<HTTPRequest> request = authorizedRequest("POST", "/api/v1/feedback");
    if (!request) {
        DispatchQueue::main()->async([finish] { finish(notConfiguredError()); });
        return;
    }
    request->headers.emplace_back("Content-Type", "application/json");
    request->body = nlohmann::json { { "message", message }, { "anonymous", true } }.dump();
    HTTPTransfer::Callbacks callbacks;
    callbacks.queue = DispatchQueue::main();
    callbacks.onFinish = [finish](std::optional<HTTPResponse> response, std::optional<Error> error) {
        if (error)
            return finish(error);
        finish(statusError(*response));
    };
    HTTPTransfer::start(std::move(*request), std::move(callbacks));
}

void SupportDeskClient::presentSupportPortal(const std::shared_ptr<ViewController>& controller)
{
    if (!controller)
        return;
    auto portal = SupportPortalViewController::make(shared_from_this());
    controller->presentViewController(NavigationController::withRoot(portal), true);
}

void SupportDeskClient::presentFeedbackForm(const std::shared_ptr<ViewController>& controller)
{
    if (!controller)
        return;
    auto form = SupportFeedbackViewController::make(shared_from_this());
    controller->presentViewController(NavigationController::withRoot(form), true);
}

} // namespace kit
