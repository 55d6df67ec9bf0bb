#pragma once

#include "app/model/_FeedItem.h"
#include "kit/xml/Element.h"

#include <optional>
#include <string>
#include <string_view>

// One stored feed entry: a comic, a short or a news post.
class FeedItem : public _FeedItem {
public:
    FeedItem() = default;

    // Copies one "entry" of a feed document into the item. A deletion date
    // makes the item a tombstone that keeps its last content; the user's
    // read and favourite marks are never touched.
    virtual void updateFromXMLElement(const std::optional<kit::xml::Element>& entry);
    // The names of the entry's authors, kAuthorSeparator between two.
    void updateAuthorsFromXMLElement(const kit::xml::Element& entry);
    static constexpr std::string_view kAuthorSeparator = "||";

    // year * 1000 + month of `date` in the current calendar and time zone:
    // the month key every month-grouped list sections on.
    static std::string sectionTitleForDate(std::optional<kit::Date> date);
};
