/*
 * Checks the inspector's controls for component elements: how they show a stored spec, what they
 * write back and which undo steps result. A test places one component called "card" on the hero
 * slide, takes the controls built for it, acts on a widget and reads the spec back from the model.
 * The tests of typing go further and run the same script over three kinds of text field, with real
 * key events and the shared undo stack, to see that a field follows changes made behind its back.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <optional>
#include <vector>

#include "ElementPanelFixture.hpp"
#include "KeltoApp/Inspector/ComponentControls.hpp"
#include "KeltoApp/Inspector/Rows/SymbolGrid.hpp"
#include "KeltoApp/UIKit/DoubleSlider.hpp"
#include "KeltoApp/UIKit/SegmentedControl.hpp"

namespace kelto::app {
namespace {

using testing::EditorDesign;
using testing::editorDesignWith;

constexpr const char* componentHero = EditorDesign::hero;

// Accepts a QLineEdit or a QPlainTextEdit and nothing else: whatever is not the first is taken to
// be the second, and the cast is not checked.
QString componentFieldText(const QWidget* field) {
    if (const auto* line = qobject_cast<const QLineEdit*>(field)) {
        return line->text();
    }
    return qobject_cast<const QPlainTextEdit*>(field)->toPlainText();
}

// A one-line field, a multi-line one and a checklist row, each with the text
// it shows, "12" in the edited locale.
struct ComponentFieldCase {
    const char* name;
    ComponentSpec spec;
    // Looks the widget up in the controls it is given, because the controls are built anew for
    // each case.
    std::function<QWidget*(ComponentControls&)> field;
    std::function<std::optional<LocalizedText>(const ComponentSpec&)> text;
    // Writes the same text that the reader above returns. It stands in for an edit that does not
    // come from the field.
    std::function<void(ComponentSpec&, const LocalizedText&)> setText;
};

// The checklist case uses the second of two rows, so a mix-up of row indexes would show as a
// change to "A".
std::vector<ComponentFieldCase> componentFieldCases() {
    const LocalizedText twelve("12");
    return {
        {"a stat's number", ComponentSpec{.type = ComponentSpec::Kind::stat, .title = twelve},
         [](ComponentControls& controls) { return controls.titleField(); },
         [](const ComponentSpec& spec) { return spec.title; },
         [](ComponentSpec& spec, const LocalizedText& text) { spec.title = text; }},
        {"a notification's message",
         ComponentSpec{.type = ComponentSpec::Kind::notification, .subtitle = twelve},
         [](ComponentControls& controls) { return controls.subtitleField(); },
         [](const ComponentSpec& spec) { return spec.subtitle; },
         [](ComponentSpec& spec, const LocalizedText& text) { spec.subtitle = text; }},
        {"a checklist row",
         ComponentSpec{.type = ComponentSpec::Kind::checklist,
                       .items = std::vector<LocalizedText>{LocalizedText("A"), twelve}},
         [](ComponentControls& controls) { return controls.itemFields()[1]; },
         [](const ComponentSpec& spec) {
             // Guards against a list that is absent or too short. The setter below has no such
             // guard and needs both items to be there.
             return spec.items && spec.items->size() > 1 ? std::optional(spec.items->at(1))
                                                         : std::nullopt;
         },
         [](ComponentSpec& spec, const LocalizedText& text) { spec.items->at(1) = text; }},
    };
}

class ComponentControlsTest : public testing::ElementPanelFixture {
protected:
    using ElementPanelFixture::ElementPanelFixture;

    // Replaces the whole project, so nothing a former call stored on the card survives. The panel
    // is built after that, since it is laid out for an element that must already be in the model.
    // Tests that call this twice stop using the first reference once they hold the second.
    ComponentControls& controlsFor(ComponentSpec spec) {
        model->setProject(editorDesignWith([&](Project& project) {
            project.slides[0].elements.push_back(SlideElement{
                .id = "card", .kind = SlideElement::Kind::component, .component = spec});
        }));
        ElementPanel& panel = elementPanel(
            componentHero,
            laidOut(componentHero, "card", ElementLayout::Kind::component, "Component"));
        return *panel.componentControls();
    }

    // Reads from the model, so an expectation on it proves that the edit was written and not
    // merely displayed.
    ComponentSpec stored() const { return *freeElement(componentHero, "card").component; }
};

TEST_F(ComponentControlsTest, TheDefaultStyleIsShownAndWrittenWhenChosen) {
    ComponentControls& controls = controlsFor(ComponentSpec{.type = ComponentSpec::Kind::rating});
    const auto defaultStyle = ComponentSpec::defaultStyle(ComponentSpec::Kind::rating);
    // The spec has no style, so the selected segment comes from the default for its kind.
    // Activating that same segment must still store the style explicitly, even though the picker
    // looks no different.
    const int shown = controls.stylePicker().currentIndex();
    EXPECT_EQ(controls.stylePicker().segmentText(shown).toLower().toStdString(),
              std::string(enumName(defaultStyle)));
    controls.stylePicker().activated(shown);
    EXPECT_EQ(stored().style, defaultStyle);
    EXPECT_EQ(undoLabels(), std::vector<std::string>{"Change Style"});
}

TEST_F(ComponentControlsTest, AFieldShowsTheFallbackAndStoresOnlyTheEditedLocale) {
    // The title has German text alone, and the field shows it as a fallback for the edited locale.
    // That needs an edited locale other than de-DE.
    ComponentControls& controls = controlsFor(ComponentSpec{
        .type = ComponentSpec::Kind::award,
        .title = LocalizedText(std::map<std::string, std::string>{{"de-DE", "Preis"}})});
    auto& title = *qobject_cast<QLineEdit*>(controls.titleField());
    EXPECT_EQ(title.text(), "Preis");
    // Emits the signal Qt sends for a user's typing, which setText does not send. The new text
    // must join the German entry, not replace it.
    title.textEdited(QStringLiteral("B"));
    const LocalizedText expected(
        std::map<std::string, std::string>{{"de-DE", "Preis"}, {model->locale(), "B"}});
    EXPECT_EQ(stored().title, expected);
    EXPECT_EQ(undoLabels(), std::vector<std::string>{"Edit Title"});
}

TEST_F(ComponentControlsTest, TheScoreShowsItsValueAndTheToggleFollowsIt) {
    ComponentControls& controls = controlsFor(ComponentSpec{.type = ComponentSpec::Kind::rating});
    // With no score stored, the text is an en dash and the slider rests at 5.0, so the slider's
    // position alone does not mean that there is a value.
    EXPECT_EQ(controls.starsText()->text(), QStringLiteral("\u2013"));
    EXPECT_DOUBLE_EQ(controls.starsSlider()->doubleValue(), 5.0);
    ASSERT_NE(controls.showScoreToggle(), nullptr);
    EXPECT_FALSE(controls.showScoreToggle()->isChecked());

    controls.showScoreToggle()->click();
    // Switching the score on stores 4.9, not the 5.0 at which the slider was resting. Switching it
    // off removes the value altogether.
    EXPECT_EQ(stored().value, 4.9);
    EXPECT_EQ(controls.starsText()->text(), "4.9");
    controls.showScoreToggle()->click();
    EXPECT_EQ(stored().value, std::nullopt);

    // The slider moves in whole steps, so the score is first turned into a step. Dragging stores a
    // value by itself, and the toggle has to follow without adding a step of its own.
    controls.starsSlider()->setValue(controls.starsSlider()->stepFor(3.0));
    EXPECT_EQ(stored().value, 3.0);
    EXPECT_TRUE(controls.showScoreToggle()->isChecked());
    EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Show Score", "Hide Score", "Change Score"}));

    ComponentControls& review =
        controlsFor(ComponentSpec{.type = ComponentSpec::Kind::review, .value = 4});
    // A review has no toggle at all, so code using it must check for null.
    EXPECT_EQ(review.showScoreToggle(), nullptr);
}

TEST_F(ComponentControlsTest, TheStarsAreRoundedToOneDecimal) {
    // 3.46 goes up to 3.5, and 4.25, halfway between two tenths, goes up to 4.3. The label is
    // compared too, so the text and the stored number cannot round differently.
    const std::pair<double, double> cases[] = {{3.46, 3.5}, {4.25, 4.3}};
    for (const auto& [dragged, kept] : cases) {
        SCOPED_TRACE(dragged);
        ComponentControls& controls =
            controlsFor(ComponentSpec{.type = ComponentSpec::Kind::review});
        controls.starsSlider()->setValue(controls.starsSlider()->stepFor(dragged));
        EXPECT_EQ(stored().value, kept);
        EXPECT_EQ(controls.starsText()->text(), QString::number(kept, 'f', 1));
    }
}

TEST_F(ComponentControlsTest, TheChecklistKeepsOneToSixItems) {
    ComponentControls& empty = controlsFor(ComponentSpec{.type = ComponentSpec::Kind::checklist});
    // The list starts out absent, not empty, and adding must create it. The new item has text in
    // the edited locale alone, and as the last one left it cannot be removed.
    empty.addItemButton()->click();
    const LocalizedText added(
        std::map<std::string, std::string>{{model->locale(), "Another benefit"}});
    EXPECT_EQ(stored().items, std::vector<LocalizedText>{added});
    EXPECT_FALSE(empty.removeItemButtons()[0]->isEnabled());

    ComponentControls& full =
        controlsFor(ComponentSpec{.type = ComponentSpec::Kind::checklist,
                                  .items = std::vector<LocalizedText>(6, LocalizedText("Fast"))});
    // Six items is the upper limit: adding is disabled there, but removing is still possible.
    EXPECT_FALSE(full.addItemButton()->isEnabled());
    EXPECT_TRUE(full.removeItemButtons()[5]->isEnabled());
}

TEST_F(ComponentControlsTest, TypingInOneRowIsOneStepAndTheNextRowStartsAnother) {
    ComponentControls& controls = controlsFor(
        ComponentSpec{.type = ComponentSpec::Kind::checklist,
                      .items = std::vector<LocalizedText>{LocalizedText("A"), LocalizedText("B")}});
    controls.itemFields()[0]->textEdited(QStringLiteral("A1"));
    // This second edit in the same row joins the first, so "A1" and "A12" are one undo step.
    // Moving to the other row begins a new step, which makes two equal labels for three edits.
    controls.itemFields()[0]->textEdited(QStringLiteral("A12"));
    controls.itemFields()[1]->textEdited(QStringLiteral("B1"));
    EXPECT_EQ(stored().items->at(0).resolve(model->locale()), "A12");
    EXPECT_EQ(stored().items->at(1).resolve(model->locale()), "B1");
    EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Edit Checklist", "Edit Checklist"}));
}

TEST_F(ComponentControlsTest, UndoAndRedoKeysInAFieldStepThroughTheProjectsHistory) {
    for (const ComponentFieldCase& c : componentFieldCases()) {
        SCOPED_TRACE(c.name);
        // Index and count are compared with absolute numbers below, so each case needs an empty
        // stack.
        undo.stack().clear();
        ComponentControls& controls = controlsFor(c.spec);
        showWithHistoryKeys(*elementPanel_);
        QWidget* field = c.field(controls);
        // Looks at the stored spec, not at the field. A field that undid its own text without
        // touching the project would fail here.
        const auto shown = [&] { return c.text(stored())->resolve(model->locale()); };
        field->setFocus();
        // Typing has to start after the "12" already there for the result to be "1234".
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, "34");
        EXPECT_EQ(shown(), "1234");

        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(shown(), "12");
        // Index 0 after one undo shows that both typed characters were merged into one step.
        EXPECT_EQ(undo.stack().index(), 0);
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(shown(), "1234");
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        // Both redo shortcuts are tried, Ctrl+Shift+Z above and Ctrl+Y here. The single step left
        // at the end shows that none of these keys was recorded as a fresh edit.
        QTest::keyClick(field, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(shown(), "1234");
        EXPECT_EQ(undo.stack().count(), 1);
        EXPECT_FALSE(undo.stack().canRedo());
    }
}

int componentCaret(const QWidget* field) {
    if (const auto* line = qobject_cast<const QLineEdit*>(field)) {
        return line->cursorPosition();
    }
    return qobject_cast<const QPlainTextEdit*>(field)->textCursor().position();
}

// A narrow multi-line field wraps, so Home would find the start of the
// last line shown.
void componentPlaceCaret(QWidget* field, int position) {
    // Sets the position directly for both kinds of field, counted in characters from the start of
    // the text.
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->setCursorPosition(position);
        return;
    }
    auto* block = qobject_cast<QPlainTextEdit*>(field);
    QTextCursor cursor = block->textCursor();
    cursor.setPosition(position);
    block->setTextCursor(cursor);
}

TEST_F(ComponentControlsTest, AFieldBeingTypedInTakesUndoAndOutsideEditsAndKeepsItsCaret) {
    for (const ComponentFieldCase& c : componentFieldCases()) {
        SCOPED_TRACE(c.name);
        undo.stack().clear();
        ComponentControls& controls = controlsFor(c.spec);
        showWithHistoryKeys(*elementPanel_);
        QWidget* field = c.field(controls);
        const auto shown = [&] { return c.text(stored())->resolve(model->locale()); };
        field->setFocus();
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, "34");
        // Puts the caret between the 1 and the 2 of "1234". At the end of the text, a caret that
        // merely jumps to the end after each change would pass unnoticed.
        componentPlaceCaret(field, 1);

        undo.stack().undo();
        EXPECT_EQ(componentFieldText(field), "12");
        EXPECT_EQ(componentCaret(field), 1);
        // An agent's edit meanwhile.
        model->updateElement(
            *elementPanel_->element(), "Agent", std::nullopt,
            [&](SlideElement& element) { c.setText(*element.component, LocalizedText("9912")); });
        EXPECT_EQ(componentFieldText(field), "9912");
        // Still between the same two digits, which moved along.
        EXPECT_EQ(componentCaret(field), 3);
        EXPECT_TRUE(field->hasFocus());

        // Typing shows that the caret is really there: with "9912" and position 3, the 5 lands
        // between the 1 and the 2 and gives "99152".
        QTest::keyClicks(field, "5");
        EXPECT_EQ(shown(), "99152");
    }
}

TEST_F(ComponentControlsTest, TheSymbolPickerHighlightsOnlyAListedChoice) {
    struct Case {
        std::optional<std::string> symbol;
        std::vector<std::string> highlighted;
    };
    // No symbol highlights the "noIcon" cell, and a listed one highlights the cell named "symbol:"
    // plus its name. An unknown name highlights nothing, so it is not mistaken for having no icon.
    const Case cases[] = {
        {std::nullopt, {"noIcon"}}, {"bolt.fill", {"symbol:bolt.fill"}}, {"no.such.symbol", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol.value_or("none"));
        ComponentControls& controls =
            controlsFor(ComponentSpec{.type = ComponentSpec::Kind::badge, .symbol = c.symbol});
        std::vector<std::string> names;
        for (QToolButton* cell : controls.symbolPicker()->highlighted()) {
            names.push_back(cell->objectName().toStdString());
        }
        EXPECT_EQ(names, c.highlighted);
    }
}

TEST_F(ComponentControlsTest, TheAppIconShowsItsFileNameAndCanBeRemoved) {
    ComponentControls& controls = controlsFor(
        ComponentSpec{.type = ComponentSpec::Kind::notification, .image = "assets/icon.png"});
    EXPECT_EQ(controls.appIconName()->text(), "icon.png");
    // The panel is never shown in this test, so isVisible() would be false for both buttons.
    // isHidden() tells whether a button itself was hidden.
    EXPECT_FALSE(controls.removeAppIconButton()->isHidden());
    EXPECT_TRUE(controls.useAppIconButton()->isHidden());
    controls.removeAppIconButton()->click();
    EXPECT_EQ(stored().image, std::nullopt);
    EXPECT_FALSE(controls.useAppIconButton()->isHidden());
    EXPECT_EQ(undoLabels(), std::vector<std::string>{"Remove App Icon"});
}

TEST_F(ComponentControlsTest, UseAppIconIsASmallButtonNotABarAcrossTheField) {
    ComponentControls& controls =
        controlsFor(ComponentSpec{.type = ComponentSpec::Kind::notification});
    QPushButton& button = *controls.useAppIconButton();
    elementPanel_->resize(320, 700);
    // The panel must be shown for the layout to give the button its real width. A button stretched
    // across the column would be wider than its size hint.
    elementPanel_->show();
    ASSERT_TRUE(button.isVisible());
    EXPECT_EQ(button.width(), button.sizeHint().width());
    EXPECT_LT(button.width(), button.parentWidget()->width());
    EXPECT_LT(button.font().pixelSize(), 12);  // the caption size
}

}  // namespace
}  // namespace kelto::app
