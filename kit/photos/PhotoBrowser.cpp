/*
 * A view controller that shows a delegate's photos one per page in a sideways pager, with a
 * toolbar and navigation bar that fade out on a timer. The delegate supplies the count, photos,
 * captions and titles. photoAtIndex caches each Photo in m_photos and wires its handlers back to
 * the browser. tilePages keeps PhotoPageViews only for the pages on screen and their neighbours,
 * recycling the rest. Scrolling reaches pagingDidScroll through the pager's delegate callback;
 * that updates m_current and calls pageChanged, which loads neighbours and unloads distant photos.
 * The pager and toolbar exist only after viewDidLoad, and layout and tiling do nothing before
 * then.
 */
#include "kit/photos/PhotoBrowser.h"

#include "kit/foundation/Clock.h"
#include "kit/photos/Photo.h"
#include "kit/photos/PhotoBrowserToolbar.h"
#include "kit/photos/PhotoPageView.h"
#include "kit/sharing/ShareSheet.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Touch.h"
#include "kit/ui/Window.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kit {

// The sideways pager: a tap (a touch that never became a drag) shows or
// hides the controls, a long vertical stroke may close the browser.
class PhotoBrowserPagingView : public ScrollView, public ScrollViewDelegate {
public:
    // The vertical travel, in window coordinates, that a stroke needs to count as a swipe.
    // verticalDragEnded checks the same threshold.
    static constexpr double kDismissDistance = 100;

    static std::shared_ptr<PhotoBrowserPagingView> make(PhotoBrowser& browser)
    {
        auto view = create<PhotoBrowserPagingView>();
        // A raw back pointer. The browser's destructor nulls it, so a pager that outlives the
        // browser calls nothing.
        view->m_browser = &browser;
        return view;
    }

    void scrollViewDidScroll(ScrollView&) override
    {
        if (m_browser)
            m_browser->pagingDidScroll();
    }

    void touchesBegan(const TouchSet& touches, const Event& event) override
    {
        // Only the first touch of the set is tracked, in window coordinates, to match the end
        // point measured in touchesEnded.
        if (!touches.empty())
            m_stroke_start = touches.front()->locationInView(nullptr);
        ScrollView::touchesBegan(touches, event);
    }

    void touchesEnded(const TouchSet& touches, const Event& event) override
    {
        // A long, mostly vertical stroke is a swipe, not a tap: the pager
        // itself only moves sideways and would take it for one.
        m_swipe_distance = 0;
        if (!touches.empty()) {
            const Point end = touches.front()->locationInView(nullptr);
            const double dx = end.x - m_stroke_start.x;
            const double dy = end.y - m_stroke_start.y;
            // A stroke qualifies when it travels at least kDismissDistance vertically and more
            // than twice as far vertically as sideways. dy 150 with dx 60 qualifies; dy 150 with
            // dx 80 does not.
            if (std::abs(dy) >= kDismissDistance && std::abs(dy) > 2 * std::abs(dx))
                m_swipe_distance = std::abs(dy);
        }
        // The swipe distance is set before the base handler runs, so didTap, if reached during
        // this stroke, sees it and skips the tap. It is cleared right after, so the next stroke
        // starts from zero.
        ScrollView::touchesEnded(touches, event);
        const double distance = m_swipe_distance;
        m_swipe_distance = 0;
        if (m_browser && distance > 0)
            m_browser->verticalDragEnded(distance);
    }

    // A wheel or trackpad turns whole pages: its steps add up until they
    // make a page's worth, then it rests a moment, so one flick of the
    // fingers turns one page. Either axis turns.
    bool scrollWheel(const Point& delta) override
    {
        // Reports the wheel as unhandled when there is no browser or the pager is locked, as it is
        // while a page is zoomed.
        if (!m_browser || !isScrollEnabled())
            return false;
        const double now = kit::clock().monotonic();
        // During the rest period, steps are reported as handled but not added up. This keeps the
        // tail of one flick from turning a second page.
        if (now < m_wheel_rest_until)
            return true;
        // Each step counts only its larger axis: a delta of (-3, 10) adds 10.
        m_wheel_sum += std::abs(delta.x) > std::abs(delta.y) ? delta.x : delta.y;
        // Steps of 12 reach 48 on the fourth one and turn one page forward; the sum then restarts
        // at zero.
        if (std::abs(m_wheel_sum) < kWheelPageStep)
            return true;
        const bool forward = m_wheel_sum > 0;
        m_wheel_sum = 0;
        m_wheel_rest_until = now + kWheelRestSeconds;
        if (forward)
            m_browser->showNextPhotoAnimated(true);
        else
            m_browser->showPreviousPhotoAnimated(true);
        return true;
    }

    PhotoBrowser* m_browser { nullptr };

protected:
    static constexpr double kWheelPageStep = 40; // one notch of a wheel
    static constexpr double kWheelRestSeconds = 0.4;

