/*
 * Turns the kit photo browser into a comic viewer with favourite, Done and random buttons, which
 * viewDidLoad builds and wires through onTap to member actions. Each button reaches the browser
 * only through a weak reference. The delegate sits in the base class's weak slot and is read back
 * with the narrower type by delegate(). When that returns null, each action is skipped and each
 * page counts as no favourite. updateFavorites repaints the favourite button from the delegate's
 * answer for currentIndex, and it runs on load, on appearance, on each navigation update, on each
 * page change and after each favourite tap.
 */
#include "app/comics/ZFPhotoBrowser.h"

#include "app/screenbase/ZFScreenHost.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/ui/CircularProgressView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationItem.h"

// Widens the delegate to the base type so the base class stores it; delegate() narrows it back
// with a dynamic cast.
std::shared_ptr<ZFPhotoBrowser> ZFPhotoBrowser::withDelegate(std::weak_ptr<ZFPhotoBrowserDelegate> delegate)
{
    return kit::ViewController::make<ZFPhotoBrowser>(std::weak_ptr<kit::PhotoBrowserDelegate>(delegate));
}

ZFPhotoBrowser::ZFPhotoBrowser(std::weak_ptr<kit::PhotoBrowserDelegate> delegate)
    : kit::PhotoBrowser(std::move(delegate))
{
}

std::shared_ptr<ZFPhotoBrowserDelegate> ZFPhotoBrowser::delegate() const
{
    // A dynamic cast, so a delegate of only the base type yields null and every caller below then
    // does nothing.
    return std::dynamic_pointer_cast<ZFPhotoBrowserDelegate>(kit::PhotoBrowser::delegate());
}

namespace {
// Runs action on touch-up-inside; the lambda holds the controller weakly, so the button does not
// keep the browser alive, and a tap after the browser is gone does nothing.
template<typename Action>
void onTap(const std::shared_ptr<kit::Button>& button, std::weak_ptr<kit::ViewController> weakSelf, Action action)
{
    button->addTarget(
        [weakSelf, action](kit::Control&) {
            // The static cast relies on weakSelf referring to a ZFPhotoBrowser, which holds
            // because the three calls in viewDidLoad each pass this browser's self().
            if (auto browser = std::static_pointer_cast<ZFPhotoBrowser>(weakSelf.lock()))
                action(*browser);
        },
        kit::ControlEvent::TouchUpInside);
}

// Sizes the button to the named picture; if no picture loads, the frame is zero by zero instead of
// failing.
std::shared_ptr<kit::Button> imageButton(const char* imageName)
{
    auto image = kit::Image::named(imageName);
    const kit::Size size = image ? image->size() : kit::Size();
    auto button = kit::Button::make({ 0, 0, size.width, size.height });
    button->setImage(image, kit::ControlStates::Normal);
    return button;
}
} // namespace

