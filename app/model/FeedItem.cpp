#include "app/model/FeedItem.h"

#include "kit/foundation/Calendar.h"
#include "kit/foundation/FeedDate.h"

#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

// Making a calendar and splitting a date are costly, and a merge asks for
// thousands of dates that fall in a few months. Each thread keeps the
// current calendar (made again when TZ changes, and at least every second
// so a change of the machine's zone is seen) and the local months it has
// met as intervals of time.
class MonthKeys {
public:
    std::string keyFor(kit::Date date)
    {
        refreshCalendar();
        for (const auto& month : m_months) {
            if (date >= month.start && date < month.end)
                return month.key;
        }
        kit::DateComponents parts = m_calendar->components(date);
        std::string key = std::to_string(static_cast<long long>(parts.year) * 1000 + parts.month);
        auto start = m_calendar->dateFromComponents({ .year = parts.year, .month = parts.month, .day = 1 });
        auto end = m_calendar->dateFromComponents({ .year = parts.month == 12 ? parts.year + 1 : parts.year,
                                                    .month = parts.month == 12 ? 1 : parts.month + 1,
                                                    .day = 1 });
        if (start && end && date >= *start && date < *end)
            m_months.push_back({ *start, *end, key });
        return key;
    }

private:
    void refreshCalendar()
    {
        const char* tz = std::getenv("TZ");
        std::optional<std::string> zone = tz ? std::optional<std::string>(tz) : std::nullopt;
        auto now = std::chrono::steady_clock::now();
        if (m_calendar && zone == m_zone && (zone || now - m_made_at < std::chrono::seconds(1)))
            return;
        m_calendar = kit::Calendar::current();
        m_zone = zone;
        m_made_at = now;
        m_months.clear();
    }

    struct Month {
        kit::Date start;
        kit::Date end;
        std::string key;
    };
    std::optional<kit::Calendar> m_calendar;
    std::optional<std::string> m_zone;
    std::chrono::steady_clock::time_point m_made_at;
    std::vector<Month> m_months;
};

std::optional<std::string> textOf(const kit::xml::Element& entry, const char* name)
{
    if (auto child = entry.firstChild(name))
        return child->text();
    return std::nullopt;
}

} // namespace

std::string FeedItem::sectionTitleForDate(std::optional<kit::Date> date)
{
    // Without a date the key decodes to month 0, which the lists show as a
    // heading without text.
    if (!date)
        return "0";
    thread_local MonthKeys keys;
    return keys.keyFor(*date);
}

void FeedItem::updateFromXMLElement(const std::optional<kit::xml::Element>& entry)
{
    if (!entry)
        return;

    setItemID(textOf(*entry, "id"));

    if (auto updated = textOf(*entry, "updated"))
        setUpdated(kit::parseFeedDate(*updated));

    if (auto created = textOf(*entry, "created"))
        setCreated(kit::parseFeedDate(*created));
    else
        setCreated(updated());

    if (auto deleted = textOf(*entry, "deleted_date"))
        setDeletedDate(kit::parseFeedDate(*deleted));
    else
        setDeletedDate(std::nullopt);

    if (deletedDate())
        return;

    setTitle(textOf(*entry, "title"));
    setSectionTitle(sectionTitleForDate(created()));

    if (auto category = entry->firstChild("category"))
        setCategory(category->attribute("term"));

    for (const auto& link : entry->children("link")) {
        if (link.attribute("rel") == "enclosure")
            setThumb(link.attribute("href"));
    }

    setContent(textOf(*entry, "content"));
    updateAuthorsFromXMLElement(*entry);
}

void FeedItem::updateAuthorsFromXMLElement(const kit::xml::Element& entry)
{
    std::string names;
    bool first = true;
    for (const auto& author : entry.children("author")) {
        // An author without a name adds nothing rather than an empty name.
        auto name = author.firstChild("name");
        if (!name)
            continue;
        if (!first)
            names += kAuthorSeparator;
        names += name->text();
        first = false;
    }
    setAuthorName(std::move(names));
}
