/*
 * Writes test pictures as PNG, JPEG or WebP from a callback that fills one row of samples at a
 * time. PNG and JPEG hand the encoder the same one-row buffer again and again, while WebP gathers
 * all the rows first and encodes them in one go. Each writer opens its own file, makes the codec's
 * calls in the order the codec needs, frees the codec's state and then closes the file, whose
 * close counts towards the result.
 */
#include "TestSupport/RowPictures.hpp"

#include <png.h>
#include <webp/encode.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

// After <cstdio>, which it needs and does not include.
#include <jpeglib.h>

namespace kelto::testing {
namespace {

// Covers a writer left early, as by an exception from `fill`; `closed` releases the pointer first,
// so the file is not closed twice.
struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// The `e` makes the descriptor close-on-exec, so a program started meanwhile does not inherit it.
// Null when the file cannot be opened.
File created(const std::filesystem::path& path) {
    return File(std::fopen(path.c_str(), "wbe"));
}

// A write that went through to the end, closed without an error.
bool closed(File file) {
    // Buffered bytes may go out only here, so a full disk can show up first in this result.
    return std::fclose(file.release()) == 0;
}

// libwebp calls this for each piece of output; an answer of 0 stops the encoding and makes
// WebPEncode fail. The item size of 1 makes fwrite's result a count of bytes.
int writeToFile(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
    return std::fwrite(data, 1, size, static_cast<std::FILE*>(picture->custom_ptr)) == size ? 1 : 0;
}

// libpng reports its errors by a jump back here: nothing with a destructor
// may live in this frame.
bool runPNG(png_structp png, png_infop info, std::FILE* file, int width, int height,
            bool interlaced, const RowFill& fill, std::uint8_t* row) {
    // Gives 0 when first called and non-zero after a jump from a libpng call below. The caller
    // owns the structs, the file and the row, and so releases them on either outcome.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    // Adam7 takes 7 passes, a plain picture 1. libpng wants every full row in each pass and picks
    // its pixels from it, so 100 interlaced rows call `fill` 700 times: it must give the same
    // samples for the same y each time.
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            fill(row, y);
            png_write_row(png, row);
        }
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

bool writeRowsPNG(const std::filesystem::path& path, int width, int height, bool interlaced,
                  const RowFill& fill) {
    File file = created(path);
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    const bool written = png != nullptr && info != nullptr &&
                         runPNG(png, info, file.get(), width, height, interlaced, fill, row.data());
    png_destroy_write_struct(&png, &info);
    return closed(std::move(file)) && written;
}

bool writeRowsJPEG(const std::filesystem::path& path, int width, int height,
                   const JPEGSettings& settings, const RowFill& fill) {
    File file = created(path);
    if (!file) {
        return false;
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file.get());
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = settings.components;
    info.in_color_space = settings.components == 4   ? JCS_CMYK
                          : settings.components == 1 ? JCS_GRAYSCALE
                                                     : JCS_RGB;
    // The defaults follow from the input colour space, which must be set before, and they
    // overwrite quality and sampling, which must be set after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, settings.quality, TRUE);
    if (!settings.subsampled) {
        for (int component = 0; component < info.num_components; ++component) {
            info.comp_info[component].h_samp_factor = 1;
            info.comp_info[component].v_samp_factor = 1;
        }
    }
    if (settings.progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    // The profile's markers belong after the start of compression and before the first row.
    if (!settings.iccProfile.empty()) {
        jpeg_write_icc_profile(&info, settings.iccProfile.data(),
                               static_cast<unsigned>(settings.iccProfile.size()));
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * settings.components);
    // libjpeg advances next_scanline with each row it takes, so it is both the loop's counter and
    // the number of the row to fill.
    while (info.next_scanline < info.image_height) {
        fill(row.data(), static_cast<int>(info.next_scanline));
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return closed(std::move(file));
}

bool writeRowsWebP(const std::filesystem::path& path, int width, int height, bool lossless,
                   const RowFill& fill) {
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
        return false;
    }
    config.lossless = lossless ? 1 : 0;
    config.method = 0;
    config.quality = lossless ? 0 : 75;
    // Must be set before the import, which otherwise converts the RGB samples to subsampled YUV
    // and loses detail.
    picture.use_argb = lossless ? 1 : 0;
    picture.width = width;
    picture.height = height;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        // The offset is computed as size_t, so that a large picture does not overflow int. At a
        // width of 100, row 2 starts at byte 600.
        fill(pixels.data() + static_cast<std::size_t>(y) * width * 3, y);
    }
    const bool imported = WebPPictureImportRGB(&picture, pixels.data(), width * 3) != 0;
    pixels = {};
    // After a failed import no file is created, and the null pointer skips both the encoding and
    // the close.
    File file = imported ? created(path) : File();
    picture.writer = writeToFile;
    picture.custom_ptr = file.get();
    const bool encoded = file && WebPEncode(&config, &picture) != 0;
    WebPPictureFree(&picture);
    return file && closed(std::move(file)) && encoded;
}

bool writeRowsWebPWithAlpha(const std::filesystem::path& path, int width, int height,
                            const RowFill& fill) {
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
        return false;
    }
    // Lossless and use_argb keep their initial 0, so the import below makes YUV planes and a
    // separate alpha plane.
    config.quality = 75;
    picture.width = width;
    picture.height = height;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        fill(pixels.data() + static_cast<std::size_t>(y) * width * 4, y);
    }
    const bool imported = WebPPictureImportRGBA(&picture, pixels.data(), width * 4) != 0;
    pixels = {};
    File file = imported ? created(path) : File();
    picture.writer = writeToFile;
    picture.custom_ptr = file.get();
    const bool encoded = file && WebPEncode(&config, &picture) != 0;
    WebPPictureFree(&picture);
    return file && closed(std::move(file)) && encoded;
}

}  // namespace kelto::testing
