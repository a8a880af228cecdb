/*
 * Drives the looks board through a real view on a fake runtime, renderer and user interface. A
 * project is built from a base design and a list of look kinds, the fixture opens it in looks
 * mode, and the tests then click, pick and read back both the widgets and the model. Row 0 is the
 * base and look n of the list sits in row n + 1, which the row numbers in the tests rely on. Two
 * goldens fix the drawn result of the grid and of the single slide.
 */
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "../Canvas/StageFixture.hpp"
#include "KeltoApp/Canvas/CanvasFont.hpp"
#include "KeltoApp/Canvas/ImageMemory.hpp"
#include "KeltoApp/Canvas/LookLabels.hpp"
#include "KeltoApp/Canvas/LooksView.hpp"
#include "KeltoApp/Canvas/PromptPanel.hpp"
#include "KeltoApp/DocumentSupport/ProjectModelProbe.hpp"
#include "KeltoApp/Support/EditorGolden.hpp"
#include "KeltoApp/UIKit/SegmentedControl.hpp"

namespace kelto::testing {
namespace {

using app::LooksBoard;
using app::LooksView;
using Mode = app::ProjectModel::Mode;

// The look starts as a copy of the base and the patch is taken against that same base, so it holds
// only what the change did. A base altered afterwards in a place the patch touches could make the
// look differ from what was meant.
Variant looksVariant(const Project& base, std::string id,
                     const std::function<void(Project&)>& change) {
    Project look = base;
    change(look);
    return Variant{.id = id, .name = id, .patch = look.patch(base)};
}

// The editor design with five slides and the looks `kinds` names: "same"
// (an app name of its own), "short" (the first three slides only) and
// "broken" (a patch that no longer applies).
Project looksProject(const std::vector<std::string>& kinds) {
    Project base = stageProject();
    base.variants.clear();
    // Copies of the first slide fill the design up to five, each with its own id so that a slide
    // can still be told apart by it.
    for (int index = 1; base.slides.size() < 5; ++index) {
        Slide extra = base.slides.front();
        extra.id = "more-" + std::to_string(index);
        base.slides.push_back(extra);
    }
    for (std::size_t index = 0; index < kinds.size(); ++index) {
        // The position in the list makes ids unique even for repeated kinds. The default list
        // gives same0, short1 and broken2, and the same text serves as the look's name.
        const std::string id = kinds[index] + std::to_string(index);
        if (kinds[index] == "short") {
            base.variants.push_back(
                looksVariant(base, id, [](Project& look) { look.slides.resize(3); }));
        } else if (kinds[index] == "broken") {
            // Slides must be a list, so a patch that puts a string there cannot yield a project.
            base.variants.push_back(
                Variant{.id = id,
                        .name = id,
                        .patch = JSONValue(JSONValue::Object{{"slides", "not slides"}})});
        } else {
            base.variants.push_back(
                looksVariant(base, id, [id](Project& look) { look.appName = "Notes " + id; }));
        }
    }
    return base;
}

// The default kinds make four entries: the base in row 0, same0 in row 1, short1 in row 2 and
// broken2 in row 3.
class LooksViewTest : public StageFixture {
protected:
    explicit LooksViewTest(const std::vector<std::string>& kinds = {"same", "short", "broken"})
        : StageFixture(looksProject(kinds)) {}

    // The mode is set before the view is built, so the view meets a model already showing looks.
    // Finishing the renders last means a test sees thumbnails and not their placeholders.
    std::unique_ptr<LooksView> makeView() {
        model->setMode(Mode::looks);
        auto made = std::make_unique<LooksView>(*bridge, runtime, renderer.service(), memory);
        made->resize(1300, 900);
        made->show();
        renderer.completeAll();
        return made;
    }
    // A cell is given as row and column, in the board's own coordinates, which is what the mouse
    // helpers of Qt expect.
    QPoint centre(const LooksBoard& board, LooksBoard::Cell cell) {
        return board.cellRect(cell).center().toPoint();
    }

