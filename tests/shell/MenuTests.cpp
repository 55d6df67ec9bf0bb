// The side menu: its slideshow, its rows in both orientations, taps and the
// lettering.

#include "ShellTestSupport.h"

#include "app/screenbase/ZFNavigationController.h"
#include "app/shell/ZFMenuItemTableViewCell.h"
#include "app/shell/ZFMenuViewController.h"
#include "kit/foundation/Random.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/TextDrawing.h"
#include "kit/supportdesk/SupportDeskClient.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/SideMenuViewController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"

#include <QImage>

#include <atomic>

namespace {

std::vector<std::shared_ptr<kit::ImageView>> slides(ZFMenuViewController& menu)
{
    std::vector<std::shared_ptr<kit::ImageView>> out;
    for (const auto& v : menu.slideshowView()->subviews())
        out.push_back(std::dynamic_pointer_cast<kit::ImageView>(v));
    return out;
}

bool shows(const kit::ImageView& slide, int number)
{
    auto expected = kit::Image::named("slideshow_" + std::to_string(number) + ".png");
    return slide.image() && expected && slide.image()->qimage() == expected->qimage();
}

// The test server as the support desk, whose unread count is `unread`.
auto unreadCountAnswer(const std::atomic<int>& unread)
{
    return [&unread](const zorvane::ContentServer::Request& r) -> std::optional<zorvane::ContentServer::Response> {
        if (r.path != "/api/v1/unread-count")
            return std::nullopt;
        zorvane::ContentServer::Response answer;
        answer.contentType = "application/json";
        answer.body = "{\"unread\": " + std::to_string(unread.load()) + "}";
        return answer;
    };
}

// The settings that point the support desk at `host`.
nlohmann::json supportDeskSettings(const char* host)
{
    return { { "SupportDeskHost", host }, { "SupportDeskAppKey", "key" }, { "SupportDeskAppSecret", "secret" } };
}

kit::AffineTransform slideTransform(double s, double dx, double dy)
{
    return kit::AffineTransform::makeScale(s, s).concat(kit::AffineTransform::makeTranslation(dx, dy));
}

std::shared_ptr<ZFMenuItemTableViewCell> row(ZFMenuViewController& menu, long section, long r)
{
    menu.tableView()->layoutIfNeeded();
    return std::dynamic_pointer_cast<ZFMenuItemTableViewCell>(menu.tableView()->cellForRowAtIndexPath({ section, r }));
}

} // namespace

TEST_F(ShellTest, OpeningTheMenuShowsARandomSlideAtOnceAndLaysTheNextOverItEveryEightSeconds)
{
    launch();
    kit::setRandomSourceForTesting([] { return 2u; }); // slide 3 first, so slide 4 shows
    openMenu();
    ASSERT_TRUE(app().sideMenuViewController()->isMenuVisible());
    auto first = slides(menu());
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(shows(*first[0], 4));
    EXPECT_DOUBLE_EQ(first[0]->presentationAlpha(), 1.0);
    EXPECT_EQ(menu().currentSlide(), 4);

    settle(7.0); // 8 s after the first step
    auto both = slides(menu());
    ASSERT_EQ(both.size(), 2u);
    EXPECT_TRUE(shows(*both[1], 5));
    EXPECT_LT(both[1]->presentationAlpha(), 0.05);
    settle(4.0); // the new one has faded in, the first is fading out
    EXPECT_NEAR(both[1]->presentationAlpha(), 1.0, 1e-6);
    EXPECT_LT(both[0]->presentationAlpha(), 1.0);

    // Each slide lives 16 seconds; never more than three at a time.
    for (int i = 0; i < 40; ++i) {
        settle(1.0);
        EXPECT_LE(menu().slideshowView()->subviews().size(), 3u);
    }
    EXPECT_EQ(first[0]->superview(), nullptr);
}

TEST_F(ShellTest, EachSlideStepDriftsAndScalesByTheSlideBeforeIt)
{
    launch();
    menu().view();
    struct Case {
        long current, next;
        double dx, scale;
    };
    const Case cases[] = { { 3, 4, 50, 0.8 }, { 4, 5, -50, 1.2 }, { 6, 7, 50, 1.2 }, { 9, 1, -50, 0.8 } };
    auto timer = kit::Timer::make(8.0, true, [](kit::Timer&) {});
    for (const auto& c : cases) {
        menu().stopAnimation();
        menu().setCurrentSlide(c.current);
        menu().swapSlides(*timer);
        auto all = slides(menu());
        ASSERT_EQ(all.size(), 1u);
        const auto& slide = all[0];
        EXPECT_EQ(menu().currentSlide(), c.next);
        EXPECT_TRUE(shows(*slide, int(c.next))) << c.current;
        EXPECT_TRUE(slide->presentationTransform().approximatelyEquals(slideTransform(c.scale, c.dx, 50))) << c.current;
        settle(16.0 - 1e-6);
        EXPECT_TRUE(slide->presentationTransform().approximatelyEquals(slideTransform(c.scale, -c.dx, -50), 1e-3))
            << c.current;
        settle(1e-3);
        EXPECT_EQ(slide->superview(), nullptr) << c.current;
    }
}

