// The comic viewer's side of the comics screens: building the viewer,
// opening and closing it, the page-to-comic mapping and the answers to its
// questions, and the read and favourite marks it sets.

#include "app/comics/ZFComicItemCell.h"
#include "app/comics/ZFComicsViewController.h"
#include "app/comics/ZFPhotoBrowser.h"
#include "app/model/MediaItem.h"
#include "app/screenbase/Blocks.h"
#include "app/screenbase/ZFNavigationController.h"
#include "app/screenbase/ZFScreenHost.h"
#include "app/screenbase/ZFShareManager.h"
#include "app/screenbase/ZFTitleLabel.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/Random.h"
#include "kit/foundation/URL.h"
#include "kit/photos/Photo.h"
#include "kit/store/FetchedResultsController.h"
#include "kit/store/Store.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"

namespace {

void saveAtOnce()
{
    // The mark shows at once; while a merge holds the store's write lock it
    // is written as soon as the lock is free, so the window never waits. The
    // outcome is not examined otherwise: a refused save keeps its changes
    // pending in the main context, which the next save writes.
    kit::store::Store::saveToPersistentStoreWhenFree(kit::store::Store::defaultContext());
}

} // namespace

void ZFComicsViewController::saveComicChange(const std::shared_ptr<MediaItem>& comic,
                                             const std::function<std::shared_ptr<ZFComicItemCell>()>& cellAfterSave)
{
    saveAtOnce();
    if (auto cell = cellAfterSave())
        cell->setMediaItem(comic);
}

std::shared_ptr<ZFComicsViewController> ZFComicsViewController::rootComicsScreen()
{
    if (auto host = ZFScreenHost::fromApplication())
        if (const auto stack = host->viewControllerForItem(ZFMenuItemComics);
            stack && !stack->viewControllers().empty())
            if (auto root = std::dynamic_pointer_cast<ZFComicsViewController>(stack->viewControllers().front()))
                return root;
    return std::static_pointer_cast<ZFComicsViewController>(self());
}

std::shared_ptr<ZFPhotoBrowser> ZFComicsViewController::photoBrowser()
{
    if (m_photo_browser)
        return m_photo_browser;
    auto viewer = ZFPhotoBrowser::withDelegate(
        std::static_pointer_cast<ZFPhotoBrowserDelegate>(std::static_pointer_cast<ZFComicsViewController>(self())));
    viewer->setModalTransitionStyle(kit::ModalTransitionStyle::CrossDissolve);
    viewer->setBackgroundColor(kit::Color::white());
    viewer->setDisplayActionButton(true);
    viewer->setDisplayNavArrows(true);
    viewer->setZoomPhotosToFill(false);
    viewer->navigationItem()->setTitleView(ZFTitleLabel::make({ 0, 0, 220, 35 }));
    m_photo_browser = viewer;
    return viewer;
}

std::optional<size_t> ZFComicsViewController::flatPosition(const MediaItem& comic)
{
    auto list = fetchedResultsController();
    if (!list)
        return std::nullopt;
    auto path = list->indexPathForObject(comic);
    if (!path)
        return std::nullopt;
    return list->sections()[path->section].offset() + path->row;
}

size_t ZFComicsViewController::numberOfComics()
{
    auto list = fetchedResultsController();
    return list ? list->fetchedObjects().size() : 0;
}

std::shared_ptr<MediaItem> ZFComicsViewController::objectAtIndex(size_t index)
{
    auto list = fetchedResultsController();
    const size_t n = list ? list->fetchedObjects().size() : 0;
    if (index >= n)
        return nullptr;
    return std::dynamic_pointer_cast<MediaItem>(list->fetchedObjects().at(n - 1 - index));
}

std::shared_ptr<ZFComicItemCell> ZFComicsViewController::visibleCellForComic(const MediaItem& comic, long* section)
{
    auto list = fetchedResultsController();
    auto path = list ? list->indexPathForObject(comic) : std::nullopt;
    if (section)
        *section = path ? long(path->section) : -1;
    auto grid = collectionView();
    if (!path || path->section != 0 || !grid)
        return nullptr;
    return std::dynamic_pointer_cast<ZFComicItemCell>(
        grid->cellForItemAtIndexPath(kit::IndexPath::forItem(long(path->row), 0)));
}

