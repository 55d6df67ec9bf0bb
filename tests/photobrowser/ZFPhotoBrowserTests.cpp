/*
 * Checks ZFPhotoBrowser, the comics viewer, inside the app shell set up by ShellTest. FakeComics
 * answers both the general photo questions and the viewer's own favourite and dismiss questions,
 * recording each call. The fixture builds the viewer the way its setup code describes, pointed at
 * the first three demo comic pictures on the shell's content server, and show() pushes it onto the
 * side menu's navigation stack. The tests cover the bar buttons and ring colours, favourite
 * toggling, Done, a delegate that answers only the general questions, and snapshots of a comic
 * fitted and zoomed.
 */
#include "ShellTestSupport.h"

#include "app/comics/ZFPhotoBrowser.h"
#include "app/screenbase/ZFNavigationController.h"
#include "app/screenbase/ZFTitleLabel.h"
#include "kit/photos/Photo.h"
#include "kit/photos/PhotoBrowserToolbar.h"
#include "kit/photos/PhotoPageView.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/ui/CircularProgressView.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/SideMenuViewController.h"

#include <filesystem>
#include <set>

namespace {

// Stands in for the comics screen: a list of comic pictures, some of them
// favourites, and a record of what the viewer told it.
class FakeComics : public ZFPhotoBrowserDelegate {
public:
    // The page count is the number of URLs; photoAtIndex uses at(), so an index past the end
    // throws.
    size_t numberOfPhotosInPhotoBrowser(kit::PhotoBrowser&) override { return urls.size(); }
    std::shared_ptr<kit::Photo> photoAtIndex(kit::PhotoBrowser&, size_t index) override
    {
        return kit::Photo::withURL(kit::URL::parse(urls.at(index)), "Comic " + std::to_string(index));
    }
    std::optional<std::string> titleForPhotoAtIndex(kit::PhotoBrowser&, size_t index) override
    {
        return "Comic " + std::to_string(index);
    }
    void didDisplayPhotoAtIndex(kit::PhotoBrowser&, size_t index) override { displayed.push_back(index); }
    void dismissPhotoBrowser(ZFPhotoBrowser& browser) override { dismissed.push_back(&browser); }
    void tappedFavoriteButtonForPhotoAtIndex(size_t index) override
    {
        tapped.push_back(index);
        // Toggles the favourite: erase returns 0 when the index was not a favourite, and then it
        // is added.
        if (!favorites.erase(index))
            favorites.insert(index);
    }
    bool isPhotoFavoritedAtIndex(size_t index) override { return favorites.count(index) > 0; }

