#include "kit/network/NetworkThread.h"

#include "kit/foundation/BackgroundWork.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>

namespace kit {

struct NetworkThread::Impl {
    QThread thread;
    QObject* context { nullptr }; // lives on the network thread
    std::atomic<bool> stopped { false };
};

namespace {

void ensureApplication()
{
    // QtNetwork needs an application object. The user interface makes its
    // own before anything loads; tools and tests may have none.
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "zorvane";
    static char* argv[] = { name, nullptr };
    new QCoreApplication(argc, argv); // lives as long as the process
}

} // namespace

NetworkThread& NetworkThread::instance()
{
    // Deliberately never destroyed: completions may still be in flight while
    // static objects go away; the thread is stopped from atexit instead.
    static NetworkThread* shared = [] {
        auto* t = new NetworkThread();
        std::atexit([] {
            auto& impl = *NetworkThread::instance().m_impl;
            impl.stopped = true;
            impl.thread.quit();
            impl.thread.wait();
        });
        return t;
    }();
    return *shared;
}

NetworkThread::NetworkThread() : m_impl(new Impl)
{
    ensureApplication();
    m_impl->thread.setObjectName("kit.network");
    m_impl->thread.start();
    m_impl->context = new QObject;
    m_impl->context->moveToThread(&m_impl->thread);
}

void NetworkThread::async(std::function<void()> work)
{
    if (m_impl->stopped)
        return; // the process is exiting: nothing will load any more
    beginBackgroundWork();
    QMetaObject::invokeMethod(
        m_impl->context,
        [work = std::move(work)] {
            struct Finished {
                ~Finished() { endBackgroundWork(); }
            } finished;
            work();
        },
        Qt::QueuedConnection);
}

void NetworkThread::sync(const std::function<void()>& work)
{
    // After the thread has stopped (static objects going away at exit) the
    // caller is the only one left to run it.
    if (isCurrent() || m_impl->stopped) {
        work();
        return;
    }
    QMetaObject::invokeMethod(
        m_impl->context, [&work] { work(); }, Qt::BlockingQueuedConnection);
}

bool NetworkThread::isCurrent() const
{
    return QThread::currentThread() == &m_impl->thread;
}

} // namespace kit
