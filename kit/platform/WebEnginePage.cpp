#include "kit/platform/WebEnginePage.h"

#include "kit/foundation/Log.h"
#include "kit/platform/WebCompositing.h"

#include <QCoreApplication>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <set>

namespace kit::platform {

namespace {

std::set<WebEnginePage*>& livePages()
{
    static auto* pages = new std::set<WebEnginePage*>;
    return *pages;
}

// Run by the Qt application's destructor before it deletes its children,
// the profile among them.
void deletePagesBeforeTheProfile()
{
    // Queued deletions first: most pages go with them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    while (!livePages().empty()) {
        WebEnginePage* page = *livePages().begin();
        if (auto* view = qobject_cast<QWebEngineView*>(page->parent()))
            delete view; // and the page with it
        else
            delete page;
    }
}

} // namespace

QWebEngineProfile* WebEnginePage::sharedProfile()
{
    // Off the record: cookies and caches live with the process only.
    static QWebEngineProfile* profile = [] {
        // Before the engine starts: it reads how its pages will be composed.
        chooseWebCompositing();
        auto* p = new QWebEngineProfile(QCoreApplication::instance());
        auto* s = p->settings();
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
        s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
        // A movie asked to play by itself plays without a tap first.
        s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        qAddPostRoutine(deletePagesBeforeTheProfile);
        return p;
    }();
    return profile;
}

WebEnginePage::WebEnginePage(QObject* parent) : QWebEnginePage(sharedProfile(), parent)
{
    livePages().insert(this);
    setJavaScriptEnabled(false);
}

void WebEnginePage::setJavaScriptEnabled(bool on)
{
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, on);
}

bool WebEnginePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    return m_handler ? m_handler(url, type, isMainFrame) : false;
}

WebEnginePage::~WebEnginePage()
{
    livePages().erase(this);
}

QWebEnginePage* WebEnginePage::createWindow(WebWindowType)
{
    // A link that asks for a new window opens here, through the same checks.
    return this;
}

void WebEnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line,
                                             const QString& source)
{
    qCDebug(logWeb).noquote() << "page console:" << source << line << message;
}

} // namespace kit::platform
