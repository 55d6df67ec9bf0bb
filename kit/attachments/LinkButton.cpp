/*
 * Implements the link button: per-state images made lazily by an optional maker and memoised, a
 * hit rectangle grown to the minimum hit size, and a highlight shared through the default
 * notification center. A button posts its highlight changes under its link identifier and follows
 * those posted by other buttons with the same identifier, with m_following keeping a followed
 * change from being posted again.
 */
#include "kit/attachments/LinkButton.h"

#include "kit/richtext/RichTextLayout.h"

#include <QPainter>

#include <algorithm>

namespace kit {

std::shared_ptr<LinkButton> LinkButton::make(const Rect& frame)
{
    auto button = create<LinkButton>();
    button->initFrame(frame);
    button->setOpaque(false);
    return button;
}

LinkButton::~LinkButton() = default;

void LinkButton::setLinkIdentifier(std::string identifier)
{
    m_identifier = std::move(identifier);
    observe();
}

void LinkButton::observe()
{
    // Releasing the previous observer stops notes for the old identifier; with an empty identifier
    // the button follows none.
    m_observer.reset();
    if (m_identifier.empty())
        return;
    // The observer only holds a weak reference: buttons that are gone are
    // not kept alive by it.
    std::weak_ptr<LinkButton> weak = std::static_pointer_cast<LinkButton>(shared_from_this());
    m_observer = NotificationCenter::defaultCenter().addObserver(
        kHighlightNotification, [weak](const Notification& note) {
            auto self = weak.lock();
            // A button ignores its own posts and notes whose userInfo is not an object.
            if (!self || note.object == self.get() || !note.userInfo.is_object())
                return;
            if (note.userInfo.value("identifier", std::string()) != self->m_identifier)
                return;
            // m_following is set around the call so setHighlighted does not post again; without it
            // every follower would re-post, and the buttons would keep answering each other's
            // echoes.
            self->m_following = true;
            self->setHighlighted(note.userInfo.value("highlighted", false));
            self->m_following = false;
        });
}

std::shared_ptr<Image> LinkButton::imageForState(ControlState state) const
{
    const auto find = [this](ControlState s) {
        auto it = m_images.find(s);
        // Asked-for states are memoised even when the maker returns null, so the maker runs at
        // most once per state.
        if (it == m_images.end() && m_image_maker)
            it = m_images.emplace(s, m_image_maker(s)).first;
        return it == m_images.end() ? nullptr : it->second;
    };
    if (auto image = find(state))
        return image;
    // The fallback to Normal may itself call the maker; a null Normal ends the search.
    return state == ControlStates::Normal ? nullptr : find(ControlStates::Normal);
}

void LinkButton::setImage(std::shared_ptr<Image> image, ControlState state)
{
    m_images[state] = std::move(image);
    setNeedsDisplay();
}

void LinkButton::setImageMaker(ImageMaker maker)
{
    m_image_maker = std::move(maker);
    setNeedsDisplay();
}

Rect LinkButton::hitRect() const
{
    Rect r = bounds();
    // A side grows only when it is below the minimum: bounds 20×10 at (0,0) with a minimum of
    // 44×44 give dw 24, dh 34 and a hit rect of 44×44 at (-12,-17).
    const double dw = std::max(0.0, m_minimum_hit_size.width - r.size.width);
    const double dh = std::max(0.0, m_minimum_hit_size.height - r.size.height);
    return Rect(r.origin.x - dw / 2, r.origin.y - dh / 2, r.size.width + dw, r.size.height + dh);
}

bool LinkButton::pointInside(const Point& p, const Event*) const
{
    const Rect r = hitRect();
    // Half-open: the left and top edges are inside, the right and bottom edges are not.
    return p.x >= r.origin.x && p.y >= r.origin.y && p.x < r.origin.x + r.size.width
        && p.y < r.origin.y + r.size.height;
}

void LinkButton::setHighlighted(bool highlighted)
{
    // Taken before the base call changes the state, so only a real change is posted.
    const bool changed = highlighted != isHighlighted();
    Control::setHighlighted(highlighted);
    // Changes made while following another button, or by a button without an identifier, are not
    // posted.
    if (changed && !m_following && !m_identifier.empty()) {
        NotificationCenter::defaultCenter().post(kHighlightNotification, this,
                                                 { { "identifier", m_identifier }, { "highlighted", highlighted } });
    }
}

void LinkButton::drawRect(QPainter& painter, const Rect&)
{
    // A piece scrolled out of sight has its picture made when it comes in.
    if (RichTextLayout::paintablePart(painter, bounds()).isEmpty())
        return;
    auto image = imageForState(state());
    if (!image)
        return;
    const Rect b = bounds();
    // The image is stretched to fill the bounds, whatever its own size.
    painter.drawImage(QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height), image->qimage());
}

} // namespace kit
