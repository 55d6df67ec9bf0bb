#pragma once

#include "kit/ui/InterfaceOwner.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

#include <optional>
#include <string>
#include <vector>

namespace kit {

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, Checkmark };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };

// One row of a table. Content goes into contentView, which leaves room for
// the accessory at the right. While highlighted or selected (and the
// selection style is not None) the selected-background view shows behind
// the content, and every subview's background colour is cleared so it
// shows through; the colours come back when the row is plain again.
class TableViewCell : public View, public InterfaceOwner {
public:
    static std::shared_ptr<TableViewCell> make(TableViewCellStyle style = TableViewCellStyle::Default,
                                               const std::string& reuseIdentifier = {});
    // For interface files: a default cell; its identifier is set on dequeue.
    static std::shared_ptr<TableViewCell> make(const Rect& frame);

    const std::string& reuseIdentifier() const { return m_reuse_identifier; }
    void setReuseIdentifier(const std::string& identifier) { m_reuse_identifier = identifier; }
    TableViewCellStyle style() const { return m_style; }

    const std::shared_ptr<View>& contentView() const { return m_content_view; }
    // Made on first use, inside the content view.
    std::shared_ptr<Label> textLabel();

    TableViewCellAccessoryType accessoryType() const { return m_accessory_type; }
    void setAccessoryType(TableViewCellAccessoryType type);
    // Shown in place of the accessory type when set.
    const std::shared_ptr<View>& accessoryView() const { return m_accessory_view; }
    void setAccessoryView(std::shared_ptr<View> view);

    TableViewCellSelectionStyle selectionStyle() const { return m_selection_style; }
    void setSelectionStyle(TableViewCellSelectionStyle style);
    const std::shared_ptr<View>& backgroundView() const { return m_background_view; }
    void setBackgroundView(std::shared_ptr<View> view);
    // A grey view unless replaced.
    std::shared_ptr<View> selectedBackgroundView();
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);

    // Overrides the table's separator inset for this row when set.
    const std::optional<EdgeInsets>& separatorInset() const { return m_separator_inset; }
    void setSeparatorInset(std::optional<EdgeInsets> inset);

    // Called by the table when it hands the cell out again.
    virtual void prepareForReuse() { }

    // Laid out at `size.width`, the height its content view's subviews
    // reach (the table's automatic row height).
    Size sizeThatFits(const Size& size) const override;
    void layoutSubviews() override;

    // For the table: the separator line drawn along the bottom edge.
    void setSeparator(bool visible, const EdgeInsets& inset, const Color& color);
    const std::shared_ptr<View>& separatorView() const { return m_separator; }

protected:
    TableViewCell() = default;
    // Builds the cell's own views; factories of subclasses call it first.
    void initCell(TableViewCellStyle style, const std::string& reuseIdentifier,
                  const Rect& frame = Rect(0, 0, 320, 44));
    void updateSelectionDisplay(bool animated);

private:
    bool isOwnView(const View* view) const;
    void clearBackgrounds();
    void restoreBackgrounds();

    std::string m_reuse_identifier;
    TableViewCellStyle m_style { TableViewCellStyle::Default };
    std::shared_ptr<View> m_content_view;
    std::shared_ptr<Label> m_text_label;
    TableViewCellAccessoryType m_accessory_type { TableViewCellAccessoryType::None };
    std::shared_ptr<View> m_accessory_view;
    std::shared_ptr<View> m_accessory_type_view;
    TableViewCellSelectionStyle m_selection_style { TableViewCellSelectionStyle::Default };
    std::shared_ptr<View> m_background_view;
    std::shared_ptr<View> m_selected_background_view;
    std::shared_ptr<View> m_separator;
    std::optional<EdgeInsets> m_separator_inset;
    EdgeInsets m_table_separator_inset;
    bool m_selected { false };
    bool m_highlighted { false };
    bool m_showing_selection { false };
    struct SavedBackground {
        std::weak_ptr<View> view;
        std::optional<Color> color;
    };
    std::vector<SavedBackground> m_saved_backgrounds;
};

} // namespace kit
