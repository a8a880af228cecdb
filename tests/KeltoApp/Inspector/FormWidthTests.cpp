#include <gtest/gtest.h>

#include <QScrollBar>
#include <algorithm>

#include "ElementPanelFixture.hpp"
#include "KeltoApp/Inspector/ProjectPanel.hpp"
#include "KeltoApp/Inspector/Rows/InstalledFamilies.hpp"
#include "KeltoApp/Support/AppearanceScope.hpp"
#include "KeltoApp/UIKit/FormScroll.hpp"

namespace kelto::app {
namespace {

using testing::EditorDesign;

// Families of the fonts the tests pin whose names run longest: a picker
// sized to its longest entry would push the form past its pane.
const std::vector<std::string> longFamilies = {
    "Inter",
    "Noto Sans Anatolian Hieroglyphs",
    "Noto Sans Egyptian Hieroglyphs",
    "Noto Sans Inscriptional Parthian",
    "Noto Sans Tifinagh Agraw Imazighen",
};

// The inspector's default width and its narrowest.
constexpr int paneWidths[] = {320, 280};

// Nothing of the form lies past the right edge of its pane: the column is
// as wide as the scroll area shows, and could not be narrower than that.
::testing::AssertionResult fitsItsPane(FormScroll& form) {
    const int shown = form.viewport()->width();
    const QWidget& column = form.column();
    if (column.minimumSizeHint().width() > shown || column.width() > shown) {
        return ::testing::AssertionFailure()
               << "the column needs " << column.minimumSizeHint().width() << " and is "
               << column.width() << " wide in a pane showing " << shown;
    }
    return ::testing::AssertionSuccess();
}

class FormWidthTest : public testing::ElementPanelFixture,
                      public ::testing::WithParamInterface<AppearanceSetting> {
protected:
    // A look shown, so that the looks section has all its rows; the two
    // languages of the design, so that each has its remove button; long
    // family names chosen for the text and the headline.
    FormWidthTest()
        : ElementPanelFixture(testing::editorDesignWith([](Project& project) {
              project.theme.fontFamily = longFamilies.back();
              project.theme.textStyles = std::map<std::string, TextStyle>{
                  {"headline", TextStyle{.fontFamily = longFamilies[1]}}};
              project.slides[0].elements.push_back(
                  SlideElement{.id = "note",
                               .kind = SlideElement::Kind::text,
                               .text = LocalizedText("A free text"),
                               .style = TextStyle{.fontFamily = longFamilies.back()}});
          })) {}
};

TEST_P(FormWidthTest, TheProjectTabFitsEveryPaneWidth) {
    const testing::AppearanceScope appearance(GetParam());
    model->showVariant(std::string(EditorDesign::look));
    ASSERT_EQ(model->variantID(), std::string(EditorDesign::look));
    for (const int width : paneWidths) {
        SCOPED_TRACE(width);
        ProjectPanel panel(*bridge, runtime, longFamilies);
        panel.resize(width, 700);
        panel.show();
        EXPECT_TRUE(fitsItsPane(panel.form()));
    }
}

TEST_P(FormWidthTest, AFreeTextsPanelFitsEveryPaneWidth) {
    const testing::AppearanceScope appearance(GetParam());
    // The machine's families, as the element panel offers them, hold long
    // names too.
    const std::vector<std::string>& installed = installedFamilies();
    ASSERT_TRUE(std::ranges::find(installed, longFamilies.back()) != installed.end());
    for (const int width : paneWidths) {
        SCOPED_TRACE(width);
        ElementPanel& panel = elementPanel(
            EditorDesign::hero,
            laidOut(EditorDesign::hero, "note", ElementLayout::Kind::text, "A free text"));
        ASSERT_NE(panel.typeSection(), nullptr);
        panel.resize(width, 700);
        panel.show();
        EXPECT_TRUE(fitsItsPane(panel.form()));
    }
}

INSTANTIATE_TEST_SUITE_P(Appearances, FormWidthTest,
                         ::testing::Values(AppearanceSetting::light, AppearanceSetting::dark),
                         [](const ::testing::TestParamInfo<AppearanceSetting>& info) {
                             return info.param == AppearanceSetting::dark ? "Dark" : "Light";
                         });

}  // namespace
}  // namespace kelto::app
