#pragma once

#include "kit/ui/Application.h"

#include <memory>

// The application object: a motion that reaches it (a shake, from any
// screen) asks the delegate for a random comic instead of going on to the
// platform's own handling.
class ZFApplication : public kit::Application {
public:
    static std::shared_ptr<ZFApplication> make();

    void motionEnded(kit::EventSubtype motion, const kit::Event& event) override;

protected:
    ZFApplication() = default;
};
