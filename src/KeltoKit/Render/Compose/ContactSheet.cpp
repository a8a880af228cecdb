/*
 * Draws the slides of a project as one row of equal tiles in a single image. Geometry::of settles
 * the sizes first, in arithmetic that saturates instead of wrapping, so that render can refuse a
 * bad size before any costly work. Worker threads then lay out, composite and downscale the
 * slides, each storing its result in the slot of its slide's index under one lock. Once that loop
 * has returned, the calling thread alone paints the ground and the tiles, so the order in which
 * workers finish has no effect on the sheet.
 */
#include "KeltoKit/Render/Compose/ContactSheet.hpp"

#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Process/ParallelLoop.hpp"
#include "KeltoKit/Platform/Drawing/Path.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutEngine.hpp"

namespace kelto::ContactSheet {
namespace {

constexpr Color ground{0xD3 / 255.0, 0xD8 / 255.0, 0xE0 / 255.0, 1};
constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
constexpr double cornerFraction = 0.05;

// A wrapped sum could land inside the canvas range and pass fitsCanvas; the largest value cannot,
// and it stays at the largest through the further sums and products of a positive gap and slide
// count.
std::int64_t heldSum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? largest : sum;
}

std::int64_t heldProduct(std::int64_t a, std::int64_t b) {
    std::int64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? largest : product;
}

// Rounded half away from zero; a width too large for 64 bits (or no number,
// from a target without height) is held at the largest, to be refused.
std::int64_t roundedWidth(double width) {
    const double rounded = std::round(width);
    if (!(std::abs(rounded) < 0x1p62)) {
        return largest;
    }
    return static_cast<std::int64_t>(rounded);
}

bool fitsCanvas(std::int64_t side) {
    return side >= 1 && side <= largestCanvasSide;
}

struct Tile {
    std::optional<Image> image;
    RenderReport report;
};

}  // namespace

Geometry Geometry::of(const StoreTarget& target, std::int64_t slideCount, std::int64_t tileHeight) {
    Geometry geometry;
    geometry.tileHeight = tileHeight;
    // A 1290 × 2796 target with tiles 600 high gives 276.8, so 277 wide; the gap is 20, three
    // slides make a sheet of 20 + 3 × 297 = 911 by 640, and tile 1 starts at 20 + 297 = 317.
    geometry.tileWidth = roundedWidth(static_cast<double>(target.width) / target.height *
                                      static_cast<double>(tileHeight));
    // Whole division: tiles less than 30 high get no gap and touch.
    geometry.gap = tileHeight / 30;
    geometry.width =
        heldSum(geometry.gap, heldProduct(slideCount, heldSum(geometry.tileWidth, geometry.gap)));
    geometry.height = heldSum(tileHeight, heldProduct(2, geometry.gap));
    return geometry;
}

Rect Geometry::tile(std::int64_t index) const {
    // The margins above and below are equal, so on the y-up sheet the tile
    // sits one gap above the bottom edge as it sits one gap below the top.
    const std::int64_t left = gap + index * (tileWidth + gap);
    return Rect(static_cast<double>(left), static_cast<double>(gap), static_cast<double>(tileWidth),
                static_cast<double>(tileHeight));
}

double Geometry::cornerRadius() const {
    return static_cast<double>(tileWidth) * cornerFraction;
}

Sheet render(const Project& project, const std::filesystem::path& root, const StoreTarget& target,
             const std::string& locale, const SlideRenderer& renderer, int tileHeight,
             const std::function<void(const Slide& slide, std::size_t done)>& tileDone) {
    if (project.slides.empty()) {
        throw KeltoError::invalid("The project has no slides.");
    }
    const Geometry geometry =
        Geometry::of(target, static_cast<std::int64_t>(project.slides.size()), tileHeight);
    if (!fitsCanvas(geometry.width) || !fitsCanvas(geometry.height)) {
        throw KeltoError::io("Could not allocate a " + std::to_string(geometry.width) + "\u00d7" +
                             std::to_string(geometry.height) + " canvas.");
    }
    // The casts to int lose nothing, as both sides have just been held to the canvas limit.
    Canvas sheet =
        Images::opaqueContext(static_cast<int>(geometry.width), static_cast<int>(geometry.height));

    const SlideLayoutEngine engine(renderer.catalog());
    // Sized before the loop, so that workers fill existing slots and the vector never reallocates
    // under them.
    std::vector<Tile> tiles(project.slides.size());
    std::mutex lock;
    std::size_t done = 0;  // guarded by lock
    forEachInParallel(tiles.size(), [&](std::size_t index) {
        const ComposedSlide composed =
            engine.layout(project, root, project.slides[index], target, locale);
        const Image full = renderer.composite(composed, composed.focusIndex(), 1.0);
        RenderReport report = SlideRenderer::report(composed, full);
        Image small = Images::downscale(full, tileHeight);
        // Taken only after the slow work, so rendering stays parallel. It is held through
        // tileDone, which keeps the calls apart and their counts rising by one, but a slow
        // callback holds up the other workers.
        const std::lock_guard guard(lock);
        tiles[index] = Tile{std::move(small), std::move(report)};
        if (tileDone) {
            tileDone(project.slides[index], ++done);
        }
    });

    sheet.fill(
        Rect(0, 0, static_cast<double>(geometry.width), static_cast<double>(geometry.height)),
        ground);
    std::vector<RenderReport> reports;
    for (std::size_t index = 0; index < tiles.size(); ++index) {
        if (!tiles[index].image) {
            continue;
        }
        // The place comes from the slide's index, so a skipped slot would leave its space empty
        // rather than shift the later tiles.
        const Rect rect = geometry.tile(static_cast<std::int64_t>(index));
        // Must come before the clip: it ends with each pass and takes the clip with it, which
        // would otherwise cut off the tiles that follow.
        const SavedCanvasState saved(sheet);
        sheet.clip(Path::roundedRect(rect, geometry.cornerRadius(), geometry.cornerRadius()));
        sheet.drawImage(*tiles[index].image, rect);
        reports.push_back(std::move(tiles[index].report));
    }
    return Sheet{std::move(sheet).finish(), std::move(reports)};
}

}  // namespace kelto::ContactSheet