    // The view is handed this memory, and a test's local view is destroyed before the fixture's
    // members are.
    app::ImageMemory memory;
};

TEST(LookLabels, BadgesNameTheStoreTestRoles) {
    struct Case {
        int row;
        QString text;
        bool treatment;
    };
    // The row alone decides the badge. Rows 1 to 3 fill the three treatments, and 4 and 7 show
    // that later rows share one label.
    for (const Case& c : std::vector<Case>{{0, "Original", false},
                                           {1, "Treatment A", true},
                                           {2, "Treatment B", true},
                                           {3, "Treatment C", true},
                                           {4, "Extra", false},
                                           {7, "Extra", false}}) {
        const app::LookLabels::Badge badge = app::LookLabels::badge(c.row);
        EXPECT_EQ(badge.text, c.text) << c.row;
        EXPECT_EQ(badge.isTreatment, c.treatment) << c.row;
    }
    EXPECT_TRUE(app::LookLabels::badge(4).help.contains("Stores test 3 treatments at a time"));
}

TEST(LookLabels, ALongReasonShowsAtMostFourLines) {
    const QFont font = app::canvasFont(11, QFont::Normal);
    // Twelve repeats make 456 characters, far more than four lines of 180 pixels can hold, so the
    // text has to be cut.
    const QString longReason = QString("The patch names a slide that is gone. ").repeated(12);
    const QStringList lines = app::LookLabels::reasonLines(longReason, font, 180);
    ASSERT_EQ(lines.size(), 4);
    // The last line ends in an ellipsis to show that text was left out.
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
    for (const QString& line : lines) {
        // One pixel over the asked width is tolerated for fractional glyph advances.
        EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line), 181);
    }
    EXPECT_EQ(app::LookLabels::reasonLines("Short.", font, 180), QStringList{"Short."});
}

// With no kinds the project holds the base alone, which is the case for the empty state.
class NoLooksTest : public LooksViewTest {
protected:
    NoLooksTest() : LooksViewTest({}) {}
};

TEST_F(NoLooksTest, TheEmptyStateAddsLookTwoAndShowsIt) {
    auto view = makeView();
    EXPECT_TRUE(view->emptyState().isVisible());
    EXPECT_FALSE(view->picker().isVisible());
    EXPECT_FALSE(view->slideNumbers().isVisible());
    EXPECT_TRUE(view->emptyState().hintLabel().text().startsWith("Ask Claude for three looks"));

    // One click has to hide the empty state, add the look beside the base and open its name for
    // editing.
    view->emptyState().button().click();
    EXPECT_FALSE(view->emptyState().isVisible());
    ASSERT_EQ(view->board().looks().size(), 2u);
    EXPECT_EQ(view->board().looks()[1].name, "Look 2");
    // The row headers are read only after the queued events have run. The assertion after it stops
    // the test before a missing header is dereferenced.
    QApplication::processEvents();
    ASSERT_NE(view->board().rowHeader(1), nullptr);
    EXPECT_NE(view->board().rowHeader(1)->editingLabel(), nullptr);
    EXPECT_EQ(view->board().rowHeader(0)->editingLabel(), nullptr);
    EXPECT_EQ(view->board().rowHeader(0)->summaryLabel().text(), "What every look starts from");
    // The base cannot be made the base again, so its row has no such button.
    EXPECT_EQ(view->board().rowHeader(0)->makeBaseButton(), nullptr);
}

TEST_F(LooksViewTest, TheStoreNoteShowsFromFiveEntries) {
    auto view = makeView();
    EXPECT_FALSE(view->noteLabel().isVisible());  // four entries
    Project more = model->project();
    // The patch is taken against the project as it stands, and the new look makes the fifth entry,
    // the first count at which the note appears.
    more.variants.push_back(
        looksVariant(more, "extra", [](Project& look) { look.appName = "Extra"; }));
    model->setProject(more);
    EXPECT_TRUE(view->noteLabel().isVisible());
    EXPECT_EQ(view->noteLabel().text(), "Stores test 3 looks at a time");
}

TEST_F(LooksViewTest, OneSlideComparesTheSelectedPosition) {
    auto view = makeView();
    EXPECT_EQ(view->titleLabel().text(), "Every look, side by side");
    // The picker's signal is emitted directly, with 1 for a single slide and 0 for the grid. The
    // focus is a position counted from zero, so slide index 2 gives focus 2 and the title says
    // Slide 3.
    model->setSelection(model->project().slides[2].id);
    emit view->picker().activated(1);
    EXPECT_EQ(model->looksFocus(), 2);
    EXPECT_EQ(view->titleLabel().text(), "Slide 3 in every look");
    EXPECT_TRUE(view->slideNumbers().isVisible());

    emit view->picker().activated(0);
    EXPECT_EQ(model->looksFocus(), std::nullopt);
    // With nothing selected there is no position to take over, so the comparison falls back to the
    // first slide.
    model->setSelection(std::nullopt);
    emit view->picker().activated(1);
    EXPECT_EQ(model->looksFocus(), 0);
}

