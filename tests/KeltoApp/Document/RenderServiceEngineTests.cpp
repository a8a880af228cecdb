// The rendering service over the real engine and real threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "KeltoApp/Document/RenderService.hpp"
#include "KeltoApp/DocumentSupport/FakeRenderFunctions.hpp"
#include "KeltoApp/DocumentSupport/FakeRuntime.hpp"
#include "TestSupport/FontFixtures.hpp"
#include "TestSupport/TemporaryFolder.hpp"
#include "TestSupport/TestPaths.hpp"

namespace kelto::testing {
namespace {

namespace fs = std::filesystem;
using app::LayerImage;
using app::RenderKey;
using app::RenderResult;
using app::RenderService;

// The fingerprint is constant, so keys in these tests differ by slide and scale alone.
RenderKey sampleKey(const std::string& slide, double scale) {
    return RenderKey{.fingerprint = "sample",
                     .slideID = slide,
                     .target = "ios.iphone-6.9",
                     .locale = "en-US",
                     .scale = scale};
}

// Waits on the fake main thread for every answer asked for.
class Answered {
public:
    // The request is counted when its completion is made, before any work can answer it. The
    // completion holds pointers to this object and to the target value, so both must outlive the
    // answer.
    template <typename Value>
    RenderService::Completion<Value> add(std::optional<Value>* into = nullptr) {
        ++asked_;
        return [this, into](std::optional<Value> value) {
            ++answered_;
            // An empty answer still counts as answered. A failed render thus ends the wait and
            // shows up in missing instead of hanging the test.
            missing_ += value ? 0 : 1;
            if (into != nullptr) {
                *into = std::move(value);
            }
        };
    }
    // Keeps the fake runtime going until as many answers have come as were asked for. Completions
    // run there, on the waiting thread, so the counters are plain integers.
    void wait(FakeRuntime& runtime) const {
        runtime.settleUntil([this] { return answered_ == asked_; });
    }
    std::size_t missing() const { return missing_; }

private:
    std::size_t asked_ = 0;
    std::size_t answered_ = 0;
    std::size_t missing_ = 0;
};

class RenderServiceEngine : public ::testing::Test {
protected:
    app::RenderCaller caller() { return {.runtime = &runtime, .token = token}; }

