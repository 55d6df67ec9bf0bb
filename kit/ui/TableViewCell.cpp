/*
 * Implements one table row. initCell builds a content view that resizes with the cell and a hidden
 * separator line; the text label, accessory marks and selected-background view are made only when
 * first needed. Setters store state and call setNeedsLayout, and layoutSubviews then places the
 * accessory at the right edge, ends the content view 8 points before it, and lays the separator
 * along the bottom. Selection and highlighting both go through updateSelectionDisplay. When the
 * row becomes selected or highlighted, it puts the selected-background view below the content view
 * and clears subview background colours into m_saved_backgrounds; when the row becomes plain, it
 * restores those colours. An accessory view set by the caller takes the place of the
 * accessory-type mark in the subview tree, while the cell keeps holding both.
 */
#include "kit/ui/TableViewCell.h"

#include "kit/ui/CellParts.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kit {

namespace {

// Horizontal inset of the text label on both sides of the content view, and of the accessory from
// the cell's right edge.
constexpr double kMargin = 15;
// Height of the separator, which sits at the bounds height minus this value.
constexpr double kHairline = 0.5;
// Fill of the default view that selectedBackgroundView makes.
const Color kSelectionGrey = Color::white(0.85, 1);
// Stroke colour of the disclosure chevron.
const Color kAccessoryGrey = Color::rgb255(199, 199, 204);

// The chevron of the disclosure indicator, or the check mark.
class AccessoryMark : public View {
public:
    // Sizes the mark by its type: 14 by 11 for Checkmark, 8 by 13 otherwise. It is transparent and
    // ignores touches, so hit testing returns the cell instead.
    static std::shared_ptr<AccessoryMark> make(TableViewCellAccessoryType type)
    {
        auto view = create<AccessoryMark>();
        view->m_type = type;
        const Size size = type == TableViewCellAccessoryType::Checkmark ? Size(14, 11) : Size(8, 13);
        view->initFrame(Rect(Point(), size));
        view->setOpaque(false);
        view->setUserInteractionEnabled(false);
        return view;
    }
    // Also keeps drawsNothing false, so adding the mark marks the cell dirty, not only moved.
    bool drawsContent() const override { return true; }
    void drawRect(QPainter& painter, const Rect&) override
    {
        const Rect b = bounds();
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        // Checkmark path, inset 1 point: from the left middle, down to a point 38% across near the
        // bottom, then up to the top right; at 14 by 11 that is (1, 5.5), (5.32, 10), (13, 1).
        if (m_type == TableViewCellAccessoryType::Checkmark) {
            painter.setPen(QPen(Color::rgb255(0, 122, 255).toQColor(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            path.moveTo(b.x() + 1, b.midY());
            path.lineTo(b.x() + b.width() * 0.38, b.maxY() - 1);
            path.lineTo(b.maxX() - 1, b.y() + 1);
        } else {
            // Chevron path: from the top left, out to the right middle, back to the bottom left;
            // at 8 by 13 that is (1, 1), (6.5, 6.5), (1, 12).
            painter.setPen(QPen(kAccessoryGrey.toQColor(), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            path.moveTo(b.x() + 1, b.y() + 1);
            path.lineTo(b.maxX() - 1.5, b.midY());
            path.lineTo(b.x() + 1, b.maxY() - 1);
        }
        painter.drawPath(path);
        // Undoes the pen and the antialiasing hint, so the painter goes back to its caller
        // unchanged.
        painter.restore();
    }

private:
    TableViewCellAccessoryType m_type { TableViewCellAccessoryType::DisclosureIndicator };
};

// Through the virtual setter, so a view that keeps a colour of its own
// through highlighting does so.
void applyBackground(View& view, std::optional<Color> color)
{
    view.setBackgroundColor(color);
}

} // namespace

// Uses the 320 by 44 default frame of initCell.
std::shared_ptr<TableViewCell> TableViewCell::make(TableViewCellStyle style, const std::string& reuseIdentifier)
{
    auto cell = create<TableViewCell>();
    cell->initCell(style, reuseIdentifier);
    return cell;
}

// An empty frame falls back to 320 by 44; the reuse identifier starts empty.
std::shared_ptr<TableViewCell> TableViewCell::make(const Rect& frame)
{
    auto cell = create<TableViewCell>();
    cell->initCell(TableViewCellStyle::Default, {}, frame.isEmpty() ? Rect(0, 0, 320, 44) : frame);
    return cell;
}

// Order matters here: the frame is set before the content view is made from bounds(), and the
// content view is added before the separator, so the separator starts above it. The separator
// stays hidden until setSeparator shows it.
void TableViewCell::initCell(TableViewCellStyle style, const std::string& reuseIdentifier, const Rect& frame)
{
    m_style = style;
    m_reuse_identifier = reuseIdentifier;
    initFrame(frame);
    setBackgroundColor(Color::white());
    m_content_view = View::make(bounds());
    // With no background and not opaque, the cell's own colour or background view shows through
    // the content view.
    m_content_view->setBackgroundColor(std::nullopt);
    m_content_view->setOpaque(false);
    // Keeps the content view filling the cell when the cell is resized before the next layout
    // pass.
    m_content_view->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    addSubview(m_content_view);
    // Made without a size; layoutSubviews gives it its frame.
    m_separator = View::make();
    m_separator->setUserInteractionEnabled(false);
    m_separator->setHidden(true);
    addSubview(m_separator);
}

// The first call makes a 17-point system-font label inside the content view and asks for layout so
// the label gets a frame; later calls return that same label.
std::shared_ptr<Label> TableViewCell::textLabel()
{
    if (!m_text_label) {
        m_text_label = Label::make();
        m_text_label->setFont(Font::systemFont(17));
        m_content_view->addSubview(m_text_label);
        setNeedsLayout();
    }
    return m_text_label;
}

// Setting the current type again does nothing. Any other type discards the old mark and makes a
// new one for every type but None. The mark enters the tree only when no accessory view is set,
// but it is still kept so that clearing the accessory view can show it again.
void TableViewCell::setAccessoryType(TableViewCellAccessoryType type)
{
    if (m_accessory_type == type)
        return;
    m_accessory_type = type;
    if (m_accessory_type_view) {
        m_accessory_type_view->removeFromSuperview();
        m_accessory_type_view.reset();
    }
    if (type != TableViewCellAccessoryType::None) {
        m_accessory_type_view = AccessoryMark::make(type);
        if (!m_accessory_view)
            addSubview(m_accessory_type_view);
    }
    setNeedsLayout();
}

// Setting a view takes the mark out of the tree; clearing it with null puts the mark back in.
void TableViewCell::setAccessoryView(std::shared_ptr<View> view)
{
    if (m_accessory_view == view)
        return;
    if (m_accessory_view)
        m_accessory_view->removeFromSuperview();
    m_accessory_view = std::move(view);
    if (m_accessory_view) {
        if (m_accessory_type_view)
            m_accessory_type_view->removeFromSuperview();
        addSubview(m_accessory_view);
    } else if (m_accessory_type_view) {
        addSubview(m_accessory_type_view);
    }
    // The view just added went to the top, above the separator; this keeps the line drawn over it.
    bringSubviewToFront(m_separator);
    setNeedsLayout();
}

// Passes false, so switching to None while selected removes the selected view at once, with no
// fade.
void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style)
{
    m_selection_style = style;
    updateSelectionDisplay(false);
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view)
{
    // Asks for layout only when replaceBackgroundView returns true.
    if (replaceBackgroundView(*this, m_background_view, std::move(view)))
        setNeedsLayout();
}

// Made lazily at the cell's bounds, but not added to the tree here; updateSelectionDisplay inserts
// it.
std::shared_ptr<View> TableViewCell::selectedBackgroundView()
{
    if (!m_selected_background_view) {
        m_selected_background_view = View::make(bounds());
        m_selected_background_view->setBackgroundColor(kSelectionGrey);
    }
    return m_selected_background_view;
}

// If the old view is showing, the new one takes its place below the content view; otherwise the
// new one is only stored. Passing null means the next selectedBackgroundView call makes a new grey
// view.
void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view)
{
    const bool shown = m_selected_background_view && m_selected_background_view->superview().get() == this;
    if (shown)
        m_selected_background_view->removeFromSuperview();
    m_selected_background_view = std::move(view);
    if (shown && m_selected_background_view) {
        m_selected_background_view->removeFromSuperview();
        insertSubviewBelow(m_selected_background_view, m_content_view);
    }
    setNeedsLayout();
}

// Both setters only store their flag; the selection shows while either flag is true.
void TableViewCell::setSelected(bool selected, bool animated)
{
    m_selected = selected;
    updateSelectionDisplay(animated);
}

void TableViewCell::setHighlighted(bool highlighted, bool animated)
{
    m_highlighted = highlighted;
    updateSelectionDisplay(animated);
}

// Nullopt goes back to the inset the table passes through setSeparator.
void TableViewCell::setSeparatorInset(std::optional<EdgeInsets> inset)
{
    m_separator_inset = inset;
    setNeedsLayout();
}

void TableViewCell::setSeparator(bool visible, const EdgeInsets& inset, const Color& color)
{
    // Asked on every layout pass of the table: only a change lays out again.
    if (m_separator->isHidden() == !visible && m_table_separator_inset == inset
        && m_separator->backgroundColor() == color)
        return;
    m_separator->setHidden(!visible);
    m_separator->setBackgroundColor(color);
    m_table_separator_inset = inset;
    setNeedsLayout();
}

// Pointer checks against the cell's built-in views. clearBackgrounds uses it to find views that
// other code added to the cell directly.
bool TableViewCell::isOwnView(const View* view) const
{
    return view == m_content_view.get() || view == m_separator.get() || view == m_background_view.get()
        || view == m_selected_background_view.get() || view == m_accessory_type_view.get()
        || view == m_accessory_view.get();
}

// Acts only when the shown state flips, tracked by m_showing_selection, so highlighting and then
// selecting the same row sets things up once. When showing, it clears and saves backgrounds and
// puts the selected view below the content view. When hiding, it restores the colours and then
// either fades the view out over 0.3 seconds or removes it at once.
void TableViewCell::updateSelectionDisplay(bool animated)
{
    const bool show = (m_selected || m_highlighted) && m_selection_style != TableViewCellSelectionStyle::None;
    if (show && !m_showing_selection) {
        m_showing_selection = true;
        clearBackgrounds();
        auto selectedView = selectedBackgroundView();
        // A view left in the tree by an unfinished fade is taken out and set back to full alpha,
        // so it shows fully straight away.
        selectedView->removeFromSuperview();
        selectedView->setAlpha(1);
        fillCell(*selectedView, bounds());
        insertSubviewBelow(selectedView, m_content_view);
    } else if (!show && m_showing_selection) {
        m_showing_selection = false;
        restoreBackgrounds();
        auto selectedView = m_selected_background_view;
        if (selectedView && animated) {
            // Weak pointers, so the pending completion keeps neither the cell nor the view alive;
            // if either is gone, the completion does nothing.
            std::weak_ptr<TableViewCell> weak = std::static_pointer_cast<TableViewCell>(shared_from_this());
            std::weak_ptr<View> weakView = selectedView;
            // The view stays in the tree while its alpha goes to 0; the completion removes it.
            View::animate(
                0.3, [selectedView] { selectedView->setAlpha(0); },
                [weak, weakView](bool) {
                    auto self = weak.lock();
                    auto v = weakView.lock();
                    // Selected again meanwhile: the view stays.
                    if (self && v && !self->m_showing_selection) {
                        v->removeFromSuperview();
                        // Back to full alpha, so the next time it is shown it starts opaque.
                        v->setAlpha(1);
                    }
                });
        } else if (selectedView) {
            selectedView->removeFromSuperview();
        }
    }
    // Runs on every call, not only when the shown state flips: each subview except the two
    // background views and the separator gets the current state through propagateHighlight.
    if (m_selection_style != TableViewCellSelectionStyle::None || !show)
        for (const auto& sub : subviews())
            if (sub != m_background_view && sub != m_selected_background_view && sub != m_separator)
                propagateHighlight(*sub, show);
}

// Walks depth-first through the content view, the accessory view and any subview added from
// outside, and through all their descendants. The accessory-type mark, both background views and
// the separator are skipped at the top level. Only views whose colour is set and not clear are
// saved and cleared, so views with no colour or a clear one are left alone on restore.
void TableViewCell::clearBackgrounds()
{
    // Emptied first, so only the colours cleared in this pass are put back.
    m_saved_backgrounds.clear();
    std::vector<std::shared_ptr<View>> stack;
    for (const auto& sub : subviews())
        if (sub == m_content_view || sub == m_accessory_view || !isOwnView(sub.get()))
            stack.push_back(sub);
    while (!stack.empty()) {
        auto view = stack.back();
        stack.pop_back();
        const auto& color = view->backgroundColor();
        if (color && !color->isClear()) {
            m_saved_backgrounds.push_back({ view, color });
            applyBackground(*view, Color::clear());
        }
        for (const auto& sub : view->subviews())
            stack.push_back(sub);
    }
}

// Views freed while the row was selected fail to lock and are skipped. The list is emptied
// afterwards, so a second restore does nothing.
void TableViewCell::restoreBackgrounds()
{
    for (const auto& saved : m_saved_backgrounds)
        if (auto view = saved.view.lock())
            applyBackground(*view, saved.color);
    m_saved_backgrounds.clear();
}

// The height is the largest of two values: the lowest bottom edge among the visible content
// subviews other than the text label, and the text label's fitted height plus 22. For example, a
// label 20 high gives 42, and a subview at y 10 that is 50 high gives 60, so the result is 60. The
// width is returned unchanged.
Size TableViewCell::sizeThatFits(const Size& size) const
{
    double height = 0;
    for (const auto& sub : m_content_view->subviews())
        if (!sub->isHidden() && sub != m_text_label)
            height = std::max(height, sub->frame().maxY());
    if (m_text_label && !m_text_label->text().empty()) {
        // Widths under 30 give the label 0 rather than a negative width.
        const double width = std::max(0.0, size.width - 2 * kMargin);
        height = std::max(height, m_text_label->sizeThatFits(Size(width, 0)).height + 22);
    }
    // A cell with no measurable content gets 44.
    return { size.width, height > 0 ? height : 44 };
}

// Both background views fill the bounds. The accessory view, if set, is placed instead of the mark
// and keeps its own size. For a 320 by 44 cell with the 8 by 13 chevron: x = 320 - 15 - 8 = 297, y
// = 15.5, content width 289, and the text label gets (15, 0, 259, 44).
void TableViewCell::layoutSubviews()
{
    const Rect b = bounds();
    if (m_background_view)
        fillCell(*m_background_view, b);
    if (m_selected_background_view)
        fillCell(*m_selected_background_view, b);

    double contentWidth = b.width();
    View* accessory = m_accessory_view ? m_accessory_view.get() : m_accessory_type_view.get();
    if (accessory) {
        const Size s = accessory->frame().size;
        const double x = b.width() - kMargin - s.width;
        accessory->setFrame(Rect(x, (b.height() - s.height) / 2, s.width, s.height));
        contentWidth = std::max(0.0, x - 8);
    }
    m_content_view->setFrame(Rect(0, 0, contentWidth, b.height()));
    if (m_text_label)
        m_text_label->setFrame(Rect(kMargin, 0, std::max(0.0, contentWidth - 2 * kMargin), b.height()));

    // The row's own inset wins over the table's. A left inset of 15 and a right inset of 0 give a
    // line at (15, 43.5, 305, 0.5).
    const EdgeInsets inset = m_separator_inset.value_or(m_table_separator_inset);
    m_separator->setFrame(
        Rect(inset.left, b.height() - kHairline, std::max(0.0, b.width() - inset.left - inset.right), kHairline));
    // Done last, so the separator stays above anything added during this layout.
    bringSubviewToFront(m_separator);
}

} // namespace kit
