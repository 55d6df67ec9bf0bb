// The random comic: a shake anywhere, or the viewer's random button, brings
// the comics forward when the viewer is on no stack and lets the root
// comics screen show a comic drawn at random; with the dramatic setting, a
// still picture of the screen covers the change while the space scene plays.

#include "app/comics/ZFComicsViewController.h"
#include "app/comics/ZFPhotoBrowser.h"
#include "app/screenbase/ZFNavigationController.h"
#include "app/settings/ZFSettingsViewController.h"
#include "app/shell/ZFAppDelegate.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/SideMenuViewController.h"
#include "kit/ui/Snapshot.h"

void ZFAppDelegate::chooseRandom()
{
    // Dropped, not queued, while the space scene runs.
    if (m_galactic_timer)
        return;

    auto pick = [this](bool animated) {
        if (!m_comics || m_comics->viewControllers().empty())
            return;
        auto root = std::dynamic_pointer_cast<ZFComicsViewController>(m_comics->viewControllers().front());
        if (!root)
            return;
        if (!root->photoBrowser()->parentViewController())
            switchToControllerForItem(ZFMenuItemComics, false);
        root->chooseRandomInController(m_comics, animated);
    };

    auto& defaults = kit::UserDefaults::standard();
    const char* const key = ZFSettingsViewController::kDramaticRandomComicKey;
    const bool dramatic = defaults.hasKey(key) && defaults.boolForKey(key);
    if (!dramatic || !m_side_menu) {
        pick(true);
        return;
    }

    auto container = m_side_menu->view();
    // Taken before anything changes: the picture the scene plays over.
    auto snapshot = kit::Snapshot::imageOfView(*container);
    if (!m_shield_view) {
        m_shield_view = kit::ImageView::make(container->bounds());
        m_shield_view->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
        if (auto holder = container->superview())
            holder->addSubview(m_shield_view);
    }
    if (auto content = m_side_menu->contentViewController())
        m_shield_view->setFrame(content->view()->bounds());
    m_shield_view->setImage(snapshot);
    m_shield_view->setHidden(false);

    pick(false);
    startGalacticTransformation();
}
