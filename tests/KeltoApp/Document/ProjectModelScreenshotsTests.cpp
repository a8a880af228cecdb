/*
 * Exercises setting a device's screenshot through the project model: which device is meant, where
 * the copied picture goes, and what the undo stack and toast show afterwards. Tests start a
 * project, record a layout, then call setScreenshot or chooseScreenshot, because the device is
 * looked for among the elements recorded as laid out. The outcome is read back through deviceSlot,
 * which maps a laid-out element to its slot in the project. The picture starts outside the
 * package, so a file found under the captures folder must have been copied there by the model.
 */
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "KeltoKit/Platform/Files/AtomicFile.hpp"

#include "EditingFixture.hpp"

namespace kelto::testing {
namespace {

namespace fs = std::filesystem;

// The {locale} part stays in the stored path, so one path can serve a separate capture folder for
// each locale.
constexpr const char* home = "captures/{locale}/home.png";

// Gives the three boards different device situations: intro has its own device plus a free phone,
// bare has just the phone, and notes has neither. The spread over bare and notes carries a tablet.
// All of the slots start at the same path, so a changed path shows which slot was written.
Project screenshotProject() {
    Project project = projectWithSlides({"intro", "bare", "notes"});
    project.slides[0].device = DeviceSlot{.screenshot = home};
    project.slides[0].elements = {SlideElement{.id = "phone",
                                               .kind = SlideElement::Kind::device,
                                               .device = DeviceSlot{.screenshot = home}}};
    project.slides[1].elements = project.slides[0].elements;
    project.spreads = {
        Spread{.id = "s1",
               .slides = {"bare", "notes"},
               .elements = {SlideElement{.id = "tablet",
                                         .kind = SlideElement::Kind::device,
                                         .device = DeviceSlot{.screenshot = home}}}}};
    return project;
}

// The devices of the fixture as laid out: intro's own, a board's free phone,
// the spread's tablet; and a board's headline.
ElementLayout builtIn() {
    return laidOut(ElementOwner::slide("intro"), "device", ElementLayout::Kind::device);
}
ElementLayout phone(const std::string& board) {
    return laidOut(ElementOwner::slide(board), "phone", ElementLayout::Kind::device);
}
ElementLayout tablet() {
    return laidOut(ElementOwner::spread("s1"), "tablet", ElementLayout::Kind::device);
}
ElementLayout headlineOf(const std::string& board) {
    return laidOut(ElementOwner::slide(board), "headline");
}

// Adds a source picture outside the package and a fixed ICU default locale to the editing fixture.
// The old locale is captured when the fixture is constructed, before SetUp replaces it.
class ProjectModelScreenshots : public EditingFixture {
protected:
    ProjectModelScreenshots() : EditingFixture(screenshotProject()) {}

    void SetUp() override {
        EditingFixture::SetUp();
        UErrorCode status = U_ZERO_ERROR;
        // The ICU default locale is fixed because one test expects an English language name,
        // "German", in the chooser's text. Without this the result could depend on the machine's
        // settings.
        icu::Locale::setDefault(icu::Locale("en", "US"), status);
        // The left half is blue. A later test reads a blue value from the copy to tell this
        // picture from another one that is reduced to the same file name.
        picture = writeHalves(outside / "IMG 0001.PNG", Color{0, 0, 1, 1}, Color{1, 1, 1, 1});
    }
    void TearDown() override {
        UErrorCode status = U_ZERO_ERROR;
        // The ICU default belongs to the whole process, so it is put back for the tests that run
        // after this one.
        icu::Locale::setDefault(savedLocale, status);
    }

    // Dereferences the slot unchecked, so the layout passed in must stand for a device that exists
    // in the project.
    ScreenshotRef screenshotOf(const ElementLayout& layout) const {
        return model->deviceSlot(layout)->screenshot;
    }

