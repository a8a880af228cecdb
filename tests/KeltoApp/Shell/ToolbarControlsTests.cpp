/*
 * Tests the toolbar's controls against a real project model opened from a package on disk, with a
 * fake runtime and fake hooks around it. Controls are built on a bridge to that model, and the
 * tests go both ways: a click or a triggered action must change the model, and a change in the
 * model must show in the control. Exports run through the fake runtime, which can hold jobs and
 * count them. The last tests grab the buttons as images and judge their colours in light and dark.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <vector>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/DocumentSupport/FakeRuntime.hpp"
#include "KeltoApp/DocumentSupport/FakeUiHooks.hpp"
#include "KeltoApp/DocumentSupport/FixturePackage.hpp"
#include "KeltoApp/Panels/LibraryPopup.hpp"
#include "KeltoApp/Panels/LibraryTiles.hpp"
#include "KeltoApp/Shell/Toolbar/ExportButton.hpp"
#include "KeltoApp/Shell/Toolbar/InsertMenu.hpp"
#include "KeltoApp/Shell/Toolbar/ModePicker.hpp"
#include "KeltoApp/Shell/Toolbar/TargetControls.hpp"
#include "KeltoApp/Shell/Toolbar/ZoomMenu.hpp"
#include "KeltoApp/Support/AppearanceScope.hpp"
#include "KeltoApp/Support/QtPrinters.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"

namespace kelto::app {
namespace {

// Two phones, an unknown target and a creative canvas, in three languages
// (one of them without a name), and a header creative.
Project toolbarProject() {
    Project project = testing::FixturePackage::sampleProject();
    project.targets = {"ios.iphone-6.9", "no.such-target", "play.phone"};
    project.locales = {"de-DE", "en-US", "xx-YY"};
    // The slide inside the creative carries the id, so selecting "hero" selects this creative.
    project.creatives = {Creative{.canvas = "ios.header", .slide = Slide{.id = "hero"}}};
    return project;
}

class ToolbarControlsTest : public ::testing::Test {
protected:
    // The default argument gives gtest the constructor without arguments that its fixtures need.
    explicit ToolbarControlsTest(const Project& project = toolbarProject()) : package(project) {}

    // The order of these members matters: the model is opened from the package, the runtime and
    // the hooks, and the bridge is made from the model. They are destroyed the other way round, so
    // the bridge goes before the model.
    testing::FixturePackage package;
    testing::FakeRuntime runtime;
    testing::FakeUiHooks hooks;
    std::unique_ptr<ProjectModel> model = ProjectModel::open(package.root(), runtime, hooks);
    ModelBridge bridge{*model};
};

// Reads the segments in the order of the picker's child widgets, which the tests take as their
// order on screen. The picker must exist, so callers check for null first.
std::vector<QString> segmentTitles(const TargetControls& controls) {
    std::vector<QString> titles;
    for (const QAbstractButton* segment :
         controls.devicePicker()->findChildren<QAbstractButton*>()) {
        titles.push_back(segment->text());
    }
    return titles;
}

TEST_F(ToolbarControlsTest, KnownTargetsGiveSegmentsAndLocalesRowsInProjectOrder) {
    TargetControls controls(bridge);
    ASSERT_NE(controls.devicePicker(), nullptr);
    EXPECT_EQ(segmentTitles(controls), (std::vector<QString>{"iPhone", "Android"}));
    ASSERT_NE(controls.languageMenu(), nullptr);
    std::vector<QString> rows;
    for (const QAction* row : controls.languageMenu()->menu()->actions()) {
        rows.push_back(row->text());
    }
    // "xx-YY" has no language name, so its code stands in both places of the row.
    EXPECT_EQ(rows,
              (std::vector<QString>{TargetControls::languageRowTitle("de-DE"),
                                    TargetControls::languageRowTitle("en-US"), "xx-YY  xx-YY"}));
    EXPECT_TRUE(rows[0].endsWith("  de-DE"));
    // The expected titles above come from the same function as the rows, so on their own they
    // would not notice a missing language name. This line does.
    EXPECT_NE(rows[0], "de-DE  de-DE");

    controls.languageMenu()->menu()->actions()[0]->trigger();
    EXPECT_EQ(model->locale(), "de-DE");
    // The second segment is the third target of the project, because the unknown one between them
    // gets no segment.
    controls.devicePicker()->findChildren<QAbstractButton*>()[1]->click();
    EXPECT_EQ(model->targetID(), "play.phone");
}

TEST_F(ToolbarControlsTest, TheDevicePickerIsOffForACreativeOnItsOwnCanvasOnly) {
    TargetControls controls(bridge);
    QWidget& picker = *controls.devicePicker();
    EXPECT_TRUE(picker.isEnabled());
    EXPECT_EQ(picker.toolTip(), "Store target");
    // The model is in slide mode here, so the creative's own canvas is what is being edited.
    model->setSelection("hero");
    EXPECT_FALSE(picker.isEnabled());
    EXPECT_EQ(picker.toolTip(), "Header and search art have a canvas of their own");
    // "hero" is still selected, so the picker depends on the mode as well as on the selection.
    model->setMode(ProjectModel::Mode::overview);
    EXPECT_TRUE(picker.isEnabled());
    EXPECT_EQ(picker.toolTip(), "Store target");
}

TEST_F(ToolbarControlsTest, TheControlsAreRemadeOnlyWhenTargetsOrLocalesChange) {
    // Done before the controls are built, so they start with one known target and one locale.
    model->edit("Trim", std::nullopt, [](Project& project) {
        project.targets = {"ios.iphone-6.9", "no.such-target"};
        project.locales = {"en-US"};
    });
    TargetControls controls(bridge);
    EXPECT_EQ(controls.devicePicker(), nullptr);  // one known target is no choice
    EXPECT_EQ(controls.languageMenu(), nullptr);
    // The width with neither control present, kept to show later that the new menu makes the
    // toolbar ask for more room.
    const int emptyWidth = controls.sizeHint().width();

    model->edit("Headline", std::nullopt,
                [](Project& project) { project.slides[0].headline = LocalizedText("Hi"); });
    EXPECT_EQ(controls.languageMenu(), nullptr);

    model->edit("Add German", std::nullopt,
                [](Project& project) { project.locales.push_back("de-DE"); });
    ASSERT_NE(controls.languageMenu(), nullptr);
    EXPECT_GT(controls.sizeHint().width(), emptyWidth);
    // The address is kept so that the check after the next edit can tell the same button from a
    // new one. Remaking it on an edit to a headline would, for example, close a menu the user has
    // open.
    const QToolButton* menu = controls.languageMenu();
    model->edit("Headline", std::nullopt,
                [](Project& project) { project.slides[0].headline = LocalizedText("Hey"); });
    EXPECT_EQ(controls.languageMenu(), menu);
}

TEST_F(ToolbarControlsTest, TheModePickerShowsAndSetsTheMode) {
    ModePicker picker(bridge);
    // The mode's number is the button's id in the group, so the enum values and the ids must stay
    // in step.
    EXPECT_TRUE(picker.segments().button(int(ProjectModel::Mode::slide))->isChecked());
    picker.segments().button(int(ProjectModel::Mode::looks))->click();
    EXPECT_EQ(model->mode(), ProjectModel::Mode::looks);
    // The other direction: the model changes by itself and the picker has to follow.
    model->setMode(ProjectModel::Mode::overview);
    EXPECT_TRUE(picker.segments().button(int(ProjectModel::Mode::overview))->isChecked());
    EXPECT_EQ(picker.segments().button(int(ProjectModel::Mode::slide))->toolTip(),
              "Slide (Ctrl+E)");
}

TEST_F(ToolbarControlsTest, TheZoomMenuShowsTheFitAsAPercentageAndFollowsTheStops) {
    model->setSelection("intro");
    // The fit is a number reported to the model per mode. It has to be there before zoomToFit can
    // use it.
    model->setZoomFit(ProjectModel::Mode::slide, 0.63);
    model->zoomToFit();
    ZoomMenu zoom(bridge);
    EXPECT_EQ(zoom.text(), "63%");
    EXPECT_TRUE(zoom.isEnabled());
    EXPECT_TRUE(zoom.zoomIn().isEnabled());

    // The last step is the largest zoom, so there is nothing further to zoom in to.
    model->setZoom(ProjectModel::zoomSteps.back());
    EXPECT_FALSE(zoom.zoomIn().isEnabled());
    EXPECT_TRUE(zoom.zoomOut().isEnabled());
    // The fit reported earlier is remembered, so this returns to 63% from the largest stop.
    zoom.zoomToFit().trigger();
    EXPECT_EQ(zoom.text(), "63%");

    const QList<QAction*> items = zoom.menu()->actions();
    std::vector<QString> stops;
    // The first four entries of the menu are not zoom stops. An entry added before the stops moves
    // this index and the one used below.
    for (qsizetype index = 4; index < items.size(); ++index) {
        stops.push_back(items[index]->text());
    }
    EXPECT_EQ(stops, (std::vector<QString>{"50%", "75%", "100%", "150%", "200%", "300%"}));
    // Index 4 is 50% and 5 is 75%, so 6 is 100%.
    items[6]->trigger();
    EXPECT_EQ(zoom.text(), "100%");
    // Halves round up: 62.5 becomes 63, where rounding to the even number would give 62, and 33.5
    // becomes 34, where cutting off would give 33.
    EXPECT_EQ(ZoomMenu::percent(0.625), "63%");
    EXPECT_EQ(ZoomMenu::percent(0.335), "34%");
}

TEST_F(ToolbarControlsTest, TheZoomMenuIsOffWhileTheModeHasNothingToZoom) {
    // In slide mode, no selection means there is no slide to zoom.
    model->setSelection(std::nullopt);
    ZoomMenu zoom(bridge);
    EXPECT_FALSE(zoom.isEnabled());
    model->setSelection("intro");
    EXPECT_TRUE(zoom.isEnabled());
}

TEST_F(ToolbarControlsTest, InsertOpensTheLibraryOnlyWithASelection) {
    model->setSelection(std::nullopt);
    InsertMenu insert(bridge, runtime);
    EXPECT_FALSE(insert.isEnabled());
    // The request comes through the bridge and not from the button, so the disabled button alone
    // would not stop it.
    emit bridge.showLibraryRequested();
    EXPECT_FALSE(insert.isLibraryOpen());
    emit bridge.hideLibraryRequested();  // closed already: nothing to do
    EXPECT_FALSE(insert.isLibraryOpen());

    model->setSelection("hero");  // a creative counts as a selected slide
    EXPECT_TRUE(insert.isEnabled());
    insert.click();
    ASSERT_TRUE(insert.isLibraryOpen());
    // A second request must leave the library open. It is not a toggle.
    emit bridge.showLibraryRequested();
    EXPECT_TRUE(insert.isLibraryOpen());
    emit bridge.hideLibraryRequested();
    EXPECT_FALSE(insert.isLibraryOpen());
}

TEST_F(ToolbarControlsTest, TheLibraryInsertsIntoTheSelectionAndCloses) {
    model->setSelection("intro");
    InsertMenu insert(bridge, runtime);
    insert.openLibrary();
    ASSERT_TRUE(insert.isLibraryOpen());
    // The insert menu hands the library out as a more general type; the cast gives null if it is
    // something else.
    auto* library = qobject_cast<LibraryPopup*>(insert.library());
    ASSERT_NE(library, nullptr);

    // "intro" is the first slide of the sample project, so the new element is counted there.
    const std::size_t before = model->project().slides[0].elements.size();
    library->basicTile("Text")->click();
    EXPECT_FALSE(insert.isLibraryOpen());
    EXPECT_EQ(model->project().slides[0].elements.size(), before + 1);
}

// Lists what a user would see in the menu: hidden actions are left out, and a separator becomes a
// dash so that its place is checked too.
std::vector<QString> visibleMenuEntries(const ExportButton& control) {
    std::vector<QString> entries;
    for (const QAction* action : control.button().menu()->actions()) {
        if (action->isVisible()) {
            entries.push_back(action->isSeparator() ? QStringLiteral("—") : action->text());
        }
    }
    return entries;
}

TEST_F(ToolbarControlsTest, ExportOffersAllLooksOnceTheBaseHasALookAlsoWhileItIsShown) {
    ExportButton control(bridge);
    EXPECT_EQ(visibleMenuEntries(control),
              (std::vector<QString>{"Export to Folders", "Export for fastlane"}));

    // Creating a look also shows it, so the menu is compared while the look, and not the base, is
    // on screen. The entry must depend on the looks that exist, not on the one shown.
    model->createVariant("Dark");
    const std::vector<QString> withLooks{"Export to Folders", "Export for fastlane", "—",
                                         "Export All Looks"};
    EXPECT_EQ(visibleMenuEntries(control), withLooks);
    ASSERT_TRUE(model->variantID().has_value());  // the new look is shown
    EXPECT_EQ(visibleMenuEntries(control), withLooks);
}

TEST_F(ToolbarControlsTest, ExportIsBusyAndStartsNothingWhileAnExportRuns) {
    ExportButton control(bridge);
    ASSERT_TRUE(control.isEnabled());
    EXPECT_FALSE(control.isBusy());

    // Held jobs do not finish, so the export is still running when the checks below are made.
    runtime.holdJobs(true);
    control.button().click();
    ASSERT_TRUE(model->isExporting());
    EXPECT_TRUE(control.isBusy());
    EXPECT_FALSE(control.isEnabled());
    // Counted after the first export has started, so any rise would come from the two actions
    // below. They are triggered directly, which a disabled button does not prevent.
    const std::size_t started = runtime.jobsStarted();
    control.exportForFastlane().trigger();
    control.exportAllLooks().trigger();
    EXPECT_EQ(runtime.jobsStarted(), started);
}

TEST_F(ToolbarControlsTest, ExportNeedsSlidesOrCreatives) {
    ExportButton control(bridge);
    // A copy is changed and set as a whole. The creatives stay, which is enough to keep the export
    // enabled.
    Project creativesOnly = model->project();
    creativesOnly.slides.clear();
    model->setProject(creativesOnly);
    EXPECT_TRUE(control.isEnabled());  // the exporter writes creatives too

    Project empty = creativesOnly;
    empty.creatives.clear();
    model->setProject(empty);
    EXPECT_FALSE(control.isEnabled());
}

// How the language button is drawn: the lightness of its face (the most
// common one inside its frame) and the lightest and darkest pixels of its
// icon, at its left end.
struct ButtonLook {
    // The three values are lightnesses from 0 for black to 255 for white.
    int face;
    int iconLightest;
    int iconDarkest;
};

ButtonLook buttonLook(QToolButton& button) {
    const QImage image = button.grab().toImage();
    std::array<int, 256> counts{};
    // The extremes start at the opposite ends, so the first icon pixel replaces both.
    ButtonLook look{0, 0, 255};
    // The three outermost pixels on each side are skipped, as they belong to the frame and not to
    // the face.
    for (int y = 3; y < image.height() - 3; ++y) {
        for (int x = 3; x < image.width() - 3; ++x) {
            const int lightness = image.pixelColor(x, y).lightness();
            ++counts[static_cast<std::size_t>(lightness)];
            // The icon is taken to fill the columns right after the frame: with an icon 16 pixels
            // wide, those are columns 3 to 18.
            if (x < 3 + button.iconSize().width()) {
                look.iconLightest = std::max(look.iconLightest, lightness);
                look.iconDarkest = std::min(look.iconDarkest, lightness);
            }
        }
    }
    // The position of the highest count is itself the lightness. On a tie the darker one wins, as
    // max_element returns the first.
    look.face = static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
    return look;
}

TEST_F(ToolbarControlsTest, TheLanguageButtonTurnsDarkWithItsGlobeInAWindowSwitchedToDark) {
    const testing::AppearanceScope light(AppearanceSetting::light);
    TargetControls controls(bridge);
    controls.show();
    // The reference is used again after the switch, so the button has to be restyled in place and
    // not remade.
    QToolButton& button = *controls.languageMenu();
    const ButtonLook before = buttonLook(button);
    EXPECT_GT(before.face, 180);
    // On a light face the globe must have pixels more than 120 steps darker. After the switch the
    // check is turned round and asks for pixels that much lighter.
    EXPECT_LT(before.iconDarkest, before.face - 120);

    const testing::AppearanceScope dark(AppearanceSetting::dark);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(Brand::isDark(button.palette()));
    const ButtonLook after = buttonLook(button);
    EXPECT_LT(after.face, 100);
    EXPECT_GT(after.iconLightest, after.face + 120);
}

// The most common colour inside a button's frame.
QColor faceColour(QAbstractButton& button) {
    // The flat face repeats one exact colour, while the smoothed edges of text spread over many,
    // so the highest count finds the face. The button must be more than 6 pixels wide and high, or
    // there would be nothing to count.
    const QImage image = button.grab().toImage();
    std::map<QRgb, int> counts;
    for (int y = 3; y < image.height() - 3; ++y) {
        for (int x = 3; x < image.width() - 3; ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    return QColor::fromRgb(
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            // Map entries compare by their key first, so the count has to be named here, or the
            // largest colour value would win.
            return a.second < b.second;
        })->first);
}

TEST_F(ToolbarControlsTest, TheCheckedDeviceStandsApartFromTheOthersInEitherAppearance) {
    for (const AppearanceSetting setting : {AppearanceSetting::light, AppearanceSetting::dark}) {
        SCOPED_TRACE(setting == AppearanceSetting::dark ? "dark" : "light");
        const testing::AppearanceScope appearance(setting);
        TargetControls controls(bridge);
        controls.show();
        QAbstractButton* checked = nullptr;
        QAbstractButton* unchecked = nullptr;
        // The project's two known targets give two segments, one checked and one not, so both
        // pointers get set. With more segments, the last unchecked one would be compared.
        for (QAbstractButton* segment : controls.devicePicker()->findChildren<QAbstractButton*>()) {
            (segment->isChecked() ? checked : unchecked) = segment;
        }
        ASSERT_TRUE(checked != nullptr && unchecked != nullptr);
        const double ratio =
            rgbColor(faceColour(*checked)).contrast(rgbColor(faceColour(*unchecked)));
        EXPECT_GE(ratio, 2.0) << faceColour(*checked).name().toStdString() << " against "
                              << faceColour(*unchecked).name().toStdString();
    }
}

}  // namespace
}  // namespace kelto::app
