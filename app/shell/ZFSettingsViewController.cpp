/*
 * Runs the settings screen, which serves as its own three-section table's data source and
 * delegate, and it also defines the progress overlay shown while caches are cleared. Each row's
 * title, switch tag and height come from the kRows table through rowAt. Each switch reads its
 * setting through switchValue whenever its cell is filled, and it writes the setting back through
 * switchToggled. Choosing the Clear Caches row shows an overlay with a spinner and runs
 * clearCaches on a detached thread. clearCaches then turns the overlay to a checkmark and "Done!"
 * on the main queue and hides it after kDoneHideDelay.
 */
#include "app/shell/ZFSettingsViewController.h"

#include "app/feeds/ZFAPIManager.h"
#include "app/shell/ZFAppDelegate.h"
#include "kit/components/ImageCache.h"
#include "kit/foundation/DispatchQueue.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Timer.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/AttributedString.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"

#include <thread>

namespace {

// Switch rows and the button row use separate reuse identifiers, so a cell that carries a switch
// accessory is never reused for the centred button row.
constexpr const char* kSwitchCell = "SwitchCell";
constexpr const char* kButtonCell = "ButtonCell";

struct SettingsRow {
    const char* title;
    int tag; // the switch's tag, or -1 for the button row
    double height;
};

// By section, then row.
const SettingsRow kRows[3][2] = {
    { { "Seizure Mode", ZFSettingsViewController::kSeizureModeTag, 44 } },
    { { "Overly Dramatic Random Comic", ZFSettingsViewController::kDramaticRandomComicTag, 60 },
      { "Senseless Vulgarity", ZFSettingsViewController::kVulgarityTag, 44 } },
    { { "Clear Caches", -1, 44 } },
};
constexpr long kRowCounts[3] = { 1, 2, 1 };

// Returns the row for a valid path, or nullptr for any section outside 0..2 or any row past that
// section's count. With a nullptr row, callers return a bare cell, use 44 points of height, or do
// nothing on selection.
const SettingsRow* rowAt(const kit::IndexPath& indexPath)
{
    const long section = indexPath.section();
    const long row = indexPath.row();
    if (section < 0 || section >= 3 || row < 0 || row >= kRowCounts[section])
        return nullptr;
    return &kRows[section][row];
}

// Gaps between the sections, so the three groups stand apart.
constexpr double kSectionGap = 22;

// Reads each setting's current value. Seizure mode comes from the app delegate and is false when
// there is no delegate. The other two settings come from the standard user defaults. Any unknown
// tag reads as off.
bool switchValue(int tag)
{
    switch (tag) {
    case ZFSettingsViewController::kSeizureModeTag: {
        auto appDelegate = ZFAppDelegate::fromApplication();
        return appDelegate && appDelegate->seizureModeEnabled();
    }
    case ZFSettingsViewController::kDramaticRandomComicTag:
        return kit::UserDefaults::standard().boolForKey(ZFSettingsViewController::kDramaticRandomComicKey);
    case ZFSettingsViewController::kVulgarityTag:
        return kit::UserDefaults::standard().boolForKey(kVulgarMenuKey);
    default:
        return false;
    }
}

std::shared_ptr<kit::View> makeFooter()
{
    // The label is inset 20 points on each side (20 + 280 + 20 = 320), and both views resize with
    // the table's width.
    auto footer = kit::View::make(kit::Rect(0, 0, 320, 70));
    auto label = kit::Label::make(kit::Rect(20, 0, 280, 70));
    label->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
    label->setNumberOfLines(0);
    label->setTextAlignment(kit::TextAlignment::Center);
    label->setBackgroundColor(kit::Color::clear());

    kit::TextAttributes attributes;
    attributes.foregroundColor = kit::Color(0.3, 0.3, 0.35, 1);
    attributes.shadow = kit::TextShadow { kit::Color(0.95, 0.95, 1.0, 0.7), kit::Size(0, -1), 0 };
    // The heading and the body share the colour and the shadow, and they differ only in a bold
    // versus a regular 15-point font.
    kit::TextAttributes heading = attributes;
    heading.font = kit::Font::boldSystemFont(15);
    kit::TextAttributes body = attributes;
    body.font = kit::Font::systemFont(15);

    kit::AttributedString text;
    text.append("Did You Know?\n", heading);
    text.append("You can shake your device anywhere\nin the app to get a random comic!", body);
    label->setAttributedText(text);
    footer->addSubview(label);
    return footer;
}

} // namespace

