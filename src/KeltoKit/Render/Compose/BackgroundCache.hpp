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
// within a byte budget. Safe for any number of threads; a thread that misses
// a background another thread is painting waits for that one: the renders of
// an export start together, and each would otherwise paint it again.
class BackgroundCache {
public:
    // Room for twelve backgrounds of the largest store screenshots: an
    // export renders on every core at once, across all its targets, each
    // with the theme's background and its inverted one.
    static constexpr std::int64_t byteLimit = 192 * 1024 * 1024;

    static BackgroundCache& shared();

    explicit BackgroundCache(std::int64_t byteLimit);
    BackgroundCache(const BackgroundCache&) = delete;
    BackgroundCache& operator=(const BackgroundCache&) = delete;

    // The background of slice `slice` at the clamped scale s, as an opaque
    // image of width × height pixels: what `LayerRenderer::paintBoard` paints
    // into a canvas scaled by s and shifted to the slice. Absent when a fill
    // is a picture, whose file may change under the same path: the caller
    // paints that one itself. Throws the allocation error of the canvas.
    std::optional<Image> slice(const ComposedSlide& slide, int slice, double s, int width,
                               int height);

private:
    SharedImageCache backgrounds_;
};

}  // namespace kelto
