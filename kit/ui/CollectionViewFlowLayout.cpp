/*
 * Computes a vertical flow of sections: each section stacks its header, then its top inset, then
 * lines of items, then its bottom inset and its footer. prepareLayout stores every frame together
 * with each section's top and bottom, and marks the layout valid. The query methods only read
 * those stored frames, so they rely on the view having prepared the layout first. Any setter that
 * changes a value, and the view itself, calls invalidateLayout, which clears the valid flag and
 * asks the view for a new layout pass.
 */
#include "kit/ui/CollectionViewFlowLayout.h"

#include "kit/ui/CollectionView.h"
#include "kit/ui/CollectionViewDelegate.h"

#include <algorithm>

namespace kit {

namespace {
// Widths are often a fraction of the view's (w/3 three times); rounding
// must not push the last item onto a line of its own.
constexpr double kFitTolerance = 0.01;
} // namespace

std::shared_ptr<CollectionViewFlowLayout> CollectionViewFlowLayout::make()
{
    return std::make_shared<CollectionViewFlowLayout>();
}

// With no collection view attached, only the flag changes.
void CollectionViewFlowLayout::invalidateLayout()
{
    m_valid = false;
    if (auto view = m_collection_view.lock())
        view->setNeedsLayout();
}

void CollectionViewFlowLayout::setItemSize(const Size& size)
{
    // Setting an equal value returns early, so it causes no extra layout pass.
    if (m_item_size == size)
        return;
    m_item_size = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumLineSpacing(double spacing)
{
    if (m_line_spacing == spacing)
        return;
    m_line_spacing = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumInteritemSpacing(double spacing)
{
    if (m_interitem_spacing == spacing)
        return;
    m_interitem_spacing = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setSectionInset(const EdgeInsets& inset)
{
    if (m_section_inset == inset)
        return;
    m_section_inset = inset;
    invalidateLayout();
}

void CollectionViewFlowLayout::setHeaderReferenceSize(const Size& size)
{
    if (m_header_size == size)
        return;
    m_header_size = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setFooterReferenceSize(const Size& size)
{
    if (m_footer_size == size)
        return;
    m_footer_size = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::prepareLayout(CollectionView& view)
{
    // Per-section overrides only come from a delegate that is a CollectionViewDelegateFlowLayout;
    // any other delegate leaves the layout's own values in place.
    auto delegate = std::dynamic_pointer_cast<CollectionViewDelegateFlowLayout>(view.delegate().lock());
    const double width = view.bounds().width();
    const long sections = view.numberOfSections();
    // A negative section count gives no sections.
    m_sections.assign(static_cast<size_t>(std::max(0L, sections)), SectionLayout());
    double y = 0;
    for (long s = 0; s < sections; ++s) {
        SectionLayout& section = m_sections[static_cast<size_t>(s)];
        section.top = y;
        const Size header = (delegate ? delegate->referenceSizeForHeaderInSection(view, *this, s) : std::nullopt)
                                .value_or(m_header_size);
        if (header.height > 0) {
            section.header = Rect(0, y, width, header.height);
            y += header.height;
        }
        const EdgeInsets inset =
            (delegate ? delegate->insetForSectionAtIndex(view, *this, s) : std::nullopt).value_or(m_section_inset);
        const double lineSpacing = (delegate ? delegate->minimumLineSpacingForSectionAtIndex(view, *this, s)
                                             : std::nullopt)
                                       .value_or(m_line_spacing);
        const double itemSpacing = (delegate ? delegate->minimumInteritemSpacingForSectionAtIndex(view, *this, s)
                                             : std::nullopt)
                                       .value_or(m_interitem_spacing);
        // The usable line width never drops below zero, even when the insets are wider than the
        // view.
        const double available = std::max(0.0, width - inset.left - inset.right);
        const long count = view.numberOfItemsInSection(s);
        std::vector<Size> sizes;
        sizes.reserve(static_cast<size_t>(std::max(0L, count)));
        for (long i = 0; i < count; ++i)
            sizes.push_back((delegate ? delegate->sizeForItemAtIndexPath(view, *this, IndexPath(s, i)) : std::nullopt)
                                .value_or(m_item_size));
        section.items.resize(sizes.size());

        y += inset.top;
        size_t first = 0;
        bool firstLine = true;
        while (first < sizes.size()) {
            // Gather one line.
            size_t end = first;
            double used = 0;
            while (end < sizes.size()) {
                // The first item of a line is always taken, even when it is wider than the line,
                // so the loop always moves forward. Example: available 300, items 100 wide,
                // spacing 10: the totals are 100, then 210, then 320, which is more than 300.01,
                // so two items fit.
                const double next = used + (end > first ? itemSpacing : 0) + sizes[end].width;
                if (end > first && next > available + kFitTolerance)
                    break;
                used = next;
                ++end;
            }
            if (!firstLine)
                y += lineSpacing;
            firstLine = false;
            double lineHeight = 0;
            double itemsWidth = 0;
            for (size_t i = first; i < end; ++i) {
                lineHeight = std::max(lineHeight, sizes[i].height);
                itemsWidth += sizes[i].width;
            }
            const size_t n = end - first;
            const bool lastLine = end == sizes.size();
            double gap = itemSpacing;
            if (!lastLine && n > 1)
                gap = std::max(itemSpacing, (available - itemsWidth) / static_cast<double>(n - 1));
            double x = inset.left;
            for (size_t i = first; i < end; ++i) {
                section.items[i] = Rect(x, y + (lineHeight - sizes[i].height) / 2, sizes[i].width, sizes[i].height);
                x += sizes[i].width + gap;
            }
            y += lineHeight;
            first = end;
        }
        y += inset.bottom;
        const Size footer = (delegate ? delegate->referenceSizeForFooterInSection(view, *this, s) : std::nullopt)
                                .value_or(m_footer_size);
        if (footer.height > 0) {
            section.footer = Rect(0, y, width, footer.height);
            y += footer.height;
        }
        section.bottom = y;
    }
    // The content is exactly as wide as the view was when prepared, which is what the view checks
    // to notice a change of width.
    m_content_size = Size(width, y);
    m_valid = true;
}

std::vector<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForElementsInRect(
    const Rect& rect) const
{
    std::vector<CollectionViewLayoutAttributes> result;
    auto hit = [&rect](const Rect& r) {
        // Only overlap counts; a frame that just touches the edge of the rect is not included.
        return r.y() < rect.maxY() && r.maxY() > rect.y() && r.x() < rect.maxX() && r.maxX() > rect.x();
    };
    for (size_t s = 0; s < m_sections.size(); ++s) {
        const SectionLayout& section = m_sections[s];
        // Whole sections outside the rect are skipped using their stored top and bottom. Within a
        // section the results come in the order header, items, footer.
        if (section.bottom <= rect.y() || section.top >= rect.maxY())
            continue;
        const long index = static_cast<long>(s);
        if (section.header && hit(*section.header))
            result.push_back({ CollectionView::kElementKindSectionHeader, IndexPath(index, 0), *section.header });
        for (size_t i = 0; i < section.items.size(); ++i)
            if (hit(section.items[i]))
                result.push_back({ {}, IndexPath(index, static_cast<long>(i)), section.items[i] });
        if (section.footer && hit(*section.footer))
            result.push_back({ CollectionView::kElementKindSectionFooter, IndexPath(index, 0), *section.footer });
    }
    return result;
}

std::optional<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath& p) const
{
    // Paths out of range give nullopt, as does any query made before the first prepare.
    if (p.section() < 0 || p.section() >= static_cast<long>(m_sections.size()))
        return std::nullopt;
    const auto& items = m_sections[static_cast<size_t>(p.section())].items;
    if (p.item() < 0 || p.item() >= static_cast<long>(items.size()))
        return std::nullopt;
    return CollectionViewLayoutAttributes { {}, p, items[static_cast<size_t>(p.item())] };
}

std::optional<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForSupplementaryView(
    const std::string& kind, const IndexPath& p) const
{
    if (p.section() < 0 || p.section() >= static_cast<long>(m_sections.size()))
        return std::nullopt;
    const SectionLayout& section = m_sections[static_cast<size_t>(p.section())];
    // Any kind other than the header kind reads the footer frame.
    const auto& frame = kind == CollectionView::kElementKindSectionHeader ? section.header : section.footer;
    if (!frame)
        return std::nullopt;
    return CollectionViewLayoutAttributes { kind, IndexPath(p.section(), 0), *frame };
}

} // namespace kit
