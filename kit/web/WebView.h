#pragma once

// Use: auto web = kit::WebView::make(frame); web->setDelegate(d); web->loadHTMLString(html, std::nullopt);

#include "kit/foundation/Error.h"
#include "kit/foundation/URL.h"
#include "kit/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {

class WebView;

enum class WebViewNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

// Told about the loads of a web view, on the main thread, in this order for
// each load: should-start (for the page and each link or redirect), did-start,
// then did-finish or did-fail. A load replaced by a newer one fails with
// kURLErrorDomain / WebView::kErrorCancelled.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Answering false cancels the navigation; no did-start follows.
    virtual bool shouldStartLoadWithRequest(WebView&, const URL&, WebViewNavigationType) { return true; }
    virtual void webViewDidStartLoad(WebView&) { }
    virtual void webViewDidFinishLoad(WebView&) { }
    virtual void didFailLoadWithError(WebView&, const Error&) { }
};

// The browser engine's side of a web view, made by the platform layer (see
// WebView::setSurfaceFactory). It reports back through the WebView's
// surfaceShould.../surfaceDid... calls, on the main thread.
class WebViewSurface {
public:
    virtual ~WebViewSurface() = default;
    // `baseURL` nothing: the page may load nothing local and nothing of the
    // application's own; relative links resolve nowhere.
    virtual void loadHTML(const std::string& html, const std::optional<URL>& baseURL) = 0;
    virtual void load(const URL& url) = 0;
    virtual void stop() = 0;
    virtual void reload() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual bool isLoading() const = 0;
    virtual std::optional<URL> currentURL() const = 0;
    virtual std::string pageTitle() const = 0;
    virtual void setPageBackgroundColor(const Color& color) = 0;
    // Scripts are off unless the page needs them (an embedded video player).
    virtual void setJavaScriptEnabled(bool on) = 0;
    // The web view entered or left a window.
    virtual void viewDidMoveToWindow() { }
};

// A view showing a web page (the engine's own view is placed over this
// view's rectangle by the platform layer). Without an engine installed it
// shows its background colour and reports nothing.
class WebView : public View {
public:
    // The error code of a load cancelled by a newer one (kURLErrorDomain).
    static constexpr long kErrorCancelled = -999;
    using SurfaceFactory = std::function<std::unique_ptr<WebViewSurface>(WebView&)>;

    static std::shared_ptr<WebView> make(const Rect& frame = {});
    ~WebView() override;
    // Registers "WebView" for interface files (keys: scalesPageToFit,
    // bounces; connection: delegate). Idempotent; main thread.
    static void registerInterfaceClass();

    std::shared_ptr<WebViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<WebViewDelegate>& delegate) { m_delegate = delegate; }

    void loadHTMLString(const std::string& html, const std::optional<URL>& baseURL);
    void loadRequest(const URL& url);
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    bool isLoading() const;
    // The page shown or being loaded (nothing for an HTML text without base).
    std::optional<URL> currentURL() const;
    // The page's own title (empty while it has none).
    std::string pageTitle() const;

    // Accepted for the pages that set them; the engine fits pages itself.
    bool scalesPageToFit() const { return m_scales_page_to_fit; }
    void setScalesPageToFit(bool on) { m_scales_page_to_fit = on; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool on) { m_bounces = on; }
    bool isJavaScriptEnabled() const { return m_javascript; }
    void setJavaScriptEnabled(bool on);

    // Also the colour behind the page while it loads.
    void setBackgroundColor(std::optional<Color> color) override;

    // Installed by the platform layer that can show web pages; views made
    // before keep showing their background.
    static void setSurfaceFactory(SurfaceFactory factory);
    static bool hasSurfaceFactory();
    WebViewSurface* surface() const { return m_surface.get(); }

    // --- For the surface ------------------------------------------------
    // Answers whether the navigation may go on (asks the delegate).
    bool surfaceShouldStart(const URL& url, WebViewNavigationType type);
    void surfaceDidStart();
    void surfaceDidFinish();
    void surfaceDidFail(const Error& error);

    void didMoveToWindow() override;

protected:
    WebView() = default;

private:
    WebViewSurface* ensureSurface();
    std::weak_ptr<WebViewDelegate> m_delegate;
    std::unique_ptr<WebViewSurface> m_surface;
    bool m_scales_page_to_fit { false };
    bool m_bounces { true };
    bool m_javascript { false };
};

} // namespace kit
