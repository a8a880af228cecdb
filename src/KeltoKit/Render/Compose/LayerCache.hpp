#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "KeltoKit/Cache/SharedImageCache.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Render/Layout/ElementLayout.hpp"
#include "KeltoKit/Render/Paint/LayerRenderer.hpp"

namespace kelto {

// Element layers shared by the renders of one long operation (an export, a
// video, a filmstrip), which run on many threads at once. Each distinct layer
// is painted once: a thread that asks for a layer that another thread is
// painting sleeps until it is done instead of painting it again, while
// different layers paint in parallel. Finished layers are kept within a byte
// budget, the least recently used leaving first. Made per operation and
// dropped with it.
class LayerCache {
public:
    // The budgets of the operations that make one.
    static constexpr std::int64_t exportByteLimit = 256 * 1024 * 1024;  // exports, filmstrips
    static constexpr std::int64_t videoByteLimit = 512 * 1024 * 1024;

    // A negative limit counts as 0, which keeps only the latest layer.
    explicit LayerCache(std::int64_t byteLimit);
    LayerCache(const LayerCache&) = delete;
    LayerCache& operator=(const LayerCache&) = delete;

    // The layer of the content named `contentKey` at `scale`: the cached one,
    // or the one `paint` makes. `paint` runs without the lock, and isolated
    // from outer oneTBB work, so that a painter that runs parallel loops of
    // its own cannot pick up a render that waits for this very layer. Its
    // error passes to this caller unchanged; threads that waited for it then
    // paint the layer themselves.
    Image layer(std::string_view contentKey, double scale, const std::function<Image()>& paint);

    // The element's layer as the element painter makes it, under the
    // element's content key.
    Image layer(const ElementLayout& element, double scale);
    // The part `window` of that layer (see LayerRenderer::render); a part
    // smaller than the whole layer is kept under a key of its own.
    Image layer(const ElementLayout& element, double scale,
                const LayerRenderer::PixelWindow& window);

    // "<contentKey>|<scale>", the scale in the shortest decimal form that
    // reads back to the same number, always with a fraction ("1.0", "0.25"):
    // the same content at another place reuses its layer, while two scales
    // that differ in any digit never share one.
    static std::string key(std::string_view contentKey, double scale);

private:
    SharedImageCache layers_;
};

}  // namespace kelto
