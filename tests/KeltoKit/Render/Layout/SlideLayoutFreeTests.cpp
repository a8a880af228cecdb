/*
 * Checks how the layout engine turns a single slide element into a frame, painted content, a cache
 * key and findings. FreeBench::lay builds one request on a fixed canvas, hands it to the engine
 * and collects the findings of that call alone, so tests look at the returned layout first and
 * then at bench.issues. The tests go from rules shared by the kinds to texts, images, shapes,
 * symbols, components and devices. A few go through a whole slide instead, where default depths
 * and backgrounds come into play. Expected sizes are worked out from the canvas size and the
 * placement's fractions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KeltoKit/Render/Paint/LayerRenderer.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"

#include "SlideLayoutFixtures.hpp"
#include "TestSupport/RefusedSVG.hpp"

namespace kelto {
namespace {

using testing::codesOf;
using testing::FakeTypesetter;
using testing::TemporaryFolder;

const StoreTarget& appStore = StoreTarget::iphone69();
const StoreTarget& play = StoreTarget::playPhone();

// Free elements laid out one at a time by the real engine over the fake
// typesetter, on a 1000 × 2000 canvas.
struct FreeBench {
    FakeTypesetter typesetter;
    FontRegistry fonts{typesetter};
    TemporaryFolder package;
    SlideLayoutEngine engine{testing::builtinCatalog(), typesetter, fonts};
    // Holds the findings of the latest lay() only, since each call clears it first. It is mutable
    // because the benches are const in the tests.
    mutable std::vector<Issue> issues;

    // Round numbers keep the expected values easy to follow: a placed width of 0.4 is 400 px, and
    // a placed height of 0.1 is 200 px.
    static constexpr double W = 1000;
    static constexpr double H = 2000;

    const std::filesystem::path& root() const { return package.path(); }

    // Creates the parent folders first, so a nested path such as art/tall.png can be written into
    // a new package.
    void writeImage(const std::string& relative, int width, int height) const {
        std::filesystem::create_directories((root() / relative).parent_path());
        Canvas canvas = Images::opaqueContext(width, height);
        Images::write(std::move(canvas).finish(), root() / relative, ImageType::png());
    }

    // Uses the same theme that accent() reads, so a test can compare a default colour with
    // accent() directly.
    SlideLayoutSteps::StyleContext context(const StoreTarget& target,
                                           const std::string& locale) const {
        Slide slide;
        slide.id = "s";
        return SlideLayoutSteps::StyleContext::forSlide(Theme::kelto(), slide, target, locale, 1,
                                                        root());
    }

    // Lays out one element and returns nothing when the engine leaves it out. Tests that
    // dereference the result at once rely on the element being made. The defaults describe a
    // hand-placed element 400 px wide on the App Store target, in en-US.
    std::optional<ElementLayout> lay(const SlideElement& element,
                                     const Placement& placement = Placement{.width = 0.4},
                                     const StoreTarget& target = appStore,
                                     const std::string& locale = "en-US",
                                     bool manual = true) const {
        issues.clear();
        const SlideLayoutSteps::FreeElementRequest request{
            .element = element,
            .placement = placement,
            .manual = manual,
            .owner = ElementOwner::slide("s"),
            .defaultZ = 2.003,
            .context = context(target, locale),
            .root = root(),
            .target = target,
            .locale = locale,
            .canvasWidth = W,
            .canvasHeight = H,
        };
        return engine.freeElement(request, [&](Issue::Severity severity, const std::string& code,
                                               const std::string& message) {
            // The engine reports only severity, code and message. The slide id, target and locale
            // are added here, which is why the expected issues below carry "s", the target's id
            // and the locale.
            issues.emplace_back(severity, code, message, "s", target.id, locale);
        });
    }

    RGBColor accent() const { return Theme::kelto().accent; }
};

SlideElement elementOf(SlideElement::Kind kind, std::string id = "e") {
    SlideElement element;
    element.id = std::move(id);
    element.kind = kind;
    return element;
}

// Passing nullopt leaves the kind unset, which the engine lays out as a rounded rectangle.
SlideElement shapeOf(std::optional<ShapeKind> shape) {
    SlideElement element = elementOf(SlideElement::Kind::shape);
    element.shape = shape;
    return element;
}

SlideElement componentOf(ComponentSpec::Kind kind) {
    SlideElement element = elementOf(SlideElement::Kind::component);
    element.component = ComponentSpec::starter(kind, "en-US");
    return element;
}

// Throws std::bad_variant_access if the layout holds another kind of content. The reference points
// into the layout, so when that is a temporary it may be used only within the same expression;
// copy the spec to keep it longer.
const ShapeSpec& shapeSpec(const ElementLayout& layout) {
    return std::get<ShapeSpec>(layout.content);
}

// Common rules.

TEST(FreeElements, PlatformAndTargetListsExcludeSilently) {
    // Both lists are filters: an element that is not meant for the target is left out on purpose,
    // so the result is empty and no finding is raised.
    const FreeBench bench;
    SlideElement element = shapeOf(ShapeKind::circle);
    element.platforms = std::vector{Platform::ios};
    EXPECT_TRUE(bench.lay(element, {.width = 0.4}, appStore));
    EXPECT_FALSE(bench.lay(element, {.width = 0.4}, play));
    EXPECT_TRUE(bench.issues.empty());

    // The platform list is cleared first, so that only the target list can be what excludes the
    // element.
    element.platforms.reset();
    element.targets = std::vector<std::string>{"ios.ipad-13"};
    EXPECT_FALSE(bench.lay(element));
    EXPECT_TRUE(bench.issues.empty());
}

TEST(FreeElements, OpacityBlurZBlendAndDecorativeFollowTheCommonRules) {
    const FreeBench bench;
    struct Case {
        std::optional<double> given;
        double opacity;
    };
    // Values outside 0 to 1 are clamped, so 1.7 becomes 1 and -0.2 becomes 0. NaN cannot be
    // clamped and counts as not given, which means fully opaque.
    for (const Case& c : {Case{1.7, 1}, Case{-0.2, 0}, Case{std::nullopt, 1}, Case{0.4, 0.4},
                          Case{std::numeric_limits<double>::quiet_NaN(), 1}}) {
        SlideElement element = shapeOf(ShapeKind::rectangle);
        element.opacity = c.given;
        EXPECT_EQ(bench.lay(element)->opacity, c.opacity) << c.opacity;
    }

    // Blur is a fraction of the width, used up to a half; 500 px wide.
    for (const auto& [blur, pixels] : {std::pair{0.8, 250.0}, {0.1, 50.0}, {-0.3, 0.0}}) {
        SlideElement element = shapeOf(ShapeKind::rectangle);
        element.blur = blur;
        EXPECT_DOUBLE_EQ(shapeSpec(*bench.lay(element, {.width = 0.5})).blur, pixels) << blur;
    }

    // An element with none of the options set shows the defaults: the request's depth, no blend
    // mode, not decorative and no shadow.
    SlideElement element = shapeOf(ShapeKind::rectangle);
    const ElementLayout plain = *bench.lay(element);
    EXPECT_EQ(plain.z, 2.003);
    EXPECT_FALSE(plain.blend);
    EXPECT_FALSE(plain.decorative);
    EXPECT_FALSE(plain.shadow);

    // A given z is used as it is, even below zero. The normal blend mode is stored as no blend at
    // all, so later code has one form of it to handle, while multiply is kept.
    element.z = -4;
    element.blend = BlendMode::normal;
    element.decorative = true;
    const ElementLayout set = *bench.lay(element);
    EXPECT_EQ(set.z, -4);
    EXPECT_FALSE(set.blend);
    EXPECT_TRUE(set.decorative);
    element.blend = BlendMode::multiply;
    EXPECT_EQ(bench.lay(element)->blend, BlendMode::multiply);

    // A z that cannot be sorted is the list's default.
    element.z = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(bench.lay(element)->z, 2.003);
}

TEST(FreeElements, TheContentKeyIgnoresPositionButNotSizeOrAppearance) {
    const FreeBench bench;
    // The elements are copied into the loop variable, so the changes below do not reach the next
    // round. One shape and one component are used because their keys are built from different
    // content.
    for (SlideElement element :
         {shapeOf(ShapeKind::capsule), componentOf(ComponentSpec::Kind::badge)}) {
        element.shadowStyle = ShadowStyle{.blur = 0.1};
        const Placement base{.x = 0.5, .y = 0.5, .width = 0.4};
        const std::string key = bench.lay(element, base)->contentKey;
        EXPECT_EQ(bench.lay(element, base)->contentKey, key);

        // Position, rotation, depth and blend mode affect where and how a finished layer is put
        // down, not its own pixels, so a layer with the same key can be used again after any of
        // them changes.
        Placement moved = base;
        moved.x = 0.2;
        moved.y = 0.9;
        moved.rotation = 12;
        EXPECT_EQ(bench.lay(element, moved)->contentKey, key);
        element.z = 9;
        element.blend = BlendMode::screen;
        EXPECT_EQ(bench.lay(element, base)->contentKey, key);

        Placement resized = base;
        // A change from 400 to 410 px must give a new key, because the layer has to be painted at
        // another size.
        resized.width = 0.41;
        EXPECT_NE(bench.lay(element, resized)->contentKey, key);
        element.opacity = 0.5;
        EXPECT_NE(bench.lay(element, base)->contentKey, key);
        // Opacity goes back to unset before the shadow moves, so the last comparison can differ
        // only through the shadow's x. The z and blend set earlier stay, as they were just shown
        // not to count.
        element.opacity.reset();
        element.shadowStyle->x = 0.02;
        EXPECT_NE(bench.lay(element, base)->contentKey, key);
    }
}

// Texts.

TEST(FreeTexts, AMissingLocaleFallsBackWithAWarningAndEmptyTextGivesNothing) {
    const FreeBench bench;
    SlideElement element = elementOf(SlideElement::Kind::text, "note");
    // Only en-US is given, so asking for de-DE has to fall back. The text is still laid out, with
    // a single warning that names the element and the locale wanted.
    element.text = LocalizedText(std::map<std::string, std::string>{{"en-US", "Hello"}});

    const auto german = bench.lay(element, {.width = 0.6}, appStore, "de-DE");
    ASSERT_TRUE(german);
    EXPECT_EQ(std::get<TextSpec>(german->content).text, "Hello");
    ASSERT_EQ(bench.issues.size(), 1U);
    EXPECT_EQ(bench.issues[0],
              Issue(Issue::Severity::warning, "text.missing-locale",
                    "Text note has no de-DE text; using a fallback.", "s", appStore.id, "de-DE"));

    // The same element in a locale it does have gives no warning. The empty list also shows that
    // the finding of the German call was cleared.
    EXPECT_TRUE(bench.lay(element, {.width = 0.6}, appStore, "en-US"));
    EXPECT_TRUE(bench.issues.empty());

    // An element with no words to set is left out quietly. That is a normal state while a slide is
    // being written, unlike a missing translation, which is reported.
    element.text = LocalizedText(std::map<std::string, std::string>{{"en-US", ""}});
    EXPECT_FALSE(bench.lay(element));
    element.text.reset();
    EXPECT_FALSE(bench.lay(element));
    EXPECT_TRUE(bench.issues.empty());
}

// Guards the cost of very long texts: neither measuring nor drawing may hand the whole string to
// the typesetter at once.
TEST(FreeTexts, AHugeTextIsMeasuredAndDrawnAsFarAsTwiceTheCanvasHeight) {
    const FreeBench bench;
    std::string words;
    // The piece is 14 bytes long, so the loop stops at 2,000,012 bytes, far more than can show on
    // the canvas.
    while (words.size() < 2'000'000) {
        words += "so many words ";
    }
    SlideElement element = elementOf(SlideElement::Kind::text, "note");
    element.text = LocalizedText(words);
    const auto laid = bench.lay(element, {.width = 0.6});
    ASSERT_TRUE(laid);
    // The box stops growing at twice the canvas height, here 4000 px, however much text is left.
    EXPECT_DOUBLE_EQ(laid->frame.height(), 2 * FreeBench::H);
    const Image layer = LayerRenderer::render(*laid, 0.05, bench.typesetter);
    // The layer covers the frame and the bleed on both sides, scaled by 0.05 and rounded up, with
    // one pixel to spare for rounding. A taller layer would mean that painting went past the
    // capped frame.
    EXPECT_LE(layer.height(), std::ceil((laid->frame.height() + 2 * laid->bleed) * 0.05) + 1);
    // The bench's typesetter served both the layout and the drawing, so this bound covers the two.
    // It is under a tenth of the text's length.
    EXPECT_LT(bench.typesetter.longestLayout(), 200'000u);
}

TEST(FreeTexts, ATextThatFitsItsBoardIsSetWholeAndOneCutShortIsReported) {
    // Adds whole pieces until the size is reached, so the result can run slightly over: 17,000
    // bytes of a 12-byte piece becomes 17,004. It also never splits a multi-byte character.
    const auto repeated = [](std::string_view piece, std::size_t bytes) {
        std::string text;
        while (text.size() < bytes) {
            text += piece;
        }
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        bool whole;
    };
    // The mark takes two bytes in UTF-8, so 80,000 bytes are 40,000 marks on one base character.
    // Such a run offers no place to break between characters, which makes it the hard case for
    // cutting a text short.
    const Case cases[] = {
        {"17,000 characters", repeated("small print ", 17'000), true},
        {"a letter under 40,000 marks", "A" + repeated("\u0301", 80'000), false},
        {"words, then a letter under marks", "fine print " + repeated("\u0301", 80'000), false},
    };
    for (const Case& test : cases) {
        const FreeBench bench;
        SlideElement element = elementOf(SlideElement::Kind::text, "terms");
        element.text = LocalizedText(test.text);
        // The small font scale lets 17,000 characters fit on the board, so the first case tests a
        // long text and not a tall one.
        const auto laid = bench.lay(element, {.width = 0.9, .fontScale = 0.2});
        ASSERT_TRUE(laid) << test.name;
        const TextSpec& spec = std::get<TextSpec>(laid->content);
        // Rebuilds the text exactly as the spec describes it and typesets it in one go, which
        // gives a height to compare with that does not depend on the engine's own measuring.
        const TextLayout::Style style = TextLayout::Style::from(bench.typesetter, spec);
        const AttributedText whole = TextLayout::attributed(bench.typesetter, spec.text, style);
        const double wholeHeight = bench.typesetter.layout(whole, laid->frame.width()).height();
        if (test.whole) {
            // Confirms that the case is set up as intended: the whole text must be lower than the
            // canvas, or the height cap would decide the result instead.
            ASSERT_LT(wholeHeight, FreeBench::H) << test.name;
            EXPECT_DOUBLE_EQ(laid->frame.height(), std::ceil(wholeHeight)) << test.name;
            EXPECT_EQ(codesOf(bench.issues), std::vector<std::string>{}) << test.name;
            // Drawn whole too.
            const FakeTypesetter drawing;
            // A typesetter of its own is needed here, because the bench's has already been given
            // the whole text for wholeHeight and would report that length whatever the drawing
            // did.
            LayerRenderer::render(*laid, 0.05, drawing);
            EXPECT_EQ(drawing.longestLayout(), whole.text.size()) << test.name;
        } else {
            // A text cut short gets a box lower than its full height, and exactly one warning, so
            // the author learns that words are missing.
            EXPECT_LT(laid->frame.height(), wholeHeight) << test.name;
            ASSERT_EQ(bench.issues.size(), 1U) << test.name;
            EXPECT_EQ(bench.issues[0],
                      Issue(Issue::Severity::warning, "text.cut",
                            "Text \"terms\" stops before the end of its box: it is too long to "
                            "typeset whole. Shorten it or split it into several texts.",
                            "s", appStore.id, "en-US"))
                << test.name;
        }
    }
}

TEST(FreeTexts, ASolidFillBecomesTheBlockWithAReadableColourUnlessOneIsGiven) {
    const FreeBench bench;
    const RGBColor yellow{1, 0.9, 0.1, 1};
    SlideElement element = elementOf(SlideElement::Kind::text);
    element.text = LocalizedText("Sale");
    element.fill = Fill{Fill::Solid{yellow}};

    // Passes manual as false, to check that the flag in the result comes from the request.
    const ElementLayout filled = *bench.lay(element, {.width = 0.6}, appStore, "en-US", false);
    const auto& spec = std::get<TextSpec>(filled.content);
    EXPECT_EQ(spec.block, yellow);
    // With no colour given, the text takes one chosen to read well on the block behind it.
    EXPECT_EQ(spec.color, TextLayout::onColor(yellow));
    EXPECT_EQ(spec.alignment, TextAlign::center);
    EXPECT_EQ(filled.label, "Text");
    // textElement marks its own results manual; the caller's word stands.
    EXPECT_FALSE(filled.isManual);

    // A colour set on the element wins over the one derived from the block, even if it reads less
    // well.
    const RGBColor red{1, 0, 0, 1};
    element.color = red;
    EXPECT_EQ(std::get<TextSpec>(bench.lay(element)->content).color, red);

    // Gradients are not blocks.
    element.fill = Fill{Fill::Linear{{red, yellow}}};
    EXPECT_FALSE(std::get<TextSpec>(bench.lay(element)->content).block);
}

// The bleed is the margin around the frame that the painted layer needs. If it did not grow with
// the shadow, the shadow would be clipped at the layer's edge.
TEST(FreeTexts, AShadowStyleWidensTheBleedAndJoinsTheKey) {
    const FreeBench bench;
    SlideElement element = elementOf(SlideElement::Kind::text);
    element.text = LocalizedText("Hi");
    const ElementLayout plain = *bench.lay(element, {.width = 0.6});

    element.shadowStyle = ShadowStyle{.blur = 0.1, .x = 0, .y = 0.05};
    const ElementLayout styled = *bench.lay(element, {.width = 0.6});
    EXPECT_TRUE(styled.shadow);
    EXPECT_EQ(styled.shadowStyle, element.shadowStyle);
    // 600 wide × (2.5 × 0.1 + 0.05).
    EXPECT_DOUBLE_EQ(styled.bleed, 600 * 0.3);
    EXPECT_GT(styled.bleed, plain.bleed);
    // The key ends with the shadow's values: -1 for the opacity left unset, then blur 0.1, x 0 and
    // y 0.05. An unset value therefore still has its own place in the key.
    EXPECT_TRUE(styled.contentKey.ends_with("|o1|strue|-,-1,0.1,0,0.05"));
}

// Images.

TEST(FreeImages, HeightFollowsThePictureOrItsCrop) {
    const FreeBench bench;
    bench.writeImage("art/tall.png", 100, 200);
    SlideElement element = elementOf(SlideElement::Kind::image);
    element.image = "art/tall.png";

    // The picture is twice as high as wide, so 400 px of width gives 800 px of height. Centred on
    // (500, 1000), the frame starts at (300, 600).
    const ElementLayout whole = *bench.lay(element, {.x = 0.5, .y = 0.5, .width = 0.4});
    EXPECT_EQ(whole.frame, Rect(300, 600, 400, 800));
    const auto& spec = std::get<ImageSpec>(whole.content);
    EXPECT_EQ(spec.path, (bench.root() / "art/tall.png").string());
    EXPECT_FALSE(spec.crop);
    // With no radius given, the default is 0.18 of the frame's shorter side, here the 400 px
    // width.
    EXPECT_DOUBLE_EQ(spec.cornerRadius, 0.18 * 400);
    EXPECT_EQ(whole.label, "Image");

    // The crop is given in fractions of the picture: half of 100 px by a quarter of 200 px is a 50
    // by 50 square, so the frame becomes 400 px high.
    element.crop = CropRect{.x = 0.5, .y = 0, .width = 0.5, .height = 0.25};
    const ElementLayout cropped = *bench.lay(element);
    EXPECT_DOUBLE_EQ(cropped.frame.height(), 400);
    EXPECT_EQ(std::get<ImageSpec>(cropped.content).crop, element.crop);
    EXPECT_NE(cropped.contentKey, whole.contentKey);

    // A placed height wins over the aspect, the aspect over the picture.
    element.aspect = 0.5;
    EXPECT_DOUBLE_EQ(bench.lay(element)->frame.height(), 200);
    EXPECT_DOUBLE_EQ(bench.lay(element, {.width = 0.4, .height = 0.1})->frame.height(), 200);
}

TEST(FreeImages, CornerRadiusIsCappedAtHalfTheShorterSide) {
    const FreeBench bench;
    bench.writeImage("a.png", 100, 200);
    SlideElement element = elementOf(SlideElement::Kind::image);
    element.image = "a.png";
    // A negative radius passes the cap (painters draw it square); only a
    // product that could leave the finite range is floored.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The frame is 400 by 800, so fractions are taken of 400: 0.9 is held to 0.5, or 200 px. NaN
    // counts as not given and takes the default 0.18.
    for (const auto& [given, fraction] :
         {std::pair{0.9, 0.5}, {0.2, 0.2}, {-0.1, -0.1}, {-1e300, -0.5}, {nan, 0.18}}) {
        element.cornerRadius = given;
        EXPECT_DOUBLE_EQ(std::get<ImageSpec>(bench.lay(element)->content).cornerRadius,
                         400 * fraction)
            << given;
    }
}

// The message repeats the relative path from the project, not the absolute one, so the author can
// find it in their own file.
TEST(FreeImages, AMissingFileIsAnErrorNamingThePathAsWritten) {
    const FreeBench bench;
    SlideElement element = elementOf(SlideElement::Kind::image);
    element.image = "art/gone.png";
    EXPECT_FALSE(bench.lay(element));
    EXPECT_EQ(bench.issues, std::vector{Issue(Issue::Severity::error, "image.missing",
                                              "Image not found or unreadable: art/gone.png", "s",
                                              appStore.id, "en-US")});

    // An element that names no image at all is merely unfinished: it is left out without a
    // finding, whereas a name that leads nowhere is an error.
    element.image.reset();
    EXPECT_FALSE(bench.lay(element));
    EXPECT_TRUE(bench.issues.empty());
}

// A drawing refused from drawing is never "not found": wherever the slide
// shows it, its layout gives the drawing's own sentence as an error, and an
// image element is still made (square when its size is unknown) so that
// painting it fails the slide instead of leaving it out unnoticed.
TEST(RefusedPictures, EveryPlaceThatShowsOneSaysWhyWithTheDrawingsSentence) {
    const FreeBench bench;
    // The drawing declares 300 by 150, so its proportions are known although it is refused. The
    // frame height checked at the end depends on this.
    testing::writeRefusedSVG(bench.root() / "art/laughs.svg", R"(width="300" height="150")");
    const std::filesystem::path refused = bench.root() / "art/laughs.svg";
    const Fill refusedFill{ImageFill{.path = "art/laughs.svg"}};

    SlideElement image = elementOf(SlideElement::Kind::image, "picture");
    image.image = "art/laughs.svg";
    SlideElement component = componentOf(ComponentSpec::Kind::notification);
    component.component->image = "art/laughs.svg";
    SlideElement shape = shapeOf(ShapeKind::rectangle);
    shape.fill = refusedFill;
    SlideElement text = elementOf(SlideElement::Kind::text, "words");
    text.text = LocalizedText("Hello");
    text.style = TextStyle{.fill = refusedFill};

    struct Case {
        std::string name;
        std::function<void(Slide&)> show;
    };
    // Each case puts the same drawing in a different place on the slide. The lambdas capture by
    // reference, so the elements declared above must outlive the loop below.
    const Case cases[] = {
        {"image element", [&](Slide& slide) { slide.elements = {image}; }},
        {"component's image", [&](Slide& slide) { slide.elements = {component}; }},
        {"background", [&](Slide& slide) { slide.background = refusedFill; }},
        {"shape's fill", [&](Slide& slide) { slide.elements = {shape}; }},
        {"text's fill", [&](Slide& slide) { slide.elements = {text}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The id "s" has to match the slide id in the issues expected below, because here the
        // engine fills it in and not the bench.
        Slide slide = testing::headlineSlide("Hello", "s");
        c.show(slide);
        const ComposedSlide composed = bench.engine.layout(testing::LayoutBench::projectWith(slide),
                                                           bench.root(), slide, appStore, "en-US");
        // Keeps only the image findings, so that unrelated ones about the slide do not matter.
        // Comparing the whole list then also proves that the refusal is reported once and that
        // image.missing is not added to it.
        const std::vector<Issue> refusals = [&] {
            std::vector<Issue> found;
            std::ranges::copy_if(
                composed.issues, std::back_inserter(found),
                [](const Issue& issue) { return issue.code.starts_with("image."); });
            return found;
        }();
        EXPECT_EQ(refusals, std::vector{Issue(Issue::Severity::error, "image.refused",
                                              testing::refusedSVGSentence(refused), "s",
                                              appStore.id, "en-US")});
    }

    // The image element keeps the drawing's proportions, or is square
    // without them.
    EXPECT_DOUBLE_EQ(bench.lay(image, Placement{.width = 0.4})->frame.height(), 200);
    testing::writeRefusedSVG(bench.root() / "art/sizeless.svg", "");
    image.image = "art/sizeless.svg";
    EXPECT_DOUBLE_EQ(bench.lay(image, Placement{.width = 0.4})->frame.height(), 400);
    EXPECT_EQ(codesOf(bench.issues), std::vector<std::string>{"image.refused"});

    // A drawing that is truly missing is still reported as missing.
    image.image = "art/gone.svg";
    EXPECT_FALSE(bench.lay(image));
    EXPECT_EQ(codesOf(bench.issues), std::vector<std::string>{"image.missing"});
}

// A path from the project is repeated short and inert: ESC, a bidirectional
// override, NUL and a hundred kilobytes.
TEST(FreeImages, AMissingFileRepeatsAHostilePathInert) {
    struct Case {
        std::string path;
        std::string shown;
    };
    const Case cases[] = {
        {"a\x1B[2J.png", "a\\u{1B}[2J.png"},
        {"a\u202Egnp.svg", "a\\u{202E}gnp.svg"},
        {std::string("a\0.png", 6), "a\\u{0}.png"},
        {std::string(100000, 'x'), std::string(256, 'x') + "\u2026"},
    };
    for (const Case& test : cases) {
        SlideElement image = elementOf(SlideElement::Kind::image);
        image.image = test.path;
        SlideElement notification = componentOf(ComponentSpec::Kind::notification);
        notification.component->image = test.path;
        // Image elements and component images must both shorten and escape the path. A new bench
        // for each keeps the packages apart, and the result is ignored because only the message
        // matters here.
        for (const SlideElement& element : {image, notification}) {
            const FreeBench bench;
            bench.lay(element);
            ASSERT_EQ(bench.issues.size(), 1u) << test.shown;
            EXPECT_EQ(bench.issues[0].code, "image.missing");
            EXPECT_EQ(bench.issues[0].message, "Image not found or unreadable: " + test.shown);
        }
    }
}

// Shapes.

TEST(FreeShapes, DefaultAspectsPerKind) {
    const FreeBench bench;
    struct Case {
        std::optional<ShapeKind> kind;
        std::optional<std::string> path;
        double aspect;
    };
    // The aspect is height over width. The first path is 200 wide and 50 high, which gives 0.25.
    // The curve peaks halfway along, at 0.75 of its control points' height. For the last path
    // 0.0005 is divided by 0.001, which gives 0.5.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0.6},
        {ShapeKind::rectangle, std::nullopt, 0.6},
        {ShapeKind::capsule, std::nullopt, 0.3},
        {ShapeKind::circle, std::nullopt, 1.0},
        {ShapeKind::arrow, std::nullopt, 0.7},
        {ShapeKind::path, "M 0 0 L 200 0 L 200 50 Z", 0.25},
        // The tight box of the curve, 75 high, not its control points' 100.
        {ShapeKind::path, "M 0 0 C 0 100 100 100 100 0", 0.75},
        // No width: 0.001 stands in for it.
        {ShapeKind::path, "M 0 0 L 0 0.0005", 0.5},
    };
    for (const Case& c : cases) {
        SlideElement element = shapeOf(c.kind);
        element.path = c.path;
        const auto layout = bench.lay(element);
        ASSERT_TRUE(layout) << c.path.value_or("-");
        // A tolerance is used because the bounds of a path are computed, and for a curve they need
        // not come out as exact numbers.
        EXPECT_NEAR(layout->frame.height(), 400 * c.aspect, 1e-9) << c.path.value_or("-");
        EXPECT_EQ(shapeSpec(*layout).pathData, c.path);
        // The spec always names a kind, so painters need not handle an unset one.
        EXPECT_EQ(shapeSpec(*layout).kind, c.kind.value_or(ShapeKind::roundedRectangle));
    }
    EXPECT_TRUE(bench.issues.empty());
}

TEST(FreeShapes, PathsWithoutUsableDataAreLeftOutWithAnError) {
    const FreeBench bench;
    SlideElement element = shapeOf(ShapeKind::path);
    element.id = "wave";
    // Absent and empty path data are treated alike: there is nothing to draw, so the shape is left
    // out with the same error.
    for (const std::optional<std::string>& path : {std::optional<std::string>(), {""}}) {
        element.path = path;
        EXPECT_FALSE(bench.lay(element));
        EXPECT_EQ(bench.issues, std::vector{Issue(Issue::Severity::error, "shape.path",
                                                  "Shape wave is a path but has no path data.", "s",
                                                  appStore.id, "en-US")});
    }
    // A quadratic curve needs four numbers and gets one. The message starts with the shape's id,
    // and the rest is left open here because it comes from reading the path.
    element.path = "M 0 0 Q 1";
    EXPECT_FALSE(bench.lay(element));
    ASSERT_EQ(codesOf(bench.issues), std::vector<std::string>{"shape.path"});
    EXPECT_TRUE(bench.issues[0].message.starts_with("Shape wave: ")) << bench.issues[0].message;
}

TEST(FreeShapes, FillStrokeAndCornerRules) {
    const FreeBench bench;
    const RGBColor red{1, 0, 0, 1};
    const RGBColor blue{0, 0, 1, 1};

    // With neither fill nor stroke the shape would be invisible, so it is filled with the accent.
    // The frame is 400 by 240, which makes the default stroke width 8 px and the corner radius
    // 43.2 px, taken from the shorter side.
    const ElementLayout bare = *bench.lay(shapeOf(std::nullopt));
    EXPECT_EQ(shapeSpec(bare).fill, Fill{Fill::Solid{bench.accent()}});
    EXPECT_FALSE(shapeSpec(bare).stroke);
    EXPECT_DOUBLE_EQ(shapeSpec(bare).strokeWidth, 400 * 0.02);
    EXPECT_DOUBLE_EQ(shapeSpec(bare).cornerRadius, 240 * 0.18);
    EXPECT_EQ(bare.label, "Shape");

    // A stroke alone means an outline, so the accent fill is not added. The radius of 0.9 is held
    // to half of 240, or 120 px.
    SlideElement outlined = shapeOf(ShapeKind::rectangle);
    outlined.stroke = red;
    outlined.cornerRadius = 0.9;
    const ElementLayout outline = *bench.lay(outlined);
    EXPECT_FALSE(shapeSpec(outline).fill);
    EXPECT_EQ(shapeSpec(outline).stroke, red);
    EXPECT_DOUBLE_EQ(shapeSpec(outline).cornerRadius, 240 * 0.5);

    // An image fill is made absolute against the package.
    SlideElement pictured = shapeOf(ShapeKind::circle);
    pictured.fill = Fill{ImageFill{.path = "bg.png"}};
    EXPECT_EQ(std::get<ImageFill>(shapeSpec(*bench.lay(pictured)).fill->value).path,
              (bench.root() / "bg.png").string());

    // Arrows: never filled, stroked in the stroke, else a solid fill's
    // colour, else the accent; 0.06 of the width thick, square corners.
    struct Arrow {
        std::optional<RGBColor> stroke;
        std::optional<Fill> fill;
        RGBColor expected;
    };
    // Goes down the order of preference for the colour. In the third case the gradient has no
    // single colour to offer, so the accent is used and not one of its stops.
    const Arrow arrows[] = {
        {blue, Fill{Fill::Solid{red}}, blue},
        {std::nullopt, Fill{Fill::Solid{red}}, red},
        {std::nullopt, Fill{Fill::Linear{{red, blue}}}, bench.accent()},
        {std::nullopt, std::nullopt, bench.accent()},
    };
    for (const Arrow& a : arrows) {
        SlideElement arrow = shapeOf(ShapeKind::arrow);
        arrow.stroke = a.stroke;
        arrow.fill = a.fill;
        // Given on purpose, to show that an arrow ignores it and still gets a radius of 0.
        arrow.cornerRadius = 0.3;
        // Copies the spec, because the layout it comes from is gone at the end of this statement.
        const ShapeSpec spec = shapeSpec(*bench.lay(arrow));
        EXPECT_FALSE(spec.fill);
        EXPECT_EQ(spec.stroke, a.expected);
        EXPECT_DOUBLE_EQ(spec.strokeWidth, 400 * 0.06);
        EXPECT_EQ(spec.cornerRadius, 0);
    }
}

TEST(FreeShapes, FillsWithEqualValuesShareAKeyAndAnyChangedValueChangesIt) {
    const FreeBench bench;
    const RGBColor red{1, 0, 0, 1};
    const RGBColor blue{0, 0, 1, 1};
    SlideElement element = shapeOf(ShapeKind::rectangle);
    // The same value gives the same key on every call. Half a degree more, or the same colours as
    // a radial gradient, must change it, or a layer painted with the old fill would be shown.
    element.fill = Fill{Fill::Linear{{red, blue}, 90}};
    const std::string key = bench.lay(element)->contentKey;
    EXPECT_EQ(bench.lay(element)->contentKey, key);
    element.fill = Fill{Fill::Linear{{red, blue}, 90.5}};
    EXPECT_NE(bench.lay(element)->contentKey, key);
    element.fill = Fill{Fill::Radial{{red, blue}}};
    EXPECT_NE(bench.lay(element)->contentKey, key);

    // Path data is part of what is painted.
    SlideElement path = shapeOf(ShapeKind::path);
    path.path = "M 0 0 L 10 0 L 10 10 Z";
    const std::string pathKey = bench.lay(path)->contentKey;
    // Both triangles fill the same 10 by 10 box, so the frame does not change and only the path
    // data can tell the keys apart.
    path.path = "M 0 0 L 10 0 L 0 10 Z";
    EXPECT_NE(bench.lay(path)->contentKey, pathKey);
}

// Values far outside any design stay where sizes and bleeds are finite.
TEST(FreeShapes, OutOfRangeValuesAreHeldToTheirBounds) {
    const FreeBench bench;
    const double huge = 1e300;
    // The aspect is held between 0.001 and 1000: at 400 px wide that is 0.4 px for zero or a
    // negative value, and 400,000 px for a huge one.
    for (const auto& [aspect, height] : {std::pair{0.0, 0.4}, {huge, 400'000.0}, {-3.0, 0.4}}) {
        SlideElement element = shapeOf(ShapeKind::rectangle);
        element.aspect = aspect;
        EXPECT_DOUBLE_EQ(bench.lay(element)->frame.height(), height) << aspect;
    }
    // The stroke width is a fraction of the frame's width, held between 0 and 1, so 5 gives the
    // full 400 px and -1 gives none.
    for (const auto& [strokeWidth, pixels] : {std::pair{5.0, 400.0}, {-1.0, 0.0}, {huge, 400.0}}) {
        SlideElement element = shapeOf(ShapeKind::rectangle);
        element.strokeWidth = strokeWidth;
        EXPECT_DOUBLE_EQ(shapeSpec(*bench.lay(element)).strokeWidth, pixels) << strokeWidth;
    }

    SlideElement element = shapeOf(ShapeKind::circle);
    // Without limits these values would make the bleed, and so the layer's size, far too large to
    // paint. Opacity is held to 1, and blur and offsets to 10 either way.
    element.shadowStyle = ShadowStyle{.opacity = 7, .blur = huge, .x = huge, .y = -huge};
    const ElementLayout shadowed = *bench.lay(element);
    EXPECT_EQ(shadowed.shadowStyle, (ShadowStyle{.opacity = 1, .blur = 10, .x = 10, .y = -10}));
    // 400 wide × (2.5 × 10 + 10).
    EXPECT_DOUBLE_EQ(shadowed.bleed, 400 * 35.0);
    // The key is written from the values after they are held to their limits, so styles that paint
    // alike share a key.
    EXPECT_TRUE(shadowed.contentKey.ends_with("|-,1,10,10,-10"));

    // A path whose box is far taller than wide.
    SlideElement needle = shapeOf(ShapeKind::path);
    needle.path = "M 0 0 L 0.001 1e200";
    // The box's own aspect is far beyond 1000, so a computed aspect is held to the same limit as a
    // given one: 400 × 1000.
    EXPECT_DOUBLE_EQ(bench.lay(needle)->frame.height(), 400'000);
}

// Symbols.

TEST(FreeSymbols, KnownNamesAreMadeAndPlayIsWarnedAboutTheLicence) {
    const FreeBench bench;
    SlideElement element = elementOf(SlideElement::Kind::symbol);
    element.symbol = "star.fill";

    // A symbol gets a square frame: 200 by 200 px centred on (500, 1000). With no colour given it
    // takes the accent.
    const ElementLayout star = *bench.lay(element, {.x = 0.5, .y = 0.5, .width = 0.2});
    EXPECT_TRUE(bench.issues.empty());
    EXPECT_EQ(star.frame, Rect(400, 900, 200, 200));
    EXPECT_EQ(star.label, "Icon");
    EXPECT_EQ(std::get<ElementLayout::SymbolContent>(star.content),
              (ElementLayout::SymbolContent{"star.fill", bench.accent()}));
    EXPECT_DOUBLE_EQ(star.bleed, 0.05 * 200);

    // The licence finding is only a warning, so the symbol is still made and the author decides
    // what to do about it.
    EXPECT_TRUE(bench.lay(element, {.width = 0.2}, play));
    EXPECT_EQ(bench.issues,
              std::vector{Issue(Issue::Severity::warning, "symbol.license",
                                "SF Symbols are licensed for Apple-platform artwork only; use "
                                "your own icon on Google Play.",
                                "s", play.id, "en-US")});

    // Names are matched by case, so this one is unknown. On Google Play the error stands alone,
    // because a symbol that is not made needs no licence warning.
    for (const StoreTarget* target : {&appStore, &play}) {
        element.symbol = "Star.Fill";
        EXPECT_FALSE(bench.lay(element, {.width = 0.2}, *target));
        EXPECT_EQ(bench.issues, std::vector{Issue(Issue::Severity::error, "symbol.unknown",
                                                  "Star.Fill isn't an SF Symbol name Kelto knows.",
                                                  "s", target->id, "en-US")});
    }
    element.symbol = "";
    EXPECT_FALSE(bench.lay(element, {.width = 0.2}, play));
    EXPECT_TRUE(bench.issues.empty());
}

// Components.

TEST(FreeComponents, PlayFindingsDependOnTheKind) {
    const FreeBench bench;
    // The file has to exist, or the notification below would report image.missing as well.
    bench.writeImage("icon.png", 64, 64);
    struct Case {
        SlideElement element;
        std::vector<std::string> codes;
    };
    SlideElement withImage = componentOf(ComponentSpec::Kind::notification);
    withImage.component->image = "icon.png";
    SlideElement badgeWithSymbol = componentOf(ComponentSpec::Kind::badge);
    badgeWithSymbol.component->symbol = "bolt.fill";
    SlideElement badgeWithout = componentOf(ComponentSpec::Kind::badge);
    badgeWithout.component->symbol.reset();
    // On Google Play a rating is reported for what it claims, and a badge for the symbol it draws.
    // A notification with its own image draws no symbol, so it has no finding.
    const Case cases[] = {
        {componentOf(ComponentSpec::Kind::rating), {"play.performance-claim"}},
        {badgeWithout, {}},
        {badgeWithSymbol, {"symbol.license"}},
        {withImage, {}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(bench.lay(c.element, {.width = 0.5}, play));
        EXPECT_EQ(codesOf(bench.issues), c.codes) << enumName(c.element.component->type);
        // The same components raise nothing on the App Store target, which shows that the findings
        // come from the target and not from the component.
        EXPECT_TRUE(bench.lay(c.element, {.width = 0.5}, appStore));
        EXPECT_TRUE(bench.issues.empty());
    }

    bench.lay(componentOf(ComponentSpec::Kind::rating), {.width = 0.5}, play);
    EXPECT_EQ(bench.issues[0].message,
              "Google Play doesn't allow ratings, rankings, awards or reviews in store graphics. "
              "Hide this rating for Android.");

    // Without an image this notification draws a symbol instead, and so gets the licence warning
    // that the one with an image did not.
    SlideElement notification = componentOf(ComponentSpec::Kind::notification);
    notification.component->image.reset();
    bench.lay(notification, {.width = 0.5}, play);
    EXPECT_EQ(codesOf(bench.issues), std::vector<std::string>{"symbol.license"});
}

// A component's height is decided by its content. Taking it from the placement or the aspect would
// stretch the drawing or cut it off.
TEST(FreeComponents, HeightFollowsTheDrawingWhateverThePlacementSays) {
    const FreeBench bench;
    SlideElement element = componentOf(ComponentSpec::Kind::callout);
    element.aspect = 3;
    const ElementLayout callout =
        *bench.lay(element, {.x = 0.5, .y = 0.5, .width = 0.5, .height = 0.9});
    const auto& drawing = std::get<ComponentDrawing>(callout.content);
    // The drawing is asked for its height at the frame's own width, 500 px. The frame stays
    // centred on the placed y, 0.5 of 2000, whatever that height turns out to be.
    EXPECT_DOUBLE_EQ(callout.frame.height(), drawing.height(500));
    EXPECT_DOUBLE_EQ(callout.frame.midY(), 1000);
    EXPECT_EQ(callout.label, "Callout");
    EXPECT_DOUBLE_EQ(callout.bleed, 4);

    // A missing image is reported but the component is still made.
    element.component->image = "gone.png";
    // Differs from an image element, which is left out when its file is missing: a component has
    // other content to show.
    EXPECT_TRUE(bench.lay(element, {.width = 0.5}));
    EXPECT_EQ(codesOf(bench.issues), std::vector<std::string>{"image.missing"});
}

TEST(FreeComponents, TheKeyChangesWithAnyPartOfTheDrawing) {
    const FreeBench bench;
    SlideElement element = componentOf(ComponentSpec::Kind::rating);
    element.component->value = 4.5;
    const std::string key = bench.lay(element)->contentKey;
    // The key contains the component written out as JSON, so a change to its text, value or style
    // changes the key too.
    EXPECT_TRUE(key.starts_with("component|{"));
    EXPECT_EQ(bench.lay(element)->contentKey, key);

    element.component->value = 4.6;
    EXPECT_NE(bench.lay(element)->contentKey, key);
    // The value and then the style are put back before the next change, so each comparison differs
    // from the first key in one part only.
    element.component->value = 4.5;
    element.component->style = ComponentSpec::Style::dark;
    EXPECT_NE(bench.lay(element)->contentKey, key);
    element.component->style.reset();
    element.component->title = LocalizedText("Loved by millions");
    EXPECT_NE(bench.lay(element)->contentKey, key);

    // Values the JSON writer refuses still give a key rather than a throw.
    element.component->value = std::numeric_limits<double>::infinity();
    // JSON has no way to write infinity. Laying the element out must still succeed, with a key
    // that differs from the one for 4.5.
    EXPECT_NE(bench.lay(element)->contentKey, key);
}

// Devices.

TEST(FreeDevices, KeepTheBodyAspectAndTheirOwnShadowRules) {
    const FreeBench bench;
    SlideElement element = elementOf(SlideElement::Kind::device, "phone");
    element.device = DeviceSlot{.frame = "iphone-17-pro", .rotation = 8};
    // A device's proportions come from its frame, so this aspect and the placed height of 0.1,
    // which would be 200 px, are both ignored.
    element.aspect = 5;

    const Placement placement{.x = 0.5, .y = 0.5, .width = 0.5, .height = 0.1};
    const ElementLayout plain = *bench.lay(element, placement);
    EXPECT_EQ(plain.label, "Device");
    EXPECT_TRUE(plain.shadow);
    // The placement gives no rotation, so the slot's 8 degrees are used. Once the placement turns
    // the element by -3, as further down, that value wins.
    EXPECT_EQ(plain.rotation, 8);
    EXPECT_EQ(plain.placement, placement);
    EXPECT_GT(plain.frame.height(), plain.frame.width());
    EXPECT_NE(plain.frame.height(), 200);
    EXPECT_DOUBLE_EQ(plain.bleed, 0.2 * 500);

    // Devices have a shadow unless it is switched off. Switching it off only adds a suffix to the
    // key, and the decorative flag does not carry over to a device.
    element.shadow = false;
    element.decorative = true;
    element.blend = BlendMode::normal;
    const ElementLayout flat = *bench.lay(element, placement);
    EXPECT_FALSE(flat.shadow);
    EXPECT_EQ(flat.contentKey, plain.contentKey + "|noshadow");
    EXPECT_FALSE(flat.decorative);
    EXPECT_FALSE(flat.blend);

    // The earlier false is cleared so that the style can take effect. The key then ends with the
    // style's values, where the opacity and y left unset are written as -1.
    element.shadow.reset();
    element.shadowStyle = ShadowStyle{.blur = 0.2};
    const ElementLayout styled = *bench.lay(element, placement);
    EXPECT_TRUE(styled.shadow);
    EXPECT_EQ(styled.shadowStyle, element.shadowStyle);
    // 500 × (2.5 × 0.2 + 0.025).
    EXPECT_DOUBLE_EQ(styled.bleed, 500 * 0.525);
    EXPECT_EQ(styled.contentKey, plain.contentKey + "|o1|strue|-,-1,0.2,0,-1");

    Placement turned = placement;
    turned.rotation = -3;
    EXPECT_EQ(bench.lay(element, turned)->rotation, -3);

    // Without a slot there is no frame to draw, so the element is left out.
    element.device.reset();
    EXPECT_FALSE(bench.lay(element, placement));
}

// The slide lays its elements out through the real layout.
TEST(FreeElements, ASlideShowsItsFreeElementsAtTheirDefaultDepths) {
    FakeTypesetter typesetter;
    FontRegistry fonts{typesetter};
    TemporaryFolder package;
    const SlideLayoutEngine engine{testing::builtinCatalog(), typesetter, fonts};
    Slide slide = testing::headlineSlide("Hi");
    slide.elements = {shapeOf(ShapeKind::circle), componentOf(ComponentSpec::Kind::stat)};
    // Both helpers use the id "e", so the second element is renamed for findElement to tell them
    // apart.
    slide.elements[1].id = "stat";
    // The result is kept in a variable because the two pointers below lead into its elements.
    const auto result =
        SlideLayoutSteps::layoutSlide(engine, slide, testing::LayoutBench::projectWith(slide),
                                      package.path(), appStore, "en-US", std::nullopt);
    const ElementLayout* circle = testing::findElement(result.elements, "e");
    const ElementLayout* stat = testing::findElement(result.elements, "stat");
    ASSERT_TRUE(circle && stat);
    // Depths start at 2 and rise by 0.001 for each place in the list, so later elements lie above
    // earlier ones. Neither element was placed by hand, so the circle is not marked manual.
    EXPECT_EQ(circle->z, 2);
    EXPECT_EQ(stat->z, 2.001);
    EXPECT_FALSE(circle->isManual);
}

}  // namespace
}  // namespace kelto
