/*
 * Shows the store's "comic" items as a grid with two parts. Section 0 holds the comics of the
 * list's first section as picture cells, and section 1 holds one tilted tile for each later list
 * section. A month page is a pushed instance limited to one date range or to undated comics, and
 * it shows only section 0. A FetchedResultsController built on first access after finishSetup
 * supplies the items, and reloadComics marks it stale so it fetches again on the next access.
 * While this controller is the list's delegate, one save's changes are gathered into
 * PendingChanges and applied to the grid together.
 */
#include "app/comics/ZFComicsViewController.h"

#include "app/comics/ZFComicItemCell.h"
#include "app/comics/ZFComicsFlowLayout.h"
#include "app/comics/ZFPhotoBrowser.h"
#include "app/comics/ZFSectionItemCell.h"
#include "app/feeds/ZFAPIManager.h"
#include "app/feeds/ZFFeedManager.h"
#include "app/model/MediaItem.h"
#include "app/screenbase/Blocks.h"
#include "app/screenbase/ZFInterfaceClasses.h"
#include "app/screenbase/ZFMenuItemType.h"
#include "app/screenbase/ZFMonthSectionList.h"
#include "app/screenbase/ZFShareManager.h"
#include "app/screenbase/ZFTiltTable.h"
#include "app/screenbase/ZFTitleLabel.h"
#include "app/screenbase/ZFVulgarMode.h"
#include "kit/foundation/ProcessState.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/store/FetchedResultsController.h"
#include "kit/store/Store.h"
#include "kit/ui/Application.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceFile.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"

namespace {

using kit::store::ChangeType;

// The ends of every date the store can hold: a root screen lists all time.
constexpr kit::Date kDistantPast = kit::Date::fromTimeIntervalSince1970(-62135596800.0);
constexpr kit::Date kDistantFuture = kit::Date::fromTimeIntervalSince1970(64092211200.0);

// The month-page predicates take three arguments: begin, end and category. currentPredicate fills
// a missing bound with kDistantPast or kDistantFuture.
constexpr const char* kPredicateAll = "deletedDate == NULL AND created >= %@ AND created <= %@ AND category == %@";
constexpr const char* kPredicateFavorites =
    "deletedDate == NULL AND created >= %@ AND created <= %@ AND category == %@ AND favorite == YES";
// The root screen lists all time, comics without a date too: a comparison
// with a missing date is never true, so it has none. They come last, in a
// section of their own ("0").
constexpr const char* kPredicateRootAll = "deletedDate == NULL AND category == %@";
constexpr const char* kPredicateRootFavorites = "deletedDate == NULL AND category == %@ AND favorite == YES";
// Used by a month page opened from the undated section: only comics with no created date match.
constexpr const char* kPredicateUndatedAll = "deletedDate == NULL AND created == NULL AND category == %@";
constexpr const char* kPredicateUndatedFavorites =
    "deletedDate == NULL AND created == NULL AND category == %@ AND favorite == YES";
// The section name of comics without a date.
constexpr const char* kUndatedSection = "0";

// Rotation angles for the tiles and the date labels, indexed modulo kTiltCount and shared by every
// grid; the table starts zeroed.
std::array<float, ZFComicsViewController::kTiltCount> g_tilt_table {};
// One figure for every grid: the footer that shows it takes it over.
std::shared_ptr<kit::ImageView> g_footer_figure;

// Gives the process-state reset, in its Screens order, a callback that zeroes the tilt table and
// drops the shared footer figure.
const kit::ProcessStateReset g_reset_grid_state { kit::ResetOrder::Screens, [] {
                                                     g_tilt_table = {};
                                                     g_footer_figure.reset();
                                                 } };

// Each class is registered only when its name is not yet known, so every grid's viewDidLoad can
// call this again without registering twice.
void registerCellClasses()
{
    ZFInterfaceClasses::registerAll();
    if (!kit::InterfaceFile::isClassRegistered("ZFComicItemCell"))
        kit::InterfaceFile::registerClass<ZFComicItemCell>("ZFComicItemCell", "CollectionViewCell");
    if (!kit::InterfaceFile::isClassRegistered("ZFSectionItemCell"))
        kit::InterfaceFile::registerClass<ZFSectionItemCell>("ZFSectionItemCell", "CollectionViewCell");
}

// The filter button's picture: lit while only favourites are listed.
std::shared_ptr<kit::Image> filterImage(int favoritesMode)
{
    // Mode 1 gets the lit picture; any other value gets the unlit one.
    return kit::Image::named(favoritesMode == 1 ? "filter_on.png" : "filter_off.png");
}

} // namespace

