/*
 * Holds the single process-wide Screen and derives its bounds from the idiom's portrait size and
 * the orientation. A process-state reset restores the same scale, idiom and orientation the
 * members start with.
 */
#include "kit/ui/Screen.h"

#include "kit/foundation/ProcessState.h"

#include <utility>

namespace kit {

Screen& Screen::main()
{
    static Screen screen;
    return screen;
}

namespace {
const ProcessStateReset g_reset_screen { ResetOrder::Screens, [] {
                                            Screen::main().setScale(2);
                                            Screen::main().setIdiom(UserInterfaceIdiom::Phone);
                                            Screen::main().setOrientation(InterfaceOrientation::Portrait);
                                        } };
} // namespace

Size Screen::portraitSize() const
{
    return m_idiom == UserInterfaceIdiom::Pad ? Size(768, 1024) : Size(320, 568);
}

Rect Screen::bounds() const
{
    Size s = portraitSize();
    // A phone in landscape gives 568 x 320.
    if (isLandscape(m_orientation))
        std::swap(s.width, s.height);
    return Rect(Point(), s);
}

} // namespace kit
