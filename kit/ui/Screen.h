#pragma once

#include "kit/graphics/Rect.h"
#include "kit/ui/Orientation.h"

namespace kit {

// The one display. Its bounds follow the interface orientation (landscape
// swaps width and height); its size comes from the idiom: 320 x 568 points
// for the phone, 768 x 1024 for the tablet.
class Screen {
public:
    static Screen& main();

    Rect bounds() const;
    Size portraitSize() const;
    double scale() const { return m_scale; }
    UserInterfaceIdiom idiom() const { return m_idiom; }
    InterfaceOrientation orientation() const { return m_orientation; }

    // Set up by the presenter before launch, and on rotation.
    void setScale(double scale) { m_scale = scale > 0 ? scale : 1; }
    void setIdiom(UserInterfaceIdiom idiom) { m_idiom = idiom; }
    void setOrientation(InterfaceOrientation o) { m_orientation = o; }

private:
    Screen() = default;
    double m_scale { 2 };
    UserInterfaceIdiom m_idiom { UserInterfaceIdiom::Phone };
    InterfaceOrientation m_orientation { InterfaceOrientation::Portrait };
};

} // namespace kit
