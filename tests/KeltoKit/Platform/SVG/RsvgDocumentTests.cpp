/*
 * Checks two rewrites of SVG documents by their pixels: moving a shape's opacity into its one
 * paint, and nesting a document so that a part of it is drawn by itself. Each test walks a table
 * of small documents, hands the text to the rewrite and checks whether it gave a result or
 * declined. Where there is a result, the source and the rewritten document are both rendered
 * through RsvgDocument onto cairo image surfaces, and matching bytes may differ by at most 1. The
 * expectations are non-fatal, so a failing case does not stop those after it.
 */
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

// The span only views the string's bytes and owns nothing, so the string must outlive each use of
// the result; the tests pass text held in their case tables. An empty string gives a span of size
// zero.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The document drawn at 40 × 40 pixels, premultiplied ARGB.
std::vector<std::uint8_t> drawn(std::span<const std::uint8_t> document) {
    const auto handle = RsvgDocument::open(document, {});
    // A failure is recorded here but the function goes on, which is why the handle is tested again
    // before rendering. A document that does not open leaves the surface as created, with every
    // byte zero.
    EXPECT_TRUE(handle);
    const std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40), cairo_surface_destroy);
    {
        // The inner scope ends the context, and with it its reference to the surface, before the
        // pixels are read.
        const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(
            cairo_create(surface.get()), cairo_destroy);
        if (handle) {
            RsvgDocument::render(handle.get(), context.get(), 40, 40);
        }
    }
    // Cairo requires a flush before the pixel memory is read directly, so that pending drawing has
    // reached it.
    cairo_surface_flush(surface.get());
    const std::uint8_t* data = cairo_image_surface_get_data(surface.get());
    // ARGB32 takes 4 bytes a pixel, so a row is 40 × 4 = 160 bytes without padding and the 40 rows
    // are one run of 6400 bytes. They are copied because the memory goes away with the surface on
    // return.
    return std::vector<std::uint8_t>(data, data + 40 * 40 * 4);
}

