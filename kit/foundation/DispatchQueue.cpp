/*
 * Implements three kinds of queue behind one interface. The main queue posts to the main run loop,
 * each serial queue owns one worker thread draining a FIFO, and the global queues share a detached
 * thread pool with four priority lists. Every item given to a serial queue or the pool is counted
 * with beginBackgroundWork and ended by runCounted. A thread-local pointer records which queue the
 * running work belongs to, for current(). sync waits on a promise filled through async, and after
 * goes through a main-run-loop timer.
 */
#include "kit/foundation/DispatchQueue.h"

#include "kit/foundation/BackgroundWork.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Timer.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <thread>
#include <utility>
#include <vector>

namespace kit {

namespace {

// Set only while a worker or a global sync runs work for a queue; CurrentQueueScope restores it
// afterwards.
thread_local DispatchQueue* t_current_queue = nullptr;

// Runs one item of background work and counts it finished, however it ends.
void runCounted(std::function<void()>& work)
{
    // The destructor runs even when work throws, so the unfinished count still drops.
    struct Finished {
        ~Finished() { endBackgroundWork(); }
    } finished;
    work();
}

struct CurrentQueueScope {
    // Saving the previous value lets nested scopes, e.g. a global sync inside serial work, restore
    // the outer queue.
    explicit CurrentQueueScope(DispatchQueue* queue) : m_previous(std::exchange(t_current_queue, queue)) { }
    ~CurrentQueueScope() { t_current_queue = m_previous; }
    DispatchQueue* m_previous;
};

class MainQueue final : public DispatchQueue {
public:
    MainQueue() : DispatchQueue("main") { }
    void async(std::function<void()> work) override
    {
        if (!work)
            return;
        // Unlike the serial and global queues, this work is not counted in BackgroundWork.
        RunLoop::main().post(std::move(work));
    }
    void sync(std::function<void()> work) override
    {
        // On the main thread, blocking until the run loop ran the posted work would never return,
        // so the work runs inline.
        if (RunLoop::isMainThread()) {
            work();
            return;
        }
        DispatchQueue::sync(std::move(work));
    }
    bool isSerial() const override { return true; }
};

// The work list and thread of a serial queue, shared with the thread so the
// queue object may be released (even from its own work) while work remains.
struct SerialState {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> work;
    bool closing { false };
};

class SerialQueue final : public DispatchQueue {
public:
    explicit SerialQueue(std::string label) : DispatchQueue(std::move(label)), m_state(std::make_shared<SerialState>())
    {
        // The thread holds its own reference to the state, so the state outlives the queue object
        // when the destructor detaches.
        m_thread = std::thread([state = m_state, self = this] { runWorker(*state, self); });
    }

    ~SerialQueue() override
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->closing = true;
        }
        m_state->cv.notify_all();
        // Released by its own work: the thread finishes the rest on its own.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }

    void async(std::function<void()> work) override
    {
        if (!work)
            return;
        // Counted before queueing, so a waiter never sees zero while the item is still in the
        // list.
        beginBackgroundWork();
        {
            std::lock_guard lock(m_state->mutex);
            m_state->work.push_back(std::move(work));
        }
        m_state->cv.notify_one();
    }

    bool isSerial() const override { return true; }

private:
    static void runWorker(SerialState& state, DispatchQueue* queue)
    {
        CurrentQueueScope scope(queue);
        for (;;) {
            std::function<void()> next;
            {
                std::unique_lock lock(state.mutex);
                state.cv.wait(lock, [&] { return state.closing || !state.work.empty(); });
                // The list is empty here only when closing, so all queued work drains before the
                // thread exits.
                if (state.work.empty())
                    return;
                next = std::move(state.work.front());
                state.work.pop_front();
            }
            // Runs outside the lock, so work can add more work to this queue without blocking on
            // the mutex.
            runCounted(next);
        }
    }

    std::shared_ptr<SerialState> m_state;
    std::thread m_thread;
};

class GlobalQueue;

// The threads shared by the global queues; higher priorities are served
// first. Made once and never destroyed: work may still run at exit.
class ThreadPool {
public:
    static ThreadPool& shared()
    {
        static ThreadPool* pool = new ThreadPool;
        return *pool;
    }