    FakeRuntime runtime;
    // Lives as long as the fixture, so no answer is dropped for want of its caller.
    std::shared_ptr<int> token = std::make_shared<int>(0);
    // Declared last and so destroyed first, before the runtime its answers go to.
    RenderService service{SlideRenderer(DeviceCatalog::shared())};
};

// Works in two batches, because the layers and the background are made from the layout that the
// first batch delivers.
TEST_F(RenderServiceEngine, TheSampleRendersLaysOutAndPaintsItsLayers) {
    const auto project =
        std::make_shared<const Project>(FileProjectStore(testing::samplePackage()).load());
    std::optional<RenderResult> rendered;
    std::optional<ComposedSlide> home;
    std::optional<ComposedSlide> calm;
    Answered answers;
    service.render(sampleKey("home", 0.1), project, testing::samplePackage(), caller(),
                   answers.add(&rendered));
    service.layout(sampleKey("home", 0.5), project, testing::samplePackage(), caller(),
                   answers.add(&home));
    service.layout(sampleKey("calm", 0.5), project, testing::samplePackage(), caller(),
                   answers.add(&calm));
    answers.wait(runtime);

    // Stops the test on a missing result, since the lines below dereference all three.
    ASSERT_TRUE(rendered && home && calm);
    EXPECT_EQ(rendered->image.width(), 132);  // 1320 px at 0.1
    EXPECT_EQ(rendered->report.slide, "home");
    std::vector<std::string> ids;
    for (const ElementLayout& element : home->elements) {
        ids.push_back(element.id);
    }
    for (const std::string id : {"eyebrow", "headline", "subhead", "device"}) {
        EXPECT_NE(std::ranges::find(ids, id), ids.end()) << id;
    }
    EXPECT_NE(calm->element("slide:calm/rating"), nullptr);

    Answered layers;
    // Given its full size at once and not grown later: each completion keeps a pointer to its own
    // slot.
    std::vector<std::optional<LayerImage>> images(home->elements.size());
    for (std::size_t index = 0; index < home->elements.size(); ++index) {
        service.layer(home->elements[index], 0.5, 0, caller(), layers.add(&images[index]));
    }
    std::optional<LayerImage> background;
    service.background(*home, 0.5, caller(), layers.add(&background));
    layers.wait(runtime);
    EXPECT_EQ(layers.missing(), 0U);
    EXPECT_EQ(background->image.width(), 330);  // colours alone: painted at 0.25
}

// Fonts added to a package while other windows render: the next layout
// registers them while renders run on the pool.
TEST_F(RenderServiceEngine, AFontArrivesWhileSlidesRender) {
    IsolatedHome home;
    const fs::path root = home.path() / "Fonts.kelto";
    // Works on a copy of the sample, because the test adds a font to the package.
    FileProjectStore(root).create(FileProjectStore(testing::samplePackage()).load());
    fs::copy(testing::samplePackage() / "captures", root / "captures", fs::copy_options::recursive);
    const auto project = std::make_shared<const Project>(FileProjectStore(root).load());

    Answered answers;
    // Four scales give each slide four different keys, so there is enough work for renders to be
    // still under way when the font arrives.
    for (const double scale : {0.05, 0.06, 0.07, 0.08}) {
        for (const Slide& slide : project->slides) {
            service.render(sampleKey(slide.id, scale), project, root, caller(),
                           answers.add<RenderResult>());
        }
    }
    fs::create_directories(root / "fonts");
    fs::copy_file(interFolder / "Inter-Bold.otf", root / "fonts" / "Brand-Bold.otf");
    // The font is in place before the caches are emptied, and the layouts are asked for after
    // that, so they meet a package that has changed since the renders were requested.
    service.invalidateAll();
    for (const Slide& slide : project->slides) {
        service.layout(sampleKey(slide.id, 0.05), project, root, caller(),
                       answers.add<ComposedSlide>());
    }
    answers.wait(runtime);
    // No image is compared: what counts is that each render and each layout yields a result while
    // fonts are registered beside them.
    EXPECT_EQ(answers.missing(), 0U);
}

// A render caught by the shut down may be answered or not, depending on when it ends. The test
// therefore allows up to two answers and pins down only that none is added later.
TEST(RenderServiceShutDown, RendersRunningAtShutDownEndAndAnswerNothingAfterIt) {
    FakeRuntime runtime;
    FakeRenderFunctions fakes;
    auto token = std::make_shared<int>(0);
    const app::RenderCaller caller{.runtime = &runtime, .token = token};
    auto project = std::make_shared<const Project>(
        Project{.targets = {"ios.iphone-6.9"}, .slides = {Slide{.id = "a"}, Slide{.id = "b"}}});
    // The second queue has two workers, so both renders can be inside the engine at the same time.
    auto service =
        std::make_unique<RenderService>(std::make_unique<app::WorkQueue>(1),
                                        std::make_unique<app::WorkQueue>(2), fakes.functions());
    std::size_t answers = 0;
    // Must come before the requests, or a render could be over before the shut down begins.
    fakes.hold();
    for (const std::string id : {"a", "b"}) {
        service->render(sampleKey(id, 0.1), project, "/package", caller,
                        [&answers](const std::optional<RenderResult>&) { ++answers; });
    }
    fakes.waitForCalls(2);  // both renders are inside the engine now

    // Runs on a thread of its own because shutting down may wait for the held renders, and this
    // thread is the one that releases them.
    std::thread stopping([&] { service->shutDown(); });
    fakes.release();
    stopping.join();
    // Delivers what was posted up to now, so the count taken next is final.
    runtime.settle();
    const std::size_t answeredByShutDown = answers;
    EXPECT_LE(answeredByShutDown, 2U);

    // The new scale makes a key that was not rendered before, so a cached image cannot play a
    // part. The call count of 2 at the end shows that the request was not taken.
    service->render(sampleKey("a", 0.2), project, "/package", caller,
                    [&answers](const std::optional<RenderResult>&) { ++answers; });
    service.reset();
    runtime.settle();
    EXPECT_EQ(answers, answeredByShutDown);
    EXPECT_EQ(fakes.calls().size(), 2U);
}

// The shared service can be had only while a Scope object exists. Once the block has ended, asking
// for it stops the process with a message.
TEST(RenderServiceScope, TheSharedServiceLivesOnlyWithinItsScope) {
    // In this style the child process runs the test binary anew instead of continuing from a plain
    // fork, which matters in a program that has started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    {
        const RenderService::Scope scope;
        RenderService::shared().invalidateAll();
    }
    EXPECT_DEATH(RenderService::shared(), "outside RenderService::Scope");
}

}  // namespace
}  // namespace kelto::testing
