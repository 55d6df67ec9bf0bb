/*
 * Checks the notification center's delivery rules. Observers match by name and optionally by
 * sender object, and an empty name matches every post. An observer is removed when its token is
 * reset, reassigned or destroyed, even in the middle of a delivery. Posts run observers
 * synchronously on the posting thread.
 */
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using kit::Notification;
using kit::NotificationCenter;

TEST(NotificationCenter, DeliversByNameAndObjectFilter)
{
    NotificationCenter center;
    int sender = 0;
    int other = 0;
    std::vector<std::string> got;
    auto any = center.addObserver("RELOAD", [&](const Notification& n) {
        // Reads "k" only when userInfo is an object, so a post without userInfo yields "any:".
        got.push_back("any:" + (n.userInfo.is_object() ? n.userInfo.value("k", "") : ""));
    });
    auto fromSender = center.addObserver("RELOAD", &sender, [&](const Notification&) { got.push_back("sender"); });
    auto everything = center.addObserver("", [&](const Notification& n) { got.push_back("all:" + n.name); });

    // Observers run in registration order: unfiltered, then sender-filtered, then catch-all. The
    // post from another object skips the sender observer, and "OTHER" reaches only the catch-all.
    center.post("RELOAD", &sender, { { "k", "v" } });
    center.post("RELOAD", &other);
    center.post("OTHER");
    EXPECT_EQ(got, (std::vector<std::string> { "any:v", "sender", "all:RELOAD", "any:", "all:RELOAD", "all:OTHER" }));
}

TEST(NotificationCenter, ObserverRemovedByItsTokenGetsNothingEvenDuringADelivery)
{
    NotificationCenter center;
    int first = 0;
    int second = 0;
    int third = 0;
    kit::NotificationObserver secondToken;
    kit::NotificationObserver thirdToken;
    auto firstToken = center.addObserver("N", [&](const Notification&) {
        ++first;
        // Both removed while this post is being delivered: one reset, one
        // replaced by a token for another name.
        secondToken.reset();
        // Assigning a new token to thirdToken drops the old one, which removes the third observer
        // before it is called.
        thirdToken = center.addObserver("OTHER", [](const Notification&) {});
    });
    secondToken = center.addObserver("N", [&](const Notification&) { ++second; });
    thirdToken = center.addObserver("N", [&](const Notification&) { ++third; });
    center.post("N");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(third, 0);

    {
        auto scoped = center.addObserver("N", [&](const Notification&) { ++second; });
    } // the token's end removes the observer
    firstToken = {};
    center.post("N");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST(NotificationCenter, DeliversOnThePostingThreadAndToleratesPostsFromManyThreads)
{
    auto& center = NotificationCenter::defaultCenter();
    std::atomic<int> onPostingThread { 0 };
    std::atomic<int> total { 0 };
    // thread_local gives each posting thread its own marker; the observer compares it to the int
    // sent as userInfo, so a match proves delivery on the poster's thread.
    thread_local int postingMarker = 0;
    auto token = center.addObserver("THREADED", [&](const Notification& n) {
        if (postingMarker == n.userInfo.get<int>())
            ++onPostingThread;
        ++total;
    });
    std::vector<std::thread> threads;
    for (int t = 1; t <= 4; ++t)
        threads.emplace_back([&, t] {
            postingMarker = t;
            for (int i = 0; i < 200; ++i) {
                // The passing token dies at the end of each iteration, so observers are added and
                // removed while other threads post.
                center.post("THREADED", nullptr, t);
                // Observers come and go meanwhile.
                auto passing = center.addObserver("THREADED", [](const Notification&) {});
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(total, 800);
    EXPECT_EQ(onPostingThread, 800);
}
