/*
 * Checks where typing lands after another program has rewritten the text a field is showing. Every
 * test runs its table of cases through every bound field: it writes the starting text, places the
 * caret or selection, writes the outside text, types a letter, and compares the text stored in the
 * base project. That one comparison covers both the caret's new place and the field's writing
 * back. The fields are visited in the order boundFields lists them, and opening some of them
 * changes the shown look or the design for those after.
 */
#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ElementPanelFixture.hpp"
#include "KeltoApp/Canvas/InlineTextEditor.hpp"
#include "KeltoApp/Inspector/ComponentControls.hpp"
#include "KeltoApp/Inspector/ProjectLooksSection.hpp"
#include "KeltoApp/Inspector/ProjectPanel.hpp"
#include "KeltoApp/Inspector/TextContentEditor.hpp"
#include "KeltoApp/UIKit/MarkupTextEdit.hpp"

namespace kelto::app {
namespace {

using Kind = ElementLayout::Kind;
using testing::EditorDesign;

// One field bound to a text of the project, and where that text is.
struct BoundField {
    const char* name;
    // Has to run before words and relaid are used: for some fields it makes the editor or the
    // element they rely on.
    std::function<QWidget&()> open;
    // Gives a reference into whichever project it is handed, so the same function serves to write
    // the text and to read it back.
    std::function<std::string&(Project&)> words;
    // What a view does besides the model's announcement to show it: the
    // canvas hands its in-place editor the element laid out again.
    std::function<void()> relaid = [] {};
};

std::string& headlineIn(Project& project) {
    return project.slides[0].headline.values["en-US"];
}

// Shared by the element added to the design, its layout and the search for its message, which must
// all agree.
constexpr const char* cardID = "card";

std::string& cardMessageIn(Project& project) {
    for (SlideElement& element : project.slides[0].elements) {
        if (element.id == cardID) {
            return element.component->subtitle->values["en-US"];
        }
    }
    // A reference can't stand for nothing, so a missing card throws. It is added only when the
    // notification's field is opened.
    throw std::logic_error("the design has no card");
}

class OutsideEditCaretTest : public testing::ElementPanelFixture {
protected:
    // The panel is built on the fixture's bridge, so it goes before the fixture is torn down. Left
    // to the member's destructor, it would outlive that.
    void TearDown() override {
        projectPanel_.reset();
        ElementPanelFixture::TearDown();
    }

    // Built on first use and then kept, so the app's name and the look's name are fields of the
    // same panel.
    ProjectPanel& projectPanel() {
        if (!projectPanel_) {
            projectPanel_ =
                std::make_unique<ProjectPanel>(*bridge, runtime, std::vector<std::string>{"Inter"});
        }
        return *projectPanel_;
    }

    // The project without the shown look, as project.json holds it.
    const Project& base() const {
        return model->variantID() ? model->baseProject() : model->project();
    }

    // Another program rewrites the package: the model takes in its project.
    void writeOutside(const std::function<void(Project&)>& change) {
        // Starts from the base and not from the shown project, or the look's changes would be
        // written into the base.
        Project changed = base();
        change(changed);
        model->show(changed);
    }

    // Every kind of field that takes the model's text while typed in: the
    // headline's markup field in the inspector and on the canvas, one-line
    // form fields and a multi-line one.
    std::vector<BoundField> boundFields() {
        // Captured by value below, because the functions are called after this one has returned.
        const ElementLayout headline =
            laidOut(EditorDesign::hero, "headline", Kind::text, "Headline");
        return {
            {"the inspector's text field",
             [this, headline]() -> QWidget& {
                 return elementPanel(EditorDesign::hero, headline).textEditor()->field();
             },
             headlineIn},
            {"the canvas's in-place text editor",
             [this, headline]() -> QWidget& {
                 // The scene owns the editor once it is added; the member only points to it so
                 // that relaid can reach it.
                 inlineEditor_ = new InlineTextEditor(*model, headline, 1);
                 scene_.addItem(inlineEditor_);
                 return inlineEditor_->field();
             },
             headlineIn, [this] { inlineEditor_->setElement(inlineEditor_->element(), 1); }},
            {"the app's name", [this]() -> QWidget& { return projectPanel().appNameField(); },
             [](Project& project) -> std::string& { return project.appName; }},
            {"the shown look's name",
             [this]() -> QWidget& {
                 // The name field belongs to the shown look, so one has to be shown first. It
                 // stays shown through all of this field's cases.
                 model->showVariant(std::string(EditorDesign::look));
                 return projectPanel().looksSection().nameField();
             },
             [](Project& project) -> std::string& {
                 // A look may have no name, but the caller needs a string to refer to, so an empty
                 // one is put in place.
                 std::optional<std::string>& name = project.variants.at(0).name;
                 return name ? *name : name.emplace();
             }},
            {"a notification's message",
             [this]() -> QWidget& {
                 // Leaves the look that the field before this one showed.
                 model->showVariant(std::nullopt);
                 // The design has no card of its own. The subtitle is created here, though empty,
                 // because cardMessageIn dereferences it.
                 writeOutside([](Project& project) {
                     project.slides[0].elements.push_back(SlideElement{
                         .id = cardID,
                         .kind = SlideElement::Kind::component,
                         .component = ComponentSpec{.type = ComponentSpec::Kind::notification,
                                                    .subtitle = LocalizedText("")}});
                 });
                 // Asked for only after the card has been added, since it is laid out from the
                 // project.
                 ElementPanel& panel = elementPanel(
                     EditorDesign::hero,
                     laidOut(EditorDesign::hero, cardID, Kind::component, "Component"));
                 return *panel.componentControls()->subtitleField();
             },
             cardMessageIn},
        };
    }

