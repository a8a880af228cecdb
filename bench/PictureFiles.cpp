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

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "TestSupport/RowPictures.hpp"

namespace {

// One row of RGB samples.
void fillRow(std::uint8_t* row, int width, int height, int y, int seed) {
    for (int x = 0; x < width; ++x) {
        const int band = ((x + seed * 97) / 64 + (y + seed * 31) / 64) % 7;
        row[3 * x] = static_cast<std::uint8_t>(x * 255 / std::max(width - 1, 1));
        row[3 * x + 1] = static_cast<std::uint8_t>(y * 255 / std::max(height - 1, 1));
        row[3 * x + 2] = static_cast<std::uint8_t>(40 + band * 30 + seed % 16);
    }
}

bool write(std::string_view kind, const std::string& path, int width, int height, int seed) {
    const kelto::testing::RowFill rows = [=](std::uint8_t* row, int y) {
        fillRow(row, width, height, y, seed);
    };
    if (kind == "png") {
        return kelto::testing::writeRowsPNG(path, width, height, false, rows);
    }
    if (kind == "lossless-webp") {
        return kelto::testing::writeRowsWebP(path, width, height, true, rows);
    }
    const bool progressive = kind == "progressive-jpeg" || kind == "camera-jpeg";
    const bool subsampled = kind != "progressive-jpeg";
    return kelto::testing::writeRowsJPEG(
        path, width, height, {.quality = 90, .progressive = progressive, .subsampled = subsampled},
        rows);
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
    if (kind != "png" && kind != "jpeg" && kind != "progressive-jpeg" && kind != "camera-jpeg" &&
        kind != "lossless-webp") {
        std::fprintf(stderr, "PictureFiles: unknown kind %s.\n", argv[1]);
        return 64;
    }
    if (!write(kind, path, width, height, seed)) {
        std::fprintf(stderr, "PictureFiles: Could not write %s.\n", path.c_str());
        return 1;
    }
    return 0;
}
