/*
 * Checks how a spread is laid out: several slides side by side on one board, each taking one
 * canvas width of it. A test builds a SpreadBench, edits its project, then calls board() or
 * layout() and compares the ComposedSlide with slides laid out alone or with worked pixel
 * positions. Where exact ink or findings are needed, the test sets an answer on the SpreadEngine,
 * which then replaces the engine's own placing of spread elements, while the requests it received
 * are kept for inspection. Edits must be made before the layout call, because the result is a
 * value that does not follow later changes to the project.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Model/SpreadEditing.hpp"

#include "SlideLayoutFixtures.hpp"

namespace kelto {
namespace {

using SE = SlideLayoutEngine;
using SlideLayoutSteps::FreeElementRequest;
using testing::codesOf;
using testing::countOf;
using testing::findIssue;
using testing::headlineSlide;

// W and H are read from this target during static initialisation, so it has to stay above them.
// Expected positions are written as multiples of W and H and follow the target, but the fixed text
// sizes below do not.
const StoreTarget& phone = StoreTarget::iphone69();
const double W = phone.width;
const double H = phone.height;

// Hands the spread's elements to the test, sink included, so that a test can
// place them exactly and raise findings from them. For one thread only.
class SpreadEngine final : public SlideLayoutEngine {
public:
    using SlideLayoutEngine::SlideLayoutEngine;
    using Answer =
        std::function<std::optional<ElementLayout>(const FreeElementRequest&, const IssueSink&)>;

    // Each request is recorded before it is answered, so it is kept even when the answer yields no
    // element. An empty answer falls through to the real engine, which lets one bench type serve
    // both scripted and genuine elements.
    std::optional<ElementLayout> freeElement(const FreeElementRequest& request,
                                             const IssueSink& issue) const override {
        requests.push_back(request);
        return answer ? answer(request, issue) : SlideLayoutEngine::freeElement(request, issue);
    }

    // Mutable because freeElement is const. It is never cleared, so a second board() call on the
    // same bench appends to the requests of the first; tests that index into it lay out once.
    mutable std::vector<FreeElementRequest> requests;
    Answer answer;
};

// Three slides a, b and c on the spread "pano", in a package of its own.
struct SpreadBench {
    // Members are initialised in the order they are declared: fonts takes the typesetter, and the
    // engine takes both. Moving one above what it is built from would hand over an object that
    // does not exist yet.
    testing::FakeTypesetter typesetter;
    FontRegistry fonts{typesetter};
    testing::TemporaryFolder package;
    SpreadEngine engine{testing::builtinCatalog(), typesetter, fonts};
    Project project;

    SpreadBench() {
        project.appName = "Test";
        project.theme = Theme::kelto();
        project.slides = {headlineSlide("First", "a"), headlineSlide("Second", "b"),
                          headlineSlide("Third", "c")};
        project.spreads = {Spread{.id = "pano", .slides = {"a", "b", "c"}}};
    }

    const std::filesystem::path& root() const { return package.path(); }
    // A reference into the project, so edits through it are seen by the next layout call. It is
    // invalidated if spreads is reassigned or grows.
    Spread& spread() { return project.spreads[0]; }

    // Through the one entry, as every caller lays slides out.
    ComposedSlide layout(const std::string& slideID, const StoreTarget& target = phone) const {
        // The slide is looked up and dereferenced without a check, so the id must name a slide of
        // the project.
        return engine.layout(project, root(), *project.slide(slideID), target, "en-US");
    }

    // Calls the board layout directly, bypassing the entry's choice between board and single
    // slide. Members are passed in the order of the spread's list, which is their order from left
    // to right. The focus is handed on as plain text and never looked up here, so it may name no
    // member at all.
    ComposedSlide board(const std::string& focus = "b") const {
        std::vector<Slide> members;
        for (const std::string& id : project.spreads[0].slides) {
            members.push_back(*project.slide(id));
        }
        return engine.layoutSpread(project.spreads[0], members, focus, project, root(), phone,
                                   "en-US");
    }

    // The reference that board results are compared with: the same slide laid out by itself, with
    // x measured from its own left edge rather than the board's.
    SlideLayoutSteps::SlideResult alone(const std::string& slideID) const {
        return SlideLayoutSteps::layoutSlide(engine, *project.slide(slideID), project, root(),
                                             phone, "en-US", std::nullopt);
    }

    // A picture in vertical bands of the given colours, left to right, at
    // the board's aspect so that covering the board crops nothing.
    void writeBands(const std::string& relative, const std::vector<Color>& bands) const {
        // The height follows from height / width = H / 3W. With three bands the picture is 3 * 46
        // = 138 px wide and 46 * H / W high, so once stretched over the board each band covers
        // exactly one slide. Another number of bands would not line up with the slides.
        const int band = 46;
        const int width = band * static_cast<int>(bands.size());
        Canvas canvas =
            Images::opaqueContext(width, static_cast<int>(std::lround(width * H / (3 * W))));
        // The bands are filled 1000 px high, more than the picture needs at a phone's aspect, so
        // that rounding the height cannot leave an unpainted row at the bottom.
        for (std::size_t i = 0; i < bands.size(); ++i) {
            canvas.fill(Rect(static_cast<double>(band) * static_cast<double>(i), 0, band, 1000),
                        bands[i]);
        }
        // The folders have to exist before the picture is written; the package starts out as a
        // bare temporary folder.
        std::filesystem::create_directories((root() / relative).parent_path());
        Images::write(std::move(canvas).finish(), root() / relative, ImageType::png());
    }
};

// Elements get an id and otherwise default values, which suffices where an answer decides what is
// laid out. Their order in the list matters, since it sets the default z.
void addElements(Spread& spread, const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
        spread.elements.push_back(SlideElement{.id = id});
    }
}

// The placement is stored as an override for the phone target, so it has no effect on other
// targets. The map is created on first use and kept afterwards, so placing a second element leaves
// the first in place, while placing the same id again replaces it.
void place(Spread& spread, const std::string& id, const Placement& placement) {
    auto& placements = spread.overrides[phone.id].placements;
    if (!placements) {
        placements.emplace();
    }
    (*placements)[id] = placement;
}

// A one-line text of the spread whose ink starts at `inkLeft` on the board,
// centred on a frame wide enough never to wrap it, so that the frame's centre
// is the ink's.
ElementLayout textWithInkAt(const SE& engine, const FreeElementRequest& request,
                            const std::string& text, double size, double inkLeft) {
    // The text is first laid out in the middle of the board, at 1.5 slide widths on a frame 3
    // wide, and measured there. The frame is then moved by the difference between the wanted and
    // the measured left edge: ink found at 1900 and wanted at 1300 moves it by -600. Moving the
    // finished frame keeps the line as it was set.
    const TextSpec spec{.text = text, .size = size, .alignment = TextAlign::center};
    ElementLayout element = SlideLayoutSteps::textElement(
        engine.typesetter(), request.element.id, "Banner", request.owner, spec,
        Placement{.x = 1.5, .y = 0.5, .width = 3}, request.defaultZ, 1, false, request.canvasWidth,
        request.canvasHeight, testing::ignoredFindings);
    element.frame.origin.x += inkLeft - engine.inkBounds(element).minX();
    return element;
}

// The pointers lead into the vector passed in, so the ComposedSlide that owns it must outlive
// them. That is why callers keep the board in a named variable. The order of the findings is kept,
// and tests rely on it when they index.
std::vector<const Issue*> issuesWith(const std::vector<Issue>& issues, std::string_view code) {
    std::vector<const Issue*> found;
    for (const Issue& issue : issues) {
        if (issue.code == code) {
            found.push_back(&issue);
        }
    }
    return found;
}

// Slices.

TEST(SpreadBoard, WithoutItsOwnBackgroundEachSlideIsLaidOutAsIfAlone) {
    // Slide b gets a background of its own and a device without a screenshot, so that the slices
    // differ from one another and there is a finding to carry over.
    SpreadBench bench;
    bench.project.slides[1].background = Fill{Fill::Solid{{0.8, 0.1, 0.1, 1}}};
    bench.project.slides[1].device = DeviceSlot{.screenshot = ""};
    const ComposedSlide board = bench.board("b");

    EXPECT_EQ(board.slideID, "b");
    EXPECT_EQ(board.slideIDs, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(board.spreadID, "pano");
    EXPECT_FALSE(board.spanningBackground);
    EXPECT_EQ(board.target, phone);
    EXPECT_EQ(board.locale, "en-US");
    EXPECT_EQ(board.boardSize(), (Size{3 * W, H}));

    std::vector<Fill> backgrounds;
    std::vector<Issue> issues;
    // The expected board is built from the slides alone: frames move right by index * W, so those
    // of c move by 2 * W, and nothing else about an element may change. Backgrounds and findings
    // are joined in slide order, which the comparisons below require as well.
    for (int index = 0; index < 3; ++index) {
        const std::string id = board.slideIDs[static_cast<std::size_t>(index)];
        const SlideLayoutSteps::SlideResult alone = bench.alone(id);
        backgrounds.push_back(alone.background);
        issues.insert(issues.end(), alone.issues.begin(), alone.issues.end());
        for (const ElementLayout& expected : alone.elements) {
            const ElementLayout* onBoard = board.element(expected.id, id);
            ASSERT_NE(onBoard, nullptr) << id << "/" << expected.id;
            ElementLayout shifted = expected;
            shifted.frame.origin.x += index * W;
            EXPECT_EQ(*onBoard, shifted) << id << "/" << expected.id;
        }
    }
    EXPECT_EQ(board.sliceBackgrounds, backgrounds);
    EXPECT_EQ(board.issues, issues);
    EXPECT_EQ(codesOf(board.issues), std::vector<std::string>{"capture.none"});
    EXPECT_EQ(board.issues[0].slide, "b");
}

TEST(SpreadBoard, AnImageBackgroundSpansTheBoardAndIsSampledPerSlice) {
    SpreadBench bench;
    // Dark text on the theme's light background reads everywhere alone; over
    // the dark middle band of the spread's picture it does not.
    const Color light{0.93, 0.94, 0.95, 1};
    const Color dark{0.1, 0.1, 0.12, 1};
    bench.writeBands("assets/pano.png", {light, dark, light});
    bench.spread().background = Fill{ImageFill{.path = "assets/pano.png"}};
    // The control: with no contrast finding when the slides are laid out alone, the one found on
    // the board below can come from nothing but the picture.
    for (const char* id : {"a", "b", "c"}) {
        EXPECT_EQ(countOf(bench.alone(id).issues, "text.contrast"), 0) << id;
    }

    const ComposedSlide board = bench.board();
    // The board carries the picture's path resolved against the package root, not the relative
    // path from the project. The slices still report the theme's background, so the picture is
    // held separately and does not replace them.
    EXPECT_EQ(board.spanningBackground,
              Fill{ImageFill{.path = (bench.root() / "assets/pano.png").string()}});
    EXPECT_EQ(board.sliceBackgrounds, std::vector<Fill>(3, Theme::kelto().background));
    const auto contrast = issuesWith(board.issues, "text.contrast");
    ASSERT_EQ(contrast.size(), 1U);
    EXPECT_EQ(contrast[0]->slide, "b");
    EXPECT_EQ(contrast[0]->element, "slide:b/headline");
}

TEST(SpreadBoard, TheFocusSlideGivesTheFrameAndHeadlineSize) {
    SpreadBench bench;
    // Slide b alone has a device and slide c alone has a doubled headline, so taking either value
    // from the wrong member would show up in the comparisons.
    bench.project.slides[1].device = DeviceSlot{.screenshot = ""};
    bench.project.slides[2].overrides[phone.id].placements = std::map<std::string, Placement>{
        {"headline", Placement{.x = 0.5, .y = 0.5, .width = 0.8, .fontScale = 2}}};

    const ComposedSlide onB = bench.board("b");
    EXPECT_EQ(onB.frameID, bench.alone("b").frameID);
    EXPECT_TRUE(onB.frameID);
    EXPECT_EQ(onB.headlineFontSize, bench.alone("b").headlineFontSize);

    const ComposedSlide onC = bench.board("c");
    EXPECT_FALSE(onC.frameID);
    EXPECT_EQ(onC.headlineFontSize, bench.alone("c").headlineFontSize);
    EXPECT_NE(onC.headlineFontSize, onB.headlineFontSize);

    // A focus that is not a member is not an error: its id is kept, the frame and headline size
    // stay absent, and focusIndex falls back to 0.
    const ComposedSlide elsewhere = bench.board("zz");
    EXPECT_EQ(elsewhere.slideID, "zz");
    EXPECT_FALSE(elsewhere.frameID);
    EXPECT_FALSE(elsewhere.headlineFontSize);
    EXPECT_EQ(elsewhere.focusIndex(), 0);
}

// Spread elements.

TEST(SpreadBoard, SpreadElementsSpanTheBoardBeneathTheSlides) {
    SpreadBench bench;
    bench.project.slides[0].device = DeviceSlot{.screenshot = ""};
    addElements(bench.spread(), {"sky", "logo", "sun"});
    // Placements count in slide widths from the board's left edge, so x = 2.25 is a quarter of the
    // way into the third slide.
    const Placement handPlaced{.x = 2.25, .y = 0.3, .width = 0.2, .rotation = 10};
    place(bench.spread(), "logo", handPlaced);
    // An explicit z overrides the default of -0.998 that the third element would get, which lifts
    // it from beneath the slides to above them.
    bench.spread().elements[2].z = 5;
    // The frame is computed from the request's canvas width, which is one slide's width and not
    // the board's. The default x of 1.5 therefore gives 1.5 * W, the middle of a board 3 * W wide.
    bench.engine.answer = [](const FreeElementRequest& request, const IssueSink&) {
        ElementLayout element;
        element.id = request.element.id;
        element.owner = request.owner;
        element.kind = ElementLayout::Kind::shape;
        element.frame = Rect(request.placement.x * request.canvasWidth, 0, 10, 10);
        element.z = request.element.z.value_or(request.defaultZ);
        return std::optional(element);
    };
    const ComposedSlide board = bench.board();

    const auto& requests = bench.engine.requests;
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests[0].placement, defaultSpreadPlacement(3));
    EXPECT_EQ(requests[0].placement, (Placement{.x = 1.5, .y = 0.5, .width = 0.6}));
    EXPECT_FALSE(requests[0].manual);
    EXPECT_EQ(requests[1].placement, handPlaced);
    EXPECT_TRUE(requests[1].manual);
    // The default z is -1 plus 0.001 for each place in the list, so spread elements stack in list
    // order and remain below the slides' own elements.
    const double defaultZ[] = {-1, -0.999, -0.998};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const FreeElementRequest& request = requests[i];
        EXPECT_DOUBLE_EQ(request.defaultZ, defaultZ[i]);
        EXPECT_EQ(request.owner, ElementOwner::spread("pano"));
        EXPECT_EQ(request.canvasWidth, W);
        EXPECT_EQ(request.canvasHeight, H);
        EXPECT_EQ(request.root, bench.root());
        EXPECT_EQ(request.target, phone);
        EXPECT_EQ(request.context, SlideLayoutSteps::StyleContext::forBoard(Theme::kelto(), phone,
                                                                            "en-US", bench.root()));
    }

    // Board pixels already: a spread element's frame is not moved.
    EXPECT_EQ(board.element("spread:pano/sky")->frame.minX(), 1.5 * W);
    // The expected order follows z: sky at -1, logo at -0.999, then the slides' elements, and sun
    // at 5 last. Among the slides, the device of a comes beneath its headline, and the headlines
    // follow in slide order.
    std::vector<std::string> order;
    for (const ElementLayout& element : board.elements) {
        order.push_back(element.owner.key() + "/" + element.id);
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"spread:pano/sky", "spread:pano/logo", "slide:a/device",
                                        "slide:a/headline", "slide:b/headline", "slide:c/headline",
                                        "spread:pano/sun"}));
}

// The bounds are applied before the request reaches freeElement: NaN becomes 0, 1e300 is cut to
// 10'000 and a negative width becomes 0. Elements can therefore be laid out without meeting values
// that are not finite.
TEST(SpreadBoard, SpreadPlacementsAreHeldToFiniteBounds) {
    SpreadBench bench;
    addElements(bench.spread(), {"far"});
    place(bench.spread(), "far",
          Placement{.x = std::numeric_limits<double>::quiet_NaN(), .y = 1e300, .width = -4});
    bench.board();
    ASSERT_EQ(bench.engine.requests.size(), 1U);
    const Placement& placement = bench.engine.requests[0].placement;
    EXPECT_EQ(placement.x, 0);
    EXPECT_EQ(placement.y, 10'000);
    EXPECT_EQ(placement.width, 0);
}

// The slide is the whole part of x, held to the range of members: 0.999 gives index 0 and slide a,
// 1.0 gives index 1 and slide b, while 7 and 1e300 end at c and negative values at a. The huge
// value also guards against converting to an integer before limiting the range.
TEST(SpreadBoard, ElementFindingsGoToTheSlideUnderTheElement) {
    struct Case {
        double x;
        const char* slide;
    };
    const Case cases[] = {
        {0.999, "a"}, {1.0, "b"}, {2.5, "c"}, {7, "c"}, {-0.5, "a"}, {-3, "a"}, {1e300, "c"},
    };
    SpreadBench bench;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string id = "e" + std::to_string(i);
        addElements(bench.spread(), {id});
        place(bench.spread(), id, Placement{.x = cases[i].x, .y = 0.5, .width = 0.3});
    }
    // No element is returned, so the finding has to be attributed from the placement alone.
    // Findings arrive in element order, which lets the loop below match probes[i] with cases[i].
    bench.engine.answer = [](const FreeElementRequest& request, const IssueSink& issue) {
        issue(Issue::Severity::warning, "probe", request.element.id);
        return std::optional<ElementLayout>();
    };
    const ComposedSlide board = bench.board();
    const auto probes = issuesWith(board.issues, "probe");
    ASSERT_EQ(probes.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(probes[i]->slide, cases[i].slide) << "x = " << cases[i].x;
        EXPECT_EQ(probes[i]->target, phone.id);
        EXPECT_EQ(probes[i]->locale, "en-US");
        EXPECT_FALSE(probes[i]->element);
    }
}

// Unlike the findings raised while an element is placed, a missing font is not assigned by
// position: "right" sits at x = 2.5, over slide c, and is still reported on a.
TEST(SpreadBoard, FontFindingsOfSpreadElementsGoToTheFirstSlide) {
    SpreadBench bench;
    addElements(bench.spread(), {"left", "right"});
    place(bench.spread(), "right", Placement{.x = 2.5, .y = 0.5, .width = 0.5});
    // textElement is given a sink that drops its findings, so the font findings expected below
    // must come from the board's own check of the finished elements.
    bench.engine.answer = [&](const FreeElementRequest& request, const IssueSink&) {
        TextSpec spec{.text = "Hi", .size = 40};
        spec.family = request.element.id == "left" ? "Nowhere Sans" : "Elsewhere Serif";
        return std::optional(SlideLayoutSteps::textElement(
            bench.typesetter, request.element.id, "Note", request.owner, spec, request.placement,
            request.defaultZ, 1, false, request.canvasWidth, request.canvasHeight,
            testing::ignoredFindings));
    };
    const ComposedSlide board = bench.board();
    const auto fonts = issuesWith(board.issues, "font.missing");
    ASSERT_EQ(fonts.size(), 2U);
    EXPECT_EQ(fonts[0]->slide, "a");
    EXPECT_EQ(fonts[1]->slide, "a");
    EXPECT_NE(fonts[1]->message.find("Elsewhere Serif"), std::string::npos);
}

TEST(SpreadBoard, RealSpreadElementsAreCentredOnTheBoardAndCheckedThere) {
    // No answer is set, so the engine's own freeElement runs for these elements.
    SpreadBench bench;
    Spread& spread = bench.spread();
    spread.elements = {
        SlideElement{
            .id = "title", .kind = SlideElement::Kind::text, .text = LocalizedText("Across")},
        SlideElement{.id = "photo", .kind = SlideElement::Kind::image, .image = "missing.png"},
        SlideElement{
            .id = "band", .kind = SlideElement::Kind::shape, .shape = ShapeKind::rectangle},
        SlideElement{
            .id = "seam", .kind = SlideElement::Kind::text, .text = LocalizedText("On the seam")},
    };
    place(spread, "photo", Placement{.x = 2.5, .y = 0.5, .width = 0.3});
    // Centred on the first seam, this text has equal halves on a and b; the finding is expected on
    // b, the slide to the right.
    place(spread, "seam", Placement{.x = 1, .y = 0.8, .width = 0.6});
    const ComposedSlide board = bench.board();

    const ElementLayout* title = board.element("spread:pano/title");
    ASSERT_NE(title, nullptr);
    EXPECT_DOUBLE_EQ(title->frame.midX(), 1.5 * W);
    EXPECT_DOUBLE_EQ(title->frame.width(), 0.6 * W);
    EXPECT_EQ(title->z, -1);
    EXPECT_FALSE(title->isManual);
    EXPECT_EQ(title->placement, defaultSpreadPlacement(3));
    // The missing picture yields a finding but no element. The band after it still has z -0.998,
    // so z depends on the place in the list and not on how many elements were laid out.
    EXPECT_FALSE(board.element("spread:pano/photo"));
    const ElementLayout* band = board.element("spread:pano/band");
    ASSERT_NE(band, nullptr);
    EXPECT_DOUBLE_EQ(band->z, -0.998);
    EXPECT_DOUBLE_EQ(band->frame.midX(), 1.5 * W);
    EXPECT_EQ(board.elements.front().uid(), "spread:pano/title");

    std::vector<std::string> findings;
    for (const Issue& issue : board.issues) {
        findings.push_back(issue.code + "@" + issue.slide.value_or(""));
    }
    EXPECT_EQ(findings, (std::vector<std::string>{"image.missing@c", "text.seam@b"}));
}

// Seams and edges.

TEST(SpreadBoard, TextsCrossingASeamByMoreThanTwoPixelsAreCut) {
    // A seam cuts a text when its ink reaches more than 2 px past the seam on both sides, and the
    // finding goes to the slide holding the larger part. An "x" at size 14 is 7 px wide: starting
    // at W - 3 it leaves 3 px on a and 4 on b, so b is named; starting at W - 4 it is the other
    // way round.
    struct Case {
        const char* name;
        double inkLeft;
        std::string text;  // every character 0.5 em wide
        double size;
        std::vector<std::string> slides;  // of the seam findings
    };
    // The text over both seams is 27 * 50 = 1350 px wide and runs from W - 10 to W + 1340. It
    // passes the second seam by more than 2 px only while W is below 1338, so a wider target would
    // need a longer text.
    const Case cases[] = {
        {"1 px over on the left", W - 1, "xxx", 34, {}},
        {"1 px over on the right", W - 50, "xxx", 34, {}},
        {"3 px over on the left, 4 on the right", W - 3, "x", 14, {"b"}},
        {"4 px over on the left, 3 on the right", W - 4, "x", 14, {"a"}},
        {"exactly 2 px over on each side", W - 2, "xx", 4, {}},
        {"over the second seam", 2 * W - 30, "xx", 40, {"b"}},
        {"over both seams", W - 10, std::string(27, 'x'), 100, {"b", "b"}},
        {"inside one slide", W + 10, "xxx", 34, {}},
    };
    for (const Case& c : cases) {
        SpreadBench bench;
        addElements(bench.spread(), {"banner"});
        bench.engine.answer = [&](const FreeElementRequest& request, const IssueSink&) {
            return std::optional(textWithInkAt(bench.engine, request, c.text, c.size, c.inkLeft));
        };
        const ComposedSlide board = bench.board();
        std::vector<std::string> slides;
        for (const Issue* issue : issuesWith(board.issues, "text.seam")) {
            slides.push_back(issue->slide.value_or(""));
            EXPECT_FALSE(issue->element);
        }
        EXPECT_EQ(slides, c.slides) << c.name;
        EXPECT_EQ(countOf(board.issues, "text.offcanvas"), 0) << c.name;
    }

    // The longest case again, this time for the wording: the message counts slides from 1, and
    // findings come in seam order from left to right.
    SpreadBench bench;
    addElements(bench.spread(), {"banner"});
    bench.engine.answer = [&](const FreeElementRequest& request, const IssueSink&) {
        return std::optional(
            textWithInkAt(bench.engine, request, std::string(27, 'x'), 100, W - 10));
    };
    const ComposedSlide board = bench.board();
    const auto seams = issuesWith(board.issues, "text.seam");
    ASSERT_EQ(seams.size(), 2U);
    EXPECT_EQ(seams[0]->message, "Banner crosses the seam between slides 1 and 2 and will be cut.");
    EXPECT_EQ(seams[1]->message, "Banner crosses the seam between slides 2 and 3 and will be cut.");
    EXPECT_EQ(seams[0]->severity, Issue::Severity::warning);
}

TEST(SpreadBoard, TextsReachingPastTheBoardByMoreThanTwoPixels) {
    struct Case {
        double inkLeft;     // of a text 6 px wide
        const char* slide;  // of the finding; none when absent
    };
    // With ink 6 px wide, a start at -2 reaches exactly 2 px past the left edge and is allowed,
    // while -3 is not. On the right, a start at 3 * W - 4 ends 2 px past the board and 3 * W - 3
    // ends 3 px past it. The finding goes to the outermost slide on that side.
    const Case cases[] = {
        {-2, nullptr},
        {-3, "a"},
        {3 * W - 4, nullptr},
        {3 * W - 3, "c"},
    };
    for (const Case& c : cases) {
        SpreadBench bench;
        addElements(bench.spread(), {"banner"});
        bench.engine.answer = [&](const FreeElementRequest& request, const IssueSink&) {
            return std::optional(textWithInkAt(bench.engine, request, "x", 12, c.inkLeft));
        };
        const ComposedSlide board = bench.board();
        const auto edges = issuesWith(board.issues, "text.offcanvas");
        if (c.slide == nullptr) {
            EXPECT_TRUE(edges.empty()) << c.inkLeft;
            continue;
        }
        ASSERT_EQ(edges.size(), 1U) << c.inkLeft;
        EXPECT_EQ(*edges[0],
                  Issue(Issue::Severity::warning, "text.offcanvas",
                        "Banner runs past the edge of the spread.", c.slide, phone.id, "en-US"));
    }
}

// "out" comes first in the list and yet its finding comes last, so the order is by kind of check
// and not by element. Here "out" runs from -30 to 10 and "across" reaches 20 px to each side of
// the second seam.
TEST(SpreadBoard, EverySeamFindingComesBeforeAnyEdgeFinding) {
    SpreadBench bench;
    addElements(bench.spread(), {"out", "across"});
    bench.engine.answer = [&](const FreeElementRequest& request, const IssueSink&) {
        const bool out = request.element.id == "out";
        return std::optional(
            textWithInkAt(bench.engine, request, "xx", 40, out ? -30 : 2 * W - 20));
    };
    EXPECT_EQ(codesOf(bench.board().issues),
              (std::vector<std::string>{"text.seam", "text.offcanvas"}));
}

TEST(SpreadBoard, ATurnedTextIsCheckedByItsTurnedInk) {
    SpreadBench bench;
    addElements(bench.spread(), {"banner"});
    // The answer captures this by reference, so changing it between the two board() calls turns
    // the same text without setting up a new bench.
    std::optional<double> rotation;
    bench.engine.answer = [&](const FreeElementRequest& request, const IssueSink&) {
        // 90 px of ink, two thirds of it left of the first seam; the line
        // is 20 px high.
        ElementLayout element = textWithInkAt(bench.engine, request, "xxxxxxxxx", 20, W - 60);
        element.rotation = rotation.value_or(0);
        return std::optional(element);
    };
    EXPECT_EQ(codesOf(bench.board().issues), std::vector<std::string>{"text.seam"});
    // The unturned ink runs from W - 60 to W + 30, with its centre at W - 15. Turned by 90 degrees
    // about that centre, it is as wide as the line is high, 20 px, and runs from W - 25 to W - 5,
    // clear of the seam.
    rotation = 90;
    EXPECT_TRUE(bench.board().issues.empty());
}

TEST(SpreadBoard, DecorativeTextsAndOtherKindsAreNeverCut) {
    SpreadBench bench;
    addElements(bench.spread(), {"flourish", "stripe"});
    // The ink is 40 * 50 = 2000 px wide and starts at -50, so as an ordinary text it would be
    // reported at the left edge and at the first seam. One element is exempt for being decorative,
    // the other for being a shape; kind and content change together so that they agree.
    bench.engine.answer = [&](const FreeElementRequest& request, const IssueSink&) {
        ElementLayout element =
            textWithInkAt(bench.engine, request, std::string(40, 'x'), 100, -50);
        if (request.element.id == "flourish") {
            element.decorative = true;
        } else {
            element.kind = ElementLayout::Kind::shape;
            element.content = ShapeSpec{};
        }
        return std::optional(element);
    };
    EXPECT_TRUE(bench.board().issues.empty());
}

TEST(SpreadBoard, MemberTextsAreCheckedOnTheBoardNotTheirSlide) {
    SpreadBench bench;
    // Slide b's headline hangs over its left edge: on the board that is the
    // seam with a, not the edge.
    bench.project.slides[1].overrides[phone.id].placements = std::map<std::string, Placement>{
        {"headline", Placement{.x = 0.02, .y = 0.5, .width = 0.5}}};
    const ComposedSlide board = bench.board();
    // The finding names b, which holds the larger part of the headline, although the seam is
    // described by both its slides. The absence of an edge finding shows that the slide's own edge
    // check does not run for members.
    const auto seams = issuesWith(board.issues, "text.seam");
    ASSERT_EQ(seams.size(), 1U);
    EXPECT_EQ(seams[0]->slide, "b");
    EXPECT_EQ(seams[0]->message,
              "Headline crosses the seam between slides 1 and 2 and will be cut.");
    EXPECT_EQ(countOf(board.issues, "text.offcanvas"), 0);
}

// The entry.

TEST(SpreadEntry, AMemberOfAValidSpreadIsLaidOutOnTheBoard) {
    SpreadBench bench;
    // Pushing b's headline over the seam gives a finding that belongs to the board, so the codes
    // compared below also prove which way the entry went.
    bench.project.slides[1].overrides[phone.id].placements = std::map<std::string, Placement>{
        {"headline", Placement{.x = 0.02, .y = 0.5, .width = 0.5}}};
    // A later slide with a member's id is not the member.
    bench.project.slides.push_back(headlineSlide("Impostor", "c"));
    const ComposedSlide composed = bench.layout("b");
    EXPECT_EQ(composed, bench.board("b"));
    EXPECT_EQ(composed.slideIDs, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(composed.spreadID, "pano");
    EXPECT_EQ(composed.focusIndex(), 1);
    EXPECT_EQ(codesOf(composed.issues), std::vector<std::string>{"text.seam"});
    // The text tells the two slides with id c apart: "Third" belongs to the earlier one, so the
    // first slide with an id is the member.
    const auto* third = std::get_if<TextSpec>(&composed.element("headline", "c")->content);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->text, "Third");
}

// Each case breaks one condition for using the board: a target that is a slide canvas, members
// that all exist, and more than one member. Slide b is listed in all three, so being left out of
// the spread is never the reason.
TEST(SpreadEntry, CreativesAndBrokenSpreadsAreLaidOutAlone) {
    const std::vector<std::string> missing{"a", "b", "gone"};
    const std::vector<std::string> single{"b"};
    const std::vector<std::string> valid{"a", "b", "c"};
    const struct {
        const char* name;
        const std::vector<std::string>& members;
        const StoreTarget& target;
    } cases[] = {
        {"a creative canvas", valid, StoreTarget::appStoreHeader()},
        {"a member missing", missing, phone},
        {"a single member", single, phone},
    };
    for (const auto& c : cases) {
        SpreadBench bench;
        bench.spread().slides = c.members;
        // The spread is given a background so that spanningBackground would be set if the board
        // were used by mistake. The slice must show the theme's background instead.
        bench.spread().background = Fill{Fill::Solid{{0, 0, 0, 1}}};
        const ComposedSlide composed = bench.layout("b", c.target);
        EXPECT_EQ(composed.slideIDs, std::vector<std::string>{"b"}) << c.name;
        EXPECT_FALSE(composed.spreadID) << c.name;
        EXPECT_FALSE(composed.spanningBackground) << c.name;
        EXPECT_EQ(composed.sliceBackgrounds, std::vector<Fill>{Theme::kelto().background})
            << c.name;
    }
}

}  // namespace
}  // namespace kelto