    PhotoBrowserPagingView() = default;
    // The point arrives in the pager's coordinates and is converted to window coordinates, which
    // is what pageTapped compares against m_first_tap.
    void didTap(const Point& point) override
    {
        if (m_browser && m_swipe_distance == 0)
            m_browser->pageTapped(convertPointTo(point, nullptr));
    }

private:
    Point m_stroke_start;
    // Non-zero only inside touchesEnded, between the stroke test and the return of the base
    // handler.
    double m_swipe_distance { 0 };
    double m_wheel_sum { 0 };
    // A monotonic clock time; 0 means no rest is pending.
    double m_wheel_rest_until { 0 };
};

// A snapshot of the navigation bar, taken by the first applyBarStyle and put back by
// restoreBarStyle.
struct PhotoBrowser::SavedBarStyle {
    bool translucent { false };
    std::optional<Color> barTint;
    Color tint;
    double alpha { 1 };
    bool interaction { true };
};

namespace {

enum class Icon { Previous, Next, Action };

// The toolbar's pictures, drawn at twice their size in points so they stay
// sharp on dense screens.
std::shared_ptr<Image> toolbarIcon(Icon icon, const Color& color)
{
    // Icons are 24-point squares, rendered at 48 pixels and handed to Image with scale 2.
    constexpr int kScale = 2;
    const int side = 24 * kScale;
    QImage pixels(side, side, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color.toQColor(), 2.0 * kScale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double s = kScale;
    switch (icon) {
    case Icon::Previous:
        // Coordinates are on the 24-point grid and multiplied by s to reach pixels.
        painter.drawPolyline(QPolygonF({ QPointF(15 * s, 4 * s), QPointF(7 * s, 12 * s), QPointF(15 * s, 20 * s) }));
        break;
    case Icon::Next:
        painter.drawPolyline(QPolygonF({ QPointF(9 * s, 4 * s), QPointF(17 * s, 12 * s), QPointF(9 * s, 20 * s) }));
        break;
    case Icon::Action: {
        // A tray with an arrow rising out of it.
        QPainterPath tray;
        tray.moveTo(9 * s, 9 * s);
        tray.lineTo(5 * s, 9 * s);
        tray.lineTo(5 * s, 22 * s);
        tray.lineTo(19 * s, 22 * s);
        tray.lineTo(19 * s, 9 * s);
        tray.lineTo(15 * s, 9 * s);
        painter.drawPath(tray);
        painter.drawLine(QPointF(12 * s, 2 * s), QPointF(12 * s, 15 * s));
        painter.drawPolyline(QPolygonF({ QPointF(8 * s, 6 * s), QPointF(12 * s, 2 * s), QPointF(16 * s, 6 * s) }));
        break;
    }
    }
    painter.end();
    return Image::fromQImage(std::move(pixels), kScale);
}

std::shared_ptr<BarButtonItem> iconItem(Icon icon, const Color& color, std::function<void()> action)
{
    // A 44-point square button wraps the icon. Its disabled image is the same icon at 0.3 alpha.
    auto button = Button::make({ 0, 0, 44, 44 });
    button->setBackgroundColor(Color::clear());
    button->setImage(toolbarIcon(icon, color), ControlStates::Normal);
    button->setImage(toolbarIcon(icon, color.withAlpha(0.3)), ControlStates::Disabled);
    // The action is wired to both the button's touch-up and the item's own action, so it fires
    // whichever way the item is triggered.
    button->addTarget([action](Control&) { action(); }, ControlEvent::TouchUpInside);
    auto item = BarButtonItem::withCustomView(button);
    item->setAction([action](BarButtonItem&) { action(); });
    return item;
}

// Both the item and its custom-view control are switched, because the button shows its own
// Disabled image.
void setItemEnabled(const std::shared_ptr<BarButtonItem>& item, bool enabled)
{
    if (!item)
        return;
    item->setEnabled(enabled);
    if (auto button = std::dynamic_pointer_cast<Control>(item->customView()))
        button->setEnabled(enabled);
}

} // namespace

PhotoBrowser::PhotoBrowser(std::weak_ptr<PhotoBrowserDelegate> delegate) : m_delegate(std::move(delegate))
{
}

// Timers are invalidated and the cached photos' handlers cleared, since the photos are shared and
// may outlive the browser. The pager's back pointer is nulled for the same reason.
PhotoBrowser::~PhotoBrowser()
{
    if (m_hide_timer)
        m_hide_timer->invalidate();
    if (m_single_tap_timer)
        m_single_tap_timer->invalidate();
    for (auto& [index, photo] : m_photos) {
        photo->setLoadedHandler({});
        photo->setProgressHandler({});
    }
    if (auto paging = std::dynamic_pointer_cast<PhotoBrowserPagingView>(m_paging))
        paging->m_browser = nullptr;
}

// Applies the colour to the view, the pager and the live pages. Pages placed later pick it up in
// configurePage.
void PhotoBrowser::setBackgroundColor(const Color& color)
{
    m_background = color;
    if (auto v = viewIfLoaded())
        v->setBackgroundColor(color);
    if (m_paging)
        m_paging->setBackgroundColor(color);
    for (auto& [index, page] : m_pages)
        page->setBackgroundColor(color);
}

// Before the view loads, rebuildToolbarItems returns early; viewDidLoad later builds the items
// from the stored flags.
void PhotoBrowser::setDisplayActionButton(bool on)
{
    m_display_action = on;
    rebuildToolbarItems();
}

void PhotoBrowser::setDisplayNavArrows(bool on)
{
    m_display_arrows = on;
    rebuildToolbarItems();
}

void PhotoBrowser::setZoomPhotosToFill(bool on)
{
    m_zoom_to_fill = on;
    for (auto& [index, page] : m_pages)
        page->setZoomToFill(on);
}

void PhotoBrowser::setCustomToolbarLeftItem(std::shared_ptr<BarButtonItem> item)
{
    m_custom_left = std::move(item);
    rebuildToolbarItems();
}

void PhotoBrowser::setBarTintColor(const Color& color)
{
    m_bar_tint = color;
    // The icons are drawn in the tint.
    m_previous_item.reset();
    m_next_item.reset();
    m_action_item.reset();
    rebuildToolbarItems();
    // While the browser is not shown, the bar is left alone; applyBarStyle uses the new tint on
    // the next appearance.
    if (m_visible)
        applyBarStyle();
}

size_t PhotoBrowser::numberOfPhotos() const
{
    // With no delegate available, the browser has no photos.
    auto d = delegate();
    return d ? d->numberOfPhotosInPhotoBrowser(const_cast<PhotoBrowser&>(*this)) : 0;
}

void PhotoBrowser::setCurrentPhotoIndex(size_t index)
{
    const size_t count = numberOfPhotos();
    // Clamped into range: with 5 photos, 9 becomes 4; with none, any index becomes 0.
    index = count == 0 ? 0 : std::min(index, count - 1);
    m_current = index;
    if (isViewLoaded() && m_paging) {
        layoutPages(true);
        // A change is reported only while visible and only when it differs from the page last
        // reported, so setting the same index twice does not repeat didDisplayPhotoAtIndex.
        if (m_visible && m_viewed != m_current)
            pageChanged(m_current);
    }
}

size_t PhotoBrowser::pageTurnedTo() const
{
    // The page under the pager's offset changes only half way through a
    // turn: a second quick click on an arrow (or key) goes on from the page
    // the first is turning to, or it would turn to that same page again.
    const double width = m_paging ? m_paging->bounds().width() : 0;
    const auto target = m_paging ? m_paging->animationTarget() : std::nullopt;
    const size_t count = numberOfPhotos();
    if (!target || width <= 0 || count == 0)
        return m_current;
    // Rounds the animation target to a page: width 340 and target x 680 give page 2.
    return size_t(std::clamp(std::round(target->x / width), 0.0, double(count - 1)));
}

void PhotoBrowser::showNextPhotoAnimated(bool animated)
{
    const size_t count = numberOfPhotos();
    const size_t from = pageTurnedTo();
    // Also stops on the last page. With count 0, from is 0, so the test holds as well.
    if (from + 1 >= count || !m_paging)
        return;
    m_paging->setContentOffset(frameForPageAtIndex(from + 1).origin, animated);
    // Without animation, pagingDidScroll is called directly so m_current and the tiles update at
    // once.
    if (!animated)
        pagingDidScroll();
}

void PhotoBrowser::showPreviousPhotoAnimated(bool animated)
{
    const size_t from = pageTurnedTo();
    if (from == 0 || !m_paging)
        return;
    m_paging->setContentOffset(frameForPageAtIndex(from - 1).origin, animated);
    if (!animated)
        pagingDidScroll();
}

// Drops every cached photo and page (pages are not recycled here), so the next layout asks the
// delegate afresh. Handlers are cleared first so a load still under way on an old photo cannot
// reach the browser.
void PhotoBrowser::reloadData()
{
    for (auto& [index, photo] : m_photos) {
        photo->setLoadedHandler({});
        photo->setProgressHandler({});
    }
    m_photos.clear();
    for (auto& [index, page] : m_pages) {
        page->removeFromSuperview();
        page->setPhoto(nullptr);
    }
    m_pages.clear();
    const size_t count = numberOfPhotos();
    // Keeps the current index but pulls it back into the new range.
    m_current = count == 0 ? 0 : std::min(m_current, count - 1);
    if (isViewLoaded() && m_paging) {
        layoutPages(true);
        updateNavigation();
    }
}

// Caches one Photo per index so its handlers are attached once. A null from the delegate is not
// cached, so that index is asked for again next time.
std::shared_ptr<Photo> PhotoBrowser::photoAtIndex(size_t index)
{
    if (index >= numberOfPhotos())
        return nullptr;
    if (auto found = m_photos.find(index); found != m_photos.end())
        return found->second;
    auto d = delegate();
    auto photo = d ? d->photoAtIndex(*this, index) : nullptr;
    if (!photo)
        return nullptr;
    std::weak_ptr<ViewController> weakSelf = self();
    // The browser is captured weakly: the browser holds the photo in m_photos, so a strong capture
    // would form a cycle.
    photo->setLoadedHandler([weakSelf](Photo& loaded) {
        if (auto browser = std::static_pointer_cast<PhotoBrowser>(weakSelf.lock()))
            browser->photoLoaded(loaded);
    });
    // The index is captured and looked up on each call because pages are reused for other indices.
    // Progress reaches whichever page shows this index at the time.
    photo->setProgressHandler([weakSelf, index](Photo&, double progress) {
        auto browser = std::static_pointer_cast<PhotoBrowser>(weakSelf.lock());
        if (!browser)
            return;
        if (auto page = browser->pageViewForIndex(index))
            page->setProgress(progress);
    });
    m_photos[index] = photo;
    return photo;
}

std::shared_ptr<Photo> PhotoBrowser::keptPhotoAtIndex(size_t index) const
{
    auto found = m_photos.find(index);
    return found == m_photos.end() ? nullptr : found->second;
}

std::shared_ptr<ScrollView> PhotoBrowser::pagingScrollView() const
{
    return m_paging;
}

std::shared_ptr<PhotoPageView> PhotoBrowser::pageViewForIndex(size_t index) const
{
    auto found = m_pages.find(index);
    return found == m_pages.end() ? nullptr : found->second;
}

void PhotoBrowser::viewDidLoad()
{
    ViewController::viewDidLoad();
    auto v = view();
    v->setBackgroundColor(m_background);
    v->setClipsToBounds(true);

    // The pager acts as its own scroll delegate, so scrolling reaches pagingDidScroll.
    m_paging = PhotoBrowserPagingView::make(*this);
    auto paging = std::static_pointer_cast<PhotoBrowserPagingView>(m_paging);
    m_paging->setDelegate(std::weak_ptr<ScrollViewDelegate>(paging));
    m_paging->setPagingEnabled(true);
    m_paging->setShowsHorizontalScrollIndicator(false);
    m_paging->setShowsVerticalScrollIndicator(false);
    m_paging->setBackgroundColor(m_background);
    m_paging->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    v->addSubview(m_paging);

    m_toolbar = PhotoBrowserToolbar::make();
    m_toolbar->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
    v->addSubview(m_toolbar);
    // The toolbar exists only from here on, so this is the first point at which items can be
    // built.
    rebuildToolbarItems();
}

void PhotoBrowser::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Set first, because applyControlsAlpha fades the navigation bar only while m_visible is true.
    m_visible = true;
    applyBarStyle();
    reloadData();
    // Each showing starts with the bars in view, so Done can be seen.
    m_controls_hidden = false;
    applyControlsAlpha(false, false);
    m_viewed.reset();
    pageChanged(m_current);
}

