#pragma once

#include "kit/web/SurfacePlacement.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kit {
class DisplayLink;
class View;
}

namespace kit::platform {

// Keeps the engines' native views over the rectangles of the kit views they
// belong to: children of the desktop window that shows the kit view's
// window, moved, clipped, hidden and stacked on every display frame, so they
// follow layout, scrolling, moving ancestors and navigation. Without a
// desktop window (offscreen tests) they stay hidden and parentless; the
// placement is still worked out. The frames stop while no surface's view is
// in a window; the surfaces call sync() when their view enters or leaves one.
class WebSurfaceHost {
public:
    static WebSurfaceHost& shared();

    // `view` owns the surface that owns `widget`: remove() comes before
    // either goes.
    void add(const View& view, QWidget* widget);
    void remove(QWidget* widget);

    // Places every surface now (also done on each display frame).
    void sync();
    // The placement last worked out for `widget`.
    std::optional<SurfacePlacement> placementOf(const QWidget* widget) const;
    size_t count() const { return m_entries.size(); }

private:
    struct Entry {
        const View* view { nullptr };
        QPointer<QWidget> widget;
        SurfacePlacement placement;
        uint64_t order { 0 };
    };
    void place(Entry& entry, bool& restack);
    std::vector<Entry> m_entries;
    std::shared_ptr<DisplayLink> m_link;
    uint64_t m_next_order { 0 };
};

} // namespace kit::platform
