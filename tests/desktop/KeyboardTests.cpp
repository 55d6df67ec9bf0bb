// The application used with the keyboard alone, through the desktop window:
// the menu key, arrows over the menu and every list, Enter, Tab and Escape.

#include "ShellTestSupport.h"

#include "app/comics/ZFComicsViewController.h"
#include "app/comics/ZFPhotoBrowser.h"
#include "app/dashboard/ZFDashboardViewController.h"
#include "app/model/NewsItem.h"
#include "app/news/ZFNewsDetailViewController.h"
#include "app/news/ZFNewsViewController.h"
#include "app/screenbase/ZFNavigationController.h"
#include "app/screenbase/ZFVulgarMode.h"
#include "app/settings/ZFSettingsViewController.h"
#include "app/shell/ZFMenuViewController.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/platform/WindowPresenter.h"
#include "kit/store/FetchedResultsController.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/SideMenuViewController.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"

#include <QApplication>
#include <QKeyEvent>

#include <memory>

namespace {

class KeyboardTest : public ShellTest {
protected:
    void start()
    {
        serveNoNotices();
        launch();
        presenter = std::make_unique<kit::platform::WindowPresenter>(harness().window());
        const kit::Size points = harness().window()->bounds().size;
        presenter->resize(int(points.width), int(points.height));
        presenter->show();
        settle();
    }
    void TearDown() override
    {
        presenter.reset();
        ShellTest::TearDown();
    }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(presenter.get(), &press);
        harness().runDue();
    }
    // A key, then the animation it starts.
    void keyAndSettle(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        key(k, modifiers);
        settle();
    }

    kit::SideMenuViewController& container() { return *app().sideMenuViewController(); }
    std::shared_ptr<kit::ViewController> content() { return container().contentViewController(); }
    kit::TableView& menuTable() { return *menu().tableView(); }
    std::shared_ptr<kit::View> focus() { return harness().window()->keyFocus(); }

    // Opens the menu with its key and picks the row with arrows from the top.
    void pickFromMenu(kit::IndexPath row)
    {
        keyAndSettle(Qt::Key_F10);
        ASSERT_TRUE(container().isMenuVisible());
        // Up as far as it goes marks the first row, wherever the mark was.
        for (int i = 0; i < 7; ++i)
            key(Qt::Key_Up);
        ASSERT_EQ(menuTable().keySelection(), kit::IndexPath(0, 0));
        const long steps = row.section() == 0 ? row.row() : 5;
        for (long i = 0; i < steps; ++i)
            key(Qt::Key_Down);
        ASSERT_EQ(menuTable().keySelection(), row);
        keyAndSettle(Qt::Key_Return);
    }

    std::unique_ptr<kit::platform::WindowPresenter> presenter;
};

// A ring marks the key selection of a list: shown, in the list, around the
// item.
bool ringAround(kit::ScrollView& list, const kit::Rect& item)
{
    for (const auto& v : list.subviews()) {
        if (v->borderWidth() > 0 && !v->isHidden() && !v->isUserInteractionEnabled() && item.contains(v->frame()))
            return v->frame().width() > item.width() - 8 && v->frame().height() > item.height() - 8;
    }
    return false;
}

} // namespace

