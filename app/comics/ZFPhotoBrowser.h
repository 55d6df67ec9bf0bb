#pragma once

#include "app/comics/ZFPhotoBrowserDelegate.h"
#include "kit/photos/PhotoBrowser.h"

#include <memory>

namespace kit {
class Button;
}

// The comic viewer: the photo browser with a Done button in place of the
// back button, a random button at the right of the navigation bar and a
// favourite button at the left of the toolbar, whose picture follows the
// favourite flag of the page shown. The status bar stays visible.
//
// Made with ZFPhotoBrowser::withDelegate(delegate); the delegate is the
// browser's own (weak) delegate slot, seen with its narrower type.
class ZFPhotoBrowser : public kit::PhotoBrowser {
public:
    static constexpr const char* kFavoriteImage = "button_favorite.png";
    static constexpr const char* kFavoriteOnImage = "button_favorite_on.png";
    static constexpr const char* kRandomImage = "button_random.png";
    static constexpr const char* kDoneFontName = "AvenirNextCondensed-DemiBold";
    static constexpr double kDoneFontSize = 19;

    static std::shared_ptr<ZFPhotoBrowser> withDelegate(std::weak_ptr<ZFPhotoBrowserDelegate> delegate);

    // Null when the delegate is gone or is no ZFPhotoBrowserDelegate.
    std::shared_ptr<ZFPhotoBrowserDelegate> delegate() const;

    // Yes while the opening or closing fade of the viewer runs; no second
    // push of the viewer starts meanwhile.
    bool loading() const { return m_loading; }
    void setLoading(bool loading) { m_loading = loading; }
    const std::shared_ptr<kit::Button>& favoriteButton() const { return m_favorite_button; }
    void setFavoriteButton(std::shared_ptr<kit::Button> button) { m_favorite_button = std::move(button); }
    // The Done and random buttons, once the view is loaded.
    const std::shared_ptr<kit::Button>& doneButton() const { return m_done_button; }
    const std::shared_ptr<kit::Button>& randomButton() const { return m_random_button; }

    bool prefersStatusBarHidden() const override { return false; }
    // Escape (and the desktop's other back keys) mean Done.
    bool handleKeyCommand(kit::KeyCommand command) override;

    // The buttons' actions.
    void randomPressed();
    void doneButtonPressed();
    void favoriteItem();

    // Shows the favourite picture that fits the page now shown.
    void updateFavorites();
    bool itemFavorited();

protected:
    explicit ZFPhotoBrowser(std::weak_ptr<kit::PhotoBrowserDelegate> delegate);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void updateNavigation() override;
    void didStartViewingPageAtIndex(size_t index) override;

private:
    bool m_loading { false };
    std::shared_ptr<kit::Button> m_favorite_button;
    std::shared_ptr<kit::Button> m_done_button;
    std::shared_ptr<kit::Button> m_random_button;
};
