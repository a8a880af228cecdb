/*
 * Renders screen masks from PDFs and measures their corner radius by trial. fitCornerRadius runs
 * bestRadius twice, first over whole-pixel radii on a reduced mask, then over half-pixel steps at
 * full size. Each run gets its mask from renderMask, which asks the shared MaskCache before
 * drawing. The cache is the only state kept between calls, and its methods take the mutex
 * themselves, so none may call another while holding it.
 */
#include "KeltoKit/Devices/ScreenShape.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/SVG/VectorImage.hpp"

namespace kelto {

MaskCache& MaskCache::shared() {
    // Never destroyed: the end of a burst may reach it as the program ends.
    static MaskCache* const cache = [] {
        MaskCache* const made = std::make_unique<MaskCache>().release();
        // Registered once, inside the static's initialiser. The callback keeps a raw pointer,
        // which stays valid because the cache is deliberately leaked.
        WorkBurst::atEnd([made] { made->rest(); });
        return made;
    }();
    return *cache;
}

std::optional<Image> MaskCache::find(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto found = masks_.find(key);
    if (found == masks_.end()) {
        return std::nullopt;
    }
    // Returned by value, since another thread may clear the map as soon as the lock is released.
    return found->second;
}

void MaskCache::store(const std::string& key, const Image& mask) {
    std::lock_guard lock(mutex_);
    if (const auto found = masks_.find(key); found != masks_.end()) {
        // The replaced mask's cost is taken off first; otherwise storing a key twice would count
        // it twice.
        bytes_ -= found->second.byteCost();
    }
    masks_.insert_or_assign(key, mask);
    bytes_ += mask.byteCost();
    // The mask just stored is dropped with the rest: a 33rd distinct key leaves the cache empty.
    // Callers must therefore keep their own image and not expect to find it again.
    if (masks_.size() > capacity || bytes_ > budget.now()) {
        masks_.clear();
        bytes_ = 0;
    }
}

void MaskCache::rest() {
    std::lock_guard lock(mutex_);
    // With 20 MiB held the cache is emptied, with 10 MiB it is left alone.
    if (bytes_ > budget.atRest) {
        masks_.clear();
        bytes_ = 0;
    }
}

std::size_t MaskCache::count() const {
    std::lock_guard lock(mutex_);
    return masks_.size();
}

namespace ScreenShape {
namespace {

bool isRasterSide(int side) {
    return side >= 1 && side <= VectorImage::maximumRasterSide;
}

std::optional<Image> render(const std::filesystem::path& path, int width, int height) {
    const std::optional<VectorImage> document = VectorImage::load(path);
    if (!document || document->kind() != VectorImage::Kind::pdf) {
        return std::nullopt;
    }
    // Drawn straight into coverage: the page's alpha is the mask.
    Canvas canvas(width, height, CanvasKind::alphaOnly);
    document->draw(canvas, Rect(0, 0, width, height));
    return std::move(canvas).finish();
}

// The n × n bytes of a patch, row by row.
std::vector<std::uint8_t> bytesOf(const Image& patch) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(patch.width()) *
                  static_cast<std::size_t>(patch.height()));
    for (int y = 0; y < patch.height(); ++y) {
        const std::uint8_t* row = patch.row(y);
        bytes.insert(bytes.end(), row, row + patch.width());
    }
    return bytes;
}

}  // namespace

int patchSide(int width, int height) {
    // A 360 × 780 screen gives 115, truncated from 115.2; the floor of 8 applies to very small
    // screens.
    return std::max(8, static_cast<int>(std::min(width, height) * 0.32));
}

Size reducedSize(int width, int height) {
    // Taken literally: 360 / 1206 × 1206 is a hair under 360 and truncates to 359.
    const double reduction = std::min(360.0 / width, 1.0);
    return Size{std::trunc(reduction * width), std::trunc(reduction * height)};
}

std::vector<double> coarseCandidates(int reducedWidth, int reducedHeight) {
    // A reduced size of 359 × 782 gives a limit of about 75.08, hence the candidates 1 to 75. A
    // shorter side of 4 or less gives none, and bestRadius then has no answer.
    const double limit = std::min(reducedWidth, reducedHeight) * 0.32 / 1.53;
    std::vector<double> candidates;
    for (int step = 0; 1.0 + step <= limit; ++step) {
        candidates.push_back(1.0 + step);
    }
    return candidates;
}

