#pragma once

#include "kit/foundation/URL.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/Size.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kit {

enum class TextAttachmentKind { Image, Video, Iframe };

// An element of an HTML text that is not text (a picture, a video, an
// embedded page): it stands in the text as one object-replacement
// character and takes the room of its display size. Shared between the
// attributed string and whoever sizes it later, hence a shared object.
class TextAttachment {
public:
    TextAttachment(TextAttachmentKind kind, std::optional<URL> contentURL,
                   std::map<std::string, std::string> attributes)
        : m_kind(kind)
        , m_content_url(std::move(contentURL))
        , m_attributes(std::move(attributes))
    {
    }

    TextAttachmentKind kind() const { return m_kind; }
    const std::optional<URL>& contentURL() const { return m_content_url; }
    // The element's attributes, names in lower case, values as written.
    const std::map<std::string, std::string>& attributes() const { return m_attributes; }
    bool hasAttribute(const std::string& name) const { return m_attributes.count(name) != 0; }
    std::optional<std::string> attribute(const std::string& name) const;

    // The size the element asked for (zero by zero until known). Setting it
    // while there is no display size also gives it that display size.
    const Size& originalSize() const { return m_original_size; }
    void setOriginalSize(const Size& size);
    // What the layout reserves; the original size when none was set.
    Size displaySize() const { return m_display_size.value_or(m_original_size); }
    bool hasDisplaySize() const { return m_display_size.has_value(); }
    void setDisplaySize(std::optional<Size> size) { m_display_size = size; }

    // A picture that fills the width of the column it stands in, whatever
    // that width is when the text is laid out (a turned page is wider),
    // with a height in the picture's own proportions plus `extraHeight`.
    // It takes the place of the display size; nothing until a loaded
    // picture asks for it.
    struct ColumnFill {
        double heightPerWidth { 0 };
        double extraHeight { 0 };
    };
    const std::optional<ColumnFill>& columnFill() const { return m_column_fill; }
    void setColumnFill(std::optional<ColumnFill> fill) { m_column_fill = fill; }
    // The room the attachment takes in a column `width` wide: its column
    // fill, else its display size made no wider than the column.
    Size sizeInColumn(double width) const;

    // Pictures only: the picture when already known, and the link that
    // encloses the element.
    const std::shared_ptr<Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<Image> image) { m_image = std::move(image); }
    const std::optional<URL>& hyperLinkURL() const { return m_link_url; }
    const std::string& hyperLinkIdentifier() const { return m_link_identifier; }
    void setHyperLink(std::optional<URL> url, std::string identifier)
    {
        m_link_url = std::move(url);
        m_link_identifier = std::move(identifier);
    }

private:
    TextAttachmentKind m_kind { TextAttachmentKind::Image };
    std::optional<URL> m_content_url;
    std::map<std::string, std::string> m_attributes;
    Size m_original_size {};
    std::optional<Size> m_display_size {};
    std::optional<ColumnFill> m_column_fill {};
    std::shared_ptr<Image> m_image;
    std::optional<URL> m_link_url;
    std::string m_link_identifier;
};

// `size` made no wider than `width`, keeping its proportions; a size that
// fits (or has no width) stays as it is.
inline Size fittedToWidth(const Size& size, double width)
{
    if (!(size.width > width) || !(width >= 0))
        return size;
    return Size(width, size.height * width / size.width);
}

} // namespace kit
