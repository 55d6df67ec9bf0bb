/*
 * Helpers that read a month-grouped store list for table screens. Each section's name is a number,
 * decoded into a localised month name and a year. Counts and objects are read with range checks,
 * so a null list or a bad position gives zero or nothing. The month names come from a formatter on
 * the current calendar and are cached on first use.
 */
#include "app/screenbase/ZFMonthSectionList.h"

#include "app/screenbase/ZFVulgarMode.h"
#include "kit/foundation/Calendar.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/store/SectionInfo.h"

#include <cerrno>
#include <cstdlib>

const std::vector<std::string>& ZFMonthSectionList::monthNames()
{
    // Built once, on the first call; later changes of locale leave the cached names as they are.
    static const std::vector<std::string> names = [] {
        kit::DateFormatter formatter;
        formatter.setCalendar(kit::Calendar::current());
        return formatter.monthSymbols();
    }();
    return names;
}

std::optional<std::string> ZFMonthSectionList::monthTitle(const std::string& sectionName, std::string_view separator)
{
    // strtoll reports overflow through errno but does not clear it, so it is reset first. A name
    // that is no number parses as 0, and the month check below rejects that.
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(sectionName.c_str(), &end, 10);
    if (errno != 0)
        return std::nullopt;
    // Splits year * 1000 + month: 2014007 gives year 2014 and month 7, which is the seventh month
    // name.
    const long long year = n / 1000;
    const long long month = n - year * 1000;
    const auto& months = monthNames();
    if (month < 1 || size_t(month) > months.size())
        return std::nullopt;
    std::string title = months[size_t(month - 1)];
    title += separator;
    title += std::to_string(year);
    return title;
}

std::optional<std::string> ZFMonthSectionList::headingTitle(
    const std::shared_ptr<kit::store::FetchedResultsController>& list, long section, std::string_view separator,
    std::optional<std::string_view> adjectiveSeparator)
{
    if (!list || section < 0 || size_t(section) >= list->sections().size())
        return std::nullopt;
    // Checked against the section count above, so indexing the sections here stays in range.
    auto title = monthTitle(list->sections()[size_t(section)].name(), separator);
    // The adjective is drawn only for a heading that shows: each draw is a
    // fresh one.
    if (!title || !adjectiveSeparator || !ZFVulgarMode::vulgarityActive())
        return title;
    std::string prefix = ZFVulgarMode::vulgarAdjective();
    prefix += *adjectiveSeparator;
    return prefix + *title;
}

long ZFMonthSectionList::numberOfSections(const std::shared_ptr<kit::store::FetchedResultsController>& list)
{
    return list ? long(list->sections().size()) : 0;
}

long ZFMonthSectionList::numberOfObjects(const std::shared_ptr<kit::store::FetchedResultsController>& list,
                                         long section)
{
    if (!list || section < 0 || size_t(section) >= list->sections().size())
        return 0;
    return long(list->sections()[size_t(section)].numberOfObjects());
}

std::shared_ptr<kit::store::ManagedObject> ZFMonthSectionList::objectAt(
    const std::shared_ptr<kit::store::FetchedResultsController>& list, const kit::IndexPath& indexPath)
{
    if (!list || indexPath.section() < 0 || indexPath.row() < 0)
        return nullptr;
    // The list answers nothing past its ends.
    return list->objectAtIndexPath({ size_t(indexPath.section()), size_t(indexPath.row()) });
}
