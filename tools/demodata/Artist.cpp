/*
 * Paints the demo pictures with Qt: comic strips, short-video thumbnails, news pictures, author
 * avatars, the application's named picture set and the application icon. Each picture gets its own
 * image and painter. Shared helpers lay down a night scene of gradient sky, stars, earth and
 * cratered hill, chosen from an entry's seed, and hand the characters to Figures. Comic strips
 * draw every further choice from one xorshift state, so the order of next() calls fixes the
 * result. applicationIconSVG repeats by hand the arithmetic of scene, ground and the figure for
 * the icon's seed, so a change to those drawings must also be made there.
 */
#include "tools/demodata/Artist.h"

#include "tools/demodata/Figures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <string>
#include <tuple>

namespace zorvane::demo {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The pixel size is truncated to an int, so 14.9 becomes 14.
QFont font(double pixels, bool bold = false)
{
    QFont f("DejaVu Sans");
    f.setPixelSize(static_cast<int>(pixels));
    f.setBold(bold);
    return f;
}

// Images start premultiplied ARGB so they can be transparent; opaque pictures are converted to
// RGB32 before they are returned.
QImage canvas(int w, int h, const QColor& fill)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

void begin(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

// seed % 5 picks one of five skies, so seed 7 gets index 2.
QColor skyFor(unsigned seed)
{
    static const QColor kSkies[] = { { 40, 44, 90 }, { 25, 30, 60 }, { 60, 40, 95 }, { 20, 60, 90 }, { 70, 50, 60 } };
    return kSkies[seed % std::size(kSkies)];
}

// Builds the hill from four quadratic bumps across the area. Bump i is raised by bits i and i+1 of
// the seed times 4, which gives a lift of 0 to 12 on top of a fixed rise of 8. For seed 3 the
// lifts are 12, 4, 0 and 0. Two darker ellipses then sit on the ground at a quarter and three
// quarters of the width.
void ground(QPainter& p, const QRectF& area, double top, unsigned seed)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 198, 188));
    QPainterPath hill;
    hill.moveTo(area.left(), area.bottom());
    hill.lineTo(area.left(), top);
    const double step = area.width() / 4;
    for (int i = 0; i < 4; ++i) {
        const double lift = ((seed >> i) & 3) * 4.0;
        hill.quadTo(area.left() + step * (i + 0.5), top - 8 - lift, area.left() + step * (i + 1), top);
    }
    hill.lineTo(area.right(), area.bottom());
    hill.closeSubpath();
    p.drawPath(hill);
    p.setBrush(QColor(170, 168, 158));
    p.drawEllipse(QPointF(area.left() + area.width() * 0.25, top + (area.bottom() - top) * 0.5), step * 0.3, 5);
    p.drawEllipse(QPointF(area.left() + area.width() * 0.75, top + (area.bottom() - top) * 0.7), step * 0.2, 4);
}

// Measures the wrapped text inside a box that is 70 high and inset 10 from the panel's top
// corners. The bubble is pinned to that box's top and kept horizontally inside it. The tail's base
// stays at least 16 from the bubble's rounded corners, and its tip points at the speaker but ends
// no more than 22 below the bubble. simplified() merges the rectangle and the tail into one
// outline so no seam is stroked between them.
void speechBubble(QPainter& p, const QRectF& panel, const QString& text, QPointF speakerTop)
{
    const QRectF box(panel.left() + 10, panel.top() + 10, panel.width() - 20, 70);
    p.setFont(font(14));
    QRectF needed = p.boundingRect(box.adjusted(8, 6, -8, -6), Qt::TextWordWrap | Qt::AlignCenter, text);
    QRectF bubble = needed.adjusted(-8, -6, 8, 6);
    bubble.moveTop(box.top());
    bubble.moveLeft(std::clamp(bubble.left(), box.left(), box.right() - bubble.width()));
    p.setPen(QPen(Figures::kInk, 1.5));
    p.setBrush(Qt::white);
    QPainterPath path;
    path.addRoundedRect(bubble, 12, 12);
    QPolygonF tail;
    const double tailX = std::clamp(speakerTop.x(), bubble.left() + 16, bubble.right() - 16);
    tail << QPointF(tailX - 7, bubble.bottom() - 1) << QPointF(tailX + 7, bubble.bottom() - 1)
         << QPointF(speakerTop.x(), std::min(speakerTop.y(), bubble.bottom() + 22));
    path.addPolygon(tail);
    p.drawPath(path.simplified());
    p.setPen(Figures::kInk);
    p.drawText(bubble.adjusted(8, 6, -8, -6), Qt::TextWordWrap | Qt::AlignCenter, text);
}