void PhotoBrowser::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // The auto-hide countdown starts only once the browser is on screen; scheduleControlsHide also
    // refuses while not visible.
    if (!m_controls_hidden)
        scheduleControlsHide();
}

void PhotoBrowser::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    cancelControlsHide();
    // The stack's bar is given back before m_visible clears.
    restoreBarStyle();
    m_visible = false;
    m_viewed.reset();
}

void PhotoBrowser::viewWillLayoutSubviews()
{
    ViewController::viewWillLayoutSubviews();
    // Passing false keeps the current offset unless the view's size changed, so an ordinary layout
    // does not snap the pager.
    layoutPages(false);
}

Rect PhotoBrowser::frameForPageAtIndex(size_t index) const
{
    // Pages sit side by side, each one pager-width wide: with width 340, page 3 starts at x 1020.
    const Rect b = m_paging ? m_paging->bounds() : Rect();
    return { double(index) * b.width(), 0, b.width(), b.height() };
}

void PhotoBrowser::layoutPages(bool toCurrentPage)
{
    // m_laying_out stops re-entry: setFrame and setContentOffset can scroll the pager, which leads
    // back here through pagingDidScroll.
    if (!m_paging || m_laying_out)
        return;
    m_laying_out = true;
    const Rect b = view()->bounds();
    // The pager is wider than the view by the gap shown between pages.
    m_paging->setFrame({ -kPagePadding, 0, b.width() + 2 * kPagePadding, b.height() });
    const size_t count = numberOfPhotos();
    // The content is count pager-widths wide, so one page step covers a page and its padding.
    m_paging->setContentSize({ double(count) * m_paging->bounds().width(), b.height() });
    if (count > 0 && m_current >= count)
        m_current = count - 1;
    // The offset is forced when asked, or when the view's size changed, since an old offset would
    // point between pages at the new width.
    if (toCurrentPage || b.size != m_laid_out_size)
        m_paging->setContentOffset(frameForPageAtIndex(m_current).origin, false);
    m_laid_out_size = b.size;
    m_toolbar->setFrame({ 0, b.height() - PhotoBrowserToolbar::kHeight, b.width(), PhotoBrowserToolbar::kHeight });
    m_laying_out = false;
    // Tiling runs after the guard is lowered, using the new widths.
    tilePages();
}

