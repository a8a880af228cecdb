#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "KeltoKit/Cache/LRUCache.hpp"
#include "KeltoKit/Model/Fill.hpp"
#include "KeltoKit/Model/RGBColor.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"

namespace kelto {

// The colours of image fills, for contrast checks and colour suggestions. A
// check runs each time a slide is laid out, so the sampler reads a small
// thumbnail of the picture, made once per file version from the picture the
// fill painter loads, never the picture itself. Any thread may sample at any
// time; the lock is held only around the cache, never while drawing.
class ImageSampler {
public:
    static constexpr int thumbnailWidth = 48;

    // The process-wide sampler, made on first use.
    static ImageSampler& shared();

    ImageSampler();
    ImageSampler(const ImageSampler&) = delete;
    ImageSampler& operator=(const ImageSampler&) = delete;

    // The fill's colour, opaque: with `average`, the mean of the thumbnail;
    // else the thumbnail's pixel at (x, y), fractions of an area of `size`
    // from its left and top edges, with the picture placed as the fill
    // places it (black outside a contained picture). Darkened by `dim`.
    // Mid grey (0.5, 0.5, 0.5) when the picture cannot be had.
    RGBColor sample(const ImageFill& fill, double x, double y, Size size, bool average);

    // The picture at `path`, 48 pixels wide and ⌊height × 48 / width⌋ (at
    // least 1) high, opaque, upright (row 0 is the picture's top). Absent
    // when the picture cannot be had or such a canvas cannot be made.
    std::optional<Image> thumbnail(const std::string& path);

private:
    struct Entry {
        FileStamp version;
        Image thumbnail;
    };

    std::mutex lock_;
    LRUCache<std::string, Entry> thumbnails_;
};

}  // namespace kelto
