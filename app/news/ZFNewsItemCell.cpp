/*
 * Fills one row of the news list. setNewsItem stores the post, starts loading its thumbnail, fills
 * the date, author, headline and extract labels from the static text helpers, and then asks for
 * layout. layoutSubviews then places the views with fixed metrics and gives the headline the
 * height of its text. The outlets are weak, so each accessor can return null, and every use checks
 * for that. A thumbnail completion is tied to the post it was started for, so a late failure
 * cannot change a row that has been reused. Both make overloads register the outlets after
 * initCell.
 */
#include "app/news/ZFNewsItemCell.h"

#include "app/feeds/remoteimage/ZFRemoteImage.h"
#include "app/model/NewsItem.h"
#include "app/screenbase/ZFNewsAuthors.h"
#include "app/screenbase/ZFVulgarMode.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/Regex.h"
#include "kit/graphics/Image.h"
#include "kit/richtext/HTMLReader.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/InterfaceFile.h"
#include "kit/ui/Label.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace {

// Where the row's views sit: the picture at the top left with the date and
// the authors beside it, the title and the extract below across the row.
constexpr double kMargin = 20;
// The metrics below are used only by layoutSubviews and sizeThatFits.
constexpr double kTop = 12;
constexpr double kPictureSize = 64;
constexpr double kLineHeight = 18;
constexpr double kGap = 4;
// kBottom is added under the fitted height, and only when the row has a picture view.
constexpr double kBottom = 12;

// Line feed, vertical tab, form feed, carriage return, next line and the
// Unicode line and paragraph separators.
bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    // A tab (0x09) is outside the range, so it stays a tab.
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

kit::DateFormatter& sharedDateFormatter()
{
    // The static local is set up once, on the first call, and never deleted. Medium date and short
    // time with relative formatting, so recent dates show as words like "Today".
    static kit::DateFormatter* formatter = [] {
        auto* f = new kit::DateFormatter; // kept for the process
        f->setDateStyle(kit::DateFormatter::Style::Medium);
        f->setTimeStyle(kit::DateFormatter::Style::Short);
        f->setDoesRelativeDateFormatting(true);
        return f;
    }();
    return *formatter;
}

} // namespace

std::shared_ptr<ZFNewsItemCell> ZFNewsItemCell::make(kit::TableViewCellStyle style, const std::string& reuseIdentifier)
{
    // The outlets are registered after initCell, so the row is initialised before they are bound.
    auto cell = create<ZFNewsItemCell>();
    cell->initCell(style, reuseIdentifier);
    cell->registerOutlets();
    return cell;
}

std::shared_ptr<ZFNewsItemCell> ZFNewsItemCell::make(const kit::Rect& frame)
{
    auto cell = create<ZFNewsItemCell>();
    // A frame with zero or negative width is replaced by 320 × 150. For example, Rect(0, 0, 0, 80)
    // gives a 320 × 150 row.
    cell->initCell(kit::TableViewCellStyle::Default, {}, frame.size.width > 0 ? frame : kit::Rect(0, 0, 320, 150));
    cell->registerOutlets();
    return cell;
}

void ZFNewsItemCell::registerInterfaceClass()
{
    // Registers the class only once; later calls find it registered and do nothing.
    if (!kit::InterfaceFile::isClassRegistered("ZFNewsItemCell"))
        kit::InterfaceFile::registerClass<ZFNewsItemCell>("ZFNewsItemCell", "TableViewCell");
}

void ZFNewsItemCell::registerOutlets()
{
    registerOutlet("enclosureView", m_enclosure_view);
    registerOutlet("nameLabel", m_name_label);
    registerOutlet("dateLabel", m_date_label);
    registerOutlet("headlineLabel", m_headline_label);
    registerOutlet("bodyLabel", m_body_label);
}

void ZFNewsItemCell::setNewsItem(std::shared_ptr<NewsItem> item)
{
    // A null post is stored, and the views keep what they showed before.
    m_news_item = item;
    if (!item)
        return;

    if (auto picture = enclosureView()) {
        const auto thumb = item->thumb();
        // With a thumbnail, the picture view loads it. The completion carries the post as it is
        // now, so thumbnailFallback can tell whether the row still shows that post.
        if (thumb) {
            // The completion keeps the row until the load has ended.
            auto me = std::static_pointer_cast<ZFNewsItemCell>(shared_from_this());
            ZFRemoteImage::loadFromURLString(picture, thumb,
                                             [me, item](std::shared_ptr<kit::Image> image, std::optional<kit::Error>) {
                                                 // A null image counts as a failed load.
                                                 me->thumbnailFallback(item, image != nullptr);
                                             });
        } else {
            // A post without a thumbnail shows the bundled fallback picture at once.
            picture->setImage(kit::Image::named(kFallbackImageName));
        }
    }

    // The widths are read from the current bounds, before this call's layout. With a content width
    // of 320, the name gets 120 and the headline and body get 280.
    const double contentWidth = contentView()->bounds().width();
    if (auto date = dateLabel()) {
        date->setPreferredMaxLayoutWidth(date->bounds().width() - 40);
        date->setText(dateStringForNewsItem(*item));
    }
    if (auto name = nameLabel()) {
        name->setPreferredMaxLayoutWidth(contentWidth / 2 - 40);
        name->setText(authorForNewsItem(*item));
    }
    if (auto headline = headlineLabel()) {
        headline->setPreferredMaxLayoutWidth(contentWidth - 40);
        headline->setText(item->title().value_or(""));
    }
    if (auto body = bodyLabel()) {
        body->setPreferredMaxLayoutWidth(contentWidth - 40);
        body->setText(bodyForNewsItem(*item));
    }
    // Marks the row for layout so layoutSubviews can size the headline to its new text.
    setNeedsLayout();
}

