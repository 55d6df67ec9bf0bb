#include "kit/ui/Screen.h"

#include <utility>

namespace kit {

Screen& Screen::main()
{
    static Screen screen;
    return screen;
}

Size Screen::portraitSize() const
{
    return m_idiom == UserInterfaceIdiom::Pad ? Size(768, 1024) : Size(320, 568);
}

Rect Screen::bounds() const
{
    Size s = portraitSize();
    if (isLandscape(m_orientation))
        std::swap(s.width, s.height);
    return Rect(Point(), s);
}

} // namespace kit
