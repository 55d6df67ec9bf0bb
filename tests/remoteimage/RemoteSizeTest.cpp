/*
 * Tests RemoteSize in two layers. The header tests feed byte prefixes straight to detectType and
 * sizeFromHeader, using hand-built headers and pictures encoded by Qt. They check that each format
 * reads its own fields, that short prefixes wait and that damaged headers give nothing. The
 * fixture tests run requestSizeFor against a local ContentServer and expect one main-thread
 * answer: the header size, the decoded size or an empty size.
 */
#include "app/feeds/remoteimage/RemoteSize.h"
#include "kit/graphics/Image.h"
#include "kit/foundation/RunLoop.h"
#include "tests/support/TestSupport.h"
#include "tools/contentserver/ContentServer.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <filesystem>

using zorvane::ContentServer;

namespace {

// Encodes a gray picture of the given size with Qt's writer for format, giving real files to check
// the hand-built headers against.
std::string encoded(int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// Byte-order helpers for building headers: le16(300) gives 0x2c then 0x01, be16(300) gives 0x01
// then 0x2c, and the 32-bit forms join two 16-bit halves in the matching order.
std::string le16(unsigned v)
{
    return { char(v & 0xff), char(v >> 8 & 0xff) };
}
std::string le32(unsigned v)
{
    return le16(v & 0xffff) + le16(v >> 16);
}
std::string be16(unsigned v)
{
    return { char(v >> 8 & 0xff), char(v & 0xff) };
}
std::string be32(unsigned v)
{
    return be16(v >> 16) + be16(v & 0xffff);
}

const std::string kPNGSignature("\x89PNG\r\n\x1a\n", 8);

// Mirrors the two-step use: the size is asked for only once a type is known, and an unknown type
// gives nullopt.
std::optional<kit::Size> probe(std::string_view bytes)
{
    auto type = RemoteSize::detectType(bytes);
    return type ? RemoteSize::sizeFromHeader(bytes, *type) : std::nullopt;
}

} // namespace

TEST(RemoteSizeHeader, PNGIsAnsweredOnceItsHeaderChunkHasArrived)
{
    const std::string png = encoded(640, 480, "PNG");
    EXPECT_EQ(RemoteSize::detectType(png.substr(0, 8)), "PNG");
    // 12 bytes before the chunk's data, plus its length of 13.
    EXPECT_FALSE(probe(std::string_view(png).substr(0, 24)));
    EXPECT_EQ(probe(std::string_view(png).substr(0, 25)), kit::Size(640, 480));
}

TEST(RemoteSizeHeader, EachFormatReadsItsOwnFields)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* type;
        kit::Size size;
    };
    // Two type bytes and 16 filler bytes put the width at offset 18 and the height at offset 22,
    // both little-endian.
    const std::string bmp = "BM" + std::string(16, '\0') + le32(300) + le32(200);
    // Width and height follow the 6-byte signature as little-endian 16-bit values.
    const std::string gif = "GIF89a" + le16(320) + le16(240);
    // SOI, an APP0 segment, a DHT segment (C4 is no frame), then SOF2.
    const std::string jpg = std::string("\xFF\xD8\xFF\xE0", 4) + be16(16) + std::string(14, 'j')
        + std::string("\xFF\xC4", 2) + be16(4) + "hh" + std::string("\xFF\xC2", 2) + be16(17) + "\x08" + be16(90)
        + be16(160);
    for (const Case& c : { Case { "bmp", bmp, "BMP", { 300, 200 } }, Case { "gif", gif, "GIF", { 320, 240 } },
                           Case { "handmade jpg", jpg, "JPG", { 160, 90 } },
                           Case { "encoded jpg", encoded(123, 45, "JPG"), "JPG", { 123, 45 } },
                           Case { "encoded bmp", encoded(33, 17, "BMP"), "BMP", { 33, 17 } } }) {
        EXPECT_EQ(RemoteSize::detectType(c.bytes), c.type) << c.name;
        EXPECT_EQ(probe(c.bytes), c.size) << c.name;
        // Every shorter prefix waits or gives the same answer, and reads
        // nothing beyond what has arrived (the sanitizers watch).
        for (size_t n = 0; n < c.bytes.size(); ++n) {
            auto early = probe(std::string_view(c.bytes).substr(0, n));
            if (early) {
                EXPECT_EQ(*early, c.size) << c.name << " after " << n << " bytes";
            }
        }
    }
}

