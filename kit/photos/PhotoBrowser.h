#pragma once

#include "kit/foundation/Timer.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Rect.h"
#include "kit/photos/PhotoBrowserDelegate.h"
#include "kit/ui/ViewController.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kit {

class BarButtonItem;
class Button;
class Photo;
class PhotoBrowserToolbar;
class PhotoPageView;
class ScrollView;
class ShareSheet;

// A full-screen browser that pages sideways through photos supplied by its
// delegate, one photo per page, with the navigation bar above (title, and
// whatever the controller puts there) and a toolbar below: a custom item at
// the left, previous and next arrows in the middle, the action button at
// the right. A tap on a page shows or hides the bars, a double tap zooms
// the page in or out; shown bars hide again after controlsHideDelay()
// unless shown permanently. Each time the browser appears its bars start
// out shown.
//
// Made with ViewController::make<PhotoBrowser>(delegate); the delegate is
// kept weakly. Pages are numbered from 0.
class PhotoBrowser : public ViewController {
public:
    static constexpr double kControlsFadeSeconds = 0.35;
    static constexpr double kDefaultControlsHideDelay = 5;
    static constexpr double kPagePadding = 10; // between two pages while paging

    ~PhotoBrowser() override;

    std::shared_ptr<PhotoBrowserDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PhotoBrowserDelegate> delegate) { m_delegate = std::move(delegate); }

    // Settings (before the browser is shown, or at any time for the colours).
    const Color& backgroundColor() const { return m_background; }
    void setBackgroundColor(const Color& color); // default black
    bool displayActionButton() const { return m_display_action; }
    void setDisplayActionButton(bool on); // default on
    bool displayNavArrows() const { return m_display_arrows; }
    void setDisplayNavArrows(bool on); // default off
    // On: a photo whose shape is close to the screen's fills it; off: every
    // photo is fitted whole.
    bool zoomPhotosToFill() const { return m_zoom_to_fill; }
    void setZoomPhotosToFill(bool on); // default on
    // On: dragging a page vertically far enough closes the browser.
    bool enableSwipeToDismiss() const { return m_swipe_to_dismiss; }
    void setEnableSwipeToDismiss(bool on) { m_swipe_to_dismiss = on; } // default on
    // Takes the left slot of the toolbar.
    std::shared_ptr<BarButtonItem> customToolbarLeftItem() const { return m_custom_left; }
    void setCustomToolbarLeftItem(std::shared_ptr<BarButtonItem> item);
    // Colour of the bars' buttons and arrows (default black).
    const Color& barTintColor() const { return m_bar_tint; }
    void setBarTintColor(const Color& color);
    // Nothing: shown controls stay until hidden.
    std::optional<double> controlsHideDelay() const { return m_hide_delay; }
    void setControlsHideDelay(std::optional<double> seconds) { m_hide_delay = seconds; }

    // Paging. An index beyond the last page selects the last page; with no
    // pages the index is 0.
    size_t currentIndex() const { return m_current; }
    void setCurrentPhotoIndex(size_t index);
    size_t numberOfPhotos() const;
    void showNextPhotoAnimated(bool animated);
    void showPreviousPhotoAnimated(bool animated);
    // Forgets the photos and asks the delegate again.
    void reloadData();
    // The photo of a page, asked of the delegate once and kept until reloadData.
    std::shared_ptr<Photo> photoAtIndex(size_t index);
    // The photo kept for a page, without asking the delegate; null when the
    // page has not been asked for since the last reloadData.
    std::shared_ptr<Photo> keptPhotoAtIndex(size_t index) const;

    // Controls: the navigation bar, the toolbar and the captions.
    bool areControlsHidden() const { return m_controls_hidden; }
    // Not permanent: shown controls hide again after controlsHideDelay().
    void setControlsHidden(bool hidden, bool animated, bool permanent);
    void toggleControls();

    // A tap on a page (window coordinates): one shows or hides the
    // controls, two in quick succession zoom the page in or out.
    void pageTapped(const Point& windowPoint);
    static constexpr double kDoubleTapInterval = 0.3;

    // Shows the share sheet for the current page, once its image is loaded.
    void actionButtonPressed();

    // Parts, for the screens that extend the browser and for tests.
    std::shared_ptr<ScrollView> pagingScrollView() const;
    std::shared_ptr<PhotoBrowserToolbar> toolbar() const { return m_toolbar; }
    // The page view showing `index`, when it is laid out.
    std::shared_ptr<PhotoPageView> pageViewForIndex(size_t index) const;
    std::shared_ptr<BarButtonItem> previousButtonItem() const { return m_previous_item; }
    std::shared_ptr<BarButtonItem> nextButtonItem() const { return m_next_item; }
    std::shared_ptr<BarButtonItem> actionButtonItem() const { return m_action_item; }
    std::shared_ptr<ShareSheet> shareSheet() const { return m_share_sheet; }

    // Desktop keys turn pages; Tab brings the bars back for their buttons.
    bool handleKeyCommand(KeyCommand command) override;
    // Whether the mouse pointer rests on the navigation bar or the toolbar,
    // or one of their buttons has the keyboard focus (they then stay shown).
    bool isPointerOverControls() const;
    // A desktop has no finger to tap the page with: the mouse moving over
    // the browser brings its bars back, and keeps them while it moves.
    bool pointerMoved(const Point& windowPoint) override;

