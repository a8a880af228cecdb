/*
 * Drives the rendering service step by step over fake engine work, so its caches, shared requests,
 * invalidation and shut down can be judged by the calls the engine received. Layouts and
 * backgrounds run at once on the inline executor, while renders and layers wait in a manual pool
 * until the test runs it. Answers reach the test when the fake runtime is settled, so a render or
 * layer needs the pool run first and the runtime settled second. The recorded calls are texts such
 * as "slide intro 0.5", naming the kind of work, its subject and its scale or time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "KeltoApp/Document/RenderService.hpp"
#include "KeltoApp/DocumentSupport/FakeRenderFunctions.hpp"
#include "KeltoApp/DocumentSupport/FakeRuntime.hpp"
#include "KeltoApp/DocumentSupport/ManualPool.hpp"

namespace kelto::testing {
namespace {

using app::LayerImage;
using app::RenderKey;
using app::RenderResult;
using app::RenderService;

// Colours alone: a background of such fills is painted at 0.25, whether 1.0 or 0.5 was asked for.
Fill gradient() {
    return Fill{
        Fill::Linear{.colors = {*RGBColor::fromHex("#112233"), *RGBColor::fromHex("#445566")}}};
}

// A fill with an image file, which makes a background be painted at the very scale asked for.
Fill picture() {
    return Fill{Fill::Image{.path = "assets/sky.png"}};
}

// Two slides, a creative in motion on the header canvas whose poster is at
// 2 s, and a still creative.
std::shared_ptr<const Project> serviceProject() {
    Project project{.locales = {"en-US"}, .targets = {"ios.iphone-6.9"}};
    project.slides = {Slide{.id = "intro", .elements = {SlideElement{.id = "logo"}}},
                      Slide{.id = "share"}};
    project.creatives = {
        Creative{
            .canvas = "ios.header", .slide = Slide{.id = "moving"}, .motion = Motion{.poster = 2}},
        Creative{.canvas = "ios.universal", .slide = Slide{.id = "still"}}};
    return std::make_shared<const Project>(std::move(project));
}

// The defaults name a slide that renders, so a test passes only what it varies. The fingerprint is
// the same throughout, which leaves id, target, scale and time to tell keys apart.
RenderKey keyOf(const std::string& id, const std::string& target = "ios.iphone-6.9",
                double scale = 0.5, std::optional<double> time = std::nullopt) {
    return RenderKey{.fingerprint = "f#0#",
                     .slideID = id,
                     .target = target,
                     .locale = "en-US",
                     .scale = scale,
                     .time = time};
}

// The content key doubles as the element's id, so recorded calls and layer keys show the same
// name.
ElementLayout elementOf(const std::string& contentKey) {
    return ElementLayout{.id = contentKey,
                         .owner = ElementOwner::slide("intro"),
                         .frame = Rect{0, 0, 100, 50},
                         .contentKey = contentKey};
}

ComposedSlide boardOf(const std::string& slide, std::vector<Fill> fills,
                      StoreTarget target = StoreTarget::iphone69()) {
    // Each fill needs a slide id beside it, so the board's own id is repeated to keep both lists
    // equally long.
    std::vector<std::string> ids(fills.size(), slide);
    return ComposedSlide{.slideID = slide,
                         .target = std::move(target),
                         .slideIDs = std::move(ids),
                         .sliceBackgrounds = std::move(fills)};
}

// Every answer a test asked for, in the order they came.
template <typename Value>
struct Answers {
    // The completion points back at this object, so it has to outlive the requests made with it
    // and must stay where it is.
    RenderService::Completion<Value> add() {
        return [this](std::optional<Value> value) { values.push_back(std::move(value)); };
    }
    std::vector<std::optional<Value>> values;
};

// The service on an inline executor and a pool whose renders wait for the
// test, over fake engine work.
class RenderServiceTest : public ::testing::Test {
protected:
    RenderServiceTest()
        : service(std::make_unique<InlineExecutor>(), std::move(ownedPool), fakes.functions()) {}

    app::RenderCaller caller() { return {.runtime = &runtime, .token = token}; }

    void render(const RenderKey& key, Answers<RenderResult>& answers) {
        service.render(key, project, "/package", caller(), answers.add());
    }
    void layer(const ElementLayout& element, std::int64_t generation, Answers<LayerImage>& answers,
               double scale = 0.5) {
        service.layer(element, scale, generation, caller(), answers.add());
    }
    // Needs no run of the pool, because layouts are done inline. If no answer came, at(0) throws,
    // which keeps a missing answer apart from an empty one.
    std::optional<ComposedSlide> layout(const RenderKey& key) {
        Answers<ComposedSlide> answers;
        service.layout(key, project, "/package", caller(), answers.add());
        runtime.settle();
        return answers.values.at(0);
    }
    std::optional<LayerImage> background(const ComposedSlide& board, double scale) {
        Answers<LayerImage> answers;
        service.background(board, scale, caller(), answers.add());
        runtime.settle();
        return answers.values.at(0);
    }
    // The pool runs before the runtime is settled, since a render has no answer to deliver until
    // it has ended. For a cached key the pool simply has nothing to do.
    std::optional<RenderResult> renderNow(const RenderKey& key) {
        Answers<RenderResult> answers;
        render(key, answers);
        pool->runAll();
        runtime.settle();
        return answers.values.at(0);
    }
    void finishAll() {
        pool->runAll();
        runtime.settle();
    }

    FakeRuntime runtime;
    FakeRenderFunctions fakes;
    // The order of the members matters here: the pool is made, its raw pointer is kept for the
    // tests, and then the constructor moves the ownership into the service. With pool declared
    // after the service, it would be null.
    std::unique_ptr<ManualPool> ownedPool = std::make_unique<ManualPool>();
    ManualPool* pool = ownedPool.get();
    RenderService service;
    std::shared_ptr<const Project> project = serviceProject();
    std::shared_ptr<int> token = std::make_shared<int>(0);
};

// The second request comes while the first is still queued and joins it: one job in the pool, one
// call to the engine and two answers with the same image.
TEST_F(RenderServiceTest, TwoRequestsForOneKeyShareOneRenderAndOneEntry) {
    Answers<RenderResult> answers;
    render(keyOf("intro"), answers);
    render(keyOf("intro"), answers);
    EXPECT_EQ(pool->pending(), 1U);
    finishAll();

    ASSERT_EQ(answers.values.size(), 2U);
    ASSERT_TRUE(answers.values[0] && answers.values[1]);
    EXPECT_TRUE(answers.values[0]->image.isSameImage(answers.values[1]->image));
    EXPECT_EQ(answers.values[0]->image.width(), 660);  // 1320 px at 0.5
    EXPECT_EQ(fakes.count("slide intro 0.5"), 1U);

    // Asking for a cached image only looks it up. The key for share was not rendered, so it gets
    // an empty answer and no job is queued.
    Answers<RenderResult> cached;
    service.cached(keyOf("intro"), caller(), cached.add());
    service.cached(keyOf("share"), caller(), cached.add());
    runtime.settle();
    ASSERT_TRUE(cached.values.at(0));
    EXPECT_TRUE(cached.values[0]->image.isSameImage(answers.values[0]->image));
    EXPECT_FALSE(cached.values.at(1));
    EXPECT_EQ(pool->pending(), 0U);
}

// The service does not keep the token alive: resetting the fixture's pointer between the request
// and the answer is enough to withhold the answer.
TEST_F(RenderServiceTest, AnswersAreDroppedOnceTheCallersTokenIsGone) {
    Answers<RenderResult> answers;
    render(keyOf("intro"), answers);
    token.reset();
    finishAll();
    EXPECT_TRUE(answers.values.empty());
}

TEST_F(RenderServiceTest, KeysThatNameNothingRenderAndStoreNothing) {
    // The keys fail for different reasons: an unknown slide, an unknown target for a slide and for
    // a creative, a scale that is no number and an infinite time. They are answered with nothing,
    // which differs from not being answered, and the engine is not called.
    for (const RenderKey& key :
         {keyOf("gone"), keyOf("intro", "nowhere"), keyOf("moving", "nowhere"),
          keyOf("intro", "ios.iphone-6.9", std::nan("")),
          keyOf("moving", "ios.header", 0.5, std::numeric_limits<double>::infinity())}) {
        SCOPED_TRACE(key.slideID + " on " + key.target);
        EXPECT_EQ(pool->pending(), 0U);
        EXPECT_FALSE(renderNow(key));
        EXPECT_FALSE(layout(key));
    }
    EXPECT_TRUE(fakes.calls().empty());
}

// Without a time the frame at the poster's 2 s is rendered, with a time of 1.0 the frame at 1 s.
// Asking for both again adds no call.
TEST_F(RenderServiceTest, ACreativeInMotionShowsTheKeysTimeElseItsPoster) {
    const auto poster = renderNow(keyOf("moving", "ios.header"));
    const auto second = renderNow(keyOf("moving", "ios.header", 0.5, 1.0));
    ASSERT_TRUE(poster && second);
    EXPECT_FALSE(poster->image.isSameImage(second->image));
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{"frame moving 2", "frame moving 1"}));
    // Both are entries of their own.
    renderNow(keyOf("moving", "ios.header"));
    renderNow(keyOf("moving", "ios.header", 0.5, 1.0));
    EXPECT_EQ(fakes.calls().size(), 2U);

    // Layouts are cached apart from rendered frames, so this one reaches the engine although the
    // frame at 1 s is already there. It is laid out at the key's time, not at the poster.
    ASSERT_TRUE(layout(keyOf("moving", "ios.header", 0.5, 1.0)));
    EXPECT_EQ(fakes.calls().back(), "motion moving 1");
}

// A creative without motion goes through the same engine call as a slide, and its report names the
// creative's canvas, not the project's own target.
TEST_F(RenderServiceTest, AStillCreativeTakesTheSlidePathOnItsCanvas) {
    const auto still = renderNow(keyOf("still", "ios.universal"));
    ASSERT_TRUE(still);
    EXPECT_EQ(still->report.target, "ios.universal");
    EXPECT_EQ(fakes.calls(), std::vector<std::string>{"slide still 0.5"});
}

// The motion layout is tried first, at the poster's 2 s. When it fails, a still layout for the
// target in the key takes its place, so the caller gets a board all the same.
TEST_F(RenderServiceTest, AMotionThatCannotBeLaidOutIsLaidOutStill) {
    fakes.failMotionLayouts(true);
    const std::optional<ComposedSlide> composed = layout(keyOf("moving", "ios.iphone-6.9"));
    ASSERT_TRUE(composed);
    EXPECT_EQ(composed->target.id, "ios.iphone-6.9");
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{"motion moving 2", "layout moving"}));
}

// Scale is part of the key, though the recorded layout call does not mention it. The requests at
// 0.5, 0.25 and 0.5 therefore make two calls, and the third is answered from the cache.
TEST_F(RenderServiceTest, LayoutsAreKeyedByTheWholeKey) {
    ASSERT_TRUE(layout(keyOf("intro", "ios.iphone-6.9", 0.5)));
    ASSERT_TRUE(layout(keyOf("intro", "ios.iphone-6.9", 0.25)));
    ASSERT_TRUE(layout(keyOf("intro", "ios.iphone-6.9", 0.5)));
    EXPECT_EQ(fakes.count("layout intro"), 2U);
}

// Failures are not cached, so the second attempt reaches the engine again. Each attempt collects
// into a fresh list, which shows that it got exactly one answer and that this one was empty.
TEST_F(RenderServiceTest, ALayerThatFailsYieldsNothingAndIsTriedAgain) {
    fakes.failLayers({"broken"});
    for (int attempt = 0; attempt < 2; ++attempt) {
        Answers<LayerImage> answers;
        layer(elementOf("broken"), 0, answers);
        finishAll();
        ASSERT_EQ(answers.values.size(), 1U);
        EXPECT_FALSE(answers.values[0]);
    }
    EXPECT_EQ(fakes.count("layer broken 0.5"), 2U);
}

// The parts are joined by bars, and a whole scale keeps its decimal: 1 is written as 1.0. Two
// requests with equal parts share one painted image.
TEST_F(RenderServiceTest, LayersAreKeyedByContentScaleAndGeneration) {
    EXPECT_EQ(RenderService::layerKey("text:abc", 0.5, 3), "text:abc|0.5|3");
    EXPECT_EQ(RenderService::layerKey("text:abc", 1, 0), "text:abc|1.0|0");

    Answers<LayerImage> answers;
    layer(elementOf("logo"), 3, answers);
    layer(elementOf("logo"), 3, answers);
    finishAll();
    ASSERT_EQ(answers.values.size(), 2U);
    ASSERT_TRUE(answers.values[0] && answers.values[1]);
    EXPECT_EQ(answers.values[0]->key, "logo|0.5|3");
    EXPECT_TRUE(answers.values[0]->image.isSameImage(answers.values[1]->image));
    EXPECT_EQ(fakes.count("layer logo 0.5"), 1U);
}

// Fills three caches, leaves a layer waiting in the pool and then invalidates. The filled entries
// are gone, but the waiting layer ends later and lands in the emptied cache under generation 0.
// Only a raised generation keeps new requests away from it.
TEST_F(RenderServiceTest, InvalidatingEmptiesTheCachesWhileARunningLayerStoresUnderItsOldKey) {
    ASSERT_TRUE(layout(keyOf("intro")));
    ASSERT_TRUE(renderNow(keyOf("intro")));
    ASSERT_TRUE(background(boardOf("intro", {gradient()}), 1.0));
    Answers<LayerImage> held;
    layer(elementOf("logo"), 0, held);
    ASSERT_EQ(pool->pending(), 1U);

    bool invalidated = false;
    // This form tells the caller when the caches are empty. The notice arrives through the
    // runtime, so the flag is read after settling.
    service.invalidateAll(caller(), [&] { invalidated = true; });
    runtime.settle();
    EXPECT_TRUE(invalidated);

    // With the generation raised, the same element renders again instead of
    // joining the render on its way.
    Answers<LayerImage> fresh;
    layer(elementOf("logo"), 1, fresh);
    EXPECT_EQ(pool->pending(), 2U);
    finishAll();
    ASSERT_TRUE(held.values.at(0) && fresh.values.at(0));
    EXPECT_EQ(held.values[0]->key, "logo|0.5|0");
    EXPECT_EQ(fresh.values[0]->key, "logo|0.5|1");

    // Everything cached before is made again; the layer that was running was
    // stored when it ended.
    const std::size_t before = fakes.calls().size();
    ASSERT_TRUE(layout(keyOf("intro")));
    ASSERT_TRUE(renderNow(keyOf("intro")));
    ASSERT_TRUE(background(boardOf("intro", {gradient()}), 1.0));
    Answers<LayerImage> again;
    layer(elementOf("logo"), 0, again);
    // Generation 0 is found in the cache, so nothing is queued, and the image is the one the held
    // request received.
    EXPECT_EQ(pool->pending(), 0U);
    runtime.settle();
    ASSERT_TRUE(again.values.at(0));
    EXPECT_TRUE(again.values[0]->image.isSameImage(held.values[0]->image));
    // Layout, slide and background were made again in the order they were asked for. No layer call
    // is among them.
    EXPECT_EQ(fakes.callsAfter(before),
              (std::vector<std::string>{"layout intro", "slide intro 0.5", "background 0.25"}));
}

// Gradients have an effective scale of 0.25 at both requested scales, so one painting serves both.
// A single picture among the fills makes the requested scale count, which takes two paintings. The
// slide's id plays no part, so boards a and b share a painting, while another target needs its
// own.
TEST_F(RenderServiceTest, BackgroundsArePaintedOncePerFillsTargetAndEffectiveScale) {
    struct Case {
        std::string name;
        std::vector<ComposedSlide> boards;
        std::vector<double> scales;
        std::vector<std::string> painted;
    };
    const std::vector<Case> cases = {
        {"gradients at two scales",
         {boardOf("a", {gradient(), gradient()})},
         {1.0, 0.5},
         {"background 0.25"}},
        {"a picture at two scales",
         {boardOf("a", {gradient(), picture()})},
         {1.0, 0.5},
         {"background 1", "background 0.5"}},
        {"two slides with one fill",
         {boardOf("a", {gradient()}), boardOf("b", {gradient()})},
         {0.5},
         {"background 0.25"}},
        {"another target",
         {boardOf("a", {gradient()}),
          boardOf("a", {gradient()}, *StoreTarget::named("play.phone"))},
         {0.5},
         {"background 0.25", "background 0.25"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The cases reuse fills, targets and scales, so an entry left by an earlier case would
        // hide a call this one expects.
        service.invalidateAll();
        const std::size_t before = fakes.calls().size();
        for (const ComposedSlide& board : testCase.boards) {
            for (const double scale : testCase.scales) {
                const std::optional<LayerImage> painted = background(board, scale);
                ASSERT_TRUE(painted);
                // The answer carries the same key that a caller can work out from the board and
                // scale it asked with.
                EXPECT_EQ(painted->key, RenderService::backgroundKey(board, scale));
            }
        }
        EXPECT_EQ(fakes.callsAfter(before), testCase.painted);
    }
    const ComposedSlide board = boardOf("a", {gradient()});
    // Asked for at 1.0, the key still ends in 0.25, the effective scale of a gradient.
    EXPECT_TRUE(RenderService::backgroundKey(board, 1.0).ends_with("|ios.iphone-6.9|1|true|0.25"));
}

// The engine's cache keeps its newest entry even when that alone is over the
// byte limit, and evicts it for the next one.
TEST_F(RenderServiceTest, AnImageOverTheByteLimitStaysUntilTheNextOne) {
    StoreTarget huge = StoreTarget::iphone69();
    huge.id = "huge";
    huge.width = 4200;
    // 4200 × 4200 × 4 makes 70,560,000 bytes, against 67,108,864 in 64 MiB.
    huge.height = 4200;  // 4200 × 4200 × 4 bytes: above the 64 MiB of backgrounds
    // The fills are pictures so that the board is painted at the full scale of 1.0. Gradients
    // would be painted at 0.25 and stay far below the limit.
    const ComposedSlide first = boardOf("a", {picture()}, huge);
    const ComposedSlide second = boardOf("b", {Fill{Fill::Image{.path = "other.png"}}}, huge);
    ASSERT_TRUE(background(first, 1.0));
    ASSERT_TRUE(background(first, 1.0));
    EXPECT_EQ(fakes.count("background 1"), 1U);
    // So far the first board was painted once and then found in the cache. Painting the second
    // evicts it, so asking for the first again makes the third call.
    ASSERT_TRUE(background(second, 1.0));
    ASSERT_TRUE(background(first, 1.0));
    EXPECT_EQ(fakes.count("background 1"), 3U);
}

TEST_F(RenderServiceTest, NothingIsTakenOrAnsweredAfterShutDown) {
    Answers<RenderResult> answers;
    render(keyOf("intro"), answers);
    // The first render is queued but has not started. Shutting down takes it out of the pool, and
    // the request that follows is not taken in. Neither is answered, not even with an empty value.
    service.shutDown();
    render(keyOf("share"), answers);
    EXPECT_EQ(pool->pending(), 0U);
    runtime.settle();
    EXPECT_TRUE(answers.values.empty());
    EXPECT_TRUE(fakes.calls().empty());
}

}  // namespace
}  // namespace kelto::testing