TEST_F(KeyboardTest, TheMenuKeyOpensTheMenuWhoseRowsTheArrowsAndEnterPickWhileTheScreenBehindStays)
{
    start();
    auto board = std::dynamic_pointer_cast<ZFDashboardViewController>(
        app().dashboardController()->viewControllers().front());
    ASSERT_TRUE(board);
    const double boardOffset = board->tableView()->contentOffset().y;

    keyAndSettle(Qt::Key_F10);
    ASSERT_TRUE(container().isMenuVisible());
    // The arrows move a marked row of the menu, not the screen hidden behind.
    key(Qt::Key_Down);
    EXPECT_EQ(menuTable().keySelection(), kit::IndexPath(0, 0));
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Up);
    settle();
    ASSERT_EQ(menuTable().keySelection(), kit::IndexPath(0, 1));
    EXPECT_TRUE(ringAround(menuTable(), menuTable().rectForRowAtIndexPath({ 0, 1 })));
    for (int k : { Qt::Key_PageDown, Qt::Key_End, Qt::Key_Down, Qt::Key_Space })
        keyAndSettle(k);
    EXPECT_EQ(board->tableView()->contentOffset().y, boardOffset);
    EXPECT_TRUE(container().isMenuVisible());
    EXPECT_EQ(menuTable().keySelection(), kit::IndexPath(0, 2));

    // Enter picks the marked row: the news.
    key(Qt::Key_Up);
    keyAndSettle(Qt::Key_Enter);
    EXPECT_FALSE(container().isMenuVisible());
    EXPECT_EQ(content(), app().newsController());

    // The menu key opens and closes; Escape closes too.
    keyAndSettle(Qt::Key_F10);
    EXPECT_TRUE(container().isMenuVisible());
    keyAndSettle(Qt::Key_F10);
    EXPECT_FALSE(container().isMenuVisible());
    keyAndSettle(Qt::Key_Menu);
    EXPECT_TRUE(container().isMenuVisible());
    keyAndSettle(Qt::Key_Escape);
    EXPECT_FALSE(container().isMenuVisible());

    // Tab reaches the screen's menu button; Enter presses it.
    keyAndSettle(Qt::Key_Tab);
    ASSERT_TRUE(focus());
    EXPECT_EQ(focus(), std::static_pointer_cast<kit::View>(menuButton(*app().newsController())));
    keyAndSettle(Qt::Key_Return);
    EXPECT_TRUE(container().isMenuVisible());
}

