// The settings screen, opened from the menu of the running application:
// its rows, what each switch shows and changes, emptying the caches and
// leaving with Done.

#include "ShellTestSupport.h"

#include "app/effects/EAGLView.h"
#include "app/feeds/ZFAPIManager.h"
#include "app/screenbase/ZFNavigationController.h"
#include "app/screenbase/ZFVulgarMode.h"
#include "app/settings/ZFSettingsViewController.h"
#include "app/shell/ZFMenuItemTableViewCell.h"
#include "app/shell/ZFMenuViewController.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/images/ImageCache.h"
#include "kit/network/URLCache.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/SideMenuViewController.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/Window.h"

#include <QImage>

#include <filesystem>

namespace {

using Overlay = kit::ProgressOverlay;

// Builds on the shell fixture. openSettings drives the app from launch through the menu to the
// settings screen and keeps that screen in m_screen. The helpers below dereference m_screen, so
// every test must call openSettings first.
class SettingsScreenTest : public ShellTest {
protected:
    // Launches, opens the menu and taps its Settings row.
    void openSettings()
    {
        serveNoNotices();
        launch();
        openMenu();
        ASSERT_NO_FATAL_FAILURE(tapSettingsRow());
        // The outermost controller, the side-menu container, presents.
        auto stack = app().sideMenuViewController()->presentedViewController();
        ASSERT_TRUE(stack);
        auto nav = std::dynamic_pointer_cast<kit::NavigationController>(stack);
        ASSERT_TRUE(nav);
        // The settings controller must be the top of that stack. If the cast fails, m_screen is
        // null and the assertion ends the test here.
        m_screen = std::dynamic_pointer_cast<ZFSettingsViewController>(nav->topViewController());
        ASSERT_TRUE(m_screen);
        m_screen->tableView()->layoutIfNeeded();
    }

    ZFSettingsViewController& screen() { return *m_screen; }
    std::shared_ptr<kit::TableViewCell> cell(long section, long row)
    {
        // Laid out again on every lookup, so a reload or a state change since the last lookup is
        // reflected in the cell that is returned.
        screen().tableView()->layoutIfNeeded();
        return screen().tableView()->cellForRowAtIndexPath({ section, row });
    }
    std::shared_ptr<kit::Switch> switchAt(long section, long row)
    {
        auto c = cell(section, row);
        // Null when the row has no cell or its accessory is not a Switch, as for the Clear Caches
        // row.
        return c ? std::dynamic_pointer_cast<kit::Switch>(c->accessoryView()) : nullptr;
    }
    // The settings as a fresh process would read them.
    static kit::UserDefaults savedDefaults() { return kit::UserDefaults(kit::paths::appConfigDir() / "defaults.json"); }

    // Title of the first row of the menu lying behind the modal screen. A marker string stands in
    // when that row is not a menu item cell, so a comparison fails with a readable value.
    std::string menuDashboardTitle()
    {
        menu().tableView()->layoutIfNeeded();
        auto row = std::dynamic_pointer_cast<ZFMenuItemTableViewCell>(
            menu().tableView()->cellForRowAtIndexPath({ 0, 0 }));
        return row ? row->text() : "<no row>";
    }

    std::shared_ptr<ZFSettingsViewController> m_screen;
};

// Expected shape of one table row; kRows lists all four, and only the 60-high dramatic row differs
// in height.
struct RowCase {
    long section;
    long row;
    const char* title;
    double height;
    bool hasSwitch;
};

const RowCase kRows[] = {
    { 0, 0, "Seizure Mode", 44, true },
    { 1, 0, "Overly Dramatic Random Comic", 60, true },
    { 1, 1, "Senseless Vulgarity", 44, true },
    { 2, 0, "Clear Caches", 44, false },
};

} // namespace

