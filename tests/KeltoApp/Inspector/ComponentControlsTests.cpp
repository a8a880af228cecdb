#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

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

class ComponentControlsTest : public testing::ElementPanelFixture {
protected:
    using ElementPanelFixture::ElementPanelFixture;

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

    ComponentSpec stored() const { return *freeElement(componentHero, "card").component; }
};

TEST_F(ComponentControlsTest, TheDefaultStyleIsShownAndWrittenWhenChosen) {
    ComponentControls& controls = controlsFor(ComponentSpec{.type = ComponentSpec::Kind::rating});
    const auto defaultStyle = ComponentSpec::defaultStyle(ComponentSpec::Kind::rating);
    const int shown = controls.stylePicker().currentIndex();
    EXPECT_EQ(controls.stylePicker().segmentText(shown).toLower().toStdString(),
              std::string(enumName(defaultStyle)));
    controls.stylePicker().activated(shown);
    EXPECT_EQ(stored().style, defaultStyle);
    EXPECT_EQ(undoLabels(), std::vector<std::string>{"Change Style"});
}

TEST_F(ComponentControlsTest, AFieldShowsTheFallbackAndStoresOnlyTheEditedLocale) {
    ComponentControls& controls = controlsFor(ComponentSpec{
        .type = ComponentSpec::Kind::award,
        .title = LocalizedText(std::map<std::string, std::string>{{"de-DE", "Preis"}})});
    auto& title = *qobject_cast<QLineEdit*>(controls.titleField());
    EXPECT_EQ(title.text(), "Preis");
    title.textEdited(QStringLiteral("B"));
    const LocalizedText expected(
        std::map<std::string, std::string>{{"de-DE", "Preis"}, {model->locale(), "B"}});
    EXPECT_EQ(stored().title, expected);
    EXPECT_EQ(undoLabels(), std::vector<std::string>{"Edit Title"});
}

TEST_F(ComponentControlsTest, TheScoreShowsItsValueAndTheToggleFollowsIt) {
    ComponentControls& controls = controlsFor(ComponentSpec{.type = ComponentSpec::Kind::rating});
    EXPECT_EQ(controls.starsText()->text(), QStringLiteral("\u2013"));
    EXPECT_DOUBLE_EQ(controls.starsSlider()->doubleValue(), 5.0);
    ASSERT_NE(controls.showScoreToggle(), nullptr);
    EXPECT_FALSE(controls.showScoreToggle()->isChecked());

    controls.showScoreToggle()->click();
    EXPECT_EQ(stored().value, 4.9);
    EXPECT_EQ(controls.starsText()->text(), "4.9");
    controls.showScoreToggle()->click();
    EXPECT_EQ(stored().value, std::nullopt);

    controls.starsSlider()->setValue(controls.starsSlider()->stepFor(3.0));
    EXPECT_EQ(stored().value, 3.0);
    EXPECT_TRUE(controls.showScoreToggle()->isChecked());
    EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Show Score", "Hide Score", "Change Score"}));

    ComponentControls& review =
        controlsFor(ComponentSpec{.type = ComponentSpec::Kind::review, .value = 4});
    EXPECT_EQ(review.showScoreToggle(), nullptr);
}

TEST_F(ComponentControlsTest, TheStarsAreRoundedToOneDecimal) {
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
    empty.addItemButton()->click();
    const LocalizedText added(
        std::map<std::string, std::string>{{model->locale(), "Another benefit"}});
    EXPECT_EQ(stored().items, std::vector<LocalizedText>{added});
    EXPECT_FALSE(empty.removeItemButtons()[0]->isEnabled());

    ComponentControls& full =
        controlsFor(ComponentSpec{.type = ComponentSpec::Kind::checklist,
                                  .items = std::vector<LocalizedText>(6, LocalizedText("Fast"))});
    EXPECT_FALSE(full.addItemButton()->isEnabled());
    EXPECT_TRUE(full.removeItemButtons()[5]->isEnabled());
}

TEST_F(ComponentControlsTest, TypingInOneRowIsOneStepAndTheNextRowStartsAnother) {
    ComponentControls& controls = controlsFor(
        ComponentSpec{.type = ComponentSpec::Kind::checklist,
                      .items = std::vector<LocalizedText>{LocalizedText("A"), LocalizedText("B")}});
    controls.itemFields()[0]->textEdited(QStringLiteral("A1"));
    controls.itemFields()[0]->textEdited(QStringLiteral("A12"));
    controls.itemFields()[1]->textEdited(QStringLiteral("B1"));
    EXPECT_EQ(stored().items->at(0).resolve(model->locale()), "A12");
    EXPECT_EQ(stored().items->at(1).resolve(model->locale()), "B1");
    EXPECT_EQ(undoLabels(), (std::vector<std::string>{"Edit Checklist", "Edit Checklist"}));
}

TEST_F(ComponentControlsTest, TheSymbolPickerHighlightsOnlyAListedChoice) {
    struct Case {
        std::optional<std::string> symbol;
        std::vector<std::string> highlighted;
    };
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
    elementPanel_->show();
    ASSERT_TRUE(button.isVisible());
    EXPECT_EQ(button.width(), button.sizeHint().width());
    EXPECT_LT(button.width(), button.parentWidget()->width());
    EXPECT_LT(button.font().pixelSize(), 12);  // the caption size
}

}  // namespace
}  // namespace kelto::app
