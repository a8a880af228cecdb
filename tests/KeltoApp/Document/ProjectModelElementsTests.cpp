/*
 * Checks edits to the free elements of slides, creatives and spreads, made through the layout of
 * an element as it stands on the board. The model looks up the owner and then the element behind
 * the layout, applies the edit to the project and records it as an undo step with the edit's own
 * label. Edits that follow closely on the same element can join one step, and an edit that finds
 * no element or alters nothing must leave neither a step nor a pending save.
 */
#include <gtest/gtest.h>

#include "KeltoKit/Platform/Files/AtomicFile.hpp"

#include "EditingFixture.hpp"

namespace kelto::testing {
namespace {

using app::ElementEdits::opacity;

// The ids collide on purpose: two elements of "intro" are called "twin", the free element of
// "notes" has the name of a built-in text, and "badge" occurs on a slide and on both creatives. A
// lookup that goes by the element's id alone would change the wrong one.
Project elementProject() {
    Project project = projectWithSlides({"intro", "notes"});
    project.slides[0].elements = {SlideElement{.id = "badge"}, SlideElement{.id = "twin"},
                                  SlideElement{.id = "twin"}};
    project.slides[1].elements = {SlideElement{.id = "headline"}};
    project.spreads = {Spread{
        .id = "s1", .slides = {"intro", "notes"}, .elements = {SlideElement{.id = "banner"}}}};
    // A creative that shares its id with a slide is never reached by it.
    project.creatives = {
        Creative{.canvas = "ios.header",
                 .slide = Slide{.id = "intro", .elements = {SlideElement{.id = "badge"}}}},
        Creative{.canvas = "ios.header",
                 .slide = Slide{.id = "hero", .elements = {SlideElement{.id = "badge"}}}}};
    return project;
}

class ProjectModelElements : public EditingFixture {
protected:
    ProjectModelElements() : EditingFixture(elementProject()) {}

