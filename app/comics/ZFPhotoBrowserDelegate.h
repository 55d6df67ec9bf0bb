#pragma once

#include "kit/photos/PhotoBrowserDelegate.h"

#include <cstddef>

class ZFPhotoBrowser;

// What the comic viewer asks of the comics screen that owns it: the photo
// browser's questions plus three of its own. A delegate that does not
// override one of the three "does not answer" it: nothing is sent for the
// two actions, and a page counts as no favourite.
class ZFPhotoBrowserDelegate : public kit::PhotoBrowserDelegate {
public:
    // The Done button was tapped.
    virtual void dismissPhotoBrowser(ZFPhotoBrowser& /*browser*/) { }
    // The favourite button was tapped on that page.
    virtual void tappedFavoriteButtonForPhotoAtIndex(size_t /*index*/) { }
    // Whether the comic on that page is a favourite.
    virtual bool isPhotoFavoritedAtIndex(size_t /*index*/) { return false; }
};