void ZFNewsItemCell::thumbnailFallback(const std::shared_ptr<NewsItem>& item, bool gotImage)
{
    // Compares pointers, so a reload that gives a new object for the same post also counts as
    // another post.
    if (gotImage || item != m_news_item)
        return;
    if (auto picture = enclosureView())
        picture->setImage(kit::Image::named(kFallbackImageName));
}

std::string ZFNewsItemCell::dateStringForNewsItem(const NewsItem& item)
{
    const auto created = item.created();
    // A post without a creation date shows an empty date.
    if (!created)
        return {};
    return sharedDateFormatter().stringFromDate(*created);
}

std::string ZFNewsItemCell::authorForNewsItem(const NewsItem& item)
{
    std::vector<std::string> names;
    if (const auto text = item.authorName())
        for (auto& part : ZFNewsAuthors::splitAuthors(*text))
            if (!part.empty())
                names.push_back(std::move(part));
    if (names.empty())
        return kNoAuthorsText;
    std::string joined;
    for (const auto& name : names) {
        if (!joined.empty())
            joined += ", ";
        joined += name;
    }
    return joined;
}

std::string ZFNewsItemCell::bodyForNewsItem(const NewsItem& item)
{
    const auto content = item.content();
    if (!content || content->empty())
        return {};

    // A line break joins the words around it: it is dropped, not made a blank.
    static const kit::Regex lineBreaks("<br\\s*[/]*>", true);
    const std::string plain = convertHTML(lineBreaks.replaceAll(*content, ""));

    QString line = QString::fromStdString(plain);
    // Each newline character becomes a space, so the extract is one line. Leading and trailing
    // whitespace is trimmed afterwards.
    for (auto& c : line)
        if (isNewline(c))
            c = u' ';
    const std::string text = line.trimmed().toStdString();
    // Vulgar mode is applied to the finished plain text, after it was flattened.
    return ZFVulgarMode::vulgarityActive() ? ZFVulgarMode::vulgarizedText(text) : text;
}

std::string ZFNewsItemCell::convertHTML(const std::string& html)
{
    return kit::HTMLReader::read(html).plainText();
}

void ZFNewsItemCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    // Widths are clamped at zero. With a content width of 320: width is 280, besideX is 20 + 64 +
    // 12 = 96, and besideWidth is 320 − 96 − 10 = 214.
    const double width = std::max(0.0, contentView()->bounds().width() - 2 * kMargin);
    const double besideX = kMargin + kPictureSize + 12;
    const double besideWidth = std::max(0.0, contentView()->bounds().width() - besideX - kMargin / 2);

    if (auto picture = enclosureView())
        picture->setFrame(kit::Rect(kMargin, kTop, kPictureSize, kPictureSize));
    if (auto date = dateLabel())
        date->setFrame(kit::Rect(besideX, kTop + 8, besideWidth, kLineHeight));
    if (auto name = nameLabel())
        name->setFrame(kit::Rect(besideX, kTop + 8 + kLineHeight + kGap, besideWidth, kLineHeight));
    // The text starts under the picture, at y 12 + 64 + 8 = 84.
    double y = kTop + kPictureSize + 8;
    if (auto headline = headlineLabel()) {
        // An empty headline gets zero height. Any other height is rounded up to a whole point, and
        // the body moves down by that height plus kGap.
        const double h = headline->text().empty() ? 0 : headline->sizeThatFits(kit::Size(width, 0)).height;
        headline->setFrame(kit::Rect(kMargin, y, width, std::ceil(h)));
        y += std::ceil(h) + kGap;
    }
    if (auto body = bodyLabel())
        body->setFrame(kit::Rect(kMargin, y, width, kLineHeight));
}

kit::Size ZFNewsItemCell::sizeThatFits(const kit::Size& size) const
{
    kit::Size fitted = kit::TableViewCell::sizeThatFits(size);
    // Only a row with a live picture outlet gets the bottom padding, so a row made without the
    // interface file's views gets none.
    if (enclosureView())
        fitted.height += kBottom;
    return fitted;
}
