/*
 * Forwards a web view's loads, navigation and queries to a browser surface made lazily by a
 * process-wide factory, and relays the surface's reports to a weakly held delegate. Without a
 * factory the surface never exists, so commands do nothing and queries answer false, nothing or
 * empty. Each load advances a page generation. A frame probe started for one page reports a
 * failure only if no newer load has come since and the view still lives.
 */
#include "kit/web/WebView.h"

#include "kit/foundation/ProcessState.h"
#include "kit/network/URLSession.h"
#include "kit/ui/InterfaceFile.h"
#include "kit/ui/InterfaceOwner.h"

namespace kit {

namespace {

WebView::SurfaceFactory& factory()
{
    static WebView::SurfaceFactory f;
    return f;
}

// A process state reset drops the factory, so views needing a surface afterwards get none.
const ProcessStateReset g_reset_factory { ResetOrder::Screens, [] { factory() = nullptr; } };
// Asks a frame's address once, as the engine does, to learn whether any
// answer comes; the engine keeps what a frame's load came to to itself.
// Only that an answer comes matters, so the probe keeps little of it and
// gives up on one that never ends.
std::shared_ptr<URLSession> frameProbeSession()
{
    // One session serves all probes; it is made on first use.
    static std::shared_ptr<URLSession> session = [] {
        URLSession::Configuration configuration;
        configuration.timeoutInterval = 20;
        configuration.limits = { 1024 * 1024, 120.0 };
        return URLSession::make(configuration);
    }();
    return session;
}

// A page larger than the probe keeps was answered all the same.
bool frameWasAnswered(const std::optional<Error>& error)
{
    return !error || (error->domain == kURLErrorDomain && error->code == kURLErrorDataLengthExceedsMaximum);
}

} // namespace

std::shared_ptr<WebView> WebView::make(const Rect& frame)
{
    auto view = create<WebView>();
    view->initFrame(frame);
    view->setBackgroundColor(Color::white());
    return view;
}

WebView::~WebView() = default;

void WebView::registerInterfaceClass()
{
    if (InterfaceFile::isClassRegistered("WebView"))
        return;
    InterfaceFile::registerClass(
        "WebView", "View", [](const nlohmann::json&) -> std::shared_ptr<View> { return WebView::make(); },
        [](View& view, const std::string& key, const nlohmann::json& value) {
            auto& web = static_cast<WebView&>(view);
            // Unknown keys, and values of the wrong type, answer false and are not applied here.
            if (key == "scalesPageToFit" && value.is_boolean()) {
                web.setScalesPageToFit(value.get<bool>());
                return true;
            }
            if (key == "bounces" && value.is_boolean()) {
                web.setBounces(value.get<bool>());
                return true;
            }
            return false;
        },
        [](View& view, const std::string& name, const std::shared_ptr<InterfaceOwner>& target) {
            auto delegate = std::dynamic_pointer_cast<WebViewDelegate>(target);
            // Only a connection named delegate, to an owner that implements WebViewDelegate, is
            // taken.
            if (name != "delegate" || !delegate)
                return false;
            static_cast<WebView&>(view).setDelegate(delegate);
            return true;
        });
}

void WebView::setSurfaceFactory(SurfaceFactory f)
{
    factory() = std::move(f);
}

bool WebView::hasSurfaceFactory()
{
    return static_cast<bool>(factory());
}

WebViewSurface* WebView::ensureSurface()
{
    // The surface is made once; a factory that returns nothing is asked again on the next call.
    if (!m_surface && factory()) {
        m_surface = factory()(*this);
        if (m_surface) {
            // The new surface gets the settings made before it existed.
            m_surface->setJavaScriptEnabled(m_javascript);
            if (auto color = backgroundColor())
                m_surface->setPageBackgroundColor(*color);
        }
    }
    return m_surface.get();
}

void WebView::loadHTMLString(const std::string& html, const std::optional<URL>& baseURL)
{
    // The generation is counted even without a surface, so probe results for the previous page are
    // dropped.
    ++m_page_generation;
    if (auto* s = ensureSurface())
        s->loadHTML(html, baseURL);
}

void WebView::loadRequest(const URL& url)
{
    ++m_page_generation;
    if (auto* s = ensureSurface())
        s->load(url);
}

void WebView::stopLoading()
{
    if (m_surface)
        m_surface->stop();
}

void WebView::reload()
{
    if (m_surface)
        m_surface->reload();
}

void WebView::goBack()
{
    if (m_surface)
        m_surface->goBack();
}

void WebView::goForward()
{
    if (m_surface)
        m_surface->goForward();
}

bool WebView::canGoBack() const
{
    return m_surface && m_surface->canGoBack();
}

bool WebView::canGoForward() const
{
    return m_surface && m_surface->canGoForward();
}

bool WebView::isLoading() const
{
    return m_surface && m_surface->isLoading();
}

std::optional<URL> WebView::currentURL() const
{
    return m_surface ? m_surface->currentURL() : std::nullopt;
}

std::string WebView::pageTitle() const
{
    return m_surface ? m_surface->pageTitle() : std::string();
}

void WebView::setJavaScriptEnabled(bool on)
{
    m_javascript = on;
    if (m_surface)
        m_surface->setJavaScriptEnabled(on);
}

void WebView::setBackgroundColor(std::optional<Color> color)
{
    View::setBackgroundColor(color);
    // Without a colour the page background becomes clear, whereas ensureSurface leaves it unset.
    if (m_surface)
        m_surface->setPageBackgroundColor(color.value_or(Color::clear()));
}

bool WebView::surfaceShouldStart(const URL& url, WebViewNavigationType type)
{
    auto d = delegate();
    // With no delegate, or one already gone, every navigation goes ahead.
    return !d || d->shouldStartLoadWithRequest(*this, url, type);
}

void WebView::surfaceDidStart()
{
    if (auto d = delegate())
        d->webViewDidStartLoad(*this);
}

void WebView::surfaceDidFinish()
{
    if (auto d = delegate())
        d->webViewDidFinishLoad(*this);
}

void WebView::surfaceDidFail(const Error& error)
{
    if (auto d = delegate())
        d->didFailLoadWithError(*this, error);
}

void WebView::surfaceFrameWillLoad(const URL& url)
{
    if (!m_reports_frame_failures || (url.scheme() != "http" && url.scheme() != "https"))
        return;
    // The callback captures the view's address, so the liveness token and the generation decide
    // whether it may still use it.
    std::weak_ptr<bool> alive = m_alive;
    const unsigned generation = m_page_generation;
    frameProbeSession()->dataTask(url.absoluteString(),
                                  [this, alive, generation](std::optional<std::string>, std::optional<URLResponse>,
                                                            std::optional<Error> error) {
                                      // Example: the page loads at generation 3 and the probe
                                      // fails, but a newer load has made it 4 meanwhile, so
                                      // nothing is reported.
                                      if (frameWasAnswered(error) || alive.expired() || generation != m_page_generation)
                                          return;
                                      surfaceDidFail(*error);
                                  });
}

void WebView::didMoveToWindow()
{
    View::didMoveToWindow();
    // Entering a window first makes the surface for a view never loaded; leaving one still tells
    // an existing surface.
    if (window())
        ensureSurface();
    if (m_surface)
        m_surface->viewDidMoveToWindow();
}

} // namespace kit
