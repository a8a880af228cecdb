/*
 * Loads the sample project through its store, lays it out and renders it for one phone target in
 * the first locale. One test takes the image through the PNG codec and weighs the file against
 * libpng's. The other compares the renderer's composites, with and without a layer cache, to a
 * plain full-frame composite of the same layout.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Render/Compose/SlideRenderer.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutEngine.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "TestSupport/GoldenImage.hpp"
#include "TestSupport/LibpngReference.hpp"
#include "TestSupport/TemporaryFolder.hpp"
#include "TestSupport/TestCompositor.hpp"
#include "TestSupport/TestPaths.hpp"

// The sample package rendered whole: what the README's command makes, and
// what every benchmark of the renderer measures.
namespace kelto {
namespace {

const std::filesystem::path samplePackage = testing::samplePackage();

TEST(SampleRender, FirstSlideWritesWithinThreePercentOfLibpngAndReadsBack) {
    // The package must hold at least one slide and one locale, since both are taken with front().
    const Project project = FileProjectStore(samplePackage).load();
    const Image image = SlideRenderer(DeviceCatalog::shared())
                            .render(project, samplePackage, project.slides.front(),
                                    StoreTarget::iphone69(), project.locales.front(), 1)
                            .image;
    const testing::TemporaryFolder folder;
    const auto path = folder / "home.png";
    Images::write(image, path, ImageType::png());
    const Image read = Images::load(path);
    ASSERT_EQ(read.size(), image.size());
    EXPECT_EQ(testing::compareImages(read, image).meanAbsoluteError, 0);
    const std::size_t ours = std::filesystem::file_size(path);
    const std::size_t libpngs = testing::libpngEncoding(image, testing::libpngRows(image)).size();
    // Integer arithmetic rounds the limit down: for 1050 bytes from libpng it is 108150 / 100 =
    // 1081.
    EXPECT_LE(ours, libpngs * 103 / 100) << "ours " << ours << ", libpng's " << libpngs;
}

TEST(SampleRender, EverySlideAndLookMatchesTheFullFrameComposite) {
    const Project base = FileProjectStore(samplePackage).load();
    // The empty entry selects the base project; the variants follow by id.
    std::vector<std::optional<std::string>> looks = {std::nullopt};
    for (const Variant& look : base.variants) {
        looks.push_back(look.id);
    }
    const SlideRenderer renderer(DeviceCatalog::shared());
    // One cache serves the whole run, so two looks or slides that shared a key for different
    // content would show up as wrong pixels.
    LayerCache layers(LayerCache::exportByteLimit);
    for (const auto& look : looks) {
        const Project project = base.resolved(look);
        for (const Slide& slide : project.slides) {
            SCOPED_TRACE(look.value_or("base") + ", " + slide.id);
            const ComposedSlide composed =
                SlideLayoutEngine(renderer.catalog())
                    .layout(project, samplePackage, slide, StoreTarget::iphone69(),
                            project.locales.front());
            const Image expected = testing::fullFrameComposite(composed, composed.focusIndex(), 1);
            // The null pass paints without a cache; the second pass must match the same expected
            // image through the shared one.
            for (LayerCache* cache : {static_cast<LayerCache*>(nullptr), &layers}) {
                const testing::ImageDifference difference =
                    testing::compareImages(renderer.composite(composed, 1, cache), expected);
                EXPECT_TRUE(testing::isWithinGoldenTolerance(difference))
                    << difference.differingPixels << " of " << difference.pixelCount
                    << " pixels differ, mean error " << difference.meanAbsoluteError;
            }
        }
    }
}

}  // namespace
}  // namespace kelto
