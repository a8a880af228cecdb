/*
 * Checks what the model inserts into the selected board, which may be a slide or a creative:
 * texts, symbols, shapes, devices, components and the built-in texts, as well as images and frames
 * picked from disk. An insert finds a free id, appends the element with its defaults, places it
 * for one target, selects it and records an undo step. Tests mostly insert several times into one
 * project, so the order of their cases matters to the ids. Picked files are copied into the
 * package's assets unless they lie in the package already.
 */
#include <gtest/gtest.h>

#include "KeltoKit/Platform/Files/AtomicFile.hpp"

#include "EditingFixture.hpp"

namespace kelto::testing {
namespace {

namespace fs = std::filesystem;

// "plain" is a slide of text alone without a device, so it has an empty slot to fill, and its
// eyebrow has a text in two languages that a later test replaces. The creative already holds
// "text-1", which sets up the collision that the id test needs.
Project insertProject() {
    Project project = projectWithSlides({"intro", "notes", "plain"});
    project.targets = {iphone, ipad};
    project.slides[0].device = DeviceSlot{.screenshot = "captures/{locale}/home.png"};
    project.slides[2].archetype = Archetype::textOnly;
    project.slides[2].eyebrow =
        LocalizedText(std::map<std::string, std::string>{{"en-US", "Old"}, {"de-DE", "Alt"}});
    project.creatives = {
        Creative{.canvas = "ios.header",
                 .slide = Slide{.id = "header", .elements = {SlideElement{.id = "text-1"}}}}};
    return project;
}

class ProjectModelInsert : public EditingFixture {
protected:
    ProjectModelInsert() : EditingFixture(insertProject()) {}

