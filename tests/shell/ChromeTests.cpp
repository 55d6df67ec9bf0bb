// The screen base, the navigation stack with its peeking picture, the inset
// and title labels, delayed main-queue blocks and the drop-down item.

#include "ShellTestSupport.h"

#include "app/comics/ZFComicsViewController.h"
#include "app/screenbase/Blocks.h"
#include "app/screenbase/ZFDropDownItem.h"
#include "app/screenbase/ZFInsetLabel.h"
#include "app/screenbase/ZFNavigationController.h"
#include "app/screenbase/ZFTitleLabel.h"
#include "app/screenbase/ZFViewController.h"
#include "app/shell/ZFMenuViewController.h"
#include "kit/foundation/RunLoop.h"
#include "kit/platform/GuiSetup.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/SideMenuViewController.h"
#include "kit/ui/Snapshot.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/Window.h"
#include "tests/support/TestSupport.h"

#include <QImage>

#include <atomic>
#include <thread>

namespace {

// The box of the pixels darker than mid grey, in pixels.
QRect inkBox(const QImage& image)
{
    // An empty QRect united with another gives the other, so the box grows from empty to bound
    // every pixel with lightness under 128; an image with no dark pixels yields an empty box.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() < 128)
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

} // namespace

TEST_F(ShellTest, TheFirstScreenOfEachStackHasTheMenuButtonAndAPushedScreenOnlyABackButton)
{
    launch();
    // Each of the five stacks' root screens must carry exactly two left items: a fixed space
    // first, then the menu button.
    for (const auto& stack : { app().dashboardController(), app().newsController(), app().comicsController(),
                               app().shortsController(), app().aboutController() }) {
        auto root = stack->viewControllers().front();
        // Calling view() loads the root screen, so its navigation item is filled in before it is
        // read.
        root->view();
        const auto& items = root->navigationItem()->leftBarButtonItems();
        ASSERT_EQ(items.size(), 2u);
        EXPECT_TRUE(items[0]->isSpace());
        EXPECT_DOUBLE_EQ(items[0]->width(), -8);
        auto button = menuButton(*stack);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->currentTitle(), "\u283AMenu");
        EXPECT_GT(button->frame().width(), 0);
        EXPECT_TRUE(std::dynamic_pointer_cast<ZFTitleLabel>(root->navigationItem()->titleView()));
    }

    // A comics screen pushed onto the comics stack gets no left items; the bar shows its back
    // button instead.
    auto page = kit::ViewController::make<ZFComicsViewController>();
    app().switchToControllerForItem(ZFMenuItemComics, false);
    ASSERT_TRUE(app().comicsController()->pushViewController(page, true));
    settle();
    EXPECT_TRUE(page->navigationItem()->leftBarButtonItems().empty());
    EXPECT_TRUE(app().comicsController()->navigationBar()->backButtonView());
    // A screen on no stack gets no button either.
    auto loose = kit::ViewController::make<ZFComicsViewController>();
    loose->view();
    EXPECT_TRUE(loose->navigationItem()->leftBarButtonItems().empty());
}

TEST_F(ShellTest, TappingTheMenuButtonOpensTheSideMenu)
{
    launch();
    auto button = menuButton(*app().dashboardController());
    ASSERT_TRUE(button);
    ASSERT_TRUE(harness().tap(*button));
    // The menu counts as visible as soon as the button is tapped; once settled, the animation has
    // ended and the menu's slideshow timer exists.
    EXPECT_TRUE(app().sideMenuViewController()->isMenuVisible());
    settle();
    EXPECT_FALSE(app().sideMenuViewController()->isAnimating());
    EXPECT_TRUE(menu().slideshowTimer());
}

