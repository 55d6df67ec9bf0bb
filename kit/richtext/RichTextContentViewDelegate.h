#pragma once

#include "kit/graphics/Rect.h"
#include "kit/richtext/RichTextString.h"

#include <memory>

namespace kit {

class RichTextContentView;
class View;

// What a rich-text content view asks of its owner while it lays out: views
// to put over attachments and over the pieces of links. No view: the
// place stays as the text draws it.
class RichTextContentViewDelegate {
public:
    virtual ~RichTextContentViewDelegate() = default;
    virtual std::shared_ptr<View> viewForAttachment(RichTextContentView&, const std::shared_ptr<TextAttachment>&,
                                                    const Rect& /*frame*/)
    {
        return nullptr;
    }
    // `text` is one line's part of one link; its characters carry the
    // link's URL and identifier.
    virtual std::shared_ptr<View> viewForAttributedString(RichTextContentView&, const RichTextString& /*text*/,
                                                          const Rect& /*frame*/)
    {
        return nullptr;
    }
};

} // namespace kit
