#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Model/TextStyle.hpp"

#include "KeltoApp/Inspector/Rows/InstalledFamilies.hpp"
#include "KeltoApp/Inspector/Rows/PickerEntries.hpp"
#include "KeltoApp/Inspector/Rows/RowForm.hpp"

class QCheckBox;

namespace kelto::app {

class ColorRow;
class DoubleSlider;
class PopupPicker;
class SegmentedControl;

// The inspector rows of one text style: font and weight, capitals, italic,
// alignment, letter spacing, lean, and the outline and hard shadow of the
// letters. It edits nothing: every change goes to `apply` with an undo label
// and a change of the style in place; the owners use the label as the
// coalescing key too, so a slider drag is one undo step. A control brought
// back to its default removes the field instead of storing the default.
class TextStyleControls final : public RowForm {
    Q_OBJECT

public:
    using Change = std::function<void(TextStyle&)>;
    using ApplyAction = std::function<void(const std::string& label, const Change& change)>;

    struct Values {
        TextStyle style;
        // The families the package's fonts/ folder brings, sorted.
        std::vector<std::string> fonts;
        bool showFont = true;   // the "Font" and "Weight" rows
        RGBColor defaultColor;  // shown by the colour rows while unset

        bool operator==(const Values&) const = default;
    };

    // `colorOwner` names the style for the colour dialog; `installed` is
    // the "Installed" section's list.
    TextStyleControls(QString colorOwner, ApplyAction apply,
                      std::vector<std::string> installed = installedFamilies(),
                      QWidget* parent = nullptr);

    void setValues(const Values& values);
    const Values& values() const { return values_; }

    // What a slider's value stores: none inside the neutral band, else the
    // value rounded (3 decimals of a font size; whole degrees).
    static std::optional<double> storedTracking(double value);
    static std::optional<double> storedSlant(double value);
    // Puts the outline's or the shadow's colour (none: removes it) into the
    // style's effect; an effect left without either colour goes whole.
    static void setEffectColor(TextStyle& style, std::optional<RGBColor> TextEffect::*field,
                               const std::optional<RGBColor>& color);

    PopupPicker& fontPicker() const { return *font_; }
    PopupPicker& weightPicker() const { return *weight_; }
    QCheckBox& capitalsToggle() const { return *capitals_; }
    QCheckBox& italicToggle() const { return *italic_; }
    SegmentedControl& alignControl() const { return *align_; }
    DoubleSlider& spacingSlider() const { return *spacing_; }
    DoubleSlider& leanSlider() const { return *lean_; }
    ColorRow& outlineRow() const { return *outline_; }
    ColorRow& shadowRow() const { return *shadow_; }

private:
    void fillFontPicker();
    void run(const std::string& label, const Change& change);
    ColorRow* colorRow(const QString& field, const QString& owner,
                       std::optional<RGBColor> TextEffect::*color, std::string changeLabel,
                       std::string removeLabel);

    ApplyAction apply_;
    std::vector<std::string> installed_;
    Values values_;
    std::vector<PickerEntry> fontEntries_;

    PopupPicker* font_;
    PopupPicker* weight_;
    QCheckBox* capitals_;
    QCheckBox* italic_;
    SegmentedControl* align_;
    DoubleSlider* spacing_;
    DoubleSlider* lean_;
    ColorRow* outline_;
    ColorRow* shadow_;
};

}  // namespace kelto::app
