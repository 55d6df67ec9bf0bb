/*
 * Tests ZFRemoteImage::loadFromURL and loadFromURLString on a kit::ImageView against a local
 * ContentServer. The handler turns paths like /10x10-1.png into a PNG of that size, and a
 * non-empty query holds the response behind a named Gate. The test opens that gate when it
 * chooses, so it controls the order in which loads finish. Completion records how often a
 * completion ran, its last image and error, and whether every call came on the main thread.
 */
#include "app/feeds/remoteimage/ZFRemoteImage.h"
#include "kit/foundation/RunLoop.h"
#include "kit/images/ImageManager.h"
#include "tests/support/TestSupport.h"
#include "tools/contentserver/ContentServer.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <filesystem>
#include <map>
#include <mutex>

using zorvane::ContentServer;

namespace {

std::string pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // The colour comes from the size, so pictures of different sizes also differ in their pixels;
    // the sizes used here stay within a channel's 0 to 255 range.
    image.fill(QColor(width, height, 0));
    return kit::Image::fromQImage(image)->pngData();
}

struct Completion {
    int calls { 0 };
    std::shared_ptr<kit::Image> image;
    std::optional<kit::Error> error;
    // Starts true and is only ever cleared, so one call off the main thread leaves it false.
    bool onMainThread { true };
};

ZFRemoteImage::Completion recordInto(const std::shared_ptr<Completion>& record)
{
    return [record](std::shared_ptr<kit::Image> image, std::optional<kit::Error> error) {
        // Each call overwrites image and error, so after two calls they hold the second call's
        // values.
        record->calls++;
        record->image = std::move(image);
        record->error = std::move(error);
        record->onMainThread = record->onMainThread && kit::RunLoop::isMainThread();
    };
}

class ZFRemoteImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        // Pictures are "<width>x<height>[-<anything>].png", held back until
        // the test opens the gate the query names.
        m_server.setHandler([this](const ContentServer::Request& request) -> std::optional<ContentServer::Response> {
            ContentServer::Response r;
            int width = 0, height = 0;
            // "/10x10-1.png" reads as width 10 and height 10 and the rest of the path is ignored;
            // a path without two numbers gets a 404.
            if (std::sscanf(request.path.c_str(), "/%dx%d", &width, &height) != 2) {
                r.status = 404;
                return r;
            }
            r.contentType = "image/png";
            r.body = pngOf(width, height);
            // For example, query "older-1" holds the response until gate("older-1") is opened.
            if (!request.query.empty())
                r.heldBy = gate(request.query);
            return r;
        });
    }

    // Returns the one gate for name, creating it on first use by either the handler or the test,
    // so a gate opened before its request arrives still releases it. The mutex is there because
    // both sides call this.
    std::shared_ptr<ContentServer::Gate> gate(const std::string& name)
    {
        std::lock_guard lock(m_gates_mutex);
        auto& g = m_gates[name];
        if (!g)
            g = std::make_shared<ContentServer::Gate>();
        return g;
    }

    std::string base() const { return "http://" + m_server.hostAndPort(); }
    kit::URL url(const std::string& pathAndQuery) const { return *kit::URL::parse(base() + pathAndQuery); }

    static kit::Size shown(const kit::ImageView& view) { return view.image() ? view.image()->size() : kit::Size(); }

    std::mutex m_gates_mutex;
    std::map<std::string, std::shared_ptr<ContentServer::Gate>> m_gates;
    ContentServer m_server { std::filesystem::path() };
    // Used by the tests that load into one view; the stale-URL test makes a fresh view per case.
    std::shared_ptr<kit::ImageView> m_view = kit::ImageView::make();
};

} // namespace

TEST_F(ZFRemoteImageTest, StaleURLGuardShowsTheLastAskedPictureWhicheverLoadFinishesLast)
{
    struct Case {
        const char* name;
        bool olderFinishesLast;
    };
    int n = 0;
    for (const Case& c : { Case { "older load finishes last", true }, Case { "older load finishes first", false } }) {
        SCOPED_TRACE(c.name);
        auto view = kit::ImageView::make();
        // The tag makes each case's paths and gate names unique, so the second case neither reuses
        // a cached picture nor finds its gate already open.
        const std::string tag = "-" + std::to_string(++n);
        const std::string older = "older" + tag, newer = "newer" + tag;
        auto first = std::make_shared<Completion>();
        auto second = std::make_shared<Completion>();
        // A cell shows one item, then is reused for another before the
        // first picture has arrived.
        ZFRemoteImage::loadFromURL(view, url("/10x10" + tag + ".png?" + older), recordInto(first));
        ZFRemoteImage::loadFromURL(view, url("/20x20" + tag + ".png?" + newer), recordInto(second));

        // In the first case the older load finishes last: the newer gate opens first, second is
        // awaited, then the older gate opens. The second case reverses this.
        auto firstDone = c.olderFinishesLast ? second : first;
        gate(c.olderFinishesLast ? newer : older)->open();
        ASSERT_TRUE(kit::testing::runUntil([&] { return firstDone->calls == 1; }, 60));
        gate(c.olderFinishesLast ? older : newer)->open();
        ASSERT_TRUE(kit::testing::runUntil([&] { return first->calls == 1 && second->calls == 1; }, 60));
        kit::testing::settleBackgroundWork();
        EXPECT_EQ(shown(*view), kit::Size(20, 20));
        EXPECT_EQ(ZFRemoteImage::url(*view)->absoluteString(), url("/20x20" + tag + ".png?" + newer).absoluteString());
        // The older call reports what the view shows at its end, never its own picture.
        if (c.olderFinishesLast) {
            EXPECT_EQ(first->image ? first->image->size() : kit::Size(), kit::Size(20, 20));
        } else {
            EXPECT_FALSE(first->image);
        }
        EXPECT_FALSE(first->error);
        EXPECT_EQ(second->image->size(), kit::Size(20, 20));
        EXPECT_TRUE(first->onMainThread && second->onMainThread);
        EXPECT_EQ(first->calls, 1);
        EXPECT_EQ(second->calls, 1);
    }
}

