/*
 * These tests drive the rendering a project model starts in the background once its canvas scale
 * or its project has been quiet for a while. The fixture joins a RenderService to fake render
 * functions that log their calls and to a pool that runs jobs only on request. A test sets a
 * scale, moves the test clock past the wait of 0.3 seconds, drains the pool and compares the
 * logged calls with the walk it expects. With clock and pool both under its control, a test can
 * step in between two renders and change or destroy the model there.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "KeltoApp/Document/RenderService.hpp"
#include "KeltoApp/DocumentSupport/FakeRenderFunctions.hpp"
#include "KeltoApp/DocumentSupport/ManualPool.hpp"
#include "ModelFixture.hpp"

namespace kelto::testing {
namespace {

using Mode = app::ProjectModel::Mode;

// Five slides s1 … s5, each with a free "logo", and a creative.
Project fiveSlides() {
    Project project = FixturePackage::sampleProject();
    project.slides.clear();
    for (int index = 1; index <= 5; ++index) {
        const std::string id = "s" + std::to_string(index);
        // The headline and the logo make two layers a slide, so a full walk over five slides
        // renders ten.
        project.slides.push_back(Slide{.id = id,
                                       .headline = LocalizedText({{"en-US", id}}),
                                       .elements = {SlideElement{.id = "logo"}}});
    }
    project.creatives = {Creative{.canvas = "ios.header", .slide = Slide{.id = "art"}}};
    return project;
}

// Order is kept, so the result can be compared with an expected walk. Callers end the word with a
// space, so it matches a whole first word.
std::vector<std::string> starting(const std::vector<std::string>& calls, const std::string& word) {
    std::vector<std::string> kept;
    std::ranges::copy_if(calls, std::back_inserter(kept),
                         [&](const std::string& call) { return call.starts_with(word); });
    return kept;
}

class PrewarmTest : public ModelFixture {
protected:
    PrewarmTest()
        : ModelFixture(fiveSlides()),
          service(std::make_unique<InlineExecutor>(), std::move(ownedPool), fakes.functions()) {}

    void SetUp() override {
        openModel({.renderService = &service});
        model->setSelection("s3");
    }

    // Lets every render the prewarm waits for end, until it asks for none.
    void drain() {
        // A finished render can lead the walk to ask for the next one, so a single runAll would
        // leave the walk half done.
        runtime.settle();
        while (pool->pending() > 0) {
            pool->runAll();
            runtime.settle();
        }
    }

    std::vector<std::string> layouts() const { return starting(fakes.calls(), "layout "); }

    FakeRenderFunctions fakes;
    std::unique_ptr<ManualPool> ownedPool = std::make_unique<ManualPool>();
    // Members are initialized in the order they are declared: this pointer is taken before the
    // constructor moves ownedPool into the service, and it stays the way to reach the pool
    // afterwards.
    ManualPool* pool = ownedPool.get();
    app::RenderService service;
};

TEST_F(PrewarmTest, StartsAtTheSelectedSlideAndMovesOutward) {
    model->setCanvasScale(0.5);
    // The two steps pin the wait: nothing has run at 0.29 seconds, and the walk begins at 0.30.
    runtime.advance(0.29);
    EXPECT_TRUE(fakes.calls().empty());
    runtime.advance(0.01);
    drain();
    // At equal distance the earlier slide goes first: s2 before s4, then s1 before s5.
    EXPECT_EQ(layouts(), (std::vector<std::string>{"layout s3", "layout s2", "layout s4",
                                                   "layout s1", "layout s5"}));
    const std::vector<std::string> calls = fakes.calls();
    // A slide's layers come before the next slide's layout, so the selected slide is complete
    // first.
    EXPECT_EQ(std::vector(calls.begin(), calls.begin() + 4),
              (std::vector<std::string>{"layout s3", "layer s3/headline 0.5", "layer s3/logo 0.5",
                                        "layout s2"}));
    EXPECT_EQ(starting(calls, "layer ").size(), 10U);
    EXPECT_TRUE(starting(calls, "slide ").empty());
    EXPECT_TRUE(starting(calls, "background ").empty());
    // The layouts are recorded for the views.
    ASSERT_TRUE(model->layout("s5"));
    EXPECT_EQ(model->layout("s5")->elements.size(), 2U);
}

TEST_F(PrewarmTest, ACreativeOrNothingSelectedStartsAtTheFirstSlide) {
    for (const std::optional<std::string>& selection :
         {std::optional<std::string>("art"), std::optional<std::string>()}) {
        SCOPED_TRACE(selection.value_or("nothing"));
        openModel({.renderService = &service});
        // Both passes share one service; what the first pass cached would otherwise keep the
        // second from logging any calls.
        service.invalidateAll();
        const std::size_t before = fakes.calls().size();
        model->setSelection(selection);
        model->setCanvasScale(0.5);
        runtime.advance(0.3);
        drain();
        EXPECT_EQ(starting(fakes.callsAfter(before), "layout "),
                  (std::vector<std::string>{"layout s1", "layout s2", "layout s3", "layout s4",
                                            "layout s5"}));
    }
}

TEST_F(PrewarmTest, ABurstOfEditsPrewarmsOnceAfterTheLast) {
    model->setCanvasScale(0.5);
    typeHeadline("s1", "One");
    runtime.advance(0.1);
    typeHeadline("s1", "One more");
    // The second edit starts the wait anew: 0.39 seconds after the first edit nothing has run, and
    // 0.01 seconds later the walk begins.
    runtime.advance(0.29);
    EXPECT_TRUE(fakes.calls().empty());
    runtime.advance(0.01);
    drain();
    EXPECT_EQ(fakes.count("layout s3"), 1U);
    EXPECT_EQ(fakes.count("layout s1"), 1U);
}

TEST_F(PrewarmTest, ACanvasWithoutScaleCancelsAndStartsNothing) {
    model->setCanvasScale(0.5);
    runtime.advance(0.2);
    model->setCanvasScale(0);
    runtime.advance(1);
    // With a scale of zero even an explicit request leaves no timer behind.
    model->schedulePrewarm();
    runtime.advance(1);
    EXPECT_TRUE(fakes.calls().empty());
    EXPECT_EQ(runtime.pendingTimers(), 0U);
}

TEST_F(PrewarmTest, TheSameCanvasScaleRestartsNothing) {
    model->setCanvasScale(0.5);
    runtime.advance(0.2);
    model->setCanvasScale(0.5);
    // This makes 0.3 seconds since the first call. Had the second call restarted the wait, only
    // 0.1 would have passed and no layout would be logged.
    runtime.advance(0.1);
    EXPECT_EQ(layouts(), std::vector<std::string>{"layout s3"});
}

TEST_F(PrewarmTest, AProjectWithoutSlidesEndsAtOnce) {
    model->setProject(Project{.locales = {"en-US"}});
    model->setCanvasScale(0.5);
    runtime.advance(0.3);
    drain();
    EXPECT_TRUE(fakes.calls().empty());
}

TEST_F(PrewarmTest, ANewerScheduleStopsTheWalkAtItsNextStep) {
    model->setCanvasScale(0.5);
    runtime.advance(0.3);
    ASSERT_EQ(fakes.calls(), std::vector<std::string>{"layout s3"});
    ASSERT_EQ(pool->pending(), 1U);  // the headline's layer

    model->schedulePrewarm();
    drain();
    // The layer under way ended and was cached; the walk went no further.
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{"layout s3", "layer s3/headline 0.5"}));

    // The new walk finds the layout and the first layer in the caches.
    runtime.advance(0.3);
    drain();
    const std::vector<std::string> calls = fakes.calls();
    // Index 2 is the first call after the old walk's two, so the cached steps made no calls of
    // their own.
    EXPECT_EQ(calls.at(2), "layer s3/logo 0.5");
    EXPECT_EQ(fakes.count("layout s3"), 1U);
    EXPECT_EQ(fakes.count("layer s3/headline 0.5"), 1U);
}

TEST_F(PrewarmTest, ANewCanvasScaleWalksAgainAtThatScale) {
    model->setCanvasScale(0.5);
    runtime.advance(0.3);
    model->setCanvasScale(0.25);
    drain();
    // This one layer is the headline at 0.5, which was already in the pool when the scale changed.
    EXPECT_EQ(starting(fakes.calls(), "layer ").size(), 1U);
    runtime.advance(0.3);
    drain();
    EXPECT_EQ(starting(fakes.calls(), "layer s3/logo 0.25").size(), 1U);
    EXPECT_EQ(starting(fakes.calls(), "layer s3/logo 0.5").size(), 0U);
}

TEST_F(PrewarmTest, AWindowClosedDuringTheWaitRunsNothing) {
    model->setCanvasScale(0.5);
    runtime.advance(0.1);
    model.reset();
    runtime.advance(1);
    drain();
    EXPECT_TRUE(fakes.calls().empty());
}

TEST_F(PrewarmTest, AWindowClosedDuringTheWalkTakesNoAnswer) {
    model->setCanvasScale(0.5);
    runtime.advance(0.3);
    ASSERT_EQ(pool->pending(), 1U);
    model.reset();
    // The layer already in the pool still runs, but with the model gone nothing asks for the logo.
    drain();
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{"layout s3", "layer s3/headline 0.5"}));
}

}  // namespace
}  // namespace kelto::testing
