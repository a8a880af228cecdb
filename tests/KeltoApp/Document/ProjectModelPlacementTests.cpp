/*
 * Checks how a ProjectModel stores, scales, rotates, deletes and restacks the elements placed on
 * slides, creatives and spreads. A test starts the model on a small project, hands it an owner and
 * element id or a laid-out element, then reads the stored overrides and the undo history. Deleting
 * and restacking also depend on the layout recorded for the current selection, so those tests
 * start the model with a selection and record its layout before they call it. Case tables that
 * restart the model keep one case's stored values out of the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EditingFixture.hpp"

namespace kelto::testing {
namespace {

// One slide, one creative and one spread have free elements, and the id title appears on both the
// slide and the creative, so an element is identified only together with its owner. The iphone
// target is listed first and is the one in use until a test sets another.
Project placementProject() {
    Project project = projectWithSlides({"intro", "notes"});
    project.targets = {iphone, ipad};
    project.slides[0].elements = {SlideElement{.id = "title"}, SlideElement{.id = "logo"}};
    project.spreads = {Spread{
        .id = "s1", .slides = {"intro", "notes"}, .elements = {SlideElement{.id = "banner"}}}};
    project.creatives = {
        Creative{.canvas = "ios.header",
                 .slide = Slide{.id = "hero", .elements = {SlideElement{.id = "title"}}}}};
    return project;
}

class ProjectModelPlacement : public EditingFixture {
protected:
    ProjectModelPlacement() : EditingFixture(placementProject()) {}

    // Covers both kinds of owner: spreads have their own lookup, while slides and creatives are
    // both found as boards. The result is dereferenced unchecked, so the owner must exist in the
    // project.
    std::map<std::string, SlideOverride> overridesOf(const ElementOwner& owner) const {
        if (owner.kind == ElementOwner::Kind::spread) {
            return model->project().spread(owner.id)->overrides;
        }
        return model->project().board(owner.id)->overrides;
    }
};

const Placement spot{.x = 0.5, .y = 0.4, .width = 0.3};

TEST_F(ProjectModelPlacement, PlacementsGoUnderTheTargetOfTheirOwner) {
    struct Case {
        std::string name;
        ElementOwner owner;
        std::string element;
        std::string storedUnder;
    };
    // Moves away from the target the model starts with, so a placement stored under a fixed or
    // first target would be caught. The creative ignores this setting and uses its own canvas,
    // ios.header, as the key.
    model->setTargetID(ipad);
    const std::vector<Case> cases = {
        {"a slide's element", ElementOwner::slide("intro"), "title", ipad},
        {"a creative's element, whatever the target", ElementOwner::slide("hero"), "title",
         "ios.header"},
        {"a spread's element", ElementOwner::spread("s1"), "banner", ipad},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        model->setPlacement(testCase.owner, testCase.element, spot, "Move Title");
        const std::map<std::string, SlideOverride> overrides = overridesOf(testCase.owner);
        // The cases share one project, but each has a different owner, so every owner ends with
        // exactly one override.
        ASSERT_EQ(overrides.size(), 1U);
        EXPECT_EQ(overrides.begin()->first, testCase.storedUnder);
        EXPECT_EQ(overrides.begin()->second.placements->at(testCase.element), spot);
        EXPECT_EQ(undo.undoLabel(), "Move Title");
    }
}

TEST_F(ProjectModelPlacement, ClearingTheLastPlacementRemovesOnlyAnEmptyOverride) {
    struct Case {
        std::string name;
        SlideOverride stored;
        std::map<std::string, SlideOverride> left;
    };
    // The two stored overrides differ only in the device width. Clearing title empties the
    // placements of both: the first then holds nothing and is dropped whole, while the second
    // stays with its width of 0.8 and no placements at all.
    const SlideOverride placed{.placements = std::map<std::string, Placement>{{"title", spot}}};
    SlideOverride sized = placed;
    sized.deviceWidth = 0.8;
    const std::vector<Case> cases = {
        {"nothing else in it", placed, {}},
        {"a device width beside it", sized, {{iphone, SlideOverride{.deviceWidth = 0.8}}}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Project project = placementProject();
        project.slides[0].overrides = {{iphone, testCase.stored}};
        start(project);
        model->setPlacement(ElementOwner::slide("intro"), "title", std::nullopt, "Reset");
        EXPECT_EQ(model->project().slide("intro")->overrides, testCase.left);
    }

    // Three calls that must add no step: the placement is already cleared, and the slide and the
    // spread do not exist. The remaining count of 1 belongs to the last case of the loop.
    model->setPlacement(ElementOwner::slide("intro"), "title", std::nullopt, "Reset");
    model->setPlacement(ElementOwner::slide("gone"), "title", spot, "Move");
    model->setPlacement(ElementOwner::spread("gone"), "title", spot, "Move");
    EXPECT_EQ(undo.undoCount(), 1U);
}

TEST_F(ProjectModelPlacement, TheCurrentPlacementIsOnlyTheOneStoredForThisTarget) {
    Project project = placementProject();
    // Stored for ipad only. While iphone is the target, the model must answer with the placement
    // carried by the layout, and must not borrow the one from the other target.
    project.slides[0].overrides = {
        {ipad, SlideOverride{.placements = std::map<std::string, Placement>{{"title", spot}}}}};
    start(project);
    ElementLayout title = laidOut(ElementOwner::slide("intro"), "title");
    // Deliberately different from spot, so the two checks can tell the layout's value from the
    // stored one. Once ipad is the target, the stored value wins.
    title.placement = Placement{.x = 0.1, .y = 0.2, .width = 0.9};
    EXPECT_EQ(model->currentPlacement(title), title.placement);
    model->setTargetID(ipad);
    EXPECT_EQ(model->currentPlacement(title), spot);
}

TEST_F(ProjectModelPlacement, ScalingKeepsTheCentreAndScalesATextsFont) {
    struct Case {
        std::string name;
        ElementLayout::Kind kind;
        Placement from;
        double factor;
        Placement to;
    };
    const Placement wide{.x = 0.5, .y = 0.5, .width = 0.4};
    Placement tall = wide;
    tall.height = 0.2;
    // Used with an image, whose font scale must stay 2 while its height goes from 0.2 to 0.3.
    tall.fontScale = 2;
    const std::vector<Case> cases = {
        {"a text", ElementLayout::Kind::text, wide, 1.5,
         Placement{.x = 0.5, .y = 0.5, .width = 0.6, .fontScale = 1.5}},
        {"an image", ElementLayout::Kind::image, wide, 1.5,
         Placement{.x = 0.5, .y = 0.5, .width = 0.6}},
        {"four decimals", ElementLayout::Kind::image,
         Placement{.x = 0.5, .y = 0.5, .width = 0.33333}, 1.1,
         Placement{.x = 0.5, .y = 0.5, .width = 0.3667}},
        {"a height and an image's own font scale", ElementLayout::Kind::image, tall, 1.5,
         Placement{.x = 0.5, .y = 0.5, .width = 0.6, .height = 0.3, .fontScale = 2}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A fresh project has no stored placement for title, so the scaling works from the
        // placement set on the layout below and not from the previous case's result.
        start(placementProject());
        ElementLayout title =
            laidOut(ElementOwner::slide("intro"), "title", testCase.kind, "Title");
        title.placement = testCase.from;
        model->scale(title, testCase.factor, "size");
        EXPECT_EQ(model->project().slide("intro")->placement("title", iphone), testCase.to);
        EXPECT_EQ(undo.undoLabel(), "Resize Title");
    }
}

// Angles are rounded to one decimal, so 12.34 becomes 12.3 and -7.55 becomes -7.6. Anything closer
// to zero than half a degree is stored as no rotation, while 0.5 itself is kept. Full turns are
// not folded: -190 stays -190 and does not become 170.
TEST_F(ProjectModelPlacement, RotationIsKeptToATenthOfADegreeUnwrapped) {
    struct Case {
        double degrees;
        std::optional<double> stored;
    };
    const std::vector<Case> cases = {
        {0.4, std::nullopt}, {-0.49, std::nullopt}, {12.34, 12.3},
        {-190, -190},        {-7.55, -7.6},         {0.5, 0.5},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.degrees);
        start(placementProject());
        const ElementLayout logo =
            laidOut(ElementOwner::slide("intro"), "logo", ElementLayout::Kind::image, "Logo");
        model->rotate(logo, testCase.degrees);
        // The placement is dereferenced even where no rotation is expected, so a rotation that
        // snaps to zero still stores a placement and still counts as an undo step.
        EXPECT_EQ(model->project().slide("intro")->placement("logo", iphone)->rotation,
                  testCase.stored);
        EXPECT_EQ(undo.undoLabel(), "Rotate Logo");
    }
}

TEST_F(ProjectModelPlacement, ADragOfOneElementIsOneStepAndAnotherElementStartsANewOne) {
    const ElementOwner intro = ElementOwner::slide("intro");
    // The moves share the key move and come 0.4 apart, which is close enough to merge them into
    // one step.
    for (double x : {0.1, 0.2, 0.3}) {
        model->setPlacement(intro, "title", Placement{.x = x, .y = 0.5, .width = 0.3}, "Move",
                            "move");
        runtime.advance(0.4);
    }
    EXPECT_EQ(undo.undoCount(), 1U);
    // The key alone does not join steps: the same key on another element, or on another owner,
    // starts a new one.
    model->setPlacement(intro, "logo", spot, "Move", "move");
    EXPECT_EQ(undo.undoCount(), 2U);
    model->setPlacement(ElementOwner::spread("s1"), "banner", spot, "Move", "move");
    EXPECT_EQ(undo.undoCount(), 3U);
    const Placement nudged{.x = 0.6, .y = 0.4, .width = 0.3};
    // Without a key the two nudges stay separate although they follow each other at once, which
    // takes the count from 3 to 5. Undoing one therefore goes back to the first nudge and not to
    // the position before both.
    model->setPlacement(intro, "logo", nudged, "Nudge");
    model->setPlacement(intro, "logo", spot, "Nudge");
    EXPECT_EQ(undo.undoCount(), 5U);
    undo.undo();
    EXPECT_EQ(model->project().slide("intro")->placement("logo", iphone), nudged);
}

// Infinity is refused as well as NaN, and a NaN in a placement passed in directly is refused just
// like one used as a factor or an angle. A refused call leaves no override and no undo step.
TEST_F(ProjectModelPlacement, ANumberThatIsNoNumberNeverReachesTheProject) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ElementLayout title = laidOut(ElementOwner::slide("intro"), "title");
    model->scale(title, nan);
    model->scale(title, std::numeric_limits<double>::infinity());
    model->rotate(title, nan);
    model->setPlacement(ElementOwner::slide("intro"), "title",
                        Placement{.x = nan, .y = 0.5, .width = 0.3}, "Move");
    EXPECT_EQ(undo.undoCount(), 0U);
    EXPECT_TRUE(model->project().slide("intro")->overrides.empty());
}

TEST_F(ProjectModelPlacement, FreeElementsAreFoundOnTheirOwnerAndBuiltInFieldsAreNot) {
    struct Case {
        std::string name;
        ElementLayout layout;
        std::optional<std::string> found;
    };
    // The lookup goes by owner and id together. The headline and the device are fields of the
    // slide and not entries in its elements, so they are not found. The banner is not found
    // through intro, even though the spread s1 covers that slide.
    const std::vector<Case> cases = {
        {"a slide's element", laidOut(ElementOwner::slide("intro"), "logo"), "logo"},
        {"a creative's element", laidOut(ElementOwner::slide("hero"), "title"), "title"},
        {"a spread's element", laidOut(ElementOwner::spread("s1"), "banner"), "banner"},
        {"the headline", laidOut(ElementOwner::slide("intro"), "headline"), std::nullopt},
        {"the device", laidOut(ElementOwner::slide("intro"), "device"), std::nullopt},
        {"a spread element asked of the slide", laidOut(ElementOwner::slide("intro"), "banner"),
         std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::optional<SlideElement> element = model->freeElement(testCase.layout);
        EXPECT_EQ(element ? std::optional(element->id) : std::nullopt, testCase.found);
    }
}

TEST_F(ProjectModelPlacement, DeletingRemovesFreeElementsEverywhereAndHidesBuiltInFields) {
    Project project = placementProject();
    project.slides[0].eyebrow = "New";
    project.slides[0].subhead = "More";
    project.slides[0].device = DeviceSlot{.screenshot = "captures/{locale}/home.png"};
    // A second element with the same id as one already on the slide, which makes three in all.
    // Deleting by id must leave only title.
    project.slides[0].elements.push_back(SlideElement{.id = "logo"});
    // Each override holds nothing but the logo's placement. Even so, deleting the element keeps
    // the override with an empty map, unlike clearing the last placement through setPlacement,
    // which removes the override.
    const auto placedLogo = [] {
        return SlideOverride{.placements = std::map<std::string, Placement>{{"logo", spot}}};
    };
    project.slides[0].overrides = {{iphone, placedLogo()}, {ipad, placedLogo()}};
    project.spreads[0].overrides = {
        {iphone, SlideOverride{.placements = std::map<std::string, Placement>{{"banner", spot}}}}};
    // The banner belongs to the spread but is recorded as part of intro's layout, and that is what
    // lets it be deleted while intro is selected.
    const std::vector<ElementLayout> laidOutIntro = {
        laidOut(ElementOwner::slide("intro"), "headline", ElementLayout::Kind::text, "Headline"),
        laidOut(ElementOwner::slide("intro"), "eyebrow", ElementLayout::Kind::text, "Eyebrow"),
        laidOut(ElementOwner::slide("intro"), "subhead", ElementLayout::Kind::text, "Subhead"),
        laidOut(ElementOwner::slide("intro"), "device", ElementLayout::Kind::device, "Device"),
        laidOut(ElementOwner::slide("intro"), "logo", ElementLayout::Kind::image, "Logo"),
        laidOut(ElementOwner::spread("s1"), "banner", ElementLayout::Kind::text, "Banner"),
    };
    // A case without a label expects no change: the headline cannot be removed, so it must keep
    // its text and add no step.
    struct Case {
        std::string uid;
        std::optional<std::string> label;
        std::function<bool(const Project&)> done;
    };
    const std::vector<Case> cases = {
        {"slide:intro/headline", std::nullopt,
         [](const Project& p) { return !p.slides[0].headline.values.empty(); }},
        {"slide:intro/eyebrow", "Remove Eyebrow",
         [](const Project& p) { return !p.slides[0].eyebrow; }},
        {"slide:intro/subhead", "Remove Subhead",
         [](const Project& p) { return !p.slides[0].subhead; }},
        {"slide:intro/device", "Remove Device",
         [](const Project& p) { return !p.slides[0].device; }},
        {"slide:intro/logo", "Delete Logo",
         [](const Project& p) {
             const Slide& intro = p.slides[0];
             // Both copies go; the overrides stay, their placements emptied.
             return intro.elements.size() == 1 && intro.overrides.size() == 2 &&
                    intro.overrides.at(ipad).placements->empty();
         }},
        {"spread:s1/banner", "Delete Banner",
         [](const Project& p) {
             return p.spreads[0].elements.empty() &&
                    p.spreads[0].overrides.at(iphone).placements->empty();
         }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.uid);
        start(project, "intro");
        recordLayout("intro", laidOutIntro);
        // Selected beforehand so that the last check means something: a deletion clears the
        // selected element, while the refused headline stays selected.
        model->setSelectedElement(testCase.uid);
        model->deleteElement(testCase.uid);
        EXPECT_EQ(undo.undoLabel(), testCase.label);
        EXPECT_TRUE(testCase.done(model->project()));
        EXPECT_EQ(model->selectedElement(),
                  testCase.label ? std::nullopt : std::optional(testCase.uid));
    }

    // Nothing happens for what the selection's layout does not show.
    start(project, "notes");
    // The notes slide is selected with no layout recorded for it, and afterwards nothing is
    // selected, so the uid cannot be matched in either call even though the logo exists in the
    // project.
    model->deleteElement("slide:intro/logo");
    model->setSelection(std::nullopt);
    model->deleteElement("slide:intro/logo");
    EXPECT_EQ(undo.undoCount(), 0U);
}

TEST_F(ProjectModelPlacement, RestackingStepsPastTheNeighbourInTheDrawingOrder) {
    // The drawing order comes from z in the layout. The elements in the project have no z of their
    // own, so a value found there afterwards was written by the restacking.
    const auto layer = [](const std::string& id, double z) {
        ElementLayout layout =
            laidOut(ElementOwner::slide("intro"), id, ElementLayout::Kind::image);
        layout.z = z;
        return layout;
    };
    Project project = placementProject();
    project.slides[0].elements.push_back(SlideElement{.id = "third"});
    const std::vector<ElementLayout> layers = {layer("title", 1), layer("logo", 2),
                                               layer("third", 3)};
    struct Case {
        std::string name;
        std::size_t layer;
        bool forward;
        std::optional<double> z;
    };
    // The new z lies 0.01 beyond the neighbour: title moves past logo at 2 to 2.01, still below
    // third at 3, and third goes back to 1.99. At either end there is no neighbour to pass, so z
    // stays unset and no step is added.
    const std::vector<Case> cases = {
        {"the bottom forward", 0, true, 2.01},
        {"the top backward", 2, false, 1.99},
        {"the top forward", 2, true, std::nullopt},
        {"the bottom backward", 0, false, std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        start(project, "intro");
        recordLayout("intro", layers);
        model->restack(layers[testCase.layer], testCase.forward);
        const std::string id = layers[testCase.layer].id;
        const auto element =
            std::ranges::find(model->project().slides[0].elements, id, &SlideElement::id);
        EXPECT_EQ(element->z, testCase.z);
        EXPECT_EQ(undo.undoLabel(),
                  testCase.z ? std::optional(testCase.forward ? "Bring Forward" : "Send Backward")
                             : std::nullopt);
    }

    start(project, "notes");
    model->restack(layers[0], true);  // nothing recorded for the selection
    model->setSelection("intro");
    // The headline now has a recorded neighbour, so a missing layout is no longer the reason for
    // doing nothing: it is a built-in field and has no free element to hold a z.
    recordLayout("intro", {laidOut(ElementOwner::slide("intro"), "headline"), layers[0]});
    model->restack(laidOut(ElementOwner::slide("intro"), "headline"), true);
    EXPECT_EQ(undo.undoCount(), 0U);
}

}  // namespace
}  // namespace kelto::testing