void PhotoBrowser::tilePages()
{
    if (!m_paging)
        return;
    const size_t count = numberOfPhotos();
    const double width = m_paging->bounds().width();
    size_t first = 0;
    size_t last = 0;
    if (count > 0 && width > 0) {
        const double x = m_paging->contentOffset().x;
        // Padding shrinks the window so a page counts only when more than a sliver shows. Pages
        // floor((x+2p)/w) through floor((x+w-2p-1)/w) are kept, where p is kPagePadding; at a rest
        // offset x = k·w, both give k.
        const double lo = std::floor((x + 2 * kPagePadding) / width);
        const double hi = std::floor((x + width - 2 * kPagePadding - 1) / width);
        first = size_t(std::clamp(lo, 0.0, double(count - 1)));
        last = size_t(std::clamp(hi, 0.0, double(count - 1)));
        // The neighbours of the current page stay ready, so paging shows
        // their pictures at once.
        first = std::min(first, m_current == 0 ? 0 : m_current - 1);
        last = std::max(last, std::min(count - 1, m_current + 1));
    }
    // Pages outside first..last are detached, emptied and kept for reuse. With no photos, all of
    // them go.
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (count == 0 || it->first < first || it->first > last) {
            it->second->removeFromSuperview();
            it->second->setPhoto(nullptr);
            m_recycled.push_back(it->second);
            it = m_pages.erase(it);
        } else {
            ++it;
        }
    }
    if (count == 0)
        return;
    for (size_t index = first; index <= last; ++index) {
        auto page = pageViewForIndex(index);
        if (!page) {
            // A recycled page is reused before a new one is made; configurePage resets its index,
            // photo and caption.
            if (!m_recycled.empty()) {
                page = m_recycled.back();
                m_recycled.pop_back();
            } else {
                page = PhotoPageView::make();
            }
            m_pages[index] = page;
            m_paging->addSubview(page);
            configurePage(*page, index);
        }
        const Rect frame = frameForPageAtIndex(index);
        // Each page is inset by kPagePadding on both sides of its slot, leaving the gap between
        // pictures.
        page->setFrame({ frame.x() + kPagePadding, 0, frame.width() - 2 * kPagePadding, frame.height() });
    }
}

