#pragma once

#include "kit/graphics/Point.h"

#include <QImage>

namespace kit {
class View;
}

// What a particle view needs of its renderer. The view owns it and calls it
// on the main thread only.
class ESRenderer {
public:
    virtual ~ESRenderer() = default;

    // Draws one frame and presents it (see presentedImage()).
    virtual void render() = 0;
    // Gives the drawable storage of the layer's size, one pixel per point;
    // true when the framebuffer is complete.
    virtual bool resizeFromLayer(const kit::View& layer) = 0;
    // Advances the simulation by `seconds`.
    virtual void updateWithDelta(float seconds) = 0;

    // In drawing coordinates: points, origin at the bottom left, y up. The
    // largest float in either coordinate means no meteor.
    virtual void setMeteorPosition(const kit::Point& position) = 0;
    // The last presented frame, top row first; null before the first.
    // Not const: a renderer may fetch the picture only when it is shown.
    virtual const QImage& presentedImage() = 0;
    // The newest frame finished so far, without waiting for one asked for
    // and not done yet: what a window's frame shows, so that drawing the
    // window never waits on the renderer. Null before the first.
    virtual const QImage& latestImage() { return presentedImage(); }
};
