/*
 * Keeps a random identifier in a file so it survives across launches. loadOrCreate reads the
 * file's first line and returns it when it is exactly 2 × byteCount lower-case hex digits;
 * otherwise it makes fresh hex with randomHex and stores it through writeFilePrivately. That write
 * goes to a temporary file with mode 0600, is flushed with fsync and is then renamed over the
 * target, so a reader sees either the old line or the whole new one. toHex and fromHex convert
 * between raw bytes and lower-case hex, and fromHex returns empty on bad input.
 */
#include "kit/services/PersistentIdentifier.h"

#include "kit/foundation/Hex.h"
#include "kit/foundation/Random.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <system_error>

namespace kit {

namespace {

bool isHexOfLength(const std::string& text, size_t length)
{
    if (text.size() != length)
        return false;
    for (char c : text) {
        // Only lower-case digits pass, which matches what toHex writes; a file in upper case
        // counts as invalid and is replaced.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace

bool PersistentIdentifier::writeFilePrivately(const std::filesystem::path& file, const std::string& text)
{
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    std::filesystem::path temporary = file;
    // The random suffix keeps two writers from sharing one temporary file, and any failure below
    // removes it.
    temporary += ".tmp" + std::to_string(random32());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The rename happens only after the full byte count is written and fsync succeeds.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || std::rename(temporary.c_str(), file.c_str()) != 0) {
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

std::string PersistentIdentifier::loadOrCreate(const std::filesystem::path& file, size_t byteCount)
{
    // One lock for the whole function, so two threads asking for the same missing file in this
    // process cannot each make and write a different identifier.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    {
        std::ifstream in(file);
        std::string text;
        // For byteCount 32 the line must be exactly 64 hex characters; getline drops the trailing
        // newline that the write below adds.
        if (in && std::getline(in, text) && isHexOfLength(text, byteCount * 2))
            return text;
    }
    std::string hex = randomHex(byteCount);
    // Unwritable: this launch still gets an identifier, only not a lasting one.
    writeFilePrivately(file, hex + "\n");
    return hex;
}

std::string PersistentIdentifier::randomHex(size_t byteCount)
{
    std::string bytes;
    while (bytes.size() < byteCount) {
        uint32_t word = random32();
        // Each 32-bit word gives up to four bytes, low byte first. For byteCount 5, two words are
        // drawn and the last three bytes of the second are unused.
        for (int i = 0; i < 4 && bytes.size() < byteCount; ++i)
            bytes += static_cast<char>((word >> (8 * i)) & 0xff);
    }
    return toHex(bytes);
}

std::string PersistentIdentifier::toHex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        // High nibble first: byte 0x3c becomes "3c".
        hex += kDigits[c >> 4];
        hex += kDigits[c & 0xf];
    }
    return hex;
}

std::string PersistentIdentifier::fromHex(std::string_view hex)
{
    if (hex.size() % 2)
        return {};
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = hexDigitValue(hex[i]), low = hexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return {};
        bytes += static_cast<char>(high << 4 | low);
    }
    return bytes;
}

} // namespace kit
