#include "kit/platform/WebEngineSurface.h"

#include "kit/foundation/Log.h"

#include "kit/foundation/Error.h"
#include "kit/network/URLSession.h"
#include "kit/platform/WebEnginePage.h"
#include "kit/platform/WebSurfaceHost.h"
#include "kit/ui/Application.h"

#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

namespace kit::platform {

namespace {

constexpr const char* kBlank = "about:blank";

WebViewNavigationType navigationType(int type)
{
    switch (static_cast<QWebEnginePage::NavigationType>(type)) {
    case QWebEnginePage::NavigationTypeLinkClicked: return WebViewNavigationType::LinkClicked;
    case QWebEnginePage::NavigationTypeFormSubmitted: return WebViewNavigationType::FormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward: return WebViewNavigationType::BackForward;
    case QWebEnginePage::NavigationTypeReload: return WebViewNavigationType::Reload;
    default: return WebViewNavigationType::Other;
    }
}

std::optional<URL> toURL(const QUrl& url)
{
    return URL::parse(url.toString(QUrl::FullyEncoded).toStdString());
}

// Chromium's network error numbers, in the terms of kURLErrorDomain.
long urlErrorCode(const QWebEngineLoadingInfo& info)
{
    switch (info.errorCode()) {
    case -3: return WebView::kErrorCancelled; // aborted
    case -7: return kURLErrorTimedOut;
    case -105: return kURLErrorCannotFindHost;      // name not resolved
    case -102: return kURLErrorCannotConnectToHost; // refused
    case -106: return -1009;                        // offline
    case -100:
    case -101: return kURLErrorNetworkConnectionLost;
    case -300: return kURLErrorBadURL;
    case -301: return kURLErrorUnsupportedURL;
    default: break;
    }
    if (info.errorDomain() == QWebEngineLoadingInfo::CertificateErrorDomain)
        return -1202; // server certificate untrusted
    return kURLErrorUnknown;
}

bool isWebScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

WebEngineSurface::WebEngineSurface(WebView& view) : m_view(view)
{
    m_widget = new QWebEngineView();
    m_page = new WebEnginePage(m_widget);
    m_widget->setPage(m_page);
    m_page->setNavigationHandler([this](const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
        return navigationRequested(url, int(type), isMainFrame);
    });
    QObject::connect(m_page, &QWebEnginePage::loadingChanged, m_page,
                     [this](const QWebEngineLoadingInfo& info) { loadingChanged(info); });
    WebSurfaceHost::shared().add(m_view, m_widget);
}

WebEngineSurface::~WebEngineSurface()
{
    WebSurfaceHost::shared().remove(m_widget);
    if (m_page) {
        m_page->setNavigationHandler({});
        QObject::disconnect(m_page, nullptr, nullptr, nullptr);
    }
    if (m_widget) {
        m_widget->hide();
        m_widget->setParent(nullptr);
        // Page signals may be on the stack (a delegate dropped its screen).
        m_widget->deleteLater();
    }
}

void WebEngineSurface::loadingChanged(const QWebEngineLoadingInfo& info)
{
    const QUrl url = info.url();
    const bool started = info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
    // The engine starts and aborts navigations refused before they began,
    // and ends loads that a newer one replaced: the delegate heard of
    // neither or already heard that they were cancelled.
    for (auto* skipped : { &m_refused, &m_cancelled }) {
        if (skipped->contains(url)) {
            if (!started)
                skipped->removeAll(url);
            return;
        }
    }
    std::weak_ptr<bool> alive = m_alive;
    if (!begin(url) || alive.expired())
        return;
    if (started)
        return;
    m_loading = false;
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadSucceededStatus: m_view.surfaceDidFinish(); break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        m_view.surfaceDidFail({ kURLErrorDomain, WebView::kErrorCancelled, "The load was cancelled." });
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        // A page the server answered with an error status is shown as the
        // page it is.
        qCWarning(logWeb).noquote() << "loading the page"
                                    << url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment)
                                    << "failed:" << info.errorString();
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
            m_view.surfaceDidFinish();
        else
            m_view.surfaceDidFail({ kURLErrorDomain, urlErrorCode(info), info.errorString().toStdString() });
        break;
    case QWebEngineLoadingInfo::LoadStartedStatus: break;
    }
}

