#include "kit/ui/Snapshot.h"

#include "kit/ui/Compositor.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"

namespace kit {

std::shared_ptr<Image> Snapshot::imageOfView(View& view, double scale)
{
    // A view sized a moment ago has not been laid out yet; the picture shows
    // it as the next frame on screen would.
    view.layoutIfNeeded();
    if (scale <= 0)
        scale = Screen::main().scale();
    return Image::fromQImage(Compositor::renderTree(view, scale, true), scale);
}

} // namespace kit
