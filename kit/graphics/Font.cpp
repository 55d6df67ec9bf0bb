#include "kit/graphics/Font.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QRawFont>
#include <QString>

#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace kit {

namespace {

// The application names fonts of the phone platform; these free fonts from
// Debian's packages stand in for them. Every family is followed by DejaVu
// Sans (which has the braille and gear signs the menus use) and by Noto
// Color Emoji, so a character missing from the first is still drawn.
struct FontMapping {
    const char* name;
    const char* family;
    QFont::Weight weight;
    QFont::Stretch stretch;
};

constexpr const char* kColourEmojiFamily = "Noto Color Emoji";

constexpr std::array<FontMapping, 9> kFontTable { {
    { "CreativeBlock BB", "Comic Neue", QFont::Bold, QFont::Unstretched },
    { "AvenirNextCondensed-DemiBold", "DejaVu Sans", QFont::DemiBold, QFont::Condensed },
    { "AvenirNextCondensed-Regular", "DejaVu Sans", QFont::Normal, QFont::Condensed },
    { "Avenir Next", "DejaVu Sans", QFont::Normal, QFont::Unstretched },
    { "Helvetica Neue", "Nimbus Sans", QFont::Normal, QFont::Unstretched },
    { "HelveticaNeue", "Nimbus Sans", QFont::Normal, QFont::Unstretched },
    { "HelveticaNeue-Bold", "Nimbus Sans", QFont::Bold, QFont::Unstretched },
    { "System", "DejaVu Sans", QFont::Normal, QFont::Unstretched },
    { "System-Bold", "DejaVu Sans", QFont::Bold, QFont::Unstretched },
} };

const FontMapping& mappingFor(const std::string& name)
{
    for (const auto& m : kFontTable) {
        if (name == m.name)
            return m;
    }
    return kFontTable[7]; // System
}

} // namespace

Font Font::named(const std::string& name, double pointSize)
{
    return Font(name, pointSize);
}

Font Font::systemFont(double pointSize)
{
    return Font("System", pointSize);
}

Font Font::boldSystemFont(double pointSize)
{
    return Font("System-Bold", pointSize);
}

Font Font::withSize(double pointSize) const
{
    return Font(m_name, pointSize);
}

std::string Font::mappedFamily(const std::string& name)
{
    return mappingFor(name).family;
}

QFont Font::toQFont() const
{
    const auto& m = mappingFor(m_name);
    QFont f;
    f.setFamilies(
        { QString::fromLatin1(m.family), QStringLiteral("DejaVu Sans"), QString::fromLatin1(kColourEmojiFamily) });
    f.setWeight(m.weight);
    f.setStretch(m.stretch);
    // Points of the platform are our logical pixels; the painter's scale
    // takes care of the display.
    f.setPixelSize(std::max(1, int(std::lround(m_size))));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

double Font::ascender() const
{
    return QFontMetricsF(toQFont()).ascent();
}

double Font::descender() const
{
    return -QFontMetricsF(toQFont()).descent();
}

double Font::lineHeight() const
{
    return QFontMetricsF(toQFont()).height();
}

bool Font::canDraw(const std::string& text) const
{
    QFont f = toQFont();
    QString s = QString::fromStdString(text);
    QFontMetricsF metrics(f);
    for (auto it = s.cbegin(); it != s.cend(); ++it) {
        char32_t cp = it->unicode();
        if (it->isHighSurrogate() && it + 1 != s.cend()) {
            cp = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        if (QChar::isSpace(cp))
            continue;
        // inFontUcs4 looks only at the primary family; check the fallbacks
        // the font carries as well.
        bool found = false;
        for (const QString& family : f.families()) {
            QFont single(f);
            single.setFamilies({ family });
            if (QFontMetricsF(single).inFontUcs4(cp) && QFontInfo(single).family() == family) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

bool Font::drawsInColour(char32_t c) const
{
    if (QChar::isSpace(c) || c < 0x80)
        return false;
    const auto& m = mappingFor(m_name);
    // Asked for every character of every outlined title drawn: remember
    // the answer per family (fonts are set up once per thread).
    thread_local std::map<std::pair<std::string, char32_t>, bool> known;
    const auto key = std::make_pair(std::string(m.family), c);
    if (auto it = known.find(key); it != known.end())
        return it->second;
    bool colour = true;
    for (const char* family : { m.family, "DejaVu Sans" }) {
        // The face itself, not the fallbacks Qt would add to it.
        QFont single = toQFont();
        single.setFamilies({ QString::fromLatin1(family) });
        const QRawFont face = QRawFont::fromFont(single);
        if (face.isValid() && face.familyName().startsWith(QLatin1String(family))
            && face.supportsCharacter(char32_t(c))) {
            colour = false;
            break;
        }
    }
    known.emplace(key, colour);
    return colour;
}

} // namespace kit
