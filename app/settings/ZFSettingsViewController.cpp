/*
 * Drives the settings table from a fixed row table: a seizure-mode switch, two more switches for
 * the dramatic random comic and vulgarity, and a Clear Caches button. Cells are reused by kind,
 * and each switch is tagged with its setting so that switchToggled can store the new value and
 * notify. The button shows an overlay, clears the caches on a detached thread, then shows Done on
 * the main thread.
 */
#include "app/settings/ZFSettingsViewController.h"

#include "app/feeds/ZFAPIManager.h"
#include "app/screenbase/ZFScreenHost.h"
#include "app/screenbase/ZFVulgarMode.h"
#include "kit/foundation/DispatchQueue.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/AttributedString.h"
#include "kit/graphics/Image.h"
#include "kit/images/ImageCache.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"

#include <thread>

namespace {

// Reuse identifiers keep the two cell kinds apart, so a reused switch cell still has its switch
// and only needs retagging.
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
// kRows zero-fills the unused second slot of sections 0 and 2, so rowAt checks these counts before
// indexing.
constexpr long kRowCounts[3] = { 1, 2, 1 };

// Returns null for any path outside the counts. For example, section 2, row 1 is null even though
// kRows has storage there.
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

// The seizure switch shows the host's live state, and is off when there is no host. An unknown tag
// reads as off.
bool switchValue(int tag)
{
    switch (tag) {
    case ZFSettingsViewController::kSeizureModeTag: {
        auto host = ZFScreenHost::fromApplication();
        return host && host->seizureModeEnabled();
    }
    case ZFSettingsViewController::kDramaticRandomComicTag:
        return kit::UserDefaults::standard().boolForKey(ZFSettingsViewController::kDramaticRandomComicKey);
    case ZFSettingsViewController::kVulgarityTag: return kit::UserDefaults::standard().boolForKey(kVulgarMenuKey);
    default: return false;
    }
}

// Builds a 320 by 70 footer whose label keeps 20 points on each side and grows with the footer. It
// holds a bold heading over a plain body, both grey with a light shadow.
std::shared_ptr<kit::View> makeFooter()
{
    auto footer = kit::View::make(kit::Rect(0, 0, 320, 70));
    auto label = kit::Label::make(kit::Rect(20, 0, 280, 70));
    label->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
    label->setNumberOfLines(0);
    label->setTextAlignment(kit::TextAlignment::Center);
    label->setBackgroundColor(kit::Color::clear());

    kit::TextAttributes attributes;
    attributes.foregroundColor = kit::Color(0.3, 0.3, 0.35, 1);
    attributes.shadow = kit::TextShadow { kit::Color(0.95, 0.95, 1.0, 0.7), kit::Size(0, -1), 0 };
    kit::TextAttributes heading = attributes;
    heading.font = kit::Font::boldSystemFont(15);
    kit::TextAttributes body = attributes;
    body.font = kit::Font::systemFont(15);

    kit::AttributedString text;
    text.append("Did You Know?\n", heading);
    text.append("You can shake your device anywhere\nin the app to get a random comic!", body);
    label->setAttributedText(text);
    label->setToolTip("On a desktop, Ctrl+Z shakes the device.");
    footer->addSubview(label);
    return footer;
}

} // namespace

ZFSettingsViewController::ZFSettingsViewController(std::string nibName) : kit::ViewController(std::move(nibName))
{
}

void ZFSettingsViewController::initialize()
{
    kit::ViewController::initialize();
    // The outlet is registered so that loading the interface file can set m_table_view.
    registerOutlet("tableView", m_table_view);
    setTitle("Settings");
}

void ZFSettingsViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    // Without a table, the footer is skipped but the Done button is still added.
    if (m_table_view)
        m_table_view->setTableFooterView(makeFooter());

    std::weak_ptr<kit::ViewController> weak = self();
    auto doneItem = kit::BarButtonItem::withSystemItem(
        kit::BarButtonItem::SystemItem::Done, [weak](kit::BarButtonItem& sender) {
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
    return section >= 0 && section < 3 ? kRowCounts[section] : 0;
}

std::shared_ptr<kit::TableViewCell> ZFSettingsViewController::cellForRowAtIndexPath(kit::TableView& tableView,
                                                                                    const kit::IndexPath& indexPath)
{
    const SettingsRow* row = rowAt(indexPath);
    // A missing row is treated as a button row and gets no title.
    const bool isSwitch = row && row->tag >= 0;
    const char* identifier = isSwitch ? kSwitchCell : kButtonCell;

    auto cell = tableView.dequeueReusableCell(identifier);
    // New cells are set up once by kind. Switch cells cannot be selected, wrap their title and
    // carry a switch that reports to switchToggled. Button cells centre their title.
    if (!cell) {
        cell = kit::TableViewCell::make(kit::TableViewCellStyle::Default, identifier);
        if (isSwitch) {
            cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
            cell->textLabel()->setTextAlignment(kit::TextAlignment::Left);
            cell->textLabel()->setNumberOfLines(0);
            auto toggle = kit::Switch::make();
            // Weak: the screen owns the table, which owns the cell and its switch.
            std::weak_ptr<kit::ViewController> weak = self();
            toggle->addTarget(
                [weak](kit::Control& sender) {
                    auto me = std::static_pointer_cast<ZFSettingsViewController>(weak.lock());
                    if (auto* toggled = dynamic_cast<kit::Switch*>(&sender); me && toggled)
                        me->switchToggled(*toggled);
                },
                kit::ControlEvent::ValueChanged);
            cell->setAccessoryView(toggle);
        } else {
            cell->textLabel()->setTextAlignment(kit::TextAlignment::Center);
        }
    }
    if (!row)
        return cell;
    cell->textLabel()->setText(row->title);
    // Retagging on each use ties a reused switch to this row. Its state is set without animation
    // from the stored value; for example, section 1, row 1 gets kVulgarityTag.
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
    // Heights come from the row table, such as 60 for the dramatic-comic row. An unknown path gets
    // 44.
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
    // Switch rows and unknown paths ignore the tap.
    if (!row || row->tag >= 0)
        return;

    // The overlay starts as a spinner. The checkmark appears only when clearCaches switches it to
    // custom-view mode.
    auto overlay = kit::ProgressOverlay::showAddedTo(view(), true);
    overlay->setCustomView(kit::ImageView::make(kit::Image::named("checkmark.png")));
    overlay->setMode(kit::ProgressOverlay::Mode::Indeterminate);
    overlay->setLabelText("Clearing cache...");

    // The thread keeps the screen alive while the caches clear, even after a dismissal. It then
    // moves its reference to the main queue so the screen is released there.
    auto me = std::static_pointer_cast<ZFSettingsViewController>(self());
    std::thread([me]() mutable {
        me->clearCaches();
        // The last reference to a screen must go on the main thread, where
        // its views are torn down.
        kit::DispatchQueue::main()->async([me = std::move(me)] {});
    }).detach();
}

void ZFSettingsViewController::clearCaches()
{
    // Runs on the background thread: first the image disk and memory caches, then the API
    // manager's URL cache when there is one.
    auto imageCache = kit::ImageCache::shared();
    imageCache->clearDisk();
    imageCache->clearMemory();
    if (auto urlCache = ZFAPIManager::URLCache())
        urlCache->removeAllCachedResponses();

    // Keeps the screen alive until the overlay has been told, even when Done
    // was tapped meanwhile.
    auto me = std::static_pointer_cast<ZFSettingsViewController>(self());
    kit::DispatchQueue::main()->async([me] {
        // If the overlay is already gone, nothing more is shown. Otherwise it shows the checkmark
        // with Done! and hides after kDoneHideDelay.
        auto overlay = kit::ProgressOverlay::forView(*me->view());
        if (!overlay)
            return;
        overlay->setMode(kit::ProgressOverlay::Mode::CustomView);
        overlay->setLabelText("Done!");
        overlay->hide(true, kDoneHideDelay);
    });
}

void ZFSettingsViewController::done(kit::BarButtonItem&)
{
    dismissViewController(true, [] {});
}

// Each switch takes effect at once. Seizure mode goes to the host. The dramatic choice is saved
// and the host's space scene is prepared again. Vulgarity is saved and kVulgarMenuKey is posted.
// An unknown tag is ignored.
void ZFSettingsViewController::switchToggled(kit::Switch& sender)
{
    const bool on = sender.isOn();
    switch (sender.tag()) {
    case kSeizureModeTag:
        if (auto host = ZFScreenHost::fromApplication()) {
            if (on)
                host->enableSeizureMode();
            else
                host->disableSeizureMode();
        }
        break;
    case kDramaticRandomComicTag: {
        auto& defaults = kit::UserDefaults::standard();
        defaults.setBool(kDramaticRandomComicKey, on);
        defaults.synchronize();
        if (auto host = ZFScreenHost::fromApplication())
            host->prepareSpaceScene();
        break;
    }
    case kVulgarityTag: {
        auto& defaults = kit::UserDefaults::standard();
        defaults.setBool(kVulgarMenuKey, on);
        defaults.synchronize();
        // The cache is emptied before posting, so a listener that calls vulgarityActive reads the
        // new stored value.
        ZFVulgarMode::resetVulgarity();
        kit::NotificationCenter::defaultCenter().post(kVulgarMenuKey);
        break;
    }
    default: break;
    }
}