TEST(RemoteSizeHeader, DamagedHeadersGiveNoEarlyAnswer)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each case looks like a format but cannot be sized: a chunk other than IHDR after the
    // signature, chunk lengths of 0xFFFFFFFF or 0, a JPEG segment length of 0xFFF0 with one byte
    // behind it, and a length of 2 whose next bytes "AB" start no marker.
    for (const Case& c : {
             Case { "unknown format", "%PDF-1.4 something else entirely" },
             Case { "PNG without IHDR first", kPNGSignature + be32(13) + "IDAT" + std::string(17, '\0') },
             Case { "PNG claiming a huge chunk", kPNGSignature + be32(0xFFFFFFFFu) + "IHDR" + std::string(64, '\0') },
             Case { "PNG claiming an empty chunk", kPNGSignature + be32(0) + "IHDR" },
             Case { "JPG segment pointing past the data", std::string("\xFF\xD8\xFF\xE0", 4) + be16(0xFFF0) + "x" },
             Case { "JPG segment landing on no marker",
                    std::string("\xFF\xD8\xFF\xE0", 4) + be16(2) + "AB" + std::string(20, '\0') },
         }) {
        EXPECT_FALSE(probe(c.bytes)) << c.name;
    }
}

class RemoteSizeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        m_server.setHandler([](const ContentServer::Request& request) {
            ContentServer::Response r;
            if (request.path == "/big.png") {
                // The size is known long before this body ends.
                r.body = encoded(640, 480, "PNG") + std::string(4 << 20, '\0');
            } else if (request.path == "/plain.ppm") {
                // A 2 by 3 plain-text PPM, outside the four header formats, so its size is
                // expected to come from the whole file.
                r.body = "P3\n2 3\n255\n0 0 0  0 0 0\n0 0 0  0 0 0\n0 0 0  0 0 0\n";
            } else {
                r.body = "neither of the four formats, nor any picture at all";
            }
            return r;
        });
    }

    // Collects answers, waits up to timeout for the first, then lets background work finish so
    // that a second answer would be counted; a timeout gives nullopt.
    std::optional<kit::Size> request(const kit::URL& url, double timeout = 5.0)
    {
        auto answers = std::make_shared<std::vector<kit::Size>>();
        bool onMain = true;
        // The callback holds its own copy of answers, so the vector lives as long as RemoteSize
        // keeps the callback.
        RemoteSize::requestSizeFor(url, [&, answers](const kit::URL& answered, kit::Size size) {
            EXPECT_EQ(answered, url);
            onMain = onMain && kit::RunLoop::isMainThread();
            answers->push_back(size);
        });
        kit::testing::runUntil([&] { return !answers->empty(); }, timeout);
        kit::testing::settleBackgroundWork();
        EXPECT_TRUE(onMain);
        EXPECT_LE(answers->size(), 1u) << "answered once";
        return answers->empty() ? std::nullopt : std::optional(answers->front());
    }

    kit::URL url(const std::string& path) const { return *kit::URL::parse("http://" + m_server.hostAndPort() + path); }

    ContentServer m_server { std::filesystem::path() };
};

TEST_F(RemoteSizeTest, AnswersFromTheHeaderOrFromTheWholeFileAndZeroForNoPicture)
{
    EXPECT_EQ(request(url("/big.png")), kit::Size(640, 480));
    EXPECT_EQ(request(url("/plain.ppm")), kit::Size(2, 3));
    // Bytes that are no picture give an empty size rather than no answer, and so does the stopped
    // server below.
    EXPECT_EQ(request(url("/noise.bin")), kit::Size());
    m_server.stop();
    EXPECT_EQ(request(url("/big.png")), kit::Size());
}

TEST_F(RemoteSizeTest, NeverAnswersForAFileURL)
{
    EXPECT_FALSE(request(kit::URL::fileURL(kit::testing::temporaryHome() / "local.png"), 0.3));
}
