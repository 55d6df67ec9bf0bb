/*
 * Runs the side menu: a table of five item rows plus one Settings row, centred over a full-size
 * slideshow. Row heights come from itemRowHeight and settingsRowHeight for the current
 * orientation, and on rotation the table's frame is recomputed and its rows reloaded. An item row
 * asks the app delegate to switch to that item, and the Settings row presents settings modally.
 * startAnimation and stopAnimation drive a repeating timer: each tick adds the next slide, pans
 * and fades it, and removes it once its animation ends.
 */
#include "app/shell/ZFMenuViewController.h"

#include "app/screenbase/ZFMenuItemType.h"
#include "app/screenbase/ZFUnreadMarker.h"
#include "app/screenbase/ZFVulgarMode.h"
#include "app/settings/ZFSettingsViewController.h"
#include "app/shell/ZFAppDelegate.h"
#include "app/shell/ZFMenuItemTableViewCell.h"
#include "kit/foundation/Random.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Orientation.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"

#include <string>

namespace {

constexpr const char* kCellIdentifier = "Cell";

// Height of the five item rows together, and of the Settings row.
double itemBlockHeight(bool landscape)
{
    // Five matches the row count of section 0: with a 60-point item row this is 300.
    return 5 * ZFMenuViewController::itemRowHeight(landscape);
}

} // namespace

bool ZFMenuViewController::isLandscapeNow() const
{
    // The screen has turned already while the rotation calls run.
    return kit::isLandscape(kit::Screen::main().orientation());
}

void ZFMenuViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    auto root = view();

    // Added first, so the table added below draws above it.
    m_slideshow_view = kit::View::make(root->bounds());
    m_slideshow_view->setBackgroundColor(kit::Color::white());
    m_slideshow_view->setClipsToBounds(true);
    m_slideshow_view->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
    root->addSubview(m_slideshow_view);

    const bool landscape = isLandscapeNow();
    const double t = itemBlockHeight(landscape);
    const double r = settingsRowHeight(landscape);
    const kit::Rect frame = root->frame();
    // Counts only half the Settings row when centring: with t = 300, r = 60 and a 480-tall view, y
    // = (480 - 300 - 30) / 2 = 75.
    const double y = (frame.height() - t - r * 0.5) / 2;
    // Margins of 10 points on both sides, and a height that holds all six rows exactly.
    m_table_view = kit::TableView::make({ 10, y, frame.width() - 20, t + r });
    m_table_view->setDelegate(std::dynamic_pointer_cast<kit::TableViewDelegate>(self()));
    m_table_view->setDataSource(std::dynamic_pointer_cast<kit::TableViewDataSource>(self()));
    m_table_view->setOpaque(false);
    m_table_view->setBackgroundColor(kit::Color::clear());
    m_table_view->setBackgroundView(nullptr);
    m_table_view->setSeparatorStyle(kit::TableViewSeparatorStyle::None);
    m_table_view->setBounces(false);
    root->addSubview(m_table_view);

    std::weak_ptr<kit::ViewController> weak = self();
    // The observer keeps only a weak pointer, so the notification does not keep the controller
    // alive; the token stays in m_vulgar_observer.
    m_vulgar_observer = kit::NotificationCenter::defaultCenter().addObserver(
        kVulgarMenuKey, [weak](const kit::Notification& n) {
            if (auto me = std::static_pointer_cast<ZFMenuViewController>(weak.lock()))
                me->vulgarKeyUpdated(n);
        });
}

void ZFMenuViewController::willAnimateRotationToInterfaceOrientation(kit::InterfaceOrientation orientation,
                                                                     double duration)
{
    kit::ViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    // reloadMenu reads the screen's orientation, which has already changed by the time this runs.
    reloadMenu();
}

void ZFMenuViewController::reloadMenu()
{
    // Before viewDidLoad there is no table to move or reload.
    if (!m_table_view)
        return;
    const bool landscape = isLandscapeNow();
    const double t = itemBlockHeight(landscape);
    const double r = settingsRowHeight(landscape);
    const kit::Rect b = view()->bounds();
    // Divides r by 1.5 here: with t = 300, r = 60 and a height of 480, y = (480 - 300 - 40) / 2 =
    // 70.
    const double y = (b.height() - t - r / 1.5) / 2;
    m_table_view->setFrame({ 10, y, b.width() - 20, t + r });
    m_table_view->reloadData();
    // Returns to the top without animation after the reload.
    m_table_view->setContentOffset({ 0, 0 }, false);
}

void ZFMenuViewController::vulgarKeyUpdated(const kit::Notification&)
{
    // Reloading makes every cell ask menuTitleForItem for its title again.
    if (m_table_view)
        m_table_view->reloadData();
}

// --- table -------------------------------------------------------------------

long ZFMenuViewController::numberOfRowsInSection(kit::TableView&, long section)
{
    // Section 0 holds the five items; any other section counts one row, the Settings row.
    return section == 0 ? 5 : 1;
}

