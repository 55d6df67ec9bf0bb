/*
 * Tests ZFDTLazyImageView against a local ContentServer that serves a 64 by 48 red PNG at
 * /picture.png and a 404 page elsewhere. SetUp points the app's info dictionary at that server
 * over plain HTTP and resets the shared ZFAPIManager; TearDown resets it again. load() builds a
 * view, attaches a SizeRecorder, sets the URL and starts loading, then returns the view so it
 * stays alive for the test.
 */
#include "app/feeds/ZFAPIManager.h"
#include "app/feeds/remoteimage/ZFDTLazyImageView.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "tests/support/TestSupport.h"
#include "tools/contentserver/ContentServer.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <filesystem>

using zorvane::ContentServer;

namespace {

// Delegate that appends each reported size, so a test can count reports across all views that
// share it.
struct SizeRecorder : kit::LazyImageViewDelegate {
    std::vector<kit::Size> sizes;
    void didChangeImageSize(kit::LazyImageView&, const kit::Size& size) override { sizes.push_back(size); }
};

class ZFDTLazyImageViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        m_server.setHandler([](const ContentServer::Request& request) -> std::optional<ContentServer::Response> {
            ContentServer::Response r;
            if (request.path != "/picture.png") {
                r.status = 404;
                r.body = "<html><body>Not here</body></html>";
                return r;
            }
            QImage image(64, 48, QImage::Format_ARGB32);
            image.fill(QColor(200, 30, 30));
            r.contentType = "image/png";
            r.body = kit::Image::fromQImage(image)->pngData();
            return r;
        });
        nlohmann::json settings = { { "ZFRootHostname", m_server.hostAndPort() }, { "ZFRootHostIsHTTPS", false } };
        kit::Bundle::setMainInfoDictionaryForTesting(kit::InfoDictionary(std::move(settings)));
        ZFAPIManager::resetSharedForTesting();
    }

    void TearDown() override { ZFAPIManager::resetSharedForTesting(); }

    std::shared_ptr<ZFDTLazyImageView> load(const std::string& path, const std::shared_ptr<SizeRecorder>& recorder)
    {
        auto view = ZFDTLazyImageView::make(kit::Rect(0, 0, 10, 10));
        view->setDelegate(recorder);
        view->setURL(kit::URL::parse("http://" + m_server.hostAndPort() + path));
        view->startLoadingIfNeeded();
        return view;
    }

    ContentServer m_server { std::filesystem::path() };
};

} // namespace

// The first view's picture comes from the server, the second one's from the
// access point's URL cache (answered on a global queue); both reach the
// renderer's callbacks and are reported on the main thread.
TEST_F(ZFDTLazyImageViewTest, LoadsThroughTheAccessPointAndItsImageCache)
{
    std::vector<const void*> announced;
    auto observer = kit::NotificationCenter::defaultCenter().addObserver(
        kit::LazyImageView::kWillStartDownloadNotification,
        [&](const kit::Notification& n) { announced.push_back(n.object); });

    auto recorder = std::make_shared<SizeRecorder>();
    auto first = load("/picture.png", recorder);
    ASSERT_TRUE(kit::testing::runUntil([&] { return recorder->sizes.size() == 1; }));
    // The renderer's own picture memory would answer a second view at once.
    kit::LazyImageView::clearImageCache();
    auto second = load("/picture.png", recorder);
    // Both views share recorder, so sizes counts reports in order: one after the first view, two
    // after the second.
    ASSERT_TRUE(kit::testing::runUntil([&] { return recorder->sizes.size() == 2; }));

    EXPECT_EQ(recorder->sizes[0], kit::Size(64, 48));
    EXPECT_EQ(recorder->sizes[1], kit::Size(64, 48));
    ASSERT_TRUE(first->image() && second->image());
    // One request for two loads: the second picture must come from the cache, not the server.
    EXPECT_EQ(m_server.requests().size(), 1u);
    // Each view posts the start notification with itself as object, the first before the second.
    EXPECT_EQ(announced, (std::vector<const void*> { first.get(), second.get() }));
}

// A transfer error goes to the failure callback: nothing is shown and no
// size is reported.
TEST_F(ZFDTLazyImageViewTest, ATransferErrorShowsNothing)
{
    auto recorder = std::make_shared<SizeRecorder>();
    // Stopped before loading, so the request fails at transfer time.
    m_server.stop();
    auto view = load("/picture.png", recorder);
    // The wait's result is ignored; the checks below run after background work has settled, so any
    // late callback has already happened.
    kit::testing::runUntil([&] { return !view->isLoading(); }, 5.0);
    kit::testing::settleBackgroundWork();
    EXPECT_FALSE(view->image());
    EXPECT_TRUE(recorder->sizes.empty());
}
