#include "KeltoKit/Render/Compose/LayerCache.hpp"

#include <oneapi/tbb/task_arena.h>

#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <utility>

#include "KeltoKit/Render/Paint/LayerRenderer.hpp"

namespace kelto {

// The claim of one thread on painting one key. However the painting ends,
// stored or thrown, the key stops being drawn and every waiter wakes, so no
// waiter sleeps on a painting that is over.
class LayerCache::PaintingMark {
public:
    PaintingMark(LayerCache& cache, std::string key) noexcept
        : cache_(cache), key_(std::move(key)) {}
    PaintingMark(const PaintingMark&) = delete;
    PaintingMark& operator=(const PaintingMark&) = delete;

    ~PaintingMark() {
        if (released_) {
            return;
        }
        {
            const std::lock_guard lock(cache_.mutex_);
            cache_.drawing_.erase(key_);
        }
        cache_.painted_.notify_all();
    }

    void store(const Image& image) {
        {
            const std::lock_guard lock(cache_.mutex_);
            cache_.layers_.setValue(image, key_, image.byteCost());
            cache_.drawing_.erase(key_);
            released_ = true;
        }
        cache_.painted_.notify_all();
    }

private:
    LayerCache& cache_;
    std::string key_;
    bool released_ = false;
};

LayerCache::LayerCache(std::int64_t byteLimit)
    : layers_(std::numeric_limits<std::int64_t>::max(), byteLimit) {}

Image LayerCache::layer(std::string_view contentKey, double scale,
                        const std::function<Image()>& paint) {
    std::string layerKey = key(contentKey, scale);
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (std::optional<Image> cached = layers_.value(layerKey)) {
                return *std::move(cached);
            }
            if (!drawing_.contains(layerKey)) {
                break;
            }
            painted_.wait(lock);
        }
        drawing_.insert(layerKey);
    }
    PaintingMark mark(*this, std::move(layerKey));
    const Image image = tbb::this_task_arena::isolate([&] { return paint(); });
    mark.store(image);
    return image;
}

std::string LayerCache::key(std::string_view contentKey, double scale) {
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