void ZFPhotoBrowser::viewDidLoad()
{
    // Closing goes through the Done button or the Cancel key instead of a swipe.
    setEnableSwipeToDismiss(false);

    // Set before the browser's own set-up, which lays the toolbar out.
    m_favorite_button = imageButton(kFavoriteImage);
    onTap(m_favorite_button, self(), [](ZFPhotoBrowser& b) { b.favoriteItem(); });
    setCustomToolbarLeftItem(kit::BarButtonItem::withCustomView(m_favorite_button));

    kit::PhotoBrowser::viewDidLoad();

    kit::CircularProgressView::setAppearanceTrackTintColor(kit::Color::lightGrey());
    kit::CircularProgressView::setAppearanceProgressTintColor(kit::Color::rgb255(240, 148, 37));

    // Starts with zero width; sizeToFit below, after font and title are set, gives the button its
    // width.
    m_done_button = kit::Button::make({ 0, 0, 0, 30 });
    m_done_button->setBackgroundColor(kit::Color::clear());
    m_done_button->titleLabel()->setFont(kit::Font::named(kDoneFontName, kDoneFontSize));
    m_done_button->titleLabel()->setTextShadowOffset({ 0, 1 });
    m_done_button->setTitleShadowColor(kit::Color::white(), kit::ControlStates::Normal);
    m_done_button->setTitleColor(kit::Color::darkGrey(), kit::ControlStates::Normal);
    m_done_button->setTitle("Done", kit::ControlStates::Normal);
    onTap(m_done_button, self(), [](ZFPhotoBrowser& b) { b.doneButtonPressed(); });
    m_done_button->sizeToFit();
    // In place of the stack's back button: Done is the way back.
    navigationItem()->setLeftBarButtonItems(
        { kit::BarButtonItem::fixedSpace(-8), kit::BarButtonItem::withCustomView(m_done_button) });

    m_random_button = imageButton(kRandomImage);
    m_random_button->setBackgroundColor(kit::Color::clear());
    m_random_button->setToolTip("A random comic (Ctrl+Z shakes the device)");
    onTap(m_random_button, self(), [](ZFPhotoBrowser& b) { b.randomPressed(); });
    navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withCustomView(m_random_button));

    // The favourite button exists by now, so its picture matches the first page straight away.
    updateFavorites();
}

void ZFPhotoBrowser::viewWillAppear(bool animated)
{
    kit::PhotoBrowser::viewWillAppear(animated);
    // Repaints in case the favourite flag changed while another screen was showing.
    updateFavorites();
}

void ZFPhotoBrowser::randomPressed()
{
    // Without a screen host in the application the tap does nothing.
    if (auto host = ZFScreenHost::fromApplication())
        host->chooseRandom();
}

void ZFPhotoBrowser::doneButtonPressed()
{
    if (auto d = delegate())
        d->dismissPhotoBrowser(*this);
}

// The delegate does the toggling; the repaint then asks the delegate again, so the picture shows
// its new answer and not a flip made here.
void ZFPhotoBrowser::favoriteItem()
{
    if (auto d = delegate())
        d->tappedFavoriteButtonForPhotoAtIndex(currentIndex());
    updateFavorites();
}

void ZFPhotoBrowser::updateFavorites()
{
    // Null until viewDidLoad builds the button, so earlier calls change nothing.
    if (m_favorite_button)
        m_favorite_button->setImage(kit::Image::named(itemFavorited() ? kFavoriteOnImage : kFavoriteImage),
                                    kit::ControlStates::Normal);
}

bool ZFPhotoBrowser::itemFavorited()
{
    auto d = delegate();
    // No delegate, or one that keeps the default query, counts as not favourited.
    return d && d->isPhotoFavoritedAtIndex(currentIndex());
}

// After the base update, a label title view gets the delegate's title for the shown page; with no
// delegate, no photos or no title, the base's title stays.
void ZFPhotoBrowser::updateNavigation()
{
    kit::PhotoBrowser::updateNavigation();
    updateFavorites();
    auto d = delegate();
    if (!d || numberOfPhotos() == 0)
        return;
    if (auto title = d->titleForPhotoAtIndex(*this, currentIndex()))
        if (auto label = std::dynamic_pointer_cast<kit::Label>(navigationItem()->titleView()))
            label->setText(*title);
}

bool ZFPhotoBrowser::handleKeyCommand(kit::KeyCommand command)
{
    // Done closes the viewer with its fade; the stack's own back would pop
    // it without.
    if (command == kit::KeyCommand::Cancel && m_done_button) {
        doneButtonPressed();
        return true;
    }
    // Other keys, and Cancel before the view has loaded, go to the base handling.
    return kit::PhotoBrowser::handleKeyCommand(command);
}

void ZFPhotoBrowser::didStartViewingPageAtIndex(size_t index)
{
    kit::PhotoBrowser::didStartViewingPageAtIndex(index);
    // Repaints the favourite picture for the page that has just come into view.
    updateFavorites();
}
