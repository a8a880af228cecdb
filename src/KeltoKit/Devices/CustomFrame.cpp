/*
 * Turns a picture of a device body into a frame by finding the transparent screen cut out of it.
 * Loading first looks for a frame cached under the file's version and platform; on a miss it
 * fetches the image, measures the cut-out and builds a frame whose overlay records where the
 * screen sits in the picture. Measuring throws for a picture that does not fit, and nothing is
 * cached then, so the next load tries again. The cache is shared by the process and locked only
 * for each lookup or store, so two threads may measure the same new file, and the last store
 * stays.
 */
#include "KeltoKit/Devices/CustomFrame.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "KeltoKit/Cache/ImageCache.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

namespace kelto::CustomFrame {
namespace {

constexpr int minimumSide = 21;
// The lowest alpha that counts as device body: a pixel at 127 still belongs to the cut-out, one at
// 128 does not.
constexpr std::uint8_t opaqueAlpha = 128;
// The inset of a circular corner along its diagonal, per unit of radius: 1 − 1/√2.
constexpr double diagonalInsetPerRadius = 0.29289321881345254;

// Frames by file version and platform. Never emptied: a new version of a
// file gets a new key and the old entry stays.
class Cache {
public:
    static Cache& shared() {
        static Cache cache;
        return cache;
    }

    std::optional<DeviceFrame> frame(const std::string& key) {
        const std::scoped_lock guard(lock_);
        const auto found = frames_.find(key);
        if (found == frames_.end()) {
            return std::nullopt;
        }
        // Returns a copy, so the caller never holds a reference into the map once the lock is
        // released.
        return found->second;
    }

