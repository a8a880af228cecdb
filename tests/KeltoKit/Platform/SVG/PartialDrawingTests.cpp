#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Drawing/CanvasCairo.hpp"
#include "KeltoKit/Platform/ImageFixtures.hpp"
#include "KeltoKit/Platform/SVG/RsvgDocument.hpp"
#include "KeltoKit/Platform/SVG/VectorImage.hpp"

#include "TestSupport/DesktopBasePictures.hpp"
#include "TestSupport/GoldenImage.hpp"

namespace kelto {
namespace {

using namespace fixtures;

// A wallpaper-shaped drawing, 1920 × 1080 units. As the cover of a portrait
// screenshot it shows only x 711 to 1209 of it, so whatever lies beyond
// that and reaches in (a glow, a shifted shape, a tile) tells whether the
// part drawn held it.
std::string wallpaper(const std::string& content) {
    return R"(<svg xmlns="http://www.w3.org/2000/svg" width="1920" height="1080" )"
           R"(viewBox="0 0 1920 1080"><rect width="1920" height="1080" fill="#123"/>)" +
           content + "</svg>";
}

// A filter whose region holds everything it moves.
std::string filter(const std::string& id, const std::string& effects) {
    return R"(<filter id=")" + id +
           R"(" filterUnits="userSpaceOnUse" x="-2000" y="-2000" width="6000" height="5000">)" +
           effects + "</filter>";
}

std::string blur(double deviation) {
    return R"(<feGaussianBlur stdDeviation=")" + std::to_string(deviation) + R"("/>)";
}

// Translucent art, some of it beyond the part that shows.
const std::string translucentArt =
    R"(<g opacity="0.7"><rect x="100" y="100" width="1700" height="300" fill="#fc3"/>)"
    R"(<circle cx="400" cy="700" r="250" fill="#3cf"/><circle cx="1500" cy="700" r="250" )"
    R"(fill="#f3c"/></g>)";

// The pixels of the drawing at `path` as the cover of a `width` × `height`
// board: through the engine, which draws in part where it can, and as
// librsvg draws the whole document through the same matrix.
struct BothWays {
    Image partial;
    Image whole;
};

std::optional<BothWays> drawnBothWays(const std::filesystem::path& path, int width, int height) {
    const auto image = VectorImage::load(path);
    EXPECT_TRUE(image);
    if (!image) {
        return std::nullopt;
    }
    EXPECT_EQ(image->refusal(), "");
    const Size size = image->size();
    const double scale = std::max(width / size.width, height / size.height);
    // Its corner on a whole pixel: librsvg lays each layer from the
    // outermost viewport's corner, and one laid between pixels is resampled
    // as it is painted, softening the edges of all it holds, which a part
    // laid on whole pixels does not.
    const Rect rect(std::round((width - size.width * scale) / 2),
                    std::round((height - size.height * scale) / 2), size.width * scale,
                    size.height * scale);
    Canvas partial(width, height, CanvasKind::transparent);
    image->draw(partial, rect);

    const std::string text = readText(path);
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    const auto handle = RsvgDocument::open(bytes, path);
    EXPECT_TRUE(handle);
    Canvas whole(width, height, CanvasKind::transparent);
    drawWithCairo(whole, [&](cairo_t* context) {
        cairo_translate(context, rect.minX(), rect.maxY());
        cairo_scale(context, scale, -scale);
        cairo_rectangle(context, 0, 0, size.width, size.height);
        cairo_clip(context);
        if (handle) {
            RsvgDocument::render(handle.get(), context, size.width, size.height);
        }
    });
    return BothWays{std::move(partial).finish(), std::move(whole).finish()};
}

// How many pixels differ by more than 3 % in any channel.
int differing(const Image& a, const Image& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const int difference = testing::largestChannelDifference(a.pixel(x, y), b.pixel(x, y));
            count += difference * 100 > 3 * 255 ? 1 : 0;
        }
    }
    return count;
}

