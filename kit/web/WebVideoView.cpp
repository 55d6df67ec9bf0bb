/*
 * Shows an embedded video page through a surface made by a process-wide factory, or a black box
 * with a play sign when no surface exists. The surface is made the first time the view enters a
 * window while a factory is installed, and it then loads the attachment's page. Every move to a
 * window, layout and draw sends it the view's window rectangle and visibility.
 */
#include "kit/web/WebVideoView.h"

#include "kit/foundation/ProcessState.h"
#include "kit/ui/Window.h"

#include <QPainter>

namespace kit {

namespace {

WebVideoView::SurfaceFactory& factory()
{
    static WebVideoView::SurfaceFactory f;
    return f;
}

// A process state reset clears the factory at the screens stage, so views that enter a window
// afterwards get no surface.
const ProcessStateReset g_reset_factory { ResetOrder::Screens, [] { factory() = nullptr; } };

} // namespace

std::shared_ptr<WebVideoView> WebVideoView::make(const Rect& frame, std::shared_ptr<TextAttachment> attachment)
{
    auto view = create<WebVideoView>();
    view->initFrame(frame);
    view->setBackgroundColor(Color::black());
    view->m_attachment = std::move(attachment);
    return view;
}

WebVideoView::~WebVideoView() = default;

void WebVideoView::setSurfaceFactory(SurfaceFactory f)
{
    factory() = std::move(f);
}

void WebVideoView::setAttachment(std::shared_ptr<TextAttachment> attachment)
{
    m_attachment = std::move(attachment);
    loadPage();
}

std::optional<URL> WebVideoView::pageURL() const
{
    if (!m_attachment || !m_attachment->contentURL())
        return std::nullopt;
    const URL& url = *m_attachment->contentURL();
    if (isWebLink(url.absoluteString()))
        return url;
    if (!url.scheme() && url.host() && !url.host()->empty())
        return URL::parse("https:" + url.absoluteString());
    return std::nullopt;
}

void WebVideoView::loadPage()
{
    // Before the surface exists nothing loads; didMoveToWindow loads the page once it makes one.
    if (!m_surface)
        return;
    if (auto url = pageURL())
        m_surface->load(*url);
}

void WebVideoView::didMoveToWindow()
{
    View::didMoveToWindow();
    if (window() && !m_surface && factory()) {
        m_surface = factory()(*this);
        loadPage();
    }
    updateSurfaceGeometry();
}

void WebVideoView::updateSurfaceGeometry()
{
    if (!m_surface)
        return;
    auto w = window();
    bool visible = w != nullptr;
    // The surface counts as visible only in a window, with no hidden or fully transparent view
    // from this one up.
    for (const View* v = this; v && visible; v = v->superview().get())
        visible = !v->isHidden() && v->alpha() > 0;
    m_surface->setGeometry(w ? convertRectTo(bounds(), nullptr) : Rect(), visible);
}

void WebVideoView::layoutSubviews()
{
    View::layoutSubviews();
    updateSurfaceGeometry();
}

void WebVideoView::drawRect(QPainter& painter, const Rect&)
{
    // The compositor draws every frame that moves us: the surface follows.
    updateSurfaceGeometry();
    // With a surface, nothing is painted over the black background; the surface shows the video.
    if (m_surface)
        return;
    // No browser engine: a still sign that a video sits here.
    const Rect b = bounds();
    // The sign's size is a quarter of the shorter side: 200 by 100 points gives 25, a triangle
    // from 12.5 left to 12.5 right of the centre.
    const double side = std::min(b.size.width, b.size.height) / 4;
    if (side <= 0)
        return;
    const QPointF c(b.midX(), b.midY());
    QPolygonF triangle;
    triangle << QPointF(c.x() - side / 2, c.y() - side / 2) << QPointF(c.x() + side / 2, c.y())
             << QPointF(c.x() - side / 2, c.y() + side / 2);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 180));
    painter.drawPolygon(triangle);
}

} // namespace kit
