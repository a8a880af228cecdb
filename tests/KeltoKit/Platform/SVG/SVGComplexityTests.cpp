#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KeltoKit/Platform/ImageFixtures.hpp"
#include "KeltoKit/Platform/SVG/SVGComplexity.hpp"

namespace kelto {
namespace {

using namespace fixtures;

constexpr std::uint64_t limit = 100000;

SVGComplexity::Assessment assessed(const std::string& text,
                                   const std::filesystem::path& folder = {}) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    return SVGComplexity::assess(bytes, folder, limit);
}

std::uint64_t counted(const std::string& text, const std::filesystem::path& folder = {}) {
    return assessed(text, folder).cost;
}

std::string svg(const std::string& content, const std::string& prologue = "") {
    return prologue +
           R"(<svg xmlns="http://www.w3.org/2000/svg" )"
           R"(xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10">)" +
           content + "</svg>";
}

// `levels` groups, each drawing the one before `fanOut` times, and one use
// of the last: fanOut ^ levels rectangles from a few hundred bytes.
std::string nestedUses(int levels, int fanOut, const std::string& href = "xlink:href") {
    std::string content = R"(<defs><rect id="l0" width="1" height="1"/>)";
    for (int level = 1; level <= levels; ++level) {
        content += R"(<g id="l)" + std::to_string(level) + R"(">)";
        for (int use = 0; use < fanOut; ++use) {
            content += "<use " + href + R"(="#l)" + std::to_string(level - 1) + R"("/>)";
        }
        content += "</g>";
    }
    return svg(content + "</defs><use " + href + R"(="#l)" + std::to_string(levels) + R"("/>)");
}

std::string gzipped(const std::string& text) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

TEST(SVGComplexity, CountsEveryElementAndEveryDrawingThroughAReference) {
    struct Case {
        const char* what;
        std::string text;
        std::uint64_t expected;
    };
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
        // A path costs one more for each number and command of its data.
        {"markers on every vertex",
         svg(R"x(<marker id="m"><rect/></marker>)x"
             R"x(<path d="M0 0 L1 1 L2 2" marker-mid="url(#m)"/>)x"),
         1 + 1 + (1 + 9) + 7 * 2},
        {"markers set in the style attribute",
         svg(R"x(<marker id="m"><rect/></marker>)x"
             R"x(<path d="M0 0 L1 1" style="fill:red; marker-end: url('#m')"/>)x"),
         1 + 1 + (1 + 6) + 5 * 2},
        {"a style sheet counts for every element and vertex",
         svg(R"x(<style><![CDATA[ rect { fill: url(#p) } ]]></style>)x"
             R"x(<pattern id="p"><rect/></pattern><rect/><rect/>)x"),
         1 + 1 + 1 + 1 + 1 + 6 * 2},
        {"comments and instructions hide nothing they do not hold",
         svg(R"(<!-- <use href="#r"/> --><?pi <rect/> ?><rect id="r"/>)"), 2},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(counted(test.text), test.expected) << test.what;
    }
}

TEST(SVGComplexity, ABillionLaughsPassesTheLimitAtOnce) {
    const std::string uses = nestedUses(9, 10);
    ASSERT_LT(uses.size(), 2500u);
    EXPECT_EQ(counted(uses), limit + 1);

    // The same nesting in entities that expand to elements.
    std::string entities = "<!DOCTYPE svg [\n<!ENTITY e0 \"<rect/>\">\n";
    for (int level = 1; level <= 9; ++level) {
        std::string value;
        for (int copy = 0; copy < 10; ++copy) {
            value += "&e" + std::to_string(level - 1) + ";";
        }
        entities += "<!ENTITY e" + std::to_string(level) + " \"" + value + "\">\n";
    }
    entities += "]>\n";
    EXPECT_EQ(counted(svg("&e9;", entities)), limit + 1);
    EXPECT_EQ(counted(svg("&e2;", entities)), 101u);

    // A character reference that spells the reference.
    EXPECT_EQ(counted(svg(R"(<defs><g id="a"><rect/><rect/></g></defs><use href="&#x23;a"/>)")),
              1 + 1 + 1 + 3);

    // Compressed, as librsvg reads it too.
    EXPECT_EQ(counted(gzipped(uses)), limit + 1);
}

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
    EXPECT_EQ(counted(svg(drawsB), folder.path()), 1 + 10 * (1 + 1 + 10 * (1 + 4)));
    // A file that draws itself is drawn no deeper.
    EXPECT_EQ(counted(svg(R"(<image href="self.svg"/>)"), folder.path()), 1 + 1 + 1);
    writeText(folder / "self.svg", svg(R"(<image href="self.svg"/>)"));
    EXPECT_EQ(counted(svg(R"(<image href="self.svg"/>)"), folder.path()), 1 + 1 + 2);
    // Data and addresses elsewhere draw no element of ours.
    EXPECT_EQ(counted(svg(R"(<image href="data:image/svg+xml;base64,AAAA"/>)"), folder.path()), 2);
}

std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int copy = 0; copy < times; ++copy) {
        result += text;
    }
    return result;
}

std::string filtered(const std::string& effects, int uses = 1) {
    return svg(R"(<filter id="f">)" + effects + "</filter>" +
               repeated(R"x(<rect width="10" height="10" filter="url(#f)"/>)x", uses));
}

TEST(SVGComplexity, TextPathsAndFiltersCountTheirWorkEachTimeTheyAreDrawn) {
    struct Case {
        const char* what;
        std::string text;
        std::uint64_t expected;
    };
    const std::string hundred(100, 'a');
    // The root, the filter, each rect, and the filter again for each.
    const auto filterUses = [](std::uint64_t effects, std::uint64_t uses) {
        return 1 + 1 + uses * (1 + 1 + effects);
    };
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
         svg(R"(<defs><text id="t">)" + hundred + R"(</text></defs><use href="#t"/><use href="#t"/>)"),
         1 + 1 + 2 * (1 + 151)},
        {"a text of 21,600 characters", svg("<text>" + std::string(21600, 'a') + "</text>"),
         limit + 1},
        // Each number and command, and their square over 2000.
        {"a path", svg(R"(<path d="M0,0 L10,10 20,0 Z"/>)"), 1 + (1 + 6 + 3)},
        {"a polyline", svg(R"(<polyline points="0,0 10,10 20,0"/>)"), 1 + (1 + 6)},
        {"a path of 200,000 segments",
         svg(R"(<path stroke="#000" d="M0 0)" + repeated(" L9 9 L0 0", 100000) + R"("/>)"),
         limit + 1},
        {"a path of 3,000 numbers drawn 10 times",
         svg(R"(<defs><path id="p" d=")" + repeated("1 ", 3000) + R"("/></defs>)" +
             repeated(R"(<use href="#p"/>)", 10)),
         1 + 1 + 10 * (1 + 1 + 3000 + 4500)},
        {"and 20 times", svg(R"(<defs><path id="p" d=")" + repeated("1 ", 3000) + R"("/></defs>)" +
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
        {"noise of 100,000 octaves", filtered(R"(<feTurbulence numOctaves="100000"/>)"),
         limit + 1},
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
    const auto kernel = [](const std::string& order, int numbers) {
        std::string list;
        for (int number = 0; number < numbers; ++number) {
            list += number == 0 ? "1" : " 0";
        }
        const std::string orderAttribute = order.empty() ? "" : R"( order=")" + order + R"(")";
        return filtered("<feConvolveMatrix" + orderAttribute + R"( kernelMatrix=")" + list +
                        R"("/>)");
    };
    const std::string utf8 = svg("<rect/>");
    const std::string declared = R"(<?xml version="1.0" encoding="ENCODING"?>)";
    const auto declaring = [&](const std::string& encoding) {
        std::string text = declared + utf8;
        return text.replace(text.find("ENCODING"), 8, encoding);
    };
    std::string utf16{'\xFF', '\xFE'};
    for (const char c : utf8) {
        utf16 += {c, '\0'};
    }
    struct Case {
        const char* what;
        std::string text;
        bool hazard;
    };
    const Case cases[] = {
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
        {"no kernel",
         filtered(R"(<feConvolveMatrix order="3"/>)"), true},
        {"a kernel inside a file's definitions, drawn or not",
         svg("<defs>" + kernel("21", 441) + "</defs>"), true},
        {"tiling", filtered("<feFlood/><feTile/>"), true},
        {"text at 1,000 pixels", svg(R"(<text font-size="1000">x y</text>)"), false},
        {"text at ten million pixels", svg(R"(<text font-size="1e7">x y</text>)"), true},
        {"in inches", svg(R"(<text font-size="10000in">x y</text>)"), true},
        {"a font shorthand in a style",
         svg(R"(<text style="font: bold 2e7px serif">x y</text>)"), true},
        {"relative sizes that multiply past the bound",
         svg(R"(<g font-size="1000px"><g font-size="100em"><text font-size="200%">x</text></g></g>)"),
         true},
        {"a style sheet's size",
         svg(R"(<style>text { font-size: 3e7px }</style><text>x y</text>)"), true},
        {"a style sheet's factor at every depth",
         svg(R"(<style>g { font-size: 10em }</style><g><g><g><g><text>x</text></g></g></g></g>)"),
         true},
        {"a style sheet's factor in a shallow document",
         svg(R"(<style>text { font-size: 2em }</style><text>x</text>)"), false},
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

TEST(SVGComplexity, FollowsOnlyFilesLibrsvgLoadsAndListsEachOnce) {
    const TemporaryFolder outside;
    const auto folder = outside / "package" / "images";
    std::filesystem::create_directories(folder / "sub");
    const std::string laughs = nestedUses(9, 10);
    writeText(outside / "outside.svg", laughs);
    writeText(outside / "package" / "beside.svg", laughs);
    std::filesystem::create_symlink(outside / "outside.svg", folder / "link.svg");
    writeText(folder / "sub" / "inside.svg", svg("<rect/><rect/>"));
    // A bitmap is handed to the image loaders, never read as a document,
    // whatever markup its bytes happen to hold.
    writeText(folder / "photo.png", "\x89PNG\r\n\x1A\n" + laughs);

    struct Case {
        const char* what;
        std::string href;
        std::uint64_t expected;
        std::vector<std::filesystem::path> files;
    };
    const auto inside = folder / "sub" / "inside.svg";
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
    const auto tenTimes =
        assessed(svg(repeated(R"(<image href="sub/inside.svg"/>)", 10)), folder);
    EXPECT_EQ(tenTimes.cost, 1 + 10 * (1 + 3));
    EXPECT_EQ(tenTimes.files, std::vector<std::filesystem::path>{inside});

    // What a file drawn holds counts, convolutions too.
    writeText(folder / "sub" / "kernel.svg",
              filtered(R"(<feConvolveMatrix order="21" kernelMatrix="1"/>)"));
    EXPECT_TRUE(assessed(svg(R"(<image href="sub/kernel.svg"/>)"), folder).hazard);
}

TEST(SVGComplexity, TheRootAloneKeepsTheSize) {
    EXPECT_EQ(assessed(svg(R"(<rect/>)")).rootAlone,
              R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)");
    const std::string quoted =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox='0 0 "&amp;&lt;' x="1"><rect/></svg>)";
    EXPECT_EQ(assessed(quoted).rootAlone,
              R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 &quot;&amp;&lt;"/>)");
}

}  // namespace
}  // namespace kelto
