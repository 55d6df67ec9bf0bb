#pragma once

#include "app/comics/ZFPhotoBrowserDelegate.h"
#include "app/screenbase/ZFViewController.h"
#include "kit/foundation/Date.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/store/FetchedResultsControllerDelegate.h"
#include "kit/store/ObjectID.h"
#include "kit/store/Predicate.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/Transition.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class Button;
class ImageView;
class NavigationController;
namespace store {
class FetchedResultsController;
}
}
class MediaItem;
class ZFComicItemCell;
class ZFPhotoBrowser;
class ZFShareManager;

// The comic grid. One class plays two roles: the root comics screen (the
// comics of the newest month as cells, one tile per older month, the
// favourites filter) and a month page (the comics of one month; made by
// the root when a tile is chosen). Both list comics from the store by month
// and follow the store through reloads only: the comics reload
// announcement, the filter, and a full reload flagged for the next
// appearance. Each screen owns a comic viewer, which always pages through
// the root screen's list (page 0 the oldest comic). Main thread only.
class ZFComicsViewController : public ZFViewController,
                               public kit::CollectionViewDataSource,
                               public kit::CollectionViewDelegateFlowLayout,
                               public kit::store::FetchedResultsControllerDelegate,
                               public ZFPhotoBrowserDelegate,
                               public kit::AnimationDelegate {
public:
    ~ZFComicsViewController() override;

    // --- The viewer ------------------------------------------------------
    // The root comics screen: the first screen of the comics stack (this
    // screen itself when the application has none).
    std::shared_ptr<ZFComicsViewController> rootComicsScreen();
    // Made on first use and kept until a reloadComics finds it on no stack.
    std::shared_ptr<ZFPhotoBrowser> photoBrowser();
    const std::shared_ptr<ZFPhotoBrowser>& photoBrowserIfMade() const { return m_photo_browser; }
    // Marks the comic read, turns the viewer to it and shows the viewer on
    // `stack`: animated with a zoom from its cell and a fade, else at once.
    void showComic(const std::shared_ptr<MediaItem>& comic, const std::shared_ptr<kit::NavigationController>& stack,
                   bool animated);
    // A comic of the root list drawn at random; nothing when it is empty.
    void chooseRandomInController(const std::shared_ptr<kit::NavigationController>& stack, bool animated);
    // Page p of this screen's list: position N - 1 - p, newest first.
    std::shared_ptr<MediaItem> objectAtIndex(size_t index);
    // The number of comics this screen lists.
    size_t numberOfComics();
    void animationDidStop(const std::shared_ptr<kit::Transition>& animation, bool finished) override;

    // The viewer's delegate.
    size_t numberOfPhotosInPhotoBrowser(kit::PhotoBrowser& browser) override;
    std::shared_ptr<kit::Photo> photoAtIndex(kit::PhotoBrowser& browser, size_t index) override;
    std::shared_ptr<kit::View> captionViewForPhotoAtIndex(kit::PhotoBrowser&, size_t) override { return nullptr; }
    std::optional<std::string> titleForPhotoAtIndex(kit::PhotoBrowser& browser, size_t index) override;
    void didDisplayPhotoAtIndex(kit::PhotoBrowser& browser, size_t index) override;
    void dismissPhotoBrowser(ZFPhotoBrowser& browser) override;
    void tappedFavoriteButtonForPhotoAtIndex(size_t index) override;
    bool isPhotoFavoritedAtIndex(size_t index) override;

    // Shares the page's comic once its picture has loaded. Nothing calls it:
    // the viewer's action button opens the desktop's own share sheet.
    void tappedActionButton(const std::shared_ptr<kit::View>& sender, const std::shared_ptr<kit::Photo>& photo,
                            size_t index);
    const std::shared_ptr<ZFShareManager>& shareManager() const { return m_share_manager; }

    static constexpr double kZoomSeconds = 0.3;
    static constexpr double kPushDelaySeconds = 0.2;
    static constexpr double kFadeSeconds = 0.35;
    static constexpr const char* kFadeKey = "fade";

    // --- The grid --------------------------------------------------------
    // Null until the set-up finished on a later turn of the run loop; then
    // made on first use (newest first, one section per month).
    std::shared_ptr<kit::store::FetchedResultsController> fetchedResultsController();
    kit::store::Predicate currentPredicate() const;

    // Refetches and reloads the whole grid. The viewer is dropped unless it
    // is on a stack (or on its way there): then it stays, its pages are asked
    // again and it keeps showing the comic it showed.
    void reloadComics();
    void vulgarKeyUpdated();
    bool reloadRequiredOnAppear() const { return m_reload_required_on_appear; }
    // While set, the list reports no changes; the next appearance clears it
    // after a full reload.
    void setReloadRequiredOnAppear(bool required);
    int favoritesMode() const { return m_favorites_mode; }
    void setFavoritesMode(int mode);
    void toggleFiltering();

    void configureCell(ZFComicItemCell& cell, const std::shared_ptr<MediaItem>& item, const kit::IndexPath& indexPath);
    // The month heading of a list section: "March\n2015" (or "March 2015"),
    // with a vulgar adjective line first when asked and vulgar mode is on.
    // None for a section that does not exist or whose month part is below 1,
    // except the section of the comics without a date, which is "Undated".
    std::optional<std::string> headerTitleFromDateRangeInSection(long section, bool withNewLines, bool respondToVulgar);

    // Properties.
    long totalMonths() const { return m_total_months; }
    void setTotalMonths(long months) { m_total_months = months; }
    long updatedSectionIndex() const { return m_updated_section_index; }
    void setUpdatedSectionIndex(long index) { m_updated_section_index = index; }
    bool loaded() const { return m_loaded; }
    const std::shared_ptr<kit::Button>& filterButton() const { return m_filter_button; }
    std::shared_ptr<kit::CollectionView> collectionView() const { return m_collection_view.lock(); }
    // Set on month pages only; whether a screen is a month page is decided
    // by dateRangeBegin, or by its listing the comics without a date.
    const std::optional<kit::Date>& dateRangeBegin() const { return m_date_range_begin; }
    void setDateRangeBegin(std::optional<kit::Date> date) { m_date_range_begin = date; }
    const std::optional<kit::Date>& dateRangeEnd() const { return m_date_range_end; }
    void setDateRangeEnd(std::optional<kit::Date> date) { m_date_range_end = date; }
    // The page of the comics that have no date, which the root screen lists
    // after every month, under their own last tile.
    bool listsUndatedComics() const { return m_undated; }
    void setListsUndatedComics(bool on) { m_undated = on; }
    bool isMonthPage() const { return m_date_range_begin.has_value() || m_undated; }
    static constexpr const char* kUndatedTitle = "Undated";

    // Process-wide tilts of the date labels and tiles, in radians.
    static constexpr size_t kTiltCount = 19;
    static const std::array<float, kTiltCount>& tiltTable();
    // The one animated figure under the tiles of every grid.
    static std::shared_ptr<kit::ImageView> footerFigure();

    // Collection view data source and delegate.
    long numberOfSectionsInCollectionView(kit::CollectionView& collectionView) override;
    long numberOfItemsInSection(kit::CollectionView& collectionView, long section) override;
    std::shared_ptr<kit::CollectionViewCell> cellForItemAtIndexPath(kit::CollectionView& collectionView,
                                                                    const kit::IndexPath& indexPath) override;
    std::shared_ptr<kit::CollectionReusableView> viewForSupplementaryElementOfKind(
        kit::CollectionView& collectionView, const std::string& kind, const kit::IndexPath& indexPath) override;
    std::optional<kit::Size> referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewFlowLayout&,
                                                             long section) override;
    std::optional<kit::Size> referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewFlowLayout&,
                                                             long section) override;
    void didSelectItemAtIndexPath(kit::CollectionView& collectionView, const kit::IndexPath& indexPath) override;
    void willDisplayCell(kit::CollectionView& collectionView, const std::shared_ptr<kit::CollectionViewCell>& cell,
                         const kit::IndexPath& indexPath) override;

    // List delegate (only while a flagged reload has been done).
    void willChangeContent(kit::store::FetchedResultsController&) override;
    void didChangeSection(kit::store::FetchedResultsController&, const kit::store::SectionInfo&, size_t index,
                          kit::store::ChangeType type) override;
    void didChangeObject(kit::store::FetchedResultsController&, const kit::store::ObjectID& objectID,
                         std::optional<kit::store::IndexPath> indexPath, kit::store::ChangeType type,
                         std::optional<kit::store::IndexPath> newIndexPath) override;
    void didChangeContent(kit::store::FetchedResultsController&) override;

    static constexpr const char* kMediaItemCellIdentifier = "MediaItemCell";
    static constexpr const char* kSectionItemCellIdentifier = "SectionItemCell";
    static constexpr const char* kFooterIdentifier = "FooterView";
    static constexpr const char* kHeaderIdentifier = "HeaderView";
    static constexpr double kFooterHeight = 70;
    static constexpr size_t kFetchBatchSize = 90;

