/*
 * Checks a table of corner radii measured from mask PDFs, held in memory and saved as one JSON
 * file. A lookup builds a key from the mask's path, modification time, requested size and side; a
 * stored value is returned at once, otherwise the mask is measured, stored and the whole table
 * written. Seeded values reach the file with the next such write. The later tests show that an
 * unwritable file, several threads or two processes at once neither break a lookup nor leave a
 * partial file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Devices/CornerRadiusCache.hpp"
#include "KeltoKit/Devices/DeviceTypeFixtures.hpp"

#include "TestSupport/ChildProcesses.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string.
std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Whole seconds, as in the cache's keys. If stat fails, the zeroed struct makes the result 0
// besides failing the expectation.
std::int64_t modificationSeconds(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0);
    return info.st_mtim.tv_sec;
}

TEST(CornerRadiusCache, KeysNameTheMaskItsSizeVersionAndSide) {
    const testing::TemporaryFolder folder;
    const fs::path mask = folder / "mask.pdf";
    testing::writeMaskPDF(mask, 20, 40, 4);
    // Taken after the mask is written, since writing it sets the time.
    const std::string stamp = std::to_string(modificationSeconds(mask));
    // The size is the caller's, not the PDF's: this mask is 20 × 40, yet the key says 1206x2622.
    EXPECT_EQ(CornerRadiusCache::key(mask, 1206, 2622, false),
              "v2|" + mask.string() + "|1206x2622|" + stamp);
    EXPECT_EQ(CornerRadiusCache::key(mask, 20, 40, true),
              "v2|" + mask.string() + "|20x40|" + stamp + "|right");
    // A file that cannot be read has time 0; a relative path is made absolute.
    EXPECT_EQ(CornerRadiusCache::key("missing.pdf", 1, 2, false),
              "v2|" + (fs::current_path() / "missing.pdf").string() + "|1x2|0");
}

TEST(CornerRadiusCache, TheFileIsReadOnceAndOnlyAsAnObjectOfNumbers) {
    struct Case {
        std::string content;
        std::map<std::string, double> values;
    };
    // One value that is not a number discards the whole table: {"a": 1, "b": "2"} gives nothing,
    // not just "a". The last row nests 600 arrays, which must be survived as well as refused.
    const std::vector<Case> cases = {
        {R"({"v2|/a.pdf|10x20|5": 164.5, "v2|/b.pdf|10x20|5|right": 3})",
         {{"v2|/a.pdf|10x20|5", 164.5}, {"v2|/b.pdf|10x20|5|right", 3}}},
        {"{}", {}},
        {R"({"a": 1, "b": "2"})", {}},
        {R"({"a": 1, "b": null})", {}},
        {R"({"a": {"b": 1}})", {}},
        {"[1, 2]", {}},
        {"164.5", {}},
        {R"({"a": 1)", {}},
        {"", {}},
        {std::string(600, '[') + std::string(600, ']'), {}},
    };
    for (const Case& example : cases) {
        const testing::TemporaryFolder folder;
        testing::writeText(folder / "corner-radii.json", example.content);
        EXPECT_EQ(CornerRadiusCache(folder / "corner-radii.json").values(), example.values)
            << example.content;
    }
    // A folder where the file should be is no table either.
    const testing::TemporaryFolder folder;
    fs::create_directory(folder / "corner-radii.json");
    EXPECT_TRUE(CornerRadiusCache(folder / "corner-radii.json").values().empty());
}

TEST(CornerRadiusCache, AMeasurementIsStoredAndTheWholeTableWritten) {
    const testing::TemporaryFolder folder;
    // Neither "data" nor "kelto" exists yet, so two levels have to be made.
    const fs::path file = folder / "data" / "kelto" / "corner-radii.json";
    CornerRadiusCache cache(file);
    // The folder is made with the cache, private to the user.
    struct stat info {};
    ASSERT_EQ(stat((folder / "data" / "kelto").c_str(), &info), 0);
    // The mask drops the file-type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0700U);

    const fs::path mask = folder / "mask.pdf";
    // The mask does not exist yet. The failure must not be remembered, or the same lookup would
    // still fail once the mask is written below.
    EXPECT_FALSE(cache.radius(mask, 120, 260, false));
    EXPECT_TRUE(cache.values().empty());
    EXPECT_FALSE(fs::exists(file));

    cache.seed("seeded", 165);
    // NaN is dropped by seed(): it is missing from the expected table below, and JSON has no way
    // to write it.
    cache.seed("not a number", std::nan(""));
    testing::writeMaskPDF(mask, 120, 260, 16);
    const std::optional<double> radius = cache.radius(mask, 120, 260, false);
    ASSERT_TRUE(radius);
    EXPECT_NEAR(*radius, 16, 0.5);
    // Made after the mask was written; a key made earlier would hold time 0.
    const std::string key = CornerRadiusCache::key(mask, 120, 260, false);
    const std::map<std::string, double> expected = {{"seeded", 165}, {key, *radius}};
    EXPECT_EQ(cache.values(), expected);
    // A second cache reads the file back. The maps are compared exactly, so a radius must survive
    // being written as text without losing a digit.
    EXPECT_EQ(CornerRadiusCache(file).values(), expected);
    // Written compactly, in the canonical form.
    const std::string written = contents(file);
    EXPECT_EQ(written.find('\n'), std::string::npos);
    EXPECT_EQ(written.front(), '{');

    // A stored radius is returned without measuring, even for a mask that
    // could not be measured.
    const fs::path missing = folder / "missing.pdf";
    // The key of a missing file has time 0, so the seeded entry and the lookup below agree on it.
    cache.seed(CornerRadiusCache::key(missing, 120, 260, false), 7);
    EXPECT_EQ(cache.radius(missing, 120, 260, false), 7);
}

TEST(CornerRadiusCache, TheMirroredSideMeasuresTheRightCorner) {
    const testing::TemporaryFolder folder;
    const fs::path mask = folder / "mask.pdf";
    {
        // Square on the left, rounded by 20 on the right.
        const CairoSurface surface(cairo_pdf_surface_create(mask.c_str(), 150, 300));
        // Declared after the surface and so released before it. The PDF is complete once the
        // surface is gone too, which is why the drawing has a block of its own ahead of the first
        // lookup.
        const CairoContext context(cairo_create(surface.get()));
        appendToCairo(context.get(), continuousRect(Rect(0, 0, 150, 300), 0, 20));
        cairo_set_source_rgb(context.get(), 0, 0, 0);
        cairo_fill(context.get());
    }
    CornerRadiusCache cache(folder / "corner-radii.json");
    EXPECT_NEAR(*cache.radius(mask, 150, 300, true), 20, 0.5);
    EXPECT_LT(*cache.radius(mask, 150, 300, false), 1);
    // Each side has an entry of its own, as the right one's key ends in "|right".
    EXPECT_EQ(cache.values().size(), 2U);
}

TEST(CornerRadiusCache, AFailedWriteNeverFailsTheLookup) {
    const testing::TemporaryFolder folder;
    // The file's folder cannot be made: a regular file stands in its way.
    testing::writeText(folder / "blocker", "");
    // Making the cache must not throw although its folder cannot be created.
    CornerRadiusCache cache(folder / "blocker" / "kelto" / "corner-radii.json");
    const fs::path mask = folder / "mask.pdf";
    testing::writeMaskPDF(mask, 100, 200, 12);
    const std::optional<double> radius = cache.radius(mask, 100, 200, false);
    ASSERT_TRUE(radius);
    EXPECT_NEAR(*radius, 12, 0.5);
    EXPECT_EQ(cache.values().size(), 1U);

    // Without a file at all the table lives in memory.
    CornerRadiusCache memoryOnly{fs::path()};
    // Compared exactly with the other cache's result: measuring the same mask twice gives the same
    // number.
    EXPECT_EQ(memoryOnly.radius(mask, 100, 200, false), radius);
}

TEST(CornerRadiusCache, TheDefaultFileIsInKeltosDataFolder) {
    {
        const testing::ScopedEnvironment data("XDG_DATA_HOME", "/xdg/data");
        EXPECT_EQ(CornerRadiusCache::defaultFile(), "/xdg/data/kelto/corner-radii.json");
    }
    const testing::ScopedEnvironment home("HOME", "/home/tester");
    // An unset, a relative and an empty variable all fall back to the folder below HOME.
    for (const std::optional<std::string>& data :
         {std::optional<std::string>(), std::optional<std::string>("relative/data"),
          std::optional<std::string>("")}) {
        const testing::ScopedEnvironment variable("XDG_DATA_HOME", data);
        EXPECT_EQ(CornerRadiusCache::defaultFile(),
                  "/home/tester/.local/share/kelto/corner-radii.json");
    }
}

TEST(CornerRadiusCache, ThreadsMeasuringOneMaskAgree) {
    const testing::TemporaryFolder folder;
    const fs::path mask = folder / "mask.pdf";
    testing::writeMaskPDF(mask, 130, 280, 14);
    CornerRadiusCache cache(folder / "corner-radii.json");
    // Sized before the threads start, so each writes its own element and the vector never
    // reallocates under them.
    std::vector<std::optional<double>> radii(8);
    std::vector<std::thread> threads;
    for (std::size_t index = 0; index < radii.size(); ++index) {
        threads.emplace_back([&, index] { radii[index] = cache.radius(mask, 130, 280, false); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::optional<double>& radius : radii) {
        ASSERT_TRUE(radius);
        // Exact, not near: the threads must end up with one and the same value.
        EXPECT_EQ(*radius, *radii.front());
    }
    EXPECT_EQ(CornerRadiusCache(folder / "corner-radii.json").values(), cache.values());
}

TEST(CornerRadiusCache, TwoProcessesWritingAtOnceLeaveACompleteFile) {
    const testing::TemporaryFolder folder;
    const fs::path file = folder / "data" / "corner-radii.json";
    std::vector<fs::path> masks;
    // Small masks measure fast, so the two processes' writes overlap often.
    for (int index = 0; index < 40; ++index) {
        masks.push_back(folder / ("mask-" + std::to_string(index) + ".pdf"));
        // The corners are 5, 6 and 7 in turn, so the check for at least 4 further down leaves room
        // for measuring error.
        testing::writeMaskPDF(masks.back(), 30, 60, 5 + index % 3);
    }
    const int succeeded = testing::runInChildren(2, [&](int child) {
        CornerRadiusCache cache(file);
        // Child 0 takes the even masks and child 1 the odd ones, twenty each, so no key is
        // measured by both.
        for (std::size_t index = static_cast<std::size_t>(child); index < masks.size();
             index += 2) {
            if (!cache.radius(masks[index], 30, 60, false)) {
                // A gtest failure inside a child process would not reach the parent, so the child
                // throws and the parent counts the successes.
                throw std::runtime_error("no radius");
            }
        }
    });
    EXPECT_EQ(succeeded, 2);
    // Whichever write came last is there whole: the twenty radii of its
    // process and whatever that process read when it began.
    const nlohmann::json tree = parseJSON(contents(file));
    ASSERT_TRUE(tree.is_object());
    const std::map<std::string, double> values = CornerRadiusCache(file).values();
    EXPECT_GE(values.size(), 20U);
    // Forty is reached when one process begins after the other has written its last radius: twenty
    // read plus twenty measured.
    EXPECT_LE(values.size(), 40U);
    for (const auto& [key, radius] : values) {
        EXPECT_GE(radius, 4) << key;
    }
    // No temporary file was left beside it.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(file.parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"corner-radii.json"});
}

}  // namespace
}  // namespace kelto