TEST_F(ShellTest, TheCreepPictureFadesOutWhenAScreenIsPushedAndBackInWhenItIsPopped)
{
    launch();
    app().switchToControllerForItem(ZFMenuItemComics, false);
    auto stack = app().comicsController();
    // The picture is read from the stack itself rather than from any screen on it, so the same
    // view is checked across the push and the pop.
    auto creep = stack->creepView();
    ASSERT_TRUE(creep && creep->image());
    settle();
    EXPECT_DOUBLE_EQ(creep->presentationAlpha(), 1.0);
    // Most of it lies above the stack, which must not clip it.
    EXPECT_EQ(creep->frame(),
              kit::Rect(5, 3 - creep->image()->size().height, creep->image()->size().width,
                        creep->image()->size().height));
    EXPECT_FALSE(stack->view()->clipsToBounds());

    // runDue fires work already due. After 0.15 s the alpha is partway, and after another 0.2 s it
    // is fully 0, so the fade-out ends within 0.35 s of settling.
    ASSERT_TRUE(stack->pushViewController(kit::ViewController::make<ZFComicsViewController>(), true));
    harness().runDue();
    settle(0.15);
    EXPECT_GT(creep->presentationAlpha(), 0.0);
    EXPECT_LT(creep->presentationAlpha(), 1.0);
    settle(0.2);
    EXPECT_DOUBLE_EQ(creep->presentationAlpha(), 0.0);

    // Popping back to the root reverses the fade; the one-second settle gives the fade-in time to
    // reach full alpha.
    stack->popViewController(true);
    harness().runDue();
    settle(0.15);
    EXPECT_GT(creep->presentationAlpha(), 0.0);
    EXPECT_LT(creep->presentationAlpha(), 1.0);
    settle(1.0);
    EXPECT_DOUBLE_EQ(creep->presentationAlpha(), 1.0);
}

// The figure peeks over the top edge of a root screen only when the menu
// has moved the screen aside; over the screen itself nothing of it shows.
TEST_F(ShellTest, TheCreepPictureShowsOnlyAboveTheScreensEdge)
{
    launch();
    settle();
    auto creep = app().dashboardController()->creepView();
    ASSERT_TRUE(creep);
    ASSERT_DOUBLE_EQ(creep->presentationAlpha(), 1.0);
    // Counts strongly orange pixels (hue 15 to 45, saturation and value over 150) in a rectangle
    // given in points, scaled to pixels and clipped to the image.
    const auto orange = [](const QImage& image, const QRectF& points, double scale) {
        int n = 0;
        const QRect pixels = QRectF(points.topLeft() * scale, points.size() * scale).toAlignedRect() & image.rect();
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.hsvHue() >= 15 && c.hsvHue() <= 45 && c.hsvSaturation() > 150 && c.value() > 150;
            }
        return n;
    };
    // The creep's bounds converted to window coordinates; nullptr names the window.
    const auto inWindow = [&] {
        const kit::Rect r = creep->convertRectTo(creep->bounds(), nullptr);
        return QRectF(r.x(), r.y(), r.width(), r.height());
    };
    QImage screen = harness().snapshot();
    // Snapshot pixels per window point, used to turn point rectangles into pixel rectangles.
    double scale = double(screen.width()) / harness().window()->bounds().width();
    // Intersecting with a large rectangle from the origin drops everything above the window's top
    // edge, leaving the strip that lies over the screen.
    const QRectF onScreen = inWindow() & QRectF(0, 0, 1e4, 1e4);
    ASSERT_FALSE(onScreen.isEmpty()) << "its lowest points lie over the screen";
    EXPECT_EQ(orange(screen, onScreen, scale), 0);
    // Not even a tinge of its edge: each pixel there is the bar's, as the bar
    // shows to the right of the picture in the same row.
    const QRect pixels = QRectF(onScreen.topLeft() * scale, onScreen.size() * scale).toAlignedRect() & screen.rect();
    int tinged = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        // The reference is sampled 20 points right of the strip in the same row, where only the
        // bar shows; any channel off by more than 6 counts as a tinged pixel.
        const QColor bar = screen.pixelColor(int((onScreen.right() + 20) * scale), y);
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            tinged += std::max({ std::abs(c.red() - bar.red()), std::abs(c.green() - bar.green()),
                                 std::abs(c.blue() - bar.blue()) })
                > 6;
        }
    }
    EXPECT_EQ(tinged, 0);

    // With the menu open the screen is moved aside, so the whole picture shows, and more than a
    // fifth of its pixel area must be orange.
    openMenu();
    screen = harness().snapshot();
    scale = double(screen.width()) / harness().window()->bounds().width();
    const QRectF peeking = inWindow();
    EXPECT_GT(orange(screen, peeking, scale), int(peeking.width() * peeking.height() * scale * scale / 5));
}

