/*
 * Plays a movie by loading a generated HTML page holding one video element into a web view, which
 * serves as the controller's view. The control style, repeat and autoplay setters only mark the
 * page stale when a value really changes. prepareToPlay reloads only when no page is loaded or it
 * is stale, play always reloads with autoplay on, and stop blanks the page and clears the prepared
 * flag.
 */
#include "kit/web/MoviePlayerController.h"

#include "kit/web/WebView.h"

namespace kit {

namespace {

// The movie's address goes into an attribute: it must not end the
// attribute or the element, whatever the feed put into it.
std::string attributeEscaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // Each of these five characters becomes its entity; every other byte, including the bytes of
    // multibyte characters, is copied as it is.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

bool isWebAddress(const URL& url)
{
    return isWebLink(url.absoluteString());
}

} // namespace

std::shared_ptr<MoviePlayerController> MoviePlayerController::make(const URL& contentURL)
{
    return std::shared_ptr<MoviePlayerController>(new MoviePlayerController(contentURL));
}

MoviePlayerController::MoviePlayerController(URL contentURL)
    : m_content_url(std::move(contentURL))
    , m_web_view(WebView::make(Rect(0, 0, 320, 180)))
{
    m_web_view->setBackgroundColor(Color::black());
}

std::shared_ptr<View> MoviePlayerController::view() const
{
    return m_web_view;
}

void MoviePlayerController::setControlStyle(MovieControlStyle style)
{
    // Once set, stale stays set until a load clears it; setting the value it already has does not
    // set it.
    m_stale = m_stale || style != m_control_style;
    m_control_style = style;
}

void MoviePlayerController::setRepeatMode(MovieRepeatMode mode)
{
    m_stale = m_stale || mode != m_repeat_mode;
    m_repeat_mode = mode;
}

void MoviePlayerController::setShouldAutoplay(bool on)
{
    m_stale = m_stale || on != m_should_autoplay;
    m_should_autoplay = on;
}

std::string MoviePlayerController::pageHTML(bool autoplay) const
{
    std::string attributes;
    // Any style other than None shows the video's controls.
    if (m_control_style != MovieControlStyle::None)
        attributes += " controls";
    if (m_repeat_mode == MovieRepeatMode::One)
        attributes += " loop";
    if (autoplay)
        attributes += " autoplay";
    // An address that is not a web link gives an empty src, so the page plays nothing.
    std::string source = isWebAddress(m_content_url) ? attributeEscaped(m_content_url.absoluteString()) : "";
    return "<!DOCTYPE html><html><head><meta name='viewport' content='width=device-width'>"
           "<style>html,body{margin:0;height:100%;background:#000;overflow:hidden}"
           "video{width:100%;height:100%;object-fit:contain}</style></head><body>"
           "<video playsinline preload='metadata'"
        + attributes + " src=\"" + source + "\"></video></body></html>";
}

void MoviePlayerController::loadPage(bool autoplay)
{
    // The page has no address of its own: it can reach nothing local.
    m_web_view->loadHTMLString(pageHTML(autoplay), std::nullopt);
    m_prepared = true;
    m_stale = false;
}

void MoviePlayerController::prepareToPlay()
{
    // A second call with nothing changed does not reload the page.
    if (m_prepared && !m_stale)
        return;
    loadPage(m_should_autoplay);
}

void MoviePlayerController::play()
{
    // Without scripts the page cannot be told to start: load it playing.
    loadPage(true);
}

void MoviePlayerController::stop()
{
    m_web_view->stopLoading();
    m_web_view->loadHTMLString(std::string(), std::nullopt);
    // m_stale keeps its value; since the page counts as unprepared, the next prepareToPlay reloads
    // anyway.
    m_prepared = false;
}

} // namespace kit