    void submit(int priority, DispatchQueue* queue, std::function<void()> work)
    {
        beginBackgroundWork();
        {
            std::lock_guard lock(m_mutex);
            m_work[priority].push_back({ queue, std::move(work) });
        }
        m_cv.notify_one();
    }

private:
    struct Item {
        DispatchQueue* queue;
        std::function<void()> work;
    };

    ThreadPool()
    {
        // At least two threads, even when the hardware count is reported as 0 or 1.
        unsigned count = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            std::thread([this] { runWorker(); }).detach();
    }

    void runWorker()
    {
        for (;;) {
            Item item;
            {
                std::unique_lock lock(m_mutex);
                m_cv.wait(lock, [&] {
                    return std::any_of(m_work.begin(), m_work.end(), [](auto& q) { return !q.empty(); });
                });
                // The wait ensures a non-empty list exists. The first one found is the highest
                // priority, and within a priority items run in submission order.
                auto it = std::find_if(m_work.begin(), m_work.end(), [](auto& q) { return !q.empty(); });
                item = std::move(it->front());
                it->pop_front();
            }
            CurrentQueueScope scope(item.queue);
            runCounted(item.work);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::array<std::deque<Item>, 4> m_work; // index 0 = highest priority
};

class GlobalQueue final : public DispatchQueue {
public:
    GlobalQueue(std::string label, int rank) : DispatchQueue(std::move(label)), m_rank(rank) { }
    void async(std::function<void()> work) override
    {
        if (!work)
            return;
        ThreadPool::shared().submit(m_rank, this, std::move(work));
    }
    void sync(std::function<void()> work) override
    {
        // Concurrent: running here, on the caller's thread, is as good and
        // cannot starve the pool.
        CurrentQueueScope scope(this);
        work();
    }
    bool isSerial() const override { return false; }

private:
    int m_rank;
};

int rankOf(DispatchQueue::Priority priority)
{
    switch (priority) {
    case DispatchQueue::Priority::High: return 0;
    case DispatchQueue::Priority::Default: return 1;
    case DispatchQueue::Priority::Low: return 2;
    case DispatchQueue::Priority::Background: return 3;
    }
    // Values outside the enum fall back to the default rank.
    return 1;
}

} // namespace

std::shared_ptr<DispatchQueue> DispatchQueue::main()
{
    // Allocated on the heap and never freed, so the main queue outlives static destruction at
    // exit.
    static std::shared_ptr<DispatchQueue>* queue = new std::shared_ptr<DispatchQueue>(std::make_shared<MainQueue>());
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global(Priority priority)
{
    static auto* queues = new std::array<std::shared_ptr<DispatchQueue>, 4> {
        std::make_shared<GlobalQueue>(std::string(kReverseDomain) + ".global.high", 0),
        std::make_shared<GlobalQueue>(std::string(kReverseDomain) + ".global.default", 1),
        std::make_shared<GlobalQueue>(std::string(kReverseDomain) + ".global.low", 2),
        std::make_shared<GlobalQueue>(std::string(kReverseDomain) + ".global.background", 3),
    };
    // rankOf also indexes this array, matching the rank each queue passes to the pool.
    return (*queues)[rankOf(priority)];
}

std::shared_ptr<DispatchQueue> DispatchQueue::createSerial(std::string label)
{
    return std::make_shared<SerialQueue>(std::move(label));
}

DispatchQueue* DispatchQueue::current()
{
    // Pool and serial threads report the queue set by CurrentQueueScope, and the main thread
    // reports the main queue; any other thread gets null.
    if (t_current_queue)
        return t_current_queue;
    if (RunLoop::isMainThread())
        return main().get();
    return nullptr;
}

void DispatchQueue::sync(std::function<void()> work)
{
    if (!work)
        return;
    std::promise<void> done;
    auto finished = done.get_future();
    // Captures by reference; the locals outlive the work because finished.get() blocks until
    // set_value or set_exception has run.
    async([&] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get(); // rethrows what the work threw, on the caller's thread
}

void DispatchQueue::after(double seconds, std::function<void()> work)
{
    if (!work)
        return;
    // A main-run-loop timer, so a virtual clock drives every queue's delays;
    // Common so the delay does not wait while the loop is tracking.
    auto self = shared_from_this();
    // The timer keeps the queue alive through self until it fires, then hands the work to this
    // queue's async.
    auto timer = Timer::make(seconds, false,
                             [self, work = std::move(work)](Timer&) mutable { self->async(std::move(work)); });
    timer->schedule(RunLoopMode::Common);
}

} // namespace kit
