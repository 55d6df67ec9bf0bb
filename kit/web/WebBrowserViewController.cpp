/*
 * Builds an in-application browser screen: a web view above a bottom bar of four buttons, whose
 * actions drive the web view. The buttons' enabled state and the screen title follow the web
 * view's delegate callbacks. Views are made in loadView; viewDidLoad then becomes the delegate and
 * starts the first load. In Navigation mode the stack's bar takes the toolbar colour between
 * viewWillAppear and viewWillDisappear, with its previous tint saved and then restored.
 */
#include "kit/web/WebBrowserViewController.h"

#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"

namespace kit {

namespace {

Color toolbarColor(BarStyle style, const std::optional<Color>& tint)
{
    if (tint)
        return *tint;
    return style == BarStyle::Black ? Color::rgb255(20, 20, 20) : Color::rgb255(247, 247, 247);
}

// Titles are white on a black or tinted bar; the style's blue is used only on the default grey
// bar.
Color buttonColor(BarStyle style, const std::optional<Color>& tint)
{
    if (style == BarStyle::Black || tint)
        return Color::white();
    return Color::rgb255(0, 122, 255);
}

} // namespace

std::shared_ptr<WebBrowserViewController> WebBrowserViewController::make(const URL& url, Mode mode)
{
    return ViewController::make<WebBrowserViewController>(url, mode);
}

WebBrowserViewController::WebBrowserViewController(URL url, Mode mode) : m_url(std::move(url)), m_mode(mode)
{
}

WebBrowserViewController::~WebBrowserViewController()
{
    // The web view can outlive the controller through webView(), so it is detached first and then
    // any running load is stopped.
    if (m_web_view) {
        m_web_view->setDelegate(nullptr);
        m_web_view->stopLoading();
    }
}

void WebBrowserViewController::setBarStyle(BarStyle style)
{
    m_bar_style = style;
    applyBarColors();
}

void WebBrowserViewController::setBarTintColor(std::optional<Color> color)
{
    m_bar_tint = std::move(color);
    applyBarColors();
}

void WebBrowserViewController::loadView()
{
    auto root = View::make(Rect(0, 0, 320, 480));
    root->setBackgroundColor(Color::white());
    root->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    const Rect b = root->bounds();

    // The web view fills the root above the toolbar: 480 - 44 = 436 points high at the initial
    // size.
    m_web_view = WebView::make(Rect(0, 0, b.width(), b.height() - kToolbarHeight));
    m_web_view->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    m_web_view->setScalesPageToFit(true);
    // Pages opened from links are ordinary web sites, which need scripts.
    m_web_view->setJavaScriptEnabled(true);
    root->addSubview(m_web_view);

    m_toolbar = View::make(Rect(0, b.height() - kToolbarHeight, b.width(), kToolbarHeight));
    m_toolbar->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
    root->addSubview(m_toolbar);

    // Buttons hold only a weak pointer, so the views the controller owns don't keep it alive; a
    // tap after it is gone does nothing.
    std::weak_ptr<WebBrowserViewController> weak = std::static_pointer_cast<WebBrowserViewController>(self());
    auto makeButton = [&](const char* title, void (WebBrowserViewController::*action)()) {
        auto button = Button::make();
        button->setTitle(std::string(title), ControlStates::Normal);
        button->addTarget(
            [weak, action](Control&) {
                if (auto me = weak.lock())
                    ((*me).*action)();
            },
            ControlEvent::TouchUpInside);
        m_toolbar->addSubview(button);
        return button;
    };
    m_back = makeButton("Back", &WebBrowserViewController::goBack);
    m_forward = makeButton("Forward", &WebBrowserViewController::goForward);
    m_reload = makeButton("Reload", &WebBrowserViewController::reloadPage);
    // In Modal mode the fourth button dismisses the browser instead of opening the page outside.
    m_open_outside = makeButton(m_mode == Mode::Modal ? "Done" : "Open",
                                m_mode == Mode::Modal ? &WebBrowserViewController::done
                                                      : &WebBrowserViewController::openOutside);
    const std::shared_ptr<Button> buttons[] = { m_back, m_forward, m_reload, m_open_outside };
    // Four equal slots: at width 320 each is 80 points wide, at x 0, 80, 160 and 240.
    const double w = b.width() / 4;
    for (int i = 0; i < 4; ++i) {
        buttons[i]->setFrame(Rect(i * w, 0, w, kToolbarHeight));
        buttons[i]->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleLeftMargin
                                        | Autoresizing::FlexibleRightMargin);
    }
    setView(root);
}

void WebBrowserViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // The delegate is set before the first load, so that load's did-start and later callbacks
    // reach updateButtons.
    m_web_view->setDelegate(std::static_pointer_cast<WebBrowserViewController>(self()));
    // The title shows the host until the page reports its own; an address without a host is shown
    // whole.
    navigationItem()->setTitle(m_url.host().value_or(m_url.absoluteString()));
    applyBarColors();
    updateButtons();
    m_web_view->loadRequest(m_url);
}

void WebBrowserViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // The stack's bar takes the browser's colour while the browser shows.
    if (auto nav = navigationController(); nav && m_mode == Mode::Navigation) {
        auto bar = nav->navigationBar();
        // The tint is saved only on the first appearance after a disappearance, so a repeated
        // viewWillAppear can't save the browser's own colour as the one to restore.
        if (!m_saved_bar_tint_valid) {
            m_saved_bar_tint = bar->barTintColor();
            m_saved_bar_tint_valid = true;
        }
        bar->setBarTintColor(toolbarColor(m_bar_style, m_bar_tint));
    }
}

void WebBrowserViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    // The saved flag is set only in Navigation mode, so a Modal browser never touches the stack's
    // bar.
    if (auto nav = navigationController(); nav && m_saved_bar_tint_valid) {
        nav->navigationBar()->setBarTintColor(m_saved_bar_tint);
        m_saved_bar_tint_valid = false;
    }
}

void WebBrowserViewController::applyBarColors()
{
    // The setters may run before the views exist; viewDidLoad applies the colours once the toolbar
    // is made.
    if (!m_toolbar)
        return;
    m_toolbar->setBackgroundColor(toolbarColor(m_bar_style, m_bar_tint));
    const Color text = buttonColor(m_bar_style, m_bar_tint);
    for (const auto& button : { m_back, m_forward, m_reload, m_open_outside }) {
        button->setTitleColor(text, ControlStates::Normal);
        // Disabled buttons, such as Back with no history, show the same colour at 0.35 alpha.
        button->setTitleColor(text.withAlpha(0.35), ControlStates::Disabled);
    }
    // While the browser shows in a stack, a colour change reaches the stack's bar too.
    if (m_saved_bar_tint_valid) {
        if (auto nav = navigationController())
            nav->navigationBar()->setBarTintColor(toolbarColor(m_bar_style, m_bar_tint));
    }
}

void WebBrowserViewController::updateButtons()
{
    if (!m_web_view)
        return;
    m_back->setEnabled(m_web_view->canGoBack());
    m_forward->setEnabled(m_web_view->canGoForward());
    // An empty title keeps the previous one: the host or an earlier page's title.
    const std::string title = m_web_view->pageTitle();
    if (!title.empty())
        navigationItem()->setTitle(title);
}

void WebBrowserViewController::goBack()
{
    m_web_view->goBack();
}

void WebBrowserViewController::goForward()
{
    m_web_view->goForward();
}

void WebBrowserViewController::reloadPage()
{
    // With nothing shown, or no engine, there is nothing to reload, so the first URL is requested
    // again.
    if (m_web_view->currentURL())
        m_web_view->reload();
    else
        m_web_view->loadRequest(m_url);
}

void WebBrowserViewController::openOutside()
{
    // Falls back to the first URL when no page is shown or the views were never made.
    const URL url = m_web_view ? m_web_view->currentURL().value_or(m_url) : m_url;
    if (auto app = Application::shared())
        app->openURL(url.absoluteString());
}

bool WebBrowserViewController::handleKeyCommand(KeyCommand command)
{
    // A cancel command closes only a presented browser; every other command goes to the base
    // class.
    if (command == KeyCommand::Cancel && m_mode == Mode::Modal) {
        done();
        return true;
    }
    return ViewController::handleKeyCommand(command);
}

void WebBrowserViewController::done()
{
    dismissViewController(true);
}

bool WebBrowserViewController::shouldStartLoadWithRequest(WebView&, const URL& url, WebViewNavigationType)
{
    // The browser shows web pages; mail and other schemes go to the
    // desktop, which opens only what Application::openURL allows.
    if (isWebLink(url.absoluteString()) || url.scheme() == "about")
        return true;
    // Any other scheme leaves the browser: the navigation is refused here and the address is
    // handed to the application.
    if (auto app = Application::shared())
        app->openURL(url.absoluteString());
    return false;
}

// Each load's start, finish and failure refresh the buttons and the title.
void WebBrowserViewController::webViewDidStartLoad(WebView&)
{
    updateButtons();
}

void WebBrowserViewController::webViewDidFinishLoad(WebView&)
{
    updateButtons();
}

void WebBrowserViewController::didFailLoadWithError(WebView&, const Error&)
{
    updateButtons();
}

} // namespace kit
