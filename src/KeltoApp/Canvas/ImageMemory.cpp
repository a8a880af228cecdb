/*
 * Keeps slide pictures in a least recently used cache and, beside it, a list for each place
 * (slide, target and locale) of the fingerprints last used there. A hit and a newly stored picture
 * both go through use, which renews the fingerprint's standing and drops from both structures what
 * exceeds the limits. The two may differ: a fingerprint can stay listed after the cache has
 * evicted its picture.
 */
#include "KeltoApp/Canvas/ImageMemory.hpp"

#include <algorithm>

namespace kelto::app {

namespace {

std::string placeKey(const RenderKey& key) {
    return key.slideID + '|' + key.target + '|' + key.locale;
}

// Both memoryKey and forget build cache keys here; if their forms differed, forget would miss its
// entry.
std::string joined(const std::string& fingerprint, const std::string& place) {
    return fingerprint + '|' + place;
}

}  // namespace

ImageMemory& ImageMemory::shared() {
    static ImageMemory memory;
    return memory;
}

// At least one content is kept for each place: with 0, use would forget the picture just stored.
ImageMemory::ImageMemory(std::int64_t countLimit, std::int64_t costLimit,
                         std::size_t contentsPerPlace)
    : best_(countLimit, costLimit), contentsPerPlace_(std::max<std::size_t>(contentsPerPlace, 1)) {}

std::string ImageMemory::memoryKey(const RenderKey& key) {
    return joined(key.fingerprint, placeKey(key));
}

std::int64_t ImageMemory::byteCost(const QImage& image) {
    // Widened before the multiplication, so that the product is not computed in int.
    return static_cast<std::int64_t>(image.bytesPerLine()) * image.height();
}

std::optional<QImage> ImageMemory::best(const RenderKey& key) {
    const std::optional<Remembered> found = best_.value(memoryKey(key));
    if (!found) {
        return std::nullopt;
    }
    use(key);
    return found->image;
}

void ImageMemory::remember(const QImage& image, const RenderKey& key) {
    if (image.isNull()) {
        return;
    }
    const std::string memorized = memoryKey(key);
    const std::optional<Remembered> found = best_.value(memorized);
    // Returning here does not count as a use of the place.
    if (found && key.scale <= found->scale) {
        return;
    }
    best_.setValue(Remembered{key.scale, image}, memorized, byteCost(image));
    use(key);
}

void ImageMemory::use(const RenderKey& key) {
    const std::string place = placeKey(key);
    Place& entry = places_[place];
    entry.used = ++clock_;
    std::vector<std::string>& fingerprints = entry.fingerprints;
    // Moved to the end, not listed twice. With a limit of three, using a in a, b, c gives b, c, a,
    // and a new d then drops b.
    std::erase(fingerprints, key.fingerprint);
    fingerprints.push_back(key.fingerprint);
    while (fingerprints.size() > contentsPerPlace_) {
        forget(place, fingerprints.front());
        fingerprints.erase(fingerprints.begin());
    }
    // A place whose pictures the budget evicted stays listed until here: the
    // least recently used place goes once there are more places than the
    // memory holds pictures, so that slides renamed or deleted over a long
    // session leave no trace.
    if (places_.size() > static_cast<std::size_t>(best_.countLimit())) {
        // A call adds at most one place, so removing one restores the bound.
        const auto oldest = std::min_element(
            places_.begin(), places_.end(),
            [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
        for (const std::string& fingerprint : oldest->second.fingerprints) {
            forget(oldest->first, fingerprint);
        }
        places_.erase(oldest);
    }
}

void ImageMemory::forget(const std::string& place, const std::string& fingerprint) {
    best_.removeValue(joined(fingerprint, place));
}

}  // namespace kelto::app