TEST_F(ZFRemoteImageTest, EmptyOrMissingURLCompletesAtOnceAndLeavesTheViewAsItWas)
{
    auto loaded = std::make_shared<Completion>();
    // A picture is loaded first, so the test can see that the empty calls leave it and its URL
    // untouched.
    ZFRemoteImage::loadFromURL(m_view, url("/5x5.png"), recordInto(loaded));
    ASSERT_TRUE(kit::testing::runUntil([&] { return loaded->calls == 1; }));
    const auto picture = m_view->image();
    ASSERT_TRUE(picture);

    // Three ways of asking for nothing: an empty string, no string and no URL.
    for (auto call : std::vector<std::function<void(ZFRemoteImage::Completion)>> {
             [&](auto done) { ZFRemoteImage::loadFromURLString(m_view, std::string(), done); },
             [&](auto done) { ZFRemoteImage::loadFromURLString(m_view, std::nullopt, done); },
             [&](auto done) { ZFRemoteImage::loadFromURL(m_view, std::nullopt, done); } }) {
        auto record = std::make_shared<Completion>();
        call(recordInto(record));
        EXPECT_EQ(record->calls, 1) << "answered before the call returns";
        EXPECT_FALSE(record->image);
        EXPECT_FALSE(record->error);
        kit::testing::settleBackgroundWork();
        EXPECT_EQ(m_view->image(), picture);
        EXPECT_EQ(ZFRemoteImage::url(*m_view)->absoluteString(), url("/5x5.png").absoluteString());
    }
    EXPECT_FALSE(ZFRemoteImage::url(*kit::ImageView::make())) << "a view that never asked has no URL";
}

TEST_F(ZFRemoteImageTest, URLTextIsPercentEscapedBeforeLoading)
{
    auto record = std::make_shared<Completion>();
    // The server must receive the space as %20, and sscanf still reads 7 and 3 from the escaped
    // path.
    ZFRemoteImage::loadFromURLString(m_view, base() + "/7x3 a picture.png", recordInto(record));
    ASSERT_TRUE(kit::testing::runUntil([&] { return record->calls == 1; }));
    EXPECT_EQ(shown(*m_view), kit::Size(7, 3));
    ASSERT_FALSE(m_server.requests().empty());
    EXPECT_EQ(m_server.requests().back().path, "/7x3%20a%20picture.png");
}

TEST_F(ZFRemoteImageTest, AskingAgainForTheSameURLKeepsThePictureEvenWhenTheReloadFails)
{
    auto loaded = std::make_shared<Completion>();
    ZFRemoteImage::loadFromURL(m_view, url("/6x6.png"), recordInto(loaded));
    ASSERT_TRUE(kit::testing::runUntil([&] { return loaded->calls == 1; }));
    const auto picture = m_view->image();

    // Nothing cached any more, and the server now fails.
    kit::ImageManager::shared()->imageCache()->clearMemory();
    bool cleared = false;
    // Clearing the disk finishes asynchronously, so the test waits for its callback before
    // replacing the handler.
    kit::ImageManager::shared()->imageCache()->clearDisk([&] { cleared = true; });
    ASSERT_TRUE(kit::testing::runUntil([&] { return cleared; }));
    m_server.setHandler([](const ContentServer::Request&) {
        ContentServer::Response r;
        r.status = 500;
        return r;
    });

    auto again = std::make_shared<Completion>();
    // The same URL again, now answered with 500: the completion gets an error and no image, while
    // the view keeps the picture from the first load.
    ZFRemoteImage::loadFromURL(m_view, url("/6x6.png"), recordInto(again));
    ASSERT_TRUE(kit::testing::runUntil([&] { return again->calls == 1; }));
    EXPECT_FALSE(again->image);
    EXPECT_TRUE(again->error);
    EXPECT_EQ(m_view->image(), picture);
}

TEST_F(ZFRemoteImageTest, CachedPictureShowsAtOnceAndANewerOneReplacesItWithASecondCompletion)
{
    auto loaded = std::make_shared<Completion>();
    ZFRemoteImage::loadFromURL(m_view, url("/4x4.png"), recordInto(loaded));
    ASSERT_TRUE(kit::testing::runUntil([&] { return loaded->calls == 1; }));
    EXPECT_EQ(shown(*m_view), kit::Size(4, 4));

    // The server has a newer picture at the same address; it is held back
    // until the cached one has been shown.
    auto newer = std::make_shared<ContentServer::Gate>();
    // Serves a 9 by 9 PNG for every path, held until newer is opened.
    m_server.setHandler([newer](const ContentServer::Request&) {
        ContentServer::Response r;
        r.body = pngOf(9, 9);
        r.heldBy = newer;
        return r;
    });
    auto again = std::make_shared<Completion>();
    ZFRemoteImage::loadFromURL(m_view, url("/4x4.png"), recordInto(again));
    // The first call of this completion comes from the cache with the 4 by 4 picture; once the
    // gate opens, the same completion runs a second time with the 9 by 9 one.
    ASSERT_TRUE(kit::testing::runUntil([&] { return again->calls == 1; }));
    EXPECT_EQ(again->image->size(), kit::Size(4, 4));
    newer->open();
    ASSERT_TRUE(kit::testing::runUntil([&] { return again->calls == 2; }));
    EXPECT_EQ(again->image->size(), kit::Size(9, 9));
    EXPECT_EQ(shown(*m_view), kit::Size(9, 9));
}
