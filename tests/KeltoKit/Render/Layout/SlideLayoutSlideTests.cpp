/*
 * Lays out single slides with a LayoutBench and checks exact sizes, positions, findings and
 * element order. Expected numbers are worked out in the tests as fractions of the canvas or of its
 * text unit, then compared with the composed slide, so a changed layout constant has to be changed
 * here too. Free elements pass through the bench's engine, which records the requests and can
 * reply with a test's own answer; a test that sets an answer clears it again afterwards. The last
 * test uses a plain engine and watches the shared image cache to count decodes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>

#include "KeltoKit/Cache/ImageCache.hpp"
#include "KeltoKit/Model/SpreadEditing.hpp"
#include "KeltoKit/Render/Paint/LayerRenderer.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"

#include "SlideLayoutFixtures.hpp"
#include "TestSupport/BusyPicture.hpp"
#include "TestSupport/FileContents.hpp"
#include "TestSupport/RecordingWriter.hpp"

namespace kelto {
namespace {

using testing::codesOf;
using testing::countOf;
using testing::findElement;
using testing::findIssue;
using testing::headlineSlide;
using testing::LayoutBench;

const StoreTarget& phone = StoreTarget::iphone69();
// Text sizes are fractions of this unit. At 0.092 of it, the full headline size is about 121.37.
constexpr double phoneUnit = 1319.28;
constexpr double headlineBase = 0.092 * phoneUnit;

// Throws std::bad_variant_access when the element is not a text, so a wrong element stops the test
// at once.
const TextSpec& specOf(const ElementLayout& element) {
    return std::get<TextSpec>(element.content);
}

void setPlacement(Slide& slide, const std::string& targetID, const std::string& id,
                  const Placement& placement) {
    // Indexing creates the target's override when there is none yet. The map of placements is
    // optional and is made only when absent, so placements set by earlier calls are kept.
    auto& placements = slide.overrides[targetID].placements;
    if (!placements) {
        placements.emplace();
    }
    (*placements)[id] = placement;
}

// Texts.

TEST(SlideLayoutTexts, TextOnlyShowsNoDeviceAndAGrownHeadline) {
    const LayoutBench bench;
    // Four written lines are too tall for a hero's 0.17 H at full size, not
    // for a text-only slide's 0.5 H.
    Slide slide = headlineSlide("One\nTwo\nSix\nTen");
    // The file does not exist, yet no capture finding may follow, because this archetype leaves
    // the device out before its capture matters.
    slide.device = DeviceSlot{.screenshot = "captures/missing.png"};
    slide.archetype = Archetype::textOnly;
    const auto textOnly = bench.layoutSlide(slide, phone);
    EXPECT_EQ(findElement(textOnly.elements, "device"), nullptr);
    EXPECT_FALSE(textOnly.frameID);
    // No device, capture or frame findings; four lines are still many.
    EXPECT_EQ(codesOf(textOnly.issues), std::vector<std::string>{"text.lines"});
    // A text-only headline starts at 1.45 times the usual size, here about 176, and these four
    // lines fit without a fitting step.
    EXPECT_DOUBLE_EQ(*textOnly.headlineFontSize, headlineBase * 1.45);
    const ElementLayout& headline = *findElement(textOnly.elements, "headline");
    EXPECT_GT(headline.frame.height(), 0.17 * phone.height);
    // Centred vertically.
    EXPECT_NEAR(headline.frame.midY(), phone.height / 2.0, 1e-9);

    slide.archetype = Archetype::hero;
    // Without the device the slide has the same four lines and differs only in archetype. The
    // hero's lower height limit then forces the headline below its base size.
    slide.device.reset();
    EXPECT_LT(*bench.layoutSlide(slide, phone).headlineFontSize, headlineBase);
}

TEST(SlideLayoutTexts, AnEmptyHeadlineIsReportedOnlyOnScreenshots) {
    const LayoutBench bench;
    const Slide slide = headlineSlide("");
    const auto screenshot = bench.layoutSlide(slide, phone);
    EXPECT_EQ(codesOf(screenshot.issues), std::vector<std::string>{"text.empty"});
    // The whole finding is compared, so its severity, wording, slide, target and locale are fixed
    // along with its code.
    EXPECT_EQ(screenshot.issues[0], Issue(Issue::Severity::warning, "text.empty",
                                          "Headline is empty.", "a", phone.id, "en-US"));
    EXPECT_TRUE(screenshot.elements.empty());
    // The size is unset rather than 0 when no headline was laid out, so callers have to test it
    // before reading it.
    EXPECT_FALSE(screenshot.headlineFontSize);

    const auto creative = bench.layoutSlide(slide, StoreTarget::appStoreHeader());
    EXPECT_TRUE(creative.issues.empty());
    EXPECT_TRUE(creative.elements.empty());
    EXPECT_FALSE(creative.headlineFontSize);
}

TEST(SlideLayoutTexts, AHandPlacedHeadlineIsNeverFitted) {
    const LayoutBench bench;
    Slide slide = headlineSlide("A headline far too long for a column this narrow at this size");
    // The column is a tenth of the canvas wide and the scale doubles the size to about 242.7. An
    // automatic headline would be shrunk under these conditions, while here the size stays and no
    // overflow is reported.
    setPlacement(slide, phone.id, "headline",
                 Placement{.x = 0.5, .y = 0.4, .width = 0.1, .fontScale = 2});
    const auto result = bench.layoutSlide(slide, phone);
    // The first code is read only if the check fails, when there is at least one finding to name.
    EXPECT_TRUE(result.issues.empty()) << codesOf(result.issues).front();
    EXPECT_DOUBLE_EQ(*result.headlineFontSize, headlineBase * 2);
    const ElementLayout& headline = *findElement(result.elements, "headline");
    EXPECT_TRUE(headline.isManual);
    EXPECT_DOUBLE_EQ(specOf(headline).size, headlineBase * 2);
    EXPECT_EQ(headline.z, 1);
}

TEST(SlideLayoutTexts, AMissingTranslationFallsBackWithOneWarning) {
    const LayoutBench bench;
    Slide slide = headlineSlide("Hello");
    // An eyebrow without values differs from one that lacks this locale: it makes no element and
    // no finding, so the headline's warning is the only one.
    slide.eyebrow = LocalizedText();  // no values: nothing to report
    const auto result = bench.layoutSlide(slide, phone, "de-DE");
    ASSERT_EQ(result.issues.size(), 1U);
    EXPECT_EQ(result.issues[0],
              Issue(Issue::Severity::warning, "text.missing-locale",
                    "Headline has no de-DE text; using a fallback.", "a", phone.id, "de-DE"));
    EXPECT_EQ(specOf(*findElement(result.elements, "headline")).text, "Hello");
    EXPECT_EQ(findElement(result.elements, "eyebrow"), nullptr);
}

TEST(SlideLayoutTexts, TextSizeCapsLimitTheSizeBeforeFitting) {
    const LayoutBench bench;
    Slide slide = headlineSlide("Hello");
    // The cap of 50 lies below the base size of about 121.37. The text fits at 50, so no fitting
    // step follows and the size equals the cap exactly.
    slide.textSizeCaps = {{"headline", 50}};
    EXPECT_DOUBLE_EQ(*bench.layoutSlide(slide, phone).headlineFontSize, 50);
}

// Headline findings.

TEST(SlideLayoutHeadline, TwoWrittenLinesOverflowingIntoFourRaiseEveryLineFinding) {
    const LayoutBench bench;
    // Each written line is wider than the column even at the smallest size.
    const std::string line = "aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa";
    const auto result = bench.layoutSlide(headlineSlide(line + "\n" + line), phone);
    // The order is compared as well, so overflow has to be reported before the two findings about
    // lines.
    EXPECT_EQ(codesOf(result.issues),
              (std::vector<std::string>{"text.overflow", "text.lines", "text.wrap"}));
    EXPECT_EQ(findIssue(result.issues, "text.overflow")->severity, Issue::Severity::error);
    EXPECT_EQ(findIssue(result.issues, "text.lines")->message,
              "Headline runs 4 lines; 2 reads best.");
    EXPECT_EQ(findIssue(result.issues, "text.wrap")->message,
              "Headline wraps to 4 lines in en-US; it was written as 2. Shorten it or move the "
              "line break.");
    // Laid out at the smallest size tried.
    EXPECT_LE(*result.headlineFontSize, 0.55 * headlineBase);
    EXPECT_DOUBLE_EQ(specOf(*findElement(result.elements, "headline")).size,
                     *result.headlineFontSize);
}

TEST(SlideLayoutHeadline, AHeadlineFarTooLongForItsBoxKeepsToTheBox) {
    const LayoutBench bench;
    std::string words;
    // This makes 20,000 characters with a space after each word. Line breaks are possible all the
    // way through, so height is what runs out and not width.
    for (int word = 0; word < 4000; ++word) {
        words += "word ";
    }
    Slide slide = headlineSlide(words);
    slide.subhead = LocalizedText("Subhead");
    const auto result = bench.layoutSlide(slide, phone);
    ASSERT_NE(findIssue(result.issues, "text.overflow"), nullptr);
    // Drawn as far as the box reaches: the subhead below it stays on the slide.
    const ElementLayout& headline = *findElement(result.elements, "headline");
    const ElementLayout& subhead = *findElement(result.elements, "subhead");
    EXPECT_LT(headline.frame.height(), phone.height / 2);
    EXPECT_LT(subhead.frame.maxY(), phone.height);
}

TEST(SlideLayoutHeadline, AHeadlineOfMillionsOfCharactersIsTypesetAsFarAsItsBoxReaches) {
    const LayoutBench bench;
    std::string words;
    // Size counts bytes. The phrase has 18, so the loop stops after 111,112 repeats.
    while (words.size() < 2'000'000) {
        words += "a **marked** word ";
    }
    Slide slide = headlineSlide(words);
    slide.subhead = LocalizedText("Subhead");
    Project project = LayoutBench::projectWith(slide);
    // Highlights are checked against the lines next to them.
    project.theme.emphasisStyle = EmphasisStyle::highlight;
    // The project is passed to the engine directly because the emphasis style sits in its theme,
    // and the slide alone could not carry it.
    const ComposedSlide composed =
        bench.engine.layout(project, bench.root(), slide, phone, "en-US");
    EXPECT_EQ(codesOf(composed.issues),
              (std::vector<std::string>{"text.overflow", "text.lines", "text.wrap"}));
    const ElementLayout& headline = *findElement(composed.elements, "headline");
    (void)LayerRenderer::render(headline, 1, bench.typesetter);
    // Rendering comes before this check, so the bound covers painting as well as layout. Less than
    // a hundredth of the text may reach the typesetter in one piece.
    EXPECT_LT(bench.typesetter.longestLayout(), 20'000u);
}

TEST(SlideLayoutHeadline, ShrinkingIsReportedOnlyBelowFourFifths) {
    const LayoutBench bench;
    // Fitting steps by 0.95: four steps (0.8145) keep a 23-letter word
    // above 0.8, a 24-letter one needs a fifth (0.7738).
    const auto fitted = [&](int letters) {
        // One unbroken word has no place to wrap, so only a smaller size can make it fit the
        // column.
        return bench.layoutSlide(headlineSlide(std::string(letters, 'w')), phone);
    };
    const auto kept = fitted(23);
    // Four steps leave about 98.9, which is 0.8145 of the base and still above four fifths, so the
    // change of size goes unreported.
    EXPECT_NEAR(*kept.headlineFontSize, headlineBase * std::pow(0.95, 4), 1e-9);
    EXPECT_TRUE(kept.issues.empty());

    const auto shrunk = fitted(24);
    const double size = headlineBase * std::pow(0.95, 5);
    EXPECT_NEAR(*shrunk.headlineFontSize, size, 1e-9);
    ASSERT_EQ(shrunk.issues.size(), 1U);
    EXPECT_EQ(shrunk.issues[0],
              Issue(Issue::Severity::info, "text.shrunk",
                    "Headline shrank to " + std::to_string(static_cast<int>(size)) +
                        "px to fit; shorter copy reads better in search.",
                    "a", phone.id, "en-US"));
}

// Background and contrast.

// A moment of a recording names a file that is not there by that name: it
// is there when its recording is.
TEST(SlideLayoutBackground, AMomentOfARecordingIsThereWhenTheRecordingIs) {
    const LayoutBench bench;
    Slide slide = headlineSlide("Hello");
    // The part after @ picks the moment. A plain test for a file of this full name would fail even
    // once the recording exists.
    slide.background = Fill{ImageFill{.path = "assets/demo.mov@t=1"}};
    // The first layout runs before the recording is written. The second one below must look at the
    // disk again and not keep the earlier answer.
    EXPECT_EQ(countOf(bench.layoutSlide(slide, phone).issues, "background.missing"), 1);
    std::filesystem::create_directories(bench.root() / "assets");
    testing::writeRecording(bench.root() / "assets/demo.mov",
                            {.frameCount = 60, .pixel = [](int, int, int) {
                                 return RGBA8{40, 80, 120, 255};
                             }});
    EXPECT_EQ(countOf(bench.layoutSlide(slide, phone).issues, "background.missing"), 0);
}

TEST(SlideLayoutBackground, AMissingImageIsReportedAndStillNamedInFull) {
    const LayoutBench bench;
    Slide slide = headlineSlide("Hello");
    slide.background = Fill{ImageFill{.path = "assets/bg.png"}};
    const auto result = bench.layoutSlide(slide, phone);
    ASSERT_EQ(countOf(result.issues, "background.missing"), 1);
    const Issue& issue = *findIssue(result.issues, "background.missing");
    EXPECT_EQ(issue.severity, Issue::Severity::error);
    EXPECT_EQ(issue.message, "Background image not found: bg.png");
    // The path is resolved against the package root even though nothing is there, so whoever
    // paints the slide gets the full path in either case.
    EXPECT_EQ(std::get<ImageFill>(result.background.value).path,
              (bench.root() / "assets/bg.png").string());

    // Writing the file clears the finding for the same slide, which shows that the path was
    // resolved to the right place.
    bench.writeCapture("assets/bg.png", 4, 4);
    EXPECT_EQ(countOf(bench.layoutSlide(slide, phone).issues, "background.missing"), 0);
}

// The grey whose luminance puts it at a contrast ratio with black just at or
// just below 3.0, as the layout computes it.
std::pair<RGBColor, RGBColor> greysAroundThree() {
    // Black has luminance 0, so the ratio is (L + 0.05) / 0.05. It reaches 3.0 where the grey's
    // luminance is 0.1.
    const auto ratio = [](double grey) {
        return (RGBColor{grey, grey, grey, 1}.luminance() + 0.05) / 0.05;
    };
    double low = 0;
    double high = 1;
    // Bisection that keeps low under the ratio and high at or over it. It ends when no double lies
    // between the two, so the greys differ by the smallest possible step.
    while (std::nextafter(low, high) < high) {
        const double middle = low + (high - low) / 2;
        // Rounding can put the middle on one of the ends. The interval would then stop shrinking,
        // so the loop leaves here.
        if (middle == low || middle == high) {
            break;
        }
        (ratio(middle) >= 3.0 ? high : low) = middle;
    }
    return {RGBColor{high, high, high, 1}, RGBColor{low, low, low, 1}};
}

TEST(SlideLayoutContrast, TheRequiredRatioDependsOnTheSize) {
    const LayoutBench bench;
    const auto [atThree, belowThree] = greysAroundThree();
    const RGBColor black{0, 0, 0, 1};
    // Returns only the contrast findings for a black headline on the given ground. Without a cap
    // the headline keeps its full size.
    const auto contrastIssues = [&](const RGBColor& ground, std::optional<double> cap) {
        Slide slide = headlineSlide("Hello");
        slide.background = Fill{Fill::Solid{ground}};
        slide.textColors = {{"headline", black}};
        if (cap) {
            slide.textSizeCaps = {{"headline", *cap}};
        }
        std::vector<Issue> found;
        for (const Issue& issue : bench.layoutSlide(slide, phone).issues) {
            if (issue.code == "text.contrast") {
                found.push_back(issue);
            }
        }
        return found;
    };
    EXPECT_TRUE(contrastIssues(atThree, std::nullopt).empty());
    // The cap is 0.06 of the unit, about 79.16. A headline of exactly that size still counts as
    // large, so a ratio of 3.0 is enough.
    EXPECT_TRUE(contrastIssues(atThree, 0.06 * phoneUnit).empty());
    // The neighbouring darker grey falls just short of 3.0, so even a full-size headline is
    // reported.
    EXPECT_EQ(contrastIssues(belowThree, std::nullopt).size(), 1U);

    // A hundredth of a pixel below the limit, the required ratio rises to 4.5, and the grey that
    // passed a moment ago is no longer enough.
    const auto small = contrastIssues(atThree, 0.06 * phoneUnit - 0.01);
    ASSERT_EQ(small.size(), 1U);
    EXPECT_EQ(small[0].severity, Issue::Severity::warning);
    EXPECT_EQ(small[0].message,
              "Headline contrast is 3.0:1 against the background behind it; aim for 4.5:1.");
    EXPECT_EQ(small[0].element, "slide:a/headline");
    // Black is the darkest text there is and gives only 3:1 here, so a colour that reaches 4.5:1
    // has to be lighter. On a ground of luminance 0.1 that means 4.5 × 0.15 − 0.05 = 0.625.
    EXPECT_EQ(small[0].suggestedColor, black.adjusted(4.5, atThree)->hex());
}

TEST(SlideLayoutContrast, BlocksAreTheGroundAndStickersAreSkipped) {
    const LayoutBench bench;
    const RGBColor white{1, 1, 1, 1};
    Slide slide = headlineSlide("Hello");
    slide.background = Fill{Fill::Solid{white}};
    slide.textColors = {{"headline", white}};
    // White on white has a ratio of 1:1. This first finding is the baseline that shows the two
    // variants below drop it because of their style.
    EXPECT_EQ(countOf(bench.layoutSlide(slide, phone).issues, "text.contrast"), 1);

    Slide sticker = slide;
    sticker.textStyles = {{"headline", TextStyle{.emphasisStyle = EmphasisStyle::sticker}}};
    EXPECT_EQ(countOf(bench.layoutSlide(sticker, phone).issues, "text.contrast"), 0);

    Slide outlined = slide;
    // A black outline separates the white letters from the white ground, so comparing the text
    // colour with the background no longer decides.
    outlined.textStyles = {
        {"headline", TextStyle{.effect = TextEffect{.outline = RGBColor{0, 0, 0, 1}}}}};
    EXPECT_EQ(countOf(bench.layoutSlide(outlined, phone).issues, "text.contrast"), 0);

    // Free texts pass the same checks: a white text on a black block is
    // fine on a white slide, a black block text on a black block is not.
    slide.textColors.clear();
    slide.elements = {SlideElement{.id = "onBlock"}, SlideElement{.id = "lost"}};
    // Stands in for the engine's layout of free elements. Both elements get a black block, and
    // only the one named lost gets black letters on it, so the block must be taken as the ground
    // and not the white slide.
    bench.engine.answer = [&](const SlideLayoutSteps::FreeElementRequest& request) {
        TextSpec spec{.text = "Block", .size = 100, .color = white, .block = RGBColor{0, 0, 0, 1}};
        if (request.element.id == "lost") {
            spec.color = RGBColor{0, 0, 0, 1};
        }
        return SlideLayoutSteps::textElement(bench.typesetter, request.element.id,
                                             request.element.id, request.owner, spec,
                                             request.placement, request.defaultZ, 1, false,
                                             request.canvasWidth, request.canvasHeight,
                                             testing::ignoredFindings);
    };
    const auto result = bench.layoutSlide(slide, phone);
    // The answer holds references to this test's locals, so it is taken out once the layout is
    // done.
    bench.engine.answer = nullptr;
    ASSERT_EQ(countOf(result.issues, "text.contrast"), 1);
    EXPECT_EQ(findIssue(result.issues, "text.contrast")->element, "slide:a/lost");
}

TEST(SlideLayoutContrast, ABoardIsSampledAtTheSlidesSlice) {
    const LayoutBench bench;
    const RGBColor white{1, 1, 1, 1};
    const RGBColor black{0, 0, 0, 1};
    Slide slide = headlineSlide("Hello");
    slide.background = Fill{Fill::Solid{black}};
    slide.textColors = {{"headline", white}};
    // White on the slide's own black ground passes. The finding further down can then come only
    // from the board.
    EXPECT_EQ(countOf(bench.layoutSlide(slide, phone).issues, "text.contrast"), 0);

    // Black at both ends of the board, white in its middle: the middle
    // slice's centre is the board's centre.
    const SlideLayoutSteps::Board board{
        .fill = Fill{Fill::Linear{{black, white, black}, 90}}, .index = 1, .count = 3};
    // The middle of three slices runs from 1/3 to 2/3 of the board. Its centre lies at 1/2, where
    // the gradient is white, so the white headline has a ratio of 1.0:1 even though the slide
    // itself is black.
    const auto result = bench.layoutSlide(slide, phone, "en-US", board);
    ASSERT_EQ(countOf(result.issues, "text.contrast"), 1);
    EXPECT_NE(findIssue(result.issues, "text.contrast")->message.find("1.0:1"), std::string::npos);
}

// Geometry.

TEST(SlideLayoutGeometry, HeroTextsStackFromTheTopOfAColumn) {
    const LayoutBench bench;
    Slide slide = headlineSlide("Hello");
    slide.eyebrow = LocalizedText("New");
    slide.subhead = LocalizedText("Sub");
    const auto result = bench.layoutSlide(slide, phone);
    ASSERT_EQ(result.elements.size(), 3U);
    const double W = phone.width;
    const double H = phone.height;
    // The gap comes from the text unit, about 34.3, while the top margin of 0.06 comes from the
    // canvas height.
    const double gap = 0.026 * phoneUnit;
    double y = 0.06 * H;
    const char* order[] = {"eyebrow", "headline", "subhead"};
    for (int i = 0; i < 3; ++i) {
        const ElementLayout& element = result.elements[i];
        EXPECT_EQ(element.id, order[i]);
        EXPECT_NEAR(element.frame.minX(), 0.075 * W, 1e-9);
        EXPECT_NEAR(element.frame.width(), 0.85 * W, 1e-9);
        EXPECT_NEAR(element.frame.minY(), y, 1e-9) << order[i];
        // Heights are whole pixels. A fraction here would push the texts below to fractional
        // distances as they stack.
        EXPECT_EQ(element.frame.height(), std::ceil(element.frame.height()));
        EXPECT_EQ(element.z, 1);
        EXPECT_FALSE(element.isManual);
        EXPECT_EQ(specOf(element).alignment, TextAlign::center);
        // An automatic element also reports a placement, given as the centre and width in
        // fractions of the canvas. It takes the same form as a hand placement.
        EXPECT_NEAR(element.placement.x, 0.5, 1e-12);
        EXPECT_NEAR(element.placement.y, element.frame.midY() / H, 1e-12);
        EXPECT_NEAR(element.placement.width, 0.85, 1e-12);
        EXPECT_NEAR(*element.placement.fontScale, 1, 1e-12);
        EXPECT_DOUBLE_EQ(element.bleed, 0.3 * specOf(element).size);
        // The key is rebuilt from the spec and the column width, so the element's key must depend
        // on exactly what textKey is given here.
        EXPECT_EQ(element.contentKey,
                  SlideLayoutSteps::textKey(specOf(element), 0.85 * W, 1, false));
        // The next text starts one gap below the bottom of this one, so a wrong height shows up
        // again in the positions after it.
        y += element.frame.height() + gap;
    }
    EXPECT_EQ(result.elements[0].uid(), "slide:a/eyebrow");
}

TEST(SlideLayoutGeometry, CreativesShrinkTheHeadlineAloneThenEveryText) {
    const LayoutBench bench;
    const StoreTarget& canvas = StoreTarget::appStoreHeader();
    const double unit = canvas.textUnit();
    Slide slide = headlineSlide("Go");
    slide.eyebrow = LocalizedText("New");
    std::string lines = "x";
    // Far too many lines to ever fit: all fourteen passes run.
    for (int i = 0; i < 39; ++i) {
        lines += "\nx";
    }
    slide.subhead = LocalizedText(lines);
    const auto result = bench.layoutSlide(slide, canvas);

    // Every pass shrinks the headline; it goes alone while 0.94 of it stays
    // above the floor, then the others go with it.
    const double floor = 2 * 0.04 * unit;
    double headline = 0.092 * unit;
    int together = 0;
    for (int pass = 0; pass < 14; ++pass) {
        // The test looks at the size the headline is about to get, so it has to come before the
        // multiplication.
        if (floor > 0.94 * headline) {
            ++together;
        }
        headline *= 0.94;
    }
    // Both phases have to occur, or the expected eyebrow size would not tell shrinking alone from
    // shrinking together.
    ASSERT_GT(together, 0);
    ASSERT_LT(together, 14);
    EXPECT_NEAR(*result.headlineFontSize, headline, 1e-9);
    EXPECT_NEAR(specOf(*findElement(result.elements, "headline")).size, headline, 1e-9);
    // The eyebrow shrinks only in the shared passes, which leaves it at about 0.0162 of the unit,
    // while the headline after all fourteen ends near 0.0387.
    EXPECT_NEAR(specOf(*findElement(result.elements, "eyebrow")).size,
                0.034 * unit * std::pow(0.94, together), 1e-9);
    // Creatives without a device centre their texts.
    EXPECT_EQ(specOf(*findElement(result.elements, "eyebrow")).alignment, TextAlign::center);
}

TEST(SlideLayoutGeometry, ACreativeWithADeviceSetsItsTextsBesideIt) {
    const LayoutBench bench;
    const StoreTarget& canvas = StoreTarget::appStoreHeader();
    const Rect safe = *canvas.safeArea;
    Slide slide = headlineSlide("Hello");
    slide.device = DeviceSlot{.screenshot = ""};
    const auto result = bench.layoutSlide(slide, canvas);
    EXPECT_EQ(codesOf(result.issues), std::vector<std::string>{"capture.none"});
    const ElementLayout& device = *findElement(result.elements, "device");
    const ElementLayout& headline = *findElement(result.elements, "headline");
    EXPECT_EQ(specOf(headline).alignment, TextAlign::left);
    EXPECT_NEAR(device.frame.height(), 0.84 * canvas.height, 1e-9);
    // Horizontal places are fractions of the safe area, and the device's height is a fraction of
    // the whole canvas. The device starts at 0.58, and the text column runs from 0.035 to 0.58 −
    // 0.045 = 0.535, half the safe width.
    EXPECT_NEAR(device.frame.minX(), safe.minX() + 0.58 * safe.width(), 1e-9);
    EXPECT_NEAR(device.frame.midY(), 0.5 * canvas.height, 1e-9);
    EXPECT_NEAR(headline.frame.minX(), safe.minX() + 0.035 * safe.width(), 1e-9);
    EXPECT_NEAR(headline.frame.maxX(), device.frame.minX() - 0.045 * safe.width(), 1e-9);
    // A lone headline is centred on the safe area's height, while the device is centred on the
    // canvas.
    EXPECT_NEAR(headline.frame.midY(), safe.midY(), 1e-9);
    EXPECT_EQ(result.frameID, "iphone-17-pro-max");

    // Device on the left: the column starts after it.
    slide.archetype = Archetype::deviceTop;
    const auto left = bench.layoutSlide(slide, canvas);
    const ElementLayout& leftDevice = *findElement(left.elements, "device");
    // Mirrored, the device ends at 1 − 0.58 = 0.42 of the safe width.
    EXPECT_NEAR(leftDevice.frame.maxX(), safe.maxX() - 0.58 * safe.width(), 1e-9);
    // The column would start at 0.42 + 0.045 = 0.465 of the safe width. The other bound, 1 − 0.035
    // − 0.3348 = 0.6302, keeps a wide device from squeezing the column below 0.3348, and it does
    // not apply here because the smaller value wins.
    EXPECT_NEAR(findElement(left.elements, "headline")->frame.minX(),
                std::min(leftDevice.frame.maxX() + 0.045 * safe.width(),
                         safe.maxX() - 0.035 * safe.width() - 0.36 * 0.93 * safe.width()),
                1e-9);
}

TEST(SlideLayoutGeometry, DeviceWidthsOnScreenshotTargets) {
    const LayoutBench bench;
    bench.writeCapture("captures/wide.png", 2622, 1206);
    // The target is held by reference, so it has to outlive the table.
    struct Case {
        const char* what;
        const StoreTarget& target;
        std::optional<std::string> frame;
        std::string screenshot;
        double fraction;
    };
    // The fraction depends on both the frame and the target: the same phone frame takes 0.8 of a
    // phone's width but 0.56 of a tablet's. In the last row no frame is named, and the capture,
    // wider than it is high, turns the automatic one.
    const Case cases[] = {
        {"phone frame on a phone", phone, "iphone-17-pro", "", 0.8},
        {"phone frame on a tablet", StoreTarget::ipad13(), "iphone-17-pro", "", 0.56},
        {"tablet frame on a tablet", StoreTarget::ipad13(), "ipad-pro-13-inch-m5", "", 0.84},
        {"turned frame", phone, std::nullopt, "captures/wide.png", 0.9},
    };
    for (const Case& example : cases) {
        Slide slide = headlineSlide("Hello");
        slide.device = DeviceSlot{.screenshot = example.screenshot, .frame = example.frame};
        const auto result = bench.layoutSlide(slide, example.target);
        const ElementLayout& device = *findElement(result.elements, "device");
        const double W = example.target.width;
        const double H = example.target.height;
        EXPECT_NEAR(device.frame.width(), example.fraction * W, 1e-9) << example.what;
        EXPECT_NEAR(device.frame.midX(), W / 2, 1e-9) << example.what;
        EXPECT_EQ(device.z, 0);
        EXPECT_FALSE(device.isManual);
        EXPECT_EQ(device.rotation, 0);

        const ElementLayout& headline = *findElement(result.elements, "headline");
        const double textsEnd = 0.06 * H + headline.frame.height() + 0.035 * H;
        // Both sides come from the same literal 0.9, so comparing doubles for equality is exact
        // here.
        if (example.fraction == 0.9) {
            EXPECT_TRUE(result.frameID->ends_with("+landscape")) << *result.frameID;
            // A turned device is low, so it is centred between the end of the texts and the bottom
            // edge. An upright one hangs from the end of the texts instead.
            EXPECT_NEAR(device.frame.midY(), (textsEnd + H) / 2, 1e-9);
        } else {
            EXPECT_NEAR(device.frame.minY(), textsEnd, 1e-9) << example.what;
        }
    }
}

TEST(SlideLayoutGeometry, WidthsOffsetsAndRotationOfTheDevice) {
    const LayoutBench bench;
    Slide slide = headlineSlide("Hello");
    slide.archetype = Archetype::deviceTop;
    slide.device = DeviceSlot{.screenshot = "", .width = 0.5, .offsetY = 0.01, .rotation = 5};
    const double W = phone.width;
    const double H = phone.height;

    const auto slotOnly = bench.layoutSlide(slide, phone);
    const ElementLayout& device = *findElement(slotOnly.elements, "device");
    const ElementLayout& headline = *findElement(slotOnly.elements, "headline");
    EXPECT_NEAR(device.frame.width(), 0.5 * W, 1e-9);
    // Above the texts, which stand at the bottom.
    EXPECT_NEAR(headline.frame.maxY(), H - 0.06 * H, 1e-9);
    // A positive offset moves the device down by that fraction of the canvas height, here into the
    // gap of 0.035 H above the headline.
    EXPECT_NEAR(device.frame.maxY(), headline.frame.minY() - 0.035 * H + 0.01 * H, 1e-9);
    EXPECT_EQ(device.rotation, 5);
    EXPECT_EQ(device.placement.rotation, 5);

    // The override replaces the slot's values and does not add to them: the width becomes 0.7, and
    // the offset becomes -0.02 instead of -0.01.
    slide.overrides[phone.id].deviceWidth = 0.7;
    slide.overrides[phone.id].deviceOffsetY = -0.02;
    const auto overridden = bench.layoutSlide(slide, phone);
    const ElementLayout& moved = *findElement(overridden.elements, "device");
    EXPECT_NEAR(moved.frame.width(), 0.7 * W, 1e-9);
    // The headline is the one from the first layout. That works because the texts are anchored at
    // the bottom and do not move with the device.
    EXPECT_NEAR(moved.frame.maxY(), headline.frame.minY() - 0.035 * H - 0.02 * H, 1e-9);

    // A hand placement wins, and its own rotation over the slot's.
    setPlacement(slide, phone.id, "device",
                 Placement{.x = 0.3, .y = 0.4, .width = 0.5, .rotation = -3});
    // The override's width and offset are still set but no longer count. The centre lies exactly
    // at 0.4 H, with no -0.02 added.
    const auto placed = bench.layoutSlide(slide, phone);
    const ElementLayout& hand = *findElement(placed.elements, "device");
    EXPECT_TRUE(hand.isManual);
    EXPECT_NEAR(hand.frame.midX(), 0.3 * W, 1e-9);
    EXPECT_NEAR(hand.frame.midY(), 0.4 * H, 1e-9);
    EXPECT_NEAR(hand.frame.width(), 0.5 * W, 1e-9);
    EXPECT_EQ(hand.rotation, -3);
}

TEST(SlideLayoutGeometry, ElementsComeInTheirOrderWithDefaultZs) {
    const LayoutBench bench;
    Slide slide = headlineSlide("Hello");
    slide.subhead = LocalizedText("Sub");
    slide.device = DeviceSlot{.screenshot = ""};
    slide.elements = {SlideElement{.id = "one", .kind = SlideElement::Kind::shape},
                      SlideElement{.id = "two", .kind = SlideElement::Kind::text},
                      SlideElement{.id = "three", .kind = SlideElement::Kind::image}};
    setPlacement(slide, phone.id, "subhead", Placement{.x = 0.5, .y = 0.9, .width = 0.5});
    setPlacement(slide, phone.id, "two", Placement{.x = 0.2, .y = 0.3, .width = 0.4});
    // The bench's engine keeps the requests it receives, so the list is emptied to make the
    // indices below start with this layout.
    bench.engine.requests.clear();
    // Returns a bare element with only the id, kind and z set, because the test looks at the order
    // and at the requests, not at what is drawn.
    bench.engine.answer = [&](const SlideLayoutSteps::FreeElementRequest& request) {
        ElementLayout element;
        element.id = request.element.id;
        element.kind = ElementLayout::Kind::shape;
        element.z = request.defaultZ;
        return element;
    };
    const auto result = bench.layoutSlide(slide, phone);
    bench.engine.answer = nullptr;

    std::vector<std::string> ids;
    for (const ElementLayout& element : result.elements) {
        ids.push_back(element.id);
    }
    // The list is not sorted by z: the hand-placed subhead comes first, ahead of the device, whose
    // default z of 0 is the lowest. Free elements follow in the order they have on the slide.
    EXPECT_EQ(ids,
              (std::vector<std::string>{"subhead", "device", "headline", "one", "two", "three"}));
    const auto& requests = bench.engine.requests;
    ASSERT_EQ(requests.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        // The defaults are 2, 2.001 and 2.002, above the texts at 1. The small step keeps later
        // elements over earlier ones.
        EXPECT_DOUBLE_EQ(requests[i].defaultZ, 2 + 0.001 * static_cast<double>(i));
        EXPECT_EQ(requests[i].owner, ElementOwner::slide("a"));
        EXPECT_EQ(requests[i].target, phone);
        EXPECT_EQ(requests[i].canvasWidth, phone.width);
    }
    EXPECT_FALSE(requests[0].manual);
    // An element without a placement of its own gets its default one and is not marked as manual.
    EXPECT_EQ(requests[0].placement, defaultPlacement(slide.elements[0]));
    EXPECT_TRUE(requests[1].manual);
    EXPECT_EQ(requests[1].placement, (Placement{.x = 0.2, .y = 0.3, .width = 0.4}));
    EXPECT_DOUBLE_EQ(requests[1].context.unit, phoneUnit);
}

// Devices.

// Laying a device out decodes its capture once, for the body it is placed
// at: a second decode only to prove it readable would read every row of a
// PNG again. So it is on a slide, on a creative's canvas and as a free
// element. A capture that is there but does not decode costs the same one
// try and gives the same finding, whether it is damaged, cut short or not a
// picture at all, and its device shows no screen.
TEST(SlideLayoutDevices, ALayoutDecodesEachCaptureOnce) {
    LayoutBench bench;
    // The bench's own engine only records free elements.
    const SlideLayoutEngine engine{testing::builtinCatalog(), bench.typesetter, bench.fonts};
    // The watcher may be called on whatever thread decodes, so the map is touched only under this
    // lock.
    std::mutex counting;
    std::map<std::filesystem::path, int> decodes;
    // The cache is shared and outlives the test, and a failing ASSERT returns early, so a
    // destructor takes the watcher out. It is declared after the mutex and the map and is
    // therefore destroyed before them, so the watcher cannot reach them once they are gone.
    struct StopWatching {
        ~StopWatching() { ImageCache::shared().watchDecodes(nullptr); }
    } const stopWatching;
    ImageCache::shared().watchDecodes([&](const std::filesystem::path& path, int) {
        const std::lock_guard guard(counting);
        ++decodes[path];
    });

    const std::string busy = *testing::busyPicture(testing::PictureFormat::png);
    struct File {
        std::string name;
        std::optional<std::string> bytes;  // absent: a whole 1320 × 2868 capture
    };
    // The damaged and cut files come from the same PNG. The cut one keeps the first 55 percent of
    // its bytes, so it starts like a valid picture and then runs out of data.
    const File files[] = {
        {"whole", std::nullopt},
        {"damaged", testing::damagedInTheMiddle(busy)},
        {"cut", busy.substr(0, busy.size() * 55 / 100)},
        {"text", "not a picture"},
    };
    struct Place {
        std::string name;
        const StoreTarget& target;
        bool free;
    };
    const Place places[] = {
        {"slide", phone, false},
        {"creative", StoreTarget::appStoreHeader(), false},
        {"element", phone, true},
    };
    for (const Place& place : places) {
        for (const File& file : files) {
            SCOPED_TRACE(place.name + " " + file.name);
            // Place and file are both part of the name, so the twelve cases use twelve paths. A
            // picture cached for one case cannot hide a decode in another.
            const std::string relative = "captures/" + place.name + "-" + file.name + ".png";
            const std::filesystem::path path = bench.root() / relative;
            if (file.bytes) {
                testing::writeText(path, *file.bytes);
            } else {
                bench.writeCapture(relative, 1320, 2868);
            }
            Slide slide = headlineSlide("Hello");
            const DeviceSlot device{.screenshot = relative};
            if (place.free) {
                slide.elements = {SlideElement{
                    .id = "device", .kind = SlideElement::Kind::device, .device = device}};
            } else {
                slide.device = device;
            }

            // The step is called with the plain engine in place of the bench's shortcut, so the
            // free device is really laid out.
            const auto result =
                SlideLayoutSteps::layoutSlide(engine, slide, LayoutBench::projectWith(slide),
                                              bench.root(), place.target, "en-US", std::nullopt);

            {
                const std::lock_guard guard(counting);
                // Indexing adds a zero for a path that was not decoded, so a layout that skips the
                // decode fails here just like one that decodes twice.
                EXPECT_EQ(decodes[path], 1);
            }
            const ElementLayout* shown = findElement(result.elements, "device");
            ASSERT_TRUE(shown);
            const auto& content = std::get<ElementLayout::DeviceContent>(shown->content);
            // Only capture findings are compared, so unrelated findings of a target cannot disturb
            // the exact match below.
            std::vector<Issue> captureFindings;
            std::ranges::copy_if(
                result.issues, std::back_inserter(captureFindings),
                [](const Issue& issue) { return issue.code.starts_with("capture."); });
            if (!file.bytes) {
                // The content holds the full path on disk, although the slide names the file
                // relative to the package.
                EXPECT_EQ(content.capture, path.string());
                EXPECT_EQ(captureFindings, std::vector<Issue>{});
                continue;
            }
            EXPECT_FALSE(content.capture);
            // The same single finding is expected for the damaged, the cut and the text file. It
            // names the path as the slide gives it, and the free element reports it under slide a
            // as well.
            EXPECT_EQ(captureFindings,
                      std::vector<Issue>{Issue(
                          Issue::Severity::error, "capture.missing",
                          "Screenshot " + relative +
                              " cannot be read: the file is damaged or not an image Kelto can "
                              "open. Drop another image on the phone, or choose one in the "
                              "inspector.",
                          "a", place.target.id, "en-US")});
        }
    }
}

}  // namespace
}  // namespace kelto
