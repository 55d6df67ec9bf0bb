#pragma once

#include "kit/foundation/URL.h"
#include "kit/graphics/Size.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Learns a remote picture's pixel size from the first bytes of its file and
// stops the transfer as soon as the header holding the size has arrived.
class RemoteSize {
public:
    using Completion = std::function<void(const kit::URL& url, kit::Size size)>;

    // Main thread; the completion runs there too, once. A zero size means
    // the load failed or the file is no picture. A file URL is never
    // answered: nothing happens at all.
    static void requestSizeFor(const kit::URL& url, Completion completion);

    // The file format from its first bytes: "PNG", "BMP", "JPG" or "GIF";
    // none while undecided.
    static std::optional<std::string> detectType(std::string_view bytes);
    // The size the header gives once enough of it has arrived; none while
    // it has not (or, for PNG and JPG, when the header is not where it
    // should be). Every read is bounds-checked: the bytes come from outside.
    static std::optional<kit::Size> sizeFromHeader(std::string_view bytes, std::string_view type);
};
