/*
 * Checks the board that MotionRenderer lays out for a creative at a given time, mostly by
 * comparing it with the still layout of the same slide. Most tests start from headerCreative,
 * attach tracks, waves or scenes, and ask a FramesBench for the board at one or more times. The
 * bench lays out with fake type in its own package folder, so positions and sizes are repeatable,
 * and files left out of that folder turn up as issues whose messages show which path was asked
 * for. The last tests cover the painted frame and layouts made from several threads at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Render/Compose/MotionRenderer.hpp"
#include "KeltoKit/Render/Compose/SlideRenderer.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutFixtures.hpp"

namespace kelto {
namespace {

using testing::builtinCatalog;
using testing::headlineSlide;
using testing::LayoutBench;

const StoreTarget& header() {
    return StoreTarget::appStoreHeader();
}

// Replaces an earlier placement of the picture instead of adding to it, so a test can call this
// again on a creative from headerCreative and move the picture away from the middle.
void placeOn(Slide& slide, const Placement& placement) {
    SlideOverride& own = slide.overrides["ios.header"];
    if (!own.placements) {
        own.placements.emplace();
    }
    own.placements->insert_or_assign("picture", placement);
}

// A headline, a device with a capture and one picture, on the header canvas;
// the picture sits in the middle of the canvas, inside the safe area.
Creative headerCreative() {
    Creative creative;
    creative.canvas = "ios.header";
    creative.slide = headlineSlide("Go", "art");
    creative.slide.device = DeviceSlot{.screenshot = "captures/home.png"};
    SlideElement picture;
    picture.id = "picture";
    picture.kind = SlideElement::Kind::image;
    picture.image = "pictures/dot.png";
    placeOn(creative.slide, Placement{.x = 0.5, .y = 0.5, .width = 0.05});
    creative.slide.elements = {picture};
    return creative;
}

// The defaults set the numbers the tests expect: 10 s at 30 fps makes 300 frames, so 7.5 s is
// frame 225. Even an empty track map yields a creative that has motion, which is a different case
// from no motion.
Motion motionOf(std::map<std::string, std::vector<Keyframe>> tracks, double duration = 10) {
    return Motion{.duration = duration, .fps = 30, .tracks = std::move(tracks)};
}

// Layouts over the fake typesetter in a package folder of their own, with
// the creative's capture and picture in it.
struct FramesBench {
    // Must stay above the engine: members are initialised in the order of their declaration, and
    // the engine's initialiser reads the typesetter and fonts of the bench.
    LayoutBench bench;
    SlideLayoutEngine engine{builtinCatalog(), bench.typesetter, bench.fonts};

    FramesBench() {
        bench.writeCapture("captures/home.png", 130, 282);
        bench.writeCapture("pictures/dot.png", 20, 20);
    }

    // Passing another engine replaces the fake-type one for this call, which a comparison with a
    // SlideRenderer needs. The result is empty when the creative's canvas is unknown.
    std::optional<ComposedSlide> layout(const Creative& creative, double time,
                                        const SlideLayoutEngine* other = nullptr) const {
        return MotionRenderer::layout(other ? *other : engine,
                                      LayoutBench::projectWith(creative.slide), bench.root(),
                                      creative, "en-US", time);
    }

    ComposedSlide still(const Slide& slide) const {
        return engine.layout(LayoutBench::projectWith(slide), bench.root(), slide, header(),
                             "en-US");
    }
};

// Gives null when the board has no such element, which the opacity case relies on. The pointer
// leads into the board, so the board has to outlive it.
const ElementLayout* byID(const ComposedSlide& board, std::string_view id) {
    return board.element(id, std::nullopt);
}

Point centre(const Rect& frame) {
    return Point{frame.midX(), frame.midY()};
}

TEST(MotionFrames, ACreativeWithoutMotionIsItsStillLayoutAtEveryTime) {
    const FramesBench frames;
    Creative creative = headerCreative();
    // No such capture is written to the bench folder, so the still board has an issue. Without one
    // the loop over the messages below would have nothing to look at.
    creative.slide.device->screenshot = "captures/walk.mov";
    const ComposedSlide still = frames.still(creative.slide);
    ASSERT_FALSE(still.issues.empty());
    // With no motion there is no loop to wrap into and no recording time to stamp, so a time
    // between frames and a negative one must both give the still board, messages included.
    for (const double time : {0.0, 3.3, -1.0}) {
        const std::optional<ComposedSlide> board = frames.layout(creative, time);
        ASSERT_TRUE(board) << time;
        EXPECT_EQ(*board, still) << time;
        for (const Issue& issue : board->issues) {
            EXPECT_EQ(issue.message.find("@t="), std::string::npos) << issue.message;
            EXPECT_EQ(issue.message.find(" s)"), std::string::npos) << issue.message;
        }
    }
}

TEST(MotionFrames, TimesWrapIntoTheLoop) {
    const FramesBench frames;
    Creative creative = headerCreative();
    // None of these background pictures exist, so each board reports the path it looked for, and
    // the frame number can be read from the message without painting anything.
    creative.slide.background = Fill{.value = Fill::Image{.path = "backgrounds/{frame}.png"}};
    creative.motion =
        motionOf({{"picture", {Keyframe{.t = 0, .x = 0.3}, Keyframe{.t = 10, .x = 0.7}}}});

    const auto frameNumberIn = [](const ComposedSlide& board) {
        const Issue* missing = testing::findIssue(board.issues, "background.missing");
        return missing ? missing->message : std::string("no background issue");
    };
    const ComposedSlide start = *frames.layout(creative, 0);
    const ComposedSlide late = *frames.layout(creative, 7.5);
    // The equalities that follow prove something only if the picture really moves between the two
    // times.
    EXPECT_NE(start.elements, late.elements);
    // The end of the loop is its start: 10 s wraps to 0 s, so the picture is back at x 0.3 and
    // doesn't rest on the last keyframe's 0.7.
    EXPECT_EQ(*frames.layout(creative, 10), start);
    // Negative times wrap upwards: -2.5 + 10 = 7.5 s. In the next check 17.5 - 10 gives the same
    // time from the other side.
    EXPECT_EQ(*frames.layout(creative, -2.5), late);
    EXPECT_EQ(*frames.layout(creative, 20 - 2.5), late);
    // 7.5 s at 30 fps is frame 225, padded to four digits.
    EXPECT_EQ(frameNumberIn(late), "Background image not found: 0225.png");
    EXPECT_EQ(frameNumberIn(start), "Background image not found: 0000.png");
}

TEST(MotionFrames, RecordingsOfDevicesAndFrameNumbersAreStampedAtTheFrame) {
    // Uses the bench's own engine, which records a request for each free element, to see the
    // references as they reach the layout.
    LayoutBench bench;
    Creative creative = headerCreative();
    // The upper-case extension must still be recognised as a recording.
    creative.slide.device->screenshot = "a.MOV";
    SlideElement phone;
    phone.id = "phone";
    phone.kind = SlideElement::Kind::device;
    // This reference already names a time of its own, which must survive: the frame's 1.25 s may
    // not replace it.
    phone.device = DeviceSlot{.screenshot = "b.mov@t=3"};
    SlideElement movie;
    movie.id = "movie";
    movie.kind = SlideElement::Kind::image;
    // A recording in an image element is not a device's screen, so its path is expected to go
    // through without a time.
    movie.image = "c.mov";
    creative.slide.elements = {phone, movie};
    creative.slide.background = Fill{.value = Fill::Image{.path = "bg/{frame}.png"}};
    // Empty tracks, but motion all the same; a creative without motion gets no stamps.
    creative.motion = motionOf({});

    const ComposedSlide board =
        *MotionRenderer::layout(bench.engine, LayoutBench::projectWith(creative.slide),
                                bench.root(), creative, "en-US", 1.25);

    // Requests come in the order of the slide's elements, phone first. The slide's own device is
    // not among them, so its reference is read from the issue about the missing capture instead.
    ASSERT_EQ(bench.engine.requests.size(), 2U);
    EXPECT_EQ(bench.engine.requests[0].element.device->screenshot, ScreenshotRef("b.mov@t=3"));
    EXPECT_EQ(bench.engine.requests[1].element.image, "c.mov");
    const Issue* capture = testing::findIssue(board.issues, "capture.missing");
    ASSERT_NE(capture, nullptr);
    EXPECT_TRUE(capture->message.starts_with("Screenshot a.MOV@t=1.2500 is missing."))
        << capture->message;
    const Issue* background = testing::findIssue(board.issues, "background.missing");
    ASSERT_NE(background, nullptr);
    // 1.25 s at 30 fps is 37.5, which rounds up to frame 38.
    EXPECT_EQ(background->message, "Background image not found: 0038.png");
}

TEST(MotionFrames, AScenesOwnRecordingIsStampedToo) {
    const FramesBench frames;
    Creative creative = headerCreative();
    // The first scene runs from 0 to 3 s and puts its own recording on the device in place of
    // captures/home.png. At 1 s that scene is at rest, so the recording has to be stamped after
    // the scene has been applied to the slide.
    creative.motion = Motion{
        .fps = 30,
        .scenes = std::vector<MotionScene>{
            MotionScene{.duration = 3,
                        .screens = std::map<std::string, ScreenshotRef>{{"device", "walk.m4v"}}},
            MotionScene{.duration = 3}}};
    const ComposedSlide board = *frames.layout(creative, 1);
    const Issue* capture = testing::findIssue(board.issues, "capture.missing");
    ASSERT_NE(capture, nullptr);
    EXPECT_TRUE(capture->message.starts_with("Screenshot walk.m4v@t=1.0000 is missing."))
        << capture->message;
}

TEST(MotionFrames, PosesOfTheMotionReachTheBoard) {
    const FramesBench frames;
    const ComposedSlide still = frames.still(headerCreative().slide);
    // These references point into the still board, and the checks below capture them by reference,
    // so that board has to stay alive until the loop at the end is done.
    const ElementLayout& picture = *byID(still, "picture");
    const ElementLayout& headline = *byID(still, "headline");
    const double w = header().width;
    const double h = header().height;

    struct Case {
        std::string what;
        std::map<std::string, std::vector<Keyframe>> tracks;
        std::function<void(const ComposedSlide&)> check;
    };
    // Each track has a single keyframe at 0 s, whose pose also holds at the 1 s where the boards
    // are laid out.
    const std::vector<Case> cases = {
        {"a pose with opacity 0",
         {{"picture", {Keyframe{.t = 0, .opacity = 0}}}},
         [&](const ComposedSlide& board) {
             // A fully transparent element is left out of the board, not kept with a fade of 0.
             EXPECT_EQ(byID(board, "picture"), nullptr);
             EXPECT_NE(byID(board, "headline"), nullptr);
         }},
        {"a camera with opacity 0.001",
         {{"camera", {Keyframe{.t = 0, .opacity = 0.001}}}},
         [&](const ComposedSlide& board) {
             // An almost invisible camera takes every element with it, but the background is not
             // seen through the camera and stays as it was.
             EXPECT_TRUE(board.elements.empty());
             EXPECT_EQ(board.sliceBackgrounds, still.sliceBackgrounds);
         }},
        {"a pose with scale 0",
         {{"headline", {Keyframe{.t = 0, .scale = 0}}}},
         [&](const ComposedSlide& board) {
             // Scale has a floor of 0.01, applied on top of the size the still layout draws at.
             // The next case shows that a negative scale ends at the same floor and doesn't mirror
             // the words.
             EXPECT_DOUBLE_EQ(byID(board, "headline")->drawScale, headline.drawScale * 0.01);
         }},
        {"a pose with scale -3",
         {{"headline", {Keyframe{.t = 0, .scale = -3}}}},
         [&](const ComposedSlide& board) {
             EXPECT_DOUBLE_EQ(byID(board, "headline")->drawScale, headline.drawScale * 0.01);
         }},
        {"a camera turned a quarter",
         {{"camera", {Keyframe{.t = 0, .rotation = 90}}}},
         [&](const ComposedSlide& board) {
             // The picture sits at the centre, so it turns in place.
             const ElementLayout& turned = *byID(board, "picture");
             EXPECT_NEAR(centre(turned.frame).x, w / 2, 1e-9);
             EXPECT_NEAR(centre(turned.frame).y, h / 2, 1e-9);
             EXPECT_EQ(turned.rotation, picture.rotation + 90);
         }},
    };
    for (const Case& testCase : cases) {
        Creative creative = headerCreative();
        creative.motion = motionOf(testCase.tracks);
        const std::optional<ComposedSlide> board = frames.layout(creative, 1);
        ASSERT_TRUE(board) << testCase.what;
        // Names the case in failures raised inside the check, which can't know it. The assertion
        // before it keeps an empty board from being dereferenced.
        SCOPED_TRACE(testCase.what);
        testCase.check(*board);
    }
}

// The picture starts 100 px to the right of the centre. A quarter turn with y pointing down
// carries the offset (100, 0) to (0, 100), so the picture ends straight below the centre at the
// same distance.
TEST(MotionFrames, TheCameraTurnsElementsAboutTheCanvasCentre) {
    const FramesBench frames;
    const double w = header().width;
    const double h = header().height;
    Creative creative = headerCreative();
    placeOn(creative.slide, Placement{.x = (w / 2 + 100) / w, .y = 0.5, .width = 0.05});
    // A quarter cycle of a one-cycle wave of 90° turns the camera by 90°
    // through dRotation alone.
    creative.motion = motionOf({});
    creative.motion->waves = std::map<std::string, std::vector<Wave>>{
        {"camera", {Wave{.property = MotionProperty::rotation, .amplitude = 90}}}};

    const ComposedSlide still = frames.still(creative.slide);
    // 2.5 s is a quarter of the 10 s loop, where a sine is at its peak of 1, so the wave adds its
    // full amplitude of 90°.
    const ComposedSlide turned = *frames.layout(creative, 2.5);
    const ElementLayout& before = *byID(still, "picture");
    const ElementLayout& after = *byID(turned, "picture");
    EXPECT_NEAR(centre(before.frame).x, w / 2 + 100, 1e-9);
    EXPECT_NEAR(centre(after.frame).x, w / 2, 1e-6);
    EXPECT_NEAR(centre(after.frame).y, h / 2 + 100, 1e-6);
    EXPECT_NEAR(after.rotation, before.rotation + 90, 1e-9);
    // The frame moves with the turn but isn't grown to the bounds of the turned picture; the turn
    // itself is carried by the rotation alone.
    EXPECT_EQ(after.frame.size, before.frame.size);
}

TEST(MotionFrames, SafeAreaFindingsAreThoseOfThePosedBoardWithTheirTime) {
    const FramesBench frames;
    Creative creative = headerCreative();
    // At rest the picture sits in one corner, outside the safe area; the
    // motion holds it in the middle, then pushes it into the other corner.
    placeOn(creative.slide, Placement{.x = 0.03, .y = 0.05, .width = 0.05});
    // Proves that the resting place does break the safe area. If the rest board's findings were
    // passed on, the check at 1 s would find this one.
    ASSERT_NE(testing::findIssue(frames.still(creative.slide).issues, "creative.outside"), nullptr);
    creative.motion =
        motionOf({{"picture",
                   {Keyframe{.t = 0, .x = 0.5, .y = 0.5}, Keyframe{.t = 1, .x = 0.5, .y = 0.5},
                    Keyframe{.t = 2, .x = 0.97, .y = 0.95, .ease = Ease::hold}}}});

    // Both samples fall exactly on keyframes, so the poses are those written above, whatever the
    // easing between them does.
    const ComposedSlide inside = *frames.layout(creative, 1);
    EXPECT_EQ(testing::findIssue(inside.issues, "creative.outside"), nullptr);

    const ComposedSlide outside = *frames.layout(creative, 2);
    // Exactly one: the finding of the resting place must not be reported next to that of the pose.
    EXPECT_EQ(testing::countOf(outside.issues, "creative.outside"), 1);
    const Issue* finding = testing::findIssue(outside.issues, "creative.outside");
    ASSERT_NE(finding, nullptr);
    EXPECT_TRUE(finding->message.ends_with(" (at 2.00 s)")) << finding->message;
    for (const Issue& issue : outside.issues) {
        // An equality of two truths, so it works both ways: each finding of the creative carries
        // the time, and an issue of another kind, which doesn't depend on the pose, must not.
        EXPECT_EQ(issue.code.starts_with("creative."), issue.message.ends_with(" (at 2.00 s)"))
            << issue.message;
    }
}

// Two scenes of 3 s with the default hand-over of 1.1 s: the first rests
// until 1.9 s and hands over until 3 s.
Creative scenesCreative(std::vector<MotionScene> scenes) {
    Creative creative = headerCreative();
    creative.motion = Motion{.fps = 30, .scenes = std::move(scenes)};
    return creative;
}

MotionScene wordsScene(std::string words) {
    return MotionScene{.duration = 3,
                       .texts = std::map<std::string, LocalizedText>{
                           {"headline", LocalizedText(std::move(words))}}};
}

std::string longWords() {
    return "Plan the whole week";
}

TEST(MotionFrames, TheSceneOnScreenAndItsHandOverShape) {
    const FramesBench frames;
    // A crossfade keeps the old words until the new ones are in.
    Creative words = scenesCreative({wordsScene("Go"), wordsScene(longWords())});
    words.motion->transition = MotionTransition{.elements = std::map<std::string, TransitionStyle>{
                                                    {"headline", TransitionStyle::crossfade}}};
    // Here the scenes swap which element is shown, while the headline keeps its words. It must
    // therefore appear once during the hand-over, not as an old and a new version.
    const Creative shows = scenesCreative({MotionScene{.duration = 3, .show = {{"picture"}}},
                                           MotionScene{.duration = 3, .show = {{"headline"}}}});
    // The size of the short words without scenes, the yardstick for the shrinking checked at the
    // end. It is copied out within this statement, because the temporary board dies when the
    // statement ends.
    const double alone =
        std::get<TextSpec>(byID(frames.still(words.slide), "headline")->content).size;
    std::vector<double> sizes;

    struct Case {
        std::string what;
        // Has to stay a reference: the loop tells the two creatives apart by address, and a copy
        // would never match.
        const Creative& creative;
        double time;
        std::vector<std::string> headlines;  // the words of each headline version, in order
    };
    // With a hand-over from 1.9 s to 3 s, 1 s and 4 s are at rest in the first and second scene,
    // 2.5 s is about 55 % of the way through and 2.8 s about 82 %.
    const std::vector<Case> cases = {
        {"the first scene at rest", words, 1, {"Go"}},
        {"the second scene at rest", words, 4, {longWords()}},
        {"the hand-over of changed words", words, 2.5, {"Go", longWords()}},
        {"a hand-over that changes no content", shows, 2.8, {"Go"}},
    };
    for (const Case& testCase : cases) {
        const ComposedSlide board = *frames.layout(testCase.creative, testCase.time);
        std::vector<std::string> headlines;
        for (const ElementLayout& element : board.elements) {
            if (element.id != "headline") {
                continue;
            }
            const TextSpec& text = std::get<TextSpec>(element.content);
            headlines.push_back(text.text);
            // Sizes are gathered from the creative with changing words alone, one from each scene
            // at rest and two from the hand-over. The other creative has no longer words to shrink
            // for.
            if (&testCase.creative == &words) {
                sizes.push_back(text.size);
            }
        }
        EXPECT_EQ(headlines, testCase.headlines) << testCase.what;
    }
    // Every scene's words share the size the longer words need.
    EXPECT_LT(sizes.front(), alone);
    for (const double size : sizes) {
        EXPECT_DOUBLE_EQ(size, sizes.front());
    }
}

// The two entry points answer the same mistake differently: the layout comes back empty, while the
// frame throws, since it has no image to give.
TEST(MotionFrames, AnUnknownCanvasHasNoLayoutAndNoFrame) {
    const FramesBench frames;
    Creative creative = headerCreative();
    creative.slide.id = "art";
    creative.canvas = "ios.banner";
    creative.motion = motionOf({});
    EXPECT_EQ(frames.layout(creative, 1), std::nullopt);

    const SlideRenderer renderer(builtinCatalog());
    try {
        MotionRenderer::frame(renderer, LayoutBench::projectWith(creative.slide),
                              frames.bench.root(), creative, "en-US", 1, 1);
        // Reached only when nothing was thrown; without it a frame that silently succeeded would
        // pass the test.
        ADD_FAILURE() << "no error";
    } catch (const KeltoError& error) {
        EXPECT_EQ(error.kind(), KeltoError::Kind::invalid);
        EXPECT_STREQ(error.what(),
                     "Creative art is on canvas ios.banner, which Kelto doesn't know.");
    }
}

TEST(MotionFrames, AFrameIsTheCompositeOfItsLayout) {
    const FramesBench frames;
    const SlideRenderer renderer(builtinCatalog());
    // The renderer doesn't set type with the bench's fake typesetter, so the board to compare with
    // needs an engine built on the renderer's own catalog.
    const SlideLayoutEngine engine(renderer.catalog());
    Creative creative = headerCreative();
    creative.motion =
        motionOf({{"picture", {Keyframe{.t = 0, .x = 0.3}, Keyframe{.t = 10, .x = 0.7}}}});
    const Project project = LayoutBench::projectWith(creative.slide);

    const CreativeFrame result =
        MotionRenderer::frame(renderer, project, frames.bench.root(), creative, "en-US", 2.5, 0.1);
    const ComposedSlide board = *frames.layout(creative, 2.5, &engine);
    EXPECT_EQ(result.composed, board);
    // The scale of 0.1 shrinks the image alone: the composed board equals a layout that was never
    // given a scale.
    EXPECT_EQ(result.image.width(), 384);
    EXPECT_EQ(result.image.height(), 165);
}

TEST(MotionFrames, ManyThreadsLayOutTheSameBoardsAsOne) {
    // A package folder of its own: the text caps are not cached yet.
    const FramesBench frames;
    Creative creative = scenesCreative({wordsScene("Go"), wordsScene(longWords())});
    // The moving picture makes the boards differ at rest too, so a result that landed in the wrong
    // slot would be noticed.
    creative.motion->tracks = std::map<std::string, std::vector<Keyframe>>{
        {"picture", {Keyframe{.t = 0, .x = 0.3}, Keyframe{.t = 6, .x = 0.7}}}};

    std::vector<double> times;
    for (int i = 0; i < 30; ++i) {
        // The times run from 0.01 s to 5.81 s, inside the 6 s of the two scenes, and fall in both
        // rests and both hand-overs.
        times.push_back(i * 0.2 + 0.01);
    }
    // Sized before the threads start, so none of them makes the vector grow and each writes to
    // slots of its own without a lock.
    std::vector<std::optional<ComposedSlide>> parallel(times.size());
    {
        // The threads join when this vector is destroyed at the end of the block, so the results
        // are complete before they are read below.
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                // Thread t takes every eighth time from t on: thread 0 gets 0, 8, 16 and 24,
                // thread 5 gets 5, 13, 21 and 29. No index is taken twice.
                for (std::size_t i = t; i < times.size(); i += 8) {
                    parallel[i] = frames.layout(creative, times[i]);
                }
            });
        }
    }
    for (std::size_t i = 0; i < times.size(); ++i) {
        // Laid out after the threads on purpose: doing it first would fill the cache of text caps,
        // and the threads would no longer compete to compute them.
        const std::optional<ComposedSlide> sequential = frames.layout(creative, times[i]);
        ASSERT_TRUE(sequential);
        ASSERT_TRUE(parallel[i]);
        EXPECT_EQ(parallel[i]->elements, sequential->elements) << times[i];
        EXPECT_EQ(parallel[i]->issues, sequential->issues) << times[i];
    }
}

}  // namespace
}  // namespace kelto
