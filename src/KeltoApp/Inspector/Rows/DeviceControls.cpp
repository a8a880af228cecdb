/*
 * Shows one device slot's settings as form rows and turns the user's choices into changes for the
 * owner to apply. Data comes in through setValues, which stores it in values_ and has refresh
 * derive the rows from it, for the platform of the model's current target. Apart from choosing an
 * image, which the model handles, a choice goes out through run, which hands apply_ a label, an
 * optional key and a function that alters a slot. The owner is expected to answer with setValues;
 * until it does, the zoom switch and the pickers return to the old values.
 */
#include "KeltoApp/Inspector/Rows/DeviceControls.hpp"

#include <QCheckBox>
#include <algorithm>
#include <filesystem>

#include "KeltoKit/Devices/DeviceSlotEditing.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Document/Rounding.hpp"
#include "KeltoApp/Inspector/Rows/FinishSwatch.hpp"
#include "KeltoApp/UIKit/ColorRow.hpp"
#include "KeltoApp/UIKit/DoubleSlider.hpp"
#include "KeltoApp/UIKit/PopupPicker.hpp"
#include "KeltoApp/UIKit/Toggle.hpp"
#include "KeltoApp/UIKit/WrapLayout.hpp"

namespace kelto::app {
namespace {

constexpr int swatchSpacing = 8;
// The largest origin and the smallest side add up to 1, so a crop at the far edge still has room
// for the smallest side and the clamps in croppedWith keep a valid range.
constexpr double maxCropOrigin = 0.98;
constexpr double minCropSide = 0.02;
constexpr int cropPlaces = 3;
// Where "Zoom into part" starts: a band across the screenshot.
constexpr CropRect startingCrop{.x = 0, .y = 0.4, .width = 1, .height = 0.15};

const std::string cropKey = "crop";
const std::string outlineKey = "outline";

QString stem(const std::string& path) {
    return QString::fromStdString(std::filesystem::path(path).stem().string());
}

}  // namespace

DeviceControls::DeviceControls(ProjectModel& model, QString colorOwner, ApplyAction apply,
                               const DeviceCatalog& catalog, QWidget* parent)
    : RowForm(parent),
      model_(model),
      apply_(std::move(apply)),
      catalog_(catalog),
      screen_(new PopupPicker),
      frame_(new PopupPicker),
      finishRow_(new QWidget),
      zoom_(new Toggle),
      outline_(new ColorRow(ColorTarget{"deviceOutline", std::move(colorOwner)},
                            [this](const std::optional<RGBColor>& color) {
                                if (color) {
                                    run("Change Outline", outlineKey,
                                        [color](DeviceSlot& slot) { slot.outline = color; });
                                } else {
                                    run("Remove Outline", std::nullopt,
                                        [](DeviceSlot& slot) { slot.outline.reset(); });
                                }
                            })) {
    addRow(tr("Screen"), screen_,
           tr("The screenshot on this phone. Choose Image… or drop a file on the phone to add "
              "one."));
    addRow(tr("Frame"), frame_,
           tr("Each store keeps its own frame: an iPhone on the App Store, a Galaxy or Pixel on "
              "Google Play"));
    // A device with many finishes takes a second line in a narrow pane.
    new WrapLayout(finishRow_, swatchSpacing);
    addRow(tr("Finish"), finishRow_);
    addRow(tr("Zoom into part"), zoom_,
           tr("Show one region of the screenshot as a card: lay it over the phone, on the spot "
              "it magnifies"));
    // The four labels are shown as they are, never translated.
    top_ = addCropSlider(QStringLiteral("Top"), &CropRect::y, 0, maxCropOrigin);
    height_ = addCropSlider(QStringLiteral("Height"), &CropRect::height, minCropSide, 1);
    left_ = addCropSlider(QStringLiteral("Left"), &CropRect::x, 0, maxCropOrigin);
    width_ = addCropSlider(QStringLiteral("Width"), &CropRect::width, minCropSide, 1);
    addRow(outline_->label(), outline_);

    connect(screen_, &PopupPicker::chosen, this, &DeviceControls::screenChosen);
    connect(frame_, &PopupPicker::chosen, this, &DeviceControls::frameChosen);
    // clicked rather than toggled: refresh and run set this switch from code, which must not start
    // another change.
    connect(zoom_, &QCheckBox::clicked, this, &DeviceControls::toggleZoom);
    refresh();
}

// The member pointer lets the same code serve all four sliders: it starts from the crop last
// passed in, replaces one field and sends the whole rectangle. Without a crop there is nothing to
// adjust, and a value change is ignored.
DoubleSlider* DeviceControls::addCropSlider(const QString& label, double CropRect::*field,
                                            double minimum, double maximum) {
    DoubleSlider* slider = RowForm::slider(minimum, maximum);
    addRow(label, slider);
    connect(slider, &DoubleSlider::doubleValueChanged, this, [this, field](double value) {
        const std::optional<CropRect> shown = values_.slot.look(platform()).crop;
        if (!shown) {
            return;
        }
        const CropRect crop = croppedWith(*shown, field, value);
        const Platform on = platform();
        run("Change Zoom", cropKey, [crop, on](DeviceSlot& slot) { setCrop(slot, on, crop); });
    });
    return slider;
}

void DeviceControls::setValues(const Values& values) {
    values_ = values;
    refresh();
}

Platform DeviceControls::platform() const {
    return model_.target().platform;
}

// Passes the literal text {locale} as the locale, so the lookup does not depend on the language
// being edited: a path ending in {locale}/home.png gives home. No screenshot gives the empty
// string, which is the value of the None entry.
std::string DeviceControls::currentScreen(const DeviceSlot& slot, const StoreTarget& target) {
    const std::optional<std::string> path = slot.screenshot.resolve(target, "{locale}");
    return path ? std::filesystem::path(*path).stem().string() : std::string();
}

CropRect DeviceControls::croppedWith(CropRect crop, double CropRect::*field, double value) {
    crop.*field = roundedTo(value, cropPlaces);
    crop.x = std::clamp(crop.x, 0.0, maxCropOrigin);
    crop.y = std::clamp(crop.y, 0.0, maxCropOrigin);
    // The origins have to be clamped first, since the upper bounds here are computed from them; an
    // x above 1 would otherwise put the bound below the minimum, which std::clamp does not allow.
    crop.width = std::clamp(crop.width, minCropSide, 1 - crop.x);
    crop.height = std::clamp(crop.height, minCropSide, 1 - crop.y);
    return crop;
}

void DeviceControls::refresh() {
    const DeviceLook look = values_.slot.look(platform());
    fillScreenPicker(currentScreen(values_.slot, model_.target()));
    fillFramePicker(look);
    showFinishes(look);

    zoom_->setChecked(look.crop.has_value());
    for (DoubleSlider* slider : {top_, height_, left_, width_}) {
        setRowVisible(slider, look.crop.has_value());
    }
    if (look.crop) {
        top_->setDoubleValue(look.crop->y);
        height_->setDoubleValue(look.crop->height);
        left_->setDoubleValue(look.crop->x);
        width_->setDoubleValue(look.crop->width);
    }

    outline_->setValues({.title = tr("Outline"),
                         .shown = values_.slot.outline.value_or(model_.project().theme.accent),
                         .isCustom = values_.slot.outline.has_value(),
                         .resetHelp = tr("No outline")});
    // The outline is offered for a zoom card or a phone without a frame. An unset frame, which the
    // picker shows as Automatic, does not count as no frame.
    setRowVisible(outline_, look.crop || look.frame == DeviceFrame::noFrame);
}

void DeviceControls::fillScreenPicker(const std::string& current) {
    std::vector<PickerEntry> entries{PickerEntry::choice(tr("None"), QString())};
    const std::vector<std::string>& scenes = model_.captureScenes();
    for (const std::string& scene : scenes) {
        entries.push_back(
            PickerEntry::choice(QString::fromStdString(scene), QString::fromStdString(scene)));
    }
    // A screenshot that is no capture (an image of the user's own) still
    // shows as the selection.
    if (!current.empty() && std::ranges::find(scenes, current) == scenes.end()) {
        entries.push_back(
            PickerEntry::choice(QString::fromStdString(current), QString::fromStdString(current)));
    }
    entries.push_back(PickerEntry::divider());
    entries.push_back(PickerEntry::action(tr("Choose Image…"), chooseScreen));
    fillPicker(*screen_, screenEntries_, std::move(entries),
               [this](const QString&) { model_.chooseScreenshot(std::nullopt); });
    screen_->setModelValue(QString::fromStdString(current));
}

void DeviceControls::fillFramePicker(const DeviceLook& look) {
    std::vector<PickerEntry> entries{PickerEntry::choice(tr("Automatic"), QString()),
                                     PickerEntry::divider()};
    // Collects the values that have an entry of their own. While the loop runs it holds only
    // catalog frames, so its size also serves as the count for listedCatalogFrames; the user's
    // frames are added afterwards and stay out of that limit.
    std::vector<std::string> listed;
    const Platform on = platform();
    for (const DeviceFrame& frame : catalog_.frames) {
        if (frame.platform == on && listed.size() < listedCatalogFrames) {
            entries.push_back(PickerEntry::choice(QString::fromStdString(frame.name),
                                                  QString::fromStdString(frame.id)));
            listed.push_back(frame.id);
        }
    }
    const std::vector<std::string> customFrames = model_.customFrames();
    listed.insert(listed.end(), customFrames.begin(), customFrames.end());
    // Listed here although its entry is made further down; otherwise a slot set to no frame would
    // get a second entry for it.
    listed.emplace_back(DeviceFrame::noFrame);
    // The frame in use that no entry lists (a later catalog frame, another
    // store's, a picture outside assets/frames/) gets one of its own, so it
    // shows and can be chosen again.
    if (look.frame && !look.frame->empty() &&
        std::ranges::find(listed, *look.frame) == listed.end()) {
        const std::optional<DeviceFrame> known =
            DeviceFrame::isCustomPath(*look.frame) ? std::nullopt : catalog_.frame(*look.frame);
        entries.push_back(
            PickerEntry::choice(known ? QString::fromStdString(known->name) : stem(*look.frame),
                                QString::fromStdString(*look.frame)));
    }
    entries.push_back(PickerEntry::divider());
    entries.push_back(PickerEntry::choice(tr("No Frame"), QString(DeviceFrame::noFrame.data())));
    for (const std::string& path : customFrames) {
        entries.push_back(PickerEntry::choice(stem(path), QString::fromStdString(path)));
    }
    entries.push_back(PickerEntry::action(tr("Add Your Own Frame…"), addFrame));
    fillPicker(*frame_, frameEntries_, std::move(entries),
               [this](const QString&) { addOwnFrame(); });
    frame_->setModelValue(QString::fromStdString(look.frame.value_or("")));
}

// Works from values_.frameInUse, not look.frame, because look.frame can be unset under Automatic.
// When drawn is false the row is hidden and ids is empty, which also clears the old swatches.
void DeviceControls::showFinishes(const DeviceLook& look) {
    const std::optional<DeviceFrame>& frame = values_.frameInUse;
    const bool drawn = frame && !frame->overlay && !frame->id.ends_with("+screen");
    setRowVisible(finishRow_, drawn);
    const std::vector<std::string> ids =
        drawn ? frame->spec.allFinishes() : std::vector<std::string>{};
    // Swatches are kept while the ids stay the same, even if the frame changes; that works because
    // their slots capture the finish id and nothing of the frame, and ask for the platform when
    // pressed.
    if (ids != finishIDs_) {
        // A swatch may be the one whose press led here: it goes once its
        // click has been handled.
        for (FinishSwatch* swatch : swatches_) {
            swatch->hide();
            swatch->deleteLater();
        }
        swatches_.clear();
        for (const std::string& id : ids) {
            auto* swatch = new FinishSwatch(id, finishRow_);
            finishRow_->layout()->addWidget(swatch);
            connect(swatch, &FinishSwatch::clicked, this, [this, id] {
                const Platform on = platform();
                run("Change Finish", std::nullopt, [id, on, this](DeviceSlot& slot) {
                    setLook(slot, on, FieldChange<std::string>::keep(),
                            FieldChange<std::string>::set(id), catalog_);
                });
            });
            swatches_.push_back(swatch);
        }
        finishIDs_ = ids;
    }
    if (drawn) {
        // With no finish chosen, the frame's default is marked. A chosen finish that this frame
        // lacks marks none.
        const std::string inEffect = look.finish.value_or(frame->spec.defaultFinish);
        for (FinishSwatch* swatch : swatches_) {
            swatch->setSelected(swatch->id() == inEffect);
        }
    }
}

void DeviceControls::screenChosen(const QString& value) {
    if (value == screen_->modelValue()) {
        return;  // the entry shown, chosen again
    }
    if (value.isEmpty()) {
        run("Remove Screen", std::nullopt, model_.screenshotChange(""));
        return;
    }
    // The value here is a scene's name: the extra entry for an image that is no capture exists
    // only while it is the selection, so the test above has already returned for it. capturePath
    // turns the name into the path to store.
    run("Change Screen", std::nullopt,
        model_.screenshotChange(model_.capturePath(value.toStdString())));
}

void DeviceControls::frameChosen(const QString& value) {
    if (value == frame_->modelValue()) {
        return;
    }
    const Platform on = platform();
    // Automatic has the empty value and clears the stored frame, while No Frame has a value of its
    // own and is stored like an id. The keep passed below asks setLook to leave the finish.
    const auto frameChange = value.isEmpty() ? FieldChange<std::string>::clear()
                                             : FieldChange<std::string>::set(value.toStdString());
    const std::string label =
        value == QString(DeviceFrame::noFrame.data()) ? "Remove Frame" : "Change Frame";
    run(label, std::nullopt, [frameChange, on, this](DeviceSlot& slot) {
        setLook(slot, on, frameChange, FieldChange<std::string>::keep(), catalog_);
    });
}

void DeviceControls::addOwnFrame() {
    const std::optional<std::string> path = model_.pickFrameAsset();
    if (!path) {
        return;  // cancelled or refused: the model has said why
    }
    const Platform on = platform();
    run("Use Your Frame", std::nullopt, [path, on, this](DeviceSlot& slot) {
        setLook(slot, on, FieldChange<std::string>::set(*path), FieldChange<std::string>::keep(),
                catalog_);
    });
}

// The two directions differ in reach: turning on sets the starting band, from 40% to 55% of the
// height, for the platform shown, while turning off calls removeCrops on the slot without naming a
// platform.
void DeviceControls::toggleZoom(bool on) {
    if (on) {
        const Platform platformShown = platform();
        run("Zoom In", std::nullopt,
            [platformShown](DeviceSlot& slot) { setCrop(slot, platformShown, startingCrop); });
    } else {
        run("Show Whole Screen", std::nullopt, [](DeviceSlot& slot) { removeCrops(slot); });
    }
}

void DeviceControls::run(const std::string& label, const std::optional<std::string>& key,
                         const Change& change) {
    // apply_ may call setValues before it returns; values_ is then already new, and the lines
    // below agree with it. If it does not, the switch the user just flipped goes back.
    if (apply_) {
        apply_(label, key, change);
    }
    // An owner that did not pass new values back leaves the model's shown.
    zoom_->setChecked(values_.slot.look(platform()).crop.has_value());
    // Setting a picker to its own model value looks idle, but its display may still show the entry
    // just chosen, while modelValue is what refresh last set.
    screen_->setModelValue(screen_->modelValue());
    frame_->setModelValue(frame_->modelValue());
}

}  // namespace kelto::app
