#pragma once

#include <QWebEnginePage>

#include <functional>

class QWebEngineProfile;

namespace kit::platform {

// A page that asks before every navigation (links, redirects, frames) and
// opens new-window links in itself. Made on the process's one private
// profile: nothing of what pages store reaches the disk, no plugins, no
// local files, no unknown URL schemes handed to the desktop.
class WebEnginePage : public QWebEnginePage {
public:
    using NavigationHandler = std::function<bool(const QUrl& url, NavigationType type, bool isMainFrame)>;

    explicit WebEnginePage(QObject* parent = nullptr);
    ~WebEnginePage() override;
    // The profile goes with the Qt application; pages still alive then (a
    // screen kept for the process, a view whose deletion was still queued)
    // are deleted first, with their views, as the engine wants every page
    // gone before its profile.
    static QWebEngineProfile* sharedProfile();

    void setNavigationHandler(NavigationHandler handler) { m_handler = std::move(handler); }
    void setJavaScriptEnabled(bool on);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    // The pages' console goes to the web log (shown with --verbose).
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;

private:
    NavigationHandler m_handler;
};

} // namespace kit::platform