// Runs only when a page is newly placed at an index, not on every tile pass.
void PhotoBrowser::configurePage(PhotoPageView& page, size_t index)
{
    std::weak_ptr<ViewController> weakSelf = self();
    page.setTapHandler([weakSelf](const Point& point) {
        if (auto browser = std::static_pointer_cast<PhotoBrowser>(weakSelf.lock()))
            browser->pageTapped(point);
    });
    page.setIndex(index);
    page.setBackgroundColor(m_background);
    page.setZoomToFill(m_zoom_to_fill);
    auto photo = photoAtIndex(index);
    page.setPhoto(photo);
    auto d = delegate();
    auto caption = d ? d->captionViewForPhotoAtIndex(*this, index) : nullptr;
    page.setCaptionView(caption);
    if (caption)
        caption->setAlpha(m_controls_hidden ? 0 : 1);
    // Only a photo with no image and no load under way is started here. A photo already loading
    // reports back through photoLoaded.
    if (photo && !photo->underlyingImage() && !photo->isLoading()) {
        photo->loadUnderlyingImageAndNotify();
        page.displayImage();
    }
}

void PhotoBrowser::pagingDidScroll()
{
    if (m_laying_out || !m_paging)
        return;
    const size_t count = numberOfPhotos();
    const double width = m_paging->bounds().width();
    if (count == 0 || width <= 0)
        return;
    // The current page is the one whose slot holds the pager's centre: width 340 and offset 500
    // give floor(670/340) = 1.
    const double position = std::floor((m_paging->contentOffset().x + width / 2) / width);
    const size_t index = size_t(std::clamp(position, 0.0, double(count - 1)));
    if (index != m_current) {
        m_current = index;
        // While hidden, m_current still tracks the offset, but no page-change work is done;
        // viewWillAppear catches up.
        if (m_visible)
            pageChanged(index);
    }
    tilePages();
}

void PhotoBrowser::pageChanged(size_t index)
{
    // Records the reported page so setCurrentPhotoIndex can skip a repeat.
    m_viewed = index;
    // A new page starts zoomed out, and the pager turns again.
    for (auto& [i, page] : m_pages)
        page->setZoomed(false);
    if (m_paging)
        m_paging->setScrollEnabled(true);
    tilePages();
    updateNavigation();
    didStartViewingPageAtIndex(index);
}

