#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <functional>
#include <string>
#include <vector>

#include "ElementPanelFixture.hpp"
#include "KeltoApp/Canvas/InlineTextEditor.hpp"
#include "KeltoApp/Inspector/ProjectLooksSection.hpp"
#include "KeltoApp/Inspector/ProjectPanel.hpp"
#include "KeltoApp/Inspector/TextContentEditor.hpp"
#include "KeltoApp/UIKit/MarkupTextEdit.hpp"

namespace kelto::app {
namespace {

using Kind = ElementLayout::Kind;
using testing::EditorDesign;

class OutsideEditCaretTest : public testing::ElementPanelFixture {
protected:
    void TearDown() override {
        projectPanel_.reset();
        ElementPanelFixture::TearDown();
    }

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
        Project changed = base();
        change(changed);
        model->show(changed);
    }

    std::unique_ptr<ProjectPanel> projectPanel_;
};

void placeCaret(QWidget& field, int position) {
    if (auto* line = qobject_cast<QLineEdit*>(&field)) {
        line->setCursorPosition(position);
    } else if (auto* block = qobject_cast<QPlainTextEdit*>(&field)) {
        QTextCursor cursor = block->textCursor();
        cursor.setPosition(position);
        block->setTextCursor(cursor);
    }
}

std::string& headlineIn(Project& project) {
    return project.slides[0].headline.values["en-US"];
}

TEST_F(OutsideEditCaretTest, TypingAfterAnOutsideEditLandsWhereTheCaretWasInTheText) {
    const ElementLayout headline = laidOut(EditorDesign::hero, "headline", Kind::text, "Headline");
    QGraphicsScene scene;
    struct Field {
        const char* name;
        std::function<QWidget&()> open;
        std::function<std::string&(Project&)> words;
        // What a view does besides the model's announcement to show it: the
        // canvas hands its in-place editor the element laid out again.
        std::function<void()> relaid = [] {};
    };
    InlineTextEditor* inlineEditor = nullptr;
    const std::vector<Field> fields = {
        {"the inspector's text field",
         [&]() -> QWidget& {
             return elementPanel(EditorDesign::hero, headline).textEditor()->field();
         },
         headlineIn},
        {"the canvas's in-place text editor",
         [&]() -> QWidget& {
             inlineEditor = new InlineTextEditor(*model, headline, 1);
             scene.addItem(inlineEditor);
             return inlineEditor->field();
         },
         headlineIn, [&] { inlineEditor->setElement(inlineEditor->element(), 1); }},
        {"the app's name", [&]() -> QWidget& { return projectPanel().appNameField(); },
         [](Project& project) -> std::string& { return project.appName; }},
        {"the shown look's name",
         [&]() -> QWidget& {
             model->showVariant(std::string(EditorDesign::look));
             return projectPanel().looksSection().nameField();
         },
         [](Project& project) -> std::string& {
             std::optional<std::string>& name = project.variants.at(0).name;
             return name ? *name : name.emplace();
         }},
    };
    struct Case {
        const char* name;
        std::string shown;
        int caret;
        std::string outside;
        const char* typed;
        std::string expected;
    };
    const Case cases[] = {
        {"a caret at the end stays at the end", "Plan itA", 8, "Plan it all, **every** day", "B",
         "Plan it all, **every** dayB"},
        {"words put before the caret move it along", "3x faster", 2, "NEW 3x faster", "Z",
         "NEW 3xZ faster"},
        {"words put after the caret leave it", "3x faster", 2, "3x faster, every day", "Z",
         "3xZ faster, every day"},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        QWidget& widget = field.open();
        for (const Case& test : cases) {
            SCOPED_TRACE(test.name);
            writeOutside([&](Project& project) { field.words(project) = test.shown; });
            field.relaid();
            placeCaret(widget, test.caret);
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
