// The application delegate's server notices: the notice list is fetched
// when the application becomes active and when a push arrives, its first
// notice is kept when it is new and complete, and shown once as an alert
// until the user has answered it, in this run or an earlier one.

#include "app/shell/ZFAppDelegate.h"

#include "app/feeds/ZFAPIManager.h"
#include "kit/foundation/ProcessState.h"
#include "kit/foundation/URL.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"

namespace {

// One notice fetch at a time for the whole process. Main thread only: the
// callers are platform callbacks and the access point answers on the main
// queue.
bool g_notice_fetch_in_flight = false;

const kit::ProcessStateReset g_reset_notice_fetch { kit::ResetOrder::Services,
                                                    [] { g_notice_fetch_in_flight = false; } };

constexpr const char* kNoticeListPath = "/mobile-notifications.json";

// A field counts as present only as a JSON string: it becomes an alert's
// text or a URL, and a number or an object would be neither.
std::optional<std::string> stringField(const nlohmann::json& notice, const char* key)
{
    if (!notice.is_object())
        return std::nullopt;
    auto it = notice.find(key);
    if (it == notice.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// The identifier as text; a numeric one is read as the text it is written
// with, so 7 and "7" name the same notice.
std::optional<std::string> noticeID(const std::optional<nlohmann::json>& notice)
{
    if (!notice || !notice->is_object())
        return std::nullopt;
    auto it = notice->find("id");
    if (it == notice->end())
        return std::nullopt;
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number())
        return it->dump();
    return std::nullopt;
}

bool isComplete(const nlohmann::json& notice)
{
    return stringField(notice, "subject") && stringField(notice, "content") && stringField(notice, "url");
}

kit::Error malformedNoticeListError()
{
    return kit::Error { kNoticeErrorDomain, -1, "Data was in incorrect format." };
}

} // namespace

void ZFAppDelegate::updateCurrentQMBNotificationWithCompletion(NoticeCompletion completion)
{
    if (g_notice_fetch_in_flight) {
        if (completion)
            completion(false, std::nullopt);
        return;
    }
    g_notice_fetch_in_flight = true;
    std::weak_ptr<ZFAppDelegate> weak = weak_from_this();
    ZFAPIManager::sharedInstance()->getJSONAtURL(
        ZFAPIManager::configuredURLForPath(kNoticeListPath),
        [weak, completion = std::move(completion)](std::optional<nlohmann::json> object,
                                                   std::optional<kit::Error> error) {
            if (auto self = weak.lock())
                return self->noticeListCompletion(object, error, completion);
            // The delegate went away meanwhile; the caller still gets its one answer.
            g_notice_fetch_in_flight = false;
            if (completion)
                completion(false, std::move(error));
        });
}

void ZFAppDelegate::noticeListCompletion(const std::optional<nlohmann::json>& object,
                                         const std::optional<kit::Error>& error, const NoticeCompletion& completion)
{
    g_notice_fetch_in_flight = false;
    auto finish = [&completion](bool isNew, std::optional<kit::Error> e) {
        if (completion)
            completion(isNew, std::move(e));
    };
    if (error)
        return finish(false, error);
    if (!object || !object->is_array() || object->empty())
        return finish(false, malformedNoticeListError());

    const nlohmann::json& first = object->front();
    const auto firstID = noticeID(first);
    const auto currentID = noticeID(m_notice);
    if (firstID && currentID && *firstID == *currentID)
        return finish(false, std::nullopt);
    if (!isComplete(first))
        return finish(false, std::nullopt);

    m_notice = first;
    auto& defaults = kit::UserDefaults::standard();
    defaults.setObject(kCurrentNoticeKey, first);
    defaults.synchronize();
    finish(true, std::nullopt);
}

void ZFAppDelegate::displayNewQMBNotificationIfNeeded()
{
    if (m_notice_alert || !m_notice)
        return;
    const auto id = noticeID(m_notice);
    const auto answered = kit::UserDefaults::standard().stringForKey(kLastRespondedNoticeKey);
    if (id && answered && *id == *answered)
        return;

    std::weak_ptr<kit::AlertViewDelegate> delegate = std::static_pointer_cast<kit::AlertViewDelegate>(
        shared_from_this());
    m_alert_notice = m_notice;
    m_notice_alert = kit::AlertView::make(stringField(*m_notice, "subject").value_or(""),
                                          stringField(*m_notice, "content").value_or(""), delegate, "Read More",
                                          { "No Thanks" });
    m_notice_alert->show();
}

void ZFAppDelegate::didDismissWithButtonIndex(kit::AlertView& alertView, long buttonIndex)
{
    if (&alertView != m_notice_alert.get())
        return;
    const std::optional<nlohmann::json> notice = std::move(m_alert_notice);
    m_alert_notice.reset();

    auto& defaults = kit::UserDefaults::standard();
    if (auto id = noticeID(notice))
        defaults.setString(kLastRespondedNoticeKey, *id);
    else
        defaults.removeObjectForKey(kLastRespondedNoticeKey);
    defaults.synchronize();

    m_notice_alert = nullptr;

    if (buttonIndex == alertView.cancelButtonIndex() && notice) {
        // Only a web link leaves the application, read the way a browser
        // reads its scheme.
        if (auto url = stringField(*notice, "url"); url && kit::isWebLink(*url)) {
            if (auto app = kit::Application::shared())
                app->openURL(*url);
        }
    }
}

void ZFAppDelegate::didReceiveRemoteNotification(kit::Application&, const nlohmann::json&,
                                                 std::function<void(kit::BackgroundFetchResult)> completion)
{
    std::weak_ptr<ZFAppDelegate> weak = weak_from_this();
    updateCurrentQMBNotificationWithCompletion(
        [weak, completion = std::move(completion)](bool isNew, std::optional<kit::Error> error) {
            if (completion) {
                completion(error       ? kit::BackgroundFetchResult::Failed
                               : isNew ? kit::BackgroundFetchResult::NewData
                                       : kit::BackgroundFetchResult::NoData);
            }
            if (auto self = weak.lock())
                self->displayNewQMBNotificationIfNeeded();
        });
}
