/*
 * Shrinks an image by averaging blocks of pixels with integer sums. The source is read once, row
 * by row; each row of blocks gathers its sums, which are then divided into one output row, so the
 * working memory stays at one row of sums.
 */
#include "KeltoKit/Platform/Drawing/BoxReduction.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kelto {

Image boxReduced(const Image& image, int across, int down) {
    across = std::clamp(across, 1, image.width());
    down = std::clamp(down, 1, image.height());
    // Rounds up, so leftover pixels get a block of their own: 10 pixels at 4 across make (10 + 3)
    // / 4 = 3 blocks, of 4, 4 and 2.
    const int width = (image.width() + across - 1) / across;
    const int height = (image.height() + down - 1) / down;
    const std::size_t channels = PixelBuffer::bytesPerPixel(image.format());
    PixelBuffer reduced(width, height, image.format());

    // One block row's sums at a time: 64 bits hold any block a picture of
    // cairo's largest size can have.
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(width) * channels);
    for (int blockRow = 0; blockRow < height; ++blockRow) {
        std::fill(sums.begin(), sums.end(), 0);
        const int top = blockRow * down;
        const int rows = std::min(down, image.height() - top);
        for (int y = top; y < top + rows; ++y) {
            const std::uint8_t* pixel = image.row(y);
            std::uint64_t* sum = sums.data();
            for (int block = 0; block < width; ++block, sum += channels) {
                const int columns = std::min(across, image.width() - block * across);
                for (int x = 0; x < columns; ++x, pixel += channels) {
                    for (std::size_t channel = 0; channel < channels; ++channel) {
                        sum[channel] += pixel[channel];
                    }
                }
            }
        }
        std::uint8_t* out = reduced.row(blockRow);
        const std::uint64_t* sum = sums.data();
        for (int block = 0; block < width; ++block, sum += channels, out += channels) {
            // Partial blocks divide by the pixels they really hold; the full block size would
            // darken the last column and row.
            const auto count =
                static_cast<std::uint64_t>(std::min(across, image.width() - block * across) * rows);
            for (std::size_t channel = 0; channel < channels; ++channel) {
                // Adding half the count rounds to nearest: 7 over 4 pixels gives (7 + 2) / 4 = 2,
                // not 1.
                out[channel] = static_cast<std::uint8_t>((sum[channel] + count / 2) / count);
            }
        }
    }
    return Image(std::move(reduced), image.isOpaque());
}

}  // namespace kelto