// The list's changes of one save, applied to the grid together once the
// list has reported them all (the list already answers with the new
// results while it reports, so single updates would not add up).
struct ZFComicsViewController::PendingChanges {
    // These hold grid index paths already converted by ZFMonthSectionList::viewPath; when
    // reloadAll is set, didChangeContent ignores all three lists.
    std::vector<kit::IndexPath> inserted;
    std::vector<kit::IndexPath> deleted;
    std::vector<kit::IndexPath> updated;
    bool reloadAll { false };
};

ZFComicsViewController::ZFComicsViewController(std::string nibName) : ZFViewController(std::move(nibName))
{
    // Loading the interface file fills m_collection_view through this outlet name.
    registerOutlet("collectionView", m_collection_view);
}

ZFComicsViewController::~ZFComicsViewController() = default;

std::shared_ptr<ZFComicsViewController> ZFComicsViewController::selfComics() const
{
    return std::static_pointer_cast<ZFComicsViewController>(self());
}

void ZFComicsViewController::initialize()
{
    ZFViewController::initialize();
    setup();
}

void ZFComicsViewController::setup()
{
    // While this is false, fetchedResultsController returns null and the grid reports no items, so
    // nothing touches the store during construction.
    m_loaded = false;
    // This also runs reloadComics, which finds no list yet and only marks it stale.
    setFavoritesMode(0);
    setReloadRequiredOnAppear(false);
    m_share_manager = ZFShareManager::make();
    // -1 means no month page has been pushed from this grid since it last appeared.
    m_updated_section_index = -1;

    std::weak_ptr<ZFComicsViewController> weak = selfComics();
    // Deferred to the next main-thread turn; only then does the list get built, and the grid is
    // reloaded to show it.
    kit::performOnMainThreadAfterDelay(0, [weak] {
        if (auto me = weak.lock())
            me->finishSetup();
    });
    auto& center = kit::NotificationCenter::defaultCenter();
    // Both observers capture a weak pointer, so they never keep the screen alive, and a
    // notification after destruction does nothing.
    m_reload_observer = center.addObserver(kComicsDidReloadNotification, [weak](const kit::Notification&) {
        if (auto me = weak.lock())
            me->reloadComics();
    });
    m_vulgar_observer = center.addObserver(kVulgarMenuKey, [weak](const kit::Notification&) {
        if (auto me = weak.lock())
            me->vulgarKeyUpdated();
    });
}

void ZFComicsViewController::finishSetup()
{
    m_loaded = true;
    if (auto grid = collectionView())
        grid->reloadData();
}

// --- screen ------------------------------------------------------------------

void ZFComicsViewController::viewDidLoad()
{
    ZFViewController::viewDidLoad();

    // Clears the background of the view that holds the navigation bar, so the bar area shows what
    // lies behind it.
    if (auto stack = navigationController())
        if (auto barHolder = stack->navigationBar()->superview())
            barHolder->setBackgroundColor(kit::Color::clear());

    registerCellClasses();
    if (auto grid = collectionView()) {
        // The custom layout is installed before any cells are asked for; viewWillLayoutSubviews
        // sets its sizes on each pass.
        grid->setCollectionViewLayout(std::make_shared<ZFComicsFlowLayout>());
        grid->registerInterfaceFile("ZFComicItemCell", kMediaItemCellIdentifier);
        grid->registerInterfaceFile("ZFSectionItemCell", kSectionItemCellIdentifier);
        // Headers and footers are plain reusable views. Headers get zero size, and only the tile
        // section's footer gets height and the animated figure.
        grid->registerSupplementaryClass<kit::CollectionReusableView>(kit::CollectionView::kElementKindSectionFooter,
                                                                      kFooterIdentifier);
        grid->registerSupplementaryClass<kit::CollectionReusableView>(kit::CollectionView::kElementKindSectionHeader,
                                                                      kHeaderIdentifier);
        grid->setBackgroundColor(kit::Color::white());
    }

    if (auto label = titleLabel())
        label->setText(!title().empty() ? title() : menuTitleForItem(ZFMenuItemComics, false).value_or(""));

    // Only root screens get a filter button; a month page takes its favourites mode from the
    // screen that pushed it.
    if (!isMonthPage()) {
        auto image = filterImage(m_favorites_mode);
        const kit::Size size = image ? image->size() : kit::Size();
        m_filter_button = kit::Button::make(kit::Rect(0, 0, size.width, size.height));
        m_filter_button->setImage(image, kit::ControlStates::Normal);
        std::weak_ptr<ZFComicsViewController> weak = selfComics();
        m_filter_button->addTarget(
            [weak](kit::Control&) {
                if (auto me = weak.lock())
                    me->toggleFiltering();
            },
            kit::ControlEvent::TouchUpInside);
        navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withCustomView(m_filter_button));
    }
}

