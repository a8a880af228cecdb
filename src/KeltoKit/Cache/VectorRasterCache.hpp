#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Cache/LRUCache.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"

namespace kelto {

// Vector files drawn into pixels, shared by every renderer: each version of
// a file, and of every file it draws, is drawn once for each place on the
// pixel grid and each part of it that shows, so that the layers of one
// render or export (every slide, target and locale that shows a drawing at
// one size) draw it once. Only the part that shows is drawn: a background
// that covers a tall slide shows a quarter of a wide picture, and drawing
// the rest would cost four times the time and memory for nothing. Kept
// within a byte budget, the least recently used leaving first: an export's
// drawings while heavy work runs (WorkBurst.hpp), a slide's few at rest.
// Any thread may use it at any time; drawing runs outside its lock, so two
// threads that miss on one drawing both draw it.
class VectorRasterCache {
public:
    static constexpr ByteBudget budget{.duringWork = std::int64_t{64} << 20,
                                       .atRest = std::int64_t{16} << 20};
    // A drawing larger than this many pixels is not kept: it is drawn
    // straight onto its canvas instead.
    static constexpr std::int64_t largestRaster = std::int64_t{2048} * 2048;

    // The process-wide instance, made on first use; it keeps its budget at
    // rest once the last burst of work ends.
    static VectorRasterCache& shared();

    VectorRasterCache() = default;
    VectorRasterCache(const VectorRasterCache&) = delete;
    VectorRasterCache& operator=(const VectorRasterCache&) = delete;

    // Part of a drawing: `image` covers `pixels`, whole device pixels (y up).
    struct Piece {
        Image image;
        Rect pixels;
    };

    // The drawing at `path` stretched onto `placement`, a rect of device
    // pixels (y up), as far as it shows within `shown`, another such rect
    // (a canvas's clip): an image of the whole pixels that both touch,
    // from (floor(minX), floor(minY)) to (ceil(maxX), ceil(maxY)) of each,
    // transparent where nothing is drawn. Its pixels are those of the whole
    // drawing at that place, cut to what shows. Absent when nothing shows,
    // the file does not open as a drawing, or the image would pass
    // `largestRaster` pixels. Throws VectorImage::draw's error for a
    // drawing too complex to draw, also one whose pixels were kept before a
    // drawing of it was refused.
    std::optional<Piece> raster(const std::filesystem::path& path, const Rect& placement,
                                const Rect& shown);

    // Drops the drawings used longest ago down to the budget at rest, the
    // latest too when it alone passes it.
    void rest();

    // The bytes of the drawings kept now.
    std::int64_t keptBytes();

private:
    // A drawing, and the versions of the other files it drew when it was
    // drawn: it is drawn again when one of them changes.
    struct Raster {
        Image image;
        std::vector<std::filesystem::path> files;
        std::vector<std::optional<FileStamp>> stamps;
    };

    std::mutex lock_;
    LRUCache<std::string, Raster> rasters_{std::numeric_limits<std::int64_t>::max(),
                                           budget.duringWork};
};

}  // namespace kelto
