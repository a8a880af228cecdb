/*
 * Checks the block of controls for a device slot: its screenshot, frame, finish, crop and outline.
 * The block does not edit the project in these tests. It hands its owner a label, an optional key
 * and a function that changes the slot, and the fixture acts as that owner: it records the step,
 * applies the function to a copy of the current values and gives them back. Tests therefore read
 * the outcome from the block's own values and the list of steps. Crop arithmetic is tested apart,
 * without a block.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QToolButton>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Devices/DeviceSlotEditing.hpp"

#include "KeltoApp/DocumentSupport/ProjectModelProbe.hpp"
#include "KeltoApp/Inspector/PickerProbe.hpp"
#include "KeltoApp/Inspector/Rows/DeviceControls.hpp"
#include "KeltoApp/Inspector/Rows/FinishSwatch.hpp"
#include "KeltoApp/Support/EditorFixture.hpp"
#include "KeltoApp/Support/QtPrinters.hpp"
#include "KeltoApp/UIKit/ColorRow.hpp"
#include "KeltoApp/UIKit/ColorWell.hpp"
#include "KeltoApp/UIKit/DoubleSlider.hpp"
#include "KeltoApp/UIKit/PopupPicker.hpp"

namespace kelto::app {
namespace {

// `count` iPhone frames "phone-1" … and one Android frame.
DeviceCatalog catalogOf(int count) {
    // The Android frame lets a test use a frame that the iOS list leaves out unless it is in use.
    DeviceCatalog catalog;
    for (int number = 1; number <= count; ++number) {
        catalog.frames.push_back(DeviceFrame{.id = "phone-" + std::to_string(number),
                                             .name = "Phone " + std::to_string(number),
                                             .platform = Platform::ios});
    }
    catalog.frames.push_back(
        DeviceFrame{.id = "pixel", .name = "Pixel", .platform = Platform::android});
    return catalog;
}

// A frame drawn procedurally with the finishes given, the first its default.
DeviceFrame drawnFrame(std::vector<std::string> finishes) {
    DeviceFrame frame{.id = "phone-1", .name = "Phone 1"};
    // The default must be read before the next line moves the vector away. The list must have at
    // least one entry, as front() on an empty vector is undefined.
    frame.spec.defaultFinish = finishes.front();
    frame.spec.finishes = std::move(finishes);
    return frame;
}

// The block on the fixture's model, with an owner that applies each change
// to its slot, writes down label and key, and passes the new slot back.
class DeviceControlsTest : public testing::EditorFixture {
protected:
    struct Step {
        std::string label;
        std::optional<std::string> key;
        bool operator==(const Step&) const = default;
    };

    // Builds a fresh block for the slot, so a test can call it once per case. The steps are not
    // cleared between calls.
    DeviceControls& controls(DeviceSlot slot, std::optional<DeviceFrame> frameInUse = std::nullopt,
                             int catalogFrames = 3) {
        catalog = catalogOf(catalogFrames);
        controls_ = std::make_unique<DeviceControls>(
            *model, "hero",
            [this](const std::string& label, const std::optional<std::string>& key,
                   const DeviceControls::Change& change) {
                steps.push_back({label, key});
                // Takes a copy of all the values and changes the slot alone. The frame in use
                // stays as it was, so the finish swatches are still there after a click.
                DeviceControls::Values values = controls_->values();
                change(values.slot);
                controls_->setValues(values);
            },
            catalog);
        controls_->setValues({.slot = std::move(slot), .frameInUse = std::move(frameInUse)});
        return *controls_;
    }

    const DeviceSlot& slot() const { return controls_->values().slot; }

    // Members are destroyed in reverse order, so the block goes first, while the catalog and the
    // step list its callback writes to still exist.
    DeviceCatalog catalog;
    std::vector<Step> steps;
    std::unique_ptr<DeviceControls> controls_;
};

TEST_F(DeviceControlsTest, TheScreenPickerListsTheCapturesAndShowsTheScreenshotByName) {
    ProjectModelProbe::setCaptures(*model, {{"home", "png"}, {"settings", "jpg"}});
    struct Case {
        const char* name;
        ScreenshotRef screenshot;
        std::vector<std::string> entries;
        std::string selected;
    };
    const std::vector<std::string> plain = {"None", "home", "settings", "—", "Choose Image…"};
    const Case cases[] = {
        {"a screenshot for the other store only",
         ScreenshotRef(ScreenshotRef::ByTarget{{"android", "captures/{locale}/home.png"}}), plain,
         "None"},
        {"an image of the user's own",
         "assets/shot.png",
         {"None", "home", "settings", "shot", "—", "Choose Image…"},
         "shot"},
        {"an asset named like a capture", "assets/home.png", plain, "home"},
        {"a capture", "captures/{locale}/settings.jpg", plain, "settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopupPicker& screen = controls(DeviceSlot{.screenshot = c.screenshot}).screenPicker();
        EXPECT_EQ(testing::pickerEntries(screen), c.entries);
        EXPECT_EQ(screen.currentText().toStdString(), c.selected);
    }
}

TEST_F(DeviceControlsTest, PickingAScreenStoresTheCapturesPathAndNoneEmptiesIt) {
    ProjectModelProbe::setCaptures(*model, {{"home", "png"}, {"settings", "jpg"}});
    DeviceControls& block = controls(DeviceSlot{.screenshot = "assets/shot.png"});
    testing::pickValue(block.screenPicker(), "shot");  // the entry shown: nothing
    // The stored path combines the capture's name with its own extension, here jpg, and keeps the
    // {locale} placeholder instead of filling in a language.
    testing::pickValue(block.screenPicker(), "settings");
    EXPECT_EQ(slot().screenshot, ScreenshotRef("captures/{locale}/settings.jpg"));
    testing::pickValue(block.screenPicker(), "");
    EXPECT_EQ(slot().screenshot, ScreenshotRef(""));
    // Three picks but two steps: choosing the entry already shown must not reach the owner.
    EXPECT_EQ(steps, (std::vector<Step>{{"Change Screen", std::nullopt},
                                        {"Remove Screen", std::nullopt}}));
}

TEST_F(DeviceControlsTest, TheFramePickerListsSixteenCatalogFramesAndTheFrameInUse) {
    // The picture must be on disk before the blocks are built in the loop below. Its file name is
    // what gives the "mine" entry, and its pixels play no part.
    const std::filesystem::path frames = package.root() / "assets" / "frames";
    std::filesystem::create_directories(frames);
    QImage(4, 4, QImage::Format_ARGB32)
        .save(QString::fromStdString((frames / "mine.png").string()));

    std::vector<std::string> sixteen;
    for (int number = 1; number <= 16; ++number) {
        sixteen.push_back("Phone " + std::to_string(number));
    }
    // The extra entry goes after the catalog frames and before the second divider. Twenty frames
    // with "Phone 17" in use give 2 + 16 + 1 + 4 = 23 entries. With an empty catalog the two
    // dividers stand side by side.
    const auto expected = [&](std::vector<std::string> catalogEntries,
                              std::optional<std::string> extra) {
        std::vector<std::string> list{"Automatic", "—"};
        list.insert(list.end(), catalogEntries.begin(), catalogEntries.end());
        if (extra) {
            list.push_back(*extra);
        }
        list.insert(list.end(), {"—", "No Frame", "mine", "Add Your Own Frame…"});
        return list;
    };
    struct Case {
        const char* name;
        int catalogFrames;
        std::optional<std::string> frame;
        std::vector<std::string> entries;
        std::string selected;
    };
    // A frame in use is added when the list would otherwise lack it: one past the sixteenth, one
    // for the other platform or a picture from elsewhere. "mine" is listed already and adds
    // nothing.
    const Case cases[] = {
        {"twenty frames, automatic", 20, std::nullopt, expected(sixteen, std::nullopt),
         "Automatic"},
        {"the seventeenth in use", 20, "phone-17", expected(sixteen, "Phone 17"), "Phone 17"},
        {"another store's frame", 2, "pixel", expected({"Phone 1", "Phone 2"}, "Pixel"), "Pixel"},
        {"a picture outside assets/frames/", 0, "art/bezel.png", expected({}, "bezel"), "bezel"},
        {"a custom frame", 0, "assets/frames/mine.png", expected({}, std::nullopt), "mine"},
        {"no frame", 0, "none", expected({}, std::nullopt), "No Frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopupPicker& frame = controls(DeviceSlot{.screenshot = "a.png", .frame = c.frame},
                                      std::nullopt, c.catalogFrames)
                                 .framePicker();
        EXPECT_EQ(testing::pickerEntries(frame), c.entries);
        EXPECT_EQ(frame.currentText().toStdString(), c.selected);
    }
}

TEST_F(DeviceControlsTest, FramePicksNameTheirStepsAndANewFrameClearsTheFinish) {
    DeviceSlot finished{.screenshot = "a.png"};
    // Frame and finish are stored together so that there is a finish to lose. The assertion below
    // makes sure it was really stored, or the later check for none would prove nothing.
    setLook(finished, Platform::ios, FieldChange<std::string>::set("phone-1"),
            FieldChange<std::string>::set("silver"), catalogOf(3));
    DeviceControls& block = controls(finished);
    ASSERT_EQ(slot().look(Platform::ios).finish, "silver");
    testing::pickValue(block.framePicker(), "phone-2");
    EXPECT_EQ(slot().look(Platform::ios).frame, "phone-2");
    EXPECT_EQ(slot().look(Platform::ios).finish, std::nullopt);
    // "No Frame" is a stored choice, while going back to automatic stores no frame at all. That is
    // why the labels differ.
    testing::pickValue(block.framePicker(), "none");
    testing::pickValue(block.framePicker(), "");
    EXPECT_EQ(slot().look(Platform::ios).frame, std::nullopt);
    EXPECT_EQ(steps, (std::vector<Step>{{"Change Frame", std::nullopt},
                                        {"Remove Frame", std::nullopt},
                                        {"Change Frame", std::nullopt}}));
}

TEST_F(DeviceControlsTest, ACancelledFramePanelChangesNothing) {
    DeviceControls& block = controls(DeviceSlot{.screenshot = "a.png", .frame = "phone-2"});
    // The answer has to be queued before the pick, which opens the file panel. The one request
    // counted afterwards shows that the panel did open and was then cancelled.
    ui.choose(std::nullopt);
    testing::pickValue(block.framePicker(), DeviceControls::addFrame);
    EXPECT_EQ(ui.fileRequests().size(), 1U);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(undoSteps(), 0);
    // The picker must return to the frame in use and not stay on the entry that opened the panel.
    EXPECT_EQ(block.framePicker().currentText(), "Phone 2");
}

TEST_F(DeviceControlsTest, FinishSwatchesFollowTheFrameInUse) {
    const DeviceSlot plain{.screenshot = "a.png"};
    // This frame has a finish as well, but its look comes from a picture, which a finish cannot
    // recolour. So the row depends on how the frame is drawn, not on its list of finishes.
    DeviceFrame overlaid = drawnFrame({"silver"});
    overlaid.overlay = DeviceFrame::Overlay{.path = "assets/frames/mine.png"};
    DeviceFrame bare = drawnFrame({"silver"});
    // The "+screen" ending marks a frame with no body to colour.
    bare.id = "phone-1+screen";
    for (const auto& [name, frame, shown] :
         {std::tuple{"no frame drawn", std::optional<DeviceFrame>(), false},
          std::tuple{"a custom picture", std::optional(overlaid), false},
          std::tuple{"a bare screen", std::optional(bare), false},
          std::tuple{"a drawn body", std::optional(drawnFrame({"silver"})), true}}) {
        SCOPED_TRACE(name);
        DeviceControls& block = controls(plain, frame);
        EXPECT_EQ(block.isRowVisible(&block.finishRow()), shown);
    }

    DeviceControls& block = controls(plain, drawnFrame({"night-sky", "graphite", "made-up"}));
    std::vector<std::string> ids;
    for (const FinishSwatch* swatch : block.swatches()) {
        ids.push_back(swatch->id());
    }
    // The two flat finishes come after the frame's own, although the frame does not list them.
    EXPECT_EQ(ids, (std::vector<std::string>{"night-sky", "graphite", "made-up", "flat-black",
                                             "flat-white"}));
    EXPECT_EQ(block.swatches()[0]->toolTip(), "Night Sky");
    EXPECT_TRUE(block.swatches()[0]->isSelected());  // the default, while none is stored
    EXPECT_EQ(block.swatches()[2]->toolTip(), "");
    // An id with no known finish keeps its swatch but has no name to show. It can still be chosen,
    // and its id is stored unchanged.
    EXPECT_FALSE(block.swatches()[2]->finish().has_value());
    EXPECT_EQ(FinishSwatch::toolTipFor("graphite"), "Graphite");

    // Unlike picking the current screen, this click is a change: the swatch was marked as the
    // default, and now the slot names it.
    block.swatches()[0]->click();  // the default, stored explicitly
    EXPECT_EQ(slot().look(Platform::ios).finish, "night-sky");
    EXPECT_TRUE(block.swatches()[0]->isSelected());
    block.swatches()[2]->click();
    EXPECT_EQ(slot().look(Platform::ios).finish, "made-up");
    EXPECT_EQ(steps, (std::vector<Step>{{"Change Finish", std::nullopt},
                                        {"Change Finish", std::nullopt}}));
}

TEST_F(DeviceControlsTest, ZoomIntoPartStartsABandAndEndsEveryCrop) {
    DeviceControls& block = controls(DeviceSlot{.screenshot = "a.png"});
    EXPECT_FALSE(block.isRowVisible(&block.topSlider()));
    block.zoomToggle().click();
    const CropRect band{.x = 0, .y = 0.4, .width = 1, .height = 0.15};
    EXPECT_EQ(slot().look(Platform::ios).crop, band);
    EXPECT_TRUE(block.zoomToggle().isChecked());
    EXPECT_TRUE(block.isRowVisible(&block.topSlider()));
    // The slider holds a whole number of steps, so its value may miss 0.4 by a fraction of a step.
    EXPECT_NEAR(block.topSlider().doubleValue(), 0.4, 1e-3);

    // Adds a crop for the other platform by setting the values directly, which records no step.
    // Switching the zoom off must then clear both crops, not just the one being shown.
    DeviceSlot both = slot();
    setCrop(both, Platform::android, band);
    block.setValues({.slot = both});
    block.zoomToggle().click();
    EXPECT_FALSE(slot().look(Platform::ios).crop.has_value());
    EXPECT_FALSE(slot().look(Platform::android).crop.has_value());
    EXPECT_EQ(steps,
              (std::vector<Step>{{"Zoom In", std::nullopt}, {"Show Whole Screen", std::nullopt}}));
}

TEST(DeviceControlsCrop, AValueIsRoundedAndTheRegionStaysOnTheScreenshot) {
    // The region is in fractions of the screenshot, so its start plus its size must not pass 1 in
    // either direction.
    const CropRect band{.x = 0, .y = 0.4, .width = 1, .height = 0.15};
    struct Case {
        const char* name;
        double CropRect::*field;
        double value;
        CropRect crop;
    };
    const Case cases[] = {
        {"Top to the end", &CropRect::y, 0.98, {.x = 0, .y = 0.98, .width = 1, .height = 0.02}},
        {"three decimals",
         &CropRect::y,
         0.123456,
         {.x = 0, .y = 0.123, .width = 1, .height = 0.15}},
        {"Left shrinks the width",
         &CropRect::x,
         0.5,
         {.x = 0.5, .y = 0.4, .width = 0.5, .height = 0.15}},
        {"a height past the edge",
         &CropRect::height,
         1,
         {.x = 0, .y = 0.4, .width = 1, .height = 0.6}},
        {"a width below the least",
         &CropRect::width,
         0.001,
         {.x = 0, .y = 0.4, .width = 0.02, .height = 0.15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CropRect crop = DeviceControls::croppedWith(band, c.field, c.value);
        // The tolerance allows for binary fractions, as 1 - 0.98 is not exactly 0.02.
        EXPECT_NEAR(crop.x, c.crop.x, 1e-12);
        EXPECT_NEAR(crop.y, c.crop.y, 1e-12);
        EXPECT_NEAR(crop.width, c.crop.width, 1e-12);
        EXPECT_NEAR(crop.height, c.crop.height, 1e-12);
    }
}

TEST_F(DeviceControlsTest, CropSlidersCoalesceUnderTheirKey) {
    DeviceSlot cropped{.screenshot = "a.png"};
    setCrop(cropped, Platform::ios, CropRect{.x = 0, .y = 0.4, .width = 1, .height = 0.15});
    DeviceControls& block = controls(cropped);
    // The last step stands for 0.98 and not 1, so a strip of 0.02 remains even at the end of the
    // slider.
    block.topSlider().setValue(DoubleSlider::steps);
    block.leftSlider().setValue(block.leftSlider().stepFor(0.25));
    EXPECT_NEAR(slot().look(Platform::ios).crop->y, 0.98, 1e-12);
    EXPECT_NEAR(slot().look(Platform::ios).crop->height, 0.02, 1e-12);
    EXPECT_NEAR(slot().look(Platform::ios).crop->x, 0.25, 1e-12);
    // Both sliders pass the same key, which lets an owner merge a drag into one undo step. This
    // fixture merges nothing, so both changes are listed.
    EXPECT_EQ(steps, (std::vector<Step>{{"Change Zoom", "crop"}, {"Change Zoom", "crop"}}));
}

TEST_F(DeviceControlsTest, TheOutlineRowShowsForABareScreenOrACrop) {
    // Has a catalog frame as well as a crop, so the outline row can be shown here on account of
    // the crop alone.
    DeviceSlot cropped{.screenshot = "a.png", .frame = "phone-1"};
    setCrop(cropped, Platform::ios, CropRect{.x = 0, .y = 0.4, .width = 1, .height = 0.15});
    // Inside this loop the name slot means the case's slot and hides the fixture's slot()
    // function.
    for (const auto& [name, slot, shown] :
         {std::tuple{"no frame", DeviceSlot{.screenshot = "a.png", .frame = "none"}, true},
          std::tuple{"a catalog frame", DeviceSlot{.screenshot = "a.png", .frame = "phone-1"},
                     false},
          std::tuple{
              "an outline of its own in a catalog frame",
              DeviceSlot{
                  .screenshot = "a.png", .frame = "phone-1", .outline = RGBColor(1, 0, 0, 1)},
              false},
          std::tuple{"a crop", cropped, true}}) {
        SCOPED_TRACE(name);
        DeviceControls& block = controls(slot);
        EXPECT_EQ(block.isRowVisible(&block.outlineRow()), shown);
    }

    DeviceControls& block = controls(DeviceSlot{.screenshot = "a.png", .frame = "none"});
    // With no outline stored, the row displays the theme's accent but does not count it as custom.
    EXPECT_EQ(block.outlineRow().values().shown, model->project().theme.accent);
    EXPECT_FALSE(block.outlineRow().values().isCustom);
    block.outlineRow().well().pick(QColor("#112233"));
    ASSERT_TRUE(slot().outline.has_value());
    EXPECT_EQ(slot().outline->hex(), "#112233");
    EXPECT_TRUE(block.outlineRow().values().isCustom);
    // Reset removes the stored colour instead of storing the accent, so the row goes back to
    // following the theme. It passes no key, unlike the colour pick, so it is a step of its own.
    block.outlineRow().resetButton().click();
    EXPECT_FALSE(slot().outline.has_value());
    EXPECT_EQ(steps,
              (std::vector<Step>{{"Change Outline", "outline"}, {"Remove Outline", std::nullopt}}));
}

}  // namespace
}  // namespace kelto::app
