/*
 * Drives the headline's text editor inside an element panel and mostly reads the outcome from the
 * model's project, not from the field. A test first gets the editor from headlineEditor() and
 * then, where focus or painting matters, calls showActive() on the panel. The chip tests also
 * switch the model to a look, where the headline can be shared by all looks or belong to that one.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <QTextCursor>

#include "ElementPanelFixture.hpp"
#include "KeltoApp/Inspector/TextContentEditor.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/MarkupTextEdit.hpp"
#include "KeltoApp/UIKit/MenuButton.hpp"

namespace kelto::app {
namespace {

using Kind = ElementLayout::Kind;
using testing::EditorDesign;

constexpr const char* textHero = EditorDesign::hero;
const char* const textHeroHeadline = "slide:hero/headline";

class TextContentEditorTest : public testing::ElementPanelFixture {
protected:
    using ElementPanelFixture::ElementPanelFixture;

    TextContentEditor& headlineEditor() {
        ElementPanel& panel =
            elementPanel(textHero, laidOut(textHero, "headline", Kind::text, "Headline"));
        return *panel.textEditor();
    }

    // Shows the panel in an active window, as the inspector does.
    void showActive() {
        elementPanel_->show();
        elementPanel_->activateWindow();
        // A fatal assertion leaves just this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(QTest::qWaitForWindowActive(elementPanel_.get()));
    }

    std::string headline() const {
        // The result is dereferenced unchecked, so this is for tests where the headline has a
        // text; the deletion test asks has() instead.
        return *model->project().slides[0].headline.resolve(model->locale());
    }
};

// The first setPosition() moves anchor and caret together, the second the caret alone, so equal
// ends give a bare caret. textCursor() returns a copy, which is why it has to be set back.
void selectTextRange(MarkupTextEdit& field, int start, int end) {
    QTextCursor cursor = field.textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    field.setTextCursor(cursor);
}

TEST_F(TextContentEditorTest, CtrlBWrapsTheSelectedWordOnlyInTheFocusedEditor) {
    TextContentEditor& editor = headlineEditor();
    ASSERT_NO_FATAL_FAILURE(showActive());
    MarkupTextEdit& field = editor.field();
    ASSERT_EQ(headline(), "Write faster");

    struct Case {
        const char* name;
        int start;
        int end;
        bool focused;
        const char* after;
    };
    // The cases share one editor and run in order. The one that changes the text comes last, so
    // the first two can both expect the untouched headline.
    const Case cases[] = {
        {"a caret alone", 2, 2, true, "Write faster"},
        {"an unfocused editor", 0, 5, false, "Write faster"},
        {"one word selected", 0, 5, true, "**Write** faster"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selectTextRange(field, c.start, c.end);
        if (c.focused) {
            field.setFocus();
        } else {
            editor.accentButton().setFocusPolicy(Qt::StrongFocus);
            // The field loses focus but keeps its selection from 0 to 5, so focus alone decides
            // this case.
            editor.accentButton().setFocus();
        }
        // The key goes to whichever widget has focus, as a real key press would, and not straight
        // to the field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::ControlModifier);
        EXPECT_EQ(headline(), c.after);
    }
}

TEST_F(TextContentEditorTest, AFocusRequestForItsTextFocusesItAndTheBorderFollows) {
    struct Case {
        const char* name;
        std::string requested;
        bool focused;
    };
    const Case cases[] = {{"its own text", textHeroHeadline, true},
                          {"another text", "slide:hero/subhead", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The request is made before the editor is fetched and shown, so it has to last until
        // then.
        model->requestTextFocus(c.requested);
        TextContentEditor& editor = headlineEditor();
        ASSERT_NO_FATAL_FAILURE(showActive());
        EXPECT_EQ(editor.field().hasFocus(), c.focused);
        QColor magenta = Brand::magenta().resolved(editor.palette());
        // QColor compares alpha too, so the expected magenta needs the border's 0.7.
        magenta.setAlphaF(0.7);
        EXPECT_EQ(editor.borderColor(),
                  c.focused ? magenta : Brand::rule().resolved(editor.palette()));
    }
}

TEST_F(TextContentEditorTest, TheChipTellsWhoseTextItIs) {
    TextContentEditor& base = headlineEditor();
    EXPECT_TRUE(base.chip().isHidden());

    model->showVariant(std::string(EditorDesign::look));
    // The editor is fetched again after the switch to the look, and base is not used from here on.
    TextContentEditor& shared = headlineEditor();
    EXPECT_FALSE(shared.chip().isHidden());
    EXPECT_EQ(shared.chip().face().text(), "All looks");
    ASSERT_EQ(shared.chip().face().buttonMenu().actions().size(), 1);
    EXPECT_EQ(shared.chip().face().buttonMenu().actions()[0]->text(), "Change in This Look Only");
    // The same chip has to change its label and its menu in place, so the action is read afresh
    // below.
    shared.chip().face().buttonMenu().actions()[0]->trigger();
    EXPECT_EQ(shared.chip().face().text(), "This look");
    EXPECT_EQ(shared.chip().face().buttonMenu().actions()[0]->text(), "Use the Base Text");
}

TEST_F(TextContentEditorTest, TheChipsDotIsSevenPointsAcross) {
    model->showVariant(std::string(EditorDesign::look));
    TextContentEditor& shared = headlineEditor();
    ASSERT_NO_FATAL_FAILURE(showActive());
    const QImage drawn = shared.chip().face().grab().toImage();
    const QColor cyan = Brand::cyan().resolved(shared.palette());
    // The box around the pixels painted in the dot's colour.
    QRect dot;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor pixel = drawn.pixelColor(x, y);
            // The three channel differences are summed: 20, 20 and 19 make 59 and count, 20 each
            // make 60 and do not. Edge pixels blended with the background can drop out, hence the
            // 6 or 7 accepted below.
            if (std::abs(pixel.red() - cyan.red()) + std::abs(pixel.green() - cyan.green()) +
                    std::abs(pixel.blue() - cyan.blue()) <
                60) {
                // Uniting with a null rectangle gives the other one, so the first match starts the
                // box. With no match the width stays 0 and the checks fail.
                dot |= QRect(x, y, 1, 1);
            }
        }
    }
    EXPECT_GE(dot.width(), 6);
    EXPECT_LE(dot.width(), 7);
    EXPECT_GE(dot.height(), 6);
    EXPECT_LE(dot.height(), 7);
}

TEST_F(TextContentEditorTest, DeletingAllTheTextRemovesTheLocalesEntry) {
    TextContentEditor& editor = headlineEditor();
    editor.field().selectAll();
    // An emptied text has to remove the entry, not store an empty string for the locale.
    editor.field().textCursor().removeSelectedText();
    EXPECT_FALSE(model->project().slides[0].headline.has(model->locale()));
}

}  // namespace
}  // namespace kelto::app
