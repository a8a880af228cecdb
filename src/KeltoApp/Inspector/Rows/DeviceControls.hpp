#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Model/DeviceSlot.hpp"

#include "KeltoApp/Inspector/Rows/PickerEntries.hpp"
#include "KeltoApp/Inspector/Rows/RowForm.hpp"

class QCheckBox;

namespace kelto::app {

class ColorRow;
class DoubleSlider;
class FinishSwatch;
class PopupPicker;
class ProjectModel;

// The inspector rows of one device slot: its screen, its frame and finish,
// a zoom into part of the screenshot, and the outline of a bare screen or a
// zoomed card. The frame, finish and crop shown and edited are those of the
// platform of the target the canvas shows (`ProjectModel::target`).
//
// It edits nothing: every change goes to `apply` with an undo label, a
// coalescing key ("crop" for the zoom sliders, "outline" for outline picks,
// none for the rest) and a change of the slot, which the owner runs.
class DeviceControls final : public RowForm {
    Q_OBJECT

public:
    using Change = std::function<void(DeviceSlot&)>;
    using ApplyAction = std::function<void(
        const std::string& label, const std::optional<std::string>& key, const Change& change)>;

    struct Values {
        DeviceSlot slot;
        // The frame the layout drew the device with; none when it drew none.
        std::optional<DeviceFrame> frameInUse;

        bool operator==(const Values&) const = default;
    };

    // The frame picker lists at most this many catalog frames.
    static constexpr std::size_t listedCatalogFrames = 16;
    // The reserved values of the pickers' action entries.
    static constexpr const char* chooseScreen = "__choose-screen__";
    static constexpr const char* addFrame = "__add-frame__";

    // The model, which must outlive the block, gives the target, captures,
    // custom frames and theme and runs the open panels. `colorOwner` names
    // the slot for the colour dialog.
    DeviceControls(ProjectModel& model, QString colorOwner, ApplyAction apply,
                   const DeviceCatalog& catalog = DeviceCatalog::shared(),
                   QWidget* parent = nullptr);

    // Shows the slot, reading the model's captures and frames anew.
    void setValues(const Values& values);
    const Values& values() const { return values_; }

    // The name of the screenshot shown on the target: its file name without
    // the extension; empty when nothing resolves.
    static std::string currentScreen(const DeviceSlot& slot, const StoreTarget& target);
    // The crop with `value` (rounded to 3 decimals) in one field, held on the
    // screenshot and at least 2 % of it each way.
    static CropRect croppedWith(CropRect crop, double CropRect::*field, double value);

    PopupPicker& screenPicker() const { return *screen_; }
    PopupPicker& framePicker() const { return *frame_; }
    QWidget& finishRow() const { return *finishRow_; }
    const std::vector<FinishSwatch*>& swatches() const { return swatches_; }
    QCheckBox& zoomToggle() const { return *zoom_; }
    DoubleSlider& topSlider() const { return *top_; }
    DoubleSlider& heightSlider() const { return *height_; }
    DoubleSlider& leftSlider() const { return *left_; }
    DoubleSlider& widthSlider() const { return *width_; }
    ColorRow& outlineRow() const { return *outline_; }

private:
    DoubleSlider* addCropSlider(const QString& label, double CropRect::*field, double minimum,
                                double maximum);
    void refresh();
    void fillScreenPicker(const std::string& current);
    void fillFramePicker(const DeviceLook& look);
    void showFinishes(const DeviceLook& look);
    void screenChosen(const QString& value);
    void frameChosen(const QString& value);
    void addOwnFrame();
    void toggleZoom(bool on);
    void run(const std::string& label, const std::optional<std::string>& key, const Change& change);
    Platform platform() const;

    ProjectModel& model_;
    ApplyAction apply_;
    const DeviceCatalog& catalog_;
    Values values_;
    // What the pickers list now, so that they are refilled only on a change.
    std::vector<PickerEntry> screenEntries_;
    std::vector<PickerEntry> frameEntries_;
    std::vector<std::string> finishIDs_;

    PopupPicker* screen_;
    PopupPicker* frame_;
    QWidget* finishRow_;
    std::vector<FinishSwatch*> swatches_;
    QCheckBox* zoom_;
    DoubleSlider* top_ = nullptr;
    DoubleSlider* height_ = nullptr;
    DoubleSlider* left_ = nullptr;
    DoubleSlider* width_ = nullptr;
    ColorRow* outline_;
};

}  // namespace kelto::app