ZFSettingsViewController::ZFSettingsViewController(std::string nibName)
    : kit::ViewController(std::move(nibName))
{
}

void ZFSettingsViewController::initialize()
{
    kit::ViewController::initialize();
    // Registers the outlet so that loading from the nib can fill m_table_view. viewDidLoad relies
    // on this and adds the footer only when the outlet was connected.
    registerOutlet("tableView", m_table_view);
    setTitle("Settings");
}

void ZFSettingsViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    if (m_table_view)
        m_table_view->setTableFooterView(makeFooter());

    // The Done button holds the screen weakly. The static cast assumes that self() is this screen.
    std::weak_ptr<kit::ViewController> weak = self();
    auto doneItem = kit::BarButtonItem::withSystemItem(kit::BarButtonItem::SystemItem::Done,
                                                       [weak](kit::BarButtonItem& sender) {
        if (auto me = std::static_pointer_cast<ZFSettingsViewController>(weak.lock()))
            me->done(sender);
    });
    kit::TextAttributes attributes;
    attributes.foregroundColor = kit::Color::black();
    attributes.font = kit::Font::named("AvenirNextCondensed-DemiBold", 19);
    doneItem->setTitleTextAttributes(attributes, kit::ControlStates::Normal);
    navigationItem()->setLeftBarButtonItem(doneItem);
}

long ZFSettingsViewController::numberOfRowsInSection(kit::TableView&, long section)
{
    // Any section outside 0..2 has no rows.
    return section >= 0 && section < 3 ? kRowCounts[section] : 0;
}

std::shared_ptr<kit::TableViewCell> ZFSettingsViewController::cellForRowAtIndexPath(kit::TableView& tableView,
                                                                                    const kit::IndexPath& indexPath)
{
    const SettingsRow* row = rowAt(indexPath);
    const bool isSwitch = row && row->tag >= 0;
    const char* identifier = isSwitch ? kSwitchCell : kButtonCell;

    // Cell setup in this block runs only when a cell is made. Cell content below it runs on every
    // call, including for reused cells.
    auto cell = tableView.dequeueReusableCell(identifier);
    if (!cell) {
        cell = kit::TableViewCell::make(kit::TableViewCellStyle::Default, identifier);
        if (isSwitch) {
            cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
            cell->textLabel()->setTextAlignment(kit::TextAlignment::Left);
            cell->textLabel()->setNumberOfLines(0);
            auto toggle = kit::Switch::make();
            // Weak: the screen owns the table, which owns the cell and its switch.
            std::weak_ptr<kit::ViewController> weak = self();
            // The target is attached once per switch. It finds its setting from the switch's tag,
            // which is set again each time the cell is filled.
            toggle->addTarget([weak](kit::Control& sender) {
                auto me = std::static_pointer_cast<ZFSettingsViewController>(weak.lock());
                if (auto* toggled = dynamic_cast<kit::Switch*>(&sender); me && toggled)
                    me->switchToggled(*toggled);
            }, kit::ControlEvent::ValueChanged);
            cell->setAccessoryView(toggle);
        } else {
            cell->textLabel()->setTextAlignment(kit::TextAlignment::Center);
        }
    }
    if (!row)
        return cell;
    cell->textLabel()->setText(row->title);
    // The tag is reset on every fill because a reused switch cell may have served another setting.
    // setOn(..., false) sets the state without animating it.
    if (auto toggle = std::dynamic_pointer_cast<kit::Switch>(cell->accessoryView()); toggle && isSwitch) {
        toggle->setTag(row->tag);
        toggle->setOn(switchValue(row->tag), false);
    }
    return cell;
}

std::optional<double> ZFSettingsViewController::heightForRowAtIndexPath(kit::TableView&,
                                                                        const kit::IndexPath& indexPath)
{
    const SettingsRow* row = rowAt(indexPath);
    // Example: section 1, row 0 gets 60 points for its long title, which may wrap, since the label
    // allows any number of lines.
    return row ? row->height : 44.0;
}

std::optional<double> ZFSettingsViewController::heightForHeaderInSection(kit::TableView&, long)
{
    return kSectionGap;
}

