#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace kit {

class Photo;
class PhotoBrowser;
class View;

// What a photo browser asks of whoever supplies its photos. The first two
// questions must be answered; every other call has a default meaning "the
// delegate does not answer": no caption view, no title of its own (the
// browser then shows "3 of 12"), nothing to do when a page is shown.
class PhotoBrowserDelegate {
public:
    virtual ~PhotoBrowserDelegate() = default;

    virtual size_t numberOfPhotosInPhotoBrowser(PhotoBrowser& browser) = 0;
    // Null: the page stays empty.
    virtual std::shared_ptr<Photo> photoAtIndex(PhotoBrowser& browser, size_t index) = 0;

    // The view shown over the bottom of the page; null shows none.
    virtual std::shared_ptr<View> captionViewForPhotoAtIndex(PhotoBrowser&, size_t /*index*/) { return nullptr; }
    // The navigation title for the page; nullopt: the delegate does not answer.
    virtual std::optional<std::string> titleForPhotoAtIndex(PhotoBrowser&, size_t /*index*/) { return std::nullopt; }
    // The page became the current one and is on screen.
    virtual void didDisplayPhotoAtIndex(PhotoBrowser&, size_t /*index*/) { }
};

} // namespace kit