bool WebEngineSurface::begin(const QUrl& url)
{
    if (m_loading && m_current == url)
        return true;
    std::weak_ptr<bool> alive = m_alive;
    if (m_loading) {
        // A newer load replaced this one, which the engine may never end.
        m_cancelled.append(m_current);
        m_loading = false;
        m_view.surfaceDidFail({ kURLErrorDomain, WebView::kErrorCancelled, "The load was cancelled." });
        if (alive.expired())
            return false;
    }
    m_current = url;
    m_loading = true;
    m_view.surfaceDidStart();
    return !alive.expired();
}

void WebEngineSurface::refused(const QUrl& url)
{
    m_refused.append(url);
    // Refusals the engine never reports must not pile up.
    while (m_refused.size() > 8)
        m_refused.removeFirst();
}

bool WebEngineSurface::navigationRequested(const QUrl& url, int type, bool isMainFrame)
{
    const QString scheme = url.scheme();
    std::optional<URL> reported;
    bool ownHTML = false;
    if (scheme == QLatin1String("data")) {
        // Only the text handed to loadHTML, never a page's own data: link.
        if (!isMainFrame || !m_html_pending) {
            if (isMainFrame)
                refused(url);
            return false;
        }
        ownHTML = true;
        reported = m_html_base ? m_html_base : URL::parse(kBlank);
    } else {
        reported = toURL(url);
    }
    if (!reported)
        return false;
    std::weak_ptr<bool> alive = m_alive;
    if (!m_view.surfaceShouldStart(*reported, ownHTML ? WebViewNavigationType::Other : navigationType(type))) {
        if (!alive.expired() && isMainFrame)
            refused(url);
        return false;
    }
    if (alive.expired())
        return false;
    if (ownHTML) {
        m_html_pending = false;
        m_html_shown = m_html_base;
        return true;
    }
    if (isWebScheme(scheme) || scheme == QLatin1String("about")) {
        if (isMainFrame)
            m_html_shown.reset();
        else if (isWebScheme(scheme))
            m_view.surfaceFrameWillLoad(*reported); // the engine tells nothing more of a frame's load
        return true;
    }
    // Mail and the like leave the application; files, scripts and the
    // application's own scheme go nowhere.
    if (isMainFrame) {
        refused(url);
        if (type == QWebEnginePage::NavigationTypeLinkClicked) {
            if (auto app = Application::shared())
                app->openURL(reported->absoluteString());
        }
    }
    return false;
}

void WebEngineSurface::loadHTML(const std::string& html, const std::optional<URL>& baseURL)
{
    // A base URL lets relative links resolve; one that names files would
    // open the disk to the page, so such a base is dropped.
    std::optional<URL> base = baseURL;
    if (base && (!base->scheme() || (*base->scheme() != "http" && *base->scheme() != "https")))
        base.reset();
    m_html_pending = true;
    m_html_base = base;
    m_page->setHtml(QString::fromStdString(html), base ? QUrl(QString::fromStdString(base->absoluteString())) : QUrl());
}

void WebEngineSurface::load(const URL& url)
{
    m_page->load(QUrl(QString::fromStdString(url.absoluteString())));
}

void WebEngineSurface::stop()
{
    m_page->triggerAction(QWebEnginePage::Stop);
}

void WebEngineSurface::reload()
{
    m_page->triggerAction(QWebEnginePage::Reload);
}

void WebEngineSurface::goBack()
{
    m_page->triggerAction(QWebEnginePage::Back);
}

void WebEngineSurface::goForward()
{
    m_page->triggerAction(QWebEnginePage::Forward);
}

bool WebEngineSurface::canGoBack() const
{
    return m_page && m_page->history()->canGoBack();
}

bool WebEngineSurface::canGoForward() const
{
    return m_page && m_page->history()->canGoForward();
}

std::optional<URL> WebEngineSurface::currentURL() const
{
    if (!m_page)
        return std::nullopt;
    const QUrl url = m_page->url();
    if (url.scheme() == QLatin1String("data") || url.isEmpty())
        return m_html_shown;
    return toURL(url);
}

std::string WebEngineSurface::pageTitle() const
{
    if (!m_page)
        return {};
    const QString title = m_page->title();
    // Without a <title> the engine names the page by its address.
    if (title == m_page->url().toString() || title.startsWith(QLatin1String("data:")))
        return {};
    return title.toStdString();
}

void WebEngineSurface::setPageBackgroundColor(const Color& color)
{
    m_page->setBackgroundColor(QColor::fromRgbF(float(color.r), float(color.g), float(color.b), float(color.a)));
}

void WebEngineSurface::viewDidMoveToWindow()
{
    WebSurfaceHost::shared().sync();
}

void WebEngineSurface::setJavaScriptEnabled(bool on)
{
    m_page->setJavaScriptEnabled(on);
}

} // namespace kit::platform
