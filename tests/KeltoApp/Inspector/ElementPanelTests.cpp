#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <optional>

#include "KeltoKit/Platform/Drawing/Symbols.hpp"

#include "ElementPanelFixture.hpp"
#include "KeltoApp/Inspector/ComponentControls.hpp"
#include "KeltoApp/Inspector/Rows/DeviceControls.hpp"
#include "KeltoApp/Inspector/Rows/FillControl.hpp"
#include "KeltoApp/Inspector/Rows/SymbolGrid.hpp"
#include "KeltoApp/Inspector/Rows/TextStyleControls.hpp"
#include "KeltoApp/Inspector/TextContentEditor.hpp"
#include "KeltoApp/UIKit/ColorRow.hpp"
#include "KeltoApp/UIKit/ColorWell.hpp"
#include "KeltoApp/UIKit/DoubleSlider.hpp"
#include "KeltoApp/UIKit/FormSection.hpp"
#include "KeltoApp/UIKit/PopupPicker.hpp"
#include "KeltoApp/UIKit/SegmentedControl.hpp"
#include "PickerProbe.hpp"

namespace kelto::app {
namespace {

using Kind = ElementLayout::Kind;
using testing::EditorDesign;
using testing::editorDesignWith;

constexpr const char* hero = EditorDesign::hero;

class ElementPanelTest : public testing::ElementPanelFixture {
protected:
    using ElementPanelFixture::ElementPanelFixture;

