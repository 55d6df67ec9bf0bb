/*
 * Builds a menu row's three title labels and repaints all three from the stored text and font
 * whenever either changes. make creates the labels in order, so each later subview sits above the
 * earlier: the shadowed layer, then plain white, then the outline. setFont repaints with the text
 * already stored, so a font set before any text paints just the leading space. A touch dims the
 * whole cell, and both an ended and a cancelled touch bring it back to full alpha.
 */
#include "app/shell/ZFMenuItemTableViewCell.h"

#include "kit/graphics/AttributedString.h"

std::shared_ptr<ZFMenuItemTableViewCell> ZFMenuItemTableViewCell::make(kit::TableViewCellStyle style,
                                                                       const std::string& reuseIdentifier)
{
    auto cell = create<ZFMenuItemTableViewCell>();
    cell->initCell(style, reuseIdentifier);
    // On the cell itself, not its content view, each above the one before.
    cell->m_background_label = cell->makeLayer(kit::Color::black());
    cell->m_midground_label = cell->makeLayer(kit::Color::white());
    cell->m_foreground_label = cell->makeLayer(kit::Color::white());
    return cell;
}

std::shared_ptr<kit::Label> ZFMenuItemTableViewCell::makeLayer(const kit::Color& textColor)
{
    const kit::Rect b = bounds();
    // Inset 6 points on each side at full height: in a 320-wide cell the label runs from x 6 to
    // 314, width 308, and the flexible mask makes it follow the cell's size from there.
    auto label = kit::Label::make({ b.x() + 6, b.y(), b.width() - 12, b.height() });
    label->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
    label->setFont(kit::Font::named("Helvetica Neue", 26));
    label->setTextColor(textColor);
    // Left unclipped so the shadow and the 3-point stroke can paint past the label's edges.
    label->setClipsToBounds(false);
    addSubview(label);
    return label;
}

void ZFMenuItemTableViewCell::setFont(const kit::Font& font)
{
    m_font = font;
    setText(m_text);
}

void ZFMenuItemTableViewCell::setText(const std::string& text)
{
    m_text = text;
    // The same leading space goes into all three layers, so their glyphs stay lined up on top of
    // one another.
    const std::string shown = " " + text;

    kit::TextAttributes shadowed;
    shadowed.font = m_font;
    shadowed.foregroundColor = kit::Color::white();
    // Black shadow one point below the text, with a blur radius of 1.
    shadowed.shadow = kit::TextShadow { kit::Color::black(), { 0, 1 }, 1 };
    m_background_label->setAttributedText(kit::AttributedString(shown, shadowed));

    kit::TextAttributes plain;
    plain.font = m_font;
    plain.foregroundColor = kit::Color::white();
    m_midground_label->setAttributedText(kit::AttributedString(shown, plain));

    // A positive stroke width draws the outline only.
    kit::TextAttributes outline;
    outline.font = m_font;
    outline.foregroundColor = kit::Color::white();
    outline.strokeColor = kit::Color::white(0.2, 0.75);
    outline.strokeWidth = 3;
    m_foreground_label->setAttributedText(kit::AttributedString(shown, outline));
}

void ZFMenuItemTableViewCell::touchesBegan(const kit::TouchSet& touches, const kit::Event& event)
{
    kit::TableViewCell::touchesBegan(touches, event);
    // Calls the base handling first, then dims the cell; end and cancel both reset alpha to 1.0.
    setAlpha(kTouchedAlpha);
}

void ZFMenuItemTableViewCell::touchesEnded(const kit::TouchSet& touches, const kit::Event& event)
{
    kit::TableViewCell::touchesEnded(touches, event);
    setAlpha(1.0);
}

void ZFMenuItemTableViewCell::touchesCancelled(const kit::TouchSet& touches, const kit::Event& event)
{
    kit::TableViewCell::touchesCancelled(touches, event);
    setAlpha(1.0);
}
