#include "app/model/FeedItem.h"

#include "kit/foundation/Calendar.h"
#include "kit/foundation/FeedDate.h"

namespace {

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
    kit::DateComponents parts = kit::Calendar::current().components(*date);
    return std::to_string(static_cast<long long>(parts.year) * 1000 + parts.month);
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
            names += "||";
        names += name->text();
        first = false;
    }
    setAuthorName(std::move(names));
}
