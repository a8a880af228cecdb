/*
 * Encodes an image as PNG with libpng, into a byte vector. Flattening the image into rows is a
 * separate step that must come first, and both steps choose three or four channels by the image's
 * opacity, so the rows must come from the same image.
 */
#include "TestSupport/LibpngReference.hpp"

#include <png.h>

#include <csetjmp>
#include <stdexcept>

namespace kelto::testing {
namespace {

// Called by libpng for each block of output; the io pointer is the vector that write() registers.
void appendToVector(png_structp png, png_bytep data, std::size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

}  // namespace

std::vector<std::uint8_t> libpngRows(const Image& image) {
    const bool opaque = image.isOpaque();
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(image.width()) * image.height() * (opaque ? 3 : 4));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // PNG stores straight alpha, so the premultiplied colours are divided out again unless
            // the image is opaque.
            const RGBA8 pixel = opaque ? image.pixel(x, y) : image.unpremultipliedPixel(x, y);
            bytes.insert(bytes.end(), {pixel.r, pixel.g, pixel.b});
            if (!opaque) {
                bytes.push_back(pixel.a);
            }
        }
    }
    return bytes;
}

namespace {

// Every C++ object lives before the setjmp, so libpng's longjmp skips no
// destructor.
bool write(const Image& image, const std::vector<std::uint8_t>& rows,
           std::vector<std::uint8_t>& out, png_structp png, png_infop info) {
    const bool opaque = image.isOpaque();
    const std::size_t rowBytes = static_cast<std::size_t>(image.width()) * (opaque ? 3 : 4);
    // On an error in a call below, libpng jumps back here and setjmp returns a second time, not
    // zero. The caller still owns both structs and frees them.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, &out, appendToVector, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()),
                 static_cast<png_uint_32>(image.height()), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    // Writes what comes before the pixels, so the header, compression level and sRGB intent must
    // be set by now.
    png_write_info(png, info);
    for (int y = 0; y < image.height(); ++y) {
        png_write_row(png, rows.data() + static_cast<std::size_t>(y) * rowBytes);
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::vector<std::uint8_t> libpngEncoding(const Image& image,
                                         const std::vector<std::uint8_t>& rows) {
    std::vector<std::uint8_t> out;
    // With null handlers libpng uses its own, whose error handler jumps to the point that write()
    // sets.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool written = info != nullptr && write(image, rows, out, png, info);
    // Comes before the throw, so that success and failure both free the structs.
    png_destroy_write_struct(&png, &info);
    if (!written) {
        throw std::runtime_error("libpng could not write the image.");
    }
    return out;
}

}  // namespace kelto::testing