void ZFComicsViewController::viewWillLayoutSubviews()
{
    ZFViewController::viewWillLayoutSubviews();
    auto grid = collectionView();
    if (!grid)
        return;
    auto layout = grid->collectionViewLayout();
    // On a pad with width 768 each item is 153.6 wide. Four items plus three 5-point gaps take
    // 629.4 of the 678 left after the 45-point side insets, so rows hold four items.
    const double w = grid->bounds().width();
    auto app = kit::Application::shared();
    const bool pad = app && app->userInterfaceIdiom() == kit::UserInterfaceIdiom::Pad;
    if (pad) {
        layout->setItemSize({ w / 5, w / 5 });
        layout->setMinimumLineSpacing(5);
        layout->setMinimumInteritemSpacing(5);
        layout->setSectionInset({ 45, 45, 5, 45 });
        return;
    }
    const auto orientation = interfaceOrientation();
    const bool portrait = orientation == kit::InterfaceOrientation::Portrait
        || orientation == kit::InterfaceOrientation::PortraitUpsideDown;
    // On a phone each row holds exactly three squares in portrait or four in landscape, with no
    // spacing; width 320 gives squares of about 106.7.
    const double columns = portrait ? 3 : 4;
    layout->setItemSize({ w / columns, w / columns });
    layout->setMinimumLineSpacing(0);
    layout->setMinimumInteritemSpacing(0);
    layout->setSectionInset({ 0, 0, 0, 0 });
}

void ZFComicsViewController::viewWillAppear(bool animated)
{
    ZFViewController::viewWillAppear(animated);
    if (m_reload_required_on_appear) {
        reloadComics();
        setReloadRequiredOnAppear(false);
    } else if (m_updated_section_index >= 0) {
        // Only the tile of that month: its dimming may have changed while
        // another screen lay on top.
        auto grid = collectionView();
        // The list section recorded by showMonthPage is one more than its tile index, so list
        // section 3 reloads tile 2; the bounds checks skip tiles that no longer exist.
        const long tile = m_updated_section_index - 1;
        if (grid && tile >= 0 && grid->numberOfSections() > 1 && tile < grid->numberOfItemsInSection(1))
            grid->reloadItemsAtIndexPaths({ kit::IndexPath::forItem(tile, 1) });
    }
    // Reset on every appearance, whichever branch ran.
    m_updated_section_index = -1;
}

void ZFComicsViewController::didReceiveMemoryWarning()
{
    ZFViewController::didReceiveMemoryWarning();
    ZFAPIManager::clearMemory();
}

// --- list ----------------------------------------------------------------------

kit::store::Predicate ZFComicsViewController::currentPredicate() const
{
    // Only mode 1 filters to favourites; any other value lists every comic.
    const bool favorites = m_favorites_mode == 1;
    // The undated flag takes priority over any date range.
    if (m_undated)
        return kit::store::Predicate::format(favorites ? kPredicateUndatedFavorites : kPredicateUndatedAll,
                                             { std::string("comic") });
    if (!m_date_range_begin && !m_date_range_end)
        return kit::store::Predicate::format(favorites ? kPredicateRootFavorites : kPredicateRootAll,
                                             { std::string("comic") });
    // A range with only a begin date runs to kDistantFuture, and one with only an end date starts
    // at kDistantPast.
    return kit::store::Predicate::format(m_favorites_mode == 1 ? kPredicateFavorites : kPredicateAll,
                                         { m_date_range_begin.value_or(kDistantPast),
                                           m_date_range_end.value_or(kDistantFuture), "comic" });
}

