#pragma once

#include "kit/foundation/RunLoop.h"

#include <atomic>

namespace kit::platform {

// Lets the main run loop sleep inside Qt's event dispatcher, so window
// events are handled while kit waits for its next deadline, and a post from
// any thread wakes the dispatcher.
class QtRunLoopPump final : public RunLoopPump {
public:
    void waitUntil(std::optional<double> deadline) override;
    void wake() override;

private:
    std::atomic<bool> m_woken { false };
};

} // namespace kit::platform
