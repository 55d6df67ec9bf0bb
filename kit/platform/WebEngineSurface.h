#pragma once

#include "kit/web/WebView.h"

#include "kit/platform/WebEnginePage.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

#include <memory>
#include <optional>

namespace kit::platform {

// A kit::WebView's page in QtWebEngine. Every navigation is put to the web
// view's delegate; what it lets through must be a web page (http, https,
// about, or the HTML text handed to loadHTML). Links to anything else go
// to Application::openURL, which opens only web and mail addresses outside.
class WebEngineSurface final : public WebViewSurface {
public:
    explicit WebEngineSurface(WebView& view);
    ~WebEngineSurface() override;

    void loadHTML(const std::string& html, const std::optional<URL>& baseURL) override;
    void load(const URL& url) override;
    void stop() override;
    void reload() override;
    void goBack() override;
    void goForward() override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    bool isLoading() const override { return m_loading; }
    std::optional<URL> currentURL() const override;
    std::string pageTitle() const override;
    void setPageBackgroundColor(const Color& color) override;
    void setJavaScriptEnabled(bool on) override;
    void viewDidMoveToWindow() override;

    QWebEngineView* engineView() const { return m_widget; }
    WebEnginePage* page() const { return m_page; }

private:
    bool navigationRequested(const QUrl& url, int type, bool isMainFrame);
    void loadingChanged(const QWebEngineLoadingInfo& info);
    // Reports the start of the load of `url` (after cancelling the one it
    // replaced); false when the delegate dropped the web view meanwhile.
    bool begin(const QUrl& url);
    void refused(const QUrl& url);
    WebView& m_view;
    QPointer<QWebEngineView> m_widget;
    QPointer<WebEnginePage> m_page;
    // The HTML text asked for: its navigation is reported as its base URL
    // (about:blank without one) and no other data: page is let through.
    bool m_html_pending { false };
    std::optional<URL> m_html_base;
    std::optional<URL> m_html_shown;
    bool m_loading { false };
    QUrl m_current;
    QList<QUrl> m_refused;
    QList<QUrl> m_cancelled;
    // Expires with the surface: a delegate may drop its web view (and so
    // this surface) while told about a load.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

} // namespace kit::platform
