#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QTextEdit>
#include <functional>
#include <string>
#include <vector>

#include "KeltoApp/Canvas/CanvasArea.hpp"
#include "KeltoApp/Canvas/EditorCanvas.hpp"
#include "KeltoApp/Canvas/InlineTextEditor.hpp"
#include "KeltoApp/Canvas/SlideStage.hpp"
#include "KeltoApp/DocumentSupport/AgentCall.hpp"
#include "KeltoApp/Inspector/ElementPanel.hpp"
#include "KeltoApp/Inspector/InspectorView.hpp"
#include "KeltoApp/Inspector/ProjectPanel.hpp"
#include "KeltoApp/Inspector/TextContentEditor.hpp"
#include "KeltoApp/Support/PointerInput.hpp"
#include "KeltoApp/UIKit/MarkupTextEdit.hpp"
#include "StageFixture.hpp"

namespace kelto::testing {
namespace {

using app::EditorCanvas;
using app::InspectorView;

// The canvas and the inspector of one window, active, with the hero slide
// shown: what the user types in, presses on and drags.
class FollowWhileEditingTest : public StageFixture {
protected:
    FollowWhileEditingTest() {
        labels = {{"headline", "Headline"}};
        model->setSelection(EditorDesign::hero);
        auto* row = new QHBoxLayout(&window);
        area = new app::CanvasArea(*bridge, runtime, renderer.service());
        inspector = new InspectorView(*bridge, runtime);
        row->addWidget(area, 1);
        row->addWidget(inspector);
        window.resize(1300, 900);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        renderer.completeAll();
    }

    EditorCanvas& canvas() const { return area->stage().canvas(); }
    std::string headline() const { return uid(EditorDesign::hero, "headline"); }
    std::string storedHeadline() const {
        return model->project().slide(EditorDesign::hero)->headline.values.at("en-US");
    }
    // The hero's headline on the canvas, in scene points.
    QPointF headlineCentre() const {
        const ElementLayout& element = *canvas().loader().composed()->element(headline());
        const double k = canvas().displayFactor();
        return {element.frame.midX() * k, element.frame.midY() * k};
    }
    // A part of the hero's board where no element lies.
    QPointF emptyBoard() const { return QPointF(1000, 2600) * canvas().displayFactor(); }