    std::unique_ptr<ProjectPanel> projectPanel_;
    QGraphicsScene scene_;
    InlineTextEditor* inlineEditor_ = nullptr;
};

// Anchor first: a position before the anchor selects backward.
void placeSelection(QWidget& field, int anchor, int position) {
    if (auto* line = qobject_cast<QLineEdit*>(&field)) {
        if (anchor == position) {
            line->setCursorPosition(position);
        } else {
            // QLineEdit takes a start and a length, and a negative length selects backward: anchor
            // 16 and position 10 become a start of 16 and a length of -6.
            line->setSelection(anchor, position - anchor);
        }
        return;
    }
    // A generic lambda, because QPlainTextEdit and QTextEdit share no base class that offers a
    // text cursor.
    const auto select = [&](auto& block) {
        QTextCursor cursor = block.textCursor();
        cursor.setPosition(anchor);
        // The first setPosition moves anchor and position together; KeepAnchor then moves the
        // position alone, which leaves the span selected.
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        // textCursor returned a copy, so nothing shows in the field until it is set back.
        block.setTextCursor(cursor);
    };
    if (auto* plain = qobject_cast<QPlainTextEdit*>(&field)) {
        select(*plain);
    } else if (auto* rich = qobject_cast<QTextEdit*>(&field)) {
        select(*rich);
    } else {
        ADD_FAILURE() << "no text field";
    }
}

// One rewrite under a caret or selection. The offsets count the characters of the shown text with
// its markup: in "Your day, **sorted**" the word sorted runs from 12 to 18.
struct OutsideEditCase {
    const char* name;
    std::string shown;
    std::pair<int, int> selected;  // anchor, position
    std::string outside;
    const char* typed;
    std::string expected;
};

TEST_F(OutsideEditCaretTest, TypingAfterAnOutsideEditLandsWhereTheCaretWasInTheText) {
    // In the second case the caret sits at 2, behind "3x". Four characters are put before it, so
    // it moves to 6 and Z lands behind "3x" again. In the first case the end counts as a place of
    // its own, though the text before it was rewritten too.
    const OutsideEditCase cases[] = {
        {"a caret at the end stays at the end", "Plan itA", {8, 8}, "Plan it all, **every** day",
         "B", "Plan it all, **every** dayB"},
        {"words put before the caret move it along", "3x faster", {2, 2}, "NEW 3x faster", "Z",
         "NEW 3xZ faster"},
        {"words put after the caret leave it", "3x faster", {2, 2}, "3x faster, every day", "Z",
         "3xZ faster, every day"},
    };
    for (const BoundField& field : boundFields()) {
        SCOPED_TRACE(field.name);
        // Opened once for all cases, so the rewrites reach a live field and not one freshly
        // filled.
        QWidget& widget = field.open();
        for (const OutsideEditCase& test : cases) {
            SCOPED_TRACE(test.name);
            // Also wipes what the previous case typed. The selection is placed only afterwards,
            // since this write may itself move it.
            writeOutside([&](Project& project) { field.words(project) = test.shown; });
            field.relaid();
            placeSelection(widget, test.selected.first, test.selected.second);
            writeOutside([&](Project& project) { field.words(project) = test.outside; });
            field.relaid();
            QTest::keyClicks(&widget, test.typed);
            // A copy, because words needs a project it may change and base gives a const one.
            Project stored = base();
            EXPECT_EQ(field.words(stored), test.expected);
        }
    }
}

// The letter typed over a selection replaces the words the user selected,
// never the words an agent wrote next to them meanwhile.
TEST_F(OutsideEditCaretTest, ASelectionKeepsExactlyItsWordsThroughAnOutsideEdit) {
    // Words put at either edge stay outside the selection and words put inside join it. With
    // "sorted" selected from 10 to 16, "really " put in at 10 moves the selection to 17 and 23, so
    // X replaces "sorted" alone. When "much" is deleted, the selection shrinks to "Write " and X
    // takes just that. When the only selected word is replaced, nothing selected is left and the
    // caret waits behind the new word. A backward selection follows the same rules.
    const OutsideEditCase cases[] = {
        {"words put at its start", "Your day, sorted", {10, 16}, "Your day, really sorted", "X",
         "Your day, really X"},
        {"words put at its end", "Your day, sorted", {5, 8}, "Your day off, sorted", "X",
         "Your X off, sorted"},
        {"words put at the text's end", "Your day, sorted", {10, 16}, "Your day, sorted today",
         "X", "Your day, X today"},
        {"words put inside it", "Your day, sorted", {5, 16}, "Your day, all sorted", "X",
         "Your X"},
        {"its last words deleted", "Write much faster", {0, 10}, "Write faster", "X",
         "Xfaster"},
        {"its only word replaced", "Your day, sorted", {5, 8}, "Your night, sorted", "X",
         "Your nightX, sorted"},
        {"backward, words put at its start", "Your day, sorted", {16, 10},
         "Your day, really sorted", "X", "Your day, really X"},
        {"backward, words put at the text's end", "Your day, sorted", {16, 10},
         "Your day, sorted today", "X", "Your day, X today"},
        {"a bare caret where words are put stays before them", "Your day, sorted", {10, 10},
         "Your day, really sorted", "X", "Your day, Xreally sorted"},
    };
    for (const BoundField& field : boundFields()) {
        SCOPED_TRACE(field.name);
        QWidget& widget = field.open();
        for (const OutsideEditCase& test : cases) {
            SCOPED_TRACE(test.name);
            writeOutside([&](Project& project) { field.words(project) = test.shown; });
            field.relaid();
            placeSelection(widget, test.selected.first, test.selected.second);
            writeOutside([&](Project& project) { field.words(project) = test.outside; });
            field.relaid();
            QTest::keyClicks(&widget, test.typed);
            Project stored = base();
            EXPECT_EQ(field.words(stored), test.expected);
        }
    }
}

// An agent's word written over the selected one, sharing letters with it,
// survives the next letter typed in every field.
TEST_F(OutsideEditCaretTest, AWordRewrittenUnderTheSelectionSurvivesTheNextLetter) {
    // The old and new words share letters, so a comparison letter by letter would keep parts of
    // the word selected: "so" and "ed" from sorted to solved. The word has to count as replaced
    // whole, leaving a caret behind it, hence solvedX. In the last case only the second of two
    // selected words is rewritten: "day, " stays selected and X replaces it, while solved
    // survives.
    const OutsideEditCase cases[] = {
        {"sharing its start and end",
         "Your day, **sorted**",
         {12, 18},
         "Your day, **solved**",
         "X",
         "Your day, **solvedX**"},
        {"sharing its start",
         "Your day, **sorted**",
         {12, 18},
         "Your day, **sorting**",
         "X",
         "Your day, **sortingX**"},
        {"sharing its end",
         "Your day, **sorted**",
         {12, 18},
         "Your day, **fixed**",
         "X",
         "Your day, **fixedX**"},
        {"an app's name", "My Tidy App", {3, 7}, "My Tiny App", "X", "My TinyX App"},
        {"the selection's last word",
         "Your day, sorted",
         {5, 16},
         "Your day, solved",
         "X",
         "Your Xsolved"},
    };
    for (const BoundField& field : boundFields()) {
        SCOPED_TRACE(field.name);
        QWidget& widget = field.open();
        for (const OutsideEditCase& test : cases) {
            SCOPED_TRACE(test.name);
            writeOutside([&](Project& project) { field.words(project) = test.shown; });
            field.relaid();
            placeSelection(widget, test.selected.first, test.selected.second);
            // This write must leave none of the new word selected, or the letter typed next would
            // delete part of it.
            writeOutside([&](Project& project) { field.words(project) = test.outside; });
            field.relaid();
            QTest::keyClicks(&widget, test.typed);
            Project stored = base();
            EXPECT_EQ(field.words(stored), test.expected);
        }
    }
}

}  // namespace
}  // namespace kelto::app
