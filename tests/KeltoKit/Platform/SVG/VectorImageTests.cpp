/*
 * Exercises loading, measuring, rasterizing and drawing of SVG and PDF files through VectorImage.
 * The tests write their inputs into a temporary folder and load them by path, so file names, links
 * and neighbouring files take part in the result. A load ends in one of three ways: absent when
 * the file is no picture, present with an empty refusal when it can be drawn, or present with a
 * refusal text when it must not be. In the refused state the size can still be asked, while
 * rasterizing gives nothing and drawing throws.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Drawing/CairoSurface.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/ImageFixtures.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/SVG/RsvgDocument.hpp"
#include "KeltoKit/Platform/SVG/VectorImage.hpp"

namespace kelto {
namespace {

using namespace fixtures;

// Pixels are compared with these for exact equality, so the tests sample well inside a coloured
// area, where no edge blending can shift a channel.
constexpr RGBA8 red{255, 0, 0, 255};
constexpr RGBA8 blue{0, 0, 255, 255};
constexpr RGBA8 clear{0, 0, 0, 0};

// The attributes go into the root tag as given, and nothing supplies a default size: a test that
// passes none gets a drawing without width, height or viewBox. Only the plain SVG namespace is
// declared, so content using xlink or xi must have its prefix declared through the attributes.
std::string svg(const std::string& attributes, const std::string& content = "") {
    return R"(<svg xmlns="http://www.w3.org/2000/svg" )" + attributes + ">" + content + "</svg>";
}

// Red over the top half, blue over the bottom half, in a 100 × 50 drawing.
const std::string halves =
    svg(R"(width="100" height="50")", R"(<rect width="100" height="25" fill="#f00"/>)"
                                      R"(<rect y="25" width="100" height="25" fill="#00f"/>)");

TEST(VectorImage, SVGSizesAreInPoints) {
    const TemporaryFolder folder;
    struct Case {
        std::string attributes;
        Size size;
    };
    // A plain number and pt give the same size, and an inch is 72 points, so 2in becomes 144.
    // Percentages have nothing to be relative to and yield to the viewBox. In the last row a width
    // without a height also yields: the size is 30 × 20, neither 100 wide nor scaled up to it.
    const Case cases[] = {
        {R"(width="100" height="50")", {100, 50}},
        {R"(width="100pt" height="50pt")", {100, 50}},
        {R"(width="2in" height="1in")", {144, 72}},
        {R"(viewBox="0 0 30 20")", {30, 20}},
        {R"(width="50%" height="100%" viewBox="0 0 30 20")", {30, 20}},
        {R"(width="100" viewBox="0 0 30 20")", {30, 20}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.attributes);
        // Each case overwrites the same file, so a size remembered by path would carry over and
        // fail the next case.
        const auto path = folder / "drawing.svg";
        writeText(path, svg(test.attributes));
        const auto image = VectorImage::load(path);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->kind(), VectorImage::Kind::svg);
        EXPECT_EQ(image->size(), test.size);
    }
}

TEST(VectorImage, SVGInkBoundsAreMeasuredFromTheBottom) {
    const TemporaryFolder folder;
    const auto path = folder / "mark.svg";
    // The rectangle spans 5 to 15 from the top of a drawing 50 high. Measured from the bottom its
    // lower edge lies at 50 - 15 = 35, which is the minY expected below; forgetting the flip would
    // give 5.
    writeText(path, svg(R"(width="100" height="50")",
                        R"(<rect x="10" y="5" width="20" height="10" fill="#000"/>)"));
    const auto image = VectorImage::load(path);
    ASSERT_TRUE(image);
    const auto ink = image->inkBounds();
    ASSERT_TRUE(ink);
    EXPECT_NEAR(ink->minX(), 10, 0.01);
    EXPECT_NEAR(ink->minY(), 35, 0.01);
    EXPECT_NEAR(ink->width(), 20, 0.01);
    EXPECT_NEAR(ink->height(), 10, 0.01);

    // A drawing that paints nothing still loads, but has no ink bounds at all rather than an empty
    // rectangle at some position.
    writeText(path, svg(R"(width="10" height="10")"));
    EXPECT_FALSE(VectorImage::load(path)->inkBounds());
}

TEST(VectorImage, PDFSizeIsTheFirstPageInPoints) {
    const TemporaryFolder folder;
    const auto path = folder / "mask.pdf";
    writeHalvesPDF(path);
    const auto image = VectorImage::load(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->kind(), VectorImage::Kind::pdf);
    EXPECT_EQ(image->size(), (Size{200, 100}));
    // Ink bounds are absent for a PDF even though its page is painted, so a caller cannot take
    // their absence to mean a blank drawing.
    EXPECT_FALSE(image->inkBounds());
}

// What a file is drawn as is told by how it starts, and only a file named
// a PDF reaches poppler, which runs in this process.
TEST(VectorImage, AFileIsAPDFOnlyWhenItIsNamedOneAndStartsAsOne) {
    const TemporaryFolder folder;
    writeHalvesPDF(folder / "halves.pdf");
    const std::string pdf = readText(folder / "halves.pdf");
    // The PDF marker stands in the middle of an SVG comment. Searching the content for it, instead
    // of looking at the first bytes, would mistake this drawing for a PDF.
    const std::string commented =
        svg(R"(width="100" height="50")", "<!-- exported from a %PDF-1.4 original -->");
    struct Case {
        const char* name;
        std::string content;
        // Absent when it does not load.
        std::optional<VectorImage::Kind> kind;
        Size size;
    };
    // Name and content are crossed. An SVG named .pdf still loads as SVG, the extension matches in
    // either case, and PDF bytes named .svg do not load. In the last row a single newline pushes
    // the header off the first byte; the content is not SVG either, so nothing is left to load it
    // as.
    const Case cases[] = {
        {"comment.svg", commented, VectorImage::Kind::svg, {100, 50}},
        {"comment.pdf", commented, VectorImage::Kind::svg, {100, 50}},
        {"document.pdf", pdf, VectorImage::Kind::pdf, {200, 100}},
        {"document.PDF", pdf, VectorImage::Kind::pdf, {200, 100}},
        {"document.svg", pdf, std::nullopt, {}},
        {"preceded.pdf", "\n" + pdf, std::nullopt, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        writeText(folder / test.name, test.content);
        const auto image = VectorImage::load(folder / test.name);
        // An assertion rather than an expectation, because the block below dereferences the
        // expected kind whenever an image is present. Past this line both are present or both are
        // absent.
        ASSERT_EQ(image.has_value(), test.kind.has_value());
        if (image) {
            EXPECT_EQ(image->kind(), *test.kind);
            EXPECT_EQ(image->size(), test.size);
            EXPECT_EQ(image->refusal(), "");
        }
    }
}

TEST(VectorImage, RastersAreUpright) {
    const TemporaryFolder folder;
    writeText(folder / "halves.svg", halves);
    writeHalvesPDF(folder / "halves.pdf");

    // At scale 2 the 100 × 50 drawing becomes 200 × 100 pixels with the colours meeting at row 50.
    // Rows count from the top, so an upside-down raster would swap the two samples.
    const auto svgRaster = VectorImage::load(folder / "halves.svg")->rasterize(2);
    ASSERT_TRUE(svgRaster);
    EXPECT_EQ(svgRaster->size(), (Size{200, 100}));
    EXPECT_EQ(svgRaster->pixel(100, 10), red);
    EXPECT_EQ(svgRaster->pixel(100, 90), blue);

    // The PDF page is 200 × 100 points, so half scale gives 100 × 50 pixels and the colours meet
    // at row 25.
    const auto pdfRaster = VectorImage::load(folder / "halves.pdf")->rasterize(0.5);
    ASSERT_TRUE(pdfRaster);
    EXPECT_EQ(pdfRaster->size(), (Size{100, 50}));
    EXPECT_EQ(pdfRaster->pixel(50, 5), red);
    EXPECT_EQ(pdfRaster->pixel(50, 45), blue);
}

TEST(VectorImage, RendersUprightIntoARectOfAYUpContext) {
    const TemporaryFolder folder;
    writeText(folder / "halves.svg", halves);
    writeHalvesPDF(folder / "halves.pdf");

    for (const char* name : {"halves.svg", "halves.pdf"}) {
        SCOPED_TRACE(name);
        const auto image = VectorImage::load(folder / name);
        ASSERT_TRUE(image);
        PixelBuffer pixels(60, 60, PixelFormat::argb32);
        {
            // The inner block ends the life of the context and then of the surface before the
            // pixels they draw into are moved out below.
            const CairoSurface surface = makeSurface(pixels, false);
            const CairoContext context(cairo_create(surface.get()));
            cairo_matrix_t flip;
            // Maps y to 60 - y, which makes the context count upward from the bottom row. The
            // rectangle from y = 10 to y = 30 therefore lands on pixel rows 30 to 49, with red
            // expected in rows 30 to 39 and blue in rows 40 to 49.
            cairo_matrix_init(&flip, 1, 0, 0, -1, 0, 60);
            cairo_set_matrix(context.get(), &flip);
            // y-up: the rect's top edge is y = 30, which is pixel row 30.
            image->render(context.get(), Rect(10, 10, 40, 20));
            // Rendering has to move and scale the context to fit the rectangle. The flip must be
            // back in place afterwards, or whatever the caller draws next would land elsewhere.
            cairo_matrix_t after;
            cairo_get_matrix(context.get(), &after);
            EXPECT_EQ(after.yy, -1);
            EXPECT_EQ(after.y0, 60);
            // Degenerate rects draw nothing and leave the context usable.
            image->render(context.get(), Rect(0, 0, 0, 10));
            image->render(context.get(), Rect(0, 0, std::nan(""), 10));
            // An error in a cairo context is sticky: after one, such as from a matrix that cannot
            // be inverted, later drawing calls do nothing. A zero or NaN width must therefore be
            // caught before it reaches the context's matrix.
            EXPECT_EQ(cairo_status(context.get()), CAIRO_STATUS_SUCCESS);
        }
        const Image drawn(std::move(pixels), false);
        // Two samples lie inside the rectangle, one per colour, and four lie just beyond its top,
        // bottom, left and right edges. The rectangle is twice as wide as high, like both
        // drawings, so it is filled completely and no margin is expected inside it.
        EXPECT_EQ(drawn.pixel(30, 32), red);
        EXPECT_EQ(drawn.pixel(30, 47), blue);
        EXPECT_EQ(drawn.pixel(30, 25), clear);
        EXPECT_EQ(drawn.pixel(30, 52), clear);
        EXPECT_EQ(drawn.pixel(5, 40), clear);
        EXPECT_EQ(drawn.pixel(55, 40), clear);
    }
}

TEST(VectorImage, DrawsUprightOnACanvas) {
    const TemporaryFolder folder;
    writeText(folder / "halves.svg", halves);
    const auto image = VectorImage::load(folder / "halves.svg");
    ASSERT_TRUE(image);
    // No matrix is set here, unlike in the test above: the canvas itself counts y upward, so the
    // same rectangle must cover the same pixel rows.
    Canvas canvas(60, 60, CanvasKind::transparent);
    image->draw(canvas, Rect(10, 10, 40, 20));  // y-up: the top edge is pixel row 30
    // Finishing consumes the canvas, which is why it is moved from; nothing may be drawn on it
    // afterwards.
    const Image drawn = std::move(canvas).finish();
    EXPECT_EQ(drawn.pixel(30, 32), red);
    EXPECT_EQ(drawn.pixel(30, 47), blue);
    EXPECT_EQ(drawn.pixel(30, 25), clear);
}

TEST(VectorImage, RastersPastTheSideLimitAreRefused) {
    const TemporaryFolder folder;
    // These two files sit on either side of the limit: at scale 1 a side of 16384 pixels is still
    // rasterized, and one pixel more is not. The limit applies to the raster, not the file, so the
    // longer strip still loads.
    writeText(folder / "strip.svg", svg(R"(width="16384" height="1")"));
    writeText(folder / "longer.svg", svg(R"(width="16385" height="1")"));
    writeText(folder / "halves.svg", halves);

    const auto strip = VectorImage::load(folder / "strip.svg")->rasterize(1);
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->width(), 16384);
    EXPECT_FALSE(VectorImage::load(folder / "longer.svg")->rasterize(1));

    const auto image = VectorImage::load(folder / "halves.svg");
    EXPECT_FALSE(image->rasterize(200));  // 20000 × 10000 pixels
    // Zero, negative, NaN and infinite scales give no raster, just as an oversized one does,
    // instead of throwing.
    for (const double scale : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(image->rasterize(scale)) << scale;
    }
    // A tiny positive scale is valid. 100 × 0.001 is 0.1 pixels wide and 50 × 0.001 is 0.05 high,
    // and each side is raised to one pixel so that the raster is never empty.
    EXPECT_EQ(image->rasterize(0.001)->size(), (Size{1, 1}));
}

// Five levels of fifty uses: 312 million rectangles. The file still gives
// its size, so layout can place it, but it is never drawn.
TEST(VectorImage, ADrawingPastTheElementLimitKeepsItsSizeButIsNotDrawn) {
    const TemporaryFolder folder;
    // The innermost element is the only shape in the file. Each group made below holds fifty uses
    // of the one before it, so the file grows by fifty short tags a level while the drawing grows
    // fiftyfold.
    std::string content = R"(<defs><rect id="l0" width="100" height="50" fill="#f00"/>)";
    for (int level = 1; level <= 5; ++level) {
        content += "<g id=\"l" + std::to_string(level) + "\">";
        for (int use = 0; use < 50; ++use) {
            content += "<use href=\"#l" + std::to_string(level - 1) + "\"/>";
        }
        content += "</g>";
    }
    const auto path = folder / "laughs.svg";
    writeText(path, svg(R"(width="100" height="50")", content + R"(</defs><use href="#l5"/>)"));
    const auto image = VectorImage::load(path);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->isTooComplex());
    EXPECT_EQ(image->size(), (Size{100, 50}));
    EXPECT_FALSE(image->inkBounds());
    EXPECT_FALSE(image->rasterize(1));
    Canvas canvas(10, 10, CanvasKind::transparent);
    // Rasterizing reports a refusal by returning nothing, but drawing has no result to return and
    // must throw. The failure line marks the case where it comes back normally, and an exception
    // of any other type is not caught here and fails the test too.
    try {
        image->draw(canvas, Rect(0, 0, 10, 10));
        ADD_FAILURE() << "drawn";
    } catch (const KeltoError& error) {
        EXPECT_STREQ(error.what(), ("The SVG " + path.string() +
                                    " is too complex to draw: it draws more than 100000 elements, "
                                    "counting text, path data and filter effects by their work.")
                                       .c_str());
    }

    // The same sentence the exception carried is available without trying to draw, so a caller can
    // report the problem beforehand.
    EXPECT_EQ(image->refusal(),
              "The SVG " + path.string() +
                  " is too complex to draw: it draws more than 100000 elements, counting text, "
                  "path data and filter effects by their work.");

    // A counterexample: an ordinary drawing is not flagged, so the checks above cannot pass by
    // refusing everything.
    writeText(folder / "halves.svg", halves);
    EXPECT_FALSE(VectorImage::load(folder / "halves.svg")->isTooComplex());
    EXPECT_EQ(VectorImage::load(folder / "halves.svg")->refusal(), "");
}

// Without a width, a height or a viewBox the drawing has no size, yet it is
// refused, not absent: whoever shows it must say why, not that it is missing.
// Its name is repeated inert.
TEST(VectorImage, ARefusedDrawingWithoutASizeIsStillARefusedDrawing) {
    const TemporaryFolder folder;
    // Six levels of ten uses make a million rectangles, again past the 100000 allowed, while the
    // root tag is left without any size.
    std::string content = R"(<defs><rect id="l0" width="1" height="1"/>)";
    for (int level = 1; level <= 6; ++level) {
        content += "<g id=\"l" + std::to_string(level) + "\">";
        for (int use = 0; use < 10; ++use) {
            content += "<use href=\"#l" + std::to_string(level - 1) + "\"/>";
        }
        content += "</g>";
    }
    const auto path = folder / "sizeless\x1b[31m.svg";
    writeText(path, svg("", content + R"(</defs><use href="#l6"/>)"));
    const auto image = VectorImage::load(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size{0, 0}));
    EXPECT_EQ(image->refusal(), "The SVG " + (folder / "sizeless\\u{1B}[31m.svg").string() +
                                    " is too complex to draw: it draws more than 100000 "
                                    "elements, counting text, path data and filter effects by "
                                    "their work.");
    EXPECT_FALSE(image->rasterize(1));
}

// librsvg panics reading a convolution kernel larger than 20 × 20, and a
// panic cannot unwind through its C interface: the process would end. Only
// the root element reaches librsvg, for the size.
TEST(VectorImage, ADrawingLibrsvgCannotReadKeepsItsSizeButIsNotDrawn) {
    const TemporaryFolder folder;
    // One number here and 440 more from the loop make 441 = 21 × 21, exactly what order 21 calls
    // for. The kernel is thus refused for its size alone, not for a wrong count of numbers.
    std::string kernel = "1";
    for (int number = 1; number < 21 * 21; ++number) {
        kernel += " 0";
    }
    const auto path = folder / "kernel.svg";
    writeText(path, svg(R"(width="100" height="50")",
                        R"(<filter id="f"><feConvolveMatrix order="21" kernelMatrix=")" + kernel +
                            R"x("/></filter><rect width="100" height="50" filter="url(#f)"/>)x"));
    const auto image = VectorImage::load(path);
    ASSERT_TRUE(image);
    // The flag also covers drawings with very few elements that are refused for another reason;
    // the message below tells the two apart.
    EXPECT_TRUE(image->isTooComplex());
    EXPECT_EQ(image->size(), (Size{100, 50}));
    EXPECT_FALSE(image->rasterize(1));
    Canvas canvas(10, 10, CanvasKind::transparent);
    try {
        image->draw(canvas, Rect(0, 0, 10, 10));
        ADD_FAILURE() << "drawn";
    } catch (const KeltoError& error) {
        EXPECT_STREQ(error.what(),
                     ("The SVG " + path.string() +
                      " is too complex to draw: its convolution filter (feConvolveMatrix) is "
                      "larger than 20 × 20 or its kernelMatrix does not hold as many numbers as "
                      "its order gives.")
                         .c_str());
    }
}

// libxml2 expands entities within entities only so deep, less deep in an
// attribute than in text, and refuses the whole document past that, as it
// does a loop: such a file is no picture, as unreadable as any broken file,
// and one it reads is drawn. librsvg's own reading of each row says which.
TEST(VectorImage, EntitiesNestedPastWhatLibxml2ReadsAreNoPicture) {
    // Builds entities e0 to e(levels), each holding just one reference to the one before. The
    // expansion gets deeper without getting longer, so only nesting depth is tested. The innermost
    // value is a colour, which makes the chain usable both as text and as a fill.
    const auto chained = [](int levels, const std::string& content) {
        std::string declarations = R"(<!DOCTYPE svg [<!ENTITY e0 "#f00">)";
        for (int level = 1; level <= levels; ++level) {
            declarations +=
                "<!ENTITY e" + std::to_string(level) + " \"&e" + std::to_string(level - 1) + ";\">";
        }
        return declarations + "]>" + svg(R"(width="10" height="10")", content);
    };
    const auto inText = [&](int levels) {
        return chained(levels, "<text>&e" + std::to_string(levels) + ";</text>");
    };
    struct Case {
        const char* what;
        std::string text;
        bool readable;
    };
    // The first two rows pin the depth for text exactly: 16 is read and 17 is not. The attribute
    // row goes to 20, past both depths, so it shows a refusal there without fixing where the limit
    // for attributes lies. The last two rows have no end at any depth.
    const Case cases[] = {
        {"a chain in text as deep as libxml2 reads", inText(16), true},
        {"a chain in text one deeper", inText(17), false},
        {"a chain in an attribute past the depth of text",
         chained(20, R"(<rect width="10" height="10" fill="&e20;"/>)"), false},
        {"an entity that refers to itself",
         R"(<!DOCTYPE svg [<!ENTITY a "x&a;">]>)" +
             svg(R"(width="10" height="10")", "<text>&a;</text>"),
         false},
        {"entities that refer to each other",
         R"(<!DOCTYPE svg [<!ENTITY a "&b;"><!ENTITY b "&a;">]>)" +
             svg(R"(width="10" height="10")", R"(<rect width="10" height="10" fill="&a;"/>)"),
         false},
    };
    const TemporaryFolder folder;
    for (const Case& test : cases) {
        const std::vector<std::uint8_t> bytes(test.text.begin(), test.text.end());
        // Opens the bytes with librsvg directly before VectorImage is asked. If the installed
        // libxml2 has another depth limit, this stops the test and shows that the table is out of
        // step, not VectorImage.
        ASSERT_EQ(RsvgDocument::open(bytes, {}) != nullptr, test.readable) << test.what;
        // The position in the array gives each case its own file name. This works only because the
        // loop variable is a reference into the array; a copy would have an unrelated address.
        const auto path = folder / ("entities-" + std::to_string(&test - cases) + ".svg");
        writeText(path, test.text);
        const auto image = VectorImage::load(path);
        EXPECT_EQ(image.has_value(), test.readable) << test.what;
        if (image) {
            EXPECT_EQ(image->refusal(), "") << test.what;
            EXPECT_EQ(image->size(), (Size{10, 10})) << test.what;
        }
    }
}

TEST(VectorImage, OnlyReadableRegularFilesLoad) {
    const TemporaryFolder folder;
    std::filesystem::create_directory(folder / "folder.svg");
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here. The load must therefore find out what the path is without such an open, or the
    // test would hang.
    ASSERT_EQ(::mkfifo((folder / "pipe.svg").c_str(), 0600), 0);
    writeText(folder / "notes.svg", "Not a drawing.");
    writeText(folder / "large.svg", halves);
    // Growing the file pads it with zero bytes to exactly one byte more than is allowed.
    std::filesystem::resize_file(folder / "large.svg", VectorImage::maximumFileSize + 1);

    for (const char* name : {"missing.svg", "folder.svg", "pipe.svg", "notes.svg", "large.svg"}) {
        EXPECT_FALSE(VectorImage::load(folder / name)) << name;
    }
}

// librsvg would wait on a named pipe for as long as it is let, or read a
// device without end: a drawing that refers to anything but a regular file is
// refused before a worker reads it, naming that file, also through a link,
// and also where a sheet or a document the drawing reads names it, which
// librsvg looks for beside that file; a file that is there or missing is the
// worker's to draw. The refusal lasts only while the pipe does.
TEST(VectorImage, ADrawingThatRefersToWhatIsNotARegularFileIsRefusedNamingIt) {
    const TemporaryFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    // The target is relative and is resolved from the folder that holds the link, so it reaches
    // the pipe created above.
    std::filesystem::create_symlink("pipe.png", folder / "linked.png");
    std::filesystem::create_directory(folder / "folder.png");
    writeBlankPNG(folder / "plain.png", 4, 4);
    // Pipes whose names the cover's own folder does not hold.
    std::filesystem::create_directory(folder / "sub");
    ASSERT_EQ(::mkfifo((folder / "sub" / "pipe.css").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((folder / "sub" / "pipe.svg").c_str(), 0600), 0);
    writeText(folder / "sub" / "imports.css", "@import url(pipe.css);");
    // Writes a document into the subfolder for a cover to use. Each one holds a rectangle with the
    // id g, so the cover's reference has an element to find, and the prologue goes before the
    // root, where a stylesheet instruction must stand.
    const auto writeUsed = [&](const char* name, const std::string& prologue,
                               const std::string& content) {
        writeText(folder / "sub" / name,
                  prologue + svg(R"(xmlns:xi="http://www.w3.org/2001/XInclude")",
                                 content + R"(<rect id="g" width="100" height="50"/>)"));
    };
    writeUsed("imports.svg", "", "<style>@import url(pipe.css);</style>");
    writeUsed("links.svg", R"(<?xml-stylesheet type="text/css" href="pipe.css"?>)", "");
    writeUsed("includes.svg", "", R"(<xi:include href="pipe.svg"/>)");
    const auto image = [](const std::string& href) {
        return R"(<image xlink:href=")" + href + R"(" width="100" height="50"/>)";
    };
    const auto use = [](const std::string& href) {
        return R"(<use xlink:href=")" + href + R"("/>)";
    };
    struct Case {
        const char* what;
        std::string content;
        // The file named, from the cover's folder, and what it is; empty when
        // the drawing is drawn.
        std::string named;
        std::string kind;
    };
    // Serves as the expected wording and also as the mark by which the last loop picks the cases
    // whose pipe gets replaced.
    const std::string pipe = "a named pipe";
    const Case cases[] = {
        {"a pipe", image("pipe.png"), "pipe.png", pipe},
        {"a link to a pipe", image("linked.png"), "linked.png", pipe},
        {"a folder", image("folder.png"), "folder.png", "a folder"},
        {"a picture", image("plain.png"), "", ""},
        {"a missing file", image("missing.png"), "", ""},
        {"a sheet imported by a sheet in a subfolder",
         "<style>@import url(sub/imports.css);</style>", "sub/pipe.css", pipe},
        {"a sheet imported by a document used from a subfolder", use("sub/imports.svg#g"),
         "sub/pipe.css", pipe},
        {"a sheet linked by a document used from a subfolder", use("sub/links.svg#g"),
         "sub/pipe.css", pipe},
        {"a file included by a document used from a subfolder", use("sub/includes.svg#g"),
         "sub/pipe.svg", pipe},
    };
    // Derives the cover's path from the case's position in the array, so the second loop finds the
    // very files written by the first.
    const auto coverOf = [&](const Case& test) {
        return folder / ("cover-" + std::to_string(&test - cases) + ".svg");
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const auto path = coverOf(test);
        writeText(path, svg(R"(xmlns:xlink="http://www.w3.org/1999/xlink" width="100" height="50")",
                            test.content));
        const auto image = VectorImage::load(path);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), (Size{100, 50}));
        // The file is named as the drawing reaches it: for the link that is linked.png, not the
        // pipe behind it. For the nested cases the path includes the subfolder, which comes out
        // right only if each name is resolved against the file that mentions it. The size is known
        // in all cases, refused or not.
        EXPECT_EQ(image->refusal(), test.kind.empty()
                                        ? ""
                                        : "The SVG " + path.string() + " could not be drawn: it "
                                              "refers to " + (folder / test.named).string() +
                                              ", which is " + test.kind +
                                              ", not a regular file. Put the picture itself "
                                              "there.");
        // Only the present and the missing picture get this far, and neither may make drawing
        // throw.
        if (test.kind.empty()) {
            Canvas canvas(100, 50, CanvasKind::transparent);
            EXPECT_NO_THROW(image->draw(canvas, Rect(0, 0, 100, 50)));
        }
    }

    // The pipes have to go before regular files take their names: opening an existing pipe for
    // writing would wait for a reader that never comes.
    for (const char* name : {"pipe.png", "sub/pipe.css", "sub/pipe.svg"}) {
        std::filesystem::remove(folder / name);
    }
    writeBlankPNG(folder / "pipe.png", 4, 4);
    writeText(folder / "sub" / "pipe.css", "rect { fill: red }");
    writeText(folder / "sub" / "pipe.svg", svg("", "<rect/>"));
    // The covers are not written again, only loaded again, so a refusal kept by path or by content
    // would show up here. The case with the folder is skipped because its target is still a
    // folder.
    for (const Case& test : cases) {
        if (test.kind != pipe) {
            continue;
        }
        SCOPED_TRACE(std::string("replaced: ") + test.what);
        const auto image = VectorImage::load(coverOf(test));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->refusal(), "");
    }
}

}  // namespace
}  // namespace kelto
