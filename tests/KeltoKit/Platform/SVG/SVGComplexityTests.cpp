/*
 * Checks how SVG documents are weighed before they are drawn: the cost of drawing them, hazards
 * that refuse them, files they read, how far their filters reach, and the bare root that keeps
 * their size. Small helpers build each document as a string, and `assessed` passes its bytes to
 * `SVGComplexity::assess` with one fixed limit; `counted` keeps the cost alone. Tests that involve
 * other files write them into a temporary folder before the assessment that reads them. Expected
 * costs are sums worked out by hand that reuse the same charges from test to test, so a changed
 * charge shows up in several places. The last test also loads and rasterizes documents through
 * `VectorImage`, to hold the verdict against real drawing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Base64.hpp"
#include "KeltoKit/Platform/ImageFixtures.hpp"
#include "KeltoKit/Platform/SVG/SVGComplexity.hpp"
#include "KeltoKit/Platform/SVG/VectorImage.hpp"

#include "TestSupport/FilteredWallpaper.hpp"
#include "TestSupport/Gzipped.hpp"
#include "TestSupport/PatientSVGLimits.hpp"

namespace kelto {
namespace {

using namespace fixtures;
using testing::gzipped;

// The bound handed to `assess`. A cost beyond it comes back as exactly limit + 1 = 100001 however
// large the true total is, so cases with a billion drawings expect that number. A case that
// expects an exact cost has to stay at or below the bound.
constexpr std::uint64_t limit = 100000;

// `self` is the path of the document itself. The cases where a document includes itself, by name
// or by an empty address, pass it; the other tests leave it empty.
SVGComplexity::Assessment assessed(const std::string& text,
                                   const std::filesystem::path& folder = {},
                                   const std::filesystem::path& self = {}) {
    // Copied by iterators over the whole string, because some texts hold zero bytes (UTF-16,
    // compressed data) and would be cut short if they were read as C strings.
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    return SVGComplexity::assess(bytes, folder, limit, self);
}

// Drops the hazard, so a document refused for another reason than its cost looks ordinary here.
// Tests that care about the reason call `assessed` directly.
std::uint64_t counted(const std::string& text, const std::filesystem::path& folder = {}) {
    return assessed(text, folder).cost;
}

// The prologue goes before the root, the place XML allows a DOCTYPE. The content is inserted as it
// is, so callers escape it themselves. The root is 10 × 10 without a viewBox, and cases that leave
// a nested size out rely on that 10. It declares the xlink prefix but not xi. The root itself
// costs 1, the first term of the expected sums.
std::string svg(const std::string& content, const std::string& prologue = "") {
    return prologue +
           R"(<svg xmlns="http://www.w3.org/2000/svg" )"
           R"(xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10">)" +
           content + "</svg>";
}

// `levels` groups, each drawing the one before `fanOut` times, and one use
// of the last: fanOut ^ levels rectangles from a few hundred bytes.
std::string nestedUses(int levels, int fanOut, const std::string& href = "xlink:href") {
    // Level 0 is a plain rectangle inside the definitions. It costs nothing where it stands and
    // counts when a use reaches it.
    std::string content = R"(<defs><rect id="l0" width="1" height="1"/>)";
    for (int level = 1; level <= levels; ++level) {
        content += R"(<g id="l)" + std::to_string(level) + R"(">)";
        for (int use = 0; use < fanOut; ++use) {
            // A group refers only to the level below it, so the chain has no cycle and ends at the
            // rectangle. With two levels of two uses, l1 = 1 + 2 × (1 + 1) = 5 and l2 = 1 + 2 × (1
            // + 5) = 13.
            content += "<use " + href + R"(="#l)" + std::to_string(level - 1) + R"("/>)";
        }
        content += "</g>";
    }
    // The use after the definitions sets the nesting off. Without it the groups would stay undrawn
    // and the document would cost 2, for the root and the defs.
    return svg(content + "</defs><use " + href + R"(="#l)" + std::to_string(levels) + R"("/>)");
}

// An element costs 1 where it is drawn, and a reference adds the full cost of what it draws.
// Definitions, patterns and markers cost 1 where they stand; their content waits until something
// refers to them, and then the referenced element counts again with its content. The filled
// rectangle in the definitions case thus gives root 1 + defs 1 + rect 1 + group with two
// rectangles 3 = 6.
TEST(SVGComplexity, CountsEveryElementAndEveryDrawingThroughAReference) {
    struct Case {
        const char* what;
        std::string text;
        std::uint64_t expected;
    };
    // A marker is charged once more than the path's data has numbers: six numbers give 7 drawings
    // of the marker and its rectangle, four numbers give 5. The style sheet's pattern is charged
    // for the document's six elements (root, style, pattern, its rectangle and two more), although
    // the selector names rectangles alone. Strings that contain url(#g) before a quote use the x
    // delimiter, because a plain raw string would end at that bracket and quote.
    const Case cases[] = {
        {"plain", svg(R"(<rect width="5" height="5"/><g><circle r="2"/></g>)"), 4},
        // The root, the definitions, the last use and the group it draws:
        // l1 = 1 + 3 × (1 + 1), l2 = 1 + 3 × (1 + l1), l3 = 1 + 3 × (1 + l2).
        {"nested uses", nestedUses(3, 3), 1 + 1 + 1 + 79},
        {"href without a prefix", nestedUses(2, 2, "href"), 1 + 1 + 1 + 13},
        {"a use of its own ancestor is not drawn", svg(R"(<g id="a"><rect/><use href="#a"/></g>)"),
         4},
        {"a reference to nothing", svg(R"(<use href="#missing"/>)"), 2},
        {"definitions are drawn only when referenced",
         svg(R"x(<defs><g id="g"><rect/><rect/></g></defs><rect fill="url(#g)"/>)x"),
         1 + 1 + 1 + 3},
        // A path's data costs one more for every 16 numbers and commands.
        {"markers on every vertex",
         svg(R"x(<marker id="m"><rect/></marker>)x"
             R"x(<path d="M0 0 L1 1 L2 2" marker-mid="url(#m)"/>)x"),
         1 + 1 + 1 + 7 * 2},
        {"markers set in the style attribute",
         svg(R"x(<marker id="m"><rect/></marker>)x"
             R"x(<path d="M0 0 L1 1" style="fill:red; marker-end: url('#m')"/>)x"),
         1 + 1 + 1 + 5 * 2},
        {"a style sheet counts for every element and vertex",
         svg(R"x(<style><![CDATA[ rect { fill: url(#p) } ]]></style>)x"
             R"x(<pattern id="p"><rect/></pattern><rect/><rect/>)x"),
         1 + 1 + 1 + 1 + 1 + 6 * 2},
        {"comments and instructions hide nothing they do not hold",
         svg(R"(<!-- <use href="#r"/> --><?pi <rect/> ?><rect id="r"/>)"), 2},
    };
    for (const Case& test : cases) {
        // EXPECT goes on after a failure, so one wrong total does not hide the cases after it; the
        // name tells which one failed.
        EXPECT_EQ(counted(test.text), test.expected) << test.what;
    }
}

// Nine levels of ten references stand for a billion rectangles. The nesting is tried with uses,
// with entities and inside compressed data, because an expansion missed in one form would let a
// tiny text through with a small cost.
TEST(SVGComplexity, ABillionLaughsPassesTheLimitAtOnce) {
    const std::string uses = nestedUses(9, 10);
    // Holds the premise of the test: the text is short, so a cost past the limit can come from the
    // nesting alone and not from its length.
    ASSERT_LT(uses.size(), 2500u);
    EXPECT_EQ(counted(uses), limit + 1);

    // The same nesting in entities that expand to elements, written as
    // markup or as references to its characters, which the declaration
    // replaces.
    for (const std::string element : {"<rect/>", "&#60;rect/&#x3E;"}) {
        // e0 is the element itself and each later entity is ten references to the one before. An
        // XML parser keeps entity references in a declared value as they are and expands them
        // where the entity is used, so the declarations stay small.
        std::string entities = "<!DOCTYPE svg [\n<!ENTITY e0 \"" + element + "\">\n";
        for (int level = 1; level <= 9; ++level) {
            std::string value;
            for (int copy = 0; copy < 10; ++copy) {
                value += "&e" + std::to_string(level - 1) + ";";
            }
            entities += "<!ENTITY e" + std::to_string(level) + " \"" + value + "\">\n";
        }
        entities += "]>\n";
        EXPECT_EQ(counted(svg("&e9;", entities)), limit + 1) << element;
        // The counterpart below the limit: e2 is ten times ten rectangles, and with the root that
        // makes 101. It shows that both spellings of the element turn into markup. Had the second
        // one stayed character data, no rectangle would have been counted.
        EXPECT_EQ(counted(svg("&e2;", entities)), 101u) << element;
    }

    // A character reference that spells the reference.
    EXPECT_EQ(counted(svg(R"(<defs><g id="a"><rect/><rect/></g></defs><use href="&#x23;a"/>)")),
              1 + 1 + 1 + 3);

    // Compressed, as librsvg reads it too.
    EXPECT_EQ(counted(gzipped(uses)), limit + 1);
}

// A referenced file is charged like an element of the document: its root and whatever it draws,
// again for each reference.
TEST(SVGComplexity, OtherSVGFilesCountAsDrawnByTheDocument) {
    const TemporaryFolder folder;
    // Each file draws the next ten times.
    writeText(folder / "c.svg", svg(std::string(10, ' ') + "<rect/><rect/><rect/>"));
    std::string drawsC, drawsB;
    for (int copy = 0; copy < 10; ++copy) {
        drawsC += R"(<image href="c.svg"/>)";
        drawsB += R"(<use href="b.svg#x"/>)";
    }
    writeText(folder / "b.svg", svg(drawsC));
    // c.svg costs 4, its root and three rectangles, as the leading spaces count nothing. b.svg
    // costs 1 + 10 × (1 + 4) = 51, and the document 1 + 10 × (1 + 51) = 521. The address b.svg#x
    // names an id that b.svg does not hold, and the file is charged whole all the same.
    EXPECT_EQ(counted(svg(drawsB), folder.path()), 1 + 10 * (1 + 1 + 10 * (1 + 4)));
    // A file that draws itself is drawn no deeper.
    EXPECT_EQ(counted(svg(R"(<image href="self.svg"/>)"), folder.path()), 1 + 1 + 1);
    writeText(folder / "self.svg", svg(R"(<image href="self.svg"/>)"));
    // Now the file exists and adds its root and its image, 2 in all, while the image inside it
    // adds nothing more. The call passes no path for the document itself, so the loop has to be
    // noticed from the files read.
    EXPECT_EQ(counted(svg(R"(<image href="self.svg"/>)"), folder.path()), 1 + 1 + 2);
    // Data that is no document counts as a bitmap does.
    EXPECT_EQ(counted(svg(R"(<image href="data:image/svg+xml;base64,AAAA"/>)"), folder.path()),
              1 + 1 + 1);
}

// Puts no separator between the copies, so a caller whose pieces need one, such as numbers in path
// data, includes it in the text. A count of zero gives an empty string.
std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int copy = 0; copy < times; ++copy) {
        result += text;
    }
    return result;
}

// The filter stands outside any defs and costs 1 there; each rectangle that names it is charged
// for the filter again. The rectangles are 10 × 10, the full size of the root, so the effects work
// on the whole drawing and not on a small part of it.
std::string filtered(const std::string& effects, int uses = 1) {
    return svg(R"(<filter id="f">)" + effects + "</filter>" +
               repeated(R"x(<rect width="10" height="10" filter="url(#f)"/>)x", uses));
}

// Work that grows inside a single element is charged on top of that element, and repeated with
// each drawing. A blur used twice comes to 1 + 1 + 2 × (1 + 1 + 2501) = 5008. Noise of 20 octaves
// costs about 70,500 and would pass once, but ten drawings of it do not. Morphology is charged for
// one more than each radius, so radii 2 and 1 give (3 + 2) × 4000 = 20,000.
TEST(SVGComplexity, TextPathsAndFiltersCountTheirWorkEachTimeTheyAreDrawn) {
    struct Case {
        const char* what;
        std::string text;
        // The cost of the whole document, not just of the part that names the case. It is written
        // as a sum so that each charge can be traced.
        std::uint64_t expected;
    };
    // A hundred characters make the square term come out whole: 100 × 100 / 200 = 50. Remainders
    // are dropped, so the ten characters of the references case add 100 / 200 = 0 and cost just
    // 10.
    const std::string hundred(100, 'a');
    // The root, the filter, each rect, and the filter again for each.
    const auto filterUses = [](std::uint64_t effects, std::uint64_t uses) {
        // The caller's number already includes the 1 for the effect element, which is why the
        // cases pass sums such as 1 + 500. The two ones inside the brackets are the rectangle and
        // the filter it draws through.
        return 1 + 1 + uses * (1 + 1 + effects);
    };
    // The text in a span is squared together with the text around it: 50 + 50 characters cost 50,
    // where two separate squares of 50 would give about half of that. A path of 48,000 numbers
    // costs 48,000 / 16 = 3000 plus 48,000² / 1,000,000 = 2304. Ten drawings come to 53,062 and
    // pass, twenty come to 106,122 and do not. Long texts and paths go over through their squares:
    // 21,600 characters alone would be far below the limit.
    const Case cases[] = {
        // Characters, and their square over 200.
        {"a text", svg("<text>" + hundred + "</text>"), 1 + (1 + 100 + 50)},
        {"spans count with their text",
         svg("<text>" + hundred.substr(50) + "<tspan>" + hundred.substr(50) + "</tspan></text>"),
         1 + (1 + 100 + 50) + 1},
        {"characters as references, entities and CDATA",
         svg("<text>&#x41;&e;<![CDATA[" + hundred.substr(96) + "]]></text>",
             "<!DOCTYPE svg [<!ENTITY e \"" + hundred.substr(95) + "\">]>"),
         1 + (1 + 10)},
        {"characters, not bytes", svg("<text>\xC3\xA9\xE2\x82\xAC</text>"), 1 + (1 + 2)},
        {"white space between elements is no text", svg("\n    <rect/>\n    <rect/>\n"), 3},
        {"a text drawn twice",
         svg(R"(<defs><text id="t">)" + hundred +
             R"(</text></defs><use href="#t"/><use href="#t"/>)"),
         1 + 1 + 2 * (1 + 151)},
        {"a text of 21,600 characters", svg("<text>" + std::string(21600, 'a') + "</text>"),
         limit + 1},
        // One for every 16 numbers and commands, and their square over a
        // million.
        {"a path", svg(R"(<path d="M0 0)" + repeated(" L1 1", 53) + R"("/>)"), 1 + (1 + 10)},
        {"a polyline", svg(R"(<polyline points=")" + repeated("1,1 ", 80) + R"("/>)"),
         1 + (1 + 10)},
        {"a path of 200,000 segments",
         svg(R"(<path stroke="#000" d="M0 0)" + repeated(" L9 9 L0 0", 100000) + R"("/>)"),
         limit + 1},
        {"a path of 48,000 numbers drawn 10 times",
         svg(R"(<defs><path id="p" d=")" + repeated("1 ", 48000) + R"("/></defs>)" +
             repeated(R"(<use href="#p"/>)", 10)),
         1 + 1 + 10 * (1 + 1 + 3000 + 2304)},
        {"and 20 times",
         svg(R"(<defs><path id="p" d=")" + repeated("1 ", 48000) + R"("/></defs>)" +
             repeated(R"(<use href="#p"/>)", 20)),
         limit + 1},
        // Filter effects cost 500, blurs 2000 more, noise 3500 an octave,
        // morphology 4000 for each pixel of its width and height and a
        // convolution 100 for each number of its kernel.
        {"an offset", filtered(R"(<feOffset dx="1"/>)"), filterUses(1 + 500, 1)},
        {"a blur used twice", filtered(R"(<feGaussianBlur stdDeviation="2"/>)", 2),
         filterUses(1 + 500 + 2000, 2)},
        {"noise", filtered(R"(<feTurbulence numOctaves="4"/>)"), filterUses(1 + 500 + 14000, 1)},
        {"noise of one octave", filtered("<feTurbulence/>"), filterUses(1 + 500 + 3500, 1)},
        {"noise of 1,000 octaves", filtered(R"(<feTurbulence numOctaves="1000"/>)"), limit + 1},
        {"noise of 100,000 octaves", filtered(R"(<feTurbulence numOctaves="100000"/>)"), limit + 1},
        {"noise of 20 octaves drawn ten times", filtered(R"(<feTurbulence numOctaves="20"/>)", 10),
         limit + 1},
        {"morphology", filtered(R"(<feMorphology radius="2 1"/>)"),
         filterUses(1 + 500 + (3 + 2) * 4000, 1)},
        {"morphology of radius 1,000", filtered(R"(<feMorphology radius="1000"/>)"), limit + 1},
        {"a convolution",
         filtered(R"(<feConvolveMatrix order="3" kernelMatrix="1 1 1 1 1 1 1 1 1"/>)"),
         filterUses(1 + 500 + 9 * 100, 1)},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(counted(test.text), test.expected) << test.what;
    }
}

// librsvg ends the process on these as it reads them, or reads them in a
// way that this pass could not count.
TEST(SVGComplexity, FindsWhatLibrsvgCannotReadWithoutEndingTheProcess) {
    // Writes a 1 followed by zeros up to the asked count, which need not match the order; some
    // cases depend on that mismatch. An empty order leaves the attribute out altogether, so that
    // its default applies.
    const auto kernel = [](const std::string& order, int numbers) {
        std::string list;
        for (int number = 0; number < numbers; ++number) {
            list += number == 0 ? "1" : " 0";
        }
        const std::string orderAttribute = order.empty() ? "" : R"( order=")" + order + R"(")";
        // `filtered` returns a complete document with a rectangle that uses the filter. The case
        // inside definitions nests that whole document in a defs, so neither filter nor rectangle
        // is drawn there, and the hazard must still be found.
        return filtered("<feConvolveMatrix" + orderAttribute + R"( kernelMatrix=")" + list +
                        R"("/>)");
    };
    const std::string utf8 = svg("<rect/>");
    const std::string declared = R"(<?xml version="1.0" encoding="ENCODING"?>)";
    const auto declaring = [&](const std::string& encoding) {
        std::string text = declared + utf8;
        // The search is case-sensitive, so it skips the lower-case attribute name and finds the
        // capital placeholder. The 8 is the length of that placeholder and has to change with it.
        return text.replace(text.find("ENCODING"), 8, encoding);
    };
    // Begins with the two bytes of a little-endian byte order mark.
    std::string utf16{'\xFF', '\xFE'};
    for (const char c : utf8) {
        // Widens each byte by a zero byte, which gives correct UTF-16 because the text is plain
        // ASCII. The braces add both characters; a string literal would end at the zero.
        utf16 += {c, '\0'};
    }
    // libxml2 reads no start tag, and no attribute once its references are
    // replaced, past ten million bytes.
    const auto noted = [](const std::string& name, std::size_t bytes) {
        // The leading space lets several of these attributes follow each other in one tag. One
        // value of 10,000,001 bytes is too long by itself, while two of 5,000,001 are each
        // acceptable and go over only in sum.
        return " data-" + name + R"(=")" + std::string(bytes, 'a') + R"(")";
    };
    // A tenth of the bound on an attribute. Eleven references to it make 11 million bytes once
    // they are replaced, though the text itself holds the value once.
    const std::string tenthOfALimit(1000000, 'a');
    const auto expanded = [&](int times) {
        std::string uses;
        for (int time = 0; time < times; ++time) {
            uses += "&n;";
        }
        return svg(R"(<rect data-note=")" + uses + R"("/>)",
                   R"(<!DOCTYPE svg [<!ENTITY n ")" + tenthOfALimit + R"(">]>)");
    };
    // Cases sit close to both sides of a bound where they can. A kernel may hold 400 numbers, as
    // 20 × 20 or 1 × 400; 21 × 21 = 441 and 1 × 401 are refused, and so is a list that does not
    // match its order. Dashes are judged by their number: an outline of 400 in steps of 4 makes
    // 100 and passes, while a line of 10,000 in dashes of 0.001 makes ten million and is refused.
    struct Case {
        const char* what;
        std::string text;
        // Whether a hazard must be reported. Its wording is left to the test that follows the
        // doors librsvg reads through.
        bool hazard;
    };
    // Text is judged by its size after relative sizes, transforms and viewBoxes are multiplied
    // together. A size of 1000 at a scale of 10 gives 10,000 and passes; 1000 × 100 × 200% =
    // 200,000 is refused. A tiny size does not make up for a huge scale: 1e-9 in a viewBox of 1e-9
    // on a 10 wide viewport comes out at 10, and is refused all the same. Stretching one way is
    // enough, and a huge scale without text is let through.
    const Case cases[] = {
        {"an attribute of ten million bytes and one", svg("<rect" + noted("a", 10000001) + "/>"),
         true},
        {"a start tag of two attributes past ten million bytes",
         svg("<rect" + noted("a", 5000001) + noted("b", 5000001) + "/>"), true},
        {"an attribute past ten million bytes once its entities are replaced", expanded(11),
         true},
        {"a kernel of 3 × 3", kernel("3", 9), false},
        {"the order left out is 3 × 3", kernel("", 9), false},
        {"a kernel of 20 × 20", kernel("20", 400), false},
        {"a kernel of 1 × 400", kernel("1 400", 400), false},
        {"a kernel of 21 × 21", kernel("21", 441), true},
        {"a kernel of 400 × 400", kernel("400", 160000), true},
        {"a kernel of 1 × 401", kernel("1 401", 401), true},
        {"a kernel of 3 × 3 with 400 numbers", kernel("3", 400), true},
        {"a kernel of 3 × 3 with 8 numbers", kernel("3", 8), true},
        {"an order that is not whole", kernel("2.5", 6), true},
        {"an order of 0", kernel("0", 0), true},
        {"no kernel", filtered(R"(<feConvolveMatrix order="3"/>)"), true},
        {"a kernel inside a file's definitions, drawn or not",
         svg("<defs>" + kernel("21", 441) + "</defs>"), true},
        {"tiling", filtered("<feFlood/><feTile/>"), true},
        {"text at 1,000 pixels", svg(R"(<text font-size="1000">x y</text>)"), false},
        {"text at ten million pixels", svg(R"(<text font-size="1e7">x y</text>)"), true},
        {"in inches", svg(R"(<text font-size="10000in">x y</text>)"), true},
        {"a font shorthand in a style", svg(R"(<text style="font: bold 2e7px serif">x y</text>)"),
         true},
        {"relative sizes that multiply past the bound",
         svg(R"(<g font-size="1000px"><g font-size="100em"><text font-size="200%">x</text></g></g>)"),
         true},
        {"a style sheet's size", svg(R"(<style>text { font-size: 3e7px }</style><text>x y</text>)"),
         true},
        {"a style sheet's factor at every depth",
         svg(R"(<style>g { font-size: 10em }</style><g><g><g><g><text>x</text></g></g></g></g>)"),
         true},
        {"a style sheet's factor in a shallow document",
         svg(R"(<style>text { font-size: 2em }</style><text>x</text>)"), false},
        // Drawn through its transforms: small text at a huge scale is huge.
        {"text at a scale of a billion",
         svg(R"x(<g transform="scale(1e9)"><text font-size="10">Ab</text></g>)x"), true},
        {"text at a scale of a billion set in a style",
         svg(R"x(<g style="transform:scale(1e9)"><text font-size="10">Ab</text></g>)x"), true},
        {"text stretched one way only",
         svg(R"x(<text transform="matrix(1e9 0 0 1e-9 0 0)" font-size="10">Ab</text>)x"), true},
        {"scales that multiply through groups",
         svg(R"x(<g transform="scale(1000)"><g transform="translate(5) scale(1000)">)x"
             R"(<text>x</text></g></g>)"),
         true},
        {"text at 1,000 pixels in a scale of ten",
         svg(R"x(<g transform="scale(10)"><text font-size="1000">x</text></g>)x"), false},
        {"a style sheet's size at a group's scale",
         svg(R"(<style>text { font-size: 500px }</style>)"
             R"x(<g transform="scale(1000)"><text>x</text></g>)x"),
         true},
        {"a huge scale with no text in it",
         svg(R"x(<g transform="scale(1e6)"><rect width="1e-5" height="1e-5"/></g>)x"), false},
        {"text drawn through a use",
         svg(R"(<defs><text id="t" font-size="100">Ab</text></defs>)"
             R"x(<use href="#t" transform="scale(5000)"/>)x"),
         true},
        {"text drawn through a use inside a use",
         svg(R"x(<defs><text id="t" font-size="10">Ab</text>)x"
             R"x(<use id="u" xlink:href="#t" transform="scale(1000)"/></defs>)x"
             R"x(<use href="#u" transform="scale(1000)"/>)x"),
         true},
        {"text a use gives a size to",
         svg(R"x(<defs><g id="g"><text transform="scale(1000)">Ab</text></g></defs>)x"
             R"x(<use href="#g" font-size="1000"/>)x"),
         true},
        {"text in a nested viewBox of a billionth",
         svg(R"(<svg width="10" height="10" viewBox="0 0 1e-9 1e-9">)"
             R"(<text font-size="1e-9">Ab</text></svg>)"),
         true},
        {"text in a nested viewBox the root's size gives a viewport",
         svg(R"(<svg viewBox="0 0 1e-6 1e-6"><text font-size="1e-6">Ab</text></svg>)"), true},
        {"text in a symbol a use stretches onto a huge viewport",
         svg(R"(<defs><symbol id="s" viewBox="0 0 1 1"><text font-size="0.5">Ab</text></symbol>)"
             R"(</defs><use href="#s" width="1e6" height="1e6"/>)"),
         true},
        {"text in a symbol a use gives all of the root's viewport",
         svg(R"(<defs><symbol id="s" viewBox="0 0 1e-5 1e-5"><text font-size="1">Ab</text>)"
             R"(</symbol></defs><use href="#s"/>)"),
         true},
        {"text in a symbol stretched one way only",
         svg(R"(<defs><symbol id="s" viewBox="0 0 1 1" preserveAspectRatio="none">)"
             R"(<text font-size="0.5">Ab</text></symbol></defs>)"
             R"(<use href="#s" width="1" height="1e6"/>)"),
         true},
        {"icons and labels in symbols drawn at their size and twice it",
         svg(R"(<defs><symbol id="i" viewBox="0 0 24 24"><path d="M2 2 L22 22"/>)"
             R"(<text font-size="12">A</text></symbol></defs>)"
             R"(<use href="#i" width="24" height="24"/><use href="#i" width="48" height="48"/>)"
             R"(<use href="#i"/>)"),
         false},
        {"text in a marker its viewBox stretches",
         svg(R"(<defs><marker id="m" viewBox="0 0 1 1" markerWidth="1e6" markerHeight="1e6" )"
             R"(markerUnits="userSpaceOnUse"><text font-size="0.5">Ab</text></marker></defs>)"
             R"x(<path d="M0 0 L5 5" marker-end="url(#m)"/>)x"),
         true},
        {"text in a marker drawn in widths of a wide stroke",
         svg(R"(<defs><marker id="m"><text font-size="10">Ab</text></marker></defs>)"
             R"x(<path d="M0 0 L5 5" stroke="#000" stroke-width="20000" marker-mid="url(#m)"/>)x"),
         true},
        {"a labelled arrowhead on a line",
         svg(R"(<defs><marker id="m" viewBox="0 0 10 10" markerWidth="6" markerHeight="6">)"
             R"(<path d="M0 0 L10 5 L0 10 z"/><text font-size="8">1</text></marker></defs>)"
             R"x(<path d="M0 0 L9 9" stroke="#000" stroke-width="4" marker-end="url(#m)"/>)x"),
         false},
        {"text in a pattern whose viewBox is stretched onto its tile",
         svg(R"(<defs><pattern id="p" viewBox="0 0 1 1" width="1e6" height="1e6" )"
             R"(patternUnits="userSpaceOnUse"><text font-size="0.5">Ab</text></pattern></defs>)"
             R"x(<rect width="10" height="10" fill="url(#p)"/>)x"),
         true},
        {"text in a pattern whose content is in the box it fills",
         svg(R"(<defs><pattern id="p" width="1" height="1" patternContentUnits="objectBoundingBox">)"
             R"(<text font-size="0.5">Ab</text></pattern></defs>)"
             R"x(<rect width="1e6" height="1e6" fill="url(#p)"/>)x"),
         true},
        {"text in a pattern under a patternTransform",
         svg(R"(<defs><pattern id="p" width="10" height="10" patternUnits="userSpaceOnUse" )"
             R"x(patternTransform="scale(1e6)"><text font-size="1">Ab</text></pattern></defs>)x"
             R"x(<rect width="10" height="10" style="fill: url(#p)"/>)x"),
         true},
        {"a tile of labels",
         svg(R"(<defs><pattern id="p" viewBox="0 0 10 10" width="20" height="20" )"
             R"(patternUnits="userSpaceOnUse"><text font-size="8">x</text></pattern></defs>)"
             R"x(<rect width="10" height="10" fill="url(#p)"/>)x"),
         false},
        // cairo takes minutes over these rather than ending the process.
        {"a stroke ten wide", svg(R"(<path d="M0 0 L9 9" stroke="#000" stroke-width="10"/>)"),
         false},
        {"a stroke two billion wide",
         svg(R"(<text stroke="#000" stroke-width="2147483647">hello</text>)"), true},
        {"a style sheet's stroke width", svg(R"(<style>* { stroke-width: 1e9 }</style><rect/>)"),
         true},
        {"a dashed outline of ordinary length",
         svg(R"(<rect width="100" height="100" stroke="#000" stroke-dasharray="2 2"/>)"), false},
        {"a line of four billion cut into dashes",
         svg(R"(<line x2="4294967296" stroke="#000" stroke-dasharray="0.5 1"/>)"), true},
        {"dashes a group gives its path",
         svg(R"(<g stroke-dasharray="0.001"><path d="M0 0 L10000 0" stroke="#000"/></g>)"), true},
        {"dashes a style sheet gives every path",
         svg(R"(<style>path { stroke-dasharray: 0.001 }</style><path d="M0 0 L10000 0"/>)"), true},
        {"UTF-8", utf8, false},
        {"declared UTF-8", declaring("UTF-8"), false},
        {"declared ISO 8859-1", declaring("ISO-8859-1"), false},
        {"declared UTF-7", declaring("UTF-7"), true},
        {"UTF-16", utf16, true},
        {"compressed", gzipped(kernel("21", 441)), true},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(assessed(test.text).hazard.has_value(), test.hazard) << test.what;
    }
}

// The files that must not be followed hold the billion nested uses. If one were read, the cost
// would jump from 3 to limit + 1, so a mistaken step out of the folder cannot look like a correct
// count.
TEST(SVGComplexity, FollowsOnlyFilesLibrsvgLoadsAndListsEachOnce) {
    const TemporaryFolder outside;
    // The document's folder lies two levels below the temporary one, so that one case can leave it
    // by one step and another by two.
    const auto folder = outside / "package" / "images";
    std::filesystem::create_directories(folder / "sub");
    const std::string laughs = nestedUses(9, 10);
    writeText(outside / "outside.svg", laughs);
    writeText(outside / "package" / "beside.svg", laughs);
    // The link's name lies inside the folder and its target outside. A check of the name alone
    // would let it through; the target has to be looked at.
    std::filesystem::create_symlink(outside / "outside.svg", folder / "link.svg");
    writeText(folder / "sub" / "inside.svg", svg("<rect/><rect/>"));
    // A bitmap is handed to the image loaders, never read as a document,
    // whatever markup its bytes happen to hold.
    writeText(folder / "photo.png", "\x89PNG\r\n\x1A\n" + laughs);

    struct Case {
        const char* what;
        std::string href;
        std::uint64_t expected;
        // Files expected to be listed, in order. The list and the cost are independent: the bitmap
        // and the file that is not there yet are listed although they count as a single element,
        // while files out of bounds are not listed at all.
        std::vector<std::filesystem::path> files;
    };
    const auto inside = folder / "sub" / "inside.svg";
    // The file inside costs 3, its root and two rectangles, so a case tells by its last term
    // whether the file was read. %65 is the letter e, which makes the escaped name the same file
    // as the plain one. The file address has three slashes in a row, two of its own and the first
    // of the absolute path.
    const Case cases[] = {
        // The root, the image, and the file as one element when it is not
        // read as a document.
        {"a file outside the folder", "../../outside.svg", 1 + 1 + 1, {}},
        {"a file beside the folder", "../beside.svg", 1 + 1 + 1, {}},
        {"an absolute path outside", (outside / "outside.svg").string(), 1 + 1 + 1, {}},
        {"a link out of the folder", "link.svg", 1 + 1 + 1, {}},
        {"a file inside", "sub/inside.svg", 1 + 1 + 3, {inside}},
        {"an absolute path inside", inside.string(), 1 + 1 + 3, {inside}},
        {"a file address inside", "file://" + inside.string(), 1 + 1 + 3, {inside}},
        {"an escaped name", "sub/insid%65.svg", 1 + 1 + 3, {inside}},
        {"a bitmap", "photo.png", 1 + 1 + 1, {folder / "photo.png"}},
        {"a file not there yet", "sub/later.svg", 1 + 1 + 1, {folder / "sub" / "later.svg"}},
    };
    for (const Case& test : cases) {
        const auto result = assessed(svg(R"(<image href=")" + test.href + R"("/>)"), folder);
        EXPECT_EQ(result.cost, test.expected) << test.what;
        EXPECT_EQ(result.files, test.files) << test.what;
    }

    // Ten references to one file: listed once, counted ten times.
    const auto tenTimes = assessed(svg(repeated(R"(<image href="sub/inside.svg"/>)", 10)), folder);
    // Each of the ten images costs 1 plus the 3 of the file, 41 with the root.
    EXPECT_EQ(tenTimes.cost, 1 + 10 * (1 + 3));
    EXPECT_EQ(tenTimes.files, std::vector<std::filesystem::path>{inside});

    // What a file drawn holds counts, convolutions too.
    writeText(folder / "sub" / "kernel.svg",
              filtered(R"(<feConvolveMatrix order="21" kernelMatrix="1"/>)"));
    // An order of 21 asks for 441 numbers, past the bound of 400, and the list here has one. The
    // hazard belongs to the file but has to appear on the document that draws it.
    EXPECT_TRUE(assessed(svg(R"(<image href="sub/kernel.svg"/>)"), folder).hazard);
}

// The root is written anew as an empty element. It keeps the SVG namespace and the attributes that
// set its size; the xlink declaration, the content and, in the second case, the x position are
// gone.
TEST(SVGComplexity, TheRootAloneKeepsTheSize) {
    EXPECT_EQ(assessed(svg(R"(<rect/>)")).rootAlone,
              R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)");
    const std::string quoted =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox='0 0 "&amp;&lt;' x="1"><rect/></svg>)";
    // The value came in single quotes and goes out in double ones, so the double quote it holds
    // has to become &quot;. The ampersand and the less-than sign must still be escaped afterwards,
    // or the result would no longer be well-formed.
    EXPECT_EQ(assessed(quoted).rootAlone,
              R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 &quot;&amp;&lt;"/>)");
}

// Leaves letters, digits and three marks as they are and writes any other byte as a percent sign
// with two hex digits, so < becomes %3C. That covers quotes, # and &, which would otherwise end
// the attribute or the address the result is put into.
std::string percentEncoded(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string result;
    for (const char c : text) {
        // Made unsigned first: `std::isalnum` is undefined for negative values, and a negative
        // byte would also give a wrong index into the digits below.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '.' || c == '_') {
            result += c;
        } else {
            result += {'%', hex[byte >> 4], hex[byte & 15]};
        }
    }
    return result;
}

// Every way librsvg reads more than the document's own elements: each must
// be read by the pass too, so that what librsvg cannot draw is refused
// whichever door it comes through, and what it can is let through.
TEST(SVGComplexity, FollowsEveryDoorLibrsvgReadsThrough) {
    const TemporaryFolder folder;
    // Refused as soon as it is read, whatever its cost, so it serves as the probe: a door that is
    // not followed leaves the outer document harmless and the case fails. The tiling filter and
    // the huge font serve in the same way.
    const std::string convolution = filtered(R"(<feConvolveMatrix order="21" kernelMatrix="1"/>)");
    const std::string tiling = filtered("<feFlood/><feTile/>");
    const std::string hugeFont = svg(R"(<text font-size="5000000px">x</text>)");
    const std::string harmless = svg(R"(<rect width="5" height="5"/>)");
    const std::string bigFont = "text { font-size: 5000000px }";
    writeText(folder / "conv.svg", convolution);
    writeText(folder / "harmless.svg", harmless);
    writeText(folder / "big.css", bigFont);
    writeText(folder / "small.css", "text { font-size: 20px }");
    writeText(folder / "imports-big.css", "@import 'big.css';");
    // Imports itself. The case that uses it expects no refusal, so a loop of sheets has to end
    // quietly, unlike a loop of includes.
    writeText(folder / "loop.css", "@import \"loop.css\"; rect { fill: red }");
    writeText(folder / "self.svg", svg(R"(<xi:include href="self.svg"/>)"));
    // This file and the next include each other, which closes the loop through a second file and
    // not through the document's own name.
    writeText(folder / "a.svg", svg(R"(<xi:include href="b.svg"/>)"));
    writeText(folder / "b.svg", svg(R"(<xi:include href="a.svg"/>)"));
    // As the content of a text these cost 30,000² / 200 = 4,500,000 by the square of their number,
    // far past the limit.
    writeText(folder / "words.txt", std::string(30000, 'a'));
    writeText(folder / "cut.svgz", gzipped(convolution).substr(0, 40));
    writeText(folder / "whole.svgz", gzipped(harmless));
    constexpr char iconHeader[] = "\0\0\1\0\1\0\x10\x10\0\0\x01\0 \0";
    // The header contains zero bytes, so its length is given; built from the pointer alone, the
    // string would end at the first zero. The 1 taken off is the zero the compiler adds to the
    // literal.
    writeText(folder / "icon.ico",
              std::string(iconHeader, sizeof iconHeader - 1) + std::string(100, '\xC8'));
    writeText(folder / "photo.png", "\x89PNG\r\n\x1A\n" + std::string(100, '\xFF'));
    // Names read in files of a subfolder, which librsvg looks for beside
    // those files, where the folder itself holds none of them.
    std::filesystem::create_directory(folder / "sub");
    writeText(folder / "sub" / "sub-big.css", bigFont);
    writeText(folder / "sub" / "sub-conv.svg", convolution);
    writeText(folder / "sub" / "imports.css", "@import url(sub-big.css);");
    writeText(folder / "sub" / "imports.svg",
              svg(R"(<style>@import url(sub-big.css);</style><text id="g">x</text>)"));
    writeText(folder / "sub" / "links.svg",
              R"(<?xml-stylesheet type="text/css" href="sub-big.css"?>)" +
                  svg(R"(<text id="g">x</text>)"));
    writeText(folder / "sub" / "includes.svg",
              svg(R"(<xi:include href="sub-conv.svg"/><g id="g"/>)"));
    const auto base64 = [](const std::string& text) {
        // The type says SVG whatever the text holds, and one case passes compressed bytes through
        // it, so compression has to be recognised from the content.
        return "data:image/svg+xml;base64," + Base64::encode(text);
    };
    const auto percent = [](const std::string& text) {
        return "data:image/svg+xml," + percentEncoded(text);
    };
    // Only one case declares this namespace. The others write xi:include with an undeclared prefix
    // and expect it to be followed just the same.
    const std::string xi = R"(xmlns:xi="http://www.w3.org/2001/XInclude" )";
    const auto image = [](const std::string& href) {
        return svg(R"(<image width="5" height="5" href=")" + href + R"("/>)");
    };
    const auto feImage = [](const std::string& href) {
        return filtered(R"(<feImage href=")" + href + R"("/>)");
    };
    const auto pattern = [](const std::string& href) {
        return svg(R"(<pattern id="p" href=")" + href + R"x("/><rect fill="url(#p)"/>)x");
    };
    const std::string laughs = nestedUses(9, 10);
    std::string circles;
    for (int circle = 0; circle < 3000; ++circle) {
        // By their number these would cost 3001 with the root and pass. It is their radius that
        // has to bring them over the limit.
        circles += R"(<circle r="1e9"/>)";
    }
    // 65 MB, one more than the 64 the case is named for. Spaces compress to very little, so the
    // text in the table stays small.
    std::string oversized(65 << 20, ' ');
    // Overwrites the first bytes and leaves the length as it is. What remains is a harmless
    // drawing followed by white space, which leaves its unpacked size as the only ground for
    // refusal.
    oversized.replace(0, harmless.size(), harmless);
    struct Case {
        const char* what;
        std::string text;
        // The start of the reason it is refused for; empty when drawn.
        std::string reason;
    };
    // Several names are spelled so that they match a file only once decoded. In the style sheets
    // \6f is the letter o, \69 followed by a space is i, and &#64; is the at sign. In the images
    // the backslash stands for a slash and the line break inside the name is dropped. A reading
    // that compared the raw text would find no such file and let the document through.
    const Case cases[] = {
        {"data: in base64 in an image", image(base64(convolution)), "its convolution filter"},
        {"data: percent-encoded in an image", image(percent(convolution)), "its convolution"},
        {"data: in an feImage", feImage(base64(tiling)), "its filter tiles"},
        {"data: in a pattern", pattern(percent(hugeFont)), "its text can be set larger"},
        {"data: scaled text in an image",
         image(base64(svg(R"x(<g transform="scale(1e9)"><text font-size="10">Ab</text></g>)x"))),
         "its text can be set larger"},
        {"data: drawing nested uses", image(base64(laughs)), "it draws more than"},
        {"data: compressed", image(base64(gzipped(convolution))), "its convolution"},
        {"data: that is harmless", image(base64(harmless)), ""},
        {"data: that is a bitmap", image("data:image/png;base64," + Base64::encode("\x89PNG")), ""},
        {"@import with quotes", svg(R"(<style>@import "big.css";</style><text>x</text>)"),
         "its text can be set larger"},
        {"@import url()", svg(R"(<style>@import url(big.css);</style><text>x</text>)"),
         "its text can be set larger"},
        {"@import through another sheet",
         svg(R"(<style>@import url("imports-big.css");</style><text>x</text>)"),
         "its text can be set larger"},
        {"xml-stylesheet",
         R"(<?xml-stylesheet type="text/css" href="big.css"?>)" + svg("<text>x</text>"),
         "its text can be set larger"},
        {"@import of data:text/css",
         svg("<style>@import url(\"data:text/css," + percentEncoded(bigFont) +
             "\");</style><text>x</text>"),
         "its text can be set larger"},
        {"@import whose name holds a CSS escape",
         svg(R"(<style>@imp\6frt "big.css";</style><text>x</text>)"), "its text can be set larger"},
        {"@import of an address that holds a CSS escape",
         svg(R"(<style>@import url(b\69 g.css);</style><text>x</text>)"),
         "its text can be set larger"},
        {"@import written with a character reference",
         svg(R"(<style>&#64;import "big.css";</style><text>x</text>)"),
         "its text can be set larger"},
        {"@import through a sheet in a subfolder",
         svg(R"(<style>@import url(sub/imports.css);</style><text>x</text>)"),
         "its text can be set larger"},
        {"@import in a document used from a subfolder", svg(R"(<use href="sub/imports.svg#g"/>)"),
         "its text can be set larger"},
        {"xml-stylesheet in a document used from a subfolder",
         svg(R"(<use href="sub/links.svg#g"/>)"), "its text can be set larger"},
        {"xi:include in a document used from a subfolder",
         svg(R"(<use href="sub/includes.svg#g"/>)"), "its convolution"},
        {"@import of a small font", svg(R"(<style>@import "small.css";</style><text>x</text>)"),
         ""},
        {"a sheet importing itself", svg(R"(<style>@import "loop.css";</style><rect/>)"), ""},
        {"file: without slashes", image("file:conv.svg"), "its convolution"},
        {"FILE: with one slash", image("FILE:" + (folder / "conv.svg").string()),
         "its convolution"},
        {"a backslash", image(R"(.\conv.svg)"), "its convolution"},
        {"a line break inside the name", image("con&#10;v.svg"), "its convolution"},
        {"xi:include with its namespace",
         R"(<svg xmlns="http://www.w3.org/2000/svg" )" + xi +
             R"(width="10" height="10"><xi:include href="conv.svg"/></svg>)",
         "its convolution"},
        {"xi:include of itself", svg(R"(<xi:include href="self.svg"/>)"), "it includes itself"},
        {"xi:include of itself by an empty address", svg(R"(<xi:include href=""/>)"),
         "it includes itself"},
        {"xi:include round two files", svg(R"(<xi:include href="a.svg"/>)"), "it includes itself"},
        {"xi:include of a harmless file", svg(R"(<xi:include href="harmless.svg"/>)"), ""},
        {"xi:include of text in a text",
         svg(R"(<text><xi:include href="words.txt" parse="text"/></text>)"), "it draws more than"},
        {"xi:include of a sheet into a style",
         svg(R"(<style><xi:include href="big.css" parse="text"/></style><text>x</text>)"),
         "its text can be set larger"},
        {"compressed and cut short", gzipped(convolution).substr(0, 40), "it holds compressed"},
        {"compressed past 64 MB", gzipped(oversized), "it holds compressed"},
        {"a file compressed and cut short", image("cut.svgz"), "it holds compressed"},
        {"a file compressed whole", image("whole.svgz"), ""},
        {"an icon", image("icon.ico"), ""},
        {"a photo", image("photo.png"), ""},
        {"3,000 circles a billion wide", svg(circles), "it draws more than"},
    };
    for (const Case& test : cases) {
        // The document is given the path of self.svg, which makes an empty include address refer
        // to it.
        const auto result = assessed(test.text, folder.path(), folder / "self.svg");
        std::string reason = result.hazard.value_or("");
        // A cost past the limit sets no hazard text here, so it gets a wording of its own that the
        // table can name. A hazard comes first when both apply.
        if (reason.empty() && result.cost > limit) {
            reason = "it draws more than";
        }
        if (test.reason.empty()) {
            EXPECT_EQ(reason, "") << test.what;
        } else {
            // Compares the beginning only, so the table can leave out the details that follow in
            // the reason.
            EXPECT_TRUE(reason.starts_with(test.reason)) << test.what << ": " << reason;
        }
    }
}

// The list is compared as a vector, so its order matters too: first the sheet named before the
// root, then the style's import and what that imports, then the includes.
TEST(SVGComplexity, ListsTheSheetsAndIncludedFilesAsFilesItReads) {
    const TemporaryFolder folder;
    writeText(folder / "c.css", "@import 'd.css';");
    writeText(folder / "d.css", "rect { fill: red }");
    writeText(folder / "part.svg", svg("<rect/>"));
    // e.css and t.txt are never written. They are listed all the same, and their absence is no
    // hazard.
    const auto result = assessed(R"(<?xml-stylesheet href="e.css"?>)" +
                                     svg(R"(<style>@import "c.css";</style>)"
                                         R"(<xi:include href="part.svg"/>)"
                                         R"(<text><xi:include href="t.txt" parse="text"/></text>)"),
                                 folder.path());
    EXPECT_EQ(result.files, (std::vector<std::filesystem::path>{
                                folder / "e.css", folder / "c.css", folder / "d.css",
                                folder / "part.svg", folder / "t.txt"}));
    EXPECT_FALSE(result.hazard);

    // As librsvg reads them: a sheet's imports and a document's sheets and
    // includes beside that sheet or document, and only inside its folder;
    // what an included file names, and what any document draws, beside the
    // drawing itself.
    std::filesystem::create_directories(folder / "sub" / "deeper");
    writeText(folder / "sub" / "s.css", "@import 't.css';");
    // Reaches for files in five ways, each under a name of its own, so the list shows where each
    // was looked for. ../up.css leaves the folder of this document, though not that of the
    // drawing, and must not be listed.
    writeText(folder / "sub" / "used.svg",
              R"(<?xml-stylesheet type="text/css" href="x.css"?>)" +
                  svg(R"(<style>@import "y.css"; @import "../up.css";</style>)"
                      R"(<xi:include href="deeper/part.svg"/>)"
                      R"(<g id="g"><use href="drawn.svg#r"/><image href="drawn.png"/></g>)"));
    // Included from a deeper folder, yet its z.css is expected in sub, beside the document that
    // includes it, and not in deeper.
    writeText(folder / "sub" / "deeper" / "part.svg", svg(R"(<style>@import "z.css";</style>)"));
    const auto nested = assessed(
        svg(R"(<style>@import "sub/s.css";</style><use href="sub/used.svg#g"/>)"), folder.path());
    const auto sub = folder / "sub";
    // The sheets and the include are found under sub, since they are resolved beside the file that
    // names them. The two things used.svg draws are found in the top folder, beside the outermost
    // document. Resolving both kinds in the same way would break one half of this list.
    EXPECT_EQ(nested.files, (std::vector<std::filesystem::path>{
                                sub / "s.css", sub / "t.css", sub / "used.svg", sub / "x.css",
                                sub / "y.css", sub / "deeper" / "part.svg", sub / "z.css",
                                folder / "drawn.svg", folder / "drawn.png"}));
    EXPECT_FALSE(nested.hazard);
}

// Shaped after real illustrations: a desktop wallpaper (some 200 curved
// paths, a blurred shape drawn 76 times through `use`, three filters of two
// blurs each) and a deck of playing cards (each card with a blurred shadow,
// its pips drawn through `use`). Their filters work on small regions many
// times, not on the whole drawing each time, so the pass lets them through.
// librsvg still gives each filter a surface of the whole drawing: at full
// size these take seconds, which the worker's time limit bounds. Their
// nominal size is an eighth of their view box so that measuring and drawing
// them stays far inside that limit on a busy machine; the pass weighs them by
// their view box alone.
std::string cardDeck() {
    std::string text =
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
        R"(width="325" height="125" viewBox="0 0 2600 1000"><defs>)"
        R"(<filter id="shadow"><feGaussianBlur in="SourceAlpha" stdDeviation="3"/>)"
        R"(<feOffset dx="2" dy="2"/><feComposite in="SourceGraphic"/></filter>)"
        R"(<filter id="glow"><feGaussianBlur stdDeviation="1.5"/></filter>)";
    const char* suits[] = {"M0 -10 C5 -20 20 -5 0 12 C-20 -5 -5 -20 0 -10z",
                           "M0 -12 L10 0 L0 12 L-10 0z",
                           "M0 -12 C8 -4 14 2 6 6 C3 7 1 6 0 4 L3 12 h-6 L0 4 C-1 6 -3 7 -6 6 "
                           "C-14 2 -8 -4 0 -12z",
                           "M0 -12 a5 5 0 1 1 4 9 a5 5 0 1 1 -2 6 L3 12 h-6 L2 3 a5 5 0 1 1 -2 "
                           "-6 a5 5 0 1 1 0 -9z"};
    for (int suit = 0; suit < 4; ++suit) {
        // The viewBox is 30 wide and centred on the origin, as the suit outlines are. The uses
        // draw it 30 wide as well, so the suit keeps its scale.
        text += R"(<symbol id="s)" + std::to_string(suit) +
                R"(" viewBox="-15 -15 30 30" )"
                R"(overflow="visible"><path d=")" +
                suits[suit] + R"x(" filter="url(#glow)"/></symbol>)x";
    }
    for (int card = 0; card < 52; ++card) {
        // Four suits of thirteen: card 37 is suit 2 and rank 12. Its rectangle of 180 × 250 covers
        // less than two percent of the 2600 × 1000 view box, so the shadow works on a small
        // region.
        const int suit = card / 13, rank = card % 13 + 1;
        text += R"(<g id="c)" + std::to_string(card) +
                R"("><rect width="180" height="250" rx="10" )"
                R"x(fill="#fff" stroke="#000" filter="url(#shadow)"/>)x"
                R"(<text x="10" y="30" font-size="24">)" +
                std::to_string(rank) + "</text>";
        // Ranks above ten draw ten pips. A suit therefore holds 1 + 2 + ... + 10 + 3 × 10 = 85,
        // and the deck draws the blurred suits 340 times besides its 52 shadows.
        for (int pip = 0; pip < std::min(rank, 10); ++pip) {
            // Two columns 80 apart and rows 40 apart. The tenth pip lies at 130, 210 and ends at
            // 160, 240, still inside the card.
            text += R"(<use xlink:href="#s)" + std::to_string(suit) + R"(" x=")" +
                    std::to_string(50 + (pip % 2) * 80) + R"(" y=")" +
                    std::to_string(50 + (pip / 2) * 40) + R"(" width="30" height="30"/>)";
        }
        text += "</g>";
    }
    text += "</defs>";
    for (int card = 0; card < 52; ++card) {
        // Thirteen columns of 200 and four rows of 250 fill the view box exactly.
        text += R"(<use xlink:href="#c)" + std::to_string(card) + R"(" x=")" +
                std::to_string((card % 13) * 200) + R"(" y=")" + std::to_string((card / 13) * 250) +
                R"("/>)";
    }
    return text + "</svg>";
}

// Face cards as card decks draw them: each an outline of 1,700 small curves
// (about 12,000 numbers and commands) that crosses nothing, drawn twice,
// head up and head down.
std::string faceCards() {
    std::string text =
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
        R"(width="300" height="63" viewBox="0 0 2400 500"><defs>)";
    // One small curve for each side of the outline. The steps of opposite sides cancel out, 0.4
    // across and 0.55 down, so the outline ends where it began.
    const char* sides[] = {"c0.1 -1 0.3 1 0.4 0", "c1 0.1 -1 0.3 0 0.55", "c-0.1 1 -0.3 -1 -0.4 0",
                           "c-1 -0.1 1 -0.3 0 -0.55"};
    for (int face = 0; face < 12; ++face) {
        std::string d = "M5 8";
        for (const char* side : sides) {
            // 425 curves on each of four sides make the 1,700, and the outline measures 170 by
            // about 234. The copies need no space between them, as the letter c starts a new
            // command.
            d += repeated(side, 425);
        }
        // With 7 numbers and commands to a curve the data has 11,904 of them. By the charges for a
        // path that is 744 + 141 for one drawing, so the 24 drawings stay well below the limit.
        text += R"(<path id="f)" + std::to_string(face) + R"(" d=")" + d +
                R"(z" fill="#c33" stroke="#000" stroke-width="0.3"/>)";
    }
    text += "</defs>";
    for (int face = 0; face < 12; ++face) {
        const std::string x = std::to_string(face * 200);
        text += R"(<use xlink:href="#f)" + std::to_string(face) + R"(" x=")" + x + R"("/>)";
        text += R"(<use xlink:href="#f)" + std::to_string(face) + R"(" transform="rotate(180 )" +
                std::to_string(face * 200 + 90) + R"x( 250)"/>)x";
    }
    return text + "</svg>";
}

// How far filters move what an element draws, in the root's user units: a
// drawing shown in part is drawn that far around what shows, so a reach
// told too short would cut a blur at the edge, and one that cannot be told,
// or a drawing that may not draw the same in part, must say so.
TEST(SVGComplexity, FiltersReachAsFarAsTheirEffectsMoveWhatTheyDraw) {
    // Three times the deviation of 4 makes the 12 that many of the sums below build on.
    const std::string blur = R"(<filter id="b"><feGaussianBlur stdDeviation="4"/></filter>)";
    // Its reach is 22: three times the larger deviation, 15, plus 3 and 4 for the offset, whose
    // direction does not matter.
    const std::string shadow =
        R"(<filter id="s"><feGaussianBlur in="SourceAlpha" stdDeviation="2 5"/>)"
        R"(<feOffset dx="-3" dy="4"/><feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/>)"
        "</feMerge></filter>";
    // Many cases concern finding the filter rather than measuring it. A style sheet's text has to
    // be put together across CDATA sections, comments, entities and character references before it
    // is searched, or a filter split by one of them would go unseen and the reach would be
    // reported as 0.
    struct Case {
        const char* what;
        std::string text;
        // In user units of the root. Empty means that the reach cannot be told, which differs from
        // 0: 0 promises that nothing is moved.
        std::optional<double> reach;
    };
    // Filters on one element and on its ancestors add up; separate elements give the largest, so
    // 12 and 22 side by side give 22 and nested give 34. The larger stretch of each transform
    // multiplies: scale(2) around scale(1.5 1) turns 12 into 36. A drop shadow without a dy is
    // given 2 for it, so 3 + 2 + 2 = 7. Opacity keeps an answer on a plain element and loses it
    // inside a pattern, marker or mask.
    const Case cases[] = {
        {"no filter", svg(R"(<rect width="5" height="5" opacity="0.5"/>)"), 0},
        {"three deviations of a blur", svg(blur + R"x(<rect width="5" filter="url(#b)"/>)x"), 12},
        {"effects add up, the larger deviation counts", svg(shadow + R"x(<g filter="url(#s)"/>)x"),
         3 * 5 + 3 + 4},
        {"a drop shadow",
         svg(R"(<filter id="d"><feDropShadow stdDeviation="1" dx="2"/></filter>)"
             R"x(<rect style="filter: url(#d)"/>)x"),
         3 + 2 + 2},
        {"stretched by the element's transform and its ancestors'",
         svg(blur + R"x(<g transform="scale(2)"><rect transform="scale(1.5 1)" )x"
                    R"x(filter="url(#b)"/></g>)x"),
         12 * 3},
        {"stretched by a use of a symbol",
         svg(blur + R"x(<symbol id="y" viewBox="0 0 10 10"><rect filter="url(#b)"/></symbol>)x"
                    R"x(<use href="#y" width="40" height="40"/>)x"),
         12 * 4},
        {"the farthest of all",
         svg(blur + shadow + R"x(<rect filter="url(#b)"/>)x" + R"x(<rect filter="url(#s)"/>)x"),
         22},
        {"a filter that is not found is not followed", svg(R"x(<rect filter="url(#none)"/>)x"),
         std::nullopt},
        {"a filter named with a CSS escape", svg(blur + R"x(<rect filter="url(#\62)"/>)x"), 12},
        {"a filter named by a url left open", svg(blur + R"x(<rect filter="url(#b"/>)x"), 12},
        {"a filter named with a hex escape and the space that ends it",
         svg(R"(<filter id="123"><feOffset dx="5"/></filter>)"
             R"x(<rect filter="url(#\31 23)"/>)x"),
         5},
        {"a list of filters, each working on what the one before drew",
         svg(blur + shadow + R"x(<rect filter="url(#b) url(#s)"/>)x"), 12 + 22},
        {"a filter in a style named in capitals, which librsvg does not read",
         svg(blur + R"x(<rect style="FILTER:url(#b)"/>)x"), std::nullopt},
        {"a quoted filter name holding a semicolon",
         svg(R"(<filter id="b;x"><feOffset dx="7"/></filter>)"
             R"x(<rect style="filter:url('#b;x')"/>)x"),
         7},
        {"a style sheet's class named after a filter",
         svg(blur + R"x(<style>.filter-a { fill: #f00 }</style><rect class="filter-a" )x"
                    R"x(filter="url(#b)"/>)x"),
         12},
        {"colour effects move nothing",
         svg(R"(<filter id="c"><feColorMatrix type="saturate" values="0"/><feFlood/>)"
             R"x(</filter><rect filter="url(#c)"/>)x"),
         0},
        {"in units of the element's box",
         svg(R"(<filter id="u" primitiveUnits="objectBoundingBox">)"
             R"x(<feGaussianBlur stdDeviation="0.1"/></filter><rect filter="url(#u)"/>)x"),
         std::nullopt},
        {"a filter function", svg(R"x(<rect style="filter: blur(3px)"/>)x"), std::nullopt},
        {"a filter set by a style sheet",
         svg(blur + R"x(<style>rect { filter: url(#b) }</style><rect/>)x"), std::nullopt},
        {"a style sheet's filter written with a character reference",
         svg(blur + R"x(<style>.a{&#102;ilter:url(#b)}</style><rect class="a"/>)x"), std::nullopt},
        {"a style sheet's filter written with an entity",
         svg(blur + R"x(<style>.a{&f;:url(#b)}</style><rect class="a"/>)x",
             R"(<!DOCTYPE svg [<!ENTITY f "filter">]>)"),
         std::nullopt},
        {"a style sheet cut by a CDATA section",
         svg(blur + R"x(<style><![CDATA[.a{]]>filter:url(#b)}</style><rect class="a"/>)x"),
         std::nullopt},
        {"a style sheet cut by a comment",
         svg(blur + R"x(<style>.a{<!-- -->filter:url(#b)}</style><rect class="a"/>)x"),
         std::nullopt},
        {"an effect whose reach is not a number",
         svg(R"(<filter id="p"><feGaussianBlur stdDeviation="4%"/></filter>)"
             R"x(<rect filter="url(#p)"/>)x"),
         std::nullopt},
        {"noise not stitched",
         svg(R"(<filter id="n"><feTurbulence baseFrequency="0.1" stitchTiles="noStitch"/>)"
             R"x(</filter><rect filter="url(#n)"/>)x"),
         0},
        {"noise stitched to its region's size",
         svg(R"(<filter id="n"><feTurbulence baseFrequency="0.1" stitchTiles="stitch"/>)"
             R"x(</filter><rect filter="url(#n)"/>)x"),
         std::nullopt},
        {"a convolution whose edges wrap round to the region's far side",
         svg(R"(<filter id="c"><feConvolveMatrix order="3" kernelMatrix="1 1 1 1 1 1 1 1 1" )"
             R"x(edgeMode="wrap"/></filter><rect filter="url(#c)"/>)x"),
         std::nullopt},
        {"lighting on a grid of kernel units",
         svg(R"(<filter id="l"><feDiffuseLighting kernelUnitLength="2"><feDistantLight/>)"
             R"x(</feDiffuseLighting></filter><rect filter="url(#l)"/>)x"),
         std::nullopt},
        {"a picture fitted into the filter's region",
         svg(R"x(<filter id="i"><feImage href="a.png"/></filter><rect filter="url(#i)"/>)x"),
         std::nullopt},
        {"a picture fitted into a subregion of its own",
         svg(R"(<filter id="i"><feImage xlink:href="a.png" preserveAspectRatio="none" x="1" )"
             R"x(y="1" width="4" height="4"/></filter><rect filter="url(#i)"/>)x"),
         0},
        {"an element of the document as a picture",
         svg(R"(<filter id="i"><feImage href="#r" x="1" y="1" width="4" height="4"/></filter>)"
             R"x(<rect id="r"/><rect filter="url(#i)"/>)x"),
         std::nullopt},
        {"what lies behind the element as an input",
         svg(R"(<filter id="k"><feOffset in=" BackgroundImage " dx="2"/></filter>)"
             R"x(<rect filter="url(#k)"/>)x"),
         std::nullopt},
        {"the element's paint as an input, named in another case",
         svg(R"(<filter id="k"><feFlood result="fillpaint"/><feOffset in="fillpaint" dx="2"/>)"
             R"x(</filter><rect filter="url(#k)"/>)x"),
         std::nullopt},
        {"an earlier effect's result as an input",
         svg(R"(<filter id="k"><feOffset dx="2" result="moved"/><feBlend in="SourceGraphic" )"
             R"x(in2="moved"/></filter><rect filter="url(#k)"/>)x"),
         2},
        {"a result read before it is made",
         svg(R"(<filter id="k"><feBlend in="SourceGraphic" in2="moved"/><feOffset dx="2" )"
             R"x(result="moved"/></filter><rect filter="url(#k)"/>)x"),
         std::nullopt},
        {"a filter resolution",
         svg(R"(<filter id="r" filterRes="20"><feOffset dx="2"/></filter>)"
             R"x(<rect filter="url(#r)"/>)x"),
         std::nullopt},
        {"an attribute of an effect the reading does not know",
         svg(R"(<filter id="u"><feOffset dx="2" edgeMode="wrap"/></filter>)"
             R"x(<rect filter="url(#u)"/>)x"),
         std::nullopt},
        {"an effect the reading does not know",
         svg(R"x(<filter id="u"><feOffset dx="2"/><feFuture/></filter><rect filter="url(#u)"/>)x"),
         std::nullopt},
        {"what an effect holds that the reading does not know",
         svg(R"(<filter id="u"><feMerge><feMergeNode/><feFuncR/></feMerge></filter>)"
             R"x(<rect filter="url(#u)"/>)x"),
         std::nullopt},
        {"an editor's attributes, descriptions and colour properties",
         svg(R"(<filter xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" id="e" )"
             R"(inkscape:collect="always" style="color-interpolation-filters:sRGB">)"
             R"(<desc><feFuture/></desc><feFlood flood-color="#fff" inkscape:label="a"/>)"
             R"(<feComponentTransfer><title>t</title><feFuncA type="linear" slope="2"/>)"
             R"x(</feComponentTransfer></filter><rect filter="url(#e)"/>)x"),
         0},
        {"a filter inheriting another's effects",
         svg(blur + R"(<filter id="h" href="#b"/>)" + R"x(<rect filter="url(#h)"/>)x"),
         std::nullopt},
        {"filters inside filters add up",
         svg(blur + shadow + R"x(<g filter="url(#b)"><g><rect filter="url(#s)"/></g></g>)x"),
         12 + 22},
        {"three filters deep",
         svg(blur + shadow + R"x(<g filter="url(#b)"><g style="filter:url(#s)">)x"
                             R"x(<rect filter="url(#b)"/></g></g>)x"),
         12 + 22 + 12},
        {"stretched by a transform in a style",
         svg(blur + R"x(<g style="transform: scale(2)"><rect filter="url(#b)"/></g>)x"), 24},
        {"stretched by a transform in the filtered element's own style",
         svg(blur + R"x(<rect style="transform:scale(3)" filter="url(#b)"/>)x"), 36},
        {"a style's transform in degrees and pixels",
         svg(blur + R"x(<g style="transform: rotate(90deg) translate(10px, 5px) scale(2)">)x"
                    R"x(<rect filter="url(#b)"/></g>)x"),
         24},
        {"a style's transform that does not read",
         svg(blur + R"x(<g style="transform: rotate(1turn)"><rect filter="url(#b)"/></g>)x"),
         std::nullopt},
        {"a style sheet's transform",
         svg(R"(<style>g { transform: scale(2) }</style><g><rect/></g>)"), std::nullopt},
        {"a property of a style attribute this reading does not know",
         svg(R"(<rect style="fill:#f00;x:10" width="5" height="5"/>)"), std::nullopt},
        {"a pattern's plain content", svg(R"x(<pattern id="p" width="5" height="5"><rect )x"
                                          R"x(width="2" height="2"/></pattern><rect )x"
                                          R"x(width="9" height="9" fill="url(#p)"/>)x"),
         0},
        {"layers inside a pattern",
         svg(R"x(<pattern id="p" width="5" height="5"><g opacity="0.5"><rect width="2" )x"
             R"x(height="2"/></g></pattern><rect width="9" height="9" fill="url(#p)"/>)x"),
         std::nullopt},
        {"layers inside a mask",
         svg(R"x(<mask id="m"><g opacity="0.5"><rect width="9" height="9" fill="#fff"/></g>)x"
             R"x(</mask><rect width="9" height="9" mask="url(#m)"/>)x"),
         std::nullopt},
        {"layers inside a marker, set in a style",
         svg(R"x(<marker id="k"><rect style="opacity:0.5" width="2" height="2"/></marker>)x"
             R"x(<path d="M0 0 L5 5" marker-end="url(#k)"/>)x"),
         std::nullopt},
        {"a use inside a pattern",
         svg(R"x(<rect id="r" width="2" height="2"/><pattern id="p" width="5" height="5">)x"
             R"x(<use href="#r"/></pattern><rect width="9" height="9" fill="url(#p)"/>)x"),
         std::nullopt},
        {"a style sheet's opacity beside a pattern",
         svg(R"x(<style>.a { opacity: 0.5 }</style><pattern id="p" width="5" height="5">)x"
             R"x(<rect class="a" width="2" height="2"/></pattern>)x"
             R"x(<rect width="9" height="9" fill="url(#p)"/>)x"),
         std::nullopt},
        {"a style sheet's opacity without patterns, markers or masks",
         svg(R"x(<style>.a { opacity: 0.5; fill: #f00 }</style><rect class="a" width="2"/>)x"),
         0},
    };
    for (const Case& test : cases) {
        const auto result = assessed(test.text);
        EXPECT_EQ(result.filterReach.has_value(), test.reach.has_value()) << test.what;
        // Both are checked before they are read, because the expectation above does not stop the
        // test when one of them is empty.
        if (test.reach && result.filterReach) {
            // Compared with a tolerance, as products of scales need not come out exact in floating
            // point.
            EXPECT_NEAR(*result.filterReach, *test.reach, 1e-9) << test.what;
        }
    }
}

// The other side of the bounds: detailed drawings have to stay under the limit and then really be
// drawn. Raising a charge can fail here while the tests of the refusals still pass.
TEST(SVGComplexity, IllustrationsWithManyFilteredUsesAreDrawn) {
    const testing::PatientSVGLimits limits;
    const TemporaryFolder folder;
    for (const auto& [name, text] :
         {std::pair{"wallpaper.svg", testing::filteredWallpaperSVG(240, 135)},
          std::pair{"cards.svg", cardDeck()}, std::pair{"faces.svg", faceCards()}}) {
        const auto result = assessed(text);
        // The message reads the hazard without a check. That works because the streamed part is
        // evaluated only when the expectation fails, and then a hazard is present.
        EXPECT_FALSE(result.hazard) << name << ": " << *result.hazard;
        EXPECT_LE(result.cost, limit) << name;
        writeText(folder / name, text);
        const auto drawing = VectorImage::load(folder / name);
        // ASSERT and not EXPECT, since the next lines dereference the drawing.
        ASSERT_TRUE(drawing) << name;
        EXPECT_FALSE(drawing->isTooComplex()) << name;
        EXPECT_TRUE(drawing->rasterize(0.25)) << name;
    }
    // The same filters over the whole drawing, as many times, are still
    // refused.
    std::string whole =
        svg(R"(<filter id="f"><feGaussianBlur stdDeviation="6"/>)"
            R"(<feGaussianBlur stdDeviation="2"/></filter>)"
            R"x(<defs><rect id="r" width="10" height="10" filter="url(#f)"/></defs>)x" +
            repeated(R"(<use href="#r"/>)", 76));
    // By the charges tested above, one drawing costs 3 for the use, the rectangle and the filter
    // plus 2 × 2501 for its blurs. 76 drawings come to about 380,000, while the deck with more
    // filtered drawings passes because each covers a small part.
    EXPECT_GT(counted(whole), limit);
}

}  // namespace
}  // namespace kelto