void expectTheSame(const std::filesystem::path& path, int width, int height,
                   const std::string& what) {
    const auto drawn = drawnBothWays(path, width, height);
    if (!drawn) {
        return;
    }
    EXPECT_LE(differing(drawn->partial, drawn->whole), width * height / 1000) << what;
}

// Drawing only the part of a drawing that shows, with layers no larger than
// that part, must give the pixels of the whole drawing there: where the
// reading cannot show that it does (layers inside what a pattern, a marker
// or a mask draws, a property it does not read), the layers stay whole.
TEST(SVGPartialDrawing, APartDrawnAloneIsTheWholeDrawingWhereItShows) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"a blurred group around a shape moved in by an offset",
         wallpaper(filter("glow", blur(40)) + filter("shift", R"(<feOffset dx="-400"/>)") +
                   R"x(<g filter="url(#glow)"><rect x="1500" y="300" width="300" height="400" )x"
                   R"x(fill="#fff" filter="url(#shift)"/></g>)x")},
        {"three filters deep",
         wallpaper(filter("a", blur(20)) + filter("b", R"(<feOffset dx="-300"/>)") +
                   filter("c", blur(10)) +
                   R"x(<g filter="url(#a)"><g filter="url(#b)"><rect x="1450" y="300" )x"
                   R"x(width="300" height="400" fill="#fff" filter="url(#c)"/></g></g>)x")},
        {"a transform in the style of a group around a blurred shape",
         wallpaper(filter("b", blur(10)) +
                   R"x(<g style="transform:scale(4)"><rect x="315" y="50" width="85" )x"
                   R"x(height="150" fill="#fff" filter="url(#b)"/></g>)x")},
        {"a transform in the filtered shape's own style",
         wallpaper(filter("b", blur(10)) +
                   R"x(<rect style="transform:scale(4)" x="315" y="50" width="85" )x"
                   R"x(height="150" fill="#fff" filter="url(#b)"/>)x")},
        {"a pattern whose tile holds translucent groups",
         wallpaper(R"(<defs><pattern id="p" width="1920" height="1080" )"
                   R"(patternUnits="userSpaceOnUse">)" +
                   translucentArt +
                   R"x(</pattern></defs><rect width="1920" height="1080" fill="url(#p)"/>)x")},
        {"a pattern moved by its patternTransform",
         wallpaper(R"(<defs><pattern id="p" width="1920" height="1080" )"
                   R"(patternUnits="userSpaceOnUse" patternTransform="translate(-300 40) )"
                   R"x(scale(1.3)">)x" +
                   translucentArt +
                   R"x(</pattern></defs><rect width="1920" height="1080" fill="url(#p)"/>)x")},
        {"a mask with translucent content",
         wallpaper(R"(<defs><mask id="m" maskUnits="userSpaceOnUse" x="0" y="0" width="1920" )"
                   R"(height="1080"><g opacity="0.6"><rect width="1920" height="1080" )"
                   R"(fill="#fff"/></g><circle cx="960" cy="540" r="300" fill="#fff"/></mask>)"
                   R"x(</defs><rect width="1920" height="1080" fill="#c63" mask="url(#m)"/>)x")},
        {"a marker with translucent content",
         wallpaper(R"(<defs><marker id="k" markerWidth="600" markerHeight="600" )"
                   R"(markerUnits="userSpaceOnUse" refX="300" refY="300" overflow="visible">)"
                   R"(<g opacity="0.6"><circle cx="300" cy="300" r="280" fill="#3a6"/></g>)"
                   R"(</marker></defs><path d="M300 540 L960 540 L1500 540" stroke="#fff" )"
                   R"x(stroke-width="4" marker-start="url(#k)" marker-mid="url(#k)" )x"
                   R"x(marker-end="url(#k)"/>)x")},
        {"translucent shapes, their opacity in their style",
         wallpaper(R"(<rect x="700" y="100" width="300" height="800" )"
                   R"(style="opacity:0.4;fill:#fff8b9"/><circle cx="1100" cy="500" r="200" )"
                   R"(style="fill:#d1e4b7;opacity:0.5" fill-opacity="0.5"/>)")},
        {"translucent shapes in a drawing whose title, ids and text say marker",
         wallpaper(R"(<title>Marker and include</title><rect id="marker" x="700" y="100" )"
                   R"(width="300" height="800" fill="#fff8b9" opacity="0.4"/><circle )"
                   R"(id="include" cx="1100" cy="500" r="200" style="fill:#d1e4b7;opacity:0.5"/>)"
                   R"(<text x="800" y="1000" font-size="60" fill="#fff">a marker</text>)")},
        // librsvg reads a property only by its name in lower case.
        {"an opacity whose name is in capitals, which is not one",
         wallpaper(R"(<rect x="700" y="100" width="500" height="800" fill="#fff8b9" )"
                   R"(style="OPACITY:0.3"/>)")},
        {"an opacity whose name starts with a capital, which is not one",
         wallpaper(R"(<rect x="700" y="100" width="500" height="800" fill="#fff8b9" )"
                   R"(style="Opacity:0.3"/>)")},
        // A use strokes the group again; its shape's opacity must stay its
        // own, or that stroke is drawn opaque.
        {"a translucent shape drawn again by a use, its id a character reference",
         wallpaper(R"(<g id="&#114;"><rect x="760" y="200" width="400" height="600" )"
                   R"(fill="#fff8b9" opacity="0.5"/></g><use href="#r" fill="none" )"
                   R"(stroke="#3cf" stroke-width="80"/>)")},
        {"a translucent shape drawn again by a use whose href is a character reference",
         wallpaper(R"(<g id="r"><rect x="760" y="200" width="400" height="600" )"
                   R"(fill="#fff8b9" opacity="0.5"/></g><use href="&#x23;r" fill="none" )"
                   R"(stroke="#3cf" stroke-width="80"/>)")},
        // A glow from beyond the part that shows reaches into it only when
        // the filter it names is found.
        {"a blur named with a CSS escape",
         wallpaper(filter("b", blur(40)) +
                   R"x(<rect x="1230" y="300" width="300" height="400" fill="#fff" )x"
                   R"x(filter="url(#\62)"/>)x")},
        {"a blur named by a url left open",
         wallpaper(filter("b", blur(40)) +
                   R"x(<rect x="1230" y="300" width="300" height="400" fill="#fff" )x"
                   R"x(filter="url(#b"/>)x")},
        {"a blur whose quoted name holds a semicolon",
         wallpaper(filter("b;x", blur(40)) +
                   R"x(<rect x="1230" y="300" width="300" height="400" fill="#fff" )x"
                   R"x(style="filter:url('#b;x')"/>)x")},
    };
    const TemporaryFolder folder;
    // Half the 6.9-inch iPhone's screenshot.
    const int width = 660;
    const int height = 1434;
    for (const Case& test : cases) {
        const auto path = folder / "drawing.svg";
        writeText(path, test.text);
        expectTheSame(path, width, height, test.what);
    }
}

// Every SVG of Debian's desktop-base package, when it is installed: real
// wallpapers, lock screens and logos of every size.
TEST(SVGPartialDrawing, EveryDesktopBasePictureDrawnInPartIsTheWholeWhereItShows) {
#ifdef __SANITIZE_ADDRESS__
    // A hundred and more real drawings, each drawn whole here as well: past
    // what the sanitized build draws in reasonable time.
    GTEST_SKIP() << "too slow to draw under the address sanitizer";
#endif
    const auto files = testing::desktopBasePictures(false);
    if (files.empty()) {
        GTEST_SKIP() << "desktop-base is not installed";
    }
    // A fifth of the 6.9-inch iPhone's screenshot: its layers whole, the
    // drawing that librsvg draws here, stay affordable.
    for (const auto& file : files) {
        expectTheSame(file, 264, 574, file.string());
    }
}

}  // namespace
}  // namespace kelto
