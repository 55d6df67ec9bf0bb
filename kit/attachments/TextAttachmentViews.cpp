#include "kit/attachments/TextAttachmentViews.h"

#include "kit/attachments/LazyImageView.h"
#include "kit/attachments/LinkButton.h"
#include "kit/richtext/RichTextContentView.h"
#include "kit/richtext/RichTextString.h"
#include "kit/richtext/TextAttachment.h"
#include "kit/web/MoviePlayerController.h"

#include <cmath>

namespace kit {

namespace {

// The room below a loaded picture.
constexpr double kLoadedPictureExtraHeight = 10;

} // namespace

std::shared_ptr<LinkButton> makeLinkButton(const Rect& frame, std::optional<URL> url, std::string identifier,
                                           double minimumHitSize, std::function<void(LinkButton&)> pushed)
{
    auto button = LinkButton::make(frame);
    button->setURL(std::move(url));
    button->setMinimumHitSize(Size(minimumHitSize, minimumHitSize));
    button->setLinkIdentifier(std::move(identifier));
    button->addTarget(
        [pushed = std::move(pushed)](Control& sender) {
            if (auto* link = dynamic_cast<LinkButton*>(&sender); link && pushed)
                pushed(*link);
        },
        ControlEvent::TouchUpInside);
    return button;
}

std::shared_ptr<View> makeVideoAttachmentView(const std::shared_ptr<TextAttachment>& attachment, const Rect& frame,
                                              std::vector<std::shared_ptr<MoviePlayerController>>& players)
{
    auto box = View::make(frame);
    box->setBackgroundColor(Color::black());
    const auto& url = attachment->contentURL();
    if (!url)
        return box;

    std::shared_ptr<MoviePlayerController> player;
    for (const auto& candidate : players) {
        if (candidate->contentURL() == *url) {
            player = candidate;
            break;
        }
    }
    if (!player) {
        player = MoviePlayerController::make(*url);
        players.push_back(player);
    }

    if (attachment->attribute("x-webkit-airplay") == std::optional<std::string>("allow"))
        player->setAllowsAirPlay(true);
    player->setControlStyle(attachment->hasAttribute("controls") ? MovieControlStyle::Embedded
                                                                 : MovieControlStyle::None);
    player->setRepeatMode(attachment->hasAttribute("loop") ? MovieRepeatMode::One : MovieRepeatMode::None);
    player->setShouldAutoplay(attachment->hasAttribute("autoplay"));
    player->prepareToPlay();

    auto movie = player->view();
    movie->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    movie->setFrame(box->bounds());
    box->addSubview(movie);
    return box;
}

std::shared_ptr<LazyImageView> makeImageAttachmentView(const std::shared_ptr<TextAttachment>& attachment,
                                                       const Rect& frame, std::weak_ptr<LazyImageViewDelegate> delegate,
                                                       const LinkButtonMaker& makeButton)
{
    auto view = LazyImageView::make(frame);
    view->setDelegate(std::move(delegate));
    if (attachment->image())
        view->setImage(attachment->image());
    view->setURL(attachment->contentURL());
    if (attachment->hyperLinkURL()) {
        view->setUserInteractionEnabled(true);
        view->addSubview(makeButton(view->bounds(), attachment->hyperLinkURL(), attachment->hyperLinkIdentifier()));
    }
    return view;
}

std::shared_ptr<LinkButton> makeLinkTextButton(RichTextContentView& contentView, const RichTextString& text,
                                               const Rect& frame, const LinkButtonMaker& makeButton)
{
    const RichTextAttributes first = text.attributesAt(0);
    auto button = makeButton(frame, first.linkURL, first.linkIdentifier);
    // Drawn from the text when first shown or pressed. A button outlives
    // neither its text's layout nor the content view: both drop it first.
    std::weak_ptr<RichTextContentView> weak = std::static_pointer_cast<RichTextContentView>(
        contentView.shared_from_this());
    button->setImageMaker([weak, frame](ControlState state) -> std::shared_ptr<Image> {
        auto view = weak.lock();
        if (!view || (state != ControlStates::Normal && state != ControlStates::Highlighted))
            return nullptr;
        return view->contentImageWithBounds(frame, state == ControlStates::Highlighted);
    });
    return button;
}

bool sizeAttachmentsForLoadedImage(const std::vector<std::shared_ptr<TextAttachment>>& attachments, LazyImageView& view,
                                   const Size& size, double pageWidth, std::optional<Size> fixedSize)
{
    bool sized = false;
    // A response that was no picture (no size) shows nothing, so it gets no
    // room either, not even a fixed one.
    if (!(size.width > 0 && size.height > 0))
        return false;
    for (const auto& attachment : attachments) {
        if (attachment->originalSize().width != 0 || attachment->originalSize().height != 0)
            continue;
        if (fixedSize) {
            attachment->setOriginalSize(*fixedSize);
        } else {
            const double height = size.height * (pageWidth / size.width) + kLoadedPictureExtraHeight;
            if (!std::isfinite(height))
                continue;
            attachment->setOriginalSize(Size(pageWidth, height));
            // The page's width of this moment is only the first: each
            // layout gives the picture the width of its column then.
            attachment->setColumnFill(
                TextAttachment::ColumnFill { size.height / size.width, kLoadedPictureExtraHeight });
            view.setContentMode(ContentMode::ScaleAspectFit);
        }
        sized = true;
    }
    return sized;
}

} // namespace kit