protected:
    // The root screen is made with the file "ZFComicsViewController", a
    // month page with no name (which finds the same file by class name).
    explicit ZFComicsViewController(std::string nibName = {});
    void initialize() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void didReceiveMemoryWarning() override;

private:
    struct PendingChanges;
    void setup();
    void finishSetup();
    std::shared_ptr<ZFComicsViewController> selfComics() const;
    std::shared_ptr<MediaItem> listItem(long section, long item);
    void fillComicCell(const std::shared_ptr<kit::CollectionViewCell>& cell, const kit::IndexPath& indexPath);
    void showMonthPage(long tile);
    // Whether every listed comic of a list section is read.
    bool monthIsRead(long section);
    // This screen's visible comic cell for the comic, when the comic is in
    // its newest (or only) month; and the comic's list section.
    std::shared_ptr<ZFComicItemCell> visibleCellForComic(const MediaItem& comic, long* section = nullptr);
    // Writes a change of a comic's read or favourite flag at once, then shows
    // it in the comic's cell on screen, which `cellAfterSave` gives once the
    // write has reached the lists (nothing: no cell to refresh).
    void saveComicChange(const std::shared_ptr<MediaItem>& comic,
                         const std::function<std::shared_ptr<ZFComicItemCell>()>& cellAfterSave);
    std::optional<size_t> flatPosition(const MediaItem& comic);
    // The comic the viewer's page shows: the one its photo was made for,
    // whatever the root list holds at that place now.
    std::shared_ptr<MediaItem> comicOnPage(size_t index);
    // Asks the viewer for its pages again and turns it to the comic it
    // showed; when that comic is no longer listed the page stays where it was.
    void keepPhotoBrowserInStep();
    // The root's list changed: every viewer paging through it follows.
    void keepEveryPhotoBrowserInStep();

    // A reload announcement came while the screen was not shown: the list
    // is read again when next asked for.
    bool m_list_stale { false };
    std::shared_ptr<kit::store::FetchedResultsController> m_fetched_results_controller;
    long m_total_months { 0 };
    long m_updated_section_index { -1 };
    bool m_loaded { false };
    std::shared_ptr<kit::Button> m_filter_button;
    std::weak_ptr<kit::CollectionView> m_collection_view;
    std::optional<kit::Date> m_date_range_begin;
    std::optional<kit::Date> m_date_range_end;
    bool m_undated { false };
    int m_favorites_mode { 0 };
    bool m_reload_required_on_appear { false };

    std::shared_ptr<ZFShareManager> m_share_manager;
    std::shared_ptr<ZFPhotoBrowser> m_photo_browser;
    // The comic behind each photo this screen gave its viewer.
    struct ViewerPage {
        std::weak_ptr<kit::Photo> photo;
        kit::store::ObjectID comic;
    };
    std::map<size_t, ViewerPage> m_viewer_pages;
    std::unique_ptr<PendingChanges> m_pending;
    kit::NotificationObserver m_reload_observer;
    kit::NotificationObserver m_vulgar_observer;
};