std::shared_ptr<kit::store::FetchedResultsController> ZFComicsViewController::fetchedResultsController()
{
    if (!m_loaded)
        return nullptr;
    if (!m_fetched_results_controller) {
        // Sorted on created with the flag false; showMonthPage treats item 0 of a section as its
        // newest comic. Sections are grouped by the sectionTitle key.
        auto request = kit::store::Store::requestAllSortedBy(MediaItem::entityName(), "created", false,
                                                             currentPredicate());
        request.setFetchBatchSize(kFetchBatchSize);
        m_fetched_results_controller = kit::store::FetchedResultsController::create(std::move(request),
                                                                                    kit::store::Store::defaultContext(),
                                                                                    "sectionTitle");
        // A failed first fetch leaves an empty list, which the grid shows.
        m_fetched_results_controller->performFetch();
        // A fresh list has just fetched, so it is not stale.
        m_list_stale = false;
    }
    // Fetches again once after reloadComics; setFavoritesMode has already put the new predicate on
    // the request, so this fetch uses it.
    if (m_list_stale) {
        m_list_stale = false;
        m_fetched_results_controller->performFetch();
    }
    return m_fetched_results_controller;
}

std::shared_ptr<MediaItem> ZFComicsViewController::listItem(long section, long item)
{
    // Takes list coordinates, not grid ones; callers map tile r to list section r+1 themselves.
    return ZFMonthSectionList::itemAt<MediaItem>(fetchedResultsController(), kit::IndexPath(section, item));
}

void ZFComicsViewController::reloadComics()
{
    // A viewer on a stack (or about to be pushed) stays, so the next random
    // comic turns it instead of stacking a second one; its pages are asked
    // again once the list is fresh. Any other is made afresh when needed.
    if (m_photo_browser && !m_photo_browser->parentViewController() && !m_photo_browser->loading()) {
        m_photo_browser = nullptr;
        m_viewer_pages.clear();
    }
    // A grid that is not on screen reads its list again when it is next
    // asked for it (it shows, a viewer pages, a random comic is picked),
    // not at every announcement: the root list holds every comic, and its
    // read would hold the launch up for nothing.
    m_list_stale = true;
    // The list is fetched now only when the view is in a window; otherwise the stale flag defers
    // the fetch until the list is next asked for.
    if (isViewLoaded() && viewIfLoaded()->window())
        fetchedResultsController();
    // The grid asks for counts and cells again after reloading, which fetches a stale list if the
    // line above did not.
    if (auto grid = collectionView())
        grid->reloadData();
    // A month page keeps its own viewer in step; a root screen keeps every viewer in step.
    if (isMonthPage())
        keepPhotoBrowserInStep();
    else
        keepEveryPhotoBrowserInStep();
}

void ZFComicsViewController::vulgarKeyUpdated()
{
    // The grid is reloaded as well, so the tiles ask for their titles again with respondToVulgar
    // set.
    if (auto label = titleLabel())
        label->setText(menuTitleForItem(ZFMenuItemComics, false).value_or(""));
    if (auto grid = collectionView())
        grid->reloadData();
}

// While a reload is required, the list has no delegate, so changes do not reach the grid until
// viewWillAppear reloads it and clears the flag, which restores the delegate. Without a list yet,
// only the flag is stored.
void ZFComicsViewController::setReloadRequiredOnAppear(bool required)
{
    m_reload_required_on_appear = required;
    if (auto list = fetchedResultsController()) {
        if (required)
            list->setDelegate({});
        else
            list->setDelegate(std::static_pointer_cast<kit::store::FetchedResultsControllerDelegate>(selfComics()));
    }
}

void ZFComicsViewController::setFavoritesMode(int mode)
{
    m_favorites_mode = mode;
    if (m_filter_button)
        m_filter_button->setImage(filterImage(mode), kit::ControlStates::Normal);
    // Only the request's predicate changes here; the refetch waits for the stale flag set by
    // reloadComics.
    if (m_fetched_results_controller)
        m_fetched_results_controller->fetchRequest().setPredicate(currentPredicate());
    reloadComics();
}

void ZFComicsViewController::toggleFiltering()
{
    // 1 turns into 0, and any other value turns into 1.
    setFavoritesMode(m_favorites_mode != 1 ? 1 : 0);
}

void ZFComicsViewController::configureCell(ZFComicItemCell& cell, const std::shared_ptr<MediaItem>& item,
                                           const kit::IndexPath&)
{
    cell.setMediaItem(item);
}

