/*
 * Learns a remote picture's pixel size while its file is still downloading. requestSizeFor makes
 * one shared SizeRequest that every transfer callback captures, and all of them run on the main
 * queue. Each chunk is appended to the buffer, detectType settles the format once, and
 * sizeFromHeader retries the header read on the whole buffer until it yields a size. The request
 * is then answered and the transfer cancelled. If the transfer ends first, the full body is
 * decoded as an image instead.
 */
#include "app/feeds/remoteimage/RemoteSize.h"

#include "kit/images/ImageManager.h"
#include "kit/graphics/Image.h"
#include "kit/network/HTTPTransfer.h"

#include <cstdint>
#include <memory>

namespace {

// One request's state: the completion (cleared once answered), the bytes so
// far and the format once detected.
struct SizeRequest {
    RemoteSize::Completion sizeRequestCompletion;
    std::string sizeRequestData;
    std::optional<std::string> sizeRequestType;
    std::shared_ptr<kit::HTTPTransfer> transfer;

    void answer(const kit::URL& url, kit::Size size)
    {
        // The completion is taken out before it is called, so a later onFinish after the cancel,
        // or any second answer, calls nothing.
        if (auto completion = std::exchange(sizeRequestCompletion, nullptr))
            completion(url, size);
    }
};

std::optional<uint32_t> bigEndian32(std::string_view b, size_t offset)
{
    // The offset is tested against the size first so that size minus offset cannot wrap around as
    // an unsigned value; with 10 bytes and offset 12 it would otherwise pass the length test.
    if (offset > b.size() || b.size() - offset < 4)
        return std::nullopt;
    auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b[offset + i])); };
    // Bytes 00 00 01 2C at the offset give 300.
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

std::optional<uint32_t> littleEndian32(std::string_view b, size_t offset)
{
    if (offset > b.size() || b.size() - offset < 4)
        return std::nullopt;
    auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b[offset + i])); };
    // Same bounds rule, opposite byte order: bytes 2C 01 00 00 give 300.
    return byte(3) << 24 | byte(2) << 16 | byte(1) << 8 | byte(0);
}

std::optional<uint32_t> bigEndian16(std::string_view b, size_t offset)
{
    if (offset > b.size() || b.size() - offset < 2)
        return std::nullopt;
    return static_cast<uint32_t>(static_cast<unsigned char>(b[offset])) << 8
        | static_cast<uint32_t>(static_cast<unsigned char>(b[offset + 1]));
}

std::optional<uint32_t> littleEndian16(std::string_view b, size_t offset)
{
    if (offset > b.size() || b.size() - offset < 2)
        return std::nullopt;
    return static_cast<uint32_t>(static_cast<unsigned char>(b[offset + 1])) << 8
        | static_cast<uint32_t>(static_cast<unsigned char>(b[offset]));
}

std::optional<kit::Size> sizeOf(std::optional<uint32_t> width, std::optional<uint32_t> height)
{
    if (!width || !height)
        return std::nullopt;
    return kit::Size(static_cast<double>(*width), static_cast<double>(*height));
}

std::optional<kit::Size> pngSize(std::string_view b)
{
    auto length = bigEndian32(b, 8);
    // The whole first chunk (12 bytes of signature and chunk head before
    // its data) must be there, and at least the two fields read below.
    if (!length || b.size() < 12 + static_cast<uint64_t>(*length) || b.size() < 24)
        return std::nullopt;
    if (b.substr(12, 4) != "IHDR")
        return std::nullopt;
    // Width sits at byte 16 and height at byte 20, both big-endian.
    return sizeOf(bigEndian32(b, 16), bigEndian32(b, 20));
}