    const fs::path outside = package.root().parent_path();
    fs::path picture;
    icu::Locale savedLocale = icu::Locale::getDefault();
};

// Each case starts afresh, so an undo count of one belongs to that case alone. A uid that names a
// device wins, then a selected device, then the board's own, then the first device in layout
// order. A uid that names a text doesn't stop the search: slide:intro/headline still ends at
// intro's own device. On bare, which has no own device, the tablet wins over the phone because it
// is recorded first.
TEST_F(ProjectModelScreenshots, TheDeviceMeantIsNamedOrElseTheBoardsOwnOrElseTheFirstLaidOut) {
    struct Case {
        std::string name;
        std::string selection;
        std::vector<ElementLayout> layout;
        std::optional<std::string> uid;
        std::optional<std::string> selectedElement;
        ElementLayout device;
    };
    const std::vector<Case> cases = {
        {"the board's own, though free devices are there",
         "intro",
         {headlineOf("intro"), phone("intro"), builtIn()},
         std::nullopt,
         std::nullopt,
         builtIn()},
        {"a text named: the board's own",
         "intro",
         {headlineOf("intro"), builtIn()},
         "slide:intro/headline",
         std::nullopt,
         builtIn()},
        {"a free device named",
         "intro",
         {builtIn(), phone("intro")},
         "slide:intro/phone",
         std::nullopt,
         phone("intro")},
        {"the selected free device",
         "intro",
         {builtIn(), phone("intro")},
         std::nullopt,
         "slide:intro/phone",
         phone("intro")},
        {"no own device: the spread's, laid out first",
         "bare",
         {tablet(), headlineOf("bare"), phone("bare")},
         std::nullopt,
         std::nullopt,
         tablet()},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        start(screenshotProject(), testCase.selection);
        recordLayout(testCase.selection, testCase.layout);
        model->setSelectedElement(testCase.selectedElement);
        model->setScreenshot(picture, testCase.uid);
        EXPECT_EQ(model->toast(), std::nullopt);
        EXPECT_EQ(undo.undoLabel(), "Set Screenshot");
        EXPECT_EQ(undo.undoCount(), 1U);
        EXPECT_EQ(screenshotOf(testCase.device), ScreenshotRef("captures/{locale}/img-0001.png"));
    }
}

// The refusal has to come before the picture is copied, which is why the missing locale folder is
// checked as well as the undo count.
TEST_F(ProjectModelScreenshots, WithoutALaidOutDeviceNothingIsReadOrWritten) {
    struct Case {
        std::string name;
        std::optional<std::string> selection;
        std::vector<ElementLayout> layout;
    };
    const std::vector<Case> cases = {
        {"not laid out yet", "intro", {}},
        {"no device on the board", "notes", {headlineOf("notes")}},
        {"nothing selected", std::nullopt, {}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        start(screenshotProject(), testCase.selection);
        // The case with nothing selected has an empty optional here. Its layout is empty too, so
        // this check also keeps the dereference below from running without a value.
        if (!testCase.layout.empty()) {
            recordLayout(*testCase.selection, testCase.layout);
        }
        model->setScreenshot(picture, std::nullopt);
        ASSERT_TRUE(model->toast());
        EXPECT_EQ(model->toast()->text, "Select a device first.");
        EXPECT_EQ(undo.undoCount(), 0U);
        EXPECT_FALSE(fs::exists(package.root() / "captures" / "en-US"));
    }
}

// File names are reduced before they are compared: "IMG 0001.PNG" and "img_0001.jpg" both become
// img-0001. The second holds a different picture, so it takes the suffix -2 instead of overwriting
// the first.
TEST_F(ProjectModelScreenshots, ACopyIsAPNGUnderACleanNameThatNeverReplacesAnother) {
    model->setLocale("de-DE");
    recordLayout("intro", {builtIn()});
    const fs::path folder = package.root() / "captures" / "de-DE";

    model->setScreenshot(picture);
    EXPECT_EQ(screenshotOf(builtIn()), ScreenshotRef("captures/{locale}/img-0001.png"));
    ASSERT_TRUE(fs::exists(folder / "img-0001.png"));
    // Loading the copy proves that it is a readable picture and not just a file with the right
    // name.
    EXPECT_EQ(Images::load(folder / "img-0001.png").width(), 40);

    // The same picture again: the copy is reused, the device already shows it.
    model->setScreenshot(picture);
    EXPECT_EQ(undo.undoCount(), 1U);
    EXPECT_FALSE(fs::exists(folder / "img-0001-2.png"));

    // Another picture of the same name goes beside it.
    const fs::path other =
        writeHalves(outside / "img_0001.jpg", Color{1, 0, 0, 1}, Color{0, 1, 0, 1});
    model->setScreenshot(other);
    EXPECT_EQ(screenshotOf(builtIn()), ScreenshotRef("captures/{locale}/img-0001-2.png"));
    EXPECT_TRUE(fs::exists(folder / "img-0001-2.png"));
    // The other picture is red on its left half, with no blue at all. A blue value of 255 here
    // means the first copy was left alone.
    EXPECT_EQ(Images::load(folder / "img-0001.png").pixel(5, 5).b, 255);

    // Nothing usable remains of a name made of hyphens, so the copy falls back to the name
    // "screen".
    const fs::path nameless =
        writeHalves(outside / "---.jpg", Color{0, 0, 0, 1}, Color{0, 0, 0, 1});
    model->setScreenshot(nameless);
    EXPECT_EQ(screenshotOf(builtIn()), ScreenshotRef("captures/{locale}/screen.png"));
    EXPECT_TRUE(fs::exists(folder / "screen.png"));
}

// Two failures are covered: a file with a picture's extension but plain text inside, and a locale
// that can't serve as a folder name. Both end in a toast that explains the problem, with no undo
// step and an empty captures folder.
TEST_F(ProjectModelScreenshots, WhatCannotBeReadOrNamedIsToldAndNothingIsWritten) {
    recordLayout("intro", {builtIn()});
    AtomicFile::write(outside / "notes.png", "not a picture");
    model->setScreenshot(outside / "notes.png");
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->text, "Couldn't read that image: Not a readable image: " +
                                        (outside / "notes.png").string());
    EXPECT_FALSE(model->toast()->fromAgent);

    model->setLocale("../../elsewhere");
    // The layout is recorded again after the locale change, so the refusal below can't be put down
    // to a missing device.
    recordLayout("intro", {builtIn()});
    model->setScreenshot(picture);
    ASSERT_TRUE(model->toast());
    EXPECT_NE(model->toast()->text.find("Locale"), std::string::npos) << model->toast()->text;
    EXPECT_EQ(undo.undoCount(), 0U);
    EXPECT_TRUE(fs::is_empty(package.root() / "captures"));
    // Starting from the captures folder, "../../elsewhere" climbs out of the package and ends in
    // its parent folder. This is where a copy would land if the locale were joined to the path
    // unchecked.
    EXPECT_FALSE(fs::exists(outside / "elsewhere"));
}

// When the targets span both stores, setting a capture on Android splits the single path in two:
// iOS keeps home.png and Android gets img-0001.png. With iPhone and iPad alone there is no second
// store to protect, so the plain path is replaced.
TEST_F(ProjectModelScreenshots, InAProjectForBothStoresEachStoreKeepsItsCapture) {
    struct Case {
        std::string name;
        std::vector<std::string> targets;
        std::string target;
        ScreenshotRef shown;
    };
    const std::vector<Case> cases = {
        {"both stores, on Android",
         {"ios.iphone-6.9", "play.phone"},
         "play.phone",
         ScreenshotRef(ScreenshotRef::ByTarget{{"ios", home},
                                               {"android", "captures/{locale}/img-0001.png"}})},
        {"iOS alone",
         {"ios.iphone-6.9", "ios.ipad-13"},
         "ios.ipad-13",
         ScreenshotRef("captures/{locale}/img-0001.png")},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Project project = screenshotProject();
        project.targets = testCase.targets;
        start(project, "intro");
        model->setTargetID(testCase.target);
        recordLayout("intro", {builtIn()});
        model->setScreenshot(picture);
        EXPECT_EQ(screenshotOf(builtIn()), testCase.shown);
    }

    Project pointing = screenshotProject();
    // The device already holds the path that the copy will get, so the project's value doesn't
    // change and no undo step is taken.
    pointing.slides[0].device->screenshot = "captures/{locale}/img-0001.png";
    start(pointing, "intro");
    recordLayout("intro", {builtIn()});
    model->setScreenshot(picture);
    EXPECT_EQ(undo.undoCount(), 0U);
}

TEST_F(ProjectModelScreenshots, ChoosingAsksForTheLocaleAndTargetAndCancellingDoesNothing) {
    Project project = screenshotProject();
    project.locales = {"en-US", "de-DE"};
    start(project, "intro");
    model->setLocale("de-DE");
    recordLayout("intro", {builtIn()});

    // The answer is set before the model asks, and an empty one stands for cancelling. The request
    // is recorded all the same, so its title and extensions can be checked after a cancel.
    ui.choose(std::nullopt);
    model->chooseScreenshot();
    EXPECT_EQ(undo.undoCount(), 0U);
    ASSERT_EQ(ui.fileRequests().size(), 1U);
    EXPECT_EQ(ui.fileRequests()[0].title,
              "Choose a screenshot of your app. It's copied into the project for German on "
              "iPhone.");
    EXPECT_EQ(ui.fileRequests()[0].extensions,
              (std::vector<std::string>{"png", "jpg", "jpeg", "heic", "heif", "tif", "tiff"}));

    ui.choose(picture);
    // Here the device is named by its uid, made of the owner's kind and id, then the element's id.
    model->chooseScreenshot("slide:intro/device");
    EXPECT_EQ(undo.undoLabel(), "Set Screenshot");
}

// The element id "device" stands for a board's own slot, which exists on intro but not on notes.
// Other ids are looked up among the owner's elements, and a text or a vanished board gives no
// slot.
TEST_F(ProjectModelScreenshots, TheSlotBehindALaidOutDevice) {
    struct Case {
        std::string name;
        ElementLayout layout;
        bool found;
    };
    const std::vector<Case> cases = {
        {"a board's own", builtIn(), true},
        {"a board without one", laidOut(ElementOwner::slide("notes"), "device"), false},
        {"a free device", phone("bare"), true},
        {"a spread's device", tablet(), true},
        {"a text", headlineOf("intro"), false},
        {"a board that is gone", laidOut(ElementOwner::slide("gone"), "device"), false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(model->deviceSlot(testCase.layout).has_value(), testCase.found);
    }

    // The target and the stores are taken when the change is made.
    const auto change = model->screenshotChange("captures/{locale}/new.png");
    model->setTargetID("play.phone");
    DeviceSlot slot{.screenshot = home};
    change(slot);
    EXPECT_EQ(slot.screenshot, ScreenshotRef("captures/{locale}/new.png"));
    slot.screenshot = home;
    model->screenshotChange("captures/{locale}/new.png")(slot);
    EXPECT_EQ(slot.screenshot, ScreenshotRef(ScreenshotRef::ByTarget{
                                   {"ios", home}, {"android", "captures/{locale}/new.png"}}));
}

}  // namespace
}  // namespace kelto::testing