std::optional<std::string> ZFComicsViewController::headerTitleFromDateRangeInSection(long section, bool withNewLines,
                                                                                     bool respondToVulgar)
{
    auto list = fetchedResultsController();
    // Tiles ask with newlines between the parts of the title; pushed month pages ask with single
    // spaces.
    auto title = ZFMonthSectionList::headingTitle(list, section, withNewLines ? "\n" : " ",
                                                  respondToVulgar ? std::optional<std::string_view>("\n")
                                                                  : std::nullopt);
    // When there is no heading for the section named kUndatedSection, the undated title is used
    // instead.
    if (!title && list && section >= 0 && size_t(section) < list->sections().size()
        && list->sections()[size_t(section)].name() == kUndatedSection)
        return std::string(kUndatedTitle);
    return title;
}

const std::array<float, ZFComicsViewController::kTiltCount>& ZFComicsViewController::tiltTable()
{
    return g_tilt_table;
}

std::shared_ptr<kit::ImageView> ZFComicsViewController::footerFigure()
{
    return g_footer_figure;
}

// --- grid ------------------------------------------------------------------------

long ZFComicsViewController::numberOfSectionsInCollectionView(kit::CollectionView&)
{
    return isMonthPage() ? 1 : 2;
}

long ZFComicsViewController::numberOfItemsInSection(kit::CollectionView&, long section)
{
    // With four list sections, section 0 shows the first section's comics and section 1 shows
    // three tiles; with no sections, both are empty.
    auto list = fetchedResultsController();
    if (!list)
        return 0;
    const auto& sections = list->sections();
    if (section == 1)
        return std::max<long>(0, long(sections.size()) - 1);
    return sections.empty() ? 0 : long(sections[0].numberOfObjects());
}

std::shared_ptr<kit::CollectionViewCell> ZFComicsViewController::cellForItemAtIndexPath(kit::CollectionView& grid,
                                                                                        const kit::IndexPath& indexPath)
{
    // Runs before either kind of cell reads g_tilt_table.
    ZFFillTiltTableOnce(g_tilt_table);
    if (indexPath.section() == 0) {
        // Handed out unfilled and filled on the next turn, so scrolling never
        // waits for the store.
        auto cell = grid.dequeueReusableCell(kMediaItemCellIdentifier, indexPath);
        auto me = selfComics();
        // The lambda holds the screen and the cell strongly until it runs on the next turn.
        Blocks::performBlockOnMainThread([me, cell, indexPath] { me->fillComicCell(cell, indexPath); }, 0);
        return cell;
    }
    if (indexPath.section() == 1) {
        auto cell = grid.dequeueReusableCell(kSectionItemCellIdentifier, indexPath);
        auto tile = std::dynamic_pointer_cast<ZFSectionItemCell>(cell);
        if (!tile)
            return cell;
        const long r = indexPath.item();
        // Tile r stands for list section r+1, because list section 0 is shown as comic cells.
        const long s = r + 1;
        if (auto square = tile->backgroundImageView())
            square->setImage(nullptr);
        if (auto label = tile->titleLabel())
            label->setText(headerTitleFromDateRangeInSection(s, true, true).value_or(""));
        // Only the tile's background view is turned; the title label stays level.
        if (auto background = tile->backgroundView())
            background->setTransform(kit::AffineTransform::makeRotation(g_tilt_table[size_t(r) % kTiltCount]));
        tile->setAlpha(monthIsRead(s) ? 0.5 : 1.0);
        return tile;
    }
    // Any other section gets an unfilled comic cell.
    return grid.dequeueReusableCell(kMediaItemCellIdentifier, indexPath);
}

bool ZFComicsViewController::monthIsRead(long section)
{
    // Stops at the first unread comic; only the listed comics count (the
    // favourites, while the filter is on).
    auto list = fetchedResultsController();
    // A missing list or a section out of range counts as read, so its tile is dimmed.
    if (!list || section < 0 || size_t(section) >= list->sections().size())
        return true;
    const size_t count = list->sections()[size_t(section)].numberOfObjects();
    for (size_t i = 0; i < count; ++i) {
        auto item = listItem(section, long(i));
        if (item && !item->readValue())
            return false;
    }
    return true;
}