// The head goes before the root element, where a document type or a processing instruction has to
// stand. The root has the size of the surface in drawn, so one unit is one pixel, and it declares
// the xlink prefix for content that uses xlink:href.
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
    // The square covers 5 to 35 on both axes. A stroke 8 wide reaches 4 past its edge, so it still
    // lies whole within the margin of 5.
    const std::string square = R"(x="5" y="5" width="30" height="30")";
    struct Case {
        // Printed with a failed expectation, as the loop gives no other hint of which case it was
        // in.
        const char* what;
        std::string text;
        // The attribute that takes the opacity; empty when it stays.
        std::string moved;
    };
    // Where the paint already has an opacity, the expected string holds the product: 0.5 on the
    // fill and 0.4 on the shape give 0.2. Some cases differ only in spelling: &#104;eld is held
    // and &#x23; is #, so those uses do reach the group and the opacity must stay. The word marker
    // in a title or a comment draws nothing and must not prevent the move. Text containing url(#b)
    // followed by a quote needs the longer raw string delimiter, since a bracket and a quote would
    // end the plain one.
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
        {"the word marker in an id, a title, a comment and a text",
         svg(R"(<title>marker pen</title><!-- marker --><rect id="marker" )" + square +
             R"( fill="#f00" opacity="0.4"/><text x="2" y="38" font-size="4">include a marker)"
             R"(</text>)"),
         R"(fill-opacity="0.4")"},
        {"a style word in a text, a style sheet named in a comment",
         svg(R"(<!-- <style> stylesheet --><rect )" + square +
             R"( fill="#f00" style="opacity:0.5"/><text x="2" y="38" font-size="4">)"
             R"(&lt;style&gt;</text>)"),
         "fill-opacity:0.5"},
        {"beside a text written in a CDATA section",
         svg(R"(<rect )" + square +
             R"( fill="#f00" opacity="0.5"/><text x="2" y="38" font-size="4">)"
             R"(<![CDATA[<style> & marker]]></text>)"),
         R"(fill-opacity="0.5")"},
        {"beside a marker element that another shape draws",
         svg(R"(<marker id="m" markerWidth="10" markerHeight="10"><circle cx="5" cy="5" r="5" )"
             R"(fill="#00f"/></marker><rect )" +
             square +
             R"x( fill="#f00" opacity="0.5"/><path d="M5 35 L35 35" stroke="#0f0" )x"
             R"x(marker-end="url(#m)"/>)x"),
         ""},
        {"beside a marker set in a style attribute",
         svg(R"(<rect )" + square +
             R"x( fill="#f00" opacity="0.5"/><path d="M5 35 L35 35" stroke="#0f0" )x"
             R"x(style="marker-start:url(#m)"/>)x"),
         ""},
        {"beside an included file",
         svg(R"(<xi:include xmlns:xi="http://www.w3.org/2001/XInclude" href="other.svg"/><rect )" +
             square + R"( fill="#f00" opacity="0.5"/>)"),
         ""},
        {"a style sheet in a processing instruction",
         svg(R"(<rect )" + square + R"( fill="#f00" opacity="0.5"/>)",
             R"(<?xml-stylesheet href="paints.css" type="text/css"?>)"),
         ""},
        {"an opacity in its style named in capitals, which librsvg does not read",
         svg(R"(<rect )" + square + R"( fill="#f00" style="OPACITY:0.5"/>)"), ""},
        {"drawn again by a use, its holder's id a character reference",
         svg(R"(<g id="&#104;eld"><rect )" + square +
             R"( fill="#f00" opacity="0.5"/></g><use href="#held" stroke="#00f" )"
             R"(stroke-width="8"/>)"),
         ""},
        {"drawn again by a use whose href is a character reference",
         svg(R"(<g id="held"><rect )" + square +
             R"( fill="#f00" opacity="0.5"/></g><use href="&#x23;held" stroke="#00f" )"
             R"(stroke-width="8"/>)"),
         ""},
        {"drawn again by a use, both naming it with a character past ASCII",
         svg(R"(<g id="h&#1234;"><rect )" + square +
             R"( fill="#f00" opacity="0.5"/></g><use href="#h&#1234;" stroke="#00f" )"
             R"(stroke-width="8"/>)"),
         ""},
        {"its opacity in its style, a quoted semicolon in another property",
         svg(R"(<rect )" + square + R"( fill="#f00" style="font-family:'a;b';opacity:0.5"/>)"),
         "fill-opacity:0.5"},
    };
    for (const Case& test : cases) {
        const auto moved = SVGOpacityFolding::inPaint(bytesOf(test.text));
        // Both directions count: a shape whose opacity has to stay must give no document at all,
        // not an unchanged copy.
        EXPECT_EQ(moved.has_value(), !test.moved.empty()) << test.what;
        // Without a result there is nothing to compare. An unexpected result has been reported
        // just above, and its empty search string would be found in any text.
        if (!moved || test.moved.empty()) {
            continue;
        }
        const std::string text(moved->begin(), moved->end());
        // Finding the string anywhere is enough, because none of the source texts already contains
        // the one expected of it.
        EXPECT_NE(text.find(test.moved), std::string::npos) << test.what << ": " << text;
        // The old opacity has to be gone, or it would apply a second time. The character before
        // the name tells it from fill-opacity and stroke-opacity, which have a hyphen there: a
        // space for an attribute, a quote or a semicolon for a declaration in a style.
        EXPECT_EQ(text.find(" opacity="), std::string::npos) << test.what << ": " << text;
        EXPECT_EQ(text.find("\"opacity:"), std::string::npos) << test.what << ": " << text;
        EXPECT_EQ(text.find(";opacity:"), std::string::npos) << test.what << ": " << text;
        const std::vector<std::uint8_t> before = drawn(bytesOf(test.text));
        const std::vector<std::uint8_t> after = drawn(*moved);
        int worst = 0;
        // Both drawings are 6400 bytes long whether or not their documents opened, so one index
        // serves for both.
        for (std::size_t at = 0; at < before.size(); ++at) {
            worst = std::max(worst, std::abs(int(before[at]) - int(after[at])));
        }
        // One step in 255 is allowed, as opacity applied to a layer and opacity multiplied into a
        // paint can round differently.
        EXPECT_LE(worst, 1) << test.what;
        // Two blank drawings would compare as equal, so something must have been painted. Alpha is
        // among the bytes, so even black paint counts.
        EXPECT_GT(*std::max_element(after.begin(), after.end()), 0) << test.what;
    }
}

// The document drawn whole at `width` × `height`, and its part `part`
// drawn through the document nested by nestedIn, pixel for pixel where the
// part lies; the largest difference in any channel.
std::optional<int> nestedDifference(const std::string& text, const RsvgDocument::Box& part) {
    // The pointer owns the surface and destroys it on return; the image starts out transparent,
    // with all bytes zero.
    const auto surface = [](int width, int height) {
        return std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>(
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height),
            cairo_surface_destroy);
    };
    // Works as drawn does, but onto a surface the caller owns and at a size the caller picks, so
    // that the whole and the part go through the same steps.
    const auto draw = [](std::span<const std::uint8_t> document, cairo_surface_t* target,
                         double width, double height) {
        const auto handle = RsvgDocument::open(document, {});
        // If neither document opened, both surfaces would stay blank and the difference would be
        // 0, so this expectation is what reports it.
        EXPECT_TRUE(handle);
        const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(target),
                                                                         cairo_destroy);
        if (handle) {
            RsvgDocument::render(handle.get(), context.get(), width, height);
        }
        cairo_surface_flush(target);
    };
    // The size given here must be the one the whole is drawn at below, since the part is measured
    // in that drawing's pixels.
    const auto nested = RsvgDocument::nestedIn(bytesOf(text), part, 40, 40);
    // No value means that nesting was declined, which the caller must be able to tell from 0, the
    // result of two identical drawings.
    if (!nested) {
        return std::nullopt;
    }
    const auto whole = surface(40, 40);
    draw(bytesOf(text), whole.get(), 40, 40);
    // The conversion drops fractions, so the part needs whole numbers for its pixels to line up
    // with those of the whole.
    const int width = int(part.width);
    const int height = int(part.height);
    const auto inPart = surface(width, height);
    draw(*nested, inPart.get(), part.width, part.height);
    int worst = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int stride = cairo_image_surface_get_stride(whole.get());
            // The part's offset is added here only, as its own surface starts at its corner. For a
            // part at x 10, y 5, its first pixel is at byte 5 × 160 + 10 × 4 = 840 of the whole.
            // The part must lie inside 40 × 40, or this would read past the image.
            const std::uint8_t* a = cairo_image_surface_get_data(whole.get()) +
                                    (y + int(part.y)) * stride + (x + int(part.x)) * 4;
            // The stride is asked of each surface separately, because the narrower one has shorter
            // rows.
            const std::uint8_t* b = cairo_image_surface_get_data(inPart.get()) +
                                    y * cairo_image_surface_get_stride(inPart.get()) + x * 4;
            // Both surfaces have the same format, so the bytes can be compared in memory order
            // without knowing which channel each one is.
            for (int channel = 0; channel < 4; ++channel) {
                worst = std::max(worst, std::abs(int(a[channel]) - int(b[channel])));
            }
        }
    }
    return worst;
}

// A document nested in viewports of ours draws its part as librsvg draws
// the whole document there, however its root is written; where nesting
// could change it (a style sheet that selects the viewports or the root as
// the root, a root placed or moved, declarations that could add
// attributes), it is not nested at all.
TEST(RsvgDocument, ANestedDocumentDrawsItsPartAsTheWholeDoes) {
    // The opaque background makes a part that was not drawn differ plainly from the whole. The
    // translucent rectangle and the circle overlap, and the class and the id give the style sheets
    // something to select.
    const std::string art =
        R"(<rect width="40" height="40" fill="#123"/><rect class="a" x="5" y="5" width="20" )"
        R"(height="30" opacity="0.5" fill="#f80"/><circle id="c" cx="28" cy="20" r="9"/>)";
    // The start tag is left open, so that a case can add attributes to the root before closing it.
    const std::string open =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40" viewBox="0 0 40 40")";
    struct Case {
        const char* what;
        std::string text;
        // False expects nestedIn to give no document, in which case no pixels are compared.
        bool nests;
    };
    // Several cases come in pairs that mark the limit: x="0" leaves the root in place and nests,
    // y="3" moves it and does not; an entity holding 0.5 nests, one holding a style element does
    // not. The svg tag inside a comment must not be taken for the root.
    const Case cases[] = {
        {"a plain root", open + ">" + art + "</svg>", true},
        {"attributes in another order, spread over lines",
         "<svg\n  viewBox = \"0 0 40 40\"\n\theight=\"40\" x=\"0\"\n  width=\"40\"  "
         "xmlns=\"http://www.w3.org/2000/svg\"\n>" +
             art + "</svg>",
         true},
        {"an XML declaration, comments and a document type before the root",
         R"(<?xml version="1.0" encoding="UTF-8"?><!-- <svg x="9"> -->)"
         R"(<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" )"
         R"("http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd"><!-- after -->)" +
             open + ">" + art + "</svg>",
         true},
        {"single quotes",
         "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40' viewBox='0 0 40 "
         "40'>" +
             art + "</svg>",
         true},
        {"a root with a style", open + R"( style="fill:#0a0;stroke:#fff">)" + art + "</svg>",
         true},
        {"plain entities", R"(<!DOCTYPE svg [<!ENTITY o "0.5">]>)" + open + ">" + art + "</svg>",
         true},
        {"a style sheet of classes and ids",
         open + R"(><style>.a { fill: #08f } g > #c, rect.a{stroke:#fff}</style>)" + art +
             "</svg>",
         true},
        {"a style sheet in a CDATA section",
         open + R"(><style><![CDATA[ .a { fill: #08f } ]]></style>)" + art + "</svg>", true},
        {"a style sheet for every element",
         open + R"(><style>* { opacity: 0.8 }</style>)" + art + "</svg>", false},
        {"a style sheet for svg elements",
         open + R"(><style>SVG { opacity: 0.8 }</style>)" + art + "</svg>", false},
        {"a style sheet for the root",
         open + R"(><style>:root { opacity: 0.8 }</style>)" + art + "</svg>", false},
        {"a style sheet selecting by attributes",
         open + R"(><style>[width] { opacity: 0.8 }</style>)" + art + "</svg>", false},
        {"a style sheet with an at-rule",
         open + R"(><style>@media all { * { opacity: 0.8 } }</style>)" + art + "</svg>", false},
        {"the root placed by its style", open + R"( style="x:10">)" + art + "</svg>", false},
        {"the root placed", open + R"( y="3">)" + art + "</svg>", false},
        {"the root moved", open + R"x( transform="translate(5 0)">)x" + art + "</svg>", false},
        {"default attributes declared",
         R"(<!DOCTYPE svg [<!ATTLIST svg opacity CDATA "0.8">]>)" + open + ">" + art + "</svg>",
         false},
        {"an entity holding markup",
         R"(<!DOCTYPE svg [<!ENTITY s "<style>svg{opacity:.8}</style>">]>)" + open + ">&s;" +
             art + "</svg>",
         false},
        // Each measures 40 × 40 from its viewBox, whatever size it gives
        // itself, and fills the viewport drawn whole.
        {"a root wider than its viewBox, without a height",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="80" viewBox="0 0 40 40">)" + art +
             "</svg>",
         true},
        {"a root of only a height",
         R"(<svg xmlns="http://www.w3.org/2000/svg" height="20" viewBox="0 0 40 40">)" + art +
             "</svg>",
         true},
        {"a root of half its viewport in percent",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="50%" height="50%" )"
         R"(viewBox="0 0 40 40">)" +
             art + "</svg>",
         true},
        {"a root of no width",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="40" viewBox="0 0 40 40">)" +
             art + "</svg>",
         true},
        {"a root wider than its viewBox, which it slices",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="80" viewBox="0 0 40 40" )"
         R"(preserveAspectRatio="xMaxYMax slice">)" +
             art + "</svg>",
         true},
        {"no namespace of its own",
         R"(<svg width="40" height="40">)" + art + "</svg>", false},
        {"a second root", open + ">" + art + "</svg><svg/>", false},
    };
    // Whole numbers inside the 40 × 40 drawing, as nestedDifference needs. All four differ, so a
    // mix-up of axes or of place and size would show in the pixels.
    const RsvgDocument::Box part{10, 5, 20, 30};
    for (const Case& test : cases) {
        const std::optional<int> worst = nestedDifference(test.text, part);
        EXPECT_EQ(worst.has_value(), test.nests) << test.what;
        // A document that nested against expectation is still compared, which shows whether
        // nesting it changed the picture.
        if (worst) {
            EXPECT_LE(*worst, 1) << test.what;
        }
    }
}

}  // namespace
}  // namespace kelto
