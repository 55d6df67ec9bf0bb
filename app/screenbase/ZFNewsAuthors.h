#pragma once

#include "kit/foundation/URL.h"

#include <string>
#include <vector>

// The authors of a news post and their pictures, as the news screens and
// the dashboard's news row show them.
class ZFNewsAuthors {
public:
    // The side of an author picture in a post's text.
    static constexpr double kAuthorPictureSize = 16;

    // The names in a post's author text, "||" between two; one empty name
    // for an empty text.
    static std::vector<std::string> splitAuthors(const std::string& text);
    // Where the picture of the author `name` lives on the comic's site.
    static std::string authorPictureURL(const std::string& name);
    // Whether `url` is such an author picture (shown small, not at the
    // page's width).
    static bool isAuthorPictureURL(const kit::URL& url);
};
