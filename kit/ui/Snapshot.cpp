#include "kit/ui/Snapshot.h"

#include "kit/ui/Compositor.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"

namespace kit {

std::shared_ptr<Image> Snapshot::imageOfView(const View& view, double scale)
{
    if (scale <= 0)
        scale = Screen::main().scale();
    return Image::fromQImage(Compositor::renderTree(view, scale, true), scale);
}

} // namespace kit