// Unloads photos more than two pages away and starts loads for the page and its direct neighbours.
// Viewing page 5 unloads 0 to 2 and 8 onward, keeping 3 to 7.
void PhotoBrowser::didStartViewingPageAtIndex(size_t index)
{
    // Photos well away from this page give their memory back.
    for (auto& [i, photo] : m_photos)
        if (i + 2 < index || i > index + 2)
            photo->unloadUnderlyingImage();
    const size_t count = numberOfPhotos();
    // Runs from index-1 to index+1, clipped to the list. The break covers an empty list, where the
    // clipped end is still 0.
    for (size_t i = index == 0 ? 0 : index - 1; i <= std::min(count == 0 ? 0 : count - 1, index + 1); ++i) {
        if (count == 0)
            break;
        if (auto photo = photoAtIndex(i); photo && !photo->underlyingImage() && !photo->isLoading())
            photo->loadUnderlyingImageAndNotify();
    }
    // The delegate hears only about an index that exists.
    if (auto d = delegate(); d && index < count)
        d->didDisplayPhotoAtIndex(*this, index);
}

void PhotoBrowser::updateNavigation()
{
    const size_t count = numberOfPhotos();
    auto d = delegate();
    // The delegate's title wins. Otherwise, index 2 of 7 reads "3 of 7", and a single photo gets a
    // blank title.
    std::optional<std::string> title = d && count > 0 ? d->titleForPhotoAtIndex(*this, m_current) : std::nullopt;
    if (!title)
        title = count > 1 ? std::to_string(m_current + 1) + " of " + std::to_string(count) : std::string();
    navigationItem()->setTitle(*title);
    setItemEnabled(m_previous_item, m_current > 0);
    setItemEnabled(m_next_item, count > 0 && m_current + 1 < count);
    auto photo = count > 0 ? m_photos.find(m_current) : m_photos.end();
    // Sharing is enabled only once the current photo's image is loaded; photoLoaded reruns this
    // when the image arrives.
    setItemEnabled(m_action_item, photo != m_photos.end() && photo->second->underlyingImage() != nullptr);
}

void PhotoBrowser::photoLoaded(Photo& photo)
{
    for (auto& [index, page] : m_pages)
        if (page->photo().get() == &photo)
            page->displayImage();
    // Navigation is refreshed only when the loaded photo is the current one, since only that photo
    // affects the action item.
    if (auto current = m_photos.find(m_current); current != m_photos.end() && current->second.get() == &photo)
        updateNavigation();
}

void PhotoBrowser::rebuildToolbarItems()
{
    if (!m_toolbar)
        return;
    std::weak_ptr<ViewController> weakSelf = self();
    // Adapts a plain function into an action that holds the browser weakly and does nothing once
    // it is gone. The lambdas passed in capture nothing, so they convert to function pointers.
    auto withBrowser = [weakSelf](void (*f)(PhotoBrowser&)) {
        return [weakSelf, f] {
            if (auto browser = std::static_pointer_cast<PhotoBrowser>(weakSelf.lock()))
                f(*browser);
        };
    };
    // Items are built once and kept; setBarTintColor clears them so they are redrawn in the new
    // tint.
    if (!m_previous_item)
        m_previous_item = iconItem(Icon::Previous, m_bar_tint,
                                   withBrowser([](PhotoBrowser& b) { b.showPreviousPhotoAnimated(true); }));
    if (!m_next_item)
        m_next_item = iconItem(Icon::Next, m_bar_tint,
                               withBrowser([](PhotoBrowser& b) { b.showNextPhotoAnimated(true); }));
    if (!m_action_item)
        m_action_item = iconItem(Icon::Action, m_bar_tint,
                                 withBrowser([](PhotoBrowser& b) { b.actionButtonPressed(); }));

    const auto flexible = [] { return BarButtonItem::withSystemItem(BarButtonItem::SystemItem::FlexibleSpace); };
    std::vector<std::shared_ptr<BarButtonItem>> items;
    // The left and right slots keep the same width, so the arrows stay centred.
    items.push_back(m_custom_left ? m_custom_left : BarButtonItem::fixedSpace(44));
    items.push_back(flexible());
    if (m_display_arrows) {
        items.push_back(m_previous_item);
        items.push_back(flexible());
        items.push_back(m_next_item);
        items.push_back(flexible());
    }
    items.push_back(m_display_action ? m_action_item : BarButtonItem::fixedSpace(44));
    m_toolbar->setItems(std::move(items));
    // The toolbar is hidden when it would hold only spacers.
    m_toolbar->setHidden(!m_custom_left && !m_display_arrows && !m_display_action);
    if (isViewLoaded())
        updateNavigation();
}