TEST_F(SettingsScreenTest, TheMenuPresentsTheScreenModallyInAPlainStackWithItsRowsTipAndDone)
{
    ASSERT_NO_FATAL_FAILURE(openSettings());
    auto nav = std::dynamic_pointer_cast<kit::NavigationController>(
        app().sideMenuViewController()->presentedViewController());
    ASSERT_TRUE(nav);
    // The stack must be the plain kit navigation controller, not the app's own navigation
    // subclass.
    EXPECT_EQ(std::dynamic_pointer_cast<ZFNavigationController>(nav), nullptr);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(screen().nibName(), "ZFSettingsViewController");
    // Presenting over the menu leaves the menu open underneath.
    EXPECT_TRUE(app().sideMenuViewController()->isMenuVisible());

    auto table = screen().tableView();
    EXPECT_EQ(table->numberOfSections(), 3);
    for (const auto& r : kRows) {
        auto c = cell(r.section, r.row);
        ASSERT_TRUE(c) << r.title;
        EXPECT_EQ(c->textLabel()->text(), r.title);
        EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({ r.section, r.row }).height(), r.height) << r.title;
        auto toggle = std::dynamic_pointer_cast<kit::Switch>(c->accessoryView());
        EXPECT_EQ(toggle != nullptr, r.hasSwitch) << r.title;
        // Switch rows never highlight and wrap their titles over as many lines as needed; the
        // button row centres its title instead.
        if (toggle) {
            EXPECT_EQ(c->reuseIdentifier(), "SwitchCell");
            EXPECT_EQ(c->selectionStyle(), kit::TableViewCellSelectionStyle::None);
            EXPECT_EQ(c->textLabel()->numberOfLines(), 0);
        } else {
            EXPECT_EQ(c->reuseIdentifier(), "ButtonCell");
            EXPECT_EQ(c->textLabel()->textAlignment(), kit::TextAlignment::Center);
        }
    }
    // Tags number the switches 0, 1 and 2 in table order.
    EXPECT_EQ(switchAt(0, 0)->tag(), 0);
    EXPECT_EQ(switchAt(1, 0)->tag(), 1);
    EXPECT_EQ(switchAt(1, 1)->tag(), 2);

    auto footer = table->tableFooterView();
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->frame().height(), 70);
    // The tip is the footer's first subview, a label with attributed text spread over three lines.
    auto tip = std::dynamic_pointer_cast<kit::Label>(footer->subviews().at(0));
    ASSERT_TRUE(tip && tip->attributedText());
    EXPECT_EQ(tip->attributedText()->string(),
              "Did You Know?\nYou can shake your device anywhere\nin the app to get a random comic!");

    auto doneItem = screen().navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(doneItem);
    EXPECT_EQ(doneItem->systemItem(), kit::BarButtonItem::SystemItem::Done);

    // Writes a picture of the whole screen as a test artifact.
    EXPECT_TRUE(harness().snapshotPNG(artifactPath("settings-screen.png")));
}

TEST_F(SettingsScreenTest, SwitchesShowTheSettingsAsTheyStandWhenTheRowsAreDrawn)
{
    // Only the dramatic default is set before opening. The first drawing must show it on and leave
    // the vulgar switch off, since that key was never written.
    kit::UserDefaults::standard().setBool(ZFSettingsViewController::kDramaticRandomComicKey, true);
    ASSERT_NO_FATAL_FAILURE(openSettings());
    EXPECT_FALSE(switchAt(0, 0)->isOn()); // the trembling window is off at every launch
    EXPECT_TRUE(switchAt(1, 0)->isOn());
    EXPECT_FALSE(switchAt(1, 1)->isOn()); // absent means off

    // Changed behind the screen's back: a redraw shows the new values.
    app().enableSeizureMode();
    kit::UserDefaults::standard().setBool(ZFSettingsViewController::kDramaticRandomComicKey, false);
    kit::UserDefaults::standard().setBool(kVulgarMenuKey, true);
    screen().tableView()->reloadData();
    EXPECT_TRUE(switchAt(0, 0)->isOn());
    EXPECT_FALSE(switchAt(1, 0)->isOn());
    EXPECT_TRUE(switchAt(1, 1)->isOn());
    // Seizure mode is application state rather than a saved default, so it is switched off here to
    // keep it out of the tests that follow.
    app().disableSeizureMode();
}

