/*
 * Styles the navigation stack of the content screens. initialize adds the creep picture and sets
 * bar button fonts for the whole application, and viewDidLoad styles the bar title. Each layout
 * pass fades the picture in or out depending on how deep the stack is. Rotation and the settings
 * screen are decided by the application's screen host.
 */
#include "app/screenbase/ZFNavigationController.h"

#include "app/screenbase/ZFScreenHost.h"
#include "kit/graphics/Image.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationBar.h"

ZFNavigationController::ZFNavigationController(std::string nibName) : kit::NavigationController(std::move(nibName))
{
}

void ZFNavigationController::initialize()
{
    kit::NavigationController::initialize();
    auto stackView = view();
    stackView->setBackgroundColor(kit::Color::white());

    auto creep = kit::Image::named("creep.png");
    const kit::Size size = creep ? creep->size() : kit::Size {};
    // The picture's top sits at 3 minus its height, so all but its bottom 3 points lie above the
    // view; a 20-point image spans -17 to 3.
    m_creep_view = kit::ImageView::make(kit::Rect { 5, 3 - size.height, size.width, size.height });
    m_creep_view->setAutoresizingMask(kit::Autoresizing::FlexibleRightMargin | kit::Autoresizing::FlexibleBottomMargin);
    m_creep_view->setImage(creep);
    m_creep_view->setAlpha(0);
    stackView->addSubview(m_creep_view);

    kit::TextAttributes items;
    items.foregroundColor = kit::Color::darkGrey();
    items.font = kit::Font::named("AvenirNextCondensed-DemiBold", 19);
    // This sets the appearance of bar button items across the application, not only on this stack.
    kit::BarButtonItem::setAppearanceTitleTextAttributes(items, kit::ControlStates::Normal);
}

void ZFNavigationController::viewDidLoad()
{
    kit::NavigationController::viewDidLoad();
    auto bar = navigationBar();
    bar->setTintColor(kit::Color::darkGrey());
    kit::TextAttributes title;
    title.foregroundColor = kit::Color::black();
    title.font = kit::Font::named("CreativeBlock BB", 20);
    bar->setTitleTextAttributes(title);
}

void ZFNavigationController::viewDidLayoutSubviews()
{
    kit::NavigationController::viewDidLayoutSubviews();
    // Clipping is switched off after every layout pass, because the picture is drawn outside the
    // view's bounds.
    view()->setClipsToBounds(false);
    if (!m_creep_view)
        return;
    // The picture is fully shown with exactly one screen on the stack and hidden otherwise, fading
    // over kCreepFadeSeconds.
    const double alpha = viewControllers().size() == 1 ? 1 : 0;
    // The animation lambda captures its own copy of the pointer, so it does not reach back through
    // this controller.
    auto creep = m_creep_view;
    kit::View::animate(kCreepFadeSeconds, [creep, alpha] { creep->setAlpha(alpha); });
}

bool ZFNavigationController::shouldAutorotate() const
{
    auto host = ZFScreenHost::fromApplication();
    // When no host is found, rotation is allowed.
    return !(host && host->galacticModeActive());
}

void ZFNavigationController::showSettings()
{
    auto host = ZFScreenHost::fromApplication();
    if (!host)
        return;
    auto settings = host->makeSettingsScreen();
    presentViewController(kit::NavigationController::withRoot(settings), true);
}
