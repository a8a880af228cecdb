/*
 * Checks how the background part of the inspector chooses between a slide's own fill and that of
 * the spread it lies on. The tests put a variant of one sample design into the model, fetch the
 * section for a slide and drive its scope picker and fill choosers as a user would. They then
 * compare three things: the rows and tiles shown, the project in the model and the undo labels.
 * The project must be set before the section is fetched, because the scope it opens on depends on
 * what the spread holds.
 */
#include <gtest/gtest.h>

#include "InspectorFixture.hpp"
#include "KeltoApp/Inspector/BackgroundSection.hpp"
#include "KeltoApp/Inspector/Rows/FillControl.hpp"
#include "KeltoApp/Inspector/Rows/FillTile.hpp"
#include "KeltoApp/Inspector/SecondaryLabel.hpp"
#include "KeltoApp/UIKit/FormSection.hpp"
#include "KeltoApp/UIKit/SegmentedControl.hpp"

namespace kelto::app {
namespace {

using testing::EditorDesign;
using testing::editorDesignWith;

const Fill backgroundBlue{Fill::Solid{RGBColor(0.1, 0.2, 0.8, 1)}};
const Fill backgroundSand{Fill::Solid{RGBColor(0.9, 0.85, 0.7, 1)}};

// Returns a list rather than the first match, so comparing it with a one-entry vector also fails
// when a second tile is marked by mistake.
std::vector<std::string> markedBackgroundTiles(const FillControl& chooser) {
    std::vector<std::string> ids;
    for (const FillTile* tile : chooser.tiles()) {
        if (tile->isSelected()) {
            ids.push_back(tile->id());
        }
    }
    return ids;
}

// The bases are the choices offered beside a colour. A chooser can therefore have "none" as its
// sole base while its marked tile is "color".
std::vector<std::string> backgroundBaseIDs(const FillControl& chooser) {
    std::vector<std::string> ids;
    for (const FillControl::Base& base : chooser.values().bases) {
        ids.push_back(base.id);
    }
    return ids;
}

class BackgroundSectionTest : public testing::InspectorFixture {
protected:
    using InspectorFixture::InspectorFixture;