void PhotoBrowser::applyBarStyle()
{
    auto stack = navigationController();
    if (!stack)
        return;
    auto bar = stack->navigationBar();
    // Only the first call after a restore takes the snapshot, so reapplying while already styled
    // does not record the browser's own style as the original.
    if (!m_saved_bar) {
        m_saved_bar = std::make_unique<SavedBarStyle>();
        m_saved_bar->translucent = bar->isTranslucent();
        m_saved_bar->barTint = bar->barTintColor();
        m_saved_bar->tint = bar->tintColor();
        m_saved_bar->alpha = bar->alpha();
        m_saved_bar->interaction = bar->isUserInteractionEnabled();
    }
    // The platform's light bar: no colour of its own, see-through. The
    // pages reach under it, so the picture fills the screen once the bars
    // have faded out.
    bar->setTranslucent(true);
    bar->setBarTintColor(std::nullopt);
    bar->setTintColor(m_bar_tint);
    stack->setExtendsUnderBar(self(), true);
}

void PhotoBrowser::restoreBarStyle()
{
    auto stack = navigationController();
    if (!stack || !m_saved_bar)
        return;
    auto bar = stack->navigationBar();
    // Pending fades are removed first so an animation in flight cannot overwrite the restored
    // alpha.
    bar->removeAllAnimations();
    bar->setTranslucent(m_saved_bar->translucent);
    bar->setBarTintColor(m_saved_bar->barTint);
    bar->setTintColor(m_saved_bar->tint);
    bar->setAlpha(m_saved_bar->alpha);
    bar->setUserInteractionEnabled(m_saved_bar->interaction);
    m_saved_bar.reset();
    stack->setExtendsUnderBar(self(), false);
}

void PhotoBrowser::setControlsHidden(bool hidden, bool animated, bool permanent)
{
    cancelControlsHide();
    m_controls_hidden = hidden;
    applyControlsAlpha(hidden, animated);
    // permanent keeps shown controls up with no countdown. Hiding never schedules one.
    if (!hidden && !permanent)
        scheduleControlsHide();
}

void PhotoBrowser::pageTapped(const Point& windowPoint)
{
    // A tap is the second of a pair when the first one's timer is still running and the tap lands
    // within twice the drag threshold of it.
    const bool second = m_single_tap_timer && m_single_tap_timer->isValid()
        && windowPoint.distanceTo(m_first_tap) <= 2 * ScrollView::kDragThreshold;
    if (m_single_tap_timer)
        m_single_tap_timer->invalidate();
    m_single_tap_timer.reset();
    // A double tap toggles zoom at the tapped point, converted to the page's coordinates. The
    // pending single tap was cancelled above, so the controls do not toggle as well.
    if (second) {
        if (auto page = pageViewForIndex(m_current)) {
            page->setZoomed(!page->isZoomed(), page->convertPointFrom(windowPoint, nullptr));
            // A zoomed page pans under the finger instead of turning.
            if (m_paging)
                m_paging->setScrollEnabled(!page->isZoomed());
        }
        return;
    }
    m_first_tap = windowPoint;
    std::weak_ptr<ViewController> weakSelf = self();
    // A lone tap toggles the controls only after kDoubleTapInterval passes with no second tap.
    m_single_tap_timer = Timer::scheduled(kDoubleTapInterval, false, [weakSelf](Timer&) {
        if (auto browser = std::static_pointer_cast<PhotoBrowser>(weakSelf.lock())) {
            browser->m_single_tap_timer.reset();
            browser->toggleControls();
        }
    });
}

void PhotoBrowser::toggleControls()
{
    setControlsHidden(!m_controls_hidden, true, false);
}

void PhotoBrowser::applyControlsAlpha(bool hidden, bool animated)
{
    if (!isViewLoaded())
        return;
    // The toolbar is always faded; captions follow in the loop below.
    std::vector<std::shared_ptr<View>> views { m_toolbar };
    // The bar belongs to the stack: only while the browser is shown on it.
    if (auto stack = navigationController(); stack && m_visible)
        views.push_back(stack->navigationBar());
    const double alpha = hidden ? 0 : 1;
    // The view list is captured by value, so the animation block does not reach back into the
    // browser.
    auto apply = [views, alpha, hidden] {
        for (auto& v : views) {
            v->setAlpha(alpha);
            v->setUserInteractionEnabled(!hidden);
        }
    };
    // The bars take clicks while they fade in: a quick click on a button
    // that has just appeared must not fall through to the page below.
    if (animated)
        View::animate(kControlsFadeSeconds, 0, Animation::AllowUserInteraction, apply);
    else
        apply();
    for (auto& [index, page] : m_pages)
        page->setCaptionHidden(hidden, animated);
}

