#pragma once

// Use: auto page = kit::ViewController::make<ZFWebViewController>(); page->setContentBlock([] { return html; });
//      navigationController()->pushViewController(page, true);

#include "kit/ui/ViewController.h"
#include "kit/web/WebView.h"

#include <functional>
#include <memory>
#include <string>

// A screen showing one HTML text that its creator's block builds afresh
// each time the screen is about to appear (so for the view's size then).
// A failed load shows a black error page.
class ZFWebViewController : public kit::ViewController, public kit::WebViewDelegate {
public:
    using ContentBlock = std::function<std::string()>;
    static constexpr const char* kErrorPageHTML =
        "<html><body style='background: #000'><center><div style=\"font-family: 'CreativeBlock BB'; color: "
        "#FFF\">Error while loading. Please try again later.</div></center></body></html>";

    const ContentBlock& contentBlock() const { return m_content_block; }
    void setContentBlock(ContentBlock block) { m_content_block = std::move(block); }

    std::shared_ptr<kit::WebView> webView() const { return m_web_view; }
    void setWebView(std::shared_ptr<kit::WebView> webView) { m_web_view = std::move(webView); }

    void showError();

    void didFailLoadWithError(kit::WebView& webView, const kit::Error& error) override;
    // The page keeps the layout it was built with until it next appears.
    void willAnimateRotationToInterfaceOrientation(kit::InterfaceOrientation, double) override { }

protected:
    explicit ZFWebViewController(std::string nibName = {});
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    std::shared_ptr<kit::WebView> m_web_view;
    ContentBlock m_content_block;
};
