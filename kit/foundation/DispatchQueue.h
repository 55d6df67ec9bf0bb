#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kit {

// Queues of work. The main queue runs on the main run loop; a serial queue
// owns one thread and runs its work one item at a time in order; global
// queues share a pool of threads and run work concurrently.
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    enum class Priority { Low, Default, High, Background };

    static std::shared_ptr<DispatchQueue> main();
    static std::shared_ptr<DispatchQueue> global(Priority priority = Priority::Default);
    static std::shared_ptr<DispatchQueue> createSerial(std::string label);
    // The queue whose work is running on this thread (main on the main
    // thread), or nullptr.
    static DispatchQueue* current();

    virtual ~DispatchQueue() = default;
    virtual void async(std::function<void()> work) = 0;
    // Runs `work` on the queue and waits for it. Calling sync on the serial
    // queue one is running on deadlocks, as it does everywhere.
    virtual void sync(std::function<void()> work);
    // Runs `work` on the queue after `seconds` of kit::clock() (so the
    // virtual clock drives it in tests).
    void after(double seconds, std::function<void()> work);

    const std::string& label() const { return m_label; }
    bool isCurrent() const { return current() == this; }
    virtual bool isSerial() const = 0;

protected:
    explicit DispatchQueue(std::string label) : m_label(std::move(label)) { }

private:
    std::string m_label;
};

// The label prefix of the application's own queues, caches and folders
// ("<prefix>.feedbackground", "<prefix>.imagecache").
inline constexpr const char* kReverseDomain = "org.zorvane.reader";

} // namespace kit
