/*
 * Renders the held window into a QImage tagged with the main screen's scale, so its size reads in
 * points, and saves that image as a PNG, making its folder first.
 */
#include "kit/platform/OffscreenPresenter.h"

#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

#include <QDir>
#include <QFileInfo>

namespace kit::platform {

QImage OffscreenPresenter::frame() const
{
    if (!m_window)
        return {};
    QImage image = m_window->render();
    image.setDevicePixelRatio(Screen::main().scale());
    return image;
}

bool OffscreenPresenter::savePNG(const std::string& path) const
{
    QImage image = frame();
    if (image.isNull())
        return false;
    QFileInfo info(QString::fromStdString(path));
    QDir().mkpath(info.absolutePath());
    return image.save(info.absoluteFilePath(), "PNG");
}

} // namespace kit::platform
