/*
 * Checks three ways of deriving a changed slide: swapping in the words and screens of a motion
 * scene, filling a frame number into paths, and adding a time to the paths of recordings. Two
 * sample slides feed the tests, and elements are addressed by position, so the order in which the
 * samples are built matters. Scene results are compared as whole slides, which also catches
 * changes in the wrong place. The path tests reduce a slide to its six paths first. The last test
 * chains the frame and time steps and confirms that the input stays untouched.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "KeltoKit/Model/SlideFrames.hpp"

namespace kelto {
namespace {

// Sets only what an element needs to be identified; the callers add the one field their case is
// about.
SlideElement element(std::string id, SlideElement::Kind kind) {
    SlideElement result;
    result.id = std::move(id);
    result.kind = kind;
    return result;
}

// A slide with a device, a text element, a component with a title, a
// component without its component, an image and a device element; two elements
// share the id "twin" so that only the first is changed.
Slide sceneSlide() {
    Slide slide;
    slide.id = "a";
    slide.headline = LocalizedText("Old headline");
    slide.device = DeviceSlot{.screenshot = "captures/{locale}/home.png"};

    SlideElement note = element("note", SlideElement::Kind::text);
    note.text = LocalizedText("Old note");
    SlideElement card = element("card", SlideElement::Kind::component);
    // The component has to exist before its title can be set. The "bare" element below skips this
    // step, so that a text aimed at it finds nowhere to go.
    card.component = ComponentSpec{};
    card.component->title = LocalizedText("Old title");
    SlideElement bare = element("bare", SlideElement::Kind::component);
    SlideElement phone = element("phone", SlideElement::Kind::device);
    phone.device = DeviceSlot{.screenshot = "captures/{locale}/old.png"};
    SlideElement picture = element("picture", SlideElement::Kind::image);
    picture.image = "art/old.png";
    SlideElement first = element("twin", SlideElement::Kind::text);
    first.text = LocalizedText("First");
    SlideElement second = element("twin", SlideElement::Kind::text);
    second.text = LocalizedText("Second");
    // The cases below use these positions: 0 note, 1 card, 3 phone, 5 the first twin. Inserting an
    // element earlier would shift them.
    slide.elements = {note, card, bare, phone, picture, first, second};
    return slide;
}

TEST(SlideFramesApplying, ScenesReplaceTheWordsAndScreensTheyName) {
    struct Case {
        std::string what;
        MotionScene scene;
        std::function<void(Slide&)> expected;  // applied to the unchanged slide
    };
    // Builds a scene with a single text and no screens, so that each case tests one replacement
    // alone.
    const auto texts = [](std::string key, std::string text) {
        return MotionScene{.texts = std::map<std::string, LocalizedText>{
                               {std::move(key), LocalizedText(std::move(text))}}};
    };
    const auto screens = [](std::string key, std::string path) {
        return MotionScene{.screens = std::map<std::string, ScreenshotRef>{
                               {std::move(key), ScreenshotRef(std::move(path))}}};
    };
    // A text key may name a role of the slide or the id of an element. A role the slide lacks is
    // filled in, but an element or component that is not there is not created. For screens the key
    // "device" means the slide's own device, and other keys are element ids. An element without a
    // device stays as it is, even if it has an image.
    const std::vector<Case> cases = {
        {"a role's text", texts("headline", "New"),
         [](Slide& s) { s.headline = LocalizedText("New"); }},
        {"a role the slide lacks", texts("eyebrow", "New"),
         [](Slide& s) { s.eyebrow = LocalizedText("New"); }},
        {"an element's text", texts("note", "New"),
         [](Slide& s) { s.elements[0].text = LocalizedText("New"); }},
        {"a component's title", texts("card", "New"),
         [](Slide& s) { s.elements[1].component->title = LocalizedText("New"); }},
        {"the first of two elements sharing an id", texts("twin", "New"),
         [](Slide& s) { s.elements[5].text = LocalizedText("New"); }},
        {"the slide's device screen", screens("device", "captures/new.png"),
         [](Slide& s) { s.device->screenshot = "captures/new.png"; }},
        {"an element's device screen", screens("phone", "captures/new.png"),
         [](Slide& s) { s.elements[3].device->screenshot = "captures/new.png"; }},
        {"a text for an id that does not exist", texts("missing", "New"), [](Slide&) {}},
        {"a text for a component element without its component", texts("bare", "New"),
         [](Slide&) {}},
        {"a screen for an id that does not exist", screens("missing", "x.png"), [](Slide&) {}},
        {"a screen for an element without a device", screens("picture", "x.png"), [](Slide&) {}},
        {"a scene without texts and screens", MotionScene{.duration = 3}, [](Slide&) {}},
    };
    // The expected slide is a fresh sample with one edit applied. Comparing it whole means the
    // second twin and the untouched fields are checked in each case too.
    for (const Case& testCase : cases) {
        Slide expected = sceneSlide();
        testCase.expected(expected);
        EXPECT_EQ(SlideFrames::applying(sceneSlide(), testCase.scene), expected) << testCase.what;
    }
}

TEST(SlideFramesApplying, ADeviceScreenOnASlideWithoutADeviceChangesNothing) {
    Slide slide = sceneSlide();
    // Unlike a missing role, a missing device is not created by a scene, so the result equals the
    // input even though the key is a valid one.
    slide.device.reset();
    const MotionScene scene{.screens = std::map<std::string, ScreenshotRef>{
                                {"device", ScreenshotRef("captures/new.png")}}};
    EXPECT_EQ(SlideFrames::applying(slide, scene), slide);
}

// Every place a path can stand in a slide, each holding `path`: the slide's
// device (one path), an element device (a map by target), an image element,
// a shape's fill and the background image.
Slide pathsSlide(const std::string& path) {
    Slide slide;
    slide.id = "a";
    slide.device = DeviceSlot{.screenshot = path};
    SlideElement phone = element("phone", SlideElement::Kind::device);
    // The element device holds one path per target, so that both forms of a screenshot, single
    // path and map, pass through each test of paths.
    phone.device = DeviceSlot{
        .screenshot = ScreenshotRef(ScreenshotRef::ByTarget{{"ios", path}, {"play.phone", path}})};
    SlideElement picture = element("picture", SlideElement::Kind::image);
    picture.image = path;
    SlideElement shape = element("shape", SlideElement::Kind::shape);
    shape.fill = Fill{.value = Fill::Image{.path = path}};
    // pathsOf reads these by position: 0 phone, 1 picture, 2 shape.
    slide.elements = {phone, picture, shape};
    slide.background = Fill{.value = Fill::Image{.path = path}};
    return slide;
}

// The paths of pathsSlide's places, in its order.
struct SlidePaths {
    // Having a field for each place lets one comparison show which places changed and which did
    // not.
    std::string device, phoneIOS, phonePlay, picture, shape, background;

    bool operator==(const SlidePaths&) const = default;
};

std::string pathOf(const ScreenshotRef& screenshot, const std::string& key = {}) {
    // A screenshot is either one path or a map by target. The key matters only for the map, where
    // a missing one makes at() throw and so fails the test.
    if (const auto* path = std::get_if<ScreenshotRef::Path>(&screenshot.source)) {
        return *path;
    }
    return std::get<ScreenshotRef::ByTarget>(screenshot.source).at(key);
}

SlidePaths pathsOf(const Slide& slide) {
    // Works only on slides shaped like the sample: it dereferences the optionals unchecked and
    // expects the fills to be images.
    return SlidePaths{
        .device = pathOf(slide.device->screenshot),
        .phoneIOS = pathOf(slide.elements[0].device->screenshot, "ios"),
        .phonePlay = pathOf(slide.elements[0].device->screenshot, "play.phone"),
        .picture = *slide.elements[1].image,
        .shape = std::get<Fill::Image>(slide.elements[2].fill->value).path,
        .background = std::get<Fill::Image>(slide.background->value).path,
    };
}

// GoogleTest uses this to print the six paths when a comparison fails; otherwise it would fall
// back to a dump of bytes.
std::ostream& operator<<(std::ostream& out, const SlidePaths& paths) {
    return out << paths.device << ", " << paths.phoneIOS << ", " << paths.phonePlay << ", "
               << paths.picture << ", " << paths.shape << ", " << paths.background;
}

TEST(SlideFramesFrames, FrameNumbersGoIntoDevicesImagesAndTheBackgroundOnly) {
    struct Case {
        std::int64_t frame;
        std::string number;
    };
    // Numbers are padded to at least four digits and are not cut when longer: 7 becomes 0007 and
    // 12345 stays. The largest 64-bit value checks that the number is not narrowed on the way.
    const std::vector<Case> cases = {
        {0, "0000"},
        {7, "0007"},
        {38, "0038"},
        {12345, "12345"},
        {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
    };
    // The placeholder stands here twice, so replacing only the first occurrence would fail.
    const std::string path = "shots/{frame}-{frame}.png";
    for (const Case& testCase : cases) {
        const std::string numbered = "shots/" + testCase.number + "-" + testCase.number + ".png";
        const Slide result = SlideFrames::atFrame(pathsSlide(path), testCase.frame);
        // A shape's fill is no sequence of screenshots.
        EXPECT_EQ(pathsOf(result),
                  (SlidePaths{numbered, numbered, numbered, numbered, path, numbered}))
            << testCase.frame;
    }
}

TEST(SlideFramesFrames, UsesFramesOnlyWhereANumberWouldGo) {
    struct Case {
        std::string what;
        std::function<void(Slide&)> place;
        bool uses;
    };
    const std::string numbered = "shots/{frame}.png";
    // The answer must match what atFrame would change. A placeholder in a shape's fill or a
    // headline does not count, and in a map by target a single path with one is enough.
    const std::vector<Case> cases = {
        {"nowhere", [](Slide&) {}, false},
        {"the slide's device", [&](Slide& s) { s.device->screenshot = numbered; }, true},
        {"one target of an element device",
         [&](Slide& s) {
             s.elements[0].device->screenshot =
                 ScreenshotRef(ScreenshotRef::ByTarget{{"ios", "x.png"}, {"play", numbered}});
         },
         true},
        {"an image element", [&](Slide& s) { s.elements[1].image = numbered; }, true},
        {"the background image",
         [&](Slide& s) { s.background = Fill{.value = Fill::Image{.path = numbered}}; }, true},
        {"a shape's fill",
         [&](Slide& s) { s.elements[2].fill = Fill{.value = Fill::Image{.path = numbered}}; },
         false},
        {"a headline", [&](Slide& s) { s.headline = LocalizedText(numbered); }, false},
    };
    for (const Case& testCase : cases) {
        // The starting slide holds no placeholder at all, so a true result can come only from the
        // place the case has filled.
        Slide slide = pathsSlide("shots/plain.png");
        testCase.place(slide);
        EXPECT_EQ(SlideFrames::usesFrames(slide), testCase.uses) << testCase.what;
    }
}

TEST(SlideFramesTimes, RecordingsOfDevicesAreAddressedAtTheTime) {
    struct Case {
        std::string path;
        double time;
        std::string device;  // what the device paths become
    };
    // The ending decides, without regard to case, and the path keeps its own spelling: a.MOV
    // becomes a.MOV@t=1.2500. Times have four decimals, so a third is 0.3333. "movie.mov.png" ends
    // in png and "mov" has no dot, so neither counts as a recording.
    const std::vector<Case> cases = {
        {"a.MOV", 1.25, "a.MOV@t=1.2500"},
        {"captures/en-US/walk.mov", 2.5, "captures/en-US/walk.mov@t=2.5000"},
        {"b.mp4", 0, "b.mp4@t=0.0000"},
        {"c.m4v", 1.0 / 3, "c.m4v@t=0.3333"},
        // A moment already named stays through the whole loop.
        {"b.mov@t=3", 1.25, "b.mov@t=3"},
        {"b.png@t=3", 1.25, "b.png@t=3"},
        {"a.png", 1.25, "a.png"},
        {"movie.mov.png", 1.25, "movie.mov.png"},
        {"mov", 1.25, "mov"},
    };
    for (const Case& testCase : cases) {
        const Slide result = SlideFrames::atTime(pathsSlide(testCase.path), testCase.time);
        const std::string& path = testCase.path;
        // Images and fills are never stamped, even when they name a recording.
        EXPECT_EQ(pathsOf(result),
                  (SlidePaths{testCase.device, testCase.device, testCase.device, path, path, path}))
            << path;
    }
}

TEST(SlideFramesTimes, TheSlideItselfIsLeftAsItWas) {
    const Slide slide = pathsSlide("shots/{frame}.mov");
    // The steps run in this order: the frame number is filled in first and the time is then
    // appended to the finished path.
    const Slide framed = SlideFrames::atFrame(slide, 3);
    const Slide timed = SlideFrames::atTime(framed, 0.5);
    EXPECT_EQ(slide, pathsSlide("shots/{frame}.mov"));
    EXPECT_TRUE(SlideFrames::usesFrames(slide));
    // The shape's fill still contains the placeholder at this point, but usesFrames does not look
    // there, so the answer is false.
    EXPECT_FALSE(SlideFrames::usesFrames(framed));
    // Both steps show in the one path: frame 3 became 0003 and 0.5 seconds became 0.5000.
    EXPECT_EQ(pathOf(timed.device->screenshot), "shots/0003.mov@t=0.5000");
}

}  // namespace
}  // namespace kelto