TEST_F(ShellTest, StacksRefuseToTurnOnlyWhileTheSpaceSceneRuns)
{
    launch();
    // A repeating no-op timer is enough to put the app in the space-scene state, in which stacks
    // refuse to rotate.
    app().setGalacticTimer(kit::Timer::make(0.01, true, [](kit::Timer&) {}));
    EXPECT_FALSE(app().comicsController()->shouldAutorotate());
    harness().rotate(kit::InterfaceOrientation::LandscapeLeft);
    // The refused turn leaves the status bar in portrait.
    EXPECT_EQ(harness().application()->statusBarOrientation(), kit::InterfaceOrientation::Portrait);

    app().setGalacticTimer(nullptr);
    EXPECT_TRUE(app().comicsController()->shouldAutorotate());
    harness().rotate(kit::InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(harness().application()->statusBarOrientation(), kit::InterfaceOrientation::LandscapeLeft);
    EXPECT_DOUBLE_EQ(harness().window()->bounds().width(), 568);
}

TEST(ZFInsetLabel, SizedToFitItLeavesItsInsetsAroundTheTextAndDrawsTheTextInsideThem)
{
    kit::platform::ensureGuiApplication();
    auto plain = ZFInsetLabel::make();
    auto inset = ZFInsetLabel::make();
    // Both labels get identical text, font and colours, so the only difference is the 6-point
    // insets given to the second.
    for (const auto& label : { plain, inset }) {
        label->setText("Inset");
        label->setFont(kit::Font::named("CreativeBlock BB", 20));
        label->setTextColor(kit::Color::black());
        label->setBackgroundColor(kit::Color::white());
    }
    inset->setEdgeInsets({ 6, 6, 6, 6 });
    plain->sizeToFit();
    inset->sizeToFit();
    // sizeToFit adds the left and right insets, and the top and bottom ones: 6 + 6 = 12 in each
    // direction.
    EXPECT_DOUBLE_EQ(inset->bounds().width(), plain->bounds().width() + 12);
    EXPECT_DOUBLE_EQ(inset->bounds().height(), plain->bounds().height() + 12);

    // Snapshots at scale 1 make pixels equal to points, so the ink boxes compare directly: the
    // text shifts by (6, 6) and keeps its size.
    const QRect plainInk = inkBox(kit::Snapshot::imageOfView(*plain, 1)->qimage());
    const QRect insetInk = inkBox(kit::Snapshot::imageOfView(*inset, 1)->qimage());
    ASSERT_FALSE(plainInk.isEmpty());
    EXPECT_EQ(insetInk.topLeft() - plainInk.topLeft(), QPoint(6, 6));
    EXPECT_EQ(insetInk.size(), plainInk.size());
}

TEST(ZFInsetLabel, APersistentBackgroundSurvivesLaterChangesAndCellHighlighting)
{
    auto cell = kit::TableViewCell::make(kit::TableViewCellStyle::Default, "Row");
    auto plain = ZFInsetLabel::make({ 0, 0, 100, 20 });
    auto kept = ZFInsetLabel::make({ 0, 20, 100, 20 });
    plain->setBackgroundColor(kit::Color::white());
    // A persistent background pins the label's colour, so the later setBackgroundColor to red
    // leaves it white.
    kept->setPersistentBackgroundColor(kit::Color::white());
    cell->contentView()->addSubview(plain);
    cell->contentView()->addSubview(kept);

    kept->setBackgroundColor(kit::Color::red());
    EXPECT_EQ(kept->backgroundColor(), kit::Color::white());
    // Highlighting changes the plain label's background but not the kept one's; after
    // unhighlighting, both the shown and the persistent colours are still white.
    cell->setHighlighted(true);
    EXPECT_NE(plain->backgroundColor(), kit::Color::white()); // the cell does clear its subviews
    EXPECT_EQ(kept->backgroundColor(), kit::Color::white());
    cell->setHighlighted(false);
    EXPECT_EQ(kept->backgroundColor(), kit::Color::white());
    EXPECT_EQ(kept->persistentBackgroundColor(), kit::Color::white());
}

TEST(ZFTitleLabel, IsTheCentredOrangeTitleOnAClearBackground)
{
    // The GUI application is ensured before the label and its font are built.
    kit::platform::ensureGuiApplication();
    auto label = ZFTitleLabel::make({ 0, 0, 180, 35 });
    EXPECT_EQ(label->backgroundColor(), kit::Color::clear());
    EXPECT_EQ(label->textColor(), kit::Color::rgb255(230, 138, 27));
    EXPECT_EQ(label->font(), kit::Font::named("CreativeBlock BB", 22));
    EXPECT_EQ(label->textAlignment(), kit::TextAlignment::Center);
    EXPECT_EQ(label->edgeInsets(), kit::EdgeInsets());
}

TEST(Blocks, RunOnTheMainQueueAfterTheDelayAndNeverInsideTheCall)
{
    // The virtual clock moves time only when told, so the delay boundaries are checked exactly.
    auto clock = kit::testing::useVirtualClock();
    int ran = 0;
    // Even a zero delay is queued: the block only runs once the main run loop is advanced.
    Blocks::performBlockOnMainThread([&] { ++ran; }, 0);
    EXPECT_EQ(ran, 0);
    kit::RunLoop::main().advance(0);
    EXPECT_EQ(ran, 1);

    Blocks::performBlockOnMainThread([&] { ++ran; }, 0.2);
    // 0.19 s falls short of the 0.2 s delay and the block has not run; the next 0.02 s passes it,
    // and the block runs during that advance.
    clock.advance(0.19);
    EXPECT_EQ(ran, 1);
    clock.advance(0.02);
    EXPECT_EQ(ran, 2);

    std::atomic<bool> onMain { false };
    // Although it is scheduled from another thread that has already joined, the block must run on
    // the main thread; runUntil drives the main loop until the third run, for up to 5 s.
    std::thread([&] {
        Blocks::performBlockOnMainThread(
            [&] {
                onMain = kit::RunLoop::isMainThread();
                ++ran;
            },
            0);
    }).join();
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return ran == 3; }, 5));
    EXPECT_TRUE(onMain);
}

