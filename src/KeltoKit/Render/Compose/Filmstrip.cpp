#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KeltoKit/Model/MotionTiming.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Render/Compose/MotionRenderer.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutEngine.hpp"
#include "KeltoKit/Render/Paint/CreativeGuides.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"

namespace kelto::MotionRenderer {
namespace {

constexpr std::int64_t margin = 24;      // around the grid and between tiles
constexpr std::int64_t labelBand = 54;   // below each tile, for its label
constexpr double labelGap = 10;          // from a tile's bottom edge to its label
constexpr double labelSlack = 30;        // room left below a label's lines
constexpr Color ground{0.93, 0.94, 0.95, 1};
constexpr std::int64_t largestValue = std::numeric_limits<std::int64_t>::max();

// a × b + c, held to the largest 64-bit value: a size that large is only
// ever refused, so where it stops does not matter.
std::int64_t heldSum(std::int64_t a, std::int64_t b, std::int64_t c) {
    std::int64_t product = 0;
    std::int64_t sum = 0;
    if (__builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(product, c, &sum)) {
        return largestValue;
    }
    return sum;
}

struct Grid {
    std::int64_t columns = 1;
    std::int64_t rows = 1;
    std::int64_t tileWidth = 0;
    std::int64_t tileHeight = 0;
    std::int64_t height = 0;

    // The top edge of the tile in `row`, measured from the strip's top.
    std::int64_t tileTop(std::int64_t row) const {
        return margin + row * (tileHeight + labelBand + margin);
    }
    std::int64_t tileLeft(std::int64_t column) const {
        return margin + column * (tileWidth + margin);
    }
};

KeltoError noRoom(std::int64_t width, std::int64_t frames) {
    return KeltoError::invalid("A filmstrip " + std::to_string(width) + " px wide has no room for " +
                               std::to_string(frames) + " frames.");
}

// The columns follow the count asked for, before it is held to 1 or more.
Grid gridFor(std::int64_t count, std::int64_t frames, std::int64_t width, const StoreTarget& canvas) {
    Grid grid;
    grid.columns = count <= 4 ? frames : count <= 6 ? 3 : 4;
    grid.rows = (frames + grid.columns - 1) / grid.columns;
    const std::int64_t gutters = (grid.columns + 1) * margin;
    // Compared before subtracting, so that no width can overflow.
    if (width < gutters + grid.columns) {
        throw noRoom(width, frames);
    }
    grid.tileWidth = (width - gutters) / grid.columns;
    const double aspect = static_cast<double>(canvas.width) / canvas.height;
    const double tileHeight = std::trunc(static_cast<double>(grid.tileWidth) / aspect);
    if (!(tileHeight >= 1)) {
        throw noRoom(width, frames);
    }
    // 2^63 is exactly representable; anything at or above it is held.
    grid.tileHeight = tileHeight < 0x1p63 ? static_cast<std::int64_t>(tileHeight) : largestValue;
    grid.height = heldSum(grid.rows, heldSum(grid.tileHeight, 1, labelBand),
                          heldSum(grid.rows + 1, margin, 0));
    return grid;
}

// The strip's context, refused with the canvas's own words when it is
// larger than any canvas can be.
Canvas stripCanvas(std::int64_t width, std::int64_t height) {
    if (width > largestCanvasSide || height > largestCanvasSide) {
        throw KeltoError::io("Could not allocate a " + std::to_string(width) + "\u00d7" +
                             std::to_string(height) + " canvas.");
    }
    return Images::opaqueContext(static_cast<int>(width), static_cast<int>(height));
}

TextLayout::Style labelStyle() {
    TextLayout::Style style;
    style.size = 30;
    style.weight = FontWeight::semibold;
    style.color = RGBColor{0.08, 0.09, 0.11, 1};
    style.emphasis = RGBColor{0.78, 0.13, 0.42, 1};
    style.alignment = TextAlignment::left;
    style.lineHeight = 1.1;
    return style;
}

// Draws the label with its lines stacked down from `top` (y up).
void drawLabel(const Typesetter& typesetter, const std::string& text, Canvas& canvas, double left,
               double top, double width) {
    const TextLayout::Style style = labelStyle();
    const AttributedText attributed = TextLayout::attributed(typesetter, text, style);
    const TextFrame frame = typesetter.layout(attributed, width);
    const double height = std::ceil(frame.height());
    const Rect rect(left, top - height - labelSlack, width, height + labelSlack);
    for (std::size_t index = 0; index < frame.lines.size(); ++index) {
        typesetter.drawLine(canvas, frame, index, TextLayout::lineOrigin(frame.lines[index], rect),
                            0);
    }
}

// Frames that meet the same problem report it once; safe-area findings
// carry their frame's time and so stay apart.
std::vector<Issue> withoutRepeats(std::vector<Issue> issues) {
    std::set<std::string> seen;
    std::vector<Issue> kept;
    for (Issue& issue : issues) {
        if (seen.insert(issue.code + issue.message).second) {
            kept.push_back(std::move(issue));
        }
    }
    return kept;
}

}  // namespace

Filmstrip filmstrip(const SlideRenderer& renderer, const Project& project,
                    const std::filesystem::path& root, const Creative& creative,
                    const std::string& locale, std::int64_t count, std::int64_t width, bool guides,
                    const std::function<void(double time, std::int64_t done)>& frameDone) {
    const std::optional<StoreTarget> canvas = StoreTarget::canvas(creative.canvas);
    if (!canvas) {
        throw KeltoError::invalid("Unknown canvas " + creative.canvas + ".");
    }
    const Motion motion = creative.motion.value_or(Motion{});
    const std::int64_t frames = std::clamp<std::int64_t>(count, 1, Filmstrip::frameLimit);
    const double loop = resolvedDuration(motion);
    const Grid grid = gridFor(count, frames, width, *canvas);

    Canvas strip = stripCanvas(width, grid.height);
    strip.fill(Rect(0, 0, static_cast<double>(width), static_cast<double>(grid.height)), ground);

    LayerCache layers(LayerCache::exportByteLimit);
    const SlideLayoutEngine engine(renderer.catalog());
    const double scale = static_cast<double>(grid.tileWidth) / canvas->width;
    const bool marksPoster = posterTime(motion) == 0;
    std::vector<double> times;
    std::vector<Issue> issues;
    for (std::int64_t index = 0; index < frames; ++index) {
        const double time = loop * static_cast<double>(index) / static_cast<double>(frames);
        CreativeFrame frame =
            MotionRenderer::frame(renderer, project, root, creative, locale, time, scale, &layers);
        const Image tile = guides ? CreativeGuides::overlay(frame.image, *canvas) : frame.image;
        std::ranges::move(frame.composed.issues, std::back_inserter(issues));

        const double left = static_cast<double>(grid.tileLeft(index % grid.columns));
        const double tileBottom =
            static_cast<double>(grid.height - grid.tileTop(index / grid.columns) - grid.tileHeight);
        strip.drawImage(tile, Rect(left, tileBottom, static_cast<double>(grid.tileWidth),
                                   static_cast<double>(grid.tileHeight)));
        const std::string label =
            fixed(time, 2) + " s" + (index == 0 && marksPoster ? "  \u00b7 poster" : "");
        drawLabel(engine.typesetter(), label, strip, left, tileBottom - labelGap,
                  static_cast<double>(grid.tileWidth));
        times.push_back(time);
        if (frameDone) {
            frameDone(time, index + 1);
        }
    }
    return Filmstrip{.image = std::move(strip).finish(),
                     .times = std::move(times),
                     .issues = withoutRepeats(std::move(issues))};
}

}  // namespace kelto::MotionRenderer