TEST_F(SettingsScreenTest, TheSeizureSwitchTurnsTheTremblingWindowOnAndOffWithoutStoringIt)
{
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_TRUE(harness().tap(*switchAt(0, 0)));
    EXPECT_TRUE(app().seizureModeEnabled());
    // A tenth of a second of animation moves the window's transform away from identity.
    harness().advance(0.1);
    EXPECT_FALSE(harness().window()->transform().isIdentity());

    ASSERT_TRUE(harness().tap(*switchAt(0, 0)));
    EXPECT_FALSE(app().seizureModeEnabled());
    // Switching off restores the window at once, with no time advanced.
    EXPECT_TRUE(harness().window()->transform().isIdentity());
    // Unlike the other two switches, this one leaves no saved key, neither on nor off.
    EXPECT_FALSE(savedDefaults().hasKey("Seizure Mode"));
}

TEST_F(SettingsScreenTest, TheDramaticSwitchWritesAndSavesItsDefault)
{
    ASSERT_NO_FATAL_FAILURE(openSettings());
    // Counts vulgar-mode posts to show that the dramatic switch sends none.
    int vulgarPosts = 0;
    auto observer = kit::NotificationCenter::defaultCenter().addObserver(kVulgarMenuKey, [&](const kit::Notification&) {
        ++vulgarPosts;
    });
    ASSERT_TRUE(harness().tap(*switchAt(1, 0)));
    EXPECT_TRUE(savedDefaults().boolForKey(ZFSettingsViewController::kDramaticRandomComicKey));
    ASSERT_TRUE(harness().tap(*switchAt(1, 0)));
    // Switching off keeps the key, saved as false, instead of removing it.
    EXPECT_TRUE(savedDefaults().hasKey(ZFSettingsViewController::kDramaticRandomComicKey));
    EXPECT_FALSE(savedDefaults().boolForKey(ZFSettingsViewController::kDramaticRandomComicKey));
    EXPECT_EQ(vulgarPosts, 0);
    EXPECT_FALSE(app().seizureModeEnabled());
}

TEST_F(SettingsScreenTest, TheVulgaritySwitchSavesResetsAndPostsSoObserversReadTheNewValue)
{
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_FALSE(ZFVulgarMode::vulgarityActive()); // fills the cached flag
    std::vector<bool> seen;
    auto observer = kit::NotificationCenter::defaultCenter().addObserver(
        kVulgarMenuKey, [&](const kit::Notification& n) {
            // The notification carries no object, so observers read the value themselves.
            EXPECT_EQ(n.object, nullptr);
            // Saved before the post (the feed merge may be saving its own keys
            // meanwhile, so the file is asked, not the unsaved state).
            EXPECT_EQ(savedDefaults().boolForKey(kVulgarMenuKey), ZFVulgarMode::vulgarityActive());
            seen.push_back(ZFVulgarMode::vulgarityActive());
        });

    ASSERT_TRUE(harness().tap(*switchAt(1, 1)));
    // One post per tap. Each post sees the changed flag although it was read and cached above, so
    // the cache is refreshed before observers run.
    EXPECT_EQ(seen, std::vector<bool>({ true }));
    EXPECT_TRUE(savedDefaults().boolForKey(kVulgarMenuKey));
    // The menu behind the modal screen has changed its titles already.
    EXPECT_EQ(menuDashboardTitle(), "Assboard");

    ASSERT_TRUE(harness().tap(*switchAt(1, 1)));
    EXPECT_EQ(seen, std::vector<bool>({ true, false }));
    EXPECT_FALSE(savedDefaults().boolForKey(kVulgarMenuKey));
    EXPECT_EQ(menuDashboardTitle(), "Dashboard");
}

TEST_F(SettingsScreenTest, TappingASwitchRowsTitleNeitherHighlightsNorChangesAnything)
{
    ASSERT_NO_FATAL_FAILURE(openSettings());
    auto row = cell(1, 1);
    // The title's frame in window coordinates. The tap lands 10 points in from the label's left
    // edge at half its height, well away from the switch.
    const kit::Rect title = row->textLabel()->convertRectTo(row->textLabel()->bounds(), nullptr);
    harness().tap(kit::Point(title.x() + 10, title.center().y));
    EXPECT_FALSE(row->isHighlighted());
    EXPECT_FALSE(row->isSelected());
    EXPECT_FALSE(switchAt(1, 1)->isOn());
    // The in-memory defaults are checked as well as the file, so even an unsaved change would
    // show.
    EXPECT_FALSE(kit::UserDefaults::standard().hasKey(kVulgarMenuKey));
}