    void store(const std::string& key, DeviceFrame frame) {
        const std::scoped_lock guard(lock_);
        frames_.insert_or_assign(key, std::move(frame));
    }

private:
    std::map<std::string, DeviceFrame> frames_;
    std::mutex lock_;
};

// The file's stamp, not only its modification time, tells versions apart: a
// file replaced within the time's granularity still gets a new key.
std::string cacheKey(const std::filesystem::path& path, Platform platform) {
    const std::optional<FileStamp> stamp = Images::fileStamp(path);
    return path.string() + "|" + (stamp ? stamp->text() : std::string("unknown")) + "|" +
           (platform == Platform::android ? "android" : "ios");
}

DeviceFrame makeFrame(const std::filesystem::path& path, const std::string& id, Platform platform,
                      const Image& image, const Measurement& measurement) {
    // The rectangle was built from whole pixel counts, so the casts lose nothing.
    const int width = static_cast<int>(measurement.screen.width());
    const int height = static_cast<int>(measurement.screen.height());
    // Kept as doubles so that the ratio below is not an integer division. A 1206 × 2622 screen
    // gives 0.46 and is a phone; 2064 × 2752 gives 0.75 and is a tablet.
    const double shorter = std::min(width, height);
    const double longer = std::max(width, height);

    DeviceFrame frame;
    frame.id = id;
    frame.name = path.stem().string();
    frame.platform = platform;
    frame.family = shorter / longer > 0.6 ? DeviceFamily::tablet : DeviceFamily::phone;
    frame.screenWidth = width;
    frame.screenHeight = height;
    frame.scale = 1;
    frame.screenCornerRadius = measurement.cornerRadius;
    frame.spec.defaultFinish = "black";
    frame.source = DeviceFrame::Source::custom;
    frame.overlay = DeviceFrame::Overlay{
        .path = path.string(),
        .imageWidth = image.width(),
        .imageHeight = image.height(),
        .screenX = static_cast<int>(measurement.screen.minX()),
        .screenY = static_cast<int>(measurement.screen.minY()),
    };
    return frame;
}

}  // namespace

// Flood-fills the transparent area from the centre pixel, takes the bounding box of the filled
// pixels as the screen, and estimates the corner radius from the box's top-left corner.
Measurement measure(const Image& image) {
    const int width = image.width();
    const int height = image.height();
    if (width < minimumSide || height < minimumSide) {
        throw KeltoError::invalid("The frame image is too small.");
    }
    // Images are at most 2^28 pixels, so every index fits 32 bits.
    const auto index = [width](int column, int row) {
        return static_cast<std::uint32_t>(row) * static_cast<std::uint32_t>(width) +
               static_cast<std::uint32_t>(column);
    };
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<bool> transparent(count);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            transparent[index(column, row)] = image.pixel(column, row).a < opaqueAlpha;
        }
    }

    const int centreColumn = width / 2;
    const int centreRow = height / 2;
    if (!transparent[index(centreColumn, centreRow)]) {
        throw KeltoError::invalid(
            "The frame image needs a transparent screen: the pixel at its center is opaque. "
            "Export the PNG with the screen cut out.");
    }

    std::vector<bool> filled(count);
    // An explicit stack instead of recursion, since a screen of millions of pixels would exhaust
    // the call stack.
    std::vector<std::uint32_t> stack{index(centreColumn, centreRow)};
    filled[stack.back()] = true;
    int minColumn = centreColumn;
    int maxColumn = centreColumn;
    int minRow = centreRow;
    int maxRow = centreRow;
    const auto visit = [&](int column, int row) {
        const std::uint32_t at = index(column, row);
        if (!filled[at] && transparent[at]) {
            // Marked when pushed, not when popped, so a pixel enters the stack at most once and
            // the stack cannot outgrow the image.
            filled[at] = true;
            stack.push_back(at);
        }
    };
    while (!stack.empty()) {
        const std::uint32_t at = stack.back();
        stack.pop_back();
        const int column = static_cast<int>(at % static_cast<std::uint32_t>(width));
        const int row = static_cast<int>(at / static_cast<std::uint32_t>(width));
        minColumn = std::min(minColumn, column);
        maxColumn = std::max(maxColumn, column);
        minRow = std::min(minRow, row);
        maxRow = std::max(maxRow, row);
        // Has to run before the neighbours are visited. Past this point all four lie inside the
        // image, which is why visit() checks no bounds.
        if (column == 0 || row == 0 || column == width - 1 || row == height - 1) {
            throw KeltoError::invalid(
                "The frame's transparent screen reaches the image edge. The device body must "
                "surround the screen.");
        }
        visit(column - 1, row);
        visit(column + 1, row);
        visit(column, row - 1);
        visit(column, row + 1);
    }

    const int screenWidth = maxColumn - minColumn + 1;
    const int screenHeight = maxRow - minRow + 1;
    // Each side must exceed a quarter of the image, rounded down: in an image 1000 pixels wide, a
    // cut-out of 250 is refused and one of 251 accepted.
    if (screenWidth <= width / 4 || screenHeight <= height / 4) {
        throw KeltoError::invalid(
            "The transparent area at the frame's center is too small to be the screen.");
    }

    // A rounded corner leaves its cut-out's diagonal opaque for a length in
    // proportion to its radius.
    const int shorter = std::min(screenWidth, screenHeight);
    double cornerRadius = 0;
    if (shorter >= 2) {
        // Walks diagonally inward to the first filled pixel. A square corner is hit at step 0 and
        // gives radius 0; an inset of 29 pixels gives 29 / 0.2929, about 99. Only this corner is
        // measured, and its radius stands for all four.
        int inset = shorter / 2;
        for (int step = 0; step < shorter / 2; ++step) {
            // Asks for filled, not merely transparent, pixels, so a transparent speck in the body
            // that is not connected to the screen cannot end the walk early.
            if (filled[index(minColumn + step, minRow + step)]) {
                inset = step;
                break;
            }
        }
        cornerRadius = inset / diagonalInsetPerRadius;
    }
    return Measurement{
        .screen = Rect(minColumn, minRow, screenWidth, screenHeight),
        .cornerRadius = cornerRadius,
    };
}

DeviceFrame load(const std::filesystem::path& path, const std::string& id, Platform platform) {
    const std::string key = cacheKey(path, platform);
    if (std::optional<DeviceFrame> known = Cache::shared().frame(key)) {
        return *std::move(known);
    }
    const Image image = ImageCache::shared().image(path);
    DeviceFrame frame = makeFrame(path, id, platform, image, measure(image));
    // Reached only when measuring succeeded. The cache takes its own copy, and the caller gets the
    // other.
    Cache::shared().store(key, frame);
    return frame;
}

}  // namespace kelto::CustomFrame
