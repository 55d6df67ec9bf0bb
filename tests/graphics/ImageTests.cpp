/*
 * Exercises how Image finds bundled pictures and decodes bytes. The first test writes a 1x file
 * and an @2x file into a temporary bundle and expects Image::named to pick the @2x one, report its
 * size in points, return the same object when asked again, and refuse missing names, an empty name
 * and a ".." path. The second test round-trips a PNG through fromData at scale 2 and expects
 * empty, non-picture and cut-short bytes to give null.
 */
#include "kit/foundation/Bundle.h"
#include "kit/graphics/Image.h"
#include "kit/platform/GuiSetup.h"
#include "tests/support/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>

using namespace kit;

TEST(Image, NamedPrefersTheDoubleScaleFileAndReportsPointSizes)
{
    platform::ensureGuiApplication();
    auto dir = kit::testing::temporaryHome() / "bundle";
    std::filesystem::create_directories(dir);
    QImage one(10, 6, QImage::Format_ARGB32);
    one.fill(Qt::red);
    one.save(QString::fromStdString((dir / "badge.png").string()));
    QImage two(20, 12, QImage::Format_ARGB32);
    two.fill(Qt::blue);
    two.save(QString::fromStdString((dir / "badge@2x.png").string()));
    one.save(QString::fromStdString((dir / "plain.png").string()));
    Bundle::setMainForTesting(dir);
    // Emptied so the lookups below go to the bundle just set and not to pictures kept by an
    // earlier test.
    Image::clearNamedCache();

    auto badge = Image::named("badge.png");
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->scale(), 2);
    // The @2x file is 20x12 pixels at scale 2, which gives 10x6 points, the same size as the 1x
    // file.
    EXPECT_EQ(badge->size(), Size(10, 6));
    EXPECT_EQ(Image::named("badge"), badge); // kept, and the type defaults to png

    auto plain = Image::named("plain.png");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->scale(), 1);
    EXPECT_EQ(plain->size(), Size(10, 6));

    EXPECT_EQ(Image::named("missing.png"), nullptr);
    // Refused even though the file exists, because the name leaves the bundle through "..".
    EXPECT_EQ(Image::named("../bundle/plain.png"), nullptr);
    EXPECT_EQ(Image::named(""), nullptr);
}

TEST(Image, FromDataDecodesPicturesAndRefusesOtherBytes)
{
    platform::ensureGuiApplication();
    QImage q(4, 4, QImage::Format_ARGB32);
    q.fill(Qt::green);
    auto png = Image::fromQImage(q)->pngData();
    ASSERT_FALSE(png.empty());
    auto decoded = Image::fromData(png, 2);
    ASSERT_TRUE(decoded);
    // 4x4 pixels read at scale 2 give 2x2 points.
    EXPECT_EQ(decoded->size(), Size(2, 2));
    EXPECT_EQ(decoded->qimage().pixelColor(1, 1), QColor(Qt::green));

    EXPECT_EQ(Image::fromData(""), nullptr);
    EXPECT_EQ(Image::fromData("<html>not a picture</html>"), nullptr);
    EXPECT_EQ(Image::fromData(png.substr(0, 20)), nullptr); // cut short
}
