/*
 * Draws the bar at the top of a navigation stack and lays out the views of its top item. The item
 * stack changes only through setItems. setItems moves a change handler onto the new top item and
 * sets m_needs_rebuild; that handler, the tint setter and the title attribute setter set it too.
 * layoutSubviews first calls rebuild when the flag is set, which throws away the old views and
 * makes new ones. It then places the back button or left items from the left, the right items from
 * the right, and the title in the room between them. drawRect fills the background and a hairline
 * along the bottom edge.
 */
#include "kit/ui/NavigationBar.h"

#include "kit/ui/BarButtonItem.h"
#include "kit/ui/ChromeButton.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationItem.h"

#include <QPainter>

#include <algorithm>

namespace kit {

namespace {

constexpr Color kDefaultBarColor { 247 / 255.0, 247 / 255.0, 247 / 255.0, 1 };
constexpr Color kHairlineColor { 0, 0, 0, 0.3 };
// Multiplies the fill's alpha when translucent: a fully opaque bar tint is drawn at 0.92.
constexpr double kTranslucentAlpha = 0.92;
// The back button's left inset, used in place of kEdgeMargin.
constexpr double kBackButtonX = 8;

} // namespace

std::shared_ptr<NavigationBar> NavigationBar::make(const Rect& frame)
{
    auto bar = create<NavigationBar>();
    bar->initFrame(frame);
    bar->setOpaque(false);
    // Every view in the bar is placed by its layout; autoresizing would
    // shrink a flexible title view by each change of the bar's width.
    bar->setAutoresizesSubviews(false);
    return bar;
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool)
{
    // The old top item's handler is cleared before m_items changes, because topItem() reads
    // m_items. Otherwise an item pushed down the stack would keep forcing rebuilds.
    if (auto top = topItem())
        top->setChangeHandler({});
    m_items = std::move(items);
    watchTopItem();
}

void NavigationBar::pushNavigationItem(std::shared_ptr<NavigationItem> item, bool animated)
{
    // Pushing copies the stack and goes through setItems, so the change handler moves to the new
    // top item.
    auto items = m_items;
    items.push_back(std::move(item));
    setItems(std::move(items), animated);
}

std::shared_ptr<NavigationItem> NavigationBar::popNavigationItem(bool animated)
{
    // Popping an empty stack returns nullptr and changes nothing.
    if (m_items.empty())
        return nullptr;
    auto items = m_items;
    auto popped = items.back();
    items.pop_back();
    setItems(std::move(items), animated);
    return popped;
}

std::shared_ptr<NavigationItem> NavigationBar::topItem() const
{
    return m_items.empty() ? nullptr : m_items.back();
}

std::shared_ptr<NavigationItem> NavigationBar::backItem() const
{
    // The item just below the top; it needs at least two items.
    return m_items.size() < 2 ? nullptr : m_items[m_items.size() - 2];
}

void NavigationBar::watchTopItem()
{
    if (auto top = topItem()) {
        // The handler is stored in the item and holds the bar only weakly, so it does not keep the
        // bar alive. After the bar is gone the handler does nothing.
        std::weak_ptr<NavigationBar> weak = std::static_pointer_cast<NavigationBar>(shared_from_this());
        top->setChangeHandler([weak] {
            if (auto bar = weak.lock()) {
                bar->m_needs_rebuild = true;
                bar->setNeedsLayout();
            }
        });
    }
    // Set even when there is no top item, so that the next layout removes the views of the
    // previous top.
    m_needs_rebuild = true;
    setNeedsLayout();
}

void NavigationBar::setTintColor(const Color& color)
{
    m_tint = color;
    // The tint is baked into the buttons when they are made, so they must be rebuilt. The bar tint
    // only changes drawing, so setBarTintColor just asks for display.
    m_needs_rebuild = true;
    setNeedsLayout();
}

void NavigationBar::setBarTintColor(std::optional<Color> color)
{
    m_bar_tint = color;
    setNeedsDisplay();
}

void NavigationBar::setTitleTextAttributes(const TextAttributes& attributes)
{
    m_title_attributes = attributes;
    m_needs_rebuild = true;
    setNeedsLayout();
}

void NavigationBar::setTranslucent(bool on)
{
    m_translucent = on;
    setNeedsDisplay();
}

std::shared_ptr<View> NavigationBar::viewForItem(const BarButtonItem& item) const
{
    // Matches by address, looking through the left items and then the right items. A space item is
    // found but gives its null view.
    for (const auto* list : { &m_left_views, &m_right_views })
        for (const auto& [i, v] : *list)
            if (i.get() == &item)
                return v;
    return nullptr;
}

TextAttributes NavigationBar::buttonAttributes(const BarButtonItem* item, bool bold) const
{
    TextAttributes attributes;
    // The Done style gets the bold font. Item attributes are merged with these defaults. Without
    // an item, for example a back button whose item has no backBarButtonItem, the BarButtonItem
    // appearance attributes are merged in when set.
    attributes.font = bold ? Font::boldSystemFont(17) : Font::systemFont(17);
    attributes.foregroundColor = m_tint;
    if (item)
        return attributes.merged(item->effectiveTitleTextAttributes());
    if (auto appearance = BarButtonItem::appearanceTitleTextAttributes())
        return attributes.merged(*appearance);
    return attributes;
}

std::shared_ptr<View> NavigationBar::makeItemView(const std::shared_ptr<BarButtonItem>& item)
{
    // Spaces get no view. Layout still sees their pair, and a fixed space adds its width there.
    if (!item || item->isSpace())
        return nullptr;
    if (auto custom = item->customView())
        return custom;
    auto button = ChromeButton::make(item->title(),
                                     buttonAttributes(item.get(), item->style() == BarButtonItem::Style::Done));
    button->setEnabled(item->isEnabled());
    // The button triggers the item only while the item still exists.
    std::weak_ptr<BarButtonItem> weak = item;
    button->addTarget(
        [weak](Control&) {
            if (auto i = weak.lock())
                i->trigger();
        },
        ControlEvent::TouchUpInside);
    return button;
}

void NavigationBar::rebuild()
{
    // Cleared first, so a rebuild that returns early for an empty stack still counts as done.
    m_needs_rebuild = false;
    // Only views still in this bar are removed. A custom view or title view that has since been
    // put into another view stays there.
    auto detach = [this](const std::shared_ptr<View>& v) {
        if (v && v->superview().get() == this)
            v->removeFromSuperview();
    };
    detach(m_back_view);
    detach(m_title_shown);
    for (const auto* list : { &m_left_views, &m_right_views })
        for (const auto& [item, v] : *list)
            detach(v);
    m_back_view.reset();
    m_title_shown.reset();
    m_left_views.clear();
    m_right_views.clear();

    auto top = topItem();
    if (!top)
        return;

    // A title view takes precedence over the title text. Without either, no title is shown.
    if (auto titleView = top->titleView()) {
        m_title_shown = titleView;
    } else if (!top->title().empty()) {
        auto label = Label::make();
        label->setText(top->title());
        // The text defaults to bold 17-point black when the title attributes leave it unset.
        label->setFont(m_title_attributes.font.value_or(Font::boldSystemFont(17)));
        label->setTextColor(m_title_attributes.foregroundColor.value_or(Color::black()));
        if (m_title_attributes.shadow) {
            label->setShadowColor(m_title_attributes.shadow->color);
            label->setTextShadowOffset(m_title_attributes.shadow->offset);
        }
        label->setTextAlignment(TextAlignment::Center);
        label->setBackgroundColor(std::nullopt);
        label->sizeToFit();
        m_title_shown = label;
    }

    if (!top->leftBarButtonItems().empty()) {
        for (const auto& item : top->leftBarButtonItems())
            m_left_views.emplace_back(item, makeItemView(item));
    } else if (auto back = backItem(); back && !top->hidesBackButton()) {
        // Any left items replace the back button. The back button's title comes from the lower
        // item's backBarButtonItem, otherwise its title, otherwise kDefaultBackTitle.
        auto backItem = back->backBarButtonItem();
        std::string title = backItem ? backItem->title() : back->title();
        if (title.empty())
            title = kDefaultBackTitle;
        auto button = ChromeButton::make(title, buttonAttributes(backItem.get(), false), TextAlignment::Left);
        button->setShowsBackChevron(true);
        // The bar owns the button, so the button holds the bar weakly. m_back_action is read when
        // the button is tapped, so setBackAction takes effect even after the rebuild.
        std::weak_ptr<NavigationBar> weak = std::static_pointer_cast<NavigationBar>(shared_from_this());
        button->addTarget(
            [weak](Control&) {
                if (auto bar = weak.lock(); bar && bar->m_back_action)
                    bar->m_back_action();
            },
            ControlEvent::TouchUpInside);
        m_back_view = button;
    }
    for (const auto& item : top->rightBarButtonItems())
        m_right_views.emplace_back(item, makeItemView(item));

    // The title is added last, after the items and the back button.
    for (const auto* list : { &m_left_views, &m_right_views })
        for (const auto& [item, v] : *list)
            if (v)
                addSubview(v);
    if (m_back_view)
        addSubview(m_back_view);
    if (m_title_shown)
        addSubview(m_title_shown);
}

void NavigationBar::layoutSubviews()
{
    // Rebuilding here, just before placing, means any number of changes between layouts are
    // rebuilt only once.
    if (m_needs_rebuild)
        rebuild();
    const double w = bounds().width();
    // The content sits in the lowest 44 points. Example: a 64-point bar gives top 20 and mid 42.
    const double top = bounds().height() - kContentHeight;
    const double mid = top + kContentHeight / 2;

    // Title buttons take the bar's full height to be easy to hit; custom
    // views keep their own size.
    auto sizeOf = [](const std::shared_ptr<View>& v) {
        // Buttons take their fitted width.
        if (std::dynamic_pointer_cast<ChromeButton>(v))
            return Size { v->sizeThatFits({}).width, kContentHeight };
        return v->bounds().size;
    };
    auto place = [&](const std::shared_ptr<View>& v, double x, const Size& size) {
        v->setFrame({ x, mid - size.height / 2, size.width, size.height });
    };

    double leftEdge = 0;
    if (m_back_view) {
        Size s = sizeOf(m_back_view);
        // The back button is at most a third of the bar wide. With w 320 it is cut to about 106.7
        // points, and leftEdge becomes 8 plus its width.
        s.width = std::min(s.width, w / 3);
        place(m_back_view, kBackButtonX, s);
        leftEdge = kBackButtonX + s.width;
    } else {
        // Spacing is added only between two adjacent views. A space resets afterItem, so a fixed
        // space contributes exactly its width and a flexible space contributes nothing. leftEdge
        // ends at the right end of the last view.
        double x = kEdgeMargin;
        bool afterItem = false;
        for (const auto& [item, v] : m_left_views) {
            if (!v) {
                if (item && item->systemItem() == BarButtonItem::SystemItem::FixedSpace)
                    x += item->width();
                afterItem = false;
                continue;
            }
            if (afterItem)
                x += kItemSpacing;
            const Size s = sizeOf(v);
            place(v, x, s);
            x += s.width;
            leftEdge = x;
            afterItem = true;
        }
    }

    double rightEdge = w;
    {
        // Mirrors the left pass leftwards from w − 16. rightEdge ends at the left end of the last
        // view placed.
        double x = w - kEdgeMargin;
        bool afterItem = false;
        for (const auto& [item, v] : m_right_views) {
            if (!v) {
                if (item && item->systemItem() == BarButtonItem::SystemItem::FixedSpace)
                    x -= item->width();
                afterItem = false;
                continue;
            }
            if (afterItem)
                x -= kItemSpacing;
            const Size s = sizeOf(v);
            x -= s.width;
            place(v, x, s);
            rightEdge = x;
            afterItem = true;
        }
    }

    if (m_title_shown) {
        // Tells the item's own title view apart from the label that rebuild made.
        const bool titleView = m_title_shown == topItem()->titleView();
        // Centred on the bar, pushed aside by the items, never over them.
        const double minX = leftEdge > 0 ? leftEdge + kItemSpacing : kEdgeMargin;
        const double maxX = rightEdge < w ? rightEdge - kItemSpacing : w - kEdgeMargin;
        const double room = std::max(0.0, maxX - minX);
        Size s = titleView ? m_title_shown->bounds().size : m_title_shown->sizeThatFits({});
        if (titleView && (m_title_shown->autoresizingMask() & Autoresizing::FlexibleWidth)) {
            // A flexible title view takes the room its content needs, centred
            // on the bar while that fits beside the items, else all the free
            // room. Its own width is never kept: it may come from a bar of
            // another width (the title view of a screen first shown rotated).
            const double needed = m_title_shown->sizeThatFits({}).width;
            // Twice the smaller distance from the centre to a limit. Example: w 320, minX 76, maxX
            // 250 gives 2 × min(84, 90) = 168, which is used when the content needs at most 168;
            // otherwise the width is room, 174.
            const double centred = 2 * std::min(w / 2 - minX, maxX - w / 2);
            s.width = needed <= centred ? centred : room;
        } else if (!titleView) {
            // The plain title is cut to the room.
            s.width = std::min(s.width, room);
        }
        // Centred first, then moved right to minX, then moved left to end at maxX but never left
        // of minX. Example: width 200, w 320, minX 76, maxX 250: x goes from 60 to 76, and 76 +
        // 200 > 250 gives max(76, 50) = 76.
        double x = (w - s.width) / 2;
        if (x < minX)
            x = minX;
        if (x + s.width > maxX)
            x = std::max(minX, maxX - s.width);
        place(m_title_shown, x, s);
    }
}

Size NavigationBar::sizeThatFits(const Size& size) const
{
    // The height is always kContentHeight; the width asked for is passed back unchanged.
    return { size.width, kContentHeight };
}

bool NavigationBar::drawsOpaqueBounds() const
{
    // Opaque only when not translucent and the fill colour has full alpha.
    return !m_translucent && m_bar_tint.value_or(kDefaultBarColor).a >= 1.0;
}

void NavigationBar::drawRect(QPainter& painter, const Rect&)
{
    const Rect b = bounds();
    Color fill = m_bar_tint.value_or(kDefaultBarColor);
    // Translucency scales any alpha the tint already has rather than replacing it.
    if (m_translucent)
        fill = fill.withAlpha(fill.a * kTranslucentAlpha);
    painter.fillRect(b.toQRectF(), fill.toQColor());
    // A half-point line inside the bottom edge, in 30% black.
    painter.fillRect(QRectF(b.x(), b.maxY() - 0.5, b.width(), 0.5), kHairlineColor.toQColor());
}

} // namespace kit
