/*
 * Tests an image view that loads lazily, against a local content server. Loading starts only once
 * the view joins a view tree, and the picture's size reaches the delegate on the main thread. A
 * repeated URL reuses a kept picture, and non-image bodies are told apart from failed fetches. A
 * subclass may also feed the download callbacks itself from a worker thread. The fixture clears
 * the shared image cache and starts the server before each test, and SizeRecorder collects every
 * size report and whether each one came on the main thread.
 */
#include "kit/attachments/LazyImageView.h"
#include "kit/foundation/DispatchQueue.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/platform/GuiSetup.h"
#include "tests/support/TestSupport.h"
#include "tools/contentserver/ContentServer.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using namespace kit;

namespace {

// Encodes a solid red w-by-h ARGB picture as PNG into memory and returns the bytes, so both the
// server and the subclass serve a picture whose size the tests know.
std::string pngOf(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

struct SizeRecorder : LazyImageViewDelegate {
    std::vector<Size> sizes;
    // Starts true and turns false for good on the first report made off the main thread, so one
    // check at the end covers every report.
    bool onMainThread { true };
    void didChangeImageSize(LazyImageView&, const Size& size) override
    {
        onMainThread = onMainThread && RunLoop::isMainThread();
        sizes.push_back(size);
    }
};

struct LazyImageFixture : ::testing::Test {
    void SetUp() override
    {
        platform::ensureGuiApplication();
        // Drops pictures kept by earlier tests, so the first load here really downloads and the
        // download-start count can be expected to be one.
        LazyImageView::clearImageCache();
        server.setHandler(
            [](const zorvane::ContentServer::Request& r) -> std::optional<zorvane::ContentServer::Response> {
                zorvane::ContentServer::Response response;
                if (r.path == "/pic.png") {
                    response.contentType = "image/png";
                    response.body = pngOf(64, 48);
                } else if (r.path == "/page.html") {
                    response.contentType = "text/html";
                    response.body = "<p>no picture</p>";
                } else {
                    response.fault = zorvane::ContentServer::Response::Fault::Reset;
                }
                return response;
            });
        ASSERT_TRUE(server.start());
    }
    // Dereferences the parse result directly, relying on the server's host and port forming a URL
    // that parses.
    URL at(const std::string& path) { return *URL::parse("http://" + server.hostAndPort() + path); }

    zorvane::ContentServer server;
};

} // namespace

TEST_F(LazyImageFixture, LoadsOnceInAViewTreeAndReportsTheSizeOnTheMainThread)
{
    auto delegate = std::make_shared<SizeRecorder>();
    auto view = LazyImageView::make(Rect(0, 0, 10, 10));
    view->setDelegate(delegate);
    view->setURL(at("/pic.png"));
    std::vector<const void*> started;
    auto observer = NotificationCenter::defaultCenter().addObserver(
        LazyImageView::kWillStartDownloadNotification, [&](const Notification& n) { started.push_back(n.object); });

    EXPECT_FALSE(view->isLoading()); // not in a view tree yet
    auto parent = View::make(Rect(0, 0, 100, 100));
    parent->addSubview(view);
    // The start notification is posted during addSubview itself, with the view as its object.
    EXPECT_EQ(started, std::vector<const void*> { view.get() });
    ASSERT_TRUE(kit::testing::runUntil([&] { return !delegate->sizes.empty(); }));
    EXPECT_EQ(delegate->sizes, std::vector<Size> { Size(64, 48) });
    EXPECT_TRUE(delegate->onMainThread);
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->size(), Size(64, 48));

    // A view made again for the same URL shows the kept picture without a
    // download, and still reports it, one turn later.
    auto again = LazyImageView::make(Rect(0, 0, 10, 10));
    again->setDelegate(delegate);
    again->setURL(at("/pic.png"));
    parent->addSubview(again);
    // Only the first view's download started, because the second view found the picture kept from
    // the first load.
    EXPECT_EQ(started.size(), 1u);
    // The cached picture's size is not reported during addSubview; it arrives on a later turn of
    // the run loop, which the wait below lets happen.
    EXPECT_EQ(delegate->sizes.size(), 1u);
    ASSERT_TRUE(kit::testing::runUntil([&] { return delegate->sizes.size() == 2; }));
    EXPECT_TRUE(again->image());
}