std::optional<Image> renderMask(const std::filesystem::path& path, int width, int height) {
    if (!isRasterSide(width) || !isRasterSide(height)) {
        return std::nullopt;
    }
    const std::string key =
        path.string() + "|" + std::to_string(width) + "x" + std::to_string(height);
    // No lock is held between this lookup and the store below, so two threads may render the same
    // mask; the later store simply replaces the earlier one.
    if (std::optional<Image> cached = MaskCache::shared().find(key)) {
        return cached;
    }
    std::optional<Image> mask = render(path, width, height);
    // A failed render is not remembered, so the next call tries the file again.
    if (mask) {
        MaskCache::shared().store(key, *mask);
    }
    return mask;
}

std::optional<double> bestRadius(const std::filesystem::path& path, int width, int height,
                                 const std::vector<double>& candidates, bool mirrored) {
    const std::optional<Image> mask = renderMask(path, width, height);
    if (!mask) {
        return std::nullopt;
    }
    const int side = patchSide(width, height);
    const Rect whole(0, 0, width, height);

    // The y-up patch shows the mask's bottom rows and left columns.
    Canvas reference(side, side, CanvasKind::alphaOnly);
    if (mirrored) {
        // Together these map x to width - x, bringing the mask's right edge to the patch's left.
        // The candidates below can then be drawn unmirrored in both cases.
        reference.translate(width, 0);
        reference.scale(-1, 1);
    }
    reference.drawImage(*mask, whole);
    const std::vector<std::uint8_t> expected = bytesOf(std::move(reference).finish());

    std::optional<double> best;
    std::size_t fewest = 0;
    for (double radius : candidates) {
        Canvas candidate(side, side, CanvasKind::alphaOnly);
        // The rectangle has the full screen size, but the small canvas keeps only its corner,
        // matching the reference patch.
        candidate.fill(ScreenShape::continuousRect(whole, std::max(radius, 0.0)),
                       Color{1, 1, 1, 1});
        const std::vector<std::uint8_t> drawn = bytesOf(std::move(candidate).finish());
        std::size_t differing = 0;
        for (std::size_t index = 0; index < drawn.size(); ++index) {
            // Only the top bit counts, so pixels differ when their coverage lies on opposite sides
            // of 128: 127 against 128 does, 128 against 255 does not.
            differing += ((drawn[index] ^ expected[index]) & 0x80) != 0 ? 1 : 0;
        }
        // The strict comparison keeps the earlier candidate on a tie, which is the smaller radius
        // only if the list ascends.
        if (!best || differing < fewest) {
            best = radius;
            fewest = differing;
        }
    }
    return best;
}

std::optional<double> fitCornerRadius(const std::filesystem::path& path, int width, int height,
                                      bool mirrored) {
    // Checked before the division by width below, which a zero would break.
    if (!isRasterSide(width) || !isRasterSide(height)) {
        return std::nullopt;
    }
    const double reduction = std::min(360.0 / width, 1.0);
    const Size reduced = reducedSize(width, height);
    const int reducedWidth = static_cast<int>(reduced.width);
    const int reducedHeight = static_cast<int>(reduced.height);
    // For extreme proportions a reduced side can truncate to 0; renderMask refuses that size and
    // the fit is absent.
    const std::optional<double> rough = bestRadius(
        path, reducedWidth, reducedHeight, coarseCandidates(reducedWidth, reducedHeight), mirrored);
    if (!rough) {
        return std::nullopt;
    }
    // The window is 1.5 reduced pixels either way, scaled back up. At width 1206 a rough radius of
    // 55 becomes 184.25, searched from 179.225 to 189.275 in 21 half-pixel steps.
    const double start = std::max(*rough / reduction - 1.5 / reduction, 0.0);
    const double end = *rough / reduction + 1.5 / reduction;
    std::vector<double> fine;
    for (int step = 0; start + step * 0.5 <= end; ++step) {
        fine.push_back(start + step * 0.5);
    }
    return bestRadius(path, width, height, fine, mirrored);
}

}  // namespace ScreenShape
}  // namespace kelto
