#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QScrollBar>
#include <algorithm>
#include <sstream>

#include "ElementPanelFixture.hpp"
#include "KeltoApp/Inspector/InspectorView.hpp"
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

// What a user reading the panel would call the widget.
std::string widgetName(const QWidget& widget) {
    std::string name = widget.metaObject()->className();
    if (!widget.objectName().isEmpty()) {
        name += " " + widget.objectName().toStdString();
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        name += " \"" + label->text().toStdString() + "\"";
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        name += " \"" + button->text().toStdString() + "\"";
    }
    return name;
}

// Nothing of a panel is cut off on the right: the panel needs no more than
// its width, each form's column no more than its pane shows, every widget
// shown lies across inside the widget that holds it, and every label,
// button and picker is at least as wide as it needs to be whole (a label
// that elides on purpose needs little).
::testing::AssertionResult nothingIsCutOff(QWidget& panel) {
    std::ostringstream faults;
    if (panel.minimumSizeHint().width() > panel.width()) {
        faults << "the panel needs " << panel.minimumSizeHint().width() << " and is "
               << panel.width() << " wide; ";
    }
    for (FormScroll* form : panel.findChildren<FormScroll*>()) {
        if (const ::testing::AssertionResult fits = fitsItsPane(*form); !fits) {
            faults << fits.message() << "; ";
        }
    }
    for (QWidget* widget : panel.findChildren<QWidget*>()) {
        if (widget->isWindow() || !widget->isVisibleTo(&panel)) {
            continue;
        }
        const QWidget& holder = *widget->parentWidget();
        const QRect place = widget->geometry();
        if (place.left() < 0 || place.right() >= holder.width()) {
            faults << widgetName(*widget) << " spans " << place.left() << " to " << place.right()
                   << " in " << widgetName(holder) << " " << holder.width() << " wide; ";
        }
        const bool whole = qobject_cast<QAbstractButton*>(widget) ||
                           qobject_cast<QComboBox*>(widget) ||
                           (qobject_cast<QLabel*>(widget) &&
                            widget->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored);
        if (whole && widget->width() < widget->minimumSizeHint().width()) {
            faults << widgetName(*widget) << " needs " << widget->minimumSizeHint().width()
                   << " and is " << widget->width() << " wide; ";
        }
    }
    if (faults.str().empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << faults.str();
}

// One panel the inspector can show: the Project tab, a board's own panel,
// the panel of one element of a board, laid out as the canvas records it,
// or, with no board, the empty state.
struct PanelCase {
    std::string name;
    std::string board;
    std::optional<ElementLayout> element;
    bool lookShown = false;
    bool projectTab = false;
};

constexpr const char* soloDeviceTop = "solo-device-top";
constexpr const char* soloText = "solo-text";
// A locale whose name is about the longest an inspector caption shows.
constexpr const char* longLocale = "zh-Hant-TW";

// A drawn frame with five finishes: its own three and the two flat ones.
DeviceFrame fiveFinishFrame() {
    DeviceFrame frame{.id = "phone-1", .name = "Phone 1", .platform = Platform::ios};
    frame.spec.finishes = {"deep-blue", "cosmic-orange", "silver"};
    frame.spec.defaultFinish = frame.spec.finishes.front();
    return frame;
}

ElementLayout laidOutOn(const std::string& board, const std::string& id, ElementLayout::Kind kind,
                        const std::string& label) {
    ElementLayout element{.id = id,
                          .owner = ElementOwner::slide(board),
                          .kind = kind,
                          .label = label,
                          .frame = Rect(100, 100, 200, 100)};
    if (kind == ElementLayout::Kind::device) {
        element.content = ElementLayout::DeviceContent{.frame = fiveFinishFrame()};
    }
    return element;
}

// Every kind of board and element the inspector has a panel for, each
// with what widens its panel most: a slide of each layout on its own, a
// spread's members, a creative in motion on its canvas, a slide placed by
// hand, every kind of background, an element of each kind (each component,
// a spread's own shape), long family names and the longest locale caption.
Project widestDesign() {
    return testing::editorDesignWith([](Project& project) {
        project.locales.push_back(longLocale);
        project.theme.fontFamily = longFamilies.back();
        project.theme.textStyles = std::map<std::string, TextStyle>{
            {"headline", TextStyle{.fontFamily = longFamilies[1]}}};
        const RGBColor ink{0.1, 0.2, 0.3, 1};
        const RGBColor paper{0.9, 0.8, 0.7, 1};

        Slide& hero = project.slides[0];
        hero.eyebrow = LocalizedText("New");
        hero.subhead = LocalizedText("Notes that keep up with you");
        hero.device = DeviceSlot{};
        hero.background = Fill{Fill::Linear{{ink, paper}}};
        hero.overrides[project.targets.front()] = SlideOverride{.archetype = Archetype::hero};
        hero.elements = {
            SlideElement{.id = "note",
                         .kind = SlideElement::Kind::text,
                         .text = LocalizedText("A free text"),
                         .style = TextStyle{.fontFamily = longFamilies.back()}},
            SlideElement{.id = "photo",
                         .kind = SlideElement::Kind::image,
                         .image = "assets/a-photo-with-a-rather-long-file-name.png"},
            SlideElement{.id = "phone", .kind = SlideElement::Kind::device, .device = DeviceSlot{}},
            SlideElement{.id = "star", .kind = SlideElement::Kind::symbol, .symbol = "star.fill"},
            SlideElement{.id = "blob",
                         .kind = SlideElement::Kind::shape,
                         .shape = ShapeKind::path,
                         .fill = Fill{Fill::Radial{{ink, paper}}},
                         .stroke = ink,
                         .path = "M0 50 C20 0 80 0 100 50 Z"},
            SlideElement{
                .id = "box", .kind = SlideElement::Kind::shape, .fill = Fill{Fill::Solid{ink}}},
        };
        for (const auto& [kind, name] : EnumNames<ComponentSpec::Kind>::values) {
            hero.elements.push_back(SlideElement{.id = std::string(name),
                                                 .kind = SlideElement::Kind::component,
                                                 .component = ComponentSpec{.type = kind}});
        }
        project.spreads[0].background = Fill{Fill::Solid{paper}};
        project.spreads[0].elements = {SlideElement{.id = "glow",
                                                    .kind = SlideElement::Kind::shape,
                                                    .fill = Fill{Fill::Linear{{ink, paper}}}}};

        Slide soloDevice = hero;
        soloDevice.id = soloDeviceTop;
        soloDevice.archetype = Archetype::deviceTop;
        soloDevice.elements.clear();
        soloDevice.overrides.clear();
        soloDevice.background = Fill{ImageFill{.path = "assets/backdrop.png"}};
        Slide text = soloDevice;
        text.id = soloText;
        text.archetype = Archetype::textOnly;
        text.device.reset();
        text.inverted = true;
        text.background.reset();
        project.slides.push_back(soloDevice);
        project.slides.push_back(text);
    });
}

std::vector<PanelCase> everyPanel() {
    using Kind = ElementLayout::Kind;
    const std::string hero = EditorDesign::hero;
    std::vector<PanelCase> cases = {
        {.name = "no slide selected"},
        {.name = "the Project tab", .board = hero, .projectTab = true},
        {.name = "the Project tab with a look shown",
         .board = hero,
         .lookShown = true,
         .projectTab = true},
        {.name = "a hero slide placed by hand", .board = hero},
        {.name = "a hero slide with a look shown", .board = hero, .lookShown = true},
        {.name = "a device-top slide", .board = soloDeviceTop},
        {.name = "a text slide", .board = soloText},
        {.name = "a spread's device-top member", .board = EditorDesign::deviceTop},
        {.name = "a spread's text member", .board = EditorDesign::textOnly},
        {.name = "a creative", .board = EditorDesign::creative},
        {.name = "a creative with a look shown",
         .board = EditorDesign::creative,
         .lookShown = true},
    };
    for (const bool look : {false, true}) {
        const std::string shown = look ? " with a look shown" : "";
        cases.push_back({.name = "a built-in text" + shown,
                         .board = hero,
                         .element = laidOutOn(hero, "headline", Kind::text, "Headline"),
                         .lookShown = look});
        cases.push_back(
            {.name = "a creative's built-in text" + shown,
             .board = EditorDesign::creative,
             .element = laidOutOn(EditorDesign::creative, "headline", Kind::text, "Headline"),
             .lookShown = look});
        cases.push_back({.name = "a free text" + shown,
                         .board = hero,
                         .element = laidOutOn(hero, "note", Kind::text, "Text"),
                         .lookShown = look});
    }
    cases.push_back({.name = "the slide's device",
                     .board = hero,
                     .element = laidOutOn(hero, "device", Kind::device, "Device")});
    cases.push_back({.name = "a free device",
                     .board = hero,
                     .element = laidOutOn(hero, "phone", Kind::device, "Device")});
    cases.push_back({.name = "an image",
                     .board = hero,
                     .element = laidOutOn(hero, "photo", Kind::image, "Image")});
    cases.push_back({.name = "an icon",
                     .board = hero,
                     .element = laidOutOn(hero, "star", Kind::symbol, "Icon")});
    cases.push_back({.name = "a path shape",
                     .board = hero,
                     .element = laidOutOn(hero, "blob", Kind::shape, "Shape")});
    cases.push_back({.name = "a rounded shape",
                     .board = hero,
                     .element = laidOutOn(hero, "box", Kind::shape, "Shape")});
    ElementLayout spreadShape = laidOutOn(EditorDesign::deviceTop, "glow", Kind::shape, "Glow");
    spreadShape.owner = ElementOwner::spread(EditorDesign::spread);
    cases.push_back(
        {.name = "a spread's shape", .board = EditorDesign::deviceTop, .element = spreadShape});
    for (const auto& [kind, name] : EnumNames<ComponentSpec::Kind>::values) {
        cases.push_back(
            {.name = "a " + std::string(name) + " component",
             .board = hero,
             .element = laidOutOn(hero, std::string(name), Kind::component, "Component")});
    }
    return cases;
}

class InspectorWidthTest : public testing::InspectorFixture,
                           public ::testing::WithParamInterface<AppearanceSetting> {
protected:
    InspectorWidthTest() : InspectorFixture(widestDesign()) {}

    // Brings `shown` up in the inspector as the user's selection would.
    void show(app::InspectorView& view, const PanelCase& shown) {
        model->showVariant(shown.lookShown ? std::optional<std::string>(EditorDesign::look)
                                           : std::nullopt);
        model->setSelectedElement(std::nullopt);
        model->setSelection(shown.board.empty() ? std::nullopt : std::optional(shown.board));
        if (shown.element) {
            ComposedSlide layout{.slideID = shown.board,
                                 .target = model->target(shown.board),
                                 .locale = model->locale(),
                                 .slideIDs = {shown.board}};
            layout.elements.push_back(*shown.element);
            model->record(layout);
            model->setSelectedElement(shown.element->uid());
        }
        view.setTab(shown.projectTab ? InspectorView::Tab::project : InspectorView::Tab::slide);
        settle();
        QCoreApplication::processEvents();
    }
};

TEST_P(InspectorWidthTest, EveryPanelFitsTheInspectorsMinimumWidth) {
    const testing::AppearanceScope appearance(GetParam());
    model->setLocale(longLocale);
    app::InspectorView& view = inspector();
    view.resize(InspectorView::minimumWidth, 900);
    static_cast<QWidget&>(view).show();
    for (const PanelCase& shown : everyPanel()) {
        SCOPED_TRACE(shown.name);
        show(view, shown);
        ASSERT_EQ(view.slidePanel() == nullptr,
                  shown.board.empty() || shown.element || shown.projectTab);
        ASSERT_EQ(qobject_cast<ElementPanel*>(&view.panel()) != nullptr, shown.element.has_value());
        EXPECT_EQ(view.width(), InspectorView::minimumWidth);
        EXPECT_TRUE(nothingIsCutOff(view.panel()));
    }
}

INSTANTIATE_TEST_SUITE_P(Appearances, InspectorWidthTest,
                         ::testing::Values(AppearanceSetting::light, AppearanceSetting::dark),
                         [](const ::testing::TestParamInfo<AppearanceSetting>& info) {
                             return info.param == AppearanceSetting::dark ? "Dark" : "Light";
                         });

INSTANTIATE_TEST_SUITE_P(Appearances, FormWidthTest,
                         ::testing::Values(AppearanceSetting::light, AppearanceSetting::dark),
                         [](const ::testing::TestParamInfo<AppearanceSetting>& info) {
                             return info.param == AppearanceSetting::dark ? "Dark" : "Light";
                         });

}  // namespace
}  // namespace kelto::app
