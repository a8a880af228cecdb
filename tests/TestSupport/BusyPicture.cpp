/*
 * Computes one small picture from a formula and encodes it in memory or by way of a temporary
 * file, giving the bytes of a complete file for each format. busyPicture picks the encoder, and
 * each encoder takes its pixels from busyPixel, directly or through samples, so the formats show
 * the same scene; the GIF keeps only its green channel, as greys. damagedInTheMiddle then spoils
 * such bytes in a repeatable way, and damageIsTold says for which formats a test may expect the
 * decoder to notice.
 */
#include "TestSupport/BusyPicture.hpp"

#include <libheif/heif.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "KeltoKit/Platform/Codecs/Images.hpp"

#include "TestSupport/FileContents.hpp"
#include "TestSupport/HEIFHandles.hpp"
#include "TestSupport/TIFFFile.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto::testing {
namespace {

// Width and height alike. At 96 rows the TIFF has 12 strips of 8; a row takes 288 bytes as RGB and
// 384 as RGBA.
constexpr int side = 96;

// The pixel at x 10, y 20 is red 200, green 70, blue 70. Blue depends on the column alone; green
// moves on by 3 with each row and does not come round to the same value within 96 rows, which
// keeps every row different.
RGBA8 busyPixel(int x, int y) {
    return RGBA8{static_cast<std::uint8_t>(x * y % 251),
                 static_cast<std::uint8_t>((x + 3 * y) % 256),
                 static_cast<std::uint8_t>(x * 7 % 256), 255};
}

// Straight RGB or RGBA, row after row.
std::vector<std::uint8_t> samples(int channels) {
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const RGBA8 pixel = busyPixel(x, y);
            bytes.insert(bytes.end(), {pixel.r, pixel.g, pixel.b});
            if (channels == 4) {
                bytes.push_back(pixel.a);
            }
        }
    }
    return bytes;
}

std::string encoded(const ImageType& type) {
    PixelBuffer pixels(side, side, PixelFormat::argb32);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const RGBA8 pixel = busyPixel(x, y);
            // Alpha sits in the top byte of a native 32-bit word, so the pixel with red 200, green
            // 70 and blue 70 becomes 0xFFC84646. Copying the word with memcpy avoids writing
            // through a cast pointer.
            const std::uint32_t word = std::uint32_t{pixel.a} << 24 | std::uint32_t{pixel.r} << 16 |
                                       std::uint32_t{pixel.g} << 8 | pixel.b;
            std::memcpy(pixels.row(y) + static_cast<std::size_t>(x) * 4, &word, 4);
        }
    }
    const std::vector<std::uint8_t> bytes =
        Images::encode(Image(std::move(pixels), true), type, 0.9);
    return std::string(bytes.begin(), bytes.end());
}

std::string webp() {
    const std::vector<std::uint8_t> rgba = samples(4);
    std::uint8_t* output = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), side, side, side * 4, &output);
    // libwebp allocated the output, so WebPFree must release it. Taking ownership before the copy
    // frees it even if building the string throws.
    const std::unique_ptr<std::uint8_t, void (*)(void*)> owned(output, WebPFree);
    return std::string(reinterpret_cast<const char*>(output), size);
}

// Deflate strips of 8 rows, so that a cut file lacks whole strips and
// damage fails a strip's checksum.
std::string tiff() {
    // The TIFF writer takes a path, so the file goes through the disk; it is read back while the
    // folder is still in scope.
    const TemporaryFolder folder;
    const std::filesystem::path path = folder / "busy.tiff";
    std::vector<std::uint8_t> rgb = samples(3);
    const auto row = [&](int y) { return rgb.data() + static_cast<std::size_t>(y) * side * 3; };
    if (!writeRGBTIFF(path, side, side, 8, row, COMPRESSION_ADOBE_DEFLATE)) {
        throw std::runtime_error("libtiff cannot write " + path.string());
    }
    return contents(path);
}