TEST_F(SettingsScreenTest, ClearCachesEmptiesTheImageAndURLCachesBehindTheOverlay)
{
    ASSERT_NO_FATAL_FAILURE(openSettings());
    auto imageCache = kit::ImageCache::shared();
    const std::string key = "http://example.invalid/strip.png";
    auto image = kit::Image::named("checkmark.png");
    ASSERT_TRUE(image);
    // Puts one image in memory and on disk under key; the file appears asynchronously, hence the
    // wait for it.
    imageCache->store(key, image, "png bytes", {});
    ASSERT_TRUE(harness().runUntil([&] { return std::filesystem::exists(imageCache->diskPathForKey(key)); }));
    auto urlCache = ZFAPIManager::URLCache();
    urlCache->storeCachedResponse("http://example.invalid/a.png", { "bytes", 200, "image/png" });
    ASSERT_TRUE(urlCache->cachedResponse("http://example.invalid/a.png"));

    ASSERT_TRUE(harness().tap(*cell(2, 0)));
    auto overlay = Overlay::forView(*screen().view());
    ASSERT_TRUE(overlay);
    // The overlay covers the whole settings view.
    EXPECT_EQ(overlay->frame(), screen().view()->bounds());
    // The report may already be back; the overlay starts spinning either way.
    if (overlay->labelText() == "Clearing cache...") {
        EXPECT_EQ(overlay->mode(), Overlay::Mode::Indeterminate);
        EXPECT_TRUE(overlay->indicator()->isAnimating());
    }
    ASSERT_TRUE(harness().runUntil([&] { return overlay->labelText() == "Done!"; }));
    // The finished overlay swaps the hidden spinner for a visible image view.
    EXPECT_EQ(overlay->mode(), Overlay::Mode::CustomView);
    ASSERT_TRUE(std::dynamic_pointer_cast<kit::ImageView>(overlay->customView()));
    EXPECT_FALSE(overlay->customView()->isHidden());
    EXPECT_TRUE(overlay->indicator()->isHidden());

    EXPECT_FALSE(imageCache->imageFromMemory(key));
    EXPECT_FALSE(urlCache->cachedResponse("http://example.invalid/a.png"));
    // Zero memory use means the whole URL cache was emptied, not only this entry.
    EXPECT_EQ(urlCache->currentMemoryUsage(), 0u);
    // The disk file goes later than the memory entry, so its removal is waited for.
    EXPECT_TRUE(harness().runUntil([&] { return !std::filesystem::exists(imageCache->diskPathForKey(key)); }));

    // Timed from Done!: after one fade plus 0.05 s the overlay is fully shown for the snapshot. At
    // kDoneHideDelay minus 0.1 s it is still attached. At kDoneHideDelay plus one fade plus 0.05 s
    // it has been removed.
    harness().advance(Overlay::kFadeSeconds + 0.05);
    EXPECT_TRUE(harness().snapshotPNG(artifactPath("settings-caches-cleared.png")));
    harness().advance(ZFSettingsViewController::kDoneHideDelay - Overlay::kFadeSeconds - 0.15);
    EXPECT_TRUE(overlay->superview());
    harness().advance(0.1 + Overlay::kFadeSeconds + 0.05);
    EXPECT_FALSE(overlay->superview());
    EXPECT_FALSE(Overlay::forView(*screen().view()));
}

