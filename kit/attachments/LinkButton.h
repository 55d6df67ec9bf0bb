#pragma once

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/URL.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Control.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace kit {

// A control over one piece of a link (or a linked picture). It shows an
// image per state (the text drawn plainly, and drawn pressed), takes
// touches over at least its minimum hit size however small the text, and
// is highlighted together with every other button of the same link.
class LinkButton : public Control {
public:
    static std::shared_ptr<LinkButton> make(const Rect& frame = {});
    ~LinkButton() override;

    const std::optional<URL>& url() const { return m_url; }
    void setURL(std::optional<URL> url) { m_url = std::move(url); }

    const Size& minimumHitSize() const { return m_minimum_hit_size; }
    void setMinimumHitSize(const Size& size) { m_minimum_hit_size = size; }

    // Shared by the pieces of one link.
    const std::string& linkIdentifier() const { return m_identifier; }
    void setLinkIdentifier(std::string identifier);

    // A state without an image of its own shows the normal one.
    std::shared_ptr<Image> imageForState(ControlState state) const;
    void setImage(std::shared_ptr<Image> image, ControlState state);
    // Makes a state's image the first time it is asked for, when none was
    // set: a text has many link pieces, most of them are never pressed and
    // many are not yet scrolled to, so drawing them all when the text is
    // laid out would hold up its first frame. Null leaves the state to the
    // normal image.
    using ImageMaker = std::function<std::shared_ptr<Image>(ControlState state)>;
    void setImageMaker(ImageMaker maker);

    // The rectangle (in bounds coordinates) that takes touches: the bounds
    // grown about their centre to the minimum hit size.
    Rect hitRect() const;
    bool pointInside(const Point& p, const Event* event = nullptr) const override;

    void setHighlighted(bool highlighted) override;
    void drawRect(QPainter& painter, const Rect& rect) override;
    bool drawsContent() const override { return true; }

    // Posted with the identifier and the state when a button's highlight
    // changes, so the other pieces follow.
    static constexpr const char* kHighlightNotification = "kit.LinkButtonHighlight";

protected:
    LinkButton() = default;

private:
    void observe();

    std::optional<URL> m_url;
    Size m_minimum_hit_size {};
    std::string m_identifier;
    // A state the maker was asked about has an entry, null when it made none.
    mutable std::map<ControlState, std::shared_ptr<Image>> m_images;
    ImageMaker m_image_maker;
    NotificationObserver m_observer;
    bool m_following { false };
};

} // namespace kit
