#pragma once

#include "kit/web/WebVideoView.h"

#include "kit/platform/WebEnginePage.h"

#include <QPointer>
#include <QWebEngineView>

namespace kit::platform {

// The embedded player page of a kit::WebVideoView in QtWebEngine. The
// player is a script, so scripts run here; the page stays on web
// addresses, and a link out of the player opens outside through
// Application::openURL.
class WebEngineVideoSurface final : public WebVideoSurface {
public:
    explicit WebEngineVideoSurface(WebVideoView& view);
    ~WebEngineVideoSurface() override;

    void load(const URL& url) override;
    // The host places the view on every frame; a report here only hurries it.
    void setGeometry(const Rect& windowRect, bool visible) override;

    QWebEngineView* engineView() const { return m_widget; }

private:
    QPointer<QWebEngineView> m_widget;
    QPointer<WebEnginePage> m_page;
};

} // namespace kit::platform