    // New elements go to the end, so this is the one just inserted. The board must exist and have
    // an element. The copy stays valid when a later insert changes the project.
    SlideElement lastElement(const std::string& board) const {
        return model->project().board(board)->elements.back();
    }
    // Gives nothing when the element has no placement of its own for that target, which is how a
    // test sees that other targets were left alone.
    std::optional<Placement> placed(const std::string& board, const std::string& element,
                                    const std::string& target) const {
        return model->project().board(board)->placement(element, target);
    }
};

TEST_F(ProjectModelInsert, NewIDsCountAcrossSlidesAndAvoidTheBoardTheyGoInto) {
    struct Case {
        std::string board;
        std::string id;
    };
    // text-1 on the creative holds back neither the slides nor, once the
    // creative has text-3, the next slide; on the creative itself it must.
    for (const Case& testCase : {Case{"intro", "text-1"}, Case{"notes", "text-2"},
                                 Case{"header", "text-3"}, Case{"plain", "text-3"}}) {
        SCOPED_TRACE(testCase.board);
        model->setSelection(testCase.board);
        model->insertText();
        EXPECT_EQ(lastElement(testCase.board).id, testCase.id);
        EXPECT_EQ(model->selectedElement(), "slide:" + testCase.board + "/" + testCase.id);
        // A new text opens for typing at once, and the request must name the element that was just
        // selected.
        EXPECT_EQ(model->inlineEditRequest()->element, *model->selectedElement());
        EXPECT_EQ(undo.undoLabel(), "Insert Text");
    }

    // On a fresh project the answer depends on the selected board: the creative has its own text-1
    // and gets 2, while "intro" is free to use 1. Asking for an id inserts nothing, so the second
    // answer is not affected by the first.
    start(insertProject(), "header");
    EXPECT_EQ(model->newElementID("text"), "text-2");
    model->setSelection("intro");
    EXPECT_EQ(model->newElementID("text"), "text-1");
}

TEST_F(ProjectModelInsert, ANewElementIsPlacedForItsBoardsTargetOnly) {
    // Neither value is the project's first, so a placement or text stored under a fixed default
    // would be noticed.
    model->setTargetID(ipad);
    model->setLocale("de-DE");
    model->insertText();
    const SlideElement text = lastElement("intro");
    EXPECT_EQ(text.text->values, (std::map<std::string, std::string>{{"de-DE", "New text"}}));
    EXPECT_EQ(text.role, TextRole::subhead);
    EXPECT_EQ(placed("intro", text.id, ipad), (Placement{.x = 0.5, .y = 0.5, .width = 0.6}));
    EXPECT_EQ(placed("intro", text.id, iphone), std::nullopt);

    model->setSelection("header");
    model->insertSymbol("star.fill");
    const SlideElement symbol = lastElement("header");
    EXPECT_EQ(symbol.symbol, "star.fill");
    EXPECT_EQ(undo.undoLabel(), "Insert Symbol");
    // A creative has a single canvas, and the placement goes under that canvas although the iPad
    // is still the model's target. The count of one below shows that nothing was stored for the
    // iPad as well.
    EXPECT_EQ(placed("header", symbol.id, "ios.header"),
              (Placement{.x = 0.5, .y = 0.5, .width = 0.12}));
    EXPECT_EQ(model->project().creative("header")->slide.overrides.size(), 1U);
}

TEST_F(ProjectModelInsert, ShapesTakeTheAccentOfTheMomentAndAWidthByKind) {
    // The fill is expected to be this very color as a solid, not a reference to the theme, so
    // changing the accent later does not recolor the shapes already inserted.
    const RGBColor accent = model->project().theme.accent;
    struct Case {
        ShapeKind kind;
        double width;
    };
    // Widths are fractions of the board. The circle is the one kind that starts narrower, at 0.3
    // instead of 0.5.
    for (const Case& testCase :
         {Case{ShapeKind::circle, 0.3}, Case{ShapeKind::rectangle, 0.5},
          Case{ShapeKind::roundedRectangle, 0.5}, Case{ShapeKind::capsule, 0.5},
          Case{ShapeKind::arrow, 0.5}, Case{ShapeKind::path, 0.5}}) {
        SCOPED_TRACE(enumName(testCase.kind));
        model->insertShape(testCase.kind);
        const SlideElement shape = lastElement("intro");
        EXPECT_EQ(shape.shape, testCase.kind);
        EXPECT_EQ(shape.fill, Fill{Fill::Solid{accent}});
        EXPECT_EQ(placed("intro", shape.id, iphone)->width, testCase.width);
        EXPECT_EQ(undo.undoLabel(), "Insert Shape");
    }
}

TEST_F(ProjectModelInsert, ADeviceFillsTheBoardsOwnSlotFirst) {
    model->setSelection("plain");
    model->insertDevice();
    Slide plain = *model->project().slide("plain");
    ASSERT_TRUE(plain.device);
    EXPECT_EQ(plain.device->screenshot, ScreenshotRef(""));
    // Filling the slot also changes the archetype, because a slide of text alone has no place for
    // a device.
    EXPECT_EQ(plain.archetype, Archetype::hero);
    EXPECT_EQ(undo.undoLabel(), "Add Device");
    EXPECT_EQ(model->selectedElement(), "slide:plain/device");

    // Now there is a capture to show, and the slot is taken. The second device therefore becomes a
    // free element, and its screenshot path keeps the {locale} placeholder, so each language shows
    // its own capture.
    setCaptures({{"today", "jpg"}});
    model->insertDevice();
    const SlideElement device = lastElement("plain");
    EXPECT_EQ(device.id, "device-1");
    EXPECT_EQ(device.device->screenshot, ScreenshotRef("captures/{locale}/today.jpg"));
    EXPECT_EQ(placed("plain", "device-1", iphone), (Placement{.x = 0.5, .y = 0.6, .width = 0.7}));
    EXPECT_EQ(undo.undoLabel(), "Insert Device");
    EXPECT_EQ(model->selectedElement(), "slide:plain/device-1");
}

TEST_F(ProjectModelInsert, ComponentsTakeTheirStoresShadowAndWidthByKind) {
    using Kind = ComponentSpec::Kind;
    using Style = ComponentSpec::Style;
    struct Case {
        ComponentSpec spec;
        std::string id;
        std::optional<bool> shadow;
        std::optional<std::vector<Platform>> platforms;
        double width;
    };
    const std::vector<Platform> ios = {Platform::ios};
    // Ids count per kind, so the second award is award-2 while the badge after it starts at 1. The
    // style matters for the shadow: an award has none by default but gets one when dark. Ratings,
    // awards and reviews are limited to iOS; the other kinds carry no limit.
    const std::vector<Case> cases = {
        {{.type = Kind::rating}, "rating-1", true, ios, 0.7},
        {{.type = Kind::award}, "award-1", std::nullopt, ios, 0.6},
        {{.type = Kind::award, .style = Style::dark}, "award-2", true, ios, 0.6},
        {{.type = Kind::badge, .style = Style::clear}, "badge-1", std::nullopt, std::nullopt, 0.5},
        {{.type = Kind::review}, "review-1", true, ios, 0.84},
        {{.type = Kind::stat}, "stat-1", std::nullopt, std::nullopt, 0.42},
        {{.type = Kind::checklist, .style = Style::light}, "checklist-1", true, std::nullopt, 0.74},
        {{.type = Kind::notification}, "notification-1", true, std::nullopt, 0.84},
        {{.type = Kind::callout}, "callout-1", true, std::nullopt, 0.5},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.id);
        model->insertComponent(testCase.spec);
        const SlideElement component = lastElement("intro");
        EXPECT_EQ(component.id, testCase.id);
        // The given spec is stored unchanged; shadow, platforms and width are kept beside it on
        // the element and its placement.
        EXPECT_EQ(component.component, testCase.spec);
        EXPECT_EQ(component.shadow, testCase.shadow);
        EXPECT_EQ(component.platforms, testCase.platforms);
        EXPECT_EQ(placed("intro", testCase.id, iphone)->width, testCase.width);
        EXPECT_EQ(undo.undoLabel(), "Insert Component");
    }
}

TEST_F(ProjectModelInsert, ABuiltInTextComesBackInTheLocaleAndOpensForEditing) {
    model->setSelection("plain");
    model->setLocale("de-DE");
    struct Case {
        std::string field;
        std::string label;
    };
    for (const Case& testCase : {Case{"eyebrow", "Add Eyebrow"}, Case{"subhead", "Add Subhead"},
                                 Case{"headline", "Add Headline"}}) {
        SCOPED_TRACE(testCase.field);
        model->addBuiltInText(testCase.field);
        EXPECT_EQ(undo.undoLabel(), testCase.label);
        EXPECT_EQ(model->selectedElement(), "slide:plain/" + testCase.field);
        EXPECT_EQ(model->inlineEditRequest()->element, "slide:plain/" + testCase.field);
    }
    const Slide plain = *model->project().slide("plain");
    // The earlier texts "Old" and "Alt" are both gone: adding the eyebrow replaces the whole text
    // and does not merge into it.
    EXPECT_EQ(plain.eyebrow->values, (std::map<std::string, std::string>{{"de-DE", "FEATURE"}}));
    EXPECT_EQ(plain.subhead->values,
              (std::map<std::string, std::string>{{"de-DE", "One more detail."}}));
    // The headline is treated differently: the English text stays and the German one is added to
    // it.
    EXPECT_EQ(plain.headline.values, (std::map<std::string, std::string>{
                                         {"en-US", "The plain"}, {"de-DE", "Say one thing."}}));
}

TEST_F(ProjectModelInsert, WithoutASelectionNothingIsInserted) {
    // Without a selected board there is nowhere to insert, so none of the calls may leave an undo
    // step.
    model->setSelection(std::nullopt);
    model->insertText();
    model->insertShape(ShapeKind::circle);
    model->insertDevice();
    model->addBuiltInText("eyebrow");
    EXPECT_EQ(undo.undoCount(), 0U);
    // The text insert still leaves an edit request, with the bare id and no board in front of it.
    EXPECT_EQ(model->inlineEditRequest()->element, "text-1");
}

TEST_F(ProjectModelInsert, PickedImagesAreCopiedUnderAFreeNameUnlessAlreadyInside) {
    // The package has a logo.png of its own with other content, so the copy has to take the next
    // free name, logo-2.png, and leave the old file as it is.
    const fs::path outside = package.root().parent_path() / "logo.png";
    AtomicFile::write(outside, "new logo");
    fs::create_directories(package.root() / "assets");
    AtomicFile::write(package.root() / "assets" / "logo.png", "old logo");
    fs::create_directories(package.root() / "captures" / "en-US");
    const fs::path inside = package.root() / "captures" / "en-US" / "home.png";
    AtomicFile::write(inside, "capture");

    struct Case {
        std::string name;
        std::optional<fs::path> chosen;
        std::optional<std::string> path;
    };
    const std::vector<Case> cases = {
        {"a clashing name", outside, "assets/logo-2.png"},
        {"a file already in the package", inside, "captures/en-US/home.png"},
        {"cancelled", std::nullopt, std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ui.choose(testCase.chosen);
        // A file inside the package is returned by its relative path without a copy, and
        // cancelling returns nothing. Neither is an error, which the check for no toast after the
        // loop confirms.
        EXPECT_EQ(model->pickImageAsset("Pick a logo."), testCase.path);
        EXPECT_EQ(ui.fileRequests().back().title, "Pick a logo.");
    }
    EXPECT_EQ(AtomicFile::read(package.root() / "assets" / "logo-2.png"), "new logo");
    EXPECT_FALSE(fs::exists(package.root() / "assets" / "home.png"));
    EXPECT_EQ(ui.fileRequests().front().extensions,
              (std::vector<std::string>{"png", "jpg", "jpeg", "heic", "heif", "tif", "tiff", "pdf",
                                        "svg"}));
    EXPECT_EQ(model->toast(), std::nullopt);

    // Picking a file that does not exist makes the copy fail. The caller gets nothing, as with a
    // cancel, but this time a toast gives the reason, marked as not coming from the agent.
    ui.choose(package.root().parent_path() / "missing.png");
    EXPECT_EQ(model->pickImageAsset("Pick a logo."), std::nullopt);
    ASSERT_TRUE(model->toast());
    EXPECT_TRUE(model->toast()->text.starts_with("Couldn't copy the image: "))
        << model->toast()->text;
    EXPECT_FALSE(model->toast()->fromAgent);
}

TEST_F(ProjectModelInsert, OnlyFramesThatShowAScreenAreCopied) {
    // Both halves are opaque black, so the pixel at the center is too. The image is refused before
    // anything is copied, and not even the frames folder is created.
    const fs::path opaque = writeHalves(package.root().parent_path() / "solid.png",
                                        Color{0, 0, 0, 1}, Color{0, 0, 0, 1}, 100, 200);
    ui.choose(opaque);
    EXPECT_EQ(model->pickFrameAsset(), std::nullopt);
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(model->toast()->text,
              "The frame image needs a transparent screen: the pixel at its center is opaque. "
              "Export the PNG with the screen cut out.");
    EXPECT_FALSE(fs::exists(package.root() / "assets" / "frames"));
    EXPECT_EQ(ui.fileRequests().back().extensions,
              (std::vector<std::string>{"png", "tif", "tiff"}));

    // Four bars of 12 along the edges form the body; the far ones start at 88 = 100 - 12 and 188 =
    // 200 - 12. The center at 50, 100 stays transparent, which is what the check looks at.
    Canvas canvas(100, 200, CanvasKind::transparent);
    const Color body{0.2, 0.2, 0.2, 1};
    canvas.fill(Rect(0, 0, 100, 12), body);
    canvas.fill(Rect(0, 188, 100, 12), body);
    canvas.fill(Rect(0, 0, 12, 200), body);
    canvas.fill(Rect(88, 0, 12, 200), body);
    const fs::path frame = package.root().parent_path() / "Phone Frame.png";
    // Finishing takes the canvas as an rvalue, so it must not be drawn on afterwards.
    Images::write(std::move(canvas).finish(), frame, ImageType::png());
    ui.choose(frame);
    // The file keeps its name, including the space and the capitals.
    EXPECT_EQ(model->pickFrameAsset(), "assets/frames/Phone Frame.png");

    ui.choose(std::nullopt);
    EXPECT_EQ(model->pickFrameAsset(), std::nullopt);
}

TEST_F(ProjectModelInsert, CustomFramesAreTheFrameImagesInNameOrder) {
    // No frames folder exists yet, and that gives an empty list rather than an error.
    EXPECT_EQ(model->customFrames(), std::vector<std::string>{});
    const fs::path frames = package.root() / "assets" / "frames";
    // A folder with an image's extension must not be listed. Among the files, readme.txt drops out
    // by its extension, while A.PNG counts although it is written in capitals.
    fs::create_directories(frames / "folder.png");
    for (const char* name : {"b.webp", "readme.txt", "A.PNG", "c.tiff"}) {
        AtomicFile::write(frames / name, "x");
    }
    // The files were written with "b" first, so the order comes from sorting the names and not
    // from when they were created.
    EXPECT_EQ(model->customFrames(),
              (std::vector<std::string>{"assets/frames/A.PNG", "assets/frames/b.webp",
                                        "assets/frames/c.tiff"}));
}

}  // namespace
}  // namespace kelto::testing
