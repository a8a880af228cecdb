#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KeltoKit/Model/SlideFrames.hpp"

namespace kelto {
namespace {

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
    slide.elements = {note, card, bare, phone, picture, first, second};
    return slide;
}

TEST(SlideFramesApplying, ScenesReplaceTheWordsAndScreensTheyName) {
    struct Case {
        std::string what;
        MotionScene scene;
        std::function<void(Slide&)> expected;  // applied to the unchanged slide
    };
    const auto texts = [](std::string key, std::string text) {
        return MotionScene{.texts = std::map<std::string, LocalizedText>{
                               {std::move(key), LocalizedText(std::move(text))}}};
    };
    const auto screens = [](std::string key, std::string path) {
        return MotionScene{.screens = std::map<std::string, ScreenshotRef>{
                               {std::move(key), ScreenshotRef(std::move(path))}}};
    };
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
    for (const Case& testCase : cases) {
        Slide expected = sceneSlide();
        testCase.expected(expected);
        EXPECT_EQ(SlideFrames::applying(sceneSlide(), testCase.scene), expected) << testCase.what;
    }
}

TEST(SlideFramesApplying, ADeviceScreenOnASlideWithoutADeviceChangesNothing) {
    Slide slide = sceneSlide();
    slide.device.reset();
    const MotionScene scene{.screens = std::map<std::string, ScreenshotRef>{
                                {"device", ScreenshotRef("captures/new.png")}}};
    EXPECT_EQ(SlideFrames::applying(slide, scene), slide);
}

}  // namespace
}  // namespace kelto
