#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "KeltoKit/Platform/SVG/RsvgDocument.hpp"
#include "KeltoKit/Platform/SVG/SVGOpacityFolding.hpp"

namespace kelto {
namespace {

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The document drawn at 40 × 40 pixels, premultiplied ARGB.
std::vector<std::uint8_t> drawn(std::span<const std::uint8_t> document) {
    const auto handle = RsvgDocument::open(document, {});
    EXPECT_TRUE(handle);
    const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40), cairo_surface_destroy);
    {
        const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(
            cairo_create(surface.get()), cairo_destroy);
        if (handle) {
            RsvgDocument::render(handle.get(), context.get(), 40, 40);
        }
    }
    cairo_surface_flush(surface.get());
    const std::uint8_t* data = cairo_image_surface_get_data(surface.get());
    return std::vector<std::uint8_t>(data, data + 40 * 40 * 4);
}

std::string svg(const std::string& content, const std::string& head = "") {
    return head +
           R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
           R"(width="40" height="40">)" +
           content + "</svg>";
}

// A translucent shape is drawn through a layer as large as the drawing; its
// opacity moved into its one paint draws the same pixels without one, read
// and moved alike whether written as an attribute or in its style. Where
// the shape paints twice (fill and stroke overlap), may be given other
// paints (through a use, an ancestor, a style sheet) or has other effects,
// moving it would change the picture, and it stays.
TEST(RsvgDocument, AShapesOpacityMovesIntoItsOnlyPaint) {
    const std::string square = R"(x="5" y="5" width="30" height="30")";
    struct Case {
        const char* what;
        std::string text;
        // The attribute that takes the opacity; empty when it stays.
        std::string moved;
    };
    const Case cases[] = {
        {"a filled shape", svg(R"(<rect )" + square + R"( fill="#f00" opacity="0.4"/>)"),
         R"(fill-opacity="0.4")"},
        {"with its own fill opacity",
         svg(R"(<rect )" + square + R"( fill="#f00" fill-opacity="0.5" opacity="0.4"/>)"),
         R"(fill-opacity="0.2")"},
        {"a stroked line",
         svg(R"(<line x1="0" y1="0" x2="40" y2="40" stroke="#00f" stroke-width="6" )"
             R"(opacity="0.5"/>)"),
         R"(stroke-opacity="0.5")"},
        {"stroked, its fill taken away by an ancestor",
         svg(R"(<g fill="none"><circle cx="20" cy="20" r="12" stroke="#0a0" )"
             R"(stroke-width="5" opacity="0.3"/></g>)"),
         R"(stroke-opacity="0.3")"},
        {"filled and stroked",
         svg(R"(<rect )" + square +
             R"( fill="#f00" stroke="#00f" stroke-width="8" )"
             R"(opacity="0.5"/>)"),
         ""},
        {"stroked by an ancestor",
         svg(R"(<g stroke="#00f" stroke-width="8"><rect )" + square +
             R"( fill="#f00" opacity="0.5"/></g>)"),
         ""},
        {"drawn again by a use that strokes it",
         svg(R"(<g id="held"><rect )" + square +
             R"( fill="#f00" opacity="0.5"/></g>)"
             R"(<use xlink:href="#held" stroke="#00f" )"
             R"(stroke-width="8"/>)"),
         ""},
        {"in a group with a paint opacity",
         svg(R"(<g fill-opacity="0.5"><rect )" + square + R"( fill="#f00" opacity="0.5"/></g>)"),
         ""},
        {"with a filter",
         svg(R"(<filter id="b"><feGaussianBlur stdDeviation="2"/></filter><rect )" + square +
             R"x( fill="#f00" filter="url(#b)" opacity="0.5"/>)x"),
         ""},
        {"its opacity in its style",
         svg(R"(<rect )" + square + R"( fill="#f00" style="opacity:0.5"/>)"),
         "fill-opacity:0.5"},
        {"its opacity in its style, its fill's opacity an attribute",
         svg(R"(<rect )" + square + R"( style="opacity:0.5;fill:#f00" fill-opacity="0.5"/>)"),
         "fill-opacity:0.25"},
        {"its opacity an attribute, its fill's opacity in its style",
         svg(R"(<rect )" + square + R"( fill="#f00" opacity="0.5" style="fill-opacity:0.4"/>)"),
         "fill-opacity:0.2"},
        {"stroked by its style",
         svg(R"(<rect )" + square + R"( fill="#f00" style="opacity:0.5;stroke:#00f;)"
             R"(stroke-width:8"/>)"),
         ""},
        {"a filter in its style",
         svg(R"(<filter id="b"><feGaussianBlur stdDeviation="2"/></filter><rect )" + square +
             R"x( fill="#f00" style="filter:url(#b);opacity:0.5"/>)x"),
         ""},
        {"a property in its style that this reading does not know",
         svg(R"(<rect )" + square + R"( fill="#f00" style="opacity:0.5;x:10"/>)"), ""},
        {"with a style sheet",
         svg(R"(<style>rect { stroke: #00f; stroke-width: 8 }</style><rect )" + square +
             R"( fill="#f00" opacity="0.5"/>)"),
         ""},
        {"with entities",
         svg(R"(<rect )" + square + R"( fill="&c;" opacity="0.5"/>)",
             R"(<!DOCTYPE svg [<!ENTITY c "#f00">]>)"),
         ""},
    };
    for (const Case& test : cases) {
        const auto moved = SVGOpacityFolding::inPaint(bytesOf(test.text));
        ASSERT_EQ(moved.has_value(), !test.moved.empty()) << test.what;
        if (!moved) {
            continue;
        }
        const std::string text(moved->begin(), moved->end());
        EXPECT_NE(text.find(test.moved), std::string::npos) << test.what << ": " << text;
        EXPECT_EQ(text.find(" opacity="), std::string::npos) << test.what << ": " << text;
        EXPECT_EQ(text.find("\"opacity:"), std::string::npos) << test.what << ": " << text;
        EXPECT_EQ(text.find(";opacity:"), std::string::npos) << test.what << ": " << text;
        const std::vector<std::uint8_t> before = drawn(bytesOf(test.text));
        const std::vector<std::uint8_t> after = drawn(*moved);
        int worst = 0;
        for (std::size_t at = 0; at < before.size(); ++at) {
            worst = std::max(worst, std::abs(int(before[at]) - int(after[at])));
        }
        EXPECT_LE(worst, 1) << test.what;
        EXPECT_GT(*std::max_element(after.begin(), after.end()), 0) << test.what;
    }
}

}  // namespace
}  // namespace kelto
