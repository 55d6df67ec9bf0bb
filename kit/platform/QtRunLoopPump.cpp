/*
 * Runs kit's main run loop on Qt's event dispatcher. waitUntil turns a deadline on kit's monotonic
 * clock into a millisecond timeout, then lets the dispatcher block until an event, a precise
 * single-shot timer or a wake arrives. The atomic flag carries a wake() made before or during a
 * wait, so that the wake is not lost.
 */
#include "kit/platform/QtRunLoopPump.h"

#include "kit/foundation/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace kit::platform {

void QtRunLoopPump::waitUntil(std::optional<double> deadline)
{
    auto* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    int timeout_ms = -1;
    if (deadline)
        timeout_ms = std::max(0, int(std::ceil((*deadline - kit::clock().monotonic()) * 1000.0)));
    // A wake since the last wait turns this wait into a poll.
    if (m_woken.exchange(false))
        timeout_ms = 0;
    if (!dispatcher || !QCoreApplication::instance()) {
        // No Qt loop (yet): a short sleep keeps the contract.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms < 0 ? 5 : std::min(timeout_ms, 5)));
        return;
    }
    QCoreApplication::sendPostedEvents();
    if (timeout_ms == 0) {
        dispatcher->processEvents(QEventLoop::AllEvents);
        return;
    }
    // With a timeout of -1 no timer is started, so the wait lasts until some event or a wake.
    QTimer timer;
    if (timeout_ms > 0) {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        timer.start(timeout_ms);
    }
    // Returns after at least one event was handled, the timer's included;
    // wake() interrupts it from any thread.
    if (!m_woken.exchange(false))
        dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // Clears a wake whose wakeUp already ended this wait, so the next call blocks normally.
    m_woken.store(false);
}

void QtRunLoopPump::wake()
{
    m_woken.store(true);
    if (QCoreApplication::instance()) {
        if (auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()))
            dispatcher->wakeUp();
    }
}

} // namespace kit::platform