void ZFComicsViewController::willDisplayCell(kit::CollectionView&, const std::shared_ptr<kit::CollectionViewCell>& cell,
                                             const kit::IndexPath& indexPath)
{
    // The grid puts every cell it places at full alpha after asking for it;
    // a read month's tile is dimmed again here.
    if (indexPath.section() == 1 && std::dynamic_pointer_cast<ZFSectionItemCell>(cell))
        cell->setAlpha(monthIsRead(indexPath.item() + 1) ? 0.5 : 1.0);
}

void ZFComicsViewController::fillComicCell(const std::shared_ptr<kit::CollectionViewCell>& cell,
                                           const kit::IndexPath& indexPath)
{
    auto comicCell = std::dynamic_pointer_cast<ZFComicItemCell>(cell);
    // Grid section 0 and list section 0 coincide, so the grid path can be used as a list path
    // directly.
    auto item = listItem(indexPath.section(), indexPath.item());
    if (!comicCell || !item)
        return;
    configureCell(*comicCell, item, indexPath);
    // The 10 offset makes the date label of item i use a different angle from tile i.
    if (auto label = comicCell->dateLabel())
        label->setTransform(
            kit::AffineTransform::makeRotation(g_tilt_table[size_t(indexPath.item() + 10) % kTiltCount]));
}

std::shared_ptr<kit::CollectionReusableView> ZFComicsViewController::viewForSupplementaryElementOfKind(
    kit::CollectionView& grid, const std::string& kind, const kit::IndexPath& indexPath)
{
    if (kind == kit::CollectionView::kElementKindSectionHeader)
        return grid.dequeueReusableSupplementaryView(kind, kHeaderIdentifier, indexPath);
    if (kind != kit::CollectionView::kElementKindSectionFooter)
        return nullptr;
    auto footer = grid.dequeueReusableSupplementaryView(kind, kFooterIdentifier, indexPath);
    // Only the tile section's footer gets the figure. Frames 0.png to 10.png are loaded, missing
    // ones are skipped, and the loop runs every 0.6 seconds.
    if (indexPath.section() == 1) {
        auto& s_figure = g_footer_figure;
        if (!s_figure) {
            s_figure = kit::ImageView::make(footer->bounds());
            s_figure->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
            s_figure->setBackgroundColor(kit::Color::clear());
            std::vector<std::shared_ptr<kit::Image>> frames;
            for (int i = 0; i <= 10; ++i)
                if (auto frame = kit::Image::named(std::to_string(i) + ".png"))
                    frames.push_back(std::move(frame));
            s_figure->setAnimationImages(std::move(frames));
            s_figure->setAnimationDuration(0.6);
            s_figure->setContentMode(kit::ContentMode::ScaleAspectFit);
            s_figure->startAnimating();
        }
        // Refitted each time, because the figure is shared and each footer may have different
        // bounds.
        s_figure->setFrame(footer->bounds());
        footer->addSubview(s_figure);
    }
    return footer;
}

std::optional<kit::Size> ZFComicsViewController::referenceSizeForHeaderInSection(kit::CollectionView&,
                                                                                 kit::CollectionViewFlowLayout&, long)
{
    return kit::Size(0, 0);
}

std::optional<kit::Size> ZFComicsViewController::referenceSizeForFooterInSection(kit::CollectionView&,
                                                                                 kit::CollectionViewFlowLayout&,
                                                                                 long section)
{
    return section == 1 ? kit::Size(0, kFooterHeight) : kit::Size(0, 0);
}

void ZFComicsViewController::didSelectItemAtIndexPath(kit::CollectionView& grid, const kit::IndexPath& indexPath)
{
    if (indexPath.section() == 0) {
        // The comic comes from the cell, so tapping a cell that has not been filled yet does
        // nothing.
        auto cell = std::dynamic_pointer_cast<ZFComicItemCell>(grid.cellForItemAtIndexPath(indexPath));
        if (cell && cell->mediaItem())
            showComic(cell->mediaItem(), navigationController(), true);
    } else if (indexPath.section() == 1) {
        showMonthPage(indexPath.item());
    }
}

