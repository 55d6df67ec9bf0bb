#pragma once

#include "kit/richtext/TextAttachment.h"
#include "kit/ui/View.h"

#include <functional>
#include <memory>
#include <optional>

namespace kit {

class WebVideoView;

// The browser part of a web-video view: a web page shown over the view's
// place on screen. A browser engine provides it (the window presenter
// places its native view); without one the view shows a black box.
class WebVideoSurface {
public:
    virtual ~WebVideoSurface() = default;
    virtual void load(const URL& url) = 0;
    // The view's rectangle in window points, and whether it is on screen.
    virtual void setGeometry(const Rect& windowRect, bool visible) = 0;
};

// Plays the page of an iframe attachment (an embedded video player).
class WebVideoView : public View {
public:
    using SurfaceFactory = std::function<std::unique_ptr<WebVideoSurface>(WebVideoView&)>;

    static std::shared_ptr<WebVideoView> make(const Rect& frame, std::shared_ptr<TextAttachment> attachment);
    ~WebVideoView() override;

    const std::shared_ptr<TextAttachment>& attachment() const { return m_attachment; }
    void setAttachment(std::shared_ptr<TextAttachment> attachment);

    // The page that plays: the attachment's URL when it is a web address
    // (http, https, or "//host/..." taken as https); nothing otherwise, so
    // an embedded element never opens files or the application's own
    // scheme.
    std::optional<URL> pageURL() const;

    // Installed by the platform layer that can show web pages; views made
    // before keep showing a black box.
    static void setSurfaceFactory(SurfaceFactory factory);
    WebVideoSurface* surface() const { return m_surface.get(); }

    // Tells the surface where the view is now (after scrolling moved it).
    void updateSurfaceGeometry();

    void didMoveToWindow() override;
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const Rect& rect) override;
    bool drawsContent() const override { return true; }

protected:
    WebVideoView() = default;

private:
    void loadPage();
    std::shared_ptr<TextAttachment> m_attachment;
    std::unique_ptr<WebVideoSurface> m_surface;
};

} // namespace kit
