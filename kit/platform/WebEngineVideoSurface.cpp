/*
 * Shows a video player page for a WebVideoView in a QtWebEngine view, which is placed through the
 * shared WebSurfaceHost. Its page runs scripts and keeps the player and its redirects inside.
 * Links the viewer clicks in the main frame go to Application::openURL instead. Tearing down
 * removes the widget from the host before its deletion is queued.
 */
#include "kit/platform/WebEngineVideoSurface.h"

#include "kit/platform/WebEnginePage.h"
#include "kit/platform/WebSurfaceHost.h"
#include "kit/ui/Application.h"

#include <QWebEngineView>

namespace kit::platform {

WebEngineVideoSurface::WebEngineVideoSurface(WebVideoView& view)
{
    m_widget = new QWebEngineView();
    m_page = new WebEnginePage(m_widget);
    // Each WebEnginePage starts with scripts off; this page turns them on.
    m_page->setJavaScriptEnabled(true);
    m_page->setBackgroundColor(Qt::black);
    m_widget->setPage(m_page);
    m_page->setNavigationHandler([](const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
        const QString scheme = url.scheme();
        const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
        // Frames may load only http, https or about pages.
        if (!isMainFrame)
            return web || scheme == QLatin1String("about");
        // The player page and its redirects stay; a link the viewer follows
        // out of the player opens outside, not in this small box.
        if (type != QWebEnginePage::NavigationTypeLinkClicked)
            return web;
        // A clicked link is always refused here, whether or not an application exists to open it.
        if (auto app = Application::shared())
            app->openURL(url.toString(QUrl::FullyEncoded).toStdString());
        return false;
    });
    WebSurfaceHost::shared().add(view, m_widget);
}

WebEngineVideoSurface::~WebEngineVideoSurface()
{
    // Removed from the host first, so the host no longer places a widget that is about to go.
    WebSurfaceHost::shared().remove(m_widget);
    if (m_page)
        m_page->setNavigationHandler({});
    if (m_widget) {
        m_widget->hide();
        m_widget->setParent(nullptr);
        // Deferred to the event loop; the page, the widget's child, is deleted with it.
        m_widget->deleteLater();
    }
}

void WebEngineVideoSurface::load(const URL& url)
{
    m_page->load(QUrl(QString::fromStdString(url.absoluteString())));
}

// The rectangle is not used; the host re-syncs every placed widget itself.
void WebEngineVideoSurface::setGeometry(const Rect&, bool)
{
    WebSurfaceHost::shared().sync();
}

} // namespace kit::platform
