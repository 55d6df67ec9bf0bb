/*
 * Builds a table cell whose content view holds one RichTextContentView that is kept filling it,
 * and gets row heights by asking that view how tall its text is at a given width. make must call
 * initRichTextCell right after creation, since every other method uses the text view it creates.
 */
#include "kit/richtext/RichTextTableViewCell.h"

#include "kit/richtext/HTMLReader.h"

#include <cmath>

namespace kit {

std::shared_ptr<RichTextTableViewCell> RichTextTableViewCell::make(TableViewCellStyle style,
                                                                   const std::string& reuseIdentifier)
{
    auto cell = create<RichTextTableViewCell>();
    cell->initRichTextCell(style, reuseIdentifier);
    return cell;
}

void RichTextTableViewCell::initRichTextCell(TableViewCellStyle style, const std::string& reuseIdentifier)
{
    initCell(style, reuseIdentifier);
    m_text_view = RichTextContentView::make(contentView()->bounds());
    m_text_view->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    contentView()->addSubview(m_text_view);
}

void RichTextTableViewCell::setHTMLString(const std::string& html)
{
    setAttributedString(HTMLReader::read(html));
}

void RichTextTableViewCell::setAttributedString(RichTextString text)
{
    m_text_view->setAttributedString(std::move(text));
    setNeedsLayout();
}

double RichTextTableViewCell::requiredRowHeightInTableViewWidth(double tableWidth)
{
    // The content view is as wide as the row less what the accessory takes.
    const double inset = bounds().size.width - contentView()->bounds().size.width;
    // The accessory's share of the width is the cell width less the content view width; for
    // example, a 320 cell with a 280 content view in a 375 table gives 335, and negative results
    // are clamped to 0.
    const double width = std::max(0.0, tableWidth - std::max(0.0, inset));
    // The height is rounded up and one point is added for the separator, so a text 87.2 high asks
    // for 89.
    return std::ceil(m_text_view->suggestedFrameSizeToFitEntireString(width).height) + 1;
}

Size RichTextTableViewCell::sizeThatFits(const Size& size) const
{
    const double inset = std::max(0.0, bounds().size.width - contentView()->bounds().size.width);
    const double width = std::max(0.0, size.width - inset);
    // The offered width is kept and the height follows the same rule as
    // requiredRowHeightInTableViewWidth.
    return Size(size.width, std::ceil(m_text_view->sizeThatFits(Size(width, 0)).height) + 1);
}

void RichTextTableViewCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    m_text_view->setFrame(contentView()->bounds());
}

} // namespace kit
