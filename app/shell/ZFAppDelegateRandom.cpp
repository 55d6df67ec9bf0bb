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
#include "kit/ui/Window.h"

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
    // The window holds the container and every screen presented over it
    // (a full-screen one takes the container out of the window meanwhile).
    std::shared_ptr<kit::View> holder = m_window;
    if (!holder)
        holder = container->superview();
    if (!holder)
        return;
    // Taken before anything changes: the picture the scene plays over, as
    // the reader sees it, with any presented screen.
    auto snapshot = kit::Snapshot::imageOfView(*holder);
    if (!m_shield_view) {
        m_shield_view = kit::ImageView::make(holder->bounds());
        m_shield_view->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
    }
    // Above everything, presented screens included: the sky goes in below
    // the shield and the drifting group on top.
    if (m_shield_view->superview() == holder)
        holder->bringSubviewToFront(m_shield_view);
    else
        holder->addSubview(m_shield_view);
    m_shield_view->setFrame(holder->bounds());
    m_shield_view->setImage(snapshot);
    m_shield_view->setHidden(false);

    pick(false);
    startGalacticTransformation();
}