TEST(ZFDropDownItem, LaysItsTextAfterThePaddingOrAfterASquareIcon)
{
    auto item = ZFDropDownItem::make({ 0, 0, 200, 30 });
    item->setText("Item");
    item->layoutIfNeeded();
    // Without an icon the text starts after the 5-point padding and takes the rest: 200 - 5 = 195
    // wide.
    EXPECT_EQ(item->textLabel()->frame(), kit::Rect(5, 0, 195, 30));
    EXPECT_EQ(item->bgView()->frame(), kit::Rect(0, 0, 200, 30));

    item->setIconImage(kit::Image::fromQImage(QImage(10, 10, QImage::Format_ARGB32)));
    // A square icon as tall as the item (30) follows the padding, so the text starts at 5 + 30 =
    // 35 and is 165 wide.
    EXPECT_EQ(item->iconImageView()->frame(), kit::Rect(5, 0, 30, 30));
    EXPECT_EQ(item->textLabel()->frame(), kit::Rect(35, 0, 165, 30));

    // At 40 high the icon becomes 40 square, so the text starts at 45 and is 300 - 45 = 255 wide.
    item->setFrame({ 0, 0, 300, 40 });
    item->layoutIfNeeded();
    EXPECT_EQ(item->bgView()->frame(), kit::Rect(0, 0, 300, 40));
    EXPECT_EQ(item->iconImageView()->frame(), kit::Rect(5, 0, 40, 40));
    EXPECT_EQ(item->textLabel()->frame(), kit::Rect(45, 0, 255, 40));

    item->setPaddingLeft(10);
    item->setIndex(7);
    // The copy carries the text, index, icon and padding, but its frame comes back empty.
    auto copy = item->copy();
    EXPECT_EQ(copy->frame(), kit::Rect());
    EXPECT_EQ(copy->text(), "Item");
    EXPECT_EQ(copy->textLabel()->text(), "Item");
    EXPECT_EQ(copy->index(), 7);
    EXPECT_EQ(copy->iconImage(), item->iconImage());
    EXPECT_DOUBLE_EQ(copy->paddingLeft(), 10);
}