// The write callback given to libheif: output is the pointer passed to heif_context_write, here
// the string being filled. Appending keeps the result right however many pieces the data comes in.
heif_error appendBytes(heif_context*, const void* data, size_t size, void* output) {
    static_cast<std::string*>(output)->append(static_cast<const char*>(data), size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

std::optional<std::string> heif(heif_compression_format compression) {
    // Encoders are optional in a libheif build, so a missing one is an ordinary answer for the
    // caller to handle and not an error.
    if (!heif_have_encoder_for_format(compression)) {
        return std::nullopt;
    }
    const std::unique_ptr<heif_context, ReleaseHEIF> context(heif_context_alloc());
    heif_encoder* encoderPointer = nullptr;
    checkHEIF(heif_context_get_encoder_for_format(context.get(), compression, &encoderPointer));
    const std::unique_ptr<heif_encoder, ReleaseHEIF> encoder(encoderPointer);
    checkHEIF(heif_encoder_set_lossy_quality(encoder.get(), 90));
    // Quiet, and quick: the picture is only ever cut.
    heif_encoder_set_parameter(encoder.get(), "x265:log-level", "error");
    heif_encoder_set_parameter(encoder.get(), "speed", "8");

    heif_image* imagePointer = nullptr;
    checkHEIF(heif_image_create(side, side, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                                &imagePointer));
    const std::unique_ptr<heif_image, ReleaseHEIF> image(imagePointer);
    checkHEIF(heif_image_add_plane(image.get(), heif_channel_interleaved, side, side, 8));
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    const std::vector<std::uint8_t> rgb = samples(3);
    // Copied row by row because libheif chooses the stride of its plane, which may be more than
    // the 288 bytes a row of samples takes.
    for (int y = 0; y < side; ++y) {
        std::memcpy(plane + static_cast<std::size_t>(y) * stride,
                    rgb.data() + static_cast<std::size_t>(y) * side * 3, side * 3);
    }
    checkHEIF(
        heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, nullptr));
    std::string bytes;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = appendBytes;
    checkHEIF(heif_context_write(context.get(), &writer, &bytes));
    return bytes;
}

// A GIF89a of 256 greys whose LZW data holds only literal codes, 9 bits
// each, with a clear code before the table would grow past them: valid to
// any reader, and as long as the pixels, so a cut anywhere lacks rows.
std::string gif() {
    std::string bytes = "GIF89a";
    // GIF stores 16-bit numbers low byte first: 96 becomes 60 00 in hex.
    const auto word = [&](int value) {
        bytes += static_cast<char>(value & 0xff);
        bytes += static_cast<char>(value >> 8);
    };
    word(side);
    word(side);
    bytes += "\xf7";  // a global table of 256 colours
    // Zero bytes are added as characters; a string literal holding one would count as empty and
    // add nothing.
    bytes += '\0';    // background
    bytes += '\0';    // aspect
    // Entry n of the table is the grey n, so a pixel's value can serve directly as its colour
    // index and its literal code.
    for (int grey = 0; grey < 256; ++grey) {
        bytes.append(3, static_cast<char>(grey));
    }
    bytes += ',';
    word(0);
    word(0);
    word(side);
    word(side);
    bytes += '\0';  // no local table, not interlaced
    // A minimum code size of 8 bits makes 256 the clear code and 257 the end code, with codes
    // starting out 9 bits wide.
    bytes += '\x08';

    constexpr int clear = 256;
    constexpr int end = 257;
    std::string data;
    std::uint32_t pending = 0;
    int pendingBits = 0;
    // Packs codes from the lowest bit up. The opening clear code, 256, gives the byte 00 and
    // leaves one set bit; the first pixel, 0, goes above it, so the next byte is 01 and two bits
    // wait.
    const auto code = [&](int value) {
        pending |= static_cast<std::uint32_t>(value) << pendingBits;
        pendingBits += 9;
        while (pendingBits >= 8) {
            data += static_cast<char>(pending & 0xff);
            pending >>= 8;
            pendingBits -= 8;
        }
    };
    int sinceClear = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // True before the first pixel and after every 250. A reader adds a table entry per
            // literal from the second on, numbered from 258, so 250 literals reach 506 and the
            // codes stay 9 bits wide.
            if (sinceClear % 250 == 0) {
                code(clear);
                sinceClear = 0;
            }
            code(busyPixel(x, y).g);
            ++sinceClear;
        }
    }
    code(end);
    if (pendingBits > 0) {
        data += static_cast<char>(pending & 0xff);
    }
    // The data goes out in blocks of at most 255 bytes, each led by its length; the zero byte
    // after the loop ends them. The 9216 pixels, 37 clears and one end code make 10411 bytes: 40
    // full blocks and one of 211.
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::string block = data.substr(at, 255);
        bytes += static_cast<char>(block.size());
        bytes += block;
    }
    bytes += '\0';
    bytes += ';';
    return bytes;
}

}  // namespace

std::string_view extensionOf(PictureFormat format) {
    switch (format) {
        case PictureFormat::png:
            return "png";
        case PictureFormat::jpeg:
            return "jpg";
        case PictureFormat::webp:
            return "webp";
        case PictureFormat::tiff:
            return "tiff";
        case PictureFormat::heic:
            return "heic";
        case PictureFormat::avif:
            return "avif";
        case PictureFormat::gif:
            return "gif";
    }
    // Reached only by a value that is none of the enumerators. With no default case, compilers can
    // warn when a new format is not handled above.
    return "";
}

std::optional<std::string> busyPicture(PictureFormat format) {
    switch (format) {
        case PictureFormat::png:
            return encoded(ImageType::png());
        case PictureFormat::jpeg:
            return encoded(ImageType::jpeg());
        case PictureFormat::webp:
            return webp();
        case PictureFormat::tiff:
            return tiff();
        case PictureFormat::heic:
            return heif(heif_compression_HEVC);
        case PictureFormat::avif:
            return heif(heif_compression_AV1);
        case PictureFormat::gif:
            return gif();
    }
    return std::nullopt;
}

std::string damagedInTheMiddle(std::string whole) {
    // For 1600 bytes this is 100, overwritten from offset 750 to 849; for 100 bytes it is 16, from
    // 42. A file shorter than 16 bytes is overwritten whole, and an empty one comes back empty.
    const std::size_t length = std::min(whole.size(), std::max<std::size_t>(16, whole.size() / 16));
    // A fixed seed gives the same damage on every run. It must not be zero, since the shifts and
    // xors below would then yield only zeros.
    std::uint32_t noise = 0x2545f491u;
    for (std::size_t at = (whole.size() - length) / 2, end = at + length; at < end; ++at) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        whole[at] = static_cast<char>(noise & 0xff);
    }
    return whole;
}

bool damageIsTold(PictureFormat format) {
    // A format added to the enumeration counts as telling its damage until it is excluded here.
    return format != PictureFormat::avif && format != PictureFormat::gif;
}

}  // namespace kelto::testing