TEST_F(ShellTest, ClosingTheMenuRemovesEverySlideAndReopeningStartsAfresh)
{
    launch();
    kit::setRandomSourceForTesting([] { return 7u; }); // slide 8 first, so slide 9 shows
    openMenu();
    settle(8.0);
    ASSERT_EQ(slides(menu()).size(), 2u);
    // A start while running keeps the sequence.
    menu().startAnimation();
    EXPECT_EQ(menu().currentSlide(), 1);
    EXPECT_EQ(slides(menu()).size(), 2u);

    // A tap on the shrunken content closes the menu.
    harness().tap({ 300, 300 });
    settle();
    EXPECT_FALSE(app().sideMenuViewController()->isMenuVisible());
    EXPECT_EQ(menu().slideshowTimer(), nullptr);
    EXPECT_TRUE(slides(menu()).empty());
    menu().stopAnimation(); // stopping a stopped slideshow is harmless
    EXPECT_TRUE(slides(menu()).empty());

    kit::setRandomSourceForTesting([] { return 0u; }); // slide 1 first, so slide 2 shows
    openMenu();
    auto fresh = slides(menu());
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_TRUE(shows(*fresh[0], 2));
    EXPECT_DOUBLE_EQ(fresh[0]->presentationAlpha(), 1.0);
}

TEST_F(ShellTest, TheTableIsLaidOutForEachOrientationAndScrolledToTheTop)
{
    launch();
    openMenu();
    auto table = menu().tableView();
    double h = menu().view()->bounds().height();
    EXPECT_EQ(table->frame(), kit::Rect(10, (h - 390) / 2, menu().view()->bounds().width() - 20, 430));
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({ 0, 3 }).height(), 62);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({ 1, 0 }).height(), 120);

    table->setContentOffset({ 0, 40 }, false);
    harness().rotate(kit::InterfaceOrientation::LandscapeLeft);
    settle();
    h = menu().view()->bounds().height();
    EXPECT_DOUBLE_EQ(h, 320);
    EXPECT_EQ(table->frame(), kit::Rect(10, (h - 292.5) / 2, menu().view()->bounds().width() - 20, 322.5));
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({ 0, 0 }).height(), 46.5);
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({ 1, 0 }).height(), 90);
    EXPECT_EQ(table->contentOffset(), kit::Point(0, 0));
}

TEST_F(ShellTest, TappingAnItemRowSwitchesTheContentAndClosesTheMenuWhileSettingsLeavesItOpen)
{
    launch();
    openMenu();
    auto settingsRow = row(menu(), 1, 0);
    ASSERT_TRUE(settingsRow);
    ASSERT_TRUE(harness().tap(*settingsRow));
    settle();
    EXPECT_TRUE(app().sideMenuViewController()->isMenuVisible());
    // The settings screen covers the menu until it is dismissed.
    ASSERT_TRUE(app().sideMenuViewController()->presentedViewController());
    app().sideMenuViewController()->dismissViewController(false);
    settle();

    auto news = row(menu(), 0, ZFMenuItemNews);
    ASSERT_TRUE(news);
    EXPECT_EQ(news->text(), "News");
    ASSERT_TRUE(harness().tap(*news));
    settle();
    EXPECT_EQ(app().sideMenuViewController()->contentViewController(), app().newsController());
    EXPECT_FALSE(app().sideMenuViewController()->isMenuVisible());
    EXPECT_EQ(menu().slideshowTimer(), nullptr);
    EXPECT_FALSE(menu().tableView()->indexPathForSelectedRow().has_value());
}

TEST_F(ShellTest, TouchingARowDimsItUntilTheTouchEnds)
{
    launch();
    openMenu();
    auto comics = row(menu(), 0, ZFMenuItemComics);
    ASSERT_TRUE(comics);
    const kit::Point p = comics->convertRectTo(comics->bounds(), nullptr).center();
    harness().window()->mousePressed(p);
    EXPECT_DOUBLE_EQ(comics->alpha(), ZFMenuItemTableViewCell::kTouchedAlpha);
    harness().window()->mouseCancelled();
    EXPECT_DOUBLE_EQ(comics->alpha(), 1.0);
}

