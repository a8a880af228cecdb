/*
 * Tells an image's format from at most the first 256 bytes of the file, whatever its length. The
 * signatures are tried in turn and the first match decides; nothing past them is looked at, so a
 * match does not promise that the image decodes. Each test checks the length first, so an empty or
 * cut-off file matches nothing and the answer is absent.
 */
#include "KeltoKit/Platform/Codecs/ImageFormat.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace kelto::codecs {
namespace {

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t at = 0) {
    return bytes.size() >= at + prefix.size() &&
           std::memcmp(bytes.data() + at, prefix.data(), prefix.size()) == 0;
}

// The brands of an ISO base media file that libheif decodes: HEIC stills and
// sequences, the generic image brands, and AVIF.
bool isHEIFBrand(std::span<const std::uint8_t> brand) {
    static constexpr std::array<std::string_view, 10> brands = {
        "heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif", "avis"};
    return std::any_of(brands.begin(), brands.end(), [&](std::string_view known) {
        return std::memcmp(brand.data(), known.data(), 4) == 0;
    });
}

// An "ftyp" box first, whose major brand or one of its compatible brands is a
// HEIF brand.
bool isHEIF(std::span<const std::uint8_t> bytes) {
    if (!startsWith(bytes, "ftyp", 4) || bytes.size() < 16) {
        return false;
    }
    const std::size_t boxSize = std::size_t{bytes[0]} << 24 | std::size_t{bytes[1]} << 16 |
                                std::size_t{bytes[2]} << 8 | std::size_t{bytes[3]};
    if (isHEIFBrand(bytes.subspan(8, 4))) {
        return true;
    }
    // The brand list ends with the box or with the bytes read, whichever comes first: a size of 24
    // leaves the brands at 16 and 20. Bytes 12 to 15 are skipped because they hold the minor
    // version, not a brand.
    const std::size_t end = std::min(boxSize, bytes.size());
    for (std::size_t offset = 16; offset + 4 <= end; offset += 4) {
        if (isHEIFBrand(bytes.subspan(offset, 4))) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<ImageFormat> sniffImageFormat(const RegularFile& file) {
    std::array<std::uint8_t, 256> buffer{};
    const std::span<const std::uint8_t> bytes(buffer.data(), file.read(0, buffer));
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n")) {
        return ImageFormat::png;
    }
    if (startsWith(bytes, "\xff\xd8\xff")) {
        return ImageFormat::jpeg;
    }
    // The length is given because a plain literal would end at its zero byte: "MM\0*" would shrink
    // to "MM" and match far too much.
    if (startsWith(bytes, std::string_view("II*\0", 4)) ||
        startsWith(bytes, std::string_view("MM\0*", 4)) ||
        startsWith(bytes, std::string_view("II+\0", 4)) ||
        startsWith(bytes, std::string_view("MM\0+", 4))) {
        return ImageFormat::tiff;
    }
    if (startsWith(bytes, "RIFF") && startsWith(bytes, "WEBP", 8)) {
        return ImageFormat::webp;
    }
    if (isHEIF(bytes)) {
        return ImageFormat::heif;
    }
    return std::nullopt;
}

}  // namespace kelto::codecs