std::shared_ptr<kit::TableViewCell> ZFMenuViewController::cellForRowAtIndexPath(kit::TableView& tableView,
                                                                                const kit::IndexPath& indexPath)
{
    // A reused cell keeps the clear background and empty selection view set up at creation; below,
    // only its font and text are set again.
    auto cell = std::dynamic_pointer_cast<ZFMenuItemTableViewCell>(tableView.dequeueReusableCell(kCellIdentifier));
    if (!cell) {
        cell = ZFMenuItemTableViewCell::make(kit::TableViewCellStyle::Default, kCellIdentifier);
        cell->setBackgroundColor(kit::Color::clear());
        // A plain, empty view: a selected row shows no highlight.
        cell->setSelectedBackgroundView(kit::View::make());
    }
    if (indexPath.section() == 1) {
        cell->setFont(kit::Font::named("CreativeBlock BB", 24));
        cell->setText(kSettingsTitle);
        return cell;
    }
    cell->setFont(kit::Font::named("CreativeBlock BB", 30));
    // The row index is taken as the item type, so rows follow ZFMenuItemType's order; a missing
    // title shows as empty.
    std::string title = menuTitleForItem(ZFMenuItemType(indexPath.row()), true).value_or("");
    // Only the About row gets the unread marker appended to its title.
    if (indexPath.row() == ZFMenuItemAbout)
        title += unreadMarker();
    cell->setText(title);
    return cell;
}

std::optional<double> ZFMenuViewController::heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    const bool landscape = isLandscapeNow();
    // These heights must agree with the ones used to size the table's frame, or the rows would no
    // longer fit it.
    return indexPath.section() == 0 ? itemRowHeight(landscape) : settingsRowHeight(landscape);
}

void ZFMenuViewController::didSelectRowAtIndexPath(kit::TableView& tableView, const kit::IndexPath& indexPath)
{
    // Deselected straight away, with animation, so no row stays highlighted.
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section() == 0) {
        // Without an app delegate the tap does nothing.
        if (auto appDelegate = ZFAppDelegate::fromApplication())
            appDelegate->switchToControllerForItem(ZFMenuItemType(indexPath.row()), true);
        return;
    }
    presentSettings();
}

void ZFMenuViewController::presentSettings()
{
    // A plain stack: the settings screen wears none of the content stacks' chrome.
    auto settings = kit::ViewController::make<ZFSettingsViewController>("ZFSettingsViewController");
    presentViewController(kit::NavigationController::withRoot(settings), true);
}

// --- slideshow -----------------------------------------------------------------

void ZFMenuViewController::startAnimation()
{
    // A second start while the timer runs does nothing, so only one timer exists.
    if (m_slideshow_timer)
        return;
    // A random first slide from 1 to kSlideCount: the remainder runs from 0 to kSlideCount - 1,
    // plus one.
    m_current_slide = long(kit::random32() % kSlideCount) + 1;
    std::weak_ptr<kit::ViewController> weak = self();
    m_slideshow_timer = kit::Timer::scheduled(
        kSlideInterval, true,
        [weak](kit::Timer& timer) {
            if (auto me = std::static_pointer_cast<ZFMenuViewController>(weak.lock()))
                me->swapSlides(timer);
        },
        kit::RunLoopMode::Default);
    // Fired once at once, so the first slide appears without waiting a full interval.
    m_slideshow_timer->fire();
}

void ZFMenuViewController::swapSlides(kit::Timer& timer)
{
    view();
    const long c = m_current_slide;
    // Wraps around: with kSlideCount at 6, slide 6 is followed by 1.
    const long n = c == kSlideCount ? 1 : c + 1;
    // Both follow the slide that was current before this step.
    const double dx = (c % 4 == 0 || c % 4 == 1) ? -50 : 50;
    // For c = 3: 3 % 4 is 3, so dx = 50, and 3 is odd, so s = 0.8; the new slide starts 50 right
    // and 50 down, then drifts to 50 left and 50 up.
    const double s = c % 2 == 0 ? 1.2 : 0.8;

    auto slide = kit::ImageView::make(view()->bounds());
    slide->setContentMode(kit::ContentMode::ScaleAspectFill);
    slide->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
    slide->setImage(kit::Image::named("slideshow_" + std::to_string(n) + ".png"));
    const auto scale = kit::AffineTransform::makeScale(s, s);
    slide->setTransform(scale.concat(kit::AffineTransform::makeTranslation(dx, 50)));
    // The first slide in an empty view shows at once; each later one starts transparent and fades
    // in over the slide still beneath it.
    slide->setAlpha(m_slideshow_view->subviews().empty() ? 1 : 0);
    m_slideshow_view->addSubview(slide);
    m_current_slide = n;

    // Each slide lasts two timer intervals, so consecutive slides overlap: it fades in over the
    // first quarter and fades out from 55% to 95% of its time.
    kit::View::animateKeyframes(
        timer.interval() * 2, 0, 0,
        [slide, scale, dx] {
            // Keyframe start and length are fractions of the whole duration; the pan covers all of
            // it.
            kit::View::addKeyframe(0, 1, [&] {
                slide->setTransform(scale.concat(kit::AffineTransform::makeTranslation(-dx, -50)));
            });
            kit::View::addKeyframe(0, 0.25, [&] { slide->setAlpha(1); });
            kit::View::addKeyframe(0.55, 0.4, [&] { slide->setAlpha(0); });
        },
        [weakSlide = std::weak_ptr<kit::ImageView>(slide)](bool) {
            // Removes the slide when its animation ends; if the slide is already gone, the weak
            // pointer finds nothing.
            if (auto s = weakSlide.lock())
                s->removeFromSuperview();
        });
}

void ZFMenuViewController::stopAnimation()
{
    // Invalidated and released, so a later startAnimation creates a fresh timer.
    if (m_slideshow_timer) {
        m_slideshow_timer->invalidate();
        m_slideshow_timer = nullptr;
    }
    if (!m_slideshow_view)
        return;
    m_slideshow_view->removeAllAnimations();
    // Loops over a copy, since each removal changes the view's subviews.
    const auto slides = m_slideshow_view->subviews();
    for (const auto& slide : slides) {
        slide->removeAllAnimations();
        slide->removeFromSuperview();
    }
}
