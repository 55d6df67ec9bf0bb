/*
 * Splits a post's author text on FeedItem's separator, and builds and recognises addresses of
 * author pictures on the comic site's picture host.
 */
#include "app/screenbase/ZFNewsAuthors.h"

#include "app/feeds/ZFComicSite.h"
#include "app/model/FeedItem.h"

#include <QString>

std::vector<std::string> ZFNewsAuthors::splitAuthors(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        // Empty names are kept: with the "||" separator, "A||||B" gives "A", an empty name and
        // "B".
        const size_t at = text.find(FeedItem::kAuthorSeparator, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + FeedItem::kAuthorSeparator.size();
    }
}

std::string ZFNewsAuthors::authorPictureURL(const std::string& name)
{
    // The name is lower-cased, so "Mike" becomes "mike.png" in the path.
    const std::string lower = QString::fromStdString(name).toLower().toStdString();
    return "http://" + ZFComicWebHostForPictures() + "/contact/" + lower + ".png";
}

bool ZFNewsAuthors::isAuthorPictureURL(const kit::URL& url)
{
    // A substring match: any address that contains the host followed by "/contact" counts,
    // whatever its scheme.
    return url.absoluteString().find(ZFComicWebHostForPictures() + "/contact") != std::string::npos;
}
