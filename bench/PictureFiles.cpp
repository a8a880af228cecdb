// Writes one large picture for bench/resident-memory, row by row where the
// format allows, so that a 16384² PNG never exists whole in this process:
//
//   PictureFiles png|jpeg|progressive-jpeg|camera-jpeg|lossless-webp WIDTH HEIGHT SEED FILE
//
// The pixels are a smooth photo-like field with a pattern that moves with
// SEED, so that files of different seeds are different pictures with the
// same size and cost. A progressive JPEG keeps every component whole
// (4:4:4), the layout whose coefficients cost libjpeg the most; a camera
// JPEG is progressive with its colour halved each way (4:2:0), as phones
// write them.

#include <png.h>
#include <webp/encode.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// After <cstdio>, which it needs and does not include.
#include <jpeglib.h>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File created(const std::string& path) {
    File file(std::fopen(path.c_str(), "wbe"));
    if (!file) {
        throw std::runtime_error("Could not create " + path + ".");
    }
    return file;
}

// One row of RGB samples.
void fillRow(std::vector<std::uint8_t>& row, int width, int height, int y, int seed) {
    for (int x = 0; x < width; ++x) {
        const int band = ((x + seed * 97) / 64 + (y + seed * 31) / 64) % 7;
        row[3 * x] = static_cast<std::uint8_t>(x * 255 / std::max(width - 1, 1));
        row[3 * x + 1] = static_cast<std::uint8_t>(y * 255 / std::max(height - 1, 1));
        row[3 * x + 2] = static_cast<std::uint8_t>(40 + band * 30 + seed % 16);
    }
}

void writePNG(const std::string& path, int width, int height, int seed) {
    const File file = created(path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("Could not write " + path + ".");
    }
    png_init_io(png, file.get());
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        fillRow(row, width, height, y, seed);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

enum class JPEGLayout { baseline, progressive, camera };

void writeJPEG(const std::string& path, int width, int height, int seed, JPEGLayout layout) {
    const File file = created(path);
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr errors{};
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    jpeg_stdio_dest(&jpeg, file.get());
    jpeg.image_width = static_cast<JDIMENSION>(width);
    jpeg.image_height = static_cast<JDIMENSION>(height);
    jpeg.input_components = 3;
    jpeg.in_color_space = JCS_RGB;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, 90, TRUE);
    if (layout == JPEGLayout::progressive) {
        for (int component = 0; component < 3; ++component) {
            jpeg.comp_info[component].h_samp_factor = 1;
            jpeg.comp_info[component].v_samp_factor = 1;
        }
    }
    if (layout != JPEGLayout::baseline) {
        jpeg_simple_progression(&jpeg);
    }
    jpeg_start_compress(&jpeg, TRUE);
    std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(width));
    while (jpeg.next_scanline < jpeg.image_height) {
        fillRow(row, width, height, static_cast<int>(jpeg.next_scanline), seed);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&jpeg, rows, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
}

void writeLosslessWebP(const std::string& path, int width, int height, int seed) {
    std::vector<std::uint8_t> pixels(3 * static_cast<std::size_t>(width) * height);
    std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        fillRow(row, width, height, y, seed);
        std::copy(row.begin(), row.end(),
                  pixels.begin() + 3 * static_cast<std::ptrdiff_t>(width) * y);
    }
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
        throw std::runtime_error("libwebp does not match its headers.");
    }
    config.lossless = 1;
    config.method = 0;
    config.quality = 0;
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    bool written =
        WebPPictureImportRGB(&picture, pixels.data(), 3 * width) && WebPEncode(&config, &picture);
    pixels = {};
    WebPPictureFree(&picture);
    if (written) {
        const File file = created(path);
        written = std::fwrite(writer.mem, 1, writer.size, file.get()) == writer.size;
    }
    WebPMemoryWriterClear(&writer);
    if (!written) {
        throw std::runtime_error("Could not write " + path + ".");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: PictureFiles png|jpeg|progressive-jpeg|camera-jpeg|lossless-webp "
                     "WIDTH HEIGHT SEED FILE\n");
        return 64;
    }
    const std::string_view kind = argv[1];
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const int seed = std::atoi(argv[4]);
    const std::string path = argv[5];
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) {
        std::fprintf(stderr, "PictureFiles: each side must be 1 to 32767 pixels.\n");
        return 64;
    }
    try {
        if (kind == "png") {
            writePNG(path, width, height, seed);
        } else if (kind == "jpeg") {
            writeJPEG(path, width, height, seed, JPEGLayout::baseline);
        } else if (kind == "progressive-jpeg") {
            writeJPEG(path, width, height, seed, JPEGLayout::progressive);
        } else if (kind == "camera-jpeg") {
            writeJPEG(path, width, height, seed, JPEGLayout::camera);
        } else if (kind == "lossless-webp") {
            writeLosslessWebP(path, width, height, seed);
        } else {
            std::fprintf(stderr, "PictureFiles: unknown kind %s.\n", argv[1]);
            return 64;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "PictureFiles: %s\n", error.what());
        return 1;
    }
    return 0;
}