TEST_F(LazyImageFixture, NoPictureReportsZeroAndAFailureReportsNothing)
{
    auto delegate = std::make_shared<SizeRecorder>();
    auto parent = View::make(Rect(0, 0, 100, 100));
    auto page = LazyImageView::make();
    page->setDelegate(delegate);
    page->setURL(at("/page.html"));
    parent->addSubview(page);
    ASSERT_TRUE(kit::testing::runUntil([&] { return !delegate->sizes.empty(); }));
    // An HTML body decodes to no picture, and that is reported as an empty Size rather than left
    // unreported.
    EXPECT_EQ(delegate->sizes, std::vector<Size> { Size() });
    EXPECT_FALSE(page->image());

    auto broken = LazyImageView::make();
    broken->setDelegate(delegate);
    broken->setURL(at("/reset"));
    parent->addSubview(broken);
    ASSERT_TRUE(kit::testing::runUntil([&] { return !broken->isLoading(); }));
    // Waiting for isLoading to clear is not enough on its own; settling background work lets any
    // late report arrive before the count shows the failure added none.
    kit::testing::settleBackgroundWork();
    EXPECT_EQ(delegate->sizes.size(), 1u);
    EXPECT_FALSE(broken->image());
}

// A subclass that fetches by other means and feeds the callbacks from a
// worker thread, as the application's own image loading does.
class FedImageView : public LazyImageView {
public:
    static std::shared_ptr<FedImageView> make() { return create<FedImageView>(); }
    // Replaces the network fetch: posts the start notification and counts the call, then delivers
    // a nil response, the payload in two halves and the end of loading from a global queue.
    void loadImageAtURL(const URL&) override
    {
        postWillStartDownload();
        ++loads;
        // The worker keeps only a weak pointer, so it does not keep the view alive, and a view
        // gone before the block runs gets no callbacks.
        std::weak_ptr<FedImageView> weak = std::static_pointer_cast<FedImageView>(shared_from_this());
        DispatchQueue::global()->async([weak, bytes = payload] {
            if (auto self = weak.lock()) {
                self->didReceiveResponse(std::nullopt);
                // Splitting the bytes checks that data arriving in pieces is joined; for an odd
                // size the second half takes the extra byte, e.g. 101 bytes split as 50 and 51.
                self->didReceiveData(bytes.substr(0, bytes.size() / 2));
                self->didReceiveData(bytes.substr(bytes.size() / 2));
                self->didFinishLoading();
            }
        });
    }
    std::string payload;
    // Atomic so the count can be read from any thread without a data race.
    std::atomic<int> loads { 0 };
};

TEST_F(LazyImageFixture, ASubclassFeedsTheDownloadCallbacksFromAnyThread)
{
    auto delegate = std::make_shared<SizeRecorder>();
    auto view = FedImageView::make();
    view->payload = pngOf(30, 20);
    view->setDelegate(delegate);
    view->setURL(URL::parse("http://elsewhere.example/fed.png"));
    auto parent = View::make(Rect(0, 0, 100, 100));
    parent->addSubview(view);
    ASSERT_TRUE(kit::testing::runUntil([&] { return !delegate->sizes.empty(); }));
    EXPECT_EQ(delegate->sizes, std::vector<Size> { Size(30, 20) });
    EXPECT_TRUE(delegate->onMainThread);
    // The view joined the tree once, so exactly one fetch ran.
    EXPECT_EQ(view->loads.load(), 1);

    // A view whose URL changed while loading ignores the old answer.
    auto late = FedImageView::make();
    late->payload = pngOf(5, 5);
    late->setDelegate(delegate);
    late->setURL(URL::parse("http://elsewhere.example/first.png"));
    parent->addSubview(late);
    // The URL changes after the first fetch has started, so that fetch's answer must reach neither
    // the delegate nor the image.
    late->setURL(URL::parse("http://elsewhere.example/second.png"));
    kit::testing::settleBackgroundWork();
    // After the worker's callbacks have run, the count is still the one report left by the first
    // view.
    EXPECT_EQ(delegate->sizes.size(), 1u);
    EXPECT_FALSE(late->image());
}