void ZFComicsViewController::showMonthPage(long tile)
{
    auto list = fetchedResultsController();
    const long s = tile + 1;
    // A tile past the list's last section opens nothing.
    if (!list || size_t(s) >= list->sections().size())
        return;
    const size_t count = list->sections()[size_t(s)].numberOfObjects();
    auto newest = listItem(s, 0);
    // The oldest comic is the last item of the section; an empty section yields no items and opens
    // no page.
    auto oldest = listItem(s, long(count) - 1);
    if (!newest || !oldest)
        return;
    // Recorded so that viewWillAppear refreshes only that tile's dimming when this screen shows
    // again.
    m_updated_section_index = s;
    auto page = kit::ViewController::make<ZFComicsViewController>();
    // The undated section opens an undated page. Any other section becomes a closed range from its
    // oldest to its newest created date.
    if (list->sections()[size_t(s)].name() == kUndatedSection) {
        page->setListsUndatedComics(true);
    } else {
        page->setDateRangeBegin(oldest->created());
        page->setDateRangeEnd(newest->created());
    }
    // The pushed title uses spaces and ignores the vulgar setting.
    page->setTitle(headerTitleFromDateRangeInSection(s, false, false).value_or(""));
    page->setFavoritesMode(m_favorites_mode);
    if (auto stack = navigationController())
        stack->pushViewController(page, true);
}

// --- list changes ----------------------------------------------------------------

void ZFComicsViewController::willChangeContent(kit::store::FetchedResultsController&)
{
    // Each save starts an empty batch; didChangeObject and didChangeSection record nothing without
    // one.
    m_pending = std::make_unique<PendingChanges>();
}

void ZFComicsViewController::didChangeSection(kit::store::FetchedResultsController&, const kit::store::SectionInfo&,
                                              size_t, ChangeType type)
{
    // The grid's sections are fixed (one or two); a month coming or going
    // changes what every tile shows.
    if (m_pending && (type == ChangeType::Insert || type == ChangeType::Delete))
        m_pending->reloadAll = true;
}

void ZFComicsViewController::didChangeObject(kit::store::FetchedResultsController&, const kit::store::ObjectID&,
                                             std::optional<kit::store::IndexPath> indexPath, ChangeType type,
                                             std::optional<kit::store::IndexPath> newIndexPath)
{
    if (!m_pending)
        return;
    auto& p = *m_pending;
    const auto gridPath = &ZFMonthSectionList::viewPath;
    // On the root screen only the newest month's comics are cells; a change
    // of an older month changes a tile.
    auto outside = [&](const std::optional<kit::store::IndexPath>& path) { return path && path->section != 0; };
    if (outside(indexPath) || outside(newIndexPath)) {
        p.reloadAll = true;
        return;
    }
    switch (type) {
    case ChangeType::Insert:
        if (newIndexPath)
            p.inserted.push_back(gridPath(*newIndexPath));
        break;
    case ChangeType::Delete:
        if (indexPath)
            p.deleted.push_back(gridPath(*indexPath));
        break;
    // A move is recorded as a delete at the old path plus an insert at the new one.
    case ChangeType::Move:
        if (indexPath)
            p.deleted.push_back(gridPath(*indexPath));
        if (newIndexPath)
            p.inserted.push_back(gridPath(*newIndexPath));
        break;
    case ChangeType::Update:
        if (newIndexPath || indexPath)
            p.updated.push_back(gridPath(newIndexPath ? *newIndexPath : *indexPath));
        break;
    }
}

void ZFComicsViewController::didChangeContent(kit::store::FetchedResultsController&)
{
    // Taken out first, so m_pending is null again whatever happens below.
    std::unique_ptr<PendingChanges> pending = std::move(m_pending);
    // Root screens keep their viewers in step even when the grid is absent.
    if (!isMonthPage())
        keepEveryPhotoBrowserInStep();
    auto grid = collectionView();
    if (!pending || !grid)
        return;
    if (pending->reloadAll) {
        grid->reloadData();
        return;
    }
    if (!pending->inserted.empty() || !pending->deleted.empty()) {
        // Deletes come before inserts in the batch, matching their old and new paths.
        grid->performBatchUpdates([&] {
            grid->deleteItemsAtIndexPaths(pending->deleted);
            grid->insertItemsAtIndexPaths(pending->inserted);
        });
    }
    // Updated cells are refilled in place instead of being reloaded; paths without a cell or a
    // list item are skipped.
    for (const auto& path : pending->updated) {
        auto cell = std::dynamic_pointer_cast<ZFComicItemCell>(grid->cellForItemAtIndexPath(path));
        auto item = listItem(path.section(), path.item());
        if (cell && item)
            configureCell(*cell, item, path);
    }
}
