#pragma once

// Use: auto b = kit::WebBrowserViewController::make(url, kit::WebBrowserViewController::Mode::Navigation);
//      b->setBarTintColor(kit::Color::rgb255(240, 148, 37)); navigationController()->pushViewController(b, true);

#include "kit/graphics/Color.h"
#include "kit/ui/ViewController.h"
#include "kit/web/WebView.h"

#include <memory>
#include <optional>

namespace kit {

class Button;

enum class BarStyle { Default, Black };

// The in-application web browser: one page with back, forward, reload and
// open-outside buttons in a bar at its bottom. In Navigation mode it is
// pushed onto a navigation stack and uses that stack's bar (and back
// button); in Modal mode it is presented and carries its own Done button.
class WebBrowserViewController : public ViewController, public WebViewDelegate {
public:
    enum class Mode { Modal, Navigation };
    static constexpr double kToolbarHeight = 44;

    static std::shared_ptr<WebBrowserViewController> make(const URL& url, Mode mode = Mode::Navigation);
    ~WebBrowserViewController() override;

    const URL& url() const { return m_url; }
    Mode mode() const { return m_mode; }
    BarStyle barStyle() const { return m_bar_style; }
    void setBarStyle(BarStyle style);
    // Nothing: the platform's light grey bars.
    const std::optional<Color>& barTintColor() const { return m_bar_tint; }
    void setBarTintColor(std::optional<Color> color);

    std::shared_ptr<WebView> webView() const { return m_web_view; }
    // The bottom bar's buttons, for tests.
    std::shared_ptr<Button> backButton() const { return m_back; }
    std::shared_ptr<Button> forwardButton() const { return m_forward; }
    std::shared_ptr<Button> reloadButton() const { return m_reload; }
    std::shared_ptr<Button> openOutsideButton() const { return m_open_outside; }

    // Buttons' actions.
    void goBack();
    void goForward();
    void reloadPage();
    // Hands the page shown (else the first URL) to Application::openURL,
    // which opens only web and mail addresses.
    void openOutside();
    void done();

    // WebViewDelegate: the title and buttons follow the page.
    bool shouldStartLoadWithRequest(WebView&, const URL&, WebViewNavigationType) override;
    void webViewDidStartLoad(WebView&) override;
    void webViewDidFinishLoad(WebView&) override;
    void didFailLoadWithError(WebView&, const Error&) override;

protected:
    WebBrowserViewController(URL url, Mode mode);
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void updateButtons();
    void applyBarColors();
    URL m_url;
    Mode m_mode;
    BarStyle m_bar_style { BarStyle::Default };
    std::optional<Color> m_bar_tint;
    std::optional<Color> m_saved_bar_tint;
    bool m_saved_bar_tint_valid { false };
    std::shared_ptr<WebView> m_web_view;
    std::shared_ptr<View> m_toolbar;
    std::shared_ptr<Button> m_back;
    std::shared_ptr<Button> m_forward;
    std::shared_ptr<Button> m_reload;
    std::shared_ptr<Button> m_open_outside;
};

} // namespace kit