// The baseline is set so the glyphs' ascent and descent centre on the area's middle. The outline
// width is the larger of 1.5 and size/9, so size 18 gives 2 and size 24 gives about 2.67.
void lettering(QPainter& p, const QRectF& area, const QString& text, double size, const QColor& fill,
               int align = Qt::AlignCenter)
{
    // Outlined letters read on any background.
    QPainterPath path;
    QFont f = font(size, true);
    const QFontMetricsF metrics(f);
    const double width = metrics.horizontalAdvance(text);
    double x = area.left();
    if (align & Qt::AlignHCenter)
        x = area.center().x() - width / 2;
    else if (align & Qt::AlignRight)
        x = area.right() - width;
    const double y = area.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    path.addText(QPointF(x, y), f, text);
    p.setPen(QPen(Figures::kInk, std::max(1.5, size / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(path);
}

// A 32-bit xorshift that advances `state` in place and returns it; a state of 0 stays 0 for ever.
unsigned next(unsigned& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Gives `draw` a transparent square canvas and its side length as a double, so shapes can be
// placed in fractions of the size.
QImage icon(int size, const std::function<void(QPainter&, double)>& draw)
{
    QImage image = canvas(size, size, Qt::transparent);
    QPainter p(&image);
    begin(p);
    draw(p, size);
    return image;
}

// Two mirrored cubic curves run from the bottom tip at c.y + 0.35s to the notch at c.y − 0.2s.
QPainterPath heart(QPointF c, double s)
{
    QPainterPath path;
    path.moveTo(c.x(), c.y() + s * 0.35);
    path.cubicTo(c.x() - s * 0.55, c.y() - s * 0.05, c.x() - s * 0.3, c.y() - s * 0.5, c.x(), c.y() - s * 0.2);
    path.cubicTo(c.x() + s * 0.3, c.y() - s * 0.5, c.x() + s * 0.55, c.y() - s * 0.05, c.x(), c.y() + s * 0.35);
    return path;
}

// Ten points 36 degrees apart alternate between the outer and inner radius, starting straight up
// at −π/2.
QPainterPath star(QPointF c, double outer, double inner)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2 == 0) ? outer : inner;
        const double a = -kPi / 2 + i * kPi / 5;
        const QPointF point(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

// Paints a sky gradient and stars at one per 1500 square units, so a 320×180 area gets 38. The
// earth sits at (0.2 + (seed % 5) × 0.15) of the width, so seed 3 puts it at 0.65. The ground
// starts at 72% of the height. With `figures`, 1 + seed % 3 characters stand evenly spaced at
// width × (i+1)/(count+1). Their letter comes from (seed+i) % 4 and their pose from (seed+i) % 3.
void scene(QPainter& p, const QRectF& area, unsigned seed, bool figures)
{
    QLinearGradient sky(area.topLeft(), area.bottomLeft());
    sky.setColorAt(0, skyFor(seed).darker(140));
    sky.setColorAt(1, skyFor(seed).lighter(130));
    p.fillRect(area, sky);
    Figures::stars(p, area, static_cast<int>(area.width() * area.height() / 1500), seed);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 150, 230));
    const QPointF earth(area.left() + area.width() * (0.2 + (seed % 5) * 0.15), area.top() + area.height() * 0.22);
    p.drawEllipse(earth, area.width() * 0.08, area.width() * 0.08);
    p.setBrush(QColor(90, 180, 110));
    p.drawEllipse(QPointF(earth.x() - area.width() * 0.02, earth.y() - area.width() * 0.01), area.width() * 0.035,
                  area.width() * 0.025);
    const double top = area.top() + area.height() * 0.72;
    ground(p, area, top, seed);
    if (!figures)
        return;
    // Figures are 30% of the area's height, and their feet stand a quarter of that below the
    // ground's top.
    const double size = area.height() * 0.3;
    const char cast[] = { 'Z', 'P', 'O', 'D' };
    const int count = 1 + static_cast<int>(seed % 3);
    for (int i = 0; i < count; ++i) {
        const double x = area.left() + area.width() * (i + 1) / (count + 1);
        Figures::bySpeaker(p, cast[(seed + static_cast<unsigned>(i)) % 4], QPointF(x, top + size * 0.25), size,
                           static_cast<int>(seed + static_cast<unsigned>(i)) % 3);
    }
}

} // namespace

QImage Artist::comicStrip(const DemoEntry& comic)
{
    const int panelSize = 240;
    const int band = 28;
    // Three 240-square panels with 5-unit gaps and margins make a 740-wide strip: panels start at
    // x = 5, 250 and 495. The height is 240 plus the 28-unit title band plus 10, which is 278.
    QImage image = canvas(panelSize * 3 + 20, panelSize + band + 10, QColor(252, 250, 244));
    QPainter p(&image);
    begin(p);
    p.setPen(Figures::kInk);
    p.setFont(font(15, true));
    p.drawText(QRectF(10, 4, 500, band - 4), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("ZORVANE  \u2022  ") + QString::fromStdString(comic.title));
    p.setFont(font(12));
    p.drawText(QRectF(image.width() - 210, 4, 200, band - 4), Qt::AlignRight | Qt::AlignVCenter,
               QString::fromStdString(comic.id ? comic.id->substr(comic.id->size() - 10) : std::string()));

    // The multiply-add turns seed 0 into 2891336453, so the xorshift state does not start at the
    // value it can never leave.
    unsigned state = comic.seed * 747796405u + 2891336453u;
    for (int i = 0; i < 3; ++i) {
        const QRectF panel(5 + i * (panelSize + 5), band, panelSize, panelSize);
        // The clip keeps sky, figures and bubble inside the panel. Restoring before the 3-wide
        // frame is drawn keeps the frame's outer half from being clipped.
        p.save();
        p.setClipRect(panel);
        QLinearGradient sky(panel.topLeft(), panel.bottomLeft());
        const QColor base = skyFor(comic.seed + static_cast<unsigned>(i));
        sky.setColorAt(0, base.darker(120));
        sky.setColorAt(1, base.lighter(140));
        p.fillRect(panel, sky);
        // Stars fill only the band from 80 below the panel's top to 60 above its bottom.
        Figures::stars(p, panel.adjusted(0, 80, 0, -60), 25, comic.seed * 3 + static_cast<unsigned>(i));
        const double groundTop = panel.bottom() - 55;
        // Each panel draws from `state` in a fixed order: ground, side, listener, listener pose,
        // then the speaker's pose except in the last panel. Reordering these calls changes every
        // later panel.
        ground(p, panel, groundTop, next(state));

        // Panels without a line get "Z: ...". Lines are read as a speaker letter followed by a
        // three-character prefix, so "P: Hello" gives speaker 'P' and text "Hello". A line of
        // three or fewer characters is shown whole.
        const std::string& line = i < static_cast<int>(comic.lines.size()) ? comic.lines[static_cast<std::size_t>(i)]
                                                                           : std::string("Z: ...");
        const char speaker = line.empty() ? 'Z' : line[0];
        const QString text = QString::fromStdString(line.size() > 3 ? line.substr(3) : line);
        // The speaker stands left or right; somebody else listens on the other side.
        const bool left = (next(state) & 1) != 0;
        const double size = 110;
        const QPointF speakerFeet(panel.left() + (left ? 70 : panelSize - 70), groundTop + 25);
        const char listeners[] = { 'Z', 'P', 'O' };
        // A listener who matches the speaker is swapped, so two different figures share the panel:
        // a speaker 'Z' gets 'P', and any other speaker gets 'Z'.
        char listener = listeners[next(state) % 3];
        if (listener == speaker)
            listener = speaker == 'Z' ? 'P' : 'Z';
        Figures::bySpeaker(p, listener, QPointF(panel.left() + (left ? panelSize - 65 : 65), groundTop + 25),
                           size * 0.85, static_cast<int>(next(state) % 4));
        // The speaker is drawn after the listener so it stands in front; the last panel always
        // uses pose 2.
        Figures::bySpeaker(p, speaker, speakerFeet, size, i == 2 ? 2 : static_cast<int>(next(state) % 2));
        // The tail aims at a point 0.95 of the figure's size above the speaker's feet, or 0.55 for
        // 'D'.
        speechBubble(p, panel, text, QPointF(speakerFeet.x(), speakerFeet.y() - size * (speaker == 'D' ? 0.55 : 0.95)));
        p.restore();
        p.setPen(QPen(Figures::kInk, 3));
        p.setBrush(Qt::NoBrush);
        p.drawRect(panel);
    }
    p.end();
    // Converting to RGB32 drops the alpha channel the canvas carried.
    return image.convertToFormat(QImage::Format_RGB32);
}

// A 320×180 scene with a translucent caption strip over its bottom 40 rows. A red disc of radius
// 28 at (160, 80) carries a white play triangle.
QImage Artist::shortThumbnail(const DemoEntry& video)
{
    QImage image = canvas(320, 180, Qt::black);
    QPainter p(&image);
    begin(p);
    scene(p, QRectF(0, 0, 320, 180), video.seed, true);
    p.fillRect(QRectF(0, 140, 320, 40), QColor(0, 0, 0, 140));
    p.setPen(Qt::white);
    p.setFont(font(15, true));
    p.drawText(QRectF(10, 140, 300, 40), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(video.title));
    // The play mark says "this is a video" at list size too.
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(QColor(230, 40, 40, 220));
    p.drawEllipse(QPointF(160, 80), 28, 28);
    QPolygonF play;
    play << QPointF(151, 66) << QPointF(151, 94) << QPointF(175, 80);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(play);
    p.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

// A 480×270 scene whose title is outlined in the 40-unit strip starting at y = 225.
QImage Artist::newsPicture(const DemoEntry& post)
{
    QImage image = canvas(480, 270, Qt::black);
    QPainter p(&image);
    begin(p);
    scene(p, QRectF(0, 0, 480, 270), post.seed, true);
    lettering(p, QRectF(0, 225, 480, 40), QString::fromStdString(post.title), 24, Qt::white);
    p.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

// Hashes the name as seed = seed × 31 + byte, starting from 17. An empty name keeps 17, which
// picks colour index 1 and face 2. The body ellipse centred at 1.02 of the size runs past the
// bottom edge, so only shoulders show.
QImage Artist::authorPicture(const std::string& name)
{
    unsigned seed = 17;
    for (char c : name)
        seed = seed * 31 + static_cast<unsigned char>(c);
    return icon(64, [&](QPainter& p, double s) {
        const QColor colours[] = { Figures::kZorvane, Figures::kPim, Figures::kOssa, Figures::kDot };
        p.setPen(Qt::NoPen);
        p.setBrush(colours[seed % 4].lighter(150));
        p.drawEllipse(QRectF(1, 1, s - 2, s - 2));
        p.setBrush(colours[seed % 4]);
        p.drawEllipse(QPointF(s / 2, s * 0.45), s * 0.28, s * 0.3);
        p.drawEllipse(QPointF(s / 2, s * 1.02), s * 0.4, s * 0.3);
        Figures::face(p, QPointF(s / 2, s * 0.42), s * 0.4, static_cast<int>(seed % 3));
    });
}

// Returns file names paired with images in a fixed order, and each name occurs once.
std::vector<std::pair<std::string, QImage>> Artist::applicationPictures()
{
    std::vector<std::pair<std::string, QImage>> pictures;

    // The figure that peeks over the top edge of every navigation stack.
    {
        QImage image = canvas(64, 48, Qt::transparent);
        QPainter p(&image);
        begin(p);
        p.setPen(QPen(Figures::kInk, 2));
        p.setBrush(Figures::kZorvane);
        p.drawEllipse(QPointF(32, 46), 26, 26);
        p.drawLine(QPointF(32, 20), QPointF(40, 6));
        p.setBrush(Qt::yellow);
        p.drawEllipse(QPointF(40, 6), 4, 4);
        p.setBrush(Figures::kZorvane);
        p.drawEllipse(QPointF(8, 40), 6, 8);
        p.drawEllipse(QPointF(56, 40), 6, 8);
        Figures::face(p, QPointF(32, 36), 26, 0);
        // The stack places the picture so that its lowest 3 points lie
        // inside its view, over the screen's top edge: they stay clear, so
        // the figure shows only above the edge when the menu moves the
        // screen aside. One point more is clear as well: drawn smoothly at a
        // window's scale, the row above the edge would tinge the screen's
        // first pixel row.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillRect(QRectF(0, 44, 64, 4), Qt::transparent);
        pictures.emplace_back("creep.png", image);
    }

    // Nine 375×667 scenes with seeds 11, 22 and so on up to 99.
    for (int n = 1; n <= 9; ++n) {
        QImage image = canvas(375, 667, Qt::black);
        QPainter p(&image);
        begin(p);
        scene(p, QRectF(0, 0, 375, 667), static_cast<unsigned>(n * 11), true);
        p.end();
        pictures.emplace_back("slideshow_" + std::to_string(n) + ".png", image.convertToFormat(QImage::Format_RGB32));
    }

    // The bar buttons sit on the light, nearly white bars: they are drawn in
    // the bars' dark grey ink so they read there.
    const QColor kBarInk(85, 85, 85);
    // The on state is filled gold with an orange outline; the off state is unfilled with the bar
    // ink.
    auto starIcon = [kBarInk](bool on) {
        return icon(30, [on, kBarInk](QPainter& p, double s) {
            p.setPen(QPen(on ? QColor(180, 100, 10) : kBarInk, 2));
            p.setBrush(on ? QColor(250, 200, 40) : QColor(0, 0, 0, 0));
            p.drawPath(star(QPointF(s / 2, s / 2 + 1), s * 0.44, s * 0.19));
        });
    };
    pictures.emplace_back("filter_on.png", starIcon(true));
    pictures.emplace_back("filter_off.png", starIcon(false));

    auto heartIcon = [kBarInk](bool on) {
        return icon(30, [on, kBarInk](QPainter& p, double s) {
            p.setPen(QPen(on ? QColor(150, 20, 40) : kBarInk, 2));
            p.setBrush(on ? Figures::kDot : QColor(0, 0, 0, 0));
            p.drawPath(heart(QPointF(s / 2, s / 2 + 1), s * 0.85));
        });
    };
    pictures.emplace_back("button_favorite.png", heartIcon(false));
    pictures.emplace_back("button_favorite_on.png", heartIcon(true));

    pictures.emplace_back("button_random.png", icon(30, [kBarInk](QPainter& p, double s) {
                              p.setPen(QPen(kBarInk, 2));
                              p.setBrush(Qt::white);
                              p.drawRoundedRect(QRectF(3, 3, s - 6, s - 6), 5, 5);
                              p.setPen(Qt::NoPen);
                              p.setBrush(kBarInk);
                              // Five pips in the corner-and-centre pattern.
                              for (QPointF pip : { QPointF(0.3, 0.3), QPointF(0.5, 0.5), QPointF(0.7, 0.7),
                                                   QPointF(0.7, 0.3), QPointF(0.3, 0.7) })
                                  p.drawEllipse(QPointF(pip.x() * s, pip.y() * s), 2.2, 2.2);
                          }));

    // The little dance in the grid's footer: eleven frames of Zorvane hopping.
    for (int frame = 0; frame <= 10; ++frame) {
        QImage image = canvas(120, 60, Qt::transparent);
        QPainter p(&image);
        begin(p);
        // The phase steps by 1/11 of a full turn, so frame 10 does not repeat frame 0 and the loop
        // wraps smoothly. At frame 3 the phase is about 1.71 rad, which gives a hop of about 11.9
        // and a tilt of about 11.9 degrees. Pose 2 appears in frames 2, 6 and 10.
        const double phase = frame / 11.0 * 2 * kPi;
        const double hop = std::abs(std::sin(phase)) * 12;
        p.translate(60, 56 - hop);
        p.rotate(std::sin(phase) * 12);
        Figures::zorvane(p, QPointF(0, 0), 40, frame % 4 == 2 ? 2 : 0);
        p.end();
        pictures.emplace_back(std::to_string(frame) + ".png", image);
    }

    {
        // A round face at the left with the outlined word beside it, on a transparent 100×30
        // canvas.
        QImage image = canvas(100, 30, Qt::transparent);
        QPainter p(&image);
        begin(p);
        p.setPen(Qt::NoPen);
        p.setBrush(Figures::kZorvane);
        p.drawEllipse(QPointF(14, 15), 11, 11);
        Figures::face(p, QPointF(14, 14), 12, 0);
        lettering(p, QRectF(28, 0, 72, 30), QStringLiteral("Zorvane"), 15, Figures::kZorvane, Qt::AlignLeft);
        p.end();
        pictures.emplace_back("vantrel.png", image);
    }

    // Each title is outlined, left-aligned, in a transparent 160×28 strip.
    const std::pair<const char*, QString> titles[] = {
        { "latest_comic.png", QStringLiteral("Latest Comic") },
        { "latest_short.png", QStringLiteral("Latest Short") },
        { "hot_news.png", QStringLiteral("Hot News") },
    };
    for (const auto& [name, text] : titles) {
        QImage image = canvas(160, 28, Qt::transparent);
        QPainter p(&image);
        begin(p);
        lettering(p, QRectF(4, 0, 156, 28), text, 18, Figures::kZorvane, Qt::AlignLeft);
        p.end();
        pictures.emplace_back(name, image);
    }

    pictures.emplace_back("Icon-72.png", applicationIcon(72));

    // The space scene: a moon, four figures that can stand on it, a group
    // drifting by and the meteor's rider.
    {
        // Room above the moon for whoever stands on it: the figures share its frame.
        QImage image = canvas(140, 140, Qt::transparent);
        QPainter p(&image);
        begin(p);
        Figures::moon(p, QPointF(70, 92), 46);
        p.end();
        pictures.emplace_back("moon.png", image);
    }
    // Each figure is rotated about (70, 92), the point the moon is drawn at, by (n − 2.5) × 14
    // degrees: −21, −7, 7 and 21. Its feet stand 44 above that point, so each standing picture
    // lines up with moon.png when they share the same frame.
    for (int n = 1; n <= 4; ++n) {
        QImage image = canvas(140, 140, Qt::transparent);
        QPainter p(&image);
        begin(p);
        const char who[] = { 'Z', 'P', 'O', 'D' };
        p.translate(70, 92);
        p.rotate((n - 2.5) * 14);
        Figures::bySpeaker(p, who[n - 1], QPointF(0, -44), 42, n == 4 ? 2 : 0);
        p.end();
        pictures.emplace_back("standing_" + std::to_string(n) + ".png", image);
    }
    {
        QImage image = canvas(160, 80, Qt::transparent);
        QPainter p(&image);
        begin(p);
        Figures::pim(p, QPointF(40, 76), 60, 2);
        Figures::ossa(p, QPointF(90, 76), 64, 1);
        Figures::dot(p, QPointF(135, 60), 50, 0);
        p.end();
        pictures.emplace_back("space_guys.png", image);
    }
    {
        QImage image = canvas(44, 44, Qt::transparent);
        QPainter p(&image);
        begin(p);
        Figures::zorvane(p, QPointF(22, 42), 36, 2);
        p.end();
        pictures.emplace_back("meteor_guy.png", image);
    }

    pictures.emplace_back("checkmark.png", icon(37, [](QPainter& p, double s) {
                              p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                              p.drawPolyline(QPolygonF({ QPointF(s * 0.2, s * 0.55), QPointF(s * 0.42, s * 0.76),
                                                         QPointF(s * 0.82, s * 0.28) }));
                          }));
    return pictures;
}

namespace {

// The icon's design on a 72-unit square: a night sky, the earth, the moon's
// ground and Zorvane standing on it.
constexpr double kIconUnits = 72;
// With seed 3 the icon gets sky index 3, the earth at 0.65 of the width, hill lifts of 12, 4, 0
// and 0, and no scene figures.
constexpr unsigned kIconSeed = 3;

} // namespace

// Draws in 72-unit coordinates scaled to `size`, so size 144 doubles every shape. The rounded clip
// with radius 14 gives the corners.
QImage Artist::applicationIcon(int size)
{
    QImage image = canvas(size, size, Qt::transparent);
    QPainter p(&image);
    begin(p);
    p.scale(size / kIconUnits, size / kIconUnits);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, kIconUnits, kIconUnits), 14, 14);
    p.setClipPath(rounded);
    scene(p, QRectF(0, 0, kIconUnits, kIconUnits), kIconSeed, false);
    Figures::zorvane(p, QPointF(36, 64), 46, 0);
    p.end();
    return image;
}

// The same shapes as applicationIcon draws, written out by hand as SVG
// elements (the few stars at fixed places), so the desktop can draw the
// icon sharp at any size.
std::string Artist::applicationIconSVG()
{
    // rgb writes a colour as "#rrggbb", and num writes a value with two decimals, such as 46.80.
    auto rgb = [](const QColor& c) { return c.name().toStdString(); };
    auto num = [](double v) { return QString::number(v, 'f', 2).toStdString(); };
    const QRectF area(0, 0, kIconUnits, kIconUnits);
    const QColor sky = skyFor(kIconSeed);
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"72\" height=\"72\" viewBox=\"0 0 72 72\">\n"
        "  <defs>\n"
        "    <linearGradient id=\"sky\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"72\">\n"
        "      <stop offset=\"0\" stop-color=\""
        + rgb(sky.darker(140)) + "\"/>\n      <stop offset=\"1\" stop-color=\"" + rgb(sky.lighter(130))
        + "\"/>\n"
          "    </linearGradient>\n"
          "    <clipPath id=\"round\"><rect width=\"72\" height=\"72\" rx=\"14\" ry=\"14\"/></clipPath>\n"
          "  </defs>\n"
          "  <g clip-path=\"url(#round)\">\n"
          "    <rect width=\"72\" height=\"72\" fill=\"url(#sky)\"/>\n";
    // Six fixed stars stand in for Figures::stars, whose placement the SVG does not reproduce.
    for (const auto& [x, y, r] :
         { std::tuple(8.0, 9.0, 0.9), std::tuple(21.0, 5.0, 0.6), std::tuple(30.0, 17.0, 0.8),
           std::tuple(14.0, 27.0, 0.6), std::tuple(60.0, 31.0, 0.7), std::tuple(64.0, 8.0, 0.6) })
        svg += "    <circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"" + num(r) + "\" fill=\"#fffbe6\"/>\n";
    // For seed 3 the earth is at (46.80, 15.84) with radius 5.76. The fills are the hex forms of
    // the colours scene uses.
    const QPointF earth(area.width() * (0.2 + (kIconSeed % 5) * 0.15), area.height() * 0.22);
    svg += "    <circle cx=\"" + num(earth.x()) + "\" cy=\"" + num(earth.y()) + "\" r=\"" + num(area.width() * 0.08)
        + "\" fill=\"#5a96e6\"/>\n";
    svg += "    <ellipse cx=\"" + num(earth.x() - area.width() * 0.02) + "\" cy=\""
        + num(earth.y() - area.width() * 0.01) + "\" rx=\"" + num(area.width() * 0.035) + "\" ry=\""
        + num(area.width() * 0.025) + "\" fill=\"#5ab46e\"/>\n";
    // The ground's hill, as ground() shapes it.
    const double top = area.height() * 0.72;
    // top is 51.84 and step is 18, so the first bump's control point is (9, 31.84) after its lift
    // of 12.
    const double step = area.width() / 4;
    std::string hill = "M0 72 L0 " + num(top);
    for (int i = 0; i < 4; ++i) {
        const double lift = ((kIconSeed >> i) & 3) * 4.0;
        hill += " Q" + num(step * (i + 0.5)) + " " + num(top - 8 - lift) + " " + num(step * (i + 1)) + " " + num(top);
    }
    hill += " L72 72 Z";
    svg += "    <path d=\"" + hill + "\" fill=\"#c8c6bc\"/>\n";
    svg += "    <ellipse cx=\"" + num(area.width() * 0.25) + "\" cy=\"" + num(top + (72 - top) * 0.5) + "\" rx=\""
        + num(step * 0.3) + "\" ry=\"5\" fill=\"#aaa89e\"/>\n";
    svg += "    <ellipse cx=\"" + num(area.width() * 0.75) + "\" cy=\"" + num(top + (72 - top) * 0.7) + "\" rx=\""
        + num(step * 0.2) + "\" ry=\"4\" fill=\"#aaa89e\"/>\n";
    // Zorvane, as Figures::zorvane draws him at his feet (36, 64), 46 high.
    const double s = 46;
    const QPointF feet(36, 64);
    const QPointF centre(feet.x(), feet.y() - s * 0.42);
    const std::string ink = rgb(Figures::kInk);
    // The string opens with a quote that closes the attribute before it. Each element therefore
    // ends its last value with `line` in place of a closing quote, and the stroke width is max(1,
    // 1.38) = 1.38.
    const std::string line = "\" stroke=\"" + ink + "\" stroke-width=\"" + num(std::max(1.0, s * 0.03))
        + "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"";
    svg += "    <line x1=\"" + num(centre.x()) + "\" y1=\"" + num(centre.y() - s * 0.38) + "\" x2=\""
        + num(centre.x() + s * 0.1) + "\" y2=\"" + num(centre.y() - s * 0.58) + line + "/>\n";
    // The antenna bulb is at (40.60, 18.00) with radius 2.76, since centre.y is 64 − 19.32 =
    // 44.68.
    svg += "    <circle cx=\"" + num(centre.x() + s * 0.1) + "\" cy=\"" + num(centre.y() - s * 0.58) + "\" r=\""
        + num(s * 0.06) + "\" fill=\"#ffff00" + line + "/>\n";
    const std::string body = rgb(Figures::kZorvane);
    svg += "    <circle cx=\"" + num(centre.x()) + "\" cy=\"" + num(centre.y()) + "\" r=\"" + num(s * 0.4)
        + "\" fill=\"" + body + line + "/>\n";
    for (double side : { -1.0, 1.0 })
        svg += "    <ellipse cx=\"" + num(feet.x() + side * s * 0.18) + "\" cy=\"" + num(feet.y() - s * 0.04)
            + "\" rx=\"" + num(s * 0.12) + "\" ry=\"" + num(s * 0.05) + "\" fill=\"" + body + line + "/>\n";
    // The face (Figures::face, smiling).
    const double f = s * 0.7;
    const QPointF c(centre.x(), centre.y() - s * 0.05);
    const double eye = f * 0.16;
    const double look = f * 0.04;
    for (double side : { -1.0, 1.0 }) {
        svg += "    <ellipse cx=\"" + num(c.x() + side * f * 0.2) + "\" cy=\"" + num(c.y()) + "\" rx=\"" + num(eye)
            + "\" ry=\"" + num(eye * 1.2) + "\" fill=\"#ffffff\"/>\n";
        svg += "    <ellipse cx=\"" + num(c.x() + side * f * 0.2 + look) + "\" cy=\"" + num(c.y() + eye * 0.2)
            + "\" rx=\"" + num(eye * 0.5) + "\" ry=\"" + num(eye * 0.6) + "\" fill=\"" + ink + "\"/>\n";
    }
    // The smile: an arc of the mouth's ellipse from 200 to 340 degrees.
    const QRectF mouth(c.x() - f * 0.18, c.y() + f * 0.12, f * 0.36, f * 0.24);
    // sin is subtracted because y grows downward, so angles from 200 to 340 degrees lie on the
    // lower half of the ellipse and make a smile.
    auto onMouth = [&](double degrees) {
        const double a = degrees * kPi / 180;
        return QPointF(mouth.center().x() + mouth.width() / 2 * std::cos(a),
                       mouth.center().y() - mouth.height() / 2 * std::sin(a));
    };
    const QPointF from = onMouth(200), to = onMouth(340);
    // Flags 0 0 choose the small arc drawn against the sweep direction, the lower arc between the
    // two points.
    svg += "    <path d=\"M" + num(from.x()) + " " + num(from.y()) + " A" + num(mouth.width() / 2) + " "
        + num(mouth.height() / 2) + " 0 0 0 " + num(to.x()) + " " + num(to.y()) + "\" fill=\"none\" stroke=\"" + ink
        + "\" stroke-width=\"" + num(std::max(1.0, f * 0.05)) + "\" stroke-linecap=\"round\"/>\n";
    // Closes the clip group and the document.
    svg += "  </g>\n</svg>\n";
    return svg;
}

} // namespace zorvane::demo
