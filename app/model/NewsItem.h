#pragma once

#include "app/model/_NewsItem.h"

// A news post of the comic's authors.
class NewsItem : public _NewsItem {
public:
    NewsItem() = default;
};
