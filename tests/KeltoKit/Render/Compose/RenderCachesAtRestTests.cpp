#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "KeltoKit/Render/Compose/BackgroundCache.hpp"
#include "KeltoKit/Render/Fill/ImageFillPainter.hpp"

#include "TestSupport/RestingBudgetCase.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

TEST(RenderCachesAtRest, NoCacheKeepsAnImageLargerThanItsRestingBudget) {
    const testing::TemporaryFolder folder;
    // A 3000 × 3000 board background: 34 MiB, past the 32 MiB kept at rest.
    ComposedSlide slide;
    slide.target.width = 3000;
    slide.target.height = 3000;
    slide.slideIDs = {"a"};
    slide.slideID = "a";
    slide.sliceBackgrounds = {Fill{Fill::Linear{{RGBColor{1, 0, 0, 1}, RGBColor{0, 0, 1, 1}}}}};
    BackgroundCache backgrounds(BackgroundCache::budget);
    // A drawing of 800 points a side, rasterised at 4 pixels a point: 49 MiB,
    // past the 32 MiB the fill painter keeps at rest. The shared painter
    // rests as the burst ends.
    const auto drawing = folder / "large.svg";
    std::ofstream(drawing) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="800" height="800">)"
                              R"(<rect width="800" height="800" fill="#0a0"/></svg>)";

    const testing::RestingBudgetCase cases[] = {
        {"backgrounds", BackgroundCache::budget.atRest,
         [&] { backgrounds.slice(slide, 0, 1, 3000, 3000); },
         [&] { return backgrounds.keptBytes(); }, [&] { backgrounds.rest(); }},
        {"fill pictures", std::int64_t{32} << 20, [&] { ImageFillPainter::load(drawing.string()); },
         [] { return ImageFillPainter::keptBytes(); }, [] {}},
    };
    for (const testing::RestingBudgetCase& c : cases) {
        testing::expectNothingOverTheBudgetAtRest(c);
    }
}

}  // namespace
}  // namespace kelto
