#pragma once

#include "kit/foundation/Error.h"
#include "kit/foundation/URL.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Loads a remote picture into a plain image view through the image service,
// and shows it only while the view still wants the URL it asked for, so a
// reused cell never shows the picture of the item it showed before. The
// URL a view last asked for is kept with the view (safely across threads)
// for as long as the view lives.
class ZFRemoteImage {
public:
    // The image the view shows once the load has ended, and the error if any.
    // May run twice for one call: the cached picture, then a refreshed one.
    using Completion = std::function<void(std::shared_ptr<kit::Image> image, std::optional<kit::Error> error)>;

    // The URL the view last asked for; none for a view that never asked.
    static std::optional<kit::URL> url(const kit::ImageView& view);

    // Empty or missing text: completion(no image, no error) before this
    // returns. Otherwise the text is percent-escaped and loaded as a URL.
    static void loadFromURLString(const std::shared_ptr<kit::ImageView>& view, const std::optional<std::string>& text,
                                  Completion completion);
    // Main thread. A missing or empty URL completes at once, on the
    // caller's thread, and changes nothing; asking again for the URL the
    // view already has keeps its picture while it reloads.
    static void loadFromURL(const std::shared_ptr<kit::ImageView>& view, const std::optional<kit::URL>& url,
                            Completion completion);
};