std::optional<kit::Size> jpgSize(std::string_view b)
{
    // Reading starts at the length of the segment that follows the start marker in bytes 0–1 and
    // the first segment marker in bytes 2–3. A segment's length counts its own two bytes, so
    // length 16 read at offset 4 puts the next marker at 20.
    size_t lengthOffset = 4;
    while (true) {
        auto length = bigEndian16(b, lengthOffset);
        if (!length)
            return std::nullopt;
        const size_t marker = lengthOffset + *length;
        if (marker >= b.size() || static_cast<unsigned char>(b[marker]) != 0xFF)
            return std::nullopt;
        if (marker + 1 >= b.size())
            return std::nullopt;
        const unsigned char kind = static_cast<unsigned char>(b[marker + 1]);
        // Frame headers C0–CF, leaving out C4, C8 and CC. Height is stored at marker+5 before
        // width at marker+7, so the two reads are passed to sizeOf in swapped order.
        if (kind >= 0xC0 && kind <= 0xCF && kind != 0xC4 && kind != 0xC8 && kind != 0xCC)
            return sizeOf(bigEndian16(b, marker + 7), bigEndian16(b, marker + 5));
        // Each step moves on by the segment's length plus its marker, so the
        // walk always ends.
        lengthOffset = marker + 2;
    }
}

} // namespace

std::optional<std::string> RemoteSize::detectType(std::string_view bytes)
{
    static constexpr std::string_view kPNGSignature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.size() >= 8 && bytes.substr(0, 8) == kPNGSignature)
        return "PNG";
    if (bytes.size() < 2)
        return std::nullopt;
    if (bytes.substr(0, 2) == "BM")
        return "BMP";
    if (static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8)
        return "JPG";
    if (bytes.substr(0, 2) == "GI")
        return "GIF";
    return std::nullopt;
}

std::optional<kit::Size> RemoteSize::sizeFromHeader(std::string_view bytes, std::string_view type)
{
    if (type == "PNG")
        return pngSize(bytes);
    if (type == "BMP")
        return sizeOf(littleEndian32(bytes, 18), littleEndian32(bytes, 22));
    if (type == "GIF")
        return sizeOf(littleEndian16(bytes, 6), littleEndian16(bytes, 8));
    if (type == "JPG")
        return jpgSize(bytes);
    return std::nullopt;
}

void RemoteSize::requestSizeFor(const kit::URL& url, Completion completion)
{
    if (url.isFileURL() || !completion)
        return;
    auto request = std::make_shared<SizeRequest>();
    request->sizeRequestCompletion = std::move(completion);

    kit::HTTPRequest http;
    http.url = url.absoluteString();
    http.limits = kit::ImageManager::pictureLimits();
    kit::HTTPTransfer::Callbacks callbacks;
    callbacks.queue = kit::DispatchQueue::main();
    // A new response empties the buffer, so bytes of an earlier body never reach the header
    // parser.
    callbacks.onResponse = [request](int, const auto&) { request->sizeRequestData.clear(); };
    callbacks.onData = [request, url](std::string chunk) {
        request->sizeRequestData += chunk;
        // The type is detected only until it is known; until then each chunk reruns detection on
        // everything buffered.
        if (!request->sizeRequestType)
            request->sizeRequestType = detectType(request->sizeRequestData);
        if (!request->sizeRequestType)
            return;
        auto size = sizeFromHeader(request->sizeRequestData, *request->sizeRequestType);
        if (!size)
            return;
        request->answer(url, *size);
        if (auto transfer = std::exchange(request->transfer, nullptr))
            transfer->cancel(); // the rest of the file is not needed
    };
    callbacks.onFinish = [request, url](std::optional<kit::HTTPResponse>, std::optional<kit::Error> error) {
        request->transfer.reset();
        // A failed transfer or an empty body is answered with a default, zero size.
        if (error || request->sizeRequestData.empty()) {
            request->sizeRequestData.clear();
            request->answer(url, {});
            return;
        }
        // Reached when no header read produced a size, for instance an undetected format; the
        // whole body is decoded, and a failed decode also answers a zero size.
        auto image = kit::Image::fromData(request->sizeRequestData);
        request->answer(url, image ? image->size() : kit::Size());
    };
    // The request holds the transfer so that onData can cancel it once the size is known.
    request->transfer = kit::HTTPTransfer::start(std::move(http), std::move(callbacks));
}
