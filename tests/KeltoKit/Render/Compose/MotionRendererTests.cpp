/*
 * Checks how two boards are merged during a hand-over between scenes, and how one text size is
 * found that suits the words of every scene. The hand-over tests build small boards by hand and
 * look at the fade, position, scale and z of each version, where the incoming one carries the
 * suffix ~next in its uid. The text cap tests lay out real slides through a LayoutBench and
 * compare the caps with the sizes each scene would get alone. The caps are cached, so those tests
 * depend on each bench having a folder of its own; the last test drives the cache directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KeltoKit/Model/SlideFrames.hpp"
#include "KeltoKit/Render/Compose/MotionRenderer.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutFixtures.hpp"

namespace kelto {
namespace {

using testing::headlineSlide;
using testing::LayoutBench;

// Round numbers keep the moves easy to work out, since transitions move by shares of the canvas:
// 1.4 % of the height is 7 px, 2.2 % is 11 px, and 3 % of the width is 30 px.
constexpr double boardWidth = 1000;
constexpr double boardHeight = 500;

ComposedSlide emptyBoard() {
    ComposedSlide board;
    board.slideID = "a";
    board.slideIDs = {"a"};
    board.target.id = "test.board";
    board.target.width = static_cast<int>(boardWidth);
    board.target.height = static_cast<int>(boardHeight);
    board.locale = "en-US";
    return board;
}

// Every element gets the same owner and frame, so two of them differ just in what the test passes
// or changes later. The content key stands for the content: two elements with different keys count
// as changed although nothing else about them differs.
ElementLayout laidOut(std::string id, ElementLayout::Kind kind, double z, std::string contentKey) {
    ElementLayout element;
    element.id = std::move(id);
    element.owner = ElementOwner::slide("a");
    element.kind = kind;
    element.frame = Rect(100, 200, 300, 80);
    element.z = z;
    element.contentKey = std::move(contentKey);
    return element;
}

ElementLayout headline(std::string contentKey = "words:old") {
    return laidOut("headline", ElementLayout::Kind::text, 1, std::move(contentKey));
}

// Keeps the given order, which matters because elements of equal z stay in the order they were
// added.
ComposedSlide boardOf(std::vector<ElementLayout> elements) {
    ComposedSlide board = emptyBoard();
    board.elements = std::move(elements);
    return board;
}

std::vector<std::string> uids(const ComposedSlide& board) {
    std::vector<std::string> result;
    for (const ElementLayout& element : board.elements) {
        result.push_back(element.uid());
    }
    return result;
}

// A missing element fails the test without ending it. The static empty element then gives the
// caller something valid to refer to, so the checks that follow fail too instead of reading
// through null. Otherwise the reference leads into the board, which must outlive it.
const ElementLayout& byUID(const ComposedSlide& board, std::string_view uid) {
    const ElementLayout* found = board.element(uid);
    EXPECT_NE(found, nullptr) << uid;
    static const ElementLayout missing;
    return found ? *found : missing;
}

// The ease in-out cubic of the leaving versions, over the first 45 %.
double leavingK(double p) {
    const double q = std::clamp(p / 0.45, 0.0, 1.0);
    return q < 0.5 ? 4 * q * q * q : 1 - std::pow(2 - 2 * q, 3) / 2;
}

// The empty sets say that no scene shows or hides elements, so a changed element gets both its
// versions.
ComposedSlide handOver(const ComposedSlide& from, const ComposedSlide& to, double p,
                       const Motion& motion = {}) {
    return MotionRenderer::handOver(from, to, p, motion, {}, {});
}

TEST(MotionHandOver, AnElementIsUnchangedOnlyWithinHalfAPixelAndTheSameContent) {
    struct Case {
        std::string what;
        std::function<void(ElementLayout&)> change;
        bool handedOver;
    };
    // The limit itself counts as a change: 0.4 px is ignored and 0.5 px is not, in either
    // direction. Rotation has no such tolerance. Height and z are not compared at all.
    const std::vector<Case> cases = {
        {"nothing", [](ElementLayout&) {}, false},
        {"x by 0.4 px", [](ElementLayout& e) { e.frame.origin.x += 0.4; }, false},
        {"x by 0.5 px", [](ElementLayout& e) { e.frame.origin.x += 0.5; }, true},
        {"x by -0.5 px", [](ElementLayout& e) { e.frame.origin.x -= 0.5; }, true},
        {"y by 0.4 px", [](ElementLayout& e) { e.frame.origin.y += 0.4; }, false},
        {"y by 0.5 px", [](ElementLayout& e) { e.frame.origin.y += 0.5; }, true},
        {"width by 0.4 px", [](ElementLayout& e) { e.frame.size.width += 0.4; }, false},
        {"width by 0.5 px", [](ElementLayout& e) { e.frame.size.width += 0.5; }, true},
        {"height alone", [](ElementLayout& e) { e.frame.size.height += 40; }, false},
        {"rotation by a hair", [](ElementLayout& e) { e.rotation = 1e-9; }, true},
        {"content key", [](ElementLayout& e) { e.contentKey = "words:new"; }, true},
        {"z alone", [](ElementLayout& e) { e.z = 7; }, false},
    };
    for (const Case& testCase : cases) {
        ElementLayout next = headline();
        testCase.change(next);
        // Any p between the ends would do: whether there are one or two versions is decided by
        // comparing the boards, not by the progress.
        const ComposedSlide result = handOver(boardOf({headline()}), boardOf({next}), 0.5);
        const std::vector<std::string> expected =
            testCase.handedOver
                ? std::vector<std::string>{"slide:a/headline", "slide:a/headline~next"}
                : std::vector<std::string>{"slide:a/headline"};
        EXPECT_EQ(uids(result), expected) << testCase.what;
        // An unchanged element keeps the outgoing board's version as it was,
        // so its painted layer is reused.
        if (!testCase.handedOver) {
            // Compared with the outgoing element in full, so in the case of z alone the result
            // keeps z 1 and not the incoming 7, and a height that differs is dropped in the same
            // way.
            EXPECT_EQ(result.elements[0], headline()) << testCase.what;
        }
    }
}

TEST(MotionHandOver, ARiseLeavesInTheFirstAndArrivesInTheLastStretch) {
    const ComposedSlide from = boardOf({headline()});
    const ComposedSlide to = boardOf({headline("words:new")});

    // Halfway neither version shows.
    const ComposedSlide halfway = handOver(from, to, 0.5);
    // The leaving stretch ends at 0.45 and the arriving one begins at 0.55, which leaves a gap
    // where both are fully transparent yet still on the board.
    EXPECT_EQ(byUID(halfway, "slide:a/headline").fade, 0);
    EXPECT_EQ(byUID(halfway, "slide:a/headline~next").fade, 0);
    // The small step lifts the new version over the old one without passing an element that is
    // clearly above both.
    EXPECT_DOUBLE_EQ(byUID(halfway, "slide:a/headline~next").z, 1.0004);
    EXPECT_EQ(byUID(halfway, "slide:a/headline").z, 1);

    // Early on the old words fade while moving up by 1.4 % of the height.
    const ComposedSlide early = handOver(from, to, 0.2);
    const ElementLayout& leaving = byUID(early, "slide:a/headline");
    const double k = leavingK(0.2);
    EXPECT_NEAR(leaving.fade, 1 - k, 1e-12);
    // With k about 0.351 the words have moved up by 0.014 × 0.351 × 500, roughly 2.5 px of the
    // full 7.
    EXPECT_NEAR(leaving.frame.minY(), 200 - 0.014 * k * boardHeight, 1e-9);
    EXPECT_EQ(leaving.frame.minX(), 100);
    EXPECT_EQ(leaving.drawScale, 1);

    // Late, the new words rise the last of 2.2 % of the height into place.
    const ComposedSlide late = handOver(from, to, 0.775);
    const ElementLayout& arriving = byUID(late, "slide:a/headline~next");
    // 0.775 is halfway through the arriving stretch: (0.775 - 0.55) / 0.45 = 0.5. The ease-out
    // cubic gives 1 - 0.125 = 0.875, so 0.125 × 11 px = 1.375 px of the rise is still to go.
    const double a = 1 - std::pow(1 - 0.5, 3);
    EXPECT_NEAR(arriving.fade, a, 1e-12);
    EXPECT_NEAR(arriving.frame.minY(), 200 + 0.022 * (1 - a) * boardHeight, 1e-9);
    EXPECT_EQ(byUID(late, "slide:a/headline").fade, 0);

    const ComposedSlide end = handOver(from, to, 1);
    // Exact equality, since the arrival must end on the laid-out frame with no remainder, or the
    // words would jump when the next scene comes to rest.
    EXPECT_EQ(byUID(end, "slide:a/headline~next").frame, headline().frame);
    EXPECT_EQ(byUID(end, "slide:a/headline~next").fade, 1);
}

TEST(MotionHandOver, TransitionStylesOfTheElements) {
    struct Case {
        std::string what;
        ElementLayout::Kind kind;
        std::optional<MotionTransition> transition;
        double p;
        double outgoingFade;
        double incomingFade;
    };
    // The overall style is fade on purpose: at the middle of a fade the old version would be gone,
    // so a case that gets the values of its own entry shows that the entry was used.
    const auto own = [](TransitionStyle style) {
        return MotionTransition{
            .style = TransitionStyle::fade,
            .elements = std::map<std::string, TransitionStyle>{{"thing", style}}};
    };
    const auto overall = [](TransitionStyle style) { return MotionTransition{.style = style}; };
    using Kind = ElementLayout::Kind;
    // A crossfade keeps the old version at full strength until p reaches 1, where it drops to 0. A
    // cut does the same but holds the new version at 0 until then, so at 0.9 nothing has changed
    // yet. A rise shows neither version at 0.5.
    const std::vector<Case> cases = {
        // A changed screen stays until the end while the new one fades in
        // over it, whatever the transition's own style.
        {"device, no transition", Kind::device, std::nullopt, 0.5, 1, 0.5},
        {"device at the end", Kind::device, std::nullopt, 1, 0, 1},
        {"device, the transition fades", Kind::device, overall(TransitionStyle::fade), 0.5, 1, 0.5},
        {"image", Kind::image, std::nullopt, 0.5, 1, 0.5},
        // Its own entry wins over the crossfade.
        {"device rising by its own entry", Kind::device, own(TransitionStyle::rise), 0.5, 0, 0},
        {"device rising at the end", Kind::device, own(TransitionStyle::rise), 1, 0, 1},
        {"text of a cut", Kind::text, overall(TransitionStyle::cut), 0.9, 1, 0},
        {"text of a cut at the end", Kind::text, overall(TransitionStyle::cut), 1, 0, 1},
        {"text crossfading by its own entry", Kind::text, own(TransitionStyle::crossfade), 0.5, 1,
         0.5},
        {"text without a transition rises", Kind::text, std::nullopt, 0.5, 0, 0},
    };
    for (const Case& testCase : cases) {
        const Motion motion{.transition = testCase.transition};
        const ComposedSlide result =
            handOver(boardOf({laidOut("thing", testCase.kind, 2, "old")}),
                     boardOf({laidOut("thing", testCase.kind, 2, "new")}), testCase.p, motion);
        // Has to be an assertion that stops the test, because the lines below index both elements.
        // The old version comes first, having the lower z.
        ASSERT_EQ(uids(result), (std::vector<std::string>{"slide:a/thing", "slide:a/thing~next"}))
            << testCase.what;
        EXPECT_NEAR(result.elements[0].fade, testCase.outgoingFade, 1e-12) << testCase.what;
        EXPECT_NEAR(result.elements[1].fade, testCase.incomingFade, 1e-12) << testCase.what;
        // The raise by 0.0004 is the same for each style and kind of element.
        EXPECT_DOUBLE_EQ(result.elements[1].z, 2.0004) << testCase.what;
    }
}

TEST(MotionHandOver, SlidesAndZoomsMoveByTheCanvas) {
    // Returns a copy of the leaving version, which is first because its z is the lower one; the
    // board it comes from is gone after the call.
    const auto leavingAt = [](TransitionStyle style) {
        const Motion motion{.transition = MotionTransition{.style = style}};
        return handOver(boardOf({headline()}), boardOf({headline("words:new")}), 0.2, motion)
            .elements[0];
    };
    const double k = leavingK(0.2);
    const ElementLayout slid = leavingAt(TransitionStyle::slide);
    // A slide leaves to the left: 0.03 × 0.351 × 1000 is about 10.5 px at this progress.
    EXPECT_NEAR(slid.frame.minX(), 100 - 0.03 * k * boardWidth, 1e-9);
    EXPECT_NEAR(slid.fade, 1 - k, 1e-12);
    const ElementLayout zoomed = leavingAt(TransitionStyle::zoom);
    // A zoom grows the drawing to about 1.014 and leaves the frame alone, so position and size
    // checks don't see it.
    EXPECT_NEAR(zoomed.drawScale, 1 + 0.04 * k, 1e-12);
    EXPECT_EQ(zoomed.frame, headline().frame);
}

TEST(MotionHandOver, ElementsOfOneBoardOnlyAndTheOrderOfTheResult) {
    ElementLayout stays = laidOut("stays", ElementLayout::Kind::shape, 0, "shape");
    ElementLayout gone = laidOut("gone", ElementLayout::Kind::text, 3, "gone");
    ElementLayout fresh = laidOut("fresh", ElementLayout::Kind::text, 1, "fresh");
    // Just 0.001 above the headline, closer than slides would normally place things, to prove that
    // the raise of 0.0004 keeps the arriving version below its neighbour.
    ElementLayout above = laidOut("above", ElementLayout::Kind::text, 1.001, "above");
    // Deliberately not in z order, so the expected order can't come from the input alone.
    ComposedSlide from = boardOf({gone, stays, headline(), above});
    from.issues = {Issue(Issue::Severity::warning, "text.lines", "From the outgoing board.")};
    from.headlineFontSize = 80;
    ComposedSlide to = boardOf({stays, headline("words:new"), fresh, above});
    to.issues = {Issue(Issue::Severity::warning, "text.lines", "From the incoming board.")};
    to.headlineFontSize = 60;

    const ComposedSlide result = handOver(from, to, 1);
    // Ascending z, equal z in the order added: the element only in the next
    // board comes after the leaving headline and is not raised, and the
    // arriving headline sits just above both.
    EXPECT_EQ(uids(result),
              (std::vector<std::string>{"slide:a/stays", "slide:a/headline", "slide:a/fresh~next",
                                        "slide:a/headline~next", "slide:a/above", "slide:a/gone"}));
    EXPECT_EQ(byUID(result, "slide:a/fresh~next").z, 1);
    EXPECT_EQ(byUID(result, "slide:a/fresh~next").fade, 1);
    // An element that the next board lacks is passed through untouched, at full strength even at
    // the end of the hand-over.
    EXPECT_EQ(byUID(result, "slide:a/gone"), gone);

    // Everything but the elements comes from the outgoing board: its issue and its headline size
    // of 80, not the 60 of the incoming one.
    ComposedSlide expectedRest = from;
    expectedRest.elements = result.elements;
    EXPECT_EQ(result, expectedRest);

    // Only in the next board, at a rise's middle: the arrival pose of rise.
    const ComposedSlide halfway = handOver(from, to, 0.5);
    EXPECT_EQ(byUID(halfway, "slide:a/fresh~next").fade, 0);
}

TEST(MotionHandOver, AChangedElementThatScenesHideArrivesOnlyWhenTheNextSceneShowsIt) {
    const ComposedSlide from = boardOf({headline()});
    const ComposedSlide to = boardOf({headline("words:new")});
    const Motion motion;
    // An element that no scene controls arrives as usual. One that is among the scene elements
    // needs to be shown by the next scene as well; otherwise its new version is left out and just
    // the old one remains.
    struct Case {
        std::set<std::string> shownNext;
        std::set<std::string> sceneElements;
        std::vector<std::string> uids;
    };
    const std::vector<std::string> both{"slide:a/headline", "slide:a/headline~next"};
    const std::vector<Case> cases = {
        {{}, {}, both},
        {{"headline"}, {"headline"}, both},
        {{}, {"headline"}, {"slide:a/headline"}},
        {{"other"}, {"headline", "other"}, {"slide:a/headline"}},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(uids(MotionRenderer::handOver(from, to, 0.8, motion, testCase.shownNext,
                                                testCase.sceneElements)),
                  testCase.uids);
    }
}

TEST(MotionHandOver, TheFirstOfTwoElementsWithOneUIDCounts) {
    ElementLayout first = headline("words:new");
    ElementLayout second = headline();
    // The second element equals the outgoing headline except for z, which is not compared. If it
    // counted instead of the first, the headline would be unchanged and the result would hold a
    // single element.
    second.z = 5;
    const ComposedSlide result = handOver(boardOf({headline()}), boardOf({first, second}), 1);
    EXPECT_EQ(uids(result),
              (std::vector<std::string>{"slide:a/headline", "slide:a/headline~next"}));
    EXPECT_EQ(result.elements[1].contentKey, "words:new");
}

// Text caps.

MotionScene headlineScene(std::string text) {
    return MotionScene{.duration = 3,
                       .texts = std::map<std::string, LocalizedText>{
                           {"headline", LocalizedText(std::move(text))}}};
}

// A headline of three written lines: it fits the header only well below the
// size of a short one, and fits there, so a cap at its size holds it.
std::string longHeadline() {
    std::string lines = "x";
    for (int i = 0; i < 2; ++i) {
        lines += "\nx";
    }
    return lines;
}

// Leaves frame rate, transition and scene lengths beyond the given ones at their defaults, since
// the text sizes depend on the words alone.
Creative headerCreative(std::vector<MotionScene> scenes) {
    Creative creative;
    creative.canvas = "ios.header";
    creative.slide = headlineSlide("Go", "header");
    creative.motion = Motion{.scenes = std::move(scenes)};
    return creative;
}

// Lays the slide out on its own, with whatever caps it carries. The slide must have a headline,
// because the size is read without a check.
double headlineSize(const LayoutBench& bench, const Slide& slide) {
    return *bench.layout(slide, StoreTarget::appStoreHeader()).headlineFontSize;
}

TEST(MotionTextCaps, EveryScenesHeadlineGetsTheSmallestFittedSize) {
    const LayoutBench bench;
    const Creative creative = headerCreative({headlineScene("Go"), headlineScene(longHeadline())});
    const double shortSize =
        headlineSize(bench, SlideFrames::applying(creative.slide, (*creative.motion->scenes)[0]));
    const double longSize =
        headlineSize(bench, SlideFrames::applying(creative.slide, (*creative.motion->scenes)[1]));
    // If both scenes fitted at the same size, the smallest would be either of them and the test
    // would prove nothing.
    ASSERT_LT(longSize, shortSize);

    const auto caps = MotionRenderer::textCaps(LayoutBench::projectWith(creative.slide),
                                               bench.root(), creative, "en-US", bench.engine);
    // One entry for the one element whose words change, holding the smaller of the two sizes.
    EXPECT_EQ(caps, (TextCapsCache::Caps{{"headline", longSize}}));
    for (const MotionScene& scene : *creative.motion->scenes) {
        Slide slide = SlideFrames::applying(creative.slide, scene);
        // With the caps set, the short words are held down to the size of the long ones, and the
        // long ones must not shrink further.
        slide.textSizeCaps = caps;
        EXPECT_DOUBLE_EQ(headlineSize(bench, slide), longSize);
    }
}

TEST(MotionTextCaps, NoCapsWithoutScenesThatChangeWords) {
    const LayoutBench bench;
    struct Case {
        std::string what;
        std::function<void(Creative&)> change;
    };
    // Leaves a map of texts that is present but empty, which has to count as changing no words
    // just as a missing map does.
    const auto textsGone = [](Creative& c) {
        for (MotionScene& scene : *c.motion->scenes) {
            scene.texts.emplace();
        }
    };
    const std::vector<Case> cases = {
        {"no motion", [](Creative& c) { c.motion.reset(); }},
        {"no scenes", [](Creative& c) { c.motion = Motion{}; }},
        {"scenes that change only screens",
         [&](Creative& c) {
             textsGone(c);
             (*c.motion->scenes)[1].screens =
                 std::map<std::string, ScreenshotRef>{{"device", ScreenshotRef("captures/b.png")}};
         }},
        {"an unknown canvas", [](Creative& c) { c.canvas = "ios.banner"; }},
        // Only a value made in memory can hold it; it goes without caps
        // rather than failing.
        {"a number JSON cannot carry",
         [](Creative& c) { c.motion->duration = std::numeric_limits<double>::quiet_NaN(); }},
    };
    const auto capsOf = [&](const Creative& creative) {
        return MotionRenderer::textCaps(LayoutBench::projectWith(creative.slide), bench.root(),
                                        creative, "en-US", bench.engine);
    };
    const Creative base = headerCreative({headlineScene("Go"), headlineScene("Went")});
    // Shows that the unchanged creative does get caps, so an empty result in the loop is due to
    // the change of its case.
    ASSERT_FALSE(capsOf(base).empty());
    for (const Case& testCase : cases) {
        // A fresh copy for each case, so that the changes don't add up.
        Creative creative = base;
        testCase.change(creative);
        EXPECT_TRUE(capsOf(creative).empty()) << testCase.what;
    }
}

TEST(MotionTextCaps, LaidOutOncePerThemeCreativeLocaleAndFolder) {
    // The folder is part of what the caps are remembered under, so entries left by other tests
    // can't be found here and the counts start from nothing.
    const LayoutBench bench;
    Creative creative = headerCreative({headlineScene("Go"), headlineScene("Went")});
    SlideElement note;
    note.id = "note";
    note.text = LocalizedText("Note");
    // Without a free element the recording engine would log no request, and the counts below would
    // stay at 0 whatever was laid out.
    creative.slide.elements = {note};
    // The recording engine sees the free element of every layout.
    const auto layouts = [&] { return bench.engine.requests.size(); };
    const auto caps = [&](const Creative& c, const std::string& locale) {
        return MotionRenderer::textCaps(LayoutBench::projectWith(c.slide), bench.root(), c, locale,
                                        bench.engine);
    };

    const auto first = caps(creative, "en-US");
    // One layout for each of the two scenes.
    EXPECT_EQ(layouts(), 2U);
    EXPECT_EQ(caps(creative, "en-US"), first);
    // The count stands still: the repeated call was answered from the cache.
    EXPECT_EQ(layouts(), 2U);
    caps(creative, "de-DE");
    EXPECT_EQ(layouts(), 4U);
    Creative moved = creative;
    // The frame rate has no effect on the size of words, yet it changes the creative, and a
    // changed creative is laid out anew. This errs towards extra work and never towards stale
    // caps.
    moved.motion->fps = 60;
    caps(moved, "en-US");
    EXPECT_EQ(layouts(), 6U);
}

TEST(MotionTextCaps, ManyThreadsAskingAtOnceGetTheSameCaps) {
    const LayoutBench bench;  // a folder of its own: the key is new
    const Creative creative = headerCreative({headlineScene("Go"), headlineScene(longHeadline())});
    const Project project = LayoutBench::projectWith(creative.slide);
    // Has its full length before the threads start, so the references they hold stay valid and
    // each thread writes to an element of its own.
    std::vector<TextCapsCache::Caps> results(8);
    {
        // Destroying this vector at the end of the block joins the threads, which makes the
        // results ready to read.
        std::vector<std::jthread> threads;
        for (auto& result : results) {
            threads.emplace_back([&] {
                result = MotionRenderer::textCaps(project, bench.root(), creative, "en-US",
                                                  bench.engine);
            });
        }
    }
    const auto expected =
        MotionRenderer::textCaps(project, bench.root(), creative, "en-US", bench.engine);
    // Rules out that the comparison passes because every result is empty.
    ASSERT_TRUE(expected.contains("headline"));
    for (const auto& result : results) {
        EXPECT_EQ(result, expected);
    }
}

TEST(TextCapsCacheTests, AStoreThatFindsMoreThanTheLimitEmptiesItFirst) {
    TextCapsCache cache;
    // The limit is checked against what a store finds, before it adds its own entry. So the store
    // numbered limit + 1 still fits and leaves limit + 1 entries; the one after it finds too many,
    // empties the cache and leaves itself alone in it.
    const std::size_t stores = TextCapsCache::limit + 2;
    for (std::size_t i = 1; i <= stores; ++i) {
        cache.store("key " + std::to_string(i), {{"headline", static_cast<double>(i)}});
        EXPECT_EQ(cache.size(), i < stores ? i : 1U) << "after store " << i;
    }
    // The entry whose store emptied the cache must be kept, while the oldest key is gone and reads
    // as nothing found.
    EXPECT_EQ(cache.find("key " + std::to_string(stores)),
              (TextCapsCache::Caps{{"headline", static_cast<double>(stores)}}));
    EXPECT_EQ(cache.find("key 1"), std::nullopt);
}

}  // namespace
}  // namespace kelto