    BackgroundSection& backgroundOf(const std::string& boardID) {
        return panelFor(boardID).backgroundSection();
    }
    // Asks the form section, not the widget, so the answer is about the row's place in the form.
    static bool shows(const BackgroundSection& section, QWidget& row) {
        return section.section().isRowVisible(&row);
    }
    // Returns a copy, so call it again after an edit to see the new state. The id must exist in
    // the project, since the result is dereferenced unchecked.
    Slide board(const std::string& id) const { return *model->project().board(id); }
    std::optional<Fill> spreadFill() const {
        return model->project().spread(EditorDesign::spread)->background;
    }
};

TEST_F(BackgroundSectionTest, ALoneSlideOffersLightOrDarkByItsInversion) {
    // The inversion flag alone decides the mark: slides[0] is the hero slide and has no fill of
    // its own here, so false marks "light" and true marks "dark". The scope picker stays hidden
    // because there is no spread to choose.
    for (const bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "inverted" : "not inverted");
        model->setProject(
            editorDesignWith([&](Project& project) { project.slides[0].inverted = inverted; }));
        BackgroundSection& section = backgroundOf(EditorDesign::hero);
        EXPECT_FALSE(shows(section, section.scopePicker()));
        EXPECT_FALSE(shows(section, section.spreadChooser()));
        ASSERT_TRUE(shows(section, section.slideChooser()));
        EXPECT_FALSE(shows(section, section.coverNote()));
        EXPECT_EQ(backgroundBaseIDs(section.slideChooser()),
                  (std::vector<std::string>{"light", "dark"}));
        EXPECT_EQ(markedBackgroundTiles(section.slideChooser()),
                  std::vector<std::string>{inverted ? "dark" : "light"});
    }
}

TEST_F(BackgroundSectionTest, ASpreadOpensOnWholeSpreadOnlyWithABackgroundOfItsOwn) {
    BackgroundSection& plain = backgroundOf(EditorDesign::deviceTop);
    EXPECT_TRUE(shows(plain, plain.scopePicker()));
    // Index 0 of the scope picker is this slide and index 1 the whole spread.
    EXPECT_EQ(plain.scopePicker().currentIndex(), 0);
    EXPECT_TRUE(shows(plain, plain.slideChooser()));

    model->setProject(
        editorDesignWith([](Project& project) { project.spreads[0].background = backgroundBlue; }));
    // The section is fetched again after the project changes, so the opening scope is worked out
    // from the spread that now has a fill.
    BackgroundSection& filled = backgroundOf(EditorDesign::deviceTop);
    EXPECT_EQ(filled.scopePicker().currentIndex(), 1);
    ASSERT_TRUE(shows(filled, filled.spreadChooser()));
    EXPECT_FALSE(shows(filled, filled.slideChooser()));
    EXPECT_EQ(backgroundBaseIDs(filled.spreadChooser()), std::vector<std::string>{"none"});
    EXPECT_EQ(markedBackgroundTiles(filled.spreadChooser()), std::vector<std::string>{"color"});
}

TEST_F(BackgroundSectionTest, PerSlideClearsTheSpreadAndTheScopeFollowsOnlyUntilTheUserPicks) {
    struct Case {
        const char* name;
        bool pickedWholeSpread;
        bool staysOnSpread;
    };
    // Both cases start on the whole spread, since it has a fill. Choosing "none" removes that
    // reason, so an untouched scope falls back to the slide, while a scope the user picked stays
    // and shows "none" as marked.
    const Case cases[] = {{"scope never touched", false, false},
                          {"whole spread picked", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setProject(editorDesignWith(
            [](Project& project) { project.spreads[0].background = backgroundBlue; }));
        BackgroundSection& section = backgroundOf(EditorDesign::deviceTop);
        if (c.pickedWholeSpread) {
            emit section.scopePicker().activated(1);
        }
        section.spreadChooser().choose("none");
        EXPECT_EQ(spreadFill(), std::nullopt);
        EXPECT_EQ(section.showsWholeSpread(), c.staysOnSpread);
        EXPECT_EQ(shows(section, section.spreadChooser()), c.staysOnSpread);
        if (c.staysOnSpread) {
            EXPECT_EQ(markedBackgroundTiles(section.spreadChooser()),
                      std::vector<std::string>{"none"});
        }
        // Just the last label is compared, so steps left by the previous case cannot affect the
        // result.
        EXPECT_EQ(undoLabels().back(), "Change Spread Background");
    }
}

TEST_F(BackgroundSectionTest, ThisSlideUnderASpreadBackgroundNotesItAndStillEditsTheSlide) {
    model->setProject(
        editorDesignWith([](Project& project) { project.spreads[0].background = backgroundBlue; }));
    BackgroundSection& section = backgroundOf(EditorDesign::textOnly);
    emit section.scopePicker().activated(0);
    ASSERT_TRUE(shows(section, section.slideChooser()));
    EXPECT_TRUE(shows(section, section.coverNote()));
    EXPECT_EQ(section.coverNote().text(), "The spread's background covers this slide.");

    // The edit goes to the slide although the spread's fill covers it. The spread keeps its blue,
    // and the scope stays on the slide because the user picked it.
    section.slideChooser().choose("color");
    EXPECT_TRUE(board(EditorDesign::textOnly).background.has_value());
    EXPECT_EQ(spreadFill(), backgroundBlue);
    EXPECT_EQ(undoLabels(), std::vector<std::string>{"Change Background"});
    EXPECT_FALSE(section.showsWholeSpread());
}

TEST_F(BackgroundSectionTest, DarkGivesUpTheSlidesOwnFill) {
    model->setProject(
        editorDesignWith([](Project& project) { project.slides[0].background = backgroundSand; }));
    BackgroundSection& section = backgroundOf(EditorDesign::hero);
    EXPECT_EQ(markedBackgroundTiles(section.slideChooser()), std::vector<std::string>{"color"});
    // One choice changes two fields, dropping the sand fill and setting the inversion, yet it must
    // leave a single undo step. If the fill stayed, "color" would still be marked instead of
    // "dark".
    section.slideChooser().choose("dark");
    EXPECT_EQ(board(EditorDesign::hero).background, std::nullopt);
    EXPECT_TRUE(board(EditorDesign::hero).inverted);
    EXPECT_EQ(markedBackgroundTiles(section.slideChooser()), std::vector<std::string>{"dark"});
    EXPECT_EQ(undoLabels(), std::vector<std::string>{"Dark Background"});
}

TEST_F(BackgroundSectionTest, TheSuggestionIsTheAverageOfTheThemesBackgroundInUse) {
    model->setProject(editorDesignWith([](Project& project) {
        // The gradient's stops average to (1 + 0.6) / 2 = 0.8 in each channel. The inverted slide
        // takes the theme's other background, which is solid, so its suggestion is that same blue.
        project.theme.background = Fill{Fill::Linear{
            .colors = {RGBColor(1, 1, 1, 1), RGBColor(0.6, 0.6, 0.6, 1)}, .angle = 90}};
        project.theme.invertedBackground = backgroundBlue;
        project.slides[2].inverted = true;
    }));
    EXPECT_EQ(backgroundOf(EditorDesign::hero).slideChooser().values().suggestion,
              RGBColor(0.8, 0.8, 0.8, 1));
    EXPECT_EQ(backgroundOf(EditorDesign::textOnly).slideChooser().values().suggestion,
              RGBColor(0.1, 0.2, 0.8, 1));
}

}  // namespace
}  // namespace kelto::app
