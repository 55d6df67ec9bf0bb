#pragma once

#include <QImage>

#include <memory>
#include <string>

namespace kit {
class Window;
}

namespace kit::platform {

// Shows a kit::Window nowhere: the same composited image the desktop window
// paints, for tests and snapshots.
class OffscreenPresenter {
public:
    explicit OffscreenPresenter(std::shared_ptr<Window> window) : m_window(std::move(window)) { }

    // The window as it would be shown now (layout run, animations at the
    // clock's current time).
    QImage frame() const;
    bool savePNG(const std::string& path) const;

private:
    std::shared_ptr<Window> m_window;
};

} // namespace kit::platform
