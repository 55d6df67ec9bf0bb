#pragma once

#include "kit/richtext/RichTextContentView.h"
#include "kit/ui/TableViewCell.h"

namespace kit {

// A table row showing a rich text that fills its content view; it can
// tell the height it needs for a table width (automatic row heights).
class RichTextTableViewCell : public TableViewCell {
public:
    static std::shared_ptr<RichTextTableViewCell> make(TableViewCellStyle style = TableViewCellStyle::Default,
                                                       const std::string& reuseIdentifier = {});

    const std::shared_ptr<RichTextContentView>& attributedTextContextView() const { return m_text_view; }

    // Read as UTF-8 HTML with the reader's defaults.
    void setHTMLString(const std::string& html);
    const RichTextString& attributedString() const { return m_text_view->attributedString(); }
    void setAttributedString(RichTextString text);

    // The text's height at the table's width, plus the separator line.
    double requiredRowHeightInTableViewWidth(double tableWidth);

    Size sizeThatFits(const Size& size) const override;
    void layoutSubviews() override;

protected:
    RichTextTableViewCell() = default;
    // Factories of subclasses call it first.
    void initRichTextCell(TableViewCellStyle style, const std::string& reuseIdentifier);

private:
    std::shared_ptr<RichTextContentView> m_text_view;
};

} // namespace kit