    std::vector<std::string> urls;
    std::set<size_t> favorites;
    std::vector<size_t> displayed;
    std::vector<ZFPhotoBrowser*> dismissed;
    std::vector<size_t> tapped;
};

// A delegate that answers only the browser's own questions.
class PlainSource : public kit::PhotoBrowserDelegate {
public:
    // Two pages without URLs; it implements only the general photo delegate, not the viewer's.
    size_t numberOfPhotosInPhotoBrowser(kit::PhotoBrowser&) override { return 2; }
    std::shared_ptr<kit::Photo> photoAtIndex(kit::PhotoBrowser&, size_t) override
    {
        return kit::Photo::withURL(std::nullopt);
    }
};

class ZFPhotoBrowserTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The app is launched and settled before the content server's address is read below.
        launch();
        settle();
        // The demo comic pictures, as the content server serves them.
        std::vector<std::string> names;
        // The directory order is unspecified, so the names are sorted to pick the same three
        // pictures every run; fewer than three stops the fixture.
        for (const auto& entry : std::filesystem::directory_iterator(zorvane::demoDataDir() / "images" / "comics"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        ASSERT_GE(names.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            comics->urls.push_back("http://" + server().hostAndPort() + "/images/comics/" + names[i]);
        // Made as the comics screen makes its viewer.
        browser = ZFPhotoBrowser::withDelegate(comics);
        browser->setBackgroundColor(kit::Color::white());
        browser->setZoomPhotosToFill(false);
        browser->setDisplayNavArrows(true);
        browser->navigationItem()->setTitleView(ZFTitleLabel::make({ 0, 0, 220, 35 }));
    }

    void show(size_t page)
    {
        browser->setCurrentPhotoIndex(page);
        // Onto the stack on screen, as the comics screen does.
        auto stack = std::dynamic_pointer_cast<kit::NavigationController>(
            app().sideMenuViewController()->contentViewController());
        ASSERT_TRUE(stack);
        ASSERT_TRUE(stack->pushViewController(browser, false));
        settle(0.1);
    }

    bool showsImage(const char* name)
    {
        // Compares the heart's normal-state picture pixel by pixel with the named image; a missing
        // image on either side counts as no match.
        auto shown = browser->favoriteButton()->imageForState(kit::ControlStates::Normal);
        auto expected = kit::Image::named(name);
        return shown && expected && shown->qimage() == expected->qimage();
    }

    std::shared_ptr<FakeComics> comics { std::make_shared<FakeComics>() };
    std::shared_ptr<ZFPhotoBrowser> browser;
};

TEST_F(ZFPhotoBrowserTest, ViewerHasDoneRandomAndFavouriteButtonsAndAnOrangeLoadingRing)
{
    show(0);
    EXPECT_EQ(browser->delegate(), comics);
    // The viewer switches off swipe-to-dismiss and keeps the status bar visible.
    EXPECT_FALSE(browser->enableSwipeToDismiss());
    EXPECT_FALSE(browser->prefersStatusBarHidden());

    const auto& left = browser->navigationItem()->leftBarButtonItems();
    ASSERT_EQ(left.size(), 2u);
    // A fixed space of -8 comes before the Done button on the left.
    EXPECT_TRUE(left[0]->isSpace());
    EXPECT_EQ(left[0]->width(), -8);
    EXPECT_EQ(left[1]->customView(), browser->doneButton());
    EXPECT_EQ(browser->doneButton()->currentTitle(), "Done");
    EXPECT_GT(browser->doneButton()->bounds().width(), 0) << "sized to its title";
    ASSERT_TRUE(browser->navigationItem()->rightBarButtonItem());
    EXPECT_EQ(browser->navigationItem()->rightBarButtonItem()->customView(), browser->randomButton());
    // The random button takes the size of its image.
    EXPECT_EQ(browser->randomButton()->bounds().size, kit::Image::named(ZFPhotoBrowser::kRandomImage)->size());

    ASSERT_TRUE(browser->customToolbarLeftItem());
    EXPECT_EQ(browser->customToolbarLeftItem()->customView(), browser->favoriteButton());
    EXPECT_EQ(browser->favoriteButton()->superview(), browser->toolbar());

    // Showing the viewer sets the global ring colours to light grey and orange.
    EXPECT_EQ(kit::CircularProgressView::appearanceTrackTintColor(), kit::Color::lightGrey());
    EXPECT_EQ(kit::CircularProgressView::appearanceProgressTintColor(), kit::Color::rgb255(240, 148, 37));
}

TEST_F(ZFPhotoBrowserTest, FavouriteButtonFollowsThePageAndTogglesThroughTheDelegate)
{
    // Only page 1 is a favourite: page 0 shows the plain heart, and the next page shows the filled
    // one.
    comics->favorites = { 1 };
    show(0);
    EXPECT_TRUE(showsImage(ZFPhotoBrowser::kFavoriteImage));
    browser->showNextPhotoAnimated(false);
    EXPECT_TRUE(showsImage(ZFPhotoBrowser::kFavoriteOnImage));
    auto title = std::dynamic_pointer_cast<kit::Label>(browser->navigationItem()->titleView());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Comic 1");

    // The tap goes to the delegate, which clears the favourite, and the heart changes at once.
    ASSERT_TRUE(harness().tap(*browser->favoriteButton()));
    EXPECT_EQ(comics->tapped, std::vector<size_t>({ 1 }));
    EXPECT_TRUE(showsImage(ZFPhotoBrowser::kFavoriteImage)) << "the new value is read back at once";

    // Turned from outside (a random comic) to a favourite's page.
    comics->favorites = { 2 };
    browser->setCurrentPhotoIndex(2);
    EXPECT_TRUE(showsImage(ZFPhotoBrowser::kFavoriteOnImage));
    EXPECT_EQ(comics->displayed, std::vector<size_t>({ 0, 1, 2 }));
}

TEST_F(ZFPhotoBrowserTest, DoneAsksTheDelegateToCloseAndADelegateWithoutTheViewerQuestionsIsLeftAlone)
{
    show(1);
    ASSERT_TRUE(harness().tap(*browser->doneButton()));
    ASSERT_EQ(comics->dismissed.size(), 1u);
    // The delegate is handed this very viewer to close.
    EXPECT_EQ(comics->dismissed[0], browser.get());

    // A plain photo source: no favourite, and Done and the heart do nothing.
    auto plain = std::make_shared<PlainSource>();
    // Given a general delegate only, the viewer's delegate() is empty and nothing reports a
    // favourite.
    auto other = kit::ViewController::make<ZFPhotoBrowser>(std::weak_ptr<kit::PhotoBrowserDelegate>(plain));
    // Loads the view so that the buttons exist before the handlers are called.
    other->view();
    EXPECT_FALSE(other->delegate());
    EXPECT_FALSE(other->itemFavorited());
    // Both handlers run with no viewer delegate to answer them; the test asks only that they
    // return.
    other->favoriteItem();
    other->doneButtonPressed();
}

TEST_F(ZFPhotoBrowserTest, ViewerShowsADemoComicPicture)
{
    show(1);
    auto page = browser->pageViewForIndex(1);
    ASSERT_TRUE(page);
    ASSERT_TRUE(harness().runUntil([&] { return page->imageView()->image() != nullptr; }));
    EXPECT_EQ(page->imageView()->contentMode(), kit::ContentMode::ScaleAspectFit) << "each comic is fitted whole";
    settle(0.5);
    EXPECT_TRUE(harness().snapshotPNG(artifactPath("comic-viewer.png")));

    // Zoomed in on the first panel's speech.
    const kit::Point panel = page->convertPointTo({ page->bounds().width() / 5, page->bounds().height() / 2 }, nullptr);
    browser->pageTapped(panel);
    browser->pageTapped(panel);
    EXPECT_TRUE(page->isZoomed());
    settle(0.5);
    EXPECT_TRUE(harness().snapshotPNG(artifactPath("comic-viewer-zoomed.png")));
}

} // namespace