    // The hero slide with one free element.
    void heroWith(SlideElement element) {
        model->setProject(editorDesignWith(
            [&](Project& project) { project.slides[0].elements.push_back(std::move(element)); }));
    }
};

TEST_F(ElementPanelTest, TheHeaderNamesTheWayBackTheSpreadAndWhatDeleteDoes) {
    struct Case {
        const char* name;
        std::string board;
        ElementLayout element;
        const char* back;
        bool badge;
        const char* deleteHelp;
        bool canDelete;
    };
    ElementLayout spreadOwned = laidOut(EditorDesign::deviceTop, "glow", Kind::shape, "Glow");
    spreadOwned.owner = ElementOwner::spread(EditorDesign::spread);
    const Case cases[] = {
        {"the headline", hero, laidOut(hero, "headline", Kind::text, "Headline"), "Slide", false,
         "Remove from this slide", false},
        {"the subhead", hero, laidOut(hero, "subhead", Kind::text, "Subhead"), "Slide", false,
         "Remove from this slide", true},
        {"a creative's headline", EditorDesign::creative,
         laidOut(EditorDesign::creative, "headline", Kind::text, "Headline"), "Art", false,
         "Remove from this slide", false},
        {"a spread's free shape", EditorDesign::deviceTop, spreadOwned, "Slide", true, "Delete",
         true},
    };
    model->setProject(editorDesignWith([](Project& project) {
        project.spreads[0].elements = {
            SlideElement{.id = "glow", .kind = SlideElement::Kind::shape}};
    }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementPanel& panel = elementPanel(c.board, c.element);
        EXPECT_EQ(panel.backButton().text(), c.back);
        EXPECT_EQ(!panel.spreadBadge().isHidden(), c.badge);
        EXPECT_EQ(panel.deleteButton().toolTip(), c.deleteHelp);
        EXPECT_EQ(panel.deleteButton().isEnabled(), c.canDelete);
    }
}

TEST_F(ElementPanelTest, TheBackButtonDeselectsAndDeleteRemovesAnEyebrow) {
    model->setProject(editorDesignWith(
        [](Project& project) { project.slides[0].eyebrow = LocalizedText("New"); }));
    ElementPanel& panel = elementPanel(hero, laidOut(hero, "eyebrow", Kind::text, "Eyebrow"));
    panel.deleteButton().click();
    EXPECT_EQ(model->project().slides[0].eyebrow, std::nullopt);
    EXPECT_EQ(undoSteps(), 1);

    ElementPanel& again = elementPanel(hero, laidOut(hero, "headline", Kind::text, "Headline"));
    again.backButton().click();
    EXPECT_EQ(model->selectedElement(), std::nullopt);
}

TEST_F(ElementPanelTest, ABuiltInTextShowsOnlyItsEditorAndAFreeTextItsControls) {
    ElementPanel& builtIn = elementPanel(hero, laidOut(hero, "headline", Kind::text, "Headline"));
    ASSERT_NE(builtIn.textEditor(), nullptr);
    EXPECT_EQ(builtIn.rolePicker(), nullptr);
    EXPECT_EQ(builtIn.stickerRow(), nullptr);
    EXPECT_EQ(builtIn.typeSection(), nullptr);

    heroWith(
        SlideElement{.id = "note", .kind = SlideElement::Kind::text, .text = LocalizedText("Hi")});
    ElementPanel& free = elementPanel(hero, laidOut(hero, "note", Kind::text, "Text"));
    ASSERT_NE(free.rolePicker(), nullptr);
    EXPECT_EQ(free.rolePicker()->currentText(), "Subhead");
    EXPECT_EQ(free.alignPicker()->currentIndex(), 1);
    testing::pickValue(*free.rolePicker(), "subhead");
    EXPECT_EQ(freeElement(hero, "note").role, TextRole::subhead);
    EXPECT_EQ(undoLabels().back(), "Change Text Style");
}

TEST_F(ElementPanelTest, TheStickerMergesADragAndResetRemovesTheFill) {
    heroWith(
        SlideElement{.id = "note", .kind = SlideElement::Kind::text, .text = LocalizedText("Hi")});
    ElementPanel& panel = elementPanel(hero, laidOut(hero, "note", Kind::text, "Text"));
    panel.stickerRow()->well().pick(QColor(255, 0, 0));
    panel.stickerRow()->well().pick(QColor(0, 0, 255));
    EXPECT_EQ(freeElement(hero, "note").fill, Fill{Fill::Solid{RGBColor(0, 0, 1, 1)}});
    EXPECT_EQ(undoLabels(), std::vector<std::string>{"Change Sticker"});
    panel.stickerRow()->resetButton().click();
    EXPECT_EQ(freeElement(hero, "note").fill, std::nullopt);
    EXPECT_EQ(undoLabels().back(), "Remove Sticker");
}

TEST_F(ElementPanelTest, ClearingTheLastStyleFieldRemovesTheStyle) {
    heroWith(
        SlideElement{.id = "note", .kind = SlideElement::Kind::text, .text = LocalizedText("Hi")});
    ElementPanel& panel = elementPanel(hero, laidOut(hero, "note", Kind::text, "Text"));
    panel.typeControls()->capitalsToggle().click();
    EXPECT_NE(freeElement(hero, "note").style, std::nullopt);
    panel.typeControls()->capitalsToggle().click();
    EXPECT_EQ(freeElement(hero, "note").style, std::nullopt);
}

TEST_F(ElementPanelTest, ChoosingNoFillKeepsTheShapeVisible) {
    const RGBColor red(1, 0, 0, 1);
    struct Case {
        const char* name;
        std::optional<Fill> fill;
        std::optional<RGBColor> stroke;
        std::optional<RGBColor> strokeAfter;
    };
    const Case cases[] = {
        {"no fill and no stroke", std::nullopt, std::nullopt, Theme::kelto().accent},
        {"a fill and a stroke", Fill{Fill::Solid{red}}, red, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heroWith(SlideElement{
            .id = "blob", .kind = SlideElement::Kind::shape, .fill = c.fill, .stroke = c.stroke});
        ElementPanel& panel = elementPanel(hero, laidOut(hero, "blob", Kind::shape, "Shape"));
        panel.fillControl()->choose("none");
        EXPECT_EQ(freeElement(hero, "blob").fill, std::nullopt);
        EXPECT_EQ(freeElement(hero, "blob").stroke, c.strokeAfter);
    }
}

TEST_F(ElementPanelTest, ShapeRowsFollowTheKind) {
    struct Case {
        std::optional<ShapeKind> kind;
        bool corners;
        bool path;
        double height;
    };
    const Case cases[] = {
        {std::nullopt, true, false, 0.6},       {ShapeKind::roundedRectangle, true, false, 0.6},
        {ShapeKind::circle, false, false, 1.0}, {ShapeKind::capsule, false, false, 0.3},
        {ShapeKind::arrow, false, false, 0.6},  {ShapeKind::path, false, true, 0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind ? std::string(enumName(*c.kind)) : "no kind");
        heroWith(SlideElement{.id = "blob", .kind = SlideElement::Kind::shape, .shape = c.kind});
        ElementPanel& panel = elementPanel(hero, laidOut(hero, "blob", Kind::shape, "Shape"));
        FormSection& section = *panel.contentSection();
        EXPECT_EQ(section.isRowVisible(panel.cornersSlider()), c.corners);
        EXPECT_EQ(section.isRowVisible(panel.pathField()), c.path);
        EXPECT_NEAR(panel.heightSlider()->doubleValue(), c.height, 0.005);
    }
}

TEST_F(ElementPanelTest, APartialPathIsStoredAsTypedAndAnEmptyOneStaysEmpty) {
    heroWith(
        SlideElement{.id = "blob", .kind = SlideElement::Kind::shape, .shape = ShapeKind::path});
    ElementPanel& panel = elementPanel(hero, laidOut(hero, "blob", Kind::shape, "Shape"));
    QPlainTextEdit& path = *panel.pathField();
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    path.setFocus();
    path.setPlainText("M0 50 C20");
    EXPECT_EQ(freeElement(hero, "blob").path, "M0 50 C20");
    path.setPlainText("");
    EXPECT_EQ(freeElement(hero, "blob").path, "");
    EXPECT_EQ(undoLabels(), std::vector<std::string>{"Change Path"});
}

TEST_F(ElementPanelTest, TheSymbolAndPathFieldsTakeUndoAndOutsideEditsWhileTypedIn) {
    struct Case {
        const char* name;
        SlideElement element;
        std::function<QWidget*(ElementPanel&)> field;
        std::function<QString(const QWidget*)> shown;
        std::optional<std::string> SlideElement::*stored;
        const char* typed;
        std::string outside;
    };
    const auto lineText = [](const QWidget* field) {
        return qobject_cast<const QLineEdit*>(field)->text();
    };
    const auto blockText = [](const QWidget* field) {
        return qobject_cast<const QPlainTextEdit*>(field)->toPlainText();
    };
    const Case cases[] = {
        {"symbol",
         SlideElement{.id = "mark", .kind = SlideElement::Kind::symbol, .symbol = "bell.fill"},
         [](ElementPanel& panel) { return panel.symbolField(); }, lineText, &SlideElement::symbol,
         "heart.fill", "bolt.fill"},
        {"path",
         SlideElement{.id = "mark",
                      .kind = SlideElement::Kind::shape,
                      .shape = ShapeKind::path,
                      .path = "M0 0"},
         [](ElementPanel& panel) { return panel.pathField(); }, blockText, &SlideElement::path,
         "M0 0 L9 9", "M0 0 L5 5 Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        undo.stack().clear();
        heroWith(c.element);
        const Kind kind = c.element.kind == SlideElement::Kind::symbol ? Kind::symbol : Kind::shape;
        ElementPanel& panel = elementPanel(hero, laidOut(hero, "mark", kind, "Mark"));
        showWithHistoryKeys(panel);
        QWidget* field = c.field(panel);
        const std::string before = *(c.element.*c.stored);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, c.typed);
        EXPECT_EQ(freeElement(hero, "mark").*c.stored, c.typed);

        undo.stack().undo();
        EXPECT_EQ(c.shown(field).toStdString(), before);
        model->updateElement(*panel.element(), "Agent", std::nullopt,
                             [&](SlideElement& element) { element.*c.stored = c.outside; });
        EXPECT_EQ(c.shown(field).toStdString(), c.outside);
        EXPECT_TRUE(field->hasFocus());
    }
}

TEST_F(ElementPanelTest, EverySymbolOfferedIsOneTheEngineDraws) {
    for (const std::vector<std::string>* names :
         {&ElementPanel::iconSymbols(), &ComponentControls::symbols()}) {
        for (const std::string& name : *names) {
            EXPECT_TRUE(Symbols::exists(name)) << name;
        }
    }
    heroWith(SlideElement{.id = "star", .kind = SlideElement::Kind::symbol, .symbol = "bell.fill"});
    ElementPanel& panel = elementPanel(hero, laidOut(hero, "star", Kind::symbol, "Icon"));
    EXPECT_EQ(panel.iconGrid()->names(), ElementPanel::iconSymbols());
    ASSERT_EQ(panel.iconGrid()->highlighted().size(), 1u);
    EXPECT_EQ(panel.iconGrid()->highlighted()[0]->toolTip(), "bell.fill");
    panel.iconGrid()->cells()[0]->click();
    EXPECT_EQ(freeElement(hero, "star").symbol, "star.fill");
    // A name the engine doesn't know is stored when Return confirms it.
    panel.symbolField()->setText(QStringLiteral("no.such"));
    emit panel.symbolField()->returnPressed();
    EXPECT_EQ(freeElement(hero, "star").symbol, "no.such");
    EXPECT_TRUE(panel.iconGrid()->highlighted().empty());
    EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Change Icon", "Change Icon"}));
}

TEST_F(ElementPanelTest, TheSlidesOwnDeviceIsEditedOnTheSlideAsOneStep) {
    model->setProject(
        editorDesignWith([](Project& project) { project.slides[0].device = DeviceSlot{}; }));
    ElementPanel& panel = elementPanel(hero, laidOut(hero, "device", Kind::device, "Device"));
    ASSERT_NE(panel.deviceControls(), nullptr);
    panel.deviceControls()->zoomToggle().click();
    EXPECT_NE(model->project().slides[0].device->crop, std::nullopt);
    EXPECT_EQ(undoSteps(), 1);
    undo.stack().undo();
    EXPECT_EQ(model->project().slides[0].device->crop, std::nullopt);
}

TEST_F(ElementPanelTest, EditsOfAnElementDeletedMeanwhileChangeNothing) {
    heroWith(SlideElement{.id = "blob", .kind = SlideElement::Kind::shape});
    ElementPanel& panel = elementPanel(hero, laidOut(hero, "blob", Kind::shape, "Shape"));
    model->setProject(EditorDesign::project());
    panel.outlineRow()->well().pick(QColor(255, 0, 0));
    panel.heightSlider()->setValue(panel.heightSlider()->stepFor(2));
    EXPECT_EQ(undoSteps(), 0);
}

}  // namespace
}  // namespace kelto::app