protected:
    explicit PhotoBrowser(std::weak_ptr<PhotoBrowserDelegate> delegate = {});

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // Refreshes the title, the arrows and the action button; subclasses
    // extend it (call the base first).
    virtual void updateNavigation();
    // Runs each time a page becomes the current one while the browser is
    // shown: loads it and its neighbours and tells the delegate. Subclasses
    // extend it (call the base first).
    virtual void didStartViewingPageAtIndex(size_t index);

private:
    friend class PhotoBrowserPagingView;
    // Sizes the pager and its pages; the offset moves to the current page
    // only when `toCurrentPage` or the size changed, so a layout pass in
    // the middle of a swipe leaves the swipe alone.
    void layoutPages(bool toCurrentPage);
    void tilePages();
    void configurePage(PhotoPageView& page, size_t index);
    Rect frameForPageAtIndex(size_t index) const;
    // The current page, or the one an animated turn is heading for.
    size_t pageTurnedTo() const;
    void pagingDidScroll();
    void pageChanged(size_t index);
    void rebuildToolbarItems();
    void applyBarStyle();
    void restoreBarStyle();
    void applyControlsAlpha(bool hidden, bool animated);
    void scheduleControlsHide();
    void cancelControlsHide();
    void photoLoaded(Photo& photo);
    void verticalDragEnded(double distance);

    std::weak_ptr<PhotoBrowserDelegate> m_delegate;
    Color m_background { Color::black() };
    bool m_display_action { true };
    bool m_display_arrows { false };
    bool m_zoom_to_fill { true };
    bool m_swipe_to_dismiss { true };
    std::shared_ptr<BarButtonItem> m_custom_left;
    Color m_bar_tint { Color::black() };
    std::optional<double> m_hide_delay { kDefaultControlsHideDelay };

    size_t m_current { 0 };
    std::optional<size_t> m_viewed; // the last page told to didStartViewingPageAtIndex
    std::map<size_t, std::shared_ptr<Photo>> m_photos;
    bool m_controls_hidden { false };
    bool m_visible { false };
    bool m_laying_out { false };
    Size m_laid_out_size;
    std::shared_ptr<Timer> m_hide_timer;
    std::shared_ptr<Timer> m_single_tap_timer; // a first tap waiting for a second
    Point m_first_tap;

    std::shared_ptr<ScrollView> m_paging;
    std::map<size_t, std::shared_ptr<PhotoPageView>> m_pages;
    std::vector<std::shared_ptr<PhotoPageView>> m_recycled;
    std::shared_ptr<PhotoBrowserToolbar> m_toolbar;
    std::shared_ptr<BarButtonItem> m_previous_item;
    std::shared_ptr<BarButtonItem> m_next_item;
    std::shared_ptr<BarButtonItem> m_action_item;
    std::shared_ptr<ShareSheet> m_share_sheet;

    // The navigation bar's look before the browser took it over.
    struct SavedBarStyle;
    std::unique_ptr<SavedBarStyle> m_saved_bar;
};

} // namespace kit
