#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Cache/VectorRasterCache.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/SVG/SVGFindings.hpp"

#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

void writeSquare(const std::filesystem::path& path, const std::string& colour) {
    std::ofstream(path) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
                        << R"(<rect width="10" height="10" fill=")" << colour << R"("/></svg>)";
}

// The drawing with all of it shown.
std::optional<Image> wholeRaster(VectorRasterCache& cache, const std::filesystem::path& path,
                                 const Rect& placement) {
    auto piece = cache.raster(path, placement, placement);
    if (!piece) {
        return std::nullopt;
    }
    return std::move(piece->image);
}

TEST(VectorRasterCache, DrawsAFileOnceForEachPlaceOnThePixelGrid) {
    const testing::TemporaryFolder folder;
    const auto path = folder / "square.svg";
    writeSquare(path, "#f00");
    VectorRasterCache cache;
    // Half a pixel in from the left: the drawing covers 11 whole pixels,
    // the first one half.
    const auto first = wholeRaster(cache, path, Rect(0.5, 0, 10, 10));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), (Size{11, 10}));
    EXPECT_NEAR(first->pixel(0, 5).a, 128, 2);
    EXPECT_EQ(first->pixel(5, 5), (RGBA8{255, 0, 0, 255}));

    // The same file version at the same place is not drawn again: the
    // same pixels come back. The same shift a whole pixel on shares them
    // too; another size does not.
    EXPECT_TRUE(wholeRaster(cache, path, Rect(0.5, 0, 10, 10))->isSameImage(*first));
    EXPECT_TRUE(wholeRaster(cache, path, Rect(3.5, 7, 10, 10))->isSameImage(*first));
    EXPECT_FALSE(wholeRaster(cache, path, Rect(0.5, 0, 12, 10))->isSameImage(*first));

    // Too large to keep, or not a drawing: absent.
    EXPECT_FALSE(wholeRaster(cache, path, Rect(0, 0, 4096, 4096)));
    EXPECT_FALSE(wholeRaster(cache, folder / "missing.svg", Rect(0, 0, 10, 10)));
}

