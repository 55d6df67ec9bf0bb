#include "kit/platform/WebSurfaceHost.h"

#include "kit/foundation/Timer.h"
#include "kit/platform/WindowPresenter.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

#include <QApplication>
#include <QRegion>
#include <QWebEngineView>

#include <algorithm>
#include <cmath>

namespace kit::platform {

namespace {

WindowPresenter* presenterFor(const Window* window)
{
    if (!window || !QApplication::instance())
        return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* presenter = dynamic_cast<WindowPresenter*>(w);
        if (presenter && presenter->window().get() == window)
            return presenter;
    }
    return nullptr;
}

// The widget pixels of a rectangle in window points, through the
// presenter's scale to fit.
QRect pixelRect(const WindowPresenter& presenter, const Rect& r, const Point& offset)
{
    const QRectF f = presenter.widgetRect(
        Rect(r.origin.x + offset.x, r.origin.y + offset.y, r.size.width, r.size.height));
    const int left = int(std::floor(f.left()));
    const int top = int(std::floor(f.top()));
    const int right = int(std::ceil(f.right()));
    const int bottom = int(std::ceil(f.bottom()));
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

} // namespace

WebSurfaceHost& WebSurfaceHost::shared()
{
    // Never destroyed: surfaces kept for the process (the shared player
    // screen) let go of their native views only as the process exits.
    static auto* host = new WebSurfaceHost;
    return *host;
}

void WebSurfaceHost::add(const View& view, QWidget* widget)
{
    m_entries.push_back({ &view, widget, {}, m_next_order++ });
    if (!m_link) {
        m_link = DisplayLink::make([this](DisplayLink&) { sync(); });
        // Scrolling runs the loop in its tracking mode: follow it there too.
        m_link->addToRunLoop(RunLoopMode::Common);
    }
    sync();
}

void WebSurfaceHost::remove(QWidget* widget)
{
    std::erase_if(m_entries, [widget](const Entry& e) { return e.widget == widget || !e.widget; });
    if (m_entries.empty() && m_link) {
        m_link->invalidate();
        m_link.reset();
    }
}

std::optional<SurfacePlacement> WebSurfaceHost::placementOf(const QWidget* widget) const
{
    for (const auto& e : m_entries) {
        if (e.widget == widget)
            return e.placement;
    }
    return std::nullopt;
}

void WebSurfaceHost::sync()
{
    bool restack = false;
    bool inWindow = false;
    for (auto& e : m_entries) {
        place(e, restack);
        inWindow = inWindow || (e.widget && e.view->window());
    }
    // Views out of every window (a screen kept for later) need no frames;
    // their web view's return to a window syncs again and restarts them.
    if (m_link)
        m_link->setPaused(!inWindow);
    if (!restack)
        return;
    // Later surfaces belong to screens pushed or presented later: on top.
    std::vector<Entry*> shown;
    for (auto& e : m_entries) {
        if (e.widget && e.widget->isVisible())
            shown.push_back(&e);
    }
    std::sort(shown.begin(), shown.end(), [](const Entry* a, const Entry* b) { return a->order < b->order; });
    for (Entry* e : shown)
        e->widget->raise();
}

void WebSurfaceHost::place(Entry& e, bool& restack)
{
    if (!e.widget)
        return;
    e.placement = surfacePlacement(*e.view);
    auto window = e.view->window();
    WindowPresenter* presenter = e.placement.visible ? presenterFor(window.get()) : nullptr;
    QWidget* widget = e.widget;
    if (!presenter) {
        if (widget->isVisible())
            widget->hide();
        return;
    }
    if (widget->parentWidget() != presenter) {
        widget->setParent(presenter);
        restack = true;
    }
    // The presenter draws the window's image centred on the window's
    // presentation centre.
    const Rect b = window->presentationBounds();
    const Point c = window->presentationCenter();
    const AffineTransform t = window->presentationTransform();
    const Point offset(c.x - b.size.width / 2 + t.tx, c.y - b.size.height / 2 + t.ty);
    const QRect geometry = pixelRect(*presenter, e.placement.rect, offset);
    if (widget->geometry() != geometry)
        widget->setGeometry(geometry);
    // The page is zoomed as the window's picture is.
    if (auto* engine = qobject_cast<QWebEngineView*>(widget);
        engine && std::abs(engine->zoomFactor() - presenter->zoom()) > 1e-3)
        engine->setZoomFactor(std::clamp(presenter->zoom(), 0.25, 5.0));
    QRegion visible(pixelRect(*presenter, e.placement.visibleRect, offset).translated(-geometry.topLeft()));
    for (const Rect& over : e.placement.coveredBy)
        visible -= QRegion(pixelRect(*presenter, over, offset).translated(-geometry.topLeft()));
    if (visible == QRegion(QRect(QPoint(0, 0), geometry.size()))) {
        if (!widget->mask().isEmpty())
            widget->clearMask();
    } else if (widget->mask() != visible) {
        widget->setMask(visible);
    }
    if (!widget->isVisible()) {
        widget->show();
        restack = true;
    }
}

} // namespace kit::platform