    std::optional<double> opacityOf(const std::vector<SlideElement>& elements,
                                    std::size_t index) const {
        return elements.at(index).opacity;
    }
};

TEST_F(ProjectModelElements, TheFirstFreeElementBehindTheLayoutChanges) {
    struct Case {
        std::string name;
        ElementLayout layout;
        std::function<std::optional<double>(const Project&)> changed;
    };
    const std::vector<Case> cases = {
        {"a slide's element", laidOut(ElementOwner::slide("intro"), "badge"),
         [](const Project& p) { return p.slides[0].elements[0].opacity; }},
        {"the first of two with one id", laidOut(ElementOwner::slide("intro"), "twin"),
         [](const Project& p) { return p.slides[0].elements[1].opacity; }},
        {"a free element called headline", laidOut(ElementOwner::slide("notes"), "headline"),
         [](const Project& p) { return p.slides[1].elements[0].opacity; }},
        {"a creative's element", laidOut(ElementOwner::slide("hero"), "badge"),
         [](const Project& p) { return p.creatives[1].slide.elements[0].opacity; }},
        {"a spread's element", laidOut(ElementOwner::spread("s1"), "banner"),
         [](const Project& p) { return p.spreads[0].elements[0].opacity; }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A fresh project and undo history for each case, so that the label and the count of one
        // belong to this edit alone.
        start(elementProject());
        model->updateElement(testCase.layout, opacity(0.5));
        EXPECT_EQ(testCase.changed(model->project()), 0.5);
        EXPECT_EQ(undo.undoLabel(), "Change Opacity");
        EXPECT_EQ(undo.undoCount(), 1U);
    }
    // Of the twins only the first changed; the creative sharing the slide's
    // id was not reached.
    EXPECT_EQ(model->project().creatives[0].slide.elements[0].opacity, std::nullopt);
}

TEST_F(ProjectModelElements, WhatHasNoFreeElementChangesNothing) {
    // Each layout fails at a different point: "intro" has a built-in headline but no free element
    // of that name, a device layout is not a free element, two owners do not exist, and the spread
    // exists but holds no "badge".
    const std::vector<ElementLayout> layouts = {
        laidOut(ElementOwner::slide("intro"), "headline"),
        laidOut(ElementOwner::slide("intro"), "device", ElementLayout::Kind::device),
        laidOut(ElementOwner::slide("gone"), "badge"),
        laidOut(ElementOwner::spread("gone"), "banner"),
        laidOut(ElementOwner::spread("s1"), "badge"),
    };
    for (const ElementLayout& layout : layouts) {
        SCOPED_TRACE(layout.uid());
        model->updateElement(layout, opacity(0.5));
    }
    const ElementLayout badge = laidOut(ElementOwner::slide("intro"), "badge");
    // The badge exists but has no device slot, so the edit has nothing to work on and must not
    // create a slot.
    model->updateElement(badge, app::ElementEdits::device("Change Finish", [](DeviceSlot& slot) {
                             slot.finish = "black";
                         }));
    // An opacity that was never set counts as 1. Writing 1 is therefore no change, and takes no
    // undo step and no save.
    model->updateElement(badge, opacity(1));  // the value it has
    EXPECT_EQ(undo.undoCount(), 0U);
    EXPECT_FALSE(model->hasPendingSave());
}

TEST_F(ProjectModelElements, ASliderDragIsOneStepPerElement) {
    const ElementLayout badge = laidOut(ElementOwner::slide("intro"), "badge");
    const ElementLayout twin = laidOut(ElementOwner::slide("intro"), "twin");
    // The values come 0.3 seconds apart, as from a slider in motion, and join one step. The same
    // kind of edit on "twin" opens a second step, because steps are joined per element.
    for (double value : {0.9, 0.8, 0.7}) {
        model->updateElement(badge, opacity(value));
        runtime.advance(0.3);
    }
    EXPECT_EQ(undo.undoCount(), 1U);
    model->updateElement(twin, opacity(0.7));
    EXPECT_EQ(undo.undoCount(), 2U);
    undo.undo();
    undo.undo();
    // Two undos bring the opacity back to unset and not to 0.8 or 0.9, which shows that the step
    // holds the state from before the whole drag.
    EXPECT_EQ(model->project().slides[0].elements[0].opacity, std::nullopt);
}

TEST_F(ProjectModelElements, RemovingAStickerIsAStepOfItsOwn) {
    const ElementLayout badge = laidOut(ElementOwner::slide("intro"), "badge");
    // Going from one color to another joins the step before it. Passing no color removes the
    // sticker, and that must stay apart even without a pause, so that undoing it brings the
    // sticker back.
    model->updateElement(badge, app::ElementEdits::sticker(RGBColor(1, 0, 0, 1)));
    model->updateElement(badge, app::ElementEdits::sticker(RGBColor(0, 0, 1, 1)));
    EXPECT_EQ(undo.undoCount(), 1U);
    model->updateElement(badge, app::ElementEdits::sticker(std::nullopt));
    EXPECT_EQ(undo.undoCount(), 2U);
    EXPECT_EQ(undo.undoLabel(), "Remove Sticker");
}

TEST_F(ProjectModelElements, TypingIntoAFreeTextIsOneEditTextStep) {
    const ElementLayout banner = laidOut(ElementOwner::spread("s1"), "banner");
    // The typed text is stored under the model's current locale alone; the map checked at the end
    // has no entry for another language.
    model->setLocale("de-DE");
    model->setText(banner, "H");
    runtime.advance(0.2);
    model->setText(banner, "Hallo");
    EXPECT_EQ(undo.undoCount(), 1U);
    EXPECT_EQ(undo.undoLabel(), "Edit Text");
    EXPECT_EQ(model->text(banner), "Hallo");
    EXPECT_EQ(model->project().spreads[0].elements[0].text->values,
              (std::map<std::string, std::string>{{"de-DE", "Hallo"}}));
}

TEST_F(ProjectModelElements, ReplacingAnImageCopiesItIntoAssets) {
    const std::filesystem::path picked = package.root().parent_path() / "photo.png";
    // The picked file lies next to the package, so it has to be copied in. Its bytes are not an
    // image, and replacing goes by the file without decoding it.
    AtomicFile::write(picked, "not checked here");
    const ElementLayout badge = laidOut(ElementOwner::slide("intro"), "badge");

    // A cancelled dialog counts as a request but changes nothing, hence two requests and a single
    // step at the end.
    ui.choose(std::nullopt);
    model->replaceImage(badge);
    EXPECT_EQ(undo.undoCount(), 0U);

    ui.choose(picked);
    model->replaceImage(badge);
    // The project stores the path relative to the package, not the place the file was picked from.
    EXPECT_EQ(model->project().slides[0].elements[0].image, "assets/photo.png");
    EXPECT_EQ(undo.undoLabel(), "Replace Image");
    EXPECT_TRUE(std::filesystem::exists(package.root() / "assets" / "photo.png"));
    ASSERT_EQ(ui.fileRequests().size(), 2U);
    EXPECT_EQ(ui.fileRequests().back().title,
              "Choose an image. It's copied into the project's assets folder.");
}

}  // namespace
}  // namespace kelto::testing