// A cover or a crop shows a part of a drawing: only that part is drawn, so
// a drawing far larger than the cache keeps still has its part kept, and
// two parts of one size at one place on the pixel grid are two rasters.
TEST(VectorRasterCache, DrawsOnlyThePartThatShowsAndKeepsEachPartApart) {
    const testing::TemporaryFolder folder;
    const auto path = folder / "halves.svg";
    std::ofstream(path) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
                        << R"(<rect width="5" height="10" fill="#f00"/>)"
                        << R"(<rect x="5" width="5" height="10" fill="#00f"/></svg>)";
    VectorRasterCache cache;
    const Rect placement(0.5, 0, 100, 10);
    const auto left = cache.raster(path, placement, Rect(0, 0, 30, 10));
    ASSERT_TRUE(left);
    EXPECT_EQ(left->pixels, Rect(0, 0, 30, 10));
    EXPECT_EQ(left->image.size(), (Size{30, 10}));
    EXPECT_NEAR(left->image.pixel(0, 5).a, 128, 2);
    EXPECT_EQ(left->image.pixel(29, 5), (RGBA8{255, 0, 0, 255}));
    const auto right = cache.raster(path, placement, Rect(60, 0, 30, 10));
    ASSERT_TRUE(right);
    EXPECT_EQ(right->pixels, Rect(60, 0, 30, 10));
    EXPECT_EQ(right->image.pixel(0, 5), (RGBA8{0, 0, 255, 255}));

    // Rounded out to whole pixels, and cut to the drawing's own.
    EXPECT_EQ(cache.raster(path, placement, Rect(10.5, 2.2, 5, 3))->pixels, Rect(10, 2, 6, 4));
    EXPECT_EQ(cache.raster(path, placement, Rect(90, -5, 50, 50))->pixels, Rect(90, 0, 11, 10));
    EXPECT_FALSE(cache.raster(path, placement, Rect(200, 0, 10, 10)));

    // A drawing 8192 pixels a side, of which 100 × 100 show.
    const auto zoomed = cache.raster(path, Rect(0, 0, 8192, 8192), Rect(4000, 10, 100, 100));
    ASSERT_TRUE(zoomed);
    EXPECT_EQ(zoomed->image.pixel(50, 50), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(zoomed->image.pixel(99, 50), (RGBA8{0, 0, 255, 255}));
}

// A drawing that shows another file is drawn again when that file changes,
// and when a file it names but that was missing appears: one process, one
// cache, as in a running server or editor.
TEST(VectorRasterCache, DrawsAgainWhenAFileTheDrawingShowsChanges) {
    const testing::TemporaryFolder folder;
    const auto main = folder / "main.svg";
    std::ofstream(main) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
                        << R"(<image href="sub.svg" width="10" height="5"/>)"
                        << R"(<image y="5" href="later.svg" width="10" height="5"/></svg>)";
    writeSquare(folder / "sub.svg", "#f00");
    VectorRasterCache cache;
    const Rect place(0, 0, 10, 10);
    // y up: the top half of the drawing is the top of the image.
    EXPECT_EQ(wholeRaster(cache, main, place)->pixel(5, 2), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(wholeRaster(cache, main, place)->pixel(5, 7).a, 0);

    // Rewritten to another size: a new version.
    std::ofstream(folder / "sub.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
        << R"(<rect width="10" height="10" fill="#0000ff"/></svg>)";
    EXPECT_EQ(wholeRaster(cache, main, place)->pixel(5, 2), (RGBA8{0, 0, 255, 255}));

    writeSquare(folder / "later.svg", "#0f0");
    EXPECT_EQ(wholeRaster(cache, main, place)->pixel(5, 7), (RGBA8{0, 255, 0, 255}));
}

// Style sheets, linked or imported, and included files change the picture
// as much as a drawn file does.
TEST(VectorRasterCache, DrawsAgainWhenASheetOrIncludedFileChanges) {
    const testing::TemporaryFolder folder;
    const auto main = folder / "main.svg";
    std::ofstream(main) << R"(<?xml-stylesheet type="text/css" href="linked.css"?>)"
                        << R"(<svg xmlns="http://www.w3.org/2000/svg" )"
                        << R"(xmlns:xi="http://www.w3.org/2001/XInclude" width="30" height="10">)"
                        << R"(<style>@import "imported.css";</style>)"
                        << R"(<rect class="l" width="10" height="10"/>)"
                        << R"(<rect class="i" x="10" width="10" height="10"/>)"
                        << R"(<xi:include href="part.svg"/></svg>)";
    const auto write = [&](const char* name, const std::string& text) {
        std::ofstream(folder / name) << text;
    };
    write("linked.css", ".l { fill: #f00 }");
    write("imported.css", ".i { fill: #f00 }");
    write("part.svg", R"(<rect xmlns="http://www.w3.org/2000/svg" x="20" width="10" )"
                      R"(height="10" fill="#f00"/>)");
    VectorRasterCache cache;
    const Rect place(0, 0, 30, 10);
    for (const int x : {5, 15, 25}) {
        EXPECT_EQ(wholeRaster(cache, main, place)->pixel(x, 5), (RGBA8{255, 0, 0, 255})) << x;
    }
    // Each rewritten to another size: a new version.
    write("linked.css", ".l { fill: #0000ff }");
    EXPECT_EQ(wholeRaster(cache, main, place)->pixel(5, 5), (RGBA8{0, 0, 255, 255}));
    write("imported.css", ".i { fill: #0000ff }");
    EXPECT_EQ(wholeRaster(cache, main, place)->pixel(15, 5), (RGBA8{0, 0, 255, 255}));
    write("part.svg", R"(<rect xmlns="http://www.w3.org/2000/svg" x="20" width="10" )"
                      R"(height="10" fill="#0000ff"/>)");
    EXPECT_EQ(wholeRaster(cache, main, place)->pixel(25, 5), (RGBA8{0, 0, 255, 255}));
}

// Zoomed until a small part shows, a drawing still shows every layer of it:
// an element with an opacity, a group's opacity and a mask are drawn
// through a layer of their own, which must be as large as what shows, not
// as the whole drawing at that size (past what a surface may be here).
// The documents start and are sized as real files do.
TEST(VectorRasterCache, AZoomedPartShowsEveryLayerOfTheDrawing) {
    struct Case {
        const char* name;
        std::string document;
    };
    const std::string halves =
        R"(<rect width="10" height="10" fill="#f00"/>)"
        R"(<rect width="5" height="10" fill="#00f" opacity="0.5"/>)";
    const std::vector<Case> cases = {
        {"opacity", R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)" + halves +
                        "</svg>"},
        {"group", R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
                  R"(<rect width="10" height="10" fill="#f00"/><g opacity="0.5">)"
                  R"(<rect width="5" height="10" fill="#00f"/></g></svg>)"},
        {"mask", R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
                 R"(<mask id="m"><rect width="10" height="10" fill="#808080"/></mask>)"
                 R"(<rect width="10" height="10" fill="#f00"/>)"
                 R"svg(<rect width="5" height="10" fill="#00f" mask="url(#m)"/></svg>)svg"},
        {"prolog", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- a > b -->\n"
                   R"(<!DOCTYPE svg [ <!ENTITY ns "http://www.w3.org/2000/svg"> ]>)"
                   R"(<svg xmlns="&ns;" x="0px" y="0px" width="10px" height="10px">)" +
                       halves + "</svg>"},
        {"viewBox only", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20">)"
                         R"svg(<g transform="scale(2)">)svg" + halves + "</g></svg>"},
    };
    const testing::TemporaryFolder folder;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const auto path = folder / "layers.svg";
        std::ofstream(path, std::ios::trunc) << row.document;
        VectorRasterCache cache;
        // 40000 pixels a side, 64 × 64 of them across the middle.
        const auto piece =
            cache.raster(path, Rect(0, 0, 40000, 40000), Rect(19968, 19968, 64, 64));
        ASSERT_TRUE(piece);
        const RGBA8 left = piece->image.pixel(10, 32);
        EXPECT_NEAR(left.r, 127, 2);
        EXPECT_NEAR(left.b, 128, 2);
        EXPECT_EQ(left.a, 255);
        EXPECT_EQ(piece->image.pixel(50, 32), (RGBA8{255, 0, 0, 255}));
    }
}

// Pixels kept from before a drawing of the file was refused (at another
// size, where the worker ran out of time) are not shown for that version:
// the picture fails as the layout and lint say it does.
TEST(VectorRasterCache, KeptPixelsGiveWayToARefusalMetSince) {
    const testing::TemporaryFolder folder;
    const auto path = folder / "square.svg";
    writeSquare(path, "#f00");
    VectorRasterCache cache;
    ASSERT_TRUE(wholeRaster(cache, path, Rect(0, 0, 10, 10)));

    const std::string sentence =
        "The SVG " + path.string() + " could not be drawn: it took longer than 10 s to draw.";
    SVGFindings::shared().refuse(path.string(), *Images::fileStamp(path), sentence);
    try {
        wholeRaster(cache, path, Rect(0, 0, 10, 10));
        ADD_FAILURE() << "the kept pixels were shown";
    } catch (const KeltoError& error) {
        EXPECT_EQ(std::string(error.what()), sentence);
    }
}

}  // namespace
}  // namespace kelto
