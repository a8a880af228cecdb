#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "KeltoKit/Cache/VectorRasterCache.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

void writeSquare(const std::filesystem::path& path, const std::string& colour) {
    std::ofstream(path) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
                        << R"(<rect width="10" height="10" fill=")" << colour << R"("/></svg>)";
}

TEST(VectorRasterCache, DrawsAFileOnceForEachPlaceOnThePixelGrid) {
    const testing::TemporaryFolder folder;
    const auto path = folder / "square.svg";
    writeSquare(path, "#f00");
    VectorRasterCache cache;
    // Half a pixel in from the left: the drawing covers 11 whole pixels,
    // the first one half.
    const auto first = cache.raster(path, Rect(0.5, 0, 10, 10));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), (Size{11, 10}));
    EXPECT_NEAR(first->pixel(0, 5).a, 128, 2);
    EXPECT_EQ(first->pixel(5, 5), (RGBA8{255, 0, 0, 255}));

    // The same file version at the same place is not drawn again: a file
    // rewritten to the same size and time still gives the first drawing.
    const auto time = std::filesystem::last_write_time(path);
    writeSquare(path, "#00f");
    std::filesystem::last_write_time(path, time);
    EXPECT_EQ(cache.raster(path, Rect(0.5, 0, 10, 10))->pixel(5, 5), (RGBA8{255, 0, 0, 255}));
    // The same shift a whole pixel on shares it too; another size does not.
    EXPECT_EQ(cache.raster(path, Rect(3.5, 7, 10, 10))->pixel(5, 5), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(cache.raster(path, Rect(0.5, 0, 12, 10))->pixel(5, 5), (RGBA8{0, 0, 255, 255}));

    // Too large to keep, or not a drawing: absent.
    EXPECT_FALSE(cache.raster(path, Rect(0, 0, 4096, 4096)));
    EXPECT_FALSE(cache.raster(folder / "missing.svg", Rect(0, 0, 10, 10)));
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
    EXPECT_EQ(cache.raster(main, place)->pixel(5, 2), (RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(cache.raster(main, place)->pixel(5, 7).a, 0);

    // Rewritten to another size: a new version.
    std::ofstream(folder / "sub.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
        << R"(<rect width="10" height="10" fill="#0000ff"/></svg>)";
    EXPECT_EQ(cache.raster(main, place)->pixel(5, 2), (RGBA8{0, 0, 255, 255}));

    writeSquare(folder / "later.svg", "#0f0");
    EXPECT_EQ(cache.raster(main, place)->pixel(5, 7), (RGBA8{0, 255, 0, 255}));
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
        EXPECT_EQ(cache.raster(main, place)->pixel(x, 5), (RGBA8{255, 0, 0, 255})) << x;
    }
    // Each rewritten to another size: a new version.
    write("linked.css", ".l { fill: #0000ff }");
    EXPECT_EQ(cache.raster(main, place)->pixel(5, 5), (RGBA8{0, 0, 255, 255}));
    write("imported.css", ".i { fill: #0000ff }");
    EXPECT_EQ(cache.raster(main, place)->pixel(15, 5), (RGBA8{0, 0, 255, 255}));
    write("part.svg", R"(<rect xmlns="http://www.w3.org/2000/svg" x="20" width="10" )"
                      R"(height="10" fill="#0000ff"/>)");
    EXPECT_EQ(cache.raster(main, place)->pixel(25, 5), (RGBA8{0, 0, 255, 255}));
}

}  // namespace
}  // namespace kelto
