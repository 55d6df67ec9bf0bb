#pragma once

#include "kit/foundation/URL.h"
#include "kit/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class LazyImageView;
class LazyImageViewDelegate;
class LinkButton;
class MoviePlayerController;
class RichTextContentView;
class RichTextString;
class TextAttachment;
class View;

// The views a rich text's owner hands its renderer for attachments and
// links, so that every screen showing rich text behaves alike.

// Makes the link button of a screen; a screen passes its own, which knows
// its hit size and what a tap does.
using LinkButtonMaker =
    std::function<std::shared_ptr<LinkButton>(const Rect& frame, std::optional<URL> url, std::string identifier)>;

// A link button at least `minimumHitSize` square to the finger; a tap calls
// `pushed` with the button.
std::shared_ptr<LinkButton> makeLinkButton(const Rect& frame, std::optional<URL> url, std::string identifier,
                                           double minimumHitSize, std::function<void(LinkButton&)> pushed);

// A black box of `frame` showing the movie of a video element. One player
// per movie, shared by every element that shows it: `players` is the owner's
// list, a new player is added to it. The player's settings (AirPlay,
// controls, loop, autoplay) follow the element handled last, and the view
// made last shows it. An element with no movie gets the empty box.
std::shared_ptr<View> makeVideoAttachmentView(const std::shared_ptr<TextAttachment>& attachment, const Rect& frame,
                                              std::vector<std::shared_ptr<MoviePlayerController>>& players);

// A picture element's view: loads the picture, tells `delegate` its size,
// and is a link (a button over the whole picture) when the element is one.
std::shared_ptr<LazyImageView> makeImageAttachmentView(const std::shared_ptr<TextAttachment>& attachment,
                                                       const Rect& frame, std::weak_ptr<LazyImageViewDelegate> delegate,
                                                       const LinkButtonMaker& makeButton);

// The button a run of linked text becomes: it draws the text itself, plain
// and, while pressed, highlighted.
std::shared_ptr<LinkButton> makeLinkTextButton(RichTextContentView& contentView, const RichTextString& text,
                                               const Rect& frame, const LinkButtonMaker& makeButton);

// Gives the not yet sized attachments showing the picture `view` loaded a
// size: `fixedSize` when given, else the page's width and the picture's
// proportions (plus a little room below), the width following the column
// at every later layout. A load that brought no picture
// (zero size) sizes nothing. Returns whether any was sized, that is whether
// the text must be laid out again.
bool sizeAttachmentsForLoadedImage(const std::vector<std::shared_ptr<TextAttachment>>& attachments, LazyImageView& view,
                                   const Size& size, double pageWidth, std::optional<Size> fixedSize);

} // namespace kit