TEST_F(LooksViewTest, ShorterAndBrokenLooksKeepTheirRows) {
    auto view = makeView();
    const LooksBoard& board = view->board();
    ASSERT_EQ(board.looks().size(), 4u);
    EXPECT_EQ(board.columns(), 5);
    // The short look: three thumbnails, then two empty cells.
    for (int position = 0; position < 5; ++position) {
        // Row 2 is short1, which has slides at positions 0 to 2 only. The empty cells must answer
        // with no slide, so that a click there finds nothing to open.
        EXPECT_EQ(board.slideAt({2, position}).has_value(), position < 3) << position;
    }
    // The broken look spans every column.
    EXPECT_DOUBLE_EQ(board.brokenRect(3).left(), board.cellRect({3, 0}).left());
    EXPECT_DOUBLE_EQ(board.brokenRect(3).right(), board.cellRect({3, 4}).right());

    // Position 4 exists in the base but not in the short look, so the single view has to keep an
    // empty place in that row too.
    model->setLooksFocus(4);
    EXPECT_FALSE(view->board().slideAt({2, 4}).has_value());
    EXPECT_TRUE(view->board().slideAt({0, 4}).has_value());
    EXPECT_TRUE(matchesEditorGolden(grabbed(*view), "looks-single"));
}

TEST_F(LooksViewTest, OnlyTheShownLooksRowLiesOnTheSheet) {
    auto view = makeView();
    const QImage image = view->board().grab().toImage();
    const QColor sheet("#FFFFFF");
    for (int row = 0; row < 4; ++row) {
        // Between the row's header and its first thumbnail.
        const QRectF band = view->board().rowRect(row);
        // Five pixels left of the first thumbnail and four below the row's top lies plain
        // background, clear of header text and image. No look has been chosen, so the base in row
        // 0 is the one shown.
        const QPoint probe(static_cast<int>(view->board().cellRect({row, 0}).left() - 5),
                           static_cast<int>(band.top() + 4));
        EXPECT_EQ(image.pixelColor(probe) == sheet, row == 0) << row;
    }
}

TEST_F(LooksViewTest, CancellingTheConfirmationKeepsTheLooks) {
    auto view = makeView();
    const std::vector<Variant> before = model->project().variants;
    // The answer is set before the click, because the click is what raises the question.
    ui.answer("Cancel");
    // The button exists for a look that can be drawn, and the assertion guards the pointer used
    // next.
    ASSERT_NE(view->board().rowHeader(1)->makeBaseButton(), nullptr);
    view->board().rowHeader(1)->makeBaseButton()->click();
    ASSERT_EQ(ui.questions().size(), 1u);
    EXPECT_EQ(ui.questions().front().title, "Make same0 the base?");
    EXPECT_EQ(model->project().variants, before);
    // Cancelling must also leave no promotion pending in the view, besides leaving the variants
    // equal to their copy.
    EXPECT_FALSE(view->promoting().has_value());
}

TEST_F(LooksViewTest, OnlyADoubleClickOpensAnotherLooksSlide) {
    auto view = makeView();
    LooksBoard& board = view->board();
    const std::string second = model->project().slides[1].id;
    model->setSelection(model->project().slides[0].id);
    // Row 1 belongs to a look that is not shown, so a single click there changes neither the look
    // nor the selection.
    QTest::mouseClick(&board, Qt::LeftButton, {}, centre(board, {1, 1}));
    EXPECT_EQ(model->variantID(), std::nullopt);
    EXPECT_EQ(model->selection(), model->project().slides[0].id);

    // Row 0 is the shown look, so here one click does select, and the canvas stays in looks mode.
    QTest::mouseClick(&board, Qt::LeftButton, {}, centre(board, {0, 1}));
    EXPECT_EQ(model->selection(), second);
    EXPECT_EQ(model->mode(), Mode::looks);

    // The double click does three things at once: it switches to the look, selects the slide in
    // that column and leaves for slide mode.
    QTest::mouseDClick(&view->board(), Qt::LeftButton, {}, centre(view->board(), {1, 2}));
    EXPECT_EQ(model->variantID(), "same0");
    EXPECT_EQ(model->selection(), model->project().slides[2].id);
    EXPECT_EQ(model->mode(), Mode::slide);
}

TEST_F(LooksViewTest, MatchesItsGolden) {
    auto view = makeView();
    EXPECT_TRUE(matchesEditorGolden(grabbed(*view), "looks-grid"));
}

}  // namespace
}  // namespace kelto::testing
