/*
 * Edits a text style through a block of form rows. Values come in through setValues, which sets
 * every control; a user's edit goes out through run, as a label and a function that changes one
 * part of a style. The block never alters its own values_ on an edit: it relies on the owner to
 * apply the change and pass new values back. A control in its default position is stored as an
 * absent value, not as a zero or false.
 */
#include "KeltoApp/Inspector/Rows/TextStyleControls.hpp"

#include <QCheckBox>
#include <algorithm>
#include <cmath>

#include "KeltoApp/Document/Rounding.hpp"
#include "KeltoApp/Inspector/Rows/FontEntries.hpp"
#include "KeltoApp/UIKit/ColorRow.hpp"
#include "KeltoApp/UIKit/DoubleSlider.hpp"
#include "KeltoApp/UIKit/Icons.hpp"
#include "KeltoApp/UIKit/PopupPicker.hpp"
#include "KeltoApp/UIKit/SegmentedControl.hpp"
#include "KeltoApp/UIKit/Toggle.hpp"

namespace kelto::app {
namespace {

// Slider positions this close to zero count as no spacing and no lean, so the user need not hit
// zero exactly.
constexpr double trackingBand = 0.002;
constexpr double slantBand = 0.5;
constexpr int trackingPlaces = 3;
// Hundreds of installed families stay usable in a list this long.
constexpr int fontListRows = 20;

// In the order of the segments after "Default", so segment n stands for element n - 1.
constexpr std::array alignments = {TextAlign::left, TextAlign::center, TextAlign::right};

// Raises the first letter only. The name must not be empty, as its first character is accessed
// directly.
QString weightLabel(std::string_view name) {
    QString label = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    label[0] = label[0].toUpper();
    return label;
}

}  // namespace

// The controls are made without a parent and pass to the form as their rows are added. The order
// of the addRow calls is the order on screen.
TextStyleControls::TextStyleControls(QString colorOwner, ApplyAction apply,
                                     std::vector<std::string> installed, QWidget* parent)
    : RowForm(parent),
      apply_(std::move(apply)),
      installed_(std::move(installed)),
      font_(new PopupPicker),
      weight_(new PopupPicker),
      capitals_(new Toggle),
      italic_(new Toggle),
      align_(new SegmentedControl),
      spacing_(RowForm::slider(-0.08, 0.3)),
      lean_(RowForm::slider(0, 15)) {
    font_->setMaxVisibleItems(fontListRows);
    addRow(tr("Font"), font_);
    connect(font_, &PopupPicker::chosen, this, [this](const QString& family) {
        // Picking the family already in effect is no edit, so no change reaches the owner.
        if (family == font_->modelValue()) {
            return;
        }
        run("Change Font", [family = family.toStdString()](TextStyle& style) {
            // The empty value belongs to "Like the Role" and clears the family.
            style.fontFamily = family.empty() ? std::nullopt : std::optional(family);
        });
    });

    weight_->addChoice(tr("Like the Role"), QString());
    for (const auto& [weight, name] : EnumNames<FontWeight>::values) {
        weight_->addChoice(weightLabel(name), QString::fromUtf8(name.data(), name.size()));
    }
    addRow(tr("Weight"), weight_);
    connect(weight_, &PopupPicker::chosen, this, [this](const QString& value) {
        if (value == weight_->modelValue()) {
            return;
        }
        // Finds the weight again by its name. The empty value of "Like the Role" matches none and
        // leaves this absent, which clears the weight.
        std::optional<FontWeight> chosen;
        for (const auto& [weight, name] : EnumNames<FontWeight>::values) {
            if (value == QString::fromUtf8(name.data(), name.size())) {
                chosen = weight;
            }
        }
        run("Change Weight", [chosen](TextStyle& style) { style.weight = chosen; });
    });

    addRow(tr("Capitals"), capitals_);
    // Qt emits clicked for the user's action but not for setChecked, so the updates in setValues
    // and run do not come back here as edits.
    connect(capitals_, &QCheckBox::clicked, this, [this](bool on) {
        run(on ? "Capitalize" : "Sentence Case",
            [on](TextStyle& style) { style.uppercase = on ? std::optional(true) : std::nullopt; });
    });
    addRow(tr("Italic"), italic_, tr("The font's own italic; a font without one leans instead"));
    connect(italic_, &QCheckBox::clicked, this, [this](bool on) {
        run(on ? "Italicize" : "Upright",
            [on](TextStyle& style) { style.italic = on ? std::optional(true) : std::nullopt; });
    });

    align_->addSegment(tr("Default"));
    align_->addSymbolSegment(Icons::icon("text.alignleft"), tr("Left"));
    align_->addSymbolSegment(Icons::icon("text.aligncenter"), tr("Center"));
    align_->addSymbolSegment(Icons::icon("text.alignright"), tr("Right"));
    addRow(tr("Align"), align_);
    connect(align_, &SegmentedControl::activated, this, [this](int index) {
        // Segment 2 gives alignments[1], the centre. Segment 0, or an index out of range, gives no
        // alignment.
        const std::optional<TextAlign> chosen =
            index >= 1 && index <= static_cast<int>(alignments.size())
                ? std::optional(alignments[static_cast<std::size_t>(index - 1)])
                : std::nullopt;
        run("Align Text", [chosen](TextStyle& style) { style.align = chosen; });
    });

    addRow(tr("Spacing"), spacing_);
    connect(spacing_, &DoubleSlider::doubleValueChanged, this, [this](double value) {
        // The value is rounded once, here, so the change yields the same result on whatever style
        // it is applied to.
        run("Change Spacing",
            [stored = storedTracking(value)](TextStyle& style) { style.tracking = stored; });
    });
    addRow(tr("Lean"), lean_, tr("Slants the letters, for a display face without an italic"));
    connect(lean_, &DoubleSlider::doubleValueChanged, this, [this](double value) {
        run("Change Lean",
            [stored = storedSlant(value)](TextStyle& style) { style.slant = stored; });
    });

    outline_ = colorRow("textOutline", colorOwner, &TextEffect::outline, "Change Outline",
                        "Remove Outline");
    shadow_ =
        colorRow("textShadow", colorOwner, &TextEffect::shadow, "Change Shadow", "Remove Shadow");
    // values_ is still in its initial state, so this shows the defaults. It has to come last,
    // since setValues touches every control, the colour rows included.
    setValues(values_);
}

// Serves both the outline and the shadow: the member pointer says which colour of the effect the
// row edits. A pick without a colour is a removal and runs under the other label.
ColorRow* TextStyleControls::colorRow(const QString& field, const QString& owner,
                                      std::optional<RGBColor> TextEffect::*color,
                                      std::string changeLabel, std::string removeLabel) {
    auto* row = new ColorRow(
        ColorTarget{field, owner},
        [this, color, changeLabel = std::move(changeLabel),
         removeLabel = std::move(removeLabel)](const std::optional<RGBColor>& picked) {
            run(picked ? changeLabel : removeLabel,
                [color, picked](TextStyle& style) { setEffectColor(style, color, picked); });
        });
    addRow(row->label(), row);
    return row;
}

// The band is tested before rounding and on both sides of zero: 0.0018 and -0.0018 are dropped,
// while -0.0456 is stored as -0.046. A value that is not finite is dropped too.
std::optional<double> TextStyleControls::storedTracking(double value) {
    if (!std::isfinite(value) || std::abs(value) < trackingBand) {
        return std::nullopt;
    }
    return roundedTo(value, trackingPlaces);
}

// Whole steps only: 7.6 is stored as 8, while 0.4, or anything negative or not finite, stores
// nothing.
std::optional<double> TextStyleControls::storedSlant(double value) {
    if (!std::isfinite(value) || value < slantBand) {
        return std::nullopt;
    }
    return roundedTo(value, 0);
}

void TextStyleControls::setEffectColor(TextStyle& style, std::optional<RGBColor> TextEffect::*field,
                                       const std::optional<RGBColor>& color) {
    // Starts from the effect in place, so that setting one colour keeps the other and the
    // remaining settings. With both colours set, removing the outline leaves the shadow as it was.
    TextEffect effect = style.effect.value_or(TextEffect{});
    effect.*field = color;
    if (!effect.outline && !effect.shadow) {
        // The widths and offsets mean nothing without a colour: they go too.
        style.effect.reset();
        return;
    }
    style.effect = effect;
}

void TextStyleControls::setValues(const Values& values) {
    // Worked out before values_ is overwritten, as it compares old with new. The stored family
    // counts because one found in neither list has an entry of its own, and an empty entry list
    // means that the picker was never filled.
    const bool fontsChanged = values.fonts != values_.fonts ||
                              values.style.fontFamily != values_.style.fontFamily ||
                              fontEntries_.empty();
    values_ = values;
    const TextStyle& style = values_.style;
    // The entries are filled from the new values_ and come before the model value, which is to
    // select one of them.
    if (fontsChanged) {
        fillFontPicker();
    }
    font_->setModelValue(QString::fromStdString(style.fontFamily.value_or("")));
    const std::string_view weight = style.weight ? enumName(*style.weight) : std::string_view();
    weight_->setModelValue(QString::fromUtf8(weight.data(), static_cast<qsizetype>(weight.size())));
    setRowVisible(font_, values_.showFont);
    setRowVisible(weight_, values_.showFont);

    // Comparing the optional with true leaves the toggle off both for false and for no value.
    capitals_->setChecked(style.uppercase == true);
    italic_->setChecked(style.italic == true);
    // No alignment and one not in the table both end at segment 0, "Default"; right, at position
    // 2, selects segment 3.
    const auto alignment =
        style.align ? std::ranges::find(alignments, *style.align) : alignments.end();
    align_->setCurrentIndex(
        alignment == alignments.end() ? 0 : 1 + static_cast<int>(alignment - alignments.begin()));
    spacing_->setDoubleValue(style.tracking.value_or(0));
    lean_->setDoubleValue(style.slant.value_or(0));

    const std::optional<TextEffect>& effect = style.effect;
    const std::optional<RGBColor> outline = effect ? effect->outline : std::nullopt;
    const std::optional<RGBColor> shadow = effect ? effect->shadow : std::nullopt;
    // Without a colour of its own the row shows the default colour and is marked as not custom.
    outline_->setValues({.title = tr("Outline"),
                         .shown = outline.value_or(values_.defaultColor),
                         .isCustom = outline.has_value(),
                         .resetHelp = tr("No outline")});
    shadow_->setValues({.title = tr("Hard shadow"),
                        .shown = shadow.value_or(values_.defaultColor),
                        .isCustom = shadow.has_value(),
                        .resetHelp = tr("No hard shadow")});
}

void TextStyleControls::fillFontPicker() {
    // The action does nothing because fontEntries makes no action entries.
    fillPicker(*font_, fontEntries_,
               fontEntries(tr("Like the Role"), values_.fonts, installed_,
                           values_.style.fontFamily.value_or("")),
               [](const QString&) {});
}

// Passes a change to the owner, then sets the toggles and pickers from the values held. If the
// owner called setValues inside apply_, those are already the new ones; if not, a toggle that
// flipped itself on the click goes back. The sliders and the alignment are not touched here.
void TextStyleControls::run(const std::string& label, const Change& change) {
    if (apply_) {
        apply_(label, change);
    }
    // An owner that passed no new values back leaves the style's shown.
    capitals_->setChecked(values_.style.uppercase == true);
    italic_->setChecked(values_.style.italic == true);
    font_->setModelValue(font_->modelValue());
    weight_->setModelValue(weight_->modelValue());
}

}  // namespace kelto::app
