/*
 * Checks two ways of reducing a project to its copy. wordsOnly() returns the project without the
 * pictures on its slides and spreads, and storyOutline() writes one numbered line per slide in a
 * given locale. Both tests build small projects in memory and compare against literal values, so a
 * change to order, separators or placeholders shows up here.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "KeltoKit/Render/Text/CopyReview.hpp"

namespace kelto {
namespace {

SlideElement element(std::string id, SlideElement::Kind kind) {
    SlideElement made;
    made.id = std::move(id);
    made.kind = kind;
    return made;
}

std::vector<std::string> idsOf(const std::vector<SlideElement>& elements) {
    std::vector<std::string> ids;
    for (const SlideElement& each : elements) {
        ids.push_back(each.id);
    }
    return ids;
}

TEST(CopyReview, WordsOnlyTakesOutScreenshotsAndPicturesAndKeepsTheRestInOrder) {
    using Kind = SlideElement::Kind;
    Project project;
    Slide slide;
    slide.id = "a";
    slide.headline = "Plan";
    slide.device = DeviceSlot{.screenshot = "home.png"};
    slide.elements = {element("i1", Kind::image), element("s", Kind::shape),
                      element("phone", Kind::device), element("i2", Kind::image),
                      element("t", Kind::text)};
    project.slides = {slide};
    Spread spread;
    spread.id = "wide";
    spread.elements = {element("i3", Kind::image), element("sym", Kind::symbol)};
    project.spreads = {spread};
    Creative creative;
    creative.canvas = "ios.header";
    creative.slide = slide;
    project.creatives = {creative};

    const Project words = wordsOnly(project);
    EXPECT_FALSE(words.slides[0].device);
    EXPECT_EQ(words.slides[0].headline, slide.headline);
    EXPECT_EQ(idsOf(words.slides[0].elements), (std::vector<std::string>{"s", "t"}));
    EXPECT_EQ(idsOf(words.spreads[0].elements), (std::vector<std::string>{"sym"}));
    // The creative holds a copy of the same slide, device and images included, so equality shows
    // that creatives pass through untouched.
    EXPECT_EQ(words.creatives, project.creatives);
}

TEST(CopyReview, TheStoryOutlineHasOnePlainLinePerSlide) {
    Slide first;
    first.id = "first";
    // In upper case ß becomes SS, one letter turning into two, so the eyebrow can't be converted
    // character by character.
    first.eyebrow = LocalizedText("new straße");
    first.headline = LocalizedText(std::map<std::string, std::string>{
        {"en-US", "Your day, **sorted**"}, {"de-DE", "Dein Tag"}});
    first.subhead = "Plans\nthat keep";
    Slide second;
    second.id = "second";
    // An empty headline gives the placeholder, while the third slide's empty subhead drops out
    // together with its slash.
    second.headline = "";
    Slide third;
    third.id = "third";
    third.headline = "Two\nlines";
    third.subhead = "";
    Project project;
    project.slides = {first, second, third};

    EXPECT_EQ(storyOutline(project, "en-US"),
              "1. NEW STRASSE \u2014 Your day, sorted / Plans that keep\n"
              "2. (no headline)\n"
              "3. Two lines");
    // Texts without a German version fall back.
    EXPECT_EQ(storyOutline(project, "de-DE"),
              "1. NEW STRASSE \u2014 Dein Tag / Plans that keep\n"
              "2. (no headline)\n"
              "3. Two lines");
    // No slides give an empty text, without a line break.
    EXPECT_EQ(storyOutline(Project{}, "en-US"), "");
}

}  // namespace
}  // namespace kelto