TEST_F(ShellTest, TitlesKeepTheirRoomInTheBarAfterTurningAndLongTitlesGetAllTheFreeRoom)
{
    serveNoNotices();
    launch();
    // The news screen is first shown turned (chosen in the menu), then
    // turned back.
    harness().rotate(kit::InterfaceOrientation::LandscapeRight);
    settle();
    openMenu();
    menu().tableView()->layoutIfNeeded();
    // The tap on the news row switches the content to the news stack while the window is still
    // turned, so the title is first laid out in landscape.
    auto newsRow = menu().tableView()->cellForRowAtIndexPath({ 0, ZFMenuItemNews });
    ASSERT_TRUE(newsRow);
    ASSERT_TRUE(harness().tap(*newsRow));
    settle();
    harness().rotate(kit::InterfaceOrientation::Portrait);
    settle();

    auto stack = app().newsController();
    auto title = std::dynamic_pointer_cast<ZFTitleLabel>(stack->topViewController()->navigationItem()->titleView());
    ASSERT_TRUE(title);
    ASSERT_EQ(title->text(), "News");
    const kit::Rect frame = title->frame();
    // The frame must be at least as wide as the text needs, stay within the bar and be centred to
    // within half a point.
    EXPECT_GE(frame.width(), title->sizeThatFits({}).width);
    EXPECT_LE(frame.maxX(), stack->navigationBar()->bounds().width());
    // Centred on the bar, beside the menu button.
    EXPECT_NEAR(frame.midX(), stack->navigationBar()->bounds().width() / 2, 0.5);
    EXPECT_GT(frame.x(), menuButton(*stack)->frame().maxX());
    // And it is drawn: the title's orange shows in the bar.
    const QImage shot = harness().snapshot();
    const kit::Rect inWindow = title->convertRectTo(title->bounds(), nullptr);
    int orange = 0;
    // The loops scale the window frame by 2 into snapshot pixels; more than 40 orange pixels must
    // fall inside the title's frame.
    for (int y = int(inWindow.minY() * 2); y < int(inWindow.maxY() * 2); ++y)
        for (int x = int(inWindow.minX() * 2); x < int(inWindow.maxX() * 2); ++x) {
            const QColor c = shot.pixelColor(x, y);
            orange += c.red() > 200 && c.green() > 100 && c.green() < 170 && c.blue() < 80;
        }
    EXPECT_GT(orange, 40);

    // A long title pushed on a stack takes all the room beside the back button.
    auto page = kit::ViewController::make<kit::ViewController>();
    auto longTitle = ZFTitleLabel::make({ 0, 0, 100, 35 });
    longTitle->setText("Eleven words make a title that no narrow label could ever hold");
    page->navigationItem()->setTitleView(longTitle);
    stack->pushViewController(page, true);
    settle();
    auto bar = stack->navigationBar();
    ASSERT_TRUE(bar->backButtonView());
    // The long title runs from the back button's end plus the bar's item spacing to the bar's
    // width minus its edge margin, whatever its own 100-point starting width.
    EXPECT_EQ(longTitle->frame().x(), bar->backButtonView()->frame().maxX() + kit::NavigationBar::kItemSpacing);
    EXPECT_EQ(longTitle->frame().maxX(), bar->bounds().width() - kit::NavigationBar::kEdgeMargin);
}
