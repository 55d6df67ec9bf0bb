#pragma once

#include "kit/store/FetchedResultsController.h"
#include "kit/store/IndexPath.h"
#include "kit/ui/IndexPath.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading a store list grouped by month ("sectionTitle" sections, each named
// year * 1000 + month) the way the news, shorts and comics screens show it.
// A missing list reads as empty, and a position outside it as nothing.
class ZFMonthSectionList {
public:
    // The full month names of the current locale and calendar; made once.
    static const std::vector<std::string>& monthNames();

    // "<month name><separator><year>" for a section name; nothing when the
    // month part is below 1 or past the last month, or the name is no number.
    static std::optional<std::string> monthTitle(const std::string& sectionName, std::string_view separator);
    // The heading of a list section: its month title, after a fresh vulgar
    // adjective and `adjectiveSeparator` when one is given and vulgar mode is
    // on. Nothing for a section the list does not have.
    static std::optional<std::string> headingTitle(const std::shared_ptr<kit::store::FetchedResultsController>& list,
                                                   long section, std::string_view separator,
                                                   std::optional<std::string_view> adjectiveSeparator);

    static long numberOfSections(const std::shared_ptr<kit::store::FetchedResultsController>& list);
    static long numberOfObjects(const std::shared_ptr<kit::store::FetchedResultsController>& list, long section);
    static std::shared_ptr<kit::store::ManagedObject> objectAt(
        const std::shared_ptr<kit::store::FetchedResultsController>& list, const kit::IndexPath& indexPath);
    template<class T>
    static std::shared_ptr<T> itemAt(const std::shared_ptr<kit::store::FetchedResultsController>& list,
                                     const kit::IndexPath& indexPath)
    {
        return std::dynamic_pointer_cast<T>(objectAt(list, indexPath));
    }

    static kit::IndexPath viewPath(const kit::store::IndexPath& path)
    {
        return kit::IndexPath(long(path.section), long(path.row));
    }
};