TEST_F(ShellTest, TheAboutRowCarriesTheUnreadMarkerWhileTheSupportDeskHasUnreadReplies)
{
    std::atomic<int> unread { 0 };
    server().setHandler(unreadCountAnswer(unread));
    launch(nullptr, supportDeskSettings(kServerHost));
    openMenu();
    EXPECT_EQ(row(menu(), 0, ZFMenuItemAbout)->text(), "About/Help");

    unread = 3;
    kit::SupportDeskClient::shared()->refreshUnreadCount();
    ASSERT_TRUE(harness().runUntil([] { return kit::SupportDeskClient::shared()->unreadCount() == 3; }, 30));
    menu().reloadMenu();
    EXPECT_EQ(row(menu(), 0, ZFMenuItemAbout)->text(), "About/Help \U0001F195");
}

// The marker is a colour emoji, drawn after the menu's titles have been
// drawn scaled and outlined during its opening: it must show, in colour,
// where the About row's title ends.
TEST_F(ShellTest, TheOpenMenuShowsTheUnreadMarkerInColourAfterTheAboutTitle)
{
    std::atomic<int> unread { 0 };
    server().setHandler(unreadCountAnswer(unread));
    launch(nullptr, supportDeskSettings(kServerHost));
    kit::setRandomSourceForTesting([] { return 4u; }); // the same slide at every opening
    openMenu();
    const QImage without = harness().snapshot();
    app().sideMenuViewController()->hideMenuViewController(true);
    settle();

    unread = 2;
    kit::SupportDeskClient::shared()->refreshUnreadCount();
    ASSERT_TRUE(harness().runUntil([] { return kit::SupportDeskClient::shared()->unreadCount() == 2; }, 30));
    openMenu();
    const QImage with = harness().snapshot();
    ASSERT_TRUE(harness().snapshotPNG(artifactPath("menu-open-unread.png")));
    auto about = row(menu(), 0, ZFMenuItemAbout);
    ASSERT_EQ(about->text(), "About/Help \U0001F195");

    // Where the marker goes: after the title, in the row's own font.
    const kit::TextStyle style { .font = about->font() };
    const double title = kit::TextDrawing::measure(kit::AttributedString(" About/Help "), style, 0).width;
    const kit::Rect cell = about->convertRectTo(about->bounds(), nullptr);
    const double scale = double(with.width()) / harness().window()->bounds().width();
    const auto colourful = [&](const QImage& image) {
        int n = 0;
        for (int y = int(cell.minY() * scale); y < int(cell.maxY() * scale); ++y)
            for (int x = int((cell.minX() + 6 + title) * scale); x < int((cell.minX() + 6 + title + 40) * scale); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.hsvSaturation() > 50 && c.value() > 150 && c.hsvHue() >= 185 && c.hsvHue() <= 215;
            }
        return n;
    };
    EXPECT_GT(colourful(with) - colourful(without), int(20 * 20 * scale * scale / 4));
}

// The picture a person looks at: the menu open over its slideshow, with the
// shrunken dashboard at the right.
TEST_F(ShellTest, TheOpenMenuIsDrawnOverTheSlideshowWithItsLettering)
{
    launch();
    kit::setRandomSourceForTesting([] { return 0u; });
    const QImage closed = harness().snapshot();
    openMenu();
    const QImage open = harness().snapshot();
    ASSERT_TRUE(harness().snapshotPNG(artifactPath("menu-open.png")));
    ASSERT_FALSE(open.isNull());
    EXPECT_NE(open, closed);

    // The lettering is white with a dark outline: both show where a row is.
    auto cell = row(menu(), 0, ZFMenuItemDashboard);
    const kit::Rect r = cell->convertRectTo(cell->bounds(), nullptr);
    const double scale = double(open.width()) / harness().window()->bounds().width();
    int white = 0, dark = 0;
    for (int y = int(r.minY() * scale); y < int(r.maxY() * scale); ++y)
        for (int x = int(r.minX() * scale); x < int(std::min(r.maxX(), 200.0) * scale); ++x) {
            const QColor c = open.pixelColor(x, y);
            if (c.lightness() > 245)
                ++white;
            if (c.lightness() < 90)
                ++dark;
        }
    EXPECT_GT(white, 50);
    EXPECT_GT(dark, 50);
}