    // What the keyboard types goes to the widget with the focus.
    static void type(const char* text) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClicks(focused, QString::fromUtf8(text));
    }
    void doubleClickHeadline() {
        QWidget& viewport = *canvas().viewport();
        const QPointF at = viewportPoint(canvas(), headlineCentre());
        click(viewport, at);
        sendMouse(viewport, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        sendMouse(viewport, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    void clickEmptyBoard() { click(*canvas().viewport(), viewportPoint(canvas(), emptyBoard())); }
    // Clicks into a field and puts the caret at its end.
    static void clickInto(QWidget& field, QWidget& surface) {
        QTest::mouseClick(&surface, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::keyClick(&field, Qt::Key_End);
    }
    // Selects the headline on the canvas and types at the end of its text
    // in the inspector.
    void typeInInspectorHeadline(const char* text) {
        click(*canvas().viewport(), viewportPoint(canvas(), headlineCentre()));
        auto* panel = qobject_cast<app::ElementPanel*>(&inspector->panel());
        ASSERT_NE(panel, nullptr);
        app::MarkupTextEdit& field = panel->textEditor()->field();
        clickInto(field, *field.viewport());
        type(text);
    }

    // The agent starts a call on `slide`, as its activity log tells.
    void agentCalls(const std::string& slide) {
        agentStartsCall(package, watchers, runtime.now(), "call-" + std::to_string(++calls), slide);
    }

    QWidget window;
    app::CanvasArea* area;
    InspectorView* inspector;
    int calls = 0;
};

// For each thing the user can have open, the agent works on another slide,
// and then on yet another, while the user goes on: nothing the user does is
// lost, the window stays where it is with the agent's marks on the slides
// it works on, and once the edit ends the window follows to the slide the
// agent went to last.
TEST_F(FollowWhileEditingTest, FollowingWaitsForTheEditToEndAndThenGoesWhereTheAgentWentLast) {
    struct Edit {
        const char* name;
        // Opens the edit, and types "ab" into a text.
        std::function<void()> begin;
        std::function<void()> goOn;
        std::function<void()> end;
        // What the user's input left in the project, once it ended.
        std::function<void()> expectStored;
    };
    std::string words = storedHeadline();
    std::string name = model->project().appName;
    QPointF dragged;
    const std::vector<Edit> edits = {
        {"the in-place editor",
         [&] {
             doubleClickHeadline();
             type("ab");
         },
         [&] { type("cd"); }, [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); },
         [&] {
             EXPECT_EQ(storedHeadline(), words + "abcd");
             EXPECT_EQ(canvas().inlineTextEditor(), nullptr);
             words = storedHeadline();
         }},
        {"the inspector's text of the headline", [&] { typeInInspectorHeadline("ab"); },
         [&] { type("cd"); }, [&] { clickEmptyBoard(); },
         [&] {
             EXPECT_EQ(storedHeadline(), words + "abcd");
             words = storedHeadline();
         }},
        {"the inspector's app name",
         [&] {
             inspector->setTab(InspectorView::Tab::project);
             auto& panel = dynamic_cast<app::ProjectPanel&>(inspector->panel());
             clickInto(panel.appNameField(), panel.appNameField());
             type("ab");
         },
         [&] { type("cd"); },
         [&] {
             clickEmptyBoard();
             inspector->setTab(InspectorView::Tab::slide);
         },
         [&] {
             EXPECT_EQ(model->project().appName, name + "abcd");
             name = model->project().appName;
         }},
        {"a drag on the board",
         [&] {
             dragged = headlineCentre();
             pressAt(canvas(), dragged);
             moveTo(canvas(), dragged + QPointF(20, 0), Qt::ControlModifier);
         },
         [&] {
             moveTo(canvas(), dragged + QPointF(40, 0), Qt::ControlModifier);
             ASSERT_TRUE(canvas().interaction().has_value());
             EXPECT_NEAR(canvas().live(headline()).offset.x(), 40, 1);
         },
         [&] { releaseAt(canvas(), dragged + QPointF(40, 0), Qt::ControlModifier); },
         [&] {
             EXPECT_EQ(undo.stack().text(undo.stack().count() - 1).toStdString(), "Move Headline");
             EXPECT_FALSE(canvas().interaction().has_value());
         }},
    };
    struct Way {
        const char* name;
        std::function<void(const std::string&)> agentWorksOn;
    };
    const std::vector<Way> ways = {
        {"a started call", [&](const std::string& slide) { agentCalls(slide); }},
        {"an outside change of one slide", [&](const std::string& slide) { agentTouch(slide); }},
    };
    for (const Way& way : ways) {
        for (const Edit& edit : edits) {
            SCOPED_TRACE(std::string(way.name) + ", " + edit.name);
            model->setSelection(EditorDesign::hero);
            renderer.completeAll();
            runtime.advance(3);  // the last run's marks are gone
            edit.begin();
            QWidget* typingIn = QApplication::focusWidget();

            way.agentWorksOn(EditorDesign::deviceTop);
            renderer.completeAll();
            way.agentWorksOn(EditorDesign::textOnly);
            renderer.completeAll();
            edit.goOn();
            runtime.advance(0);
            EXPECT_EQ(model->selection(), EditorDesign::hero);
            EXPECT_EQ(QApplication::focusWidget(), typingIn);
            EXPECT_TRUE(model->agentTouched().contains(EditorDesign::deviceTop));
            EXPECT_TRUE(model->agentTouched().contains(EditorDesign::textOnly));

            edit.end();
            edit.expectStored();
            runtime.advance(0);
            EXPECT_EQ(model->selection(), EditorDesign::textOnly);
            EXPECT_EQ(model->heldFollow(), std::nullopt);
        }
    }
}

// The user going to another slide (as a click in the slide list does) while
// typing, or by that very click, wins over the agent: the edit ends there
// and the window stays where the user went, the agent's marks on its slide.
TEST_F(FollowWhileEditingTest, ChoosingAnotherSlideEndsTheEditAndWinsOverTheAgent) {
    struct Edit {
        const char* name;
        std::function<void()> begin;
    };
    const std::vector<Edit> edits = {
        {"the in-place editor",
         [&] {
             doubleClickHeadline();
             type("ab");
         }},
        {"the inspector's text of the headline", [&] { typeInInspectorHeadline("ab"); }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        model->setSelection(EditorDesign::hero);
        renderer.completeAll();
        const std::string words = storedHeadline();
        edit.begin();
        agentCalls(EditorDesign::textOnly);
        renderer.completeAll();
        EXPECT_EQ(model->selection(), EditorDesign::hero);

        model->setSelection(EditorDesign::deviceTop);
        renderer.completeAll();
        runtime.advance(0);
        EXPECT_EQ(model->selection(), EditorDesign::deviceTop);
        EXPECT_EQ(model->heldFollow(), std::nullopt);
        EXPECT_TRUE(model->agentTouched().contains(EditorDesign::textOnly));
        EXPECT_EQ(storedHeadline(), words + "ab");
        EXPECT_EQ(canvas().inlineTextEditor(), nullptr);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace
}  // namespace kelto::testing