void ZFSettingsViewController::didSelectRowAtIndexPath(kit::TableView& tableView, const kit::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    const SettingsRow* row = rowAt(indexPath);
    // Switch rows return here because their switch handles the change itself. Only the button row,
    // with tag -1, goes on.
    if (!row || row->tag >= 0)
        return;

    // The checkmark is added now but stays hidden while the mode is Indeterminate. clearCaches
    // later switches the mode so that the checkmark replaces the spinner.
    auto overlay = ProgressOverlay::showAddedTo(view(), true);
    overlay->setCustomView(kit::ImageView::make(kit::Image::named("checkmark.png")));
    overlay->setMode(ProgressOverlay::Mode::Indeterminate);
    overlay->setLabelText("Clearing cache...");

    auto me = std::static_pointer_cast<ZFSettingsViewController>(self());
    // The thread holds a strong reference, so the screen outlives the clearing even when it is
    // dismissed meanwhile.
    std::thread([me]() mutable {
        me->clearCaches();
        // The last reference to a screen must go on the main thread, where
        // its views are torn down.
        kit::DispatchQueue::main()->async([me = std::move(me)] { });
    }).detach();
}

void ZFSettingsViewController::clearCaches()
{
    auto imageCache = kit::ImageCache::shared();
    // Clears the image cache's disk copy first, then its memory copy. The URL cache is cleared
    // only when the API manager provides one.
    imageCache->clearDisk();
    imageCache->clearMemory();
    if (auto urlCache = ZFAPIManager::URLCache())
        urlCache->removeAllCachedResponses();

    // Keeps the screen alive until the overlay has been told, even when Done
    // was tapped meanwhile.
    auto me = std::static_pointer_cast<ZFSettingsViewController>(self());
    kit::DispatchQueue::main()->async([me] {
        auto overlay = ProgressOverlay::forView(*me->view());
        // The overlay may already be gone, in which case there is nothing to update.
        if (!overlay)
            return;
        overlay->setMode(ProgressOverlay::Mode::CustomView);
        overlay->setLabelText("Done!");
        // With kDoneHideDelay at 0.5 and a 0.3-second fade, the overlay leaves about 0.8 seconds
        // after "Done!" appears.
        overlay->hide(true, kDoneHideDelay);
    });
}

void ZFSettingsViewController::done(kit::BarButtonItem&)
{
    dismissViewController(true, [] { });
}

// Maps each switch tag back to its setting. Seizure mode changes nothing when there is no app
// delegate, and an unknown tag is ignored.
void ZFSettingsViewController::switchToggled(kit::Switch& sender)
{
    const bool on = sender.isOn();
    switch (sender.tag()) {
    case kSeizureModeTag:
        if (auto appDelegate = ZFAppDelegate::fromApplication()) {
            if (on)
                appDelegate->enableSeizureMode();
            else
                appDelegate->disableSeizureMode();
        }
        break;
    case kDramaticRandomComicTag: {
        auto& defaults = kit::UserDefaults::standard();
        defaults.setBool(kDramaticRandomComicKey, on);
        defaults.synchronize();
        break;
    }
    case kVulgarityTag: {
        auto& defaults = kit::UserDefaults::standard();
        // The default is stored and synchronized before the notification is posted, so observers
        // that read kVulgarMenuKey see the new value.
        defaults.setBool(kVulgarMenuKey, on);
        defaults.synchronize();
        ZFAppDelegate::resetVulgarity();
        kit::NotificationCenter::defaultCenter().post(kVulgarMenuKey);
        break;
    }
    default:
        break;
    }
}

// --- progress overlay ----------------------------------------------------------

namespace {
// The box is 140 points square, with a 24-point text line near its foot.
constexpr double kBoxSize = 140;
constexpr double kLabelHeight = 24;
}

std::shared_ptr<ZFSettingsViewController::ProgressOverlay>
ZFSettingsViewController::ProgressOverlay::showAddedTo(const std::shared_ptr<kit::View>& view, bool animated)
{
    // The overlay is sized to the target view's bounds and built before it is added. When
    // animated, it starts fully transparent and fades in over kFadeSeconds.
    auto overlay = create<ProgressOverlay>();
    overlay->initFrame(view->bounds());
    overlay->build();
    view->addSubview(overlay);
    if (animated) {
        overlay->setAlpha(0);
        kit::View::animate(kFadeSeconds, [overlay] { overlay->setAlpha(1); });
    }
    return overlay;
}

std::shared_ptr<ZFSettingsViewController::ProgressOverlay>
ZFSettingsViewController::ProgressOverlay::forView(const kit::View& view)
{
    const auto& subviews = view.subviews();
    // Walks the subviews from last to first, so the most recently added overlay is the one found.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (auto overlay = std::dynamic_pointer_cast<ProgressOverlay>(*it))
            return overlay;
    return nullptr;
}