TEST_F(SettingsScreenTest, DoneDismissesTheScreenAndAClearingStartedBeforeStillFinishes)
{
    ASSERT_NO_FATAL_FAILURE(openSettings());
    auto urlCache = ZFAPIManager::URLCache();
    urlCache->storeCachedResponse("http://example.invalid/b.png", { "bytes", 200, "image/png" });
    // Lets the test see when the screen is freed without keeping it alive.
    std::weak_ptr<ZFSettingsViewController> weakScreen = m_screen;

    ASSERT_TRUE(harness().tap(*cell(2, 0)));
    auto doneItem = screen().navigationItem()->leftBarButtonItem();
    // The fixture's strong reference is dropped, so only the app and any clearing still in
    // progress hold the screen.
    m_screen.reset();
    doneItem->trigger();
    settle();
    EXPECT_EQ(app().sideMenuViewController()->presentedViewController(), nullptr);
    EXPECT_TRUE(app().sideMenuViewController()->isMenuVisible());

    // Once the screen is freed the cache entry must be gone too, so the dismissal did not cut
    // short the clearing started before Done.
    ASSERT_TRUE(harness().runUntil([&] { return !weakScreen.lock(); }));
    EXPECT_FALSE(urlCache->cachedResponse("http://example.invalid/b.png"));
}

// A shake with the dramatic setting made while Settings is open: the screen
// as the reader sees it spins away into the sky, and the sky, the shield
// and the drifting group all lie above the settings screen.
TEST_F(SettingsScreenTest, AShakeWhileSettingsIsOpenPlaysTheWholeSceneAboveIt)
{
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_TRUE(harness().tap(*switchAt(1, 0))); // "Overly Dramatic Random Comic"
    settle();
    // Picture of the settings screen just before the shake, compared below with the first frame of
    // the scene.
    const QImage seen = harness().snapshot();

    harness().shake();
    ASSERT_TRUE(app().galacticModeActive());
    auto settingsStack = app().sideMenuViewController()->presentedViewController();
    ASSERT_TRUE(settingsStack);
    const auto& layers = app().window()->subviews();
    // A view's index among the window's subviews, where larger means drawn above. A view that
    // isn't found gets the subview count, so the last check below proves the group view is really
    // there.
    const auto depth = [&](const std::shared_ptr<kit::View>& v) {
        return std::find(layers.begin(), layers.end(), v) - layers.begin();
    };
    ASSERT_TRUE(app().eaglView());
    ASSERT_TRUE(app().spaceGuysView());
    EXPECT_LT(depth(settingsStack->view()), depth(app().eaglView()));
    EXPECT_LT(depth(app().eaglView()), depth(app().shieldView()));
    EXPECT_LT(depth(app().shieldView()), depth(app().spaceGuysView()));
    EXPECT_LT(depth(app().spaceGuysView()), std::ptrdiff_t(layers.size()));

    // The shield starts as the settings screen itself.
    const QImage first = harness().snapshot();
    ASSERT_EQ(first.size(), seen.size());
    long same = 0;
    // Samples every fourth pixel both ways and needs more than nine tenths to match. A 320 by 480
    // window gives 80 × 120 = 9600 samples, so more than 8640 must be equal.
    for (int y = 0; y < seen.height(); y += 4)
        for (int x = 0; x < seen.width(); x += 4)
            same += seen.pixel(x, y) == first.pixel(x, y);
    EXPECT_GT(same, long(seen.width() / 4) * (seen.height() / 4) * 9 / 10);

    // Half way through the spin the corners show the dark sky, not the
    // white settings screen.
    harness().advance(5);
    const QImage spinning = harness().snapshot();
    ASSERT_TRUE(harness().snapshotPNG(artifactPath("space-scene-from-settings.png")));
    // Each corner point, 8 pixels in from the edges, must have a lightness below 100 on the 0 to
    // 255 scale.
    for (const QPoint corner : { QPoint(8, 8), QPoint(spinning.width() - 8, 8), QPoint(8, spinning.height() - 8),
                                 QPoint(spinning.width() - 8, spinning.height() - 8) })
        EXPECT_LT(QColor(spinning.pixel(corner)).lightness(), 100) << corner.x() << "," << corner.y();

    // At the end the settings screen is there again, as it was left.
    ASSERT_TRUE(harness().runUntil([&] { return !app().galacticModeActive() && !app().eaglView(); }, 60));
    // The same stack is presented again rather than a new one, and the shield is hidden.
    EXPECT_EQ(app().sideMenuViewController()->presentedViewController(), settingsStack);
    EXPECT_TRUE(app().shieldView()->isHidden());
}