TEST_F(KeyboardTest, ArrowsAndEnterOpenANewsPostAndEscapeComesBack)
{
    start();
    pickFromMenu({ 0, 1 });
    ASSERT_EQ(content(), app().newsController());
    auto list = std::dynamic_pointer_cast<ZFNewsViewController>(app().newsController()->topViewController());
    ASSERT_TRUE(list);
    auto& table = *list->tableView();
    auto rows = [&] {
        long n = 0;
        for (long section = 0; section < table.numberOfSections(); ++section)
            n += table.numberOfRowsInSection(section);
        return n;
    };
    ASSERT_TRUE(harness().runUntil([&] { return rows() > 10; }, 30));

    // Tab goes from the bar's button to the list, which marks its first row.
    keyAndSettle(Qt::Key_Tab);
    keyAndSettle(Qt::Key_Tab);
    EXPECT_EQ(focus().get(), &table);
    EXPECT_EQ(table.keySelection(), kit::IndexPath(0, 0));
    keyAndSettle(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focus(), std::static_pointer_cast<kit::View>(menuButton(*app().newsController())));
    EXPECT_FALSE(table.keySelection());

    // Down marks rows further and further down; the marked one stays in view.
    for (int i = 0; i < 8; ++i)
        key(Qt::Key_Down);
    settle();
    ASSERT_TRUE(table.keySelection());
    const kit::IndexPath marked = *table.keySelection();
    const kit::Rect row = table.rectForRowAtIndexPath(marked);
    EXPECT_TRUE(table.bounds().contains(row)) << "the marked row is scrolled into view";
    EXPECT_TRUE(ringAround(table, row));

    keyAndSettle(Qt::Key_Return);
    auto page = std::dynamic_pointer_cast<ZFNewsDetailViewController>(app().newsController()->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(static_cast<kit::store::ManagedObject*>(page->newsItem().get()),
              list->fetchedResultsController()
                  ->objectAtIndexPath(kit::store::IndexPath { size_t(marked.section()), size_t(marked.row()) })
                  .get());
    keyAndSettle(Qt::Key_Escape);
    EXPECT_EQ(app().newsController()->topViewController(), list);
    // Back on the list, the mark is where it was, and a click takes it away.
    EXPECT_EQ(table.keySelection(), marked);
    const kit::Point inRow = table.convertPointTo(table.rectForRowAtIndexPath(marked).center(), nullptr);
    harness().window()->mousePressed(inRow);
    harness().window()->mouseCancelled();
    EXPECT_FALSE(table.keySelection());
}

TEST_F(KeyboardTest, ArrowsMoveThroughTheComicGridByLineAndItemAndEnterOpensTheViewer)
{
    start();
    pickFromMenu({ 0, 2 });
    ASSERT_EQ(content(), app().comicsController());
    auto grid = std::dynamic_pointer_cast<ZFComicsViewController>(app().comicsController()->topViewController());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(harness().runUntil([&] { return grid->numberOfComics() > 10 && grid->collectionView(); }, 30));
    auto& cells = *grid->collectionView();
    settle();

    key(Qt::Key_Down);
    ASSERT_EQ(cells.keySelection(), kit::IndexPath(0, 0));
    auto frameOf = [&](const kit::IndexPath& p) { return cells.layoutAttributesForItemAtIndexPath(p)->frame; };
    // Right: the next comic on the same line; Down: the one beneath; Left
    // and Up back again.
    key(Qt::Key_Right);
    ASSERT_EQ(cells.keySelection(), kit::IndexPath(0, 1));
    EXPECT_DOUBLE_EQ(frameOf({ 0, 1 }).y(), frameOf({ 0, 0 }).y());
    key(Qt::Key_Down);
    ASSERT_TRUE(cells.keySelection());
    const kit::Rect below = frameOf(*cells.keySelection());
    EXPECT_GE(below.y(), frameOf({ 0, 1 }).maxY() - 1);
    EXPECT_LT(std::abs(below.midX() - frameOf({ 0, 1 }).midX()), below.width());
    key(Qt::Key_Up);
    EXPECT_EQ(cells.keySelection(), kit::IndexPath(0, 1));
    key(Qt::Key_Left);
    EXPECT_EQ(cells.keySelection(), kit::IndexPath(0, 0));
    key(Qt::Key_Left);
    EXPECT_EQ(cells.keySelection(), kit::IndexPath(0, 0)) << "at the first comic the mark stays";
    settle();
    EXPECT_TRUE(ringAround(cells, frameOf({ 0, 0 })));

    keyAndSettle(Qt::Key_Return);
    auto viewer = std::dynamic_pointer_cast<ZFPhotoBrowser>(app().comicsController()->topViewController());
    ASSERT_TRUE(viewer);
    // The viewer's arrows still turn comics.
    const size_t page = viewer->currentIndex();
    keyAndSettle(Qt::Key_Left);
    EXPECT_EQ(viewer->currentIndex(), page - 1);
}

TEST_F(KeyboardTest, SettingsRowsAreMarkedByArrowsEnterWorksTheirSwitchAndTabReachesDone)
{
    start();
    pickFromMenu({ 1, 0 });
    auto stack = std::dynamic_pointer_cast<kit::NavigationController>(container().presentedViewController());
    ASSERT_TRUE(stack);
    auto settings = std::dynamic_pointer_cast<ZFSettingsViewController>(stack->topViewController());
    ASSERT_TRUE(settings);
    auto& table = *settings->tableView();
    ASSERT_FALSE(ZFVulgarMode::vulgarityActive());

    // Seizure Mode, Overly Dramatic Random Comic, Senseless Vulgarity.
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Down);
    ASSERT_EQ(table.keySelection(), kit::IndexPath(1, 1));
    keyAndSettle(Qt::Key_Return);
    EXPECT_TRUE(ZFVulgarMode::vulgarityActive());
    auto toggle = std::dynamic_pointer_cast<kit::Switch>(table.cellForRowAtIndexPath({ 1, 1 })->accessoryView());
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->isOn());

    // Tab: Done, then the list; Enter on Done closes the screen.
    keyAndSettle(Qt::Key_Tab);
    ASSERT_TRUE(focus());
    EXPECT_TRUE(focus()->isDescendantOf(stack->navigationBar().get()));
    keyAndSettle(Qt::Key_Return);
    EXPECT_FALSE(container().presentedViewController());
}
