// What the feeds area tells a reader who asks for its debug messages
// (QT_LOGGING_RULES="zorvane.feeds.debug=true"): each fetch's start, its
// answer and what the merge did.

#include "app/feeds/ZFAPIManager.h"
#include "app/feeds/ZFFeedManager.h"
#include "app/model/ItemModel.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/FeedDate.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/store/Store.h"
#include "tests/support/TestSupport.h"
#include "tools/contentserver/ContentServer.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QMutex g_mutex;
QStringList g_lines;

// A message handler that keeps only debug messages of the zorvane.feeds category and ignores
// everything else. Qt may call a handler from any thread, so additions to the shared list are made
// under the lock.
void keep(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg || QLatin1String(context.category) != QLatin1String("zorvane.feeds"))
        return;
    QMutexLocker lock(&g_mutex);
    g_lines << message;
}

// Returns true when any kept line matches the regular expression. The pattern is compiled again on
// every call.
bool logged(const QString& pattern)
{
    QMutexLocker lock(&g_mutex);
    return !g_lines.filter(QRegularExpression(pattern)).isEmpty();
}

} // namespace

TEST(FeedLogging, EachFetchsStartAnswerAndMergeAreDebugMessagesOfTheFeedsArea)
{
    kit::testing::VirtualClockScope clock(kit::parseFeedDate("2026-12-25T00:00:00Z")->timeIntervalSince1970());
    zorvane::ContentServer server(zorvane::demoDataDir());
    ASSERT_TRUE(server.start());
    kit::Bundle::setMainForTesting(ZORVANE_RESOURCES_DIR,
                                   kit::InfoDictionary(nlohmann::json { { "ZFRootHostname", server.hostAndPort() },
                                                                        { "ZFRootHostIsHTTPS", false } }));
    ZFAPIManager::resetSharedForTesting();
    ZFFeedManager::setWatchedHostForTesting("no-such-host.invalid");
    ASSERT_TRUE(kit::store::Store::setupStoreAtPath(makeItemModel(), kit::testing::temporaryHome() / "log.sqlite"));
    int news = 0;
    auto observer = kit::NotificationCenter::defaultCenter().addObserver(kNewsDidReloadNotification,
                                                                         [&](auto&) { ++news; });
    QLoggingCategory::setFilterRules(QStringLiteral("zorvane.feeds.debug=true"));
    // The previous handler is kept so it can be put back once the fetch is done.
    const auto previous = qInstallMessageHandler(keep);

    ZFFeedManager::sharedManager()->getData();
    // Waits up to 20 s until both the news notification and the news merge line are seen, since
    // either one may come first.
    const bool merged = kit::testing::runUntil(
        [&] { return news >= 1 && logged("^merged \\d+ entries into NewsItem"); }, 20.0);
    // An empty task on the feed queue returns only after the work queued before it. This lets the
    // remaining merges log their lines before the handler is removed.
    ZFFeedManager::sharedManager()->feedQueue()->sync([] {});
    // The handler and the filter rules are restored before any check, so a failing expectation
    // leaves the process's logging as it was.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_TRUE(merged);

    const std::string host = server.hostAndPort();
    EXPECT_TRUE(logged("^fetching the news from http://" + QString::fromStdString(host) + "/mobile-xml-news.php$"));
    // This pattern has no $ anchor because the comics address may carry a since= query.
    EXPECT_TRUE(logged("^fetching the comics from http://" + QString::fromStdString(host) + "/mobile-xml-comics.php"));
    EXPECT_TRUE(logged("^the news fetch ended: 200 [1-9]\\d* bytes$"));
    // The store starts empty, so every news entry is new and none is updated.
    EXPECT_TRUE(logged("^merged \\d+ entries into NewsItem items: 0 updated, [1-9]\\d* new$"));
    EXPECT_TRUE(logged("^merged \\d+ entries into MediaItem items: \\d+ updated, \\d+ new$")) << "the snapshot's merge";
    ZFFeedManager::resetSharedForTesting();
    kit::store::Store::shutdownForTesting();
}