void ZFSettingsViewController::ProgressOverlay::build()
{
    setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
    setBackgroundColor(kit::Color::clear());

    m_box = kit::View::make(kit::Rect(0, 0, kBoxSize, kBoxSize));
    m_box->setBackgroundColor(kit::Color(0, 0, 0, 0.8));
    m_box->setCornerRadius(10);
    addSubview(m_box);

    m_indicator = kit::ActivityIndicatorView::make(kit::ActivityIndicatorStyle::WhiteLarge);
    m_box->addSubview(m_indicator);

    m_label = kit::Label::make();
    m_label->setTextColor(kit::Color::white());
    m_label->setFont(kit::Font::boldSystemFont(16));
    m_label->setTextAlignment(kit::TextAlignment::Center);
    m_label->setBackgroundColor(kit::Color::clear());
    m_box->addSubview(m_label);

    // Brings the subviews in line with the starting mode, Indeterminate, so the spinner starts at
    // once.
    updateMode();
}

void ZFSettingsViewController::ProgressOverlay::setMode(Mode mode)
{
    m_mode = mode;
    updateMode();
}

void ZFSettingsViewController::ProgressOverlay::setCustomView(std::shared_ptr<kit::View> view)
{
    // A previous custom view is taken out of the box first. Passing nullptr leaves no custom view.
    if (m_custom_view)
        m_custom_view->removeFromSuperview();
    m_custom_view = std::move(view);
    if (m_custom_view)
        m_box->addSubview(m_custom_view);
    updateMode();
}

void ZFSettingsViewController::ProgressOverlay::setLabelText(std::string text)
{
    // A copy is kept for labelText() as well as being set on the label.
    m_label_text = std::move(text);
    m_label->setText(m_label_text);
    setNeedsLayout();
}

void ZFSettingsViewController::ProgressOverlay::updateMode()
{
    // The spinner and the custom view are always shown opposite to each other: the spinner for
    // Indeterminate, the custom view otherwise.
    const bool spinning = m_mode == Mode::Indeterminate;
    if (spinning)
        m_indicator->startAnimating();
    else
        m_indicator->stopAnimating();
    m_indicator->setHidden(!spinning);
    if (m_custom_view)
        m_custom_view->setHidden(spinning);
    setNeedsLayout();
}

void ZFSettingsViewController::ProgressOverlay::hide(bool animated, double delay)
{
    std::weak_ptr<kit::Responder> weak = shared_from_this();
    // The timer's closure holds the overlay weakly. If the overlay is gone when the timer fires,
    // nothing happens.
    auto finish = [weak, animated](kit::Timer&) {
        auto me = std::static_pointer_cast<ProgressOverlay>(weak.lock());
        if (!me)
            return;
        me->m_hide_timer = nullptr;
        if (!animated) {
            me->removeFromSuperview();
            return;
        }
        kit::View::animate(kFadeSeconds, [me] { me->setAlpha(0); },
                           [weak](bool) {
            if (auto overlay = std::static_pointer_cast<ProgressOverlay>(weak.lock()))
                overlay->removeFromSuperview();
        });
    };
    // A second call to hide cancels the earlier timer, so only the latest delay counts.
    if (m_hide_timer)
        m_hide_timer->invalidate();
    m_hide_timer = kit::Timer::scheduled(delay, false, std::move(finish));
}

void ZFSettingsViewController::ProgressOverlay::layoutSubviews()
{
    const kit::Rect b = bounds();
    // Example: in 320 by 480 bounds, the box's origin is at (90, 170).
    m_box->setFrame(kit::Rect(b.x() + (b.width() - kBoxSize) / 2, b.y() + (b.height() - kBoxSize) / 2,
                              kBoxSize, kBoxSize));
    // The content area is 140 - 24 - 12 = 104 points high. A 40 by 40 view is placed at x = (140 -
    // 40) / 2 = 50 and y = (104 - 40) / 2 + 6 = 38.
    const double contentBottom = kBoxSize - kLabelHeight - 12;
    auto centre = [&](const std::shared_ptr<kit::View>& v, kit::Size size) {
        v->setFrame(kit::Rect((kBoxSize - size.width) / 2, (contentBottom - size.height) / 2 + 6,
                              size.width, size.height));
    };
    centre(m_indicator, m_indicator->sizeThatFits({}));
    if (m_custom_view)
        centre(m_custom_view, m_custom_view->sizeThatFits({}));
    // The label sits 8 points in from each side at y = 140 - 24 - 14 = 102.
    m_label->setFrame(kit::Rect(8, kBoxSize - kLabelHeight - 14, kBoxSize - 16, kLabelHeight));
}
