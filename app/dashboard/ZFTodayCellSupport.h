#pragma once

#include "kit/foundation/Date.h"

#include <memory>
#include <optional>
#include <string>

namespace kit {
class ActivityIndicatorView;
class DateFormatter;
class Label;
class View;
}

// Pieces the three dashboard rows share.
namespace zf_today {

// The "Loading..." date label of a row: right-aligned, clear, the comics'
// lettering at 13 points.
std::shared_ptr<kit::Label> makeDateLabel(double width);
// A grey spinner, already spinning, centred on `centre`.
std::shared_ptr<kit::ActivityIndicatorView> makeIndicator(const kit::View& centreOf);
// A long-date formatter without time, in the device's locale and zone.
std::unique_ptr<kit::DateFormatter> makeLongDateFormatter();
// The date's text, or the empty text without one.
std::string dateText(const kit::DateFormatter& formatter, const std::optional<kit::Date>& date);
// The nearest table among the view's superviews reloads all its data.
void reloadEnclosingTable(const kit::View& view);
// The centre of `view`'s frame.
void centreOn(kit::View& view, const kit::View& centreOf);

} // namespace zf_today
