/*
 * Writes what decides a background's pixels into a text key and looks the image up by it, handing
 * the cache a callback that paints the board when it is needed. Slides with a picture fill are
 * turned away before a key is built. The process-wide instance is also tied to the end of heavy
 * work, when it shrinks to its budget at rest.
 */
#include "KeltoKit/Render/Compose/BackgroundCache.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <type_traits>
#include <variant>

#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Render/Paint/LayerRenderer.hpp"

namespace kelto {
namespace {

bool isPicture(const Fill& fill) {
    return std::holds_alternative<ImageFill>(fill.value);
}

// Numbers in the shortest text that reads back to the same double, so that
// two fills share a key only when they are exactly the same.
void appendNumber(std::string& key, double value) {
    // The shortest text of a double takes at most 24 characters, as in "-2.2250738585072014e-308",
    // so the conversion cannot run out of room and its error code needs no check.
    std::array<char, 32> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    key.append(digits.data(), written.ptr);
    // The space keeps neighbours apart: 1 and 23 give "1 23 ", 12 and 3 give "12 3 ".
    key += ' ';
}

void appendColours(std::string& key, const std::vector<RGBColor>& colours) {
    for (const RGBColor& colour : colours) {
        for (const double component : {colour.r, colour.g, colour.b, colour.a}) {
            appendNumber(key, component);
        }
    }
}

// The leading kind and the closing bar keep a colour list of any length from running into the next
// fill. A picture adds nothing but the bar, so different pictures would share a key: callers must
// rule them out first.
void appendFill(std::string& key, const Fill& fill) {
    std::visit(
        [&key](const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, Fill::Solid>) {
                key += "solid ";
                appendColours(key, {value.color});
            } else if constexpr (std::is_same_v<Value, Fill::Linear>) {
                key += "linear ";
                appendNumber(key, value.angle);
                appendColours(key, value.colors);
            } else if constexpr (std::is_same_v<Value, Fill::Radial>) {
                key += "radial ";
                for (const double number : {value.x, value.y, value.radius}) {
                    appendNumber(key, number);
                }
                appendColours(key, value.colors);
            }
        },
        fill.value);
    key += "| ";
}

std::string keyOf(const ComposedSlide& slide, int slice, double s, int width, int height) {
    std::string key;
    // The word tells a slide with one red spanning fill from a slide with one red slice fill.
    if (slide.spanningBackground) {
        key += "spanning ";
        appendFill(key, *slide.spanningBackground);
    }
    for (const Fill& fill : slide.sliceBackgrounds) {
        appendFill(key, fill);
    }
    // The slice number counts even when the fills are plain, so two slices of one colour are kept
    // as two images.
    const Size board = slide.boardSize();
    for (const double number :
         {board.width, board.height, slide.canvas().width, slide.canvas().height,
          static_cast<double>(slice), s, static_cast<double>(width), static_cast<double>(height)}) {
        appendNumber(key, number);
    }
    return key;
}

}  // namespace

BackgroundCache& BackgroundCache::shared() {
    // Never destroyed: an export still running as the program ends may end
    // its burst after the statics are gone.
    static BackgroundCache* const cache = [] {
        BackgroundCache* const made = std::make_unique<BackgroundCache>(budget).release();
        // Static initialisation runs once even when threads race here, so the handler is
        // registered a single time.
        WorkBurst::atEnd([made] { made->rest(); });
        return made;
    }();
    return *cache;
}

BackgroundCache::BackgroundCache(ByteBudget budget) : backgrounds_(budget) {}

void BackgroundCache::rest() {
    backgrounds_.rest();
}

std::int64_t BackgroundCache::keptBytes() {
    return backgrounds_.keptBytes();
}

std::optional<Image> BackgroundCache::slice(const ComposedSlide& slide, int slice, double s,
                                            int width, int height) {
    // A picture behind any slice rules out the whole slide, even when the slice asked for has a
    // gradient.
    const bool pictured =
        (slide.spanningBackground && isPicture(*slide.spanningBackground)) ||
        std::any_of(slide.sliceBackgrounds.begin(), slide.sliceBackgrounds.end(), isPicture);
    if (pictured) {
        return std::nullopt;
    }
    // Painting a board runs no parallel work, so a thread that waits for
    // another's painting cannot hold it up.
    return backgrounds_.image(keyOf(slide, slice, s, width, height), [&] {
        Canvas canvas = Images::opaqueContext(width, height);
        canvas.scale(s, s);
        // The shift follows the scale, so it is in slide units: slice 2 of a 400-wide canvas moves
        // the board 800 units left, which is 400 pixels at s = 0.5.
        canvas.translate(-slice * slide.canvas().width, 0);
        LayerRenderer::paintBoard(slide, canvas);
        return std::move(canvas).finish();
    });
}

}  // namespace kelto
