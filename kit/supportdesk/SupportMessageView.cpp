/*
 * Keeps the typed message as UTF-8 in m_text and shows it in one multi-line label, or shows the
 * grey placeholder while the text is empty. Every change goes through update, which refreshes the
 * label, requests layout and calls the text-changed handler. insertText and deleteBackward convert
 * to QString, so the length limit and cuts are counted in UTF-16 units.
 */
#include "kit/supportdesk/SupportMessageView.h"

#include "kit/graphics/Font.h"
#include "kit/ui/Label.h"

#include <QString>

namespace kit {

std::shared_ptr<SupportMessageView> SupportMessageView::make(const Rect& frame)
{
    auto view = create<SupportMessageView>();
    view->initFrame(frame);
    view->build();
    return view;
}

void SupportMessageView::build()
{
    setBackgroundColor(Color::white());
    setBorderWidth(1);
    setBorderColor(Color::rgb255(200, 199, 204));
    setCornerRadius(6);
    m_label = Label::make();
    m_label->setNumberOfLines(0);
    m_label->setFont(Font::systemFont(15));
    m_label->setBackgroundColor(Color::clear());
    addSubview(m_label);
    update();
}

void SupportMessageView::setText(std::string text)
{
    // Replacing goes through insertText so the same length limit applies. insertText returns early
    // for empty text, which is why update is called here explicitly.
    m_text.clear();
    insertText(text);
    if (text.empty())
        update();
}

void SupportMessageView::setPlaceholder(std::string placeholder)
{
    m_placeholder = std::move(placeholder);
    update();
}

void SupportMessageView::insertText(const std::string& text)
{
    if (text.empty())
        return;
    QString now = QString::fromStdString(m_text);
    const QString added = QString::fromStdString(text);
    // Example: with 4999 units held and a two-unit emoji added, take starts at 1. The unit before
    // the cut is a high surrogate, so take drops to 0 and nothing is appended.
    const qsizetype room = qsizetype(kMaxLength) - now.size();
    if (room <= 0)
        return;
    // Cut at a whole character, never inside a surrogate pair.
    qsizetype take = std::min(room, added.size());
    if (take < added.size() && take > 0 && added.at(take - 1).isHighSurrogate())
        --take;
    now += added.left(take);
    m_text = now.toStdString();
    update();
}

void SupportMessageView::deleteBackward()
{
    if (m_text.empty())
        return;
    QString now = QString::fromStdString(m_text);
    qsizetype cut = 1;
    // A trailing surrogate pair is removed as one. For "a" followed by an emoji (three units), the
    // chop takes two units and leaves "a".
    if (now.size() >= 2 && now.at(now.size() - 1).isLowSurrogate() && now.at(now.size() - 2).isHighSurrogate())
        cut = 2;
    now.chop(cut);
    m_text = now.toStdString();
    update();
}

void SupportMessageView::update()
{
    const bool empty = m_text.empty();
    m_label->setText(empty ? m_placeholder : m_text);
    m_label->setTextColor(empty ? Color(0.6, 0.6, 0.6) : Color(0.13, 0.13, 0.13));
    setNeedsLayout();
    if (m_changed)
        m_changed(*this);
}

void SupportMessageView::touchesEnded(const TouchSet& touches, const Event& event)
{
    becomeFirstResponder();
    View::touchesEnded(touches, event);
}

void SupportMessageView::layoutSubviews()
{
    // The label sits 8 points in from each edge and is as tall as its text, but never taller than
    // the inner area.
    const Rect inner(8, 8, std::max(0.0, bounds().width() - 16), std::max(0.0, bounds().height() - 16));
    const Size fits = m_label->sizeThatFits({ inner.width(), 0 });
    m_label->setFrame(Rect(inner.x(), inner.y(), inner.width(), std::min(inner.height(), fits.height)));
}

} // namespace kit
