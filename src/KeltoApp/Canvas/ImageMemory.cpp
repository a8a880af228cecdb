#include "KeltoApp/Canvas/ImageMemory.hpp"

namespace kelto::app {

ImageMemory& ImageMemory::shared() {
    static ImageMemory memory;
    return memory;
}

ImageMemory::ImageMemory(std::int64_t countLimit, std::int64_t costLimit)
    : best_(countLimit, costLimit) {}

std::string ImageMemory::memoryKey(const RenderKey& key) {
    std::string joined = key.fingerprint;
    for (const std::string* part : {&key.slideID, &key.target, &key.locale}) {
        joined += '|';
        joined += *part;
    }
    return joined;
}

std::int64_t ImageMemory::byteCost(const QImage& image) {
    return static_cast<std::int64_t>(image.bytesPerLine()) * image.height();
}

std::optional<QImage> ImageMemory::best(const RenderKey& key) {
    const std::optional<Remembered> found = best_.value(memoryKey(key));
    return found ? std::optional(found->image) : std::nullopt;
}

void ImageMemory::remember(const QImage& image, const RenderKey& key) {
    if (image.isNull()) {
        return;
    }
    const std::string memorized = memoryKey(key);
    const std::optional<Remembered> found = best_.value(memorized);
    if (found && key.scale <= found->scale) {
        return;
    }
    best_.setValue(Remembered{key.scale, image}, memorized, byteCost(image));
}

}  // namespace kelto::app
