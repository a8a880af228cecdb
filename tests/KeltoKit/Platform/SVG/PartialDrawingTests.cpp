#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Drawing/CanvasCairo.hpp"
#include "KeltoKit/Platform/ImageFixtures.hpp"
#include "KeltoKit/Platform/Process/ParallelLoop.hpp"
#include "KeltoKit/Platform/SVG/RsvgDocument.hpp"
#include "KeltoKit/Platform/SVG/SVGComplexity.hpp"
#include "KeltoKit/Platform/SVG/SVGWorkers.hpp"
#include "KeltoKit/Platform/SVG/VectorImage.hpp"

#include "TestSupport/DesktopBasePictures.hpp"
#include "TestSupport/GoldenImage.hpp"
#include "TestSupport/PatientSVGLimits.hpp"
#include "TestSupport/WatchedSVGAttempts.hpp"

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
    const testing::PatientSVGLimits limits;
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
        {"a blur named with a hex escape and the space that ends it, beside a filter named "
         "by its first digit",
         wallpaper(filter("1", R"(<feOffset dx="1"/>)") + filter("123", blur(40)) +
                   R"x(<rect x="1230" y="300" width="300" height="400" fill="#fff" )x"
                   R"x(filter="url(#\31 23)"/>)x")},
        // Each filter of a list works on what the one before drew: a shape
        // moved in from as far as the offset and the blur reach together.
        {"an offset and a blur in one list",
         wallpaper(filter("shift", R"(<feOffset dx="-400"/>)") + filter("glow", blur(40)) +
                   R"x(<rect x="1640" y="300" width="200" height="400" fill="#fff" )x"
                   R"x(filter="url(#shift) url(#glow)"/>)x")},
        // A style sheet is the text of its element with its references
        // replaced, as librsvg reads it.
        {"a blur set by a style sheet through a character reference",
         wallpaper(filter("b", blur(40)) +
                   R"x(<style>.a{&#102;ilter:url(#b)}</style><rect class="a" x="1230" )x"
                   R"x(y="300" width="300" height="400" fill="#fff"/>)x")},
        {"a blur set by a style sheet through an entity",
         R"(<!DOCTYPE svg [<!ENTITY f "filter">]>)" +
             wallpaper(filter("b", blur(40)) +
                       R"x(<style>.a{&f;:url(#b)}</style><rect class="a" x="1230" )x"
                       R"x(y="300" width="300" height="400" fill="#fff"/>)x")},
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

// The worker draws a pixel around the part that shows, and around a drawing
// with filters the few device pixels more that their effects on pixels
// reach (a kernel, a surface's normals, a blur's boxes): whether it has any
// is the reading's to say, not a word anywhere in its text.
TEST(SVGPartialDrawing, ADrawingWithoutFiltersIsDrawnAPixelAroundThePartWhateverItsWords) {
    const testing::PatientSVGLimits limits;
    const TemporaryFolder folder;
    const auto path = folder / "words.svg";
    writeText(path, wallpaper(R"(<title>A filter</title><style>.filter { fill: #fc3 }</style>)"
                              R"(<rect id="filter" class="filter" x="700" y="100" width="500" )"
                              R"(height="800"/>)"));
    const auto image = VectorImage::load(path);
    ASSERT_TRUE(image);
    const testing::WatchedSVGAttempts attempts;
    // As the cover of half the 6.9-inch iPhone's screenshot, its middle
    // showing.
    const int width = 660;
    const int height = 1434;
    const double scale = double(height) / image->size().height;
    Canvas canvas(width, height, CanvasKind::transparent);
    image->draw(canvas, Rect(std::round((width - image->size().width * scale) / 2), 0,
                             image->size().width * scale, height));
    const std::vector<SVGWorkers::Attempt> drawings = attempts.drawings();
    ASSERT_EQ(drawings.size(), 1u);
    const Rect drawn = *drawings.front().drawn;
    const double right = drawn.maxX() - drawings.front().asked.width;
    EXPECT_GE(-drawn.minX(), 0);
    EXPECT_LE(-drawn.minX(), 3);
    EXPECT_GE(right, 0);
    EXPECT_LE(right, 3);
}

// A drawing taller than wide, 1000 × 1600 units: as the cover of the
// 6.9-inch iPhone it shows x 132 to 868 of it, as the cover of the 13-inch
// iPad y 133 to 1467. Its filter's region lies across the top left corner
// of what shows, x 20 to 280 and y 20 to 580, so that the part drawn cuts it
// for either target while the effects work on a small share of the drawing;
// its art crosses both edges, translucent where lighting reads a surface
// from the alpha.
std::string filtered(const std::string& filterAttributes, const std::string& effects) {
    return R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
           R"(width="1000" height="1600" viewBox="0 0 1000 1600">)"
           R"(<rect width="1000" height="1600" fill="#123"/>)"
           R"(<radialGradient id="dome"><stop offset="0" stop-color="#3cf"/>)"
           R"(<stop offset="1" stop-color="#36f" stop-opacity="0.2"/></radialGradient>)"
           R"(<linearGradient id="paint" x2="0" y2="1"><stop offset="0" stop-color="#fc3"/>)"
           R"(<stop offset="1" stop-color="#c3f"/></linearGradient>)"
           R"(<filter id="f" filterUnits="userSpaceOnUse" x="20" y="20" width="260" )"
           R"(height="560")" +
           filterAttributes + R"(><feOffset in="SourceGraphic" dx="12" dy="-9" result="moved"/>)" +
           effects +
           R"x(</filter><g filter="url(#f)" fill="url(#paint)" stroke="#f63" )x"
           R"x(stroke-width="6"><circle cx="140" cy="150" r="80" fill="url(#dome)"/>)x"
           R"(<rect x="60" y="250" width="150" height="280" rx="30"/>)"
           R"(<rect x="190" y="60" width="60" height="150" fill-opacity="0.5"/></g></svg>)";
}

// Every filter effect drawn in part gives the pixels of the whole drawing
// where it shows: each effect of SVG 1.1 (and librsvg's drop shadow), the
// lighting ones under each light, plain and with each attribute that ties
// what it draws to its region or the region's edge. What the reading does
// not know (an attribute or an effect of some later SVG) must keep the
// layers whole.
TEST(SVGPartialDrawing, EveryFilterEffectDrawnInPartIsTheWholeWhereItShows) {
    const testing::PatientSVGLimits limits;
    // Where `{in}` and `{in2}` are, the effect's inputs; `{a}` takes the
    // attributes a row adds. "moved" is the source shifted, made before.
    struct Effect {
        std::string what;
        std::string text;
        std::string before = {};
        std::string in = "SourceGraphic";
    };
    const auto lit = [](const std::string& lighting, const std::string& constants) {
        std::vector<Effect> effects;
        for (const char* light :
             {R"(<feDistantLight azimuth="45" elevation="30"/>)",
              R"(<fePointLight x="90" y="110" z="60"/>)",
              R"(<feSpotLight x="40" y="40" z="200" pointsAtX="160" pointsAtY="300" )"
              R"(specularExponent="3" limitingConeAngle="35"/>)"}) {
            const std::string source(light);
            effects.push_back({lighting + " under " + source.substr(1, source.find(' ') - 1),
                               "<" + lighting + R"({a} in="{in}" surfaceScale="8" )" + constants +
                                   R"( lighting-color="#fda">)" + source + "</" + lighting + ">"});
        }
        return effects;
    };
    std::vector<Effect> effects = {
        {"feBlend", R"(<feBlend{a} in="{in}" in2="{in2}" mode="screen"/>)"},
        {"feColorMatrix", R"(<feColorMatrix{a} in="{in}" type="hueRotate" values="120"/>)"},
        {"feComponentTransfer",
         R"(<feComponentTransfer{a} in="{in}"><feFuncR type="table" tableValues="0 1 0.4"/>)"
         R"(<feFuncG type="gamma" amplitude="2" exponent="3" offset="0.1"/>)"
         R"(<feFuncB type="linear" slope="0.5" intercept="0.3"/>)"
         R"(<feFuncA type="discrete" tableValues="0.2 0.6 1"/></feComponentTransfer>)"},
        {"feComposite", R"(<feComposite{a} in="{in}" in2="{in2}" operator="arithmetic" )"
                        R"(k1="0.5" k2="0.4" k3="0.6" k4="0.2"/>)"},
        {"feConvolveMatrix", R"(<feConvolveMatrix{a} in="{in}" order="3" )"
                             R"(kernelMatrix="1 0 -1 2 0 -2 1 0 -1" bias="0.3"/>)"},
        {"feDisplacementMap", R"(<feDisplacementMap{a} in="{in}" in2="{in2}" scale="20" )"
                              R"(xChannelSelector="R" yChannelSelector="A"/>)"},
        {"feDropShadow", R"(<feDropShadow{a} in="{in}" dx="-12" dy="10" stdDeviation="4" )"
                         R"(flood-color="#000" flood-opacity="0.7"/>)"},
        {"feFlood", R"(<feFlood{a} flood-color="#c52" flood-opacity="0.6"/>)"},
        {"feGaussianBlur", R"(<feGaussianBlur{a} in="{in}" stdDeviation="6 3"/>)"},
        {"feImage", R"(<feImage{a} xlink:href="picture.png"/>)"},
        {"feMerge", R"(<feMerge{a}><feMergeNode in="{in2}"/><feMergeNode in="{in}"/></feMerge>)"},
        {"feMorphology", R"(<feMorphology{a} in="{in}" operator="dilate" radius="3 1"/>)"},
        {"feOffset", R"(<feOffset{a} in="{in}" dx="-20" dy="15"/>)"},
        {"feTile", R"(<feTile{a} in="{in}"/>)",
         R"(<feOffset in="SourceGraphic" x="150" y="200" width="60" height="50" result="cell"/>)",
         "cell"},
        {"feTurbulence", R"(<feTurbulence{a} type="fractalNoise" baseFrequency="0.03 0.05" )"
                         R"(numOctaves="2" seed="7"/>)"},
    };
    for (auto& lighting :
         {lit("feDiffuseLighting", R"(diffuseConstant="1.3")"),
          lit("feSpecularLighting", R"(specularConstant="1.1" specularExponent="12")")}) {
        effects.insert(effects.end(), lighting.begin(), lighting.end());
    }
    // What a row changes, and for which effects. `unknown` rows set what the
    // reading cannot know, so it must keep the layers whole.
    struct Variant {
        std::string what;
        std::string attributes = {};
        std::string filterAttributes = {};
        // Its inputs, when not the effect's own.
        std::string in = {};
        std::string in2 = {};
        std::vector<std::string> only = {};  // the effects it applies to, when not every one
        bool unknown = false;
    };
    const std::string subregion = R"( x="30" y="40" width="230" height="500")";
    std::vector<Variant> variants = {
        {.what = "as it is"},
        {.what = "in a subregion the part cuts, in user space",
         .attributes = subregion,
         .filterAttributes = R"( primitiveUnits="userSpaceOnUse")"},
        {.what = "filling a subregion in percent",
         .attributes = R"( x="3%" y="2%" width="24%" height="34%")",
         .only = {"feFlood", "feImage", "feTurbulence"}},
        {.what = "its stitched tiles",
         .attributes = R"( stitchTiles="stitch")",
         .only = {"feTurbulence"}},
        {.what = "its stitched tiles in a subregion",
         .attributes = R"( stitchTiles="stitch")" + subregion,
         .only = {"feTurbulence"}},
        {.what = "unstitched tiles",
         .attributes = R"( stitchTiles="noStitch")",
         .only = {"feTurbulence"}},
        {.what = "a kernel unit length",
         .attributes = R"( kernelUnitLength="3 2")",
         .only = {"feConvolveMatrix", "feDiffuseLighting", "feSpecularLighting"}},
        {.what = "edges wrapped",
         .attributes = R"( edgeMode="wrap")",
         .only = {"feConvolveMatrix", "feGaussianBlur"}},
        {.what = "edges left transparent",
         .attributes = R"( edgeMode="none")",
         .only = {"feConvolveMatrix", "feGaussianBlur"}},
        {.what = "its kernel's target off centre",
         .attributes = R"( targetX="0" targetY="2")",
         .only = {"feConvolveMatrix"}},
        {.what = "sliced to fill",
         .attributes = R"( preserveAspectRatio="xMaxYMin slice")",
         .only = {"feImage"}},
        {.what = "stretched", .attributes = R"( preserveAspectRatio="none")", .only = {"feImage"}},
        {.what = "sliced in a subregion",
         .attributes = R"( preserveAspectRatio="xMinYMax slice")" + subregion,
         .only = {"feImage"}},
        {.what = "stretched in a subregion",
         .attributes = R"( preserveAspectRatio="none")" + subregion,
         .only = {"feImage"}},
        {.what = "in primitive units of the box",
         .filterAttributes = R"( primitiveUnits="objectBoundingBox")"},
        {.what = "at a filter resolution", .filterAttributes = R"( filterRes="200 320")"},
        {.what = "with an attribute the reading does not know",
         .attributes = R"( regionFit="cover")",
         .unknown = true},
        {.what = "in a filter with an attribute the reading does not know",
         .filterAttributes = R"( regionFit="cover")",
         .unknown = true},
    };
    for (const char* source : {"BackgroundImage", "BackgroundAlpha", "FillPaint", "StrokePaint"}) {
        variants.push_back({.what = std::string("reading ") + source, .in = source});
        variants.push_back({.what = std::string("beside ") + source, .in2 = source});
    }
    struct Row {
        std::string what;
        std::string text;
        bool unknown = false;
    };
    std::vector<Row> rows;
    const auto replaced = [](std::string text, const std::string& key, const std::string& value) {
        for (std::size_t at = 0; (at = text.find(key, at)) != std::string::npos;
             at += value.size()) {
            text.replace(at, key.size(), value);
        }
        return text;
    };
    for (const Variant& variant : variants) {
        for (const Effect& effect : effects) {
            const std::string name = effect.what.substr(0, effect.what.find(' '));
            if (!variant.only.empty() &&
                std::find(variant.only.begin(), variant.only.end(), name) == variant.only.end()) {
                continue;
            }
            // A source that the effect does not read changes nothing.
            if ((!variant.in.empty() && effect.text.find("{in}") == std::string::npos) ||
                (!variant.in2.empty() && effect.text.find("{in2}") == std::string::npos)) {
                continue;
            }
            std::string text = replaced(effect.text, "{a}", variant.attributes);
            text = replaced(text, "{in}", variant.in.empty() ? effect.in : variant.in);
            text = replaced(text, "{in2}", variant.in2.empty() ? "moved" : variant.in2);
            rows.push_back({effect.what + ", " + variant.what,
                            filtered(variant.filterAttributes, effect.before + text),
                            variant.unknown});
        }
    }
    // A kernel across 20 device pixels whose edges wrap round read the
    // region's far side, which the part moves.
    std::string cells = "1";
    for (int cell = 1; cell < 400; ++cell) {
        cells += " 1";
    }
    rows.push_back({"feConvolveMatrix across 20 pixels, edges wrapped",
                    filtered("", R"(<feConvolveMatrix in="SourceGraphic" order="20" )"
                                 R"(kernelMatrix=")" +
                                     cells + R"(" edgeMode="wrap"/>)")});
    // Effects and light sources of some later SVG.
    rows.push_back({"an effect the reading does not know",
                    filtered("", R"(<feFuture in="SourceGraphic" reach="400"/>)"), true});
    rows.push_back({"a light source the reading does not know",
                    filtered("", R"(<feDiffuseLighting in="SourceGraphic" surfaceScale="8">)"
                                 R"(<feFutureLight x="500" y="800"/></feDiffuseLighting>)"),
                    true});

    const TemporaryFolder folder;
    writePNG(folder / "picture.png", 64, 48, [](int x, int y) {
        return RGBA8{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5),
                     static_cast<std::uint8_t>((x / 8 + y / 8) % 2 * 255), 255};
    });
    // A row the reading keeps whole is drawn as the whole drawing is (which
    // the worker's own tests hold it to); a drawing refused as a hazard is
    // not drawn at all. The others are drawn in part, row by row and target
    // by target on oneTBB's threads.
    std::vector<std::pair<std::filesystem::path, const Row*>> inPart;
    for (const Row& row : rows) {
        const auto path = folder / ("drawing-" + std::to_string(&row - rows.data()) + ".svg");
        writeText(path, row.text);
        const std::vector<std::uint8_t> bytes(row.text.begin(), row.text.end());
        const auto assessment =
            SVGComplexity::assess(bytes, folder.path(), VectorImage::maximumDrawnElements, path);
        if (assessment.hazard) {
            EXPECT_NE(row.text.find("<feTile"), std::string::npos) << row.what;
        } else if (row.unknown) {
            EXPECT_FALSE(assessment.filterReach) << row.what;
        } else if (assessment.filterReach) {
            inPart.emplace_back(path, &row);
        }
    }
    struct Target {
        const char* name;
        int width;
        int height;
    };
    const std::array<Target, 2> targets{
        {{"ios.iphone-6.9", 1320, 2868}, {"ios.ipad-13", 2064, 2752}}};
    forEachInParallel(inPart.size() * targets.size(), [&](std::size_t index) {
        const auto& [path, row] = inPart[index / targets.size()];
        const Target& target = targets[index % targets.size()];
        expectTheSame(path, target.width, target.height,
                      row->what + " as the cover of " + target.name);
    });
}

// A wallpaper's art over 1920 × 1080 user units, different wherever it is
// looked at, under a root written with `attributes`.
std::string rootSized(const std::string& attributes) {
    return R"(<svg xmlns="http://www.w3.org/2000/svg" )" + attributes +
           R"(><linearGradient id="across"><stop offset="0" stop-color="#0a3"/>)"
           R"(<stop offset="0.5" stop-color="#fe4"/><stop offset="1" stop-color="#c2f"/>)"
           R"x(</linearGradient><rect width="1920" height="1080" fill="url(#across)"/>)x"
           R"(<circle cx="960" cy="540" r="200" fill="#123"/><rect x="300" y="100" width="80" )"
           R"(height="880" fill="#f30"/><rect x="1540" y="100" width="80" height="880" )"
           R"(fill="#03f"/><g opacity="0.6"><rect x="100" y="700" width="1720" height="120" )"
           R"(fill="#fff"/></g></svg>)";
}

// However the root gives its own size (each unit, in percent, one size or
// none, zero or negative, with its viewBox or without, fitted by its
// preserveAspectRatio), the part drawn is the whole drawing where it shows:
// the size the drawing is drawn at is the one it was measured at.
TEST(SVGPartialDrawing, APartIsTheWholeDrawingHoweverTheRootGivesItsSize) {
    const testing::PatientSVGLimits limits;
    const std::vector<std::pair<std::string, std::string>> sizes = {
        {"both sizes in pixels", R"(width="1920" height="1080")"},
        {"both sizes in pixels, written so", R"(width="1920px" height="1080px")"},
        {"both sizes twice the viewBox's", R"(width="3840" height="2160")"},
        {"only a width", R"(width="3840")"},
        {"only a height", R"(height="540")"},
        {"half of each in percent", R"(width="50%" height="50%")"},
        {"all of each in percent", R"(width="100%" height="100%")"},
        {"a width in percent", R"(width="50%" height="1080")"},
        {"no size", ""},
        {"a width of zero", R"(width="0" height="1080")"},
        {"a height of zero", R"(width="1920" height="0")"},
        {"a negative width", R"(width="-1920" height="1080")"},
        {"a negative height", R"(width="1920" height="-1080")"},
        {"in millimetres", R"(width="508mm" height="285.75mm")"},
        {"in centimetres", R"(width="50.8cm" height="28.575cm")"},
        {"in inches", R"(width="20in" height="11.25in")"},
        {"in points", R"(width="1440pt" height="810pt")"},
        {"in picas", R"(width="120pc" height="67.5pc")"},
        {"in em", R"(width="120em" height="67.5em")"},
        {"in ex", R"(width="240ex" height="135ex")"},
        {"in em of the root's own font size", R"(width="96em" height="54em" font-size="20")"},
        {"in two units", R"(width="20in" height="810pt")"},
        {"in inches and in percent", R"(width="20in" height="50%")"},
    };
    struct Row {
        std::string what;
        std::string text;
    };
    std::vector<Row> rows;
    for (const auto& [what, size] : sizes) {
        rows.push_back(
            {what + ", with its viewBox", rootSized(size + R"( viewBox="0 0 1920 1080")")});
        rows.push_back({what + ", without a viewBox", rootSized(size)});
    }
    // Sizes of another shape than the viewBox's, which it is fitted into.
    for (const char* size : {R"(width="3840" height="1080")", R"(width="1920" height="1920")",
                             R"(width="3840")", R"(height="540" width="50%")"}) {
        for (const char* fit :
             {"xMinYMin meet", "xMaxYMax meet", "xMinYMax slice", "xMaxYMin slice", "none"}) {
            rows.push_back(
                {std::string(size) + ", fitted " + fit,
                 rootSized(std::string(size) + R"( viewBox="0 0 1920 1080" preserveAspectRatio=")" +
                           fit + R"(")")});
        }
    }
    rows.push_back({"a viewBox away from the origin",
                    rootSized(R"(width="3840" viewBox="300 200 1920 1080")")});
    rows.push_back({"a negative viewBox, which is none",
                    rootSized(R"(width="1920" height="1080" viewBox="0 0 -1920 1080")")});
    rows.push_back({"a viewBox of no width, which draws nothing",
                    rootSized(R"(width="1920" height="1080" viewBox="0 0 0 1080")")});

    const TemporaryFolder folder;
    // Only a drawing librsvg gives a size is drawn at all; one it gives none
    // is no picture, drawn in part or whole.
    std::vector<std::pair<std::filesystem::path, const Row*>> drawn;
    for (const Row& row : rows) {
        const auto path = folder / ("drawing-" + std::to_string(&row - rows.data()) + ".svg");
        writeText(path, row.text);
        const std::vector<std::uint8_t> bytes(row.text.begin(), row.text.end());
        const auto handle = RsvgDocument::open(bytes, path);
        ASSERT_TRUE(handle) << row.what;
        if (RsvgDocument::size(handle.get())) {
            drawn.emplace_back(path, &row);
        } else {
            EXPECT_FALSE(VectorImage::load(path)) << row.what;
        }
    }
    struct Target {
        const char* name;
        int width;
        int height;
    };
    const std::array<Target, 2> targets{
        {{"ios.iphone-6.9", 1320, 2868}, {"ios.ipad-13", 2064, 2752}}};
    forEachInParallel(drawn.size() * targets.size(), [&](std::size_t index) {
        const auto& [path, row] = drawn[index / targets.size()];
        const Target& target = targets[index % targets.size()];
        expectTheSame(path, target.width, target.height,
                      row->what + " as the cover of " + target.name);
    });
}

// Every SVG of Debian's desktop-base package, when it is installed: real
// wallpapers, lock screens and logos of every size.
TEST(SVGPartialDrawing, EveryDesktopBasePictureDrawnInPartIsTheWholeWhereItShows) {
    const testing::PatientSVGLimits limits;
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
