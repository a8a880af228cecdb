/*
 * Pins the number of elements SVGComplexity says a drawing would draw, given its bytes, a folder
 * for the files it refers to and a limit. Small documents are built as strings, with expected
 * counts written as sums that follow the structure of each document. Elements reached through a
 * reference count once per drawing, so nesting multiplies them, and a count past the limit comes
 * back as the limit plus one.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "KeltoKit/Platform/ImageFixtures.hpp"
#include "KeltoKit/Platform/SVGComplexity.hpp"

namespace kelto {
namespace {

using namespace fixtures;

constexpr std::uint64_t limit = 100000;

// Without a folder the text is counted on its own; tests that refer to other files pass the folder
// holding them.
std::uint64_t counted(const std::string& text, const std::filesystem::path& folder = {}) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    return SVGComplexity::drawnElements(bytes, folder, limit);
}

// The root element counts too, so each expected sum starts with 1 for it.
std::string svg(const std::string& content, const std::string& prologue = "") {
    return prologue +
           R"(<svg xmlns="http://www.w3.org/2000/svg" )"
           R"(xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10">)" +
           content + "</svg>";
}

// `levels` groups, each drawing the one before `fanOut` times, and one use
// of the last: fanOut ^ levels rectangles from a few hundred bytes.
std::string nestedUses(int levels, int fanOut, const std::string& href = "xlink:href") {
    // The innermost rectangle and the groups sit inside defs, so they count only through the uses
    // that reach them, starting from the single use placed after it.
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
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound is asked after initialisation so that it allows for the gzip wrapper. With that
    // much room a single finishing call compresses everything, and the string is then cut to the
    // bytes written.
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
    // Definitions count as one element where they stand, and their content is added per reference:
    // the sixth row is root, defs and rect plus a group of three, 6 in all. In the marker rows the
    // factors 7 and 5 are one more than the numbers in the path data, 6 and 4, rather than the
    // vertices marked. The 6 in the style sheet row equals the elements in the file, each charged
    // with the pattern and its rectangle.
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
        EXPECT_EQ(counted(test.text), test.expected) << test.what;
    }
}

TEST(SVGComplexity, ABillionLaughsPassesTheLimitAtOnce) {
    const std::string uses = nestedUses(9, 10);
    // Confirms that the input stays tiny, since the test is about few bytes standing for a billion
    // rectangles.
    ASSERT_LT(uses.size(), 2500u);
    EXPECT_EQ(counted(uses), limit + 1);

    // The same nesting in entities that expand to elements.
    std::string entities = "<!DOCTYPE svg [\n<!ENTITY e0 \"<rect/>\">\n";
    // Each entity repeats the one before ten times, so e2 stands for 100 rectangles, which with
    // the root gives the 101 below. Unlike groups and uses, the entities add no elements of their
    // own.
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
    // Each image of c.svg counts 1 + 4, so b.svg comes to 1 + 10 × 5 = 51. Each use of it adds one
    // more, and the whole is 1 + 10 × 52 = 521. No element in b.svg has the id x, yet the whole
    // file is counted.
    writeText(folder / "b.svg", svg(drawsC));
    EXPECT_EQ(counted(svg(drawsB), folder.path()), 1 + 10 * (1 + 1 + 10 * (1 + 4)));
    // A file that draws itself is drawn no deeper.
    EXPECT_EQ(counted(svg(R"(<image href="self.svg"/>)"), folder.path()), 1 + 1 + 1);
    // Until now the file was missing and counted as one, giving 3. Once it exists its root and
    // image add two, giving 4, and its reference to itself adds nothing further.
    writeText(folder / "self.svg", svg(R"(<image href="self.svg"/>)"));
    EXPECT_EQ(counted(svg(R"(<image href="self.svg"/>)"), folder.path()), 1 + 1 + 2);
    // Data and addresses elsewhere draw no element of ours.
    EXPECT_EQ(counted(svg(R"(<image href="data:image/svg+xml;base64,AAAA"/>)"), folder.path()), 2);
}

}  // namespace
}  // namespace kelto
