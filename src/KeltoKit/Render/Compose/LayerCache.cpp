/*
 * Names painted element layers by content, part and scale, and leaves storing and waiting to the
 * shared image cache. Both element overloads end in the one that takes a content key and a
 * painter, so each lookup is named by key() and each paint is isolated.
 */
#include "KeltoKit/Render/Compose/LayerCache.hpp"

#include <oneapi/tbb/task_arena.h>

#include <array>
#include <charconv>

#include "KeltoKit/Render/Paint/LayerRenderer.hpp"

namespace kelto {

LayerCache::LayerCache(std::int64_t byteLimit) : layers_(byteLimit) {}

Image LayerCache::layer(std::string_view contentKey, double scale,
                        const std::function<Image()>& paint) {
    return layers_.image(key(contentKey, scale),
                         [&] { return tbb::this_task_arena::isolate([&] { return paint(); }); });
}

std::string LayerCache::key(std::string_view contentKey, double scale) {
    // The shortest form of a double takes 24 characters at most, so the conversion cannot run out
    // of room.
    std::array<char, 32> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), scale);
    const std::string_view number(digits.data(), written.ptr);
    std::string result;
    result.reserve(contentKey.size() + number.size() + 3);
    result += contentKey;
    result += '|';
    result += number;
    // Integral values come without a fraction; exponents, infinities and NaN
    // stand as they are.
    if (number.find_first_of(".en") == std::string_view::npos) {
        // A scale of 1 is written "1" and becomes "1.0"; 0.25 already has its point.
        result += ".0";
    }
    return result;
}

Image LayerCache::layer(const ElementLayout& element, double scale) {
    return layer(element.contentKey, scale,
                 [&element, scale] { return LayerRenderer::render(element, scale); });
}

Image LayerCache::layer(const ElementLayout& element, double scale,
                        const LayerRenderer::PixelWindow& window) {
    // A window over the whole layer shares the whole layer's entry instead of painting and storing
    // the same pixels twice.
    if (window == LayerRenderer::layerPixels(element, scale)) {
        return layer(element, scale);
    }
    // The part's pixels follow the content key, so the key names them.
    const std::string partKey = element.contentKey + "|part " + std::to_string(window.x) + "," +
                                std::to_string(window.y) + "," + std::to_string(window.width) +
                                "," + std::to_string(window.height);
    return layer(partKey, scale, [&element, scale, &window] {
        return LayerRenderer::render(element, scale, window);
    });
}

}  // namespace kelto
