/*
 * Builds the pieces the dashboard rows share: a date label, a spinning indicator, a long-date
 * formatter, and helpers that format an optional date, centre one view on another and reload the
 * nearest table above a view. Each maker returns a configured object that the caller still has to
 * add to a view, and nothing here keeps state between calls.
 */
#include "app/dashboard/ZFTodayCellSupport.h"

#include "kit/foundation/DateFormatter.h"
#include "kit/graphics/Font.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"

namespace zf_today {

std::shared_ptr<kit::Label> makeDateLabel(double width)
{
    auto label = kit::Label::make(kit::Rect(0, 0, width, 20));
    label->setFont(kit::Font::named("CreativeBlock BB", 13));
    label->setTextAlignment(kit::TextAlignment::Right);
    label->setBackgroundColor(kit::Color::clear());
    label->setText("Loading...");
    return label;
}

std::shared_ptr<kit::ActivityIndicatorView> makeIndicator(const kit::View& centreOf)
{
    auto indicator = kit::ActivityIndicatorView::make(kit::ActivityIndicatorStyle::Gray);
    indicator->startAnimating();
    centreOn(*indicator, centreOf);
    indicator->setAutoresizingMask(kit::Autoresizing::FlexibleTopMargin | kit::Autoresizing::FlexibleBottomMargin);
    return indicator;
}

std::unique_ptr<kit::DateFormatter> makeLongDateFormatter()
{
    auto formatter = std::make_unique<kit::DateFormatter>();
    formatter->setDateStyle(kit::DateFormatter::Style::Long);
    formatter->setTimeStyle(kit::DateFormatter::Style::None);
    return formatter;
}

std::string dateText(const kit::DateFormatter& formatter, const std::optional<kit::Date>& date)
{
    // A missing date gives an empty string rather than a placeholder, so the label's "Loading..."
    // is replaced by nothing.
    return date ? formatter.stringFromDate(*date) : std::string();
}

void reloadEnclosingTable(const kit::View& view)
{
    // Walks up from the direct superview and stops at the first TableView it finds; if there is
    // none, nothing reloads.
    for (auto up = view.superview(); up; up = up->superview()) {
        if (auto table = std::dynamic_pointer_cast<kit::TableView>(up)) {
            table->reloadData();
            return;
        }
    }
}

void centreOn(kit::View& view, const kit::View& centreOf)
{
    view.setCenter(centreOf.center());
}

} // namespace zf_today