void ZFComicsViewController::showComic(const std::shared_ptr<MediaItem>& comic,
                                       const std::shared_ptr<kit::NavigationController>& stack, bool animated)
{
    if (!comic)
        return;
    auto cell = visibleCellForComic(*comic);
    if (!comic->readValue()) {
        comic->setReadValue(true);
        saveComicChange(comic, [&] { return cell; });
    }

    auto root = rootComicsScreen();
    const size_t n = root->numberOfComics();
    const auto j = root->flatPosition(*comic);
    auto viewer = photoBrowser();
    // A comic the root does not list turns to a page beyond the last, which
    // the viewer takes as its last page.
    viewer->setCurrentPhotoIndex(j ? n - 1 - *j : n);

    if (viewer->loading() || viewer->parentViewController() || !stack)
        return;
    if (!animated) {
        stack->pushViewController(viewer, false);
        return;
    }

    viewer->setLoading(true);
    // The zoom grows from the comic's cell. Without a cell on screen (a
    // random comic, one opened from the dashboard) there is nothing to grow
    // from: a blank box sweeping in from the corner would be all it showed,
    // so only the fade is seen.
    std::shared_ptr<kit::ImageView> zoom;
    auto screen = view();
    if (cell && collectionView()) {
        zoom = kit::ImageView::make(collectionView()->convertRectTo(cell->frame(), screen.get()));
        zoom->setContentMode(kit::ContentMode::ScaleAspectFit);
        if (cell->enclosureView())
            zoom->setImage(cell->enclosureView()->image());
        zoom->setBackgroundColor(kit::Color::white());
        zoom->setClipsToBounds(true);
        zoom->setAlpha(1);
        screen->addSubview(zoom);
        kit::View::animate(kZoomSeconds, [zoom, screen] {
            zoom->setAlpha(1);
            zoom->setCenter(screen->center());
            zoom->setBounds(screen->bounds());
        });
    }

    // The push itself is never animated: the fade that starts meanwhile is
    // what the reader sees, and it cuts the zoom short.
    std::weak_ptr<ZFComicsViewController> weak = std::static_pointer_cast<ZFComicsViewController>(self());
    Blocks::performBlockOnMainThread(
        [weak, stack, viewer, zoom] {
            auto me = weak.lock();
            auto fade = kit::Transition::make(kit::Transition::Type::Fade, kFadeSeconds);
            if (me)
                fade->setDelegate(std::static_pointer_cast<kit::AnimationDelegate>(me));
            stack->view()->addTransition(fade, kFadeKey);
            stack->pushViewController(viewer, false);
            if (zoom)
                zoom->removeFromSuperview();
        },
        kPushDelaySeconds);
}

void ZFComicsViewController::dismissPhotoBrowser(ZFPhotoBrowser& browser)
{
    auto stack = std::dynamic_pointer_cast<kit::NavigationController>(browser.parentViewController());
    photoBrowser()->setLoading(true);
    auto fade = kit::Transition::make(kit::Transition::Type::Fade, kFadeSeconds);
    fade->setDelegate(
        std::static_pointer_cast<kit::AnimationDelegate>(std::static_pointer_cast<ZFComicsViewController>(self())));
    if (!stack) {
        // Not on a stack: there is nothing to fade or pop.
        photoBrowser()->setLoading(false);
        return;
    }
    stack->view()->addTransition(fade, kFadeKey);
    stack->popViewController(false);
}

void ZFComicsViewController::animationDidStop(const std::shared_ptr<kit::Transition>&, bool)
{
    if (m_photo_browser)
        m_photo_browser->setLoading(false);
}

void ZFComicsViewController::chooseRandomInController(const std::shared_ptr<kit::NavigationController>& stack,
                                                      bool animated)
{
    auto root = rootComicsScreen();
    const size_t n = root->numberOfComics();
    if (n == 0)
        return;
    const size_t k = size_t(kit::random32()) % n;
    showComic(root->objectAtIndex(k), stack, animated);
}

// --- the viewer's questions ----------------------------------------------------------

size_t ZFComicsViewController::numberOfPhotosInPhotoBrowser(kit::PhotoBrowser&)
{
    return rootComicsScreen()->numberOfComics();
}

namespace {

std::optional<std::string> comicTitle(const std::shared_ptr<MediaItem>& comic)
{
    static kit::DateFormatter* formatter = [] {
        auto* f = new kit::DateFormatter();
        f->setDateStyle(kit::DateFormatter::Style::Medium);
        f->setTimeStyle(kit::DateFormatter::Style::None);
        return f;
    }();
    if (!comic || !comic->created())
        return std::nullopt;
    return formatter->stringFromDate(*comic->created());
}

} // namespace

