#pragma once

#include <cstdint>
#include <optional>

#include "KeltoKit/Cache/SharedImageCache.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Render/Layout/ComposedSlide.hpp"

namespace kelto {

// The board backgrounds of recent renders. A gradient over a whole store
// screenshot costs more than anything else on a slide but its device, and
// the renders of one process repeat it again and again: every locale of an
// export, every look, every edit in the editor that leaves the background
// alone. Kept by the exact fills, sizes and scale that decide their pixels,
// within a byte budget, which shrinks when heavy work ends (WorkBurst.hpp):
// an export's dozen backgrounds are of no use to the next call of a warm
// editor or server, the two it last drew likely are. Safe for any number of
// threads; a thread that misses
// a background another thread is painting waits for that one: the renders of
// an export start together, and each would otherwise paint it again.
class BackgroundCache {
public:
    // While heavy work runs, room for twelve backgrounds of the largest
    // store screenshots: an export renders on every core at once, across
    // all its targets, each with the theme's background and its inverted
    // one. At rest, two: the slide shown or rendered again and its
    // neighbour.
    static constexpr ByteBudget budget{.duringWork = std::int64_t{192} << 20,
                                       .atRest = std::int64_t{32} << 20};

    // The process's cache, which keeps its budget at rest once the last
    // burst of work ends.
    static BackgroundCache& shared();

    explicit BackgroundCache(ByteBudget budget);
    BackgroundCache(const BackgroundCache&) = delete;
    BackgroundCache& operator=(const BackgroundCache&) = delete;

    // The background of slice `slice` at the clamped scale s, as an opaque
    // image of width × height pixels: what `LayerRenderer::paintBoard` paints
    // into a canvas scaled by s and shifted to the slice. Absent when a fill
    // is a picture, whose file may change under the same path: the caller
    // paints that one itself. Throws the allocation error of the canvas.
    std::optional<Image> slice(const ComposedSlide& slide, int slice, double s, int width,
                               int height);

    // Drops the backgrounds used longest ago down to the budget at rest, the
    // latest too when it alone passes it.
    void rest();

    // The bytes of the backgrounds kept now.
    std::int64_t keptBytes();

private:
    SharedImageCache backgrounds_;
};

}  // namespace kelto
