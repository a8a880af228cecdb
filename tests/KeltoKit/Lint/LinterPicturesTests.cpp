#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "KeltoKit/Lint/Linter.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/SVG/SVGFindings.hpp"
#include "KeltoKit/Render/Fill/ImageFillPainter.hpp"

#include "LintFixtures.hpp"
#include "TestSupport/BusyPicture.hpp"
#include "TestSupport/RefusedSVG.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

using kelto::testing::element;
using kelto::testing::slide;

// A package whose art/laughs.svg is refused from drawing and art/fine.svg is
// drawn, with slides "a" and "b".
struct PictureBench {
    testing::TemporaryFolder package;
    Project project;

    PictureBench() {
        testing::writeRefusedSVG(package / "art/laughs.svg");
        testing::writeText(package / "art/fine.svg",
                           R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
                           R"(<rect width="10" height="10"/></svg>)");
        project.theme = Theme::kelto();
        project.slides = {slide("a"), slide("b")};
    }

    Issue refused(const std::string& slide) const {
        return Issue(Issue::Severity::error, "image.refused",
                     testing::refusedSVGSentence(package / "art/laughs.svg"), slide);
    }
};

const Fill refusedFill{ImageFill{.path = "art/laughs.svg"}};

// Every place a slide can show a picture, in the project and in a look, is
// checked once per slide and file; a drawing that draws, a missing one and a
// raster picture are no concern of this check.
TEST(LinterPictures, EveryRefusedDrawingTheSetShowsIsAnErrorWithItsSentence) {
    struct Case {
        std::string name;
        std::function<void(Project&)> show;
        std::vector<std::string> slides;  // those whose finding is expected
    };
    const Case cases[] = {
        {"slide background", [](Project& p) { p.slides[0].background = refusedFill; }, {"a"}},
        {"theme background under every slide",
         [](Project& p) { p.theme.background = refusedFill; },
         {"a", "b"}},
        {"inverted theme background only under an inverted slide",
         [](Project& p) {
             p.theme.invertedBackground = refusedFill;
             p.slides[1].inverted = true;
         },
         {"b"}},
        {"image element",
         [](Project& p) {
             p.slides[0].elements = {
                 element(R"({"id":"i","kind":"image","image":"art/laughs.svg"})")};
         },
         {"a"}},
        {"the same drawing twice on one slide",
         [](Project& p) {
             p.slides[0].background = refusedFill;
             p.slides[0].elements = {
                 element(R"({"id":"i","kind":"image","image":"art/laughs.svg"})")};
         },
         {"a"}},
        {"shape fill",
         [](Project& p) {
             p.slides[1].elements = {
                 element(R"({"id":"s","kind":"shape","fill":{"image":"art/laughs.svg"}})")};
         },
         {"b"}},
        {"text fill of an element",
         [](Project& p) {
             p.slides[0].elements = {element(
                 R"({"id":"t","kind":"text","text":"Hi","style":{"fill":{"image":"art/laughs.svg"}}})")};
         },
         {"a"}},
        {"text fill of a slide's text",
         [](Project& p) { p.slides[0].textStyles["headline"] = TextStyle{.fill = refusedFill}; },
         {"a"}},
        {"component's image, a leading slash kept inside the package",
         [](Project& p) {
             p.slides[0].elements = {element(
                 R"({"id":"c","kind":"component","component":{"type":"notification","image":"/art/laughs.svg"}})")};
         },
         {"a"}},
        {"spread background, for each of its slides",
         [](Project& p) {
             p.spreads = {Spread{.id = "wide", .slides = {"a", "b"}, .background = refusedFill}};
         },
         {"a", "b"}},
        {"creative",
         [](Project& p) {
             Creative creative;
             creative.canvas = "ios.header";
             creative.slide = slide("poster");
             creative.slide.background = refusedFill;
             p.creatives = {creative};
         },
         {"poster"}},
        {"a look's background",
         [](Project& p) {
             p.variants = {Variant{.id = "bold",
                                   .patch = decodeJSON<JSONValue>(
                                       R"({"theme":{"background":{"image":"art/laughs.svg"}}})")}};
         },
         {"a", "b"}},
        {"a drawing that draws, a missing one and a raster picture",
         [](Project& p) {
             p.slides[0].background = Fill{ImageFill{.path = "art/fine.svg"}};
             p.slides[1].background = Fill{ImageFill{.path = "art/gone.svg"}};
             p.slides[0].elements = {
                 element(R"({"id":"i","kind":"image","image":"art/laughs.png"})")};
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureBench bench;
        c.show(bench.project);
        std::vector<Issue> expected;
        for (const std::string& id : c.slides) {
            expected.push_back(bench.refused(id));
        }
        EXPECT_EQ(Linter::refusedPictures(bench.project, bench.package.path()), expected);
    }
}

// A package whose art/cut.png is a PNG cut short and art/whole.png the same
// picture whole, with slides "a" and "b" on one target and locale.
struct CutPictureBench {
    testing::TemporaryFolder package;
    Project project;

    CutPictureBench() {
        const std::string whole = *testing::busyPicture(testing::PictureFormat::png);
        testing::writeText(package / "art/whole.png", whole);
        testing::writeText(package / "art/cut.png", whole.substr(0, whole.size() * 55 / 100));
        project.theme = Theme::kelto();
        project.targets = {"ios.iphone-6.9"};
        project.locales = {"en-US"};
        project.slides = {slide("a"), slide("b")};
    }

    Issue unreadable(const std::string& owner) const {
        return Issue(Issue::Severity::error, "image.unreadable",
                     ImageFillPainter::unreadableSentence((package / "art/cut.png").string()),
                     owner);
    }
};

// A creative "poster" in motion on the header canvas: its device shows the
// whole picture, its second scene swaps in what `screens` names.
Creative creativeInMotion(const std::string& screens, const std::string& elements = "[]") {
    return decodeJSON<Creative>(
        R"({"canvas": "ios.header", "id": "poster", "device": {"screenshot": "art/whole.png"},)"
        R"( "elements": )" +
        elements +
        R"(, "motion": {"scenes": [{"duration": 2}, {"duration": 2, "screens": )" + screens +
        "}]}}");
}

// Every place of the model that names a picture, given a picture cut short,
// is named by lint with the slide or creative that shows it: the same walk
// finds what a scene of a creative in motion swaps in as what its slide
// shows, and a device the layout hides shows nothing.
TEST(LinterPictures, EveryPlaceThatNamesAPictureNamesACutOneWithItsOwner) {
    const Fill cut{ImageFill{.path = "art/cut.png"}};
    const std::string device =
        R"({"id": "d", "kind": "device", "device": {"screenshot": "art/cut.png"}})";
    struct Case {
        std::string name;
        std::function<void(Project&)> show;
        std::vector<std::string> owners;
    };
    const Case cases[] = {
        {"slide background", [&](Project& p) { p.slides[0].background = cut; }, {"a"}},
        {"theme background", [&](Project& p) { p.theme.background = cut; }, {"a", "b"}},
        {"inverted theme background",
         [&](Project& p) {
             p.theme.invertedBackground = cut;
             p.slides[1].inverted = true;
         },
         {"b"}},
        {"slide text style fill",
         [&](Project& p) { p.slides[0].textStyles["headline"] = TextStyle{.fill = cut}; },
         {"a"}},
        {"theme text style fill",
         [&](Project& p) {
             p.theme.textStyles = std::map<std::string, TextStyle>{{"subhead", {.fill = cut}}};
         },
         {"a", "b"}},
        {"slide device screenshot",
         [&](Project& p) { p.slides[1].device = DeviceSlot{.screenshot = "art/cut.png"}; },
         {"b"}},
        {"device hidden by a text-only layout",
         [&](Project& p) {
             p.slides[0].archetype = Archetype::textOnly;
             p.slides[0].device = DeviceSlot{.screenshot = "art/cut.png"};
         },
         {}},
        {"device's own frame picture",
         [&](Project& p) {
             p.slides[0].device = DeviceSlot{.screenshot = "art/whole.png", .frame = "art/cut.png"};
         },
         {"a"}},
        {"device's frame picture for its platform",
         [&](Project& p) {
             p.slides[0].device = DeviceSlot{
                 .screenshot = "art/whole.png",
                 .platforms = std::map<std::string, DeviceLook>{{"ios", {.frame = "art/cut.png"}}}};
         },
         {"a"}},
        {"image element",
         [&](Project& p) {
             p.slides[0].elements = {element(R"({"id":"i","kind":"image","image":"art/cut.png"})")};
         },
         {"a"}},
        {"device element", [&](Project& p) { p.slides[1].elements = {element(device)}; }, {"b"}},
        {"image element kept for another platform",
         [&](Project& p) {
             p.slides[0].elements = {element(
                 R"({"id":"i","kind":"image","image":"art/cut.png","platforms":["android"]})")};
         },
         {}},
        {"image element kept for the set's target",
         [&](Project& p) {
             p.slides[0].elements = {element(R"({"id":"i","kind":"image","image":"art/cut.png",)"
                                             R"("targets":["ios.iphone-6.9"]})")};
         },
         {"a"}},
        {"shape fill",
         [&](Project& p) {
             p.slides[0].elements = {
                 element(R"({"id":"s","kind":"shape","fill":{"image":"art/cut.png"}})")};
         },
         {"a"}},
        {"text element style fill",
         [&](Project& p) {
             p.slides[0].elements = {element(R"({"id":"t","kind":"text","text":"Hi",)"
                                             R"("style":{"fill":{"image":"art/cut.png"}}})")};
         },
         {"a"}},
        {"component image",
         [&](Project& p) {
             p.slides[0].elements = {element(R"({"id":"c","kind":"component","component":)"
                                             R"({"type":"notification","image":"art/cut.png"}})")};
         },
         {"a"}},
        {"spread background and element",
         [&](Project& p) {
             p.spreads = {Spread{.id = "wide",
                                 .slides = {"a", "b"},
                                 .background = cut,
                                 .elements = {element(device)}}};
         },
         {"a", "b"}},
        {"creative background",
         [&](Project& p) {
             p.creatives = {creativeInMotion("{}")};
             p.creatives[0].slide.background = cut;
         },
         {"poster"}},
        {"creative scene's screen of its device",
         [&](Project& p) { p.creatives = {creativeInMotion(R"({"device": "art/cut.png"})")}; },
         {"poster"}},
        {"creative scene's screen of a device element",
         [&](Project& p) {
             p.creatives = {creativeInMotion(
                 R"({"phone": "art/cut.png"})",
                 R"([{"id": "phone", "kind": "device", )"
                 R"("device": {"screenshot": "art/whole.png"}}])")};
         },
         {"poster"}},
        {"creative scene's screen keyed by nothing shown",
         [&](Project& p) { p.creatives = {creativeInMotion(R"({"gone": "art/cut.png"})")}; },
         {}},
        {"a look's creative scene",
         [&](Project& p) {
             p.creatives = {creativeInMotion(R"({"device": "art/whole.png"})")};
             p.variants = {Variant{
                 .id = "bold",
                 .patch = decodeJSON<JSONValue>(
                     R"({"creatives":{"poster":{"motion":{"scenes":[{"duration":2},)"
                     R"({"duration":2,"screens":{"device":"art/cut.png"}}]}}}})")}};
         },
         {"poster"}},
        {"a whole picture and a missing one",
         [&](Project& p) {
             p.slides[0].background = Fill{ImageFill{.path = "art/whole.png"}};
             p.slides[1].device = DeviceSlot{.screenshot = "art/gone.png"};
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CutPictureBench bench;
        c.show(bench.project);
        std::vector<Issue> expected;
        for (const std::string& owner : c.owners) {
            expected.push_back(bench.unreadable(owner));
        }
        EXPECT_EQ(Linter::refusedPictures(bench.project, bench.package.path()), expected);
    }
}

// A drawing refused as it was drawn, after it measured fine, is refused by
// the next lint of that version as by the render.
TEST(LinterPictures, ADrawingRefusedWhileDrawnIsAnErrorFromThenOn) {
    PictureBench bench;
    bench.project.slides[0].elements = {
        element(R"({"id":"i","kind":"image","image":"art/fine.svg"})")};
    ASSERT_EQ(Linter::refusedPictures(bench.project, bench.package.path()), std::vector<Issue>{});

    const auto fine = bench.package / "art/fine.svg";
    const std::string sentence =
        "The SVG " + fine.string() + " could not be drawn: the drawing library stopped on it.";
    SVGFindings::shared().refuse(fine.string(), *Images::fileStamp(fine), sentence);
    EXPECT_EQ(Linter::refusedPictures(bench.project, bench.package.path()),
              (std::vector<Issue>{Issue(Issue::Severity::error, "image.refused", sentence, "a")}));
}

}  // namespace
}  // namespace kelto