std::shared_ptr<kit::Photo> ZFComicsViewController::photoAtIndex(kit::PhotoBrowser& browser, size_t index)
{
    auto comic = rootComicsScreen()->objectAtIndex(index);
    if (!comic)
        return nullptr;
    std::optional<kit::URL> url;
    if (auto thumb = comic->thumb())
        url = kit::URL::parse(kit::addPercentEscapes(*thumb));
    auto photo = kit::Photo::withURL(url, comicTitle(comic));
    if (&browser == m_photo_browser.get())
        m_viewer_pages[index] = ViewerPage { photo, comic->objectID() };
    return photo;
}

std::shared_ptr<MediaItem> ZFComicsViewController::comicOnPage(size_t index)
{
    // The root list may have changed under a viewer that has not been told
    // yet: what the reader sees is the comic its page's photo was made for.
    if (auto viewer = m_photo_browser) {
        auto photo = viewer->keptPhotoAtIndex(index);
        if (auto page = m_viewer_pages.find(index);
            photo && page != m_viewer_pages.end() && page->second.photo.lock() == photo) {
            auto context = kit::store::Store::defaultContext();
            return std::dynamic_pointer_cast<MediaItem>(context ? context->existingObject(page->second.comic)
                                                                : nullptr);
        }
    }
    return rootComicsScreen()->objectAtIndex(index);
}

void ZFComicsViewController::keepPhotoBrowserInStep()
{
    auto viewer = m_photo_browser;
    if (!viewer)
        return;
    auto shown = viewer->parentViewController() ? comicOnPage(viewer->currentIndex()) : nullptr;
    m_viewer_pages.clear();
    viewer->reloadData();
    auto root = rootComicsScreen();
    if (const auto j = shown ? root->flatPosition(*shown) : std::nullopt) {
        viewer->setCurrentPhotoIndex(root->numberOfComics() - 1 - *j);
    } else if (shown && viewer->isViewLoaded() && viewer->viewIfLoaded()->window() && viewer->numberOfPhotos() > 0) {
        // The comic shown is gone from the list: its neighbour now shows on
        // this page, and is read like any page shown.
        didDisplayPhotoAtIndex(*viewer, viewer->currentIndex());
    }
}

void ZFComicsViewController::keepEveryPhotoBrowserInStep()
{
    keepPhotoBrowserInStep();
    // Month pages' viewers page through this list too.
    if (auto stack = navigationController())
        for (const auto& controller : stack->viewControllers())
            if (auto comics = std::dynamic_pointer_cast<ZFComicsViewController>(controller);
                comics && comics.get() != this)
                comics->keepPhotoBrowserInStep();
}

std::optional<std::string> ZFComicsViewController::titleForPhotoAtIndex(kit::PhotoBrowser&, size_t index)
{
    return comicTitle(comicOnPage(index));
}

void ZFComicsViewController::didDisplayPhotoAtIndex(kit::PhotoBrowser&, size_t index)
{
    auto comic = comicOnPage(index);
    if (!comic || comic->readValue())
        return;
    comic->setReadValue(true);
    saveComicChange(comic, [&]() -> std::shared_ptr<ZFComicItemCell> {
        // An older month's tile is refreshed when the root screen appears.
        long section = -1;
        auto cell = visibleCellForComic(*comic, &section);
        if (section < 1)
            return cell;
        m_updated_section_index = section;
        return nullptr;
    });
}

void ZFComicsViewController::tappedFavoriteButtonForPhotoAtIndex(size_t index)
{
    if (m_favorites_mode == 1) {
        setReloadRequiredOnAppear(true);
        if (auto stack = navigationController())
            for (const auto& controller : stack->viewControllers())
                if (auto comics = std::dynamic_pointer_cast<ZFComicsViewController>(controller);
                    comics && comics.get() != this)
                    comics->setReloadRequiredOnAppear(true);
    }
    auto comic = comicOnPage(index);
    if (!comic)
        return;
    comic->setFavoriteValue(!comic->favoriteValue());
    saveComicChange(comic, [&] { return visibleCellForComic(*comic); });
}

bool ZFComicsViewController::isPhotoFavoritedAtIndex(size_t index)
{
    auto comic = comicOnPage(index);
    return comic && comic->favoriteValue();
}

void ZFComicsViewController::tappedActionButton(const std::shared_ptr<kit::View>&,
                                                const std::shared_ptr<kit::Photo>& photo, size_t index)
{
    if (!photo || !photo->underlyingImage())
        return;
    m_share_manager->shareMediaItem(comicOnPage(index), photo, navigationController());
}