void PhotoBrowser::scheduleControlsHide()
{
    cancelControlsHide();
    // A missing delay turns auto-hiding off.
    if (!m_hide_delay || !m_visible)
        return;
    std::weak_ptr<ViewController> weakSelf = self();
    m_hide_timer = Timer::scheduled(*m_hide_delay, false, [weakSelf](Timer&) {
        auto browser = std::static_pointer_cast<PhotoBrowser>(weakSelf.lock());
        if (!browser)
            return;
        // Cleared so that pointerMoved and later checks do not treat the timer that just fired as
        // still pending.
        browser->m_hide_timer.reset();
        // Not while the person is choosing how to share.
        if (browser->m_share_sheet && browser->m_share_sheet->actionSheet()
            && browser->m_share_sheet->actionSheet()->isVisible())
            return;
        // Not under the mouse pointer: it is on its way to a button.
        if (browser->isPointerOverControls()) {
            // Tries again after a full delay rather than hiding under the pointer.
            browser->scheduleControlsHide();
            return;
        }
        browser->setControlsHidden(true, true, false);
    });
}

void PhotoBrowser::cancelControlsHide()
{
    if (m_hide_timer)
        m_hide_timer->invalidate();
    m_hide_timer.reset();
}

void PhotoBrowser::actionButtonPressed()
{
    auto photo = numberOfPhotos() > 0 ? photoAtIndex(m_current) : nullptr;
    if (!photo || !photo->underlyingImage() || !isViewLoaded())
        return;
    // Auto-hide stays off while the sheet is up, until its completion reschedules it.
    // m_share_sheet is kept so the hide timer can see the sheet.
    cancelControlsHide();
    m_share_sheet = ShareSheet::make(photo->underlyingImage(), photo->caption());
    std::weak_ptr<ViewController> weakSelf = self();
    m_share_sheet->setCompletion([weakSelf](std::optional<ShareSheet::Activity>, bool) {
        if (auto browser = std::static_pointer_cast<PhotoBrowser>(weakSelf.lock()))
            browser->scheduleControlsHide();
    });
    m_share_sheet->showInView(view());
}

void PhotoBrowser::verticalDragEnded(double distance)
{
    // Does nothing unless swipe-to-dismiss is on. A presented browser is dismissed; one on a
    // navigation stack is popped only if it is the top controller.
    if (!m_swipe_to_dismiss || distance < PhotoBrowserPagingView::kDismissDistance)
        return;
    if (presentingViewController()) {
        dismissViewController(true);
    } else if (auto stack = navigationController(); stack && stack->topViewController().get() == this) {
        stack->popViewController(true);
    }
}

// Pointer motion while visible brings hidden controls back or restarts a pending countdown. With
// controls shown permanently (no timer), nothing changes.
bool PhotoBrowser::pointerMoved(const Point&)
{
    if (!m_visible)
        return false;
    if (m_controls_hidden)
        setControlsHidden(false, true, false);
    else if (m_hide_timer)
        scheduleControlsHide();
    return true;
}

// Checks the toolbar and the stack's navigation bar, skipping any bar that is hidden or in another
// window.
bool PhotoBrowser::isPointerOverControls() const
{
    auto loaded = viewIfLoaded();
    auto window = loaded ? loaded->window() : nullptr;
    if (!window)
        return false;
    std::vector<std::shared_ptr<View>> bars { m_toolbar };
    if (auto stack = navigationController())
        bars.push_back(stack->navigationBar());
    // A button of the bars that has the keyboard focus holds them too.
    const auto focus = window->keyFocus();
    const auto pointer = window->pointerLocation();
    for (const auto& bar : bars) {
        if (!bar || bar->isHidden() || bar->window() != window)
            continue;
        if (focus && focus->isDescendantOf(bar.get()))
            return true;
        if (pointer && bar->pointInside(bar->convertPointFrom(*pointer, nullptr)))
            return true;
    }
    return false;
}

// Keys turn pages as the wheel does: back with Left, Up and Page Up, on
// with Right, Down, Page Down and Space; Home and End go to the ends.
bool PhotoBrowser::handleKeyCommand(KeyCommand command)
{
    const size_t count = numberOfPhotos();
    switch (command) {
    case KeyCommand::LineLeft:
    case KeyCommand::LineUp:
    case KeyCommand::PageUp: showPreviousPhotoAnimated(true); return true;
    case KeyCommand::LineRight:
    case KeyCommand::LineDown:
    case KeyCommand::PageDown: showNextPhotoAnimated(true); return true;
    case KeyCommand::Home:
        // Home and End consume the key even when there are no photos.
        if (count > 0)
            setCurrentPhotoIndex(0);
        return true;
    case KeyCommand::End:
        if (count > 0)
            setCurrentPhotoIndex(count - 1);
        return true;
    case KeyCommand::NextFocus:
    case KeyCommand::PreviousFocus:
        // The focus moves among the bars' buttons: they come back for it.
        if (m_controls_hidden)
            setControlsHidden(false, true, false);
        else
            scheduleControlsHide();
        // Returns false so the focus still moves once the controls are back.
        return false;
    case KeyCommand::Cancel:
    case KeyCommand::Accept:
    // These fall through to the base class.
    case KeyCommand::Menu: break;
    }
    return ViewController::handleKeyCommand(command);
}

} // namespace kit
