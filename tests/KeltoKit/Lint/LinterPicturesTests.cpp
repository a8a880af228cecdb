#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "KeltoKit/Lint/Linter.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/SVG/SVGFindings.hpp"

#include "LintFixtures.hpp"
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
