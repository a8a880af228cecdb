/*
 * Tests the block of text style controls through RecordedStyle, which plays the owner. A control
 * reports a label and a change; the owner applies the change to a copy of the values and hands
 * them back, so each test can check both the labels and the resulting style. The common rule is
 * that a default is stored as a missing field, often checked by the style encoding to an empty
 * JSON object. The rounding functions and the list of installed families are tested directly.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QToolButton>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "KeltoApp/Inspector/PickerProbe.hpp"
#include "KeltoApp/Inspector/Rows/InstalledFamilies.hpp"
#include "KeltoApp/Inspector/Rows/TextStyleControls.hpp"
#include "KeltoApp/Support/QtPrinters.hpp"
#include "KeltoApp/UIKit/ColorRow.hpp"
#include "KeltoApp/UIKit/ColorWell.hpp"
#include "KeltoApp/UIKit/DoubleSlider.hpp"
#include "KeltoApp/UIKit/PopupPicker.hpp"
#include "KeltoApp/UIKit/SegmentedControl.hpp"

namespace kelto::app {
namespace {

constexpr RGBColor styleInk(0.1, 0.1, 0.1, 1);
constexpr RGBColor outlineRed(1, 0, 0, 1);
constexpr RGBColor shadowBlue(0, 0, 1, 1);

// Stands in for the machine's fonts, so the expected picker entries are the same wherever the
// tests run.
const std::vector<std::string> machineFamilies = {"Inter", "Noto Sans", "Roboto"};

// Shows whether a key is present at all, which tells a stored false from a missing value.
std::string styleJSON(const TextStyle& style) {
    return JSONCoding<TextStyle>::encode(style).dump();
}

// The block with a fixed installed list and an owner that applies every
// change to its style, writing down the labels.
struct RecordedStyle {
    // The callback keeps this object's address, so a RecordedStyle has to stay where it was built.
    // The labels are declared before the controls and so exist for as long as the controls can
    // call back.
    explicit RecordedStyle(TextStyle style, std::vector<std::string> fonts = {},
                           bool showFont = true)
        : controls(
              "t1",
              [this](const std::string& label, const TextStyleControls::Change& change) {
                  labels.push_back(label);
                  // The change edits a copy, and setValues() brings it back in the way the first
                  // values came, so the next change starts from the result of this one.
                  TextStyleControls::Values values = controls.values();
                  change(values.style);
                  controls.setValues(values);
              },
              machineFamilies) {
        controls.setValues({.style = std::move(style),
                            .fonts = std::move(fonts),
                            .showFont = showFont,
                            .defaultColor = styleInk});
    }

    const TextStyle& style() const { return controls.values().style; }

    std::vector<std::string> labels;
    TextStyleControls controls;
};

TEST(TextStyleControls, AnEmptyStyleShowsTheDefaults) {
    RecordedStyle recorded(TextStyle{});
    TextStyleControls& controls = recorded.controls;
    EXPECT_EQ(controls.fontPicker().currentText(), "Like the Role");
    EXPECT_EQ(controls.weightPicker().currentText(), "Like the Role");
    EXPECT_FALSE(controls.capitalsToggle().isChecked());
    EXPECT_FALSE(controls.italicToggle().isChecked());
    EXPECT_EQ(controls.alignControl().currentIndex(), 0);
    EXPECT_NEAR(controls.spacingSlider().doubleValue(), 0, 1e-4);
    EXPECT_DOUBLE_EQ(controls.leanSlider().doubleValue(), 0);
    // Without an effect both rows show the default colour they were given, but do not count it as
    // a custom one.
    for (const ColorRow* row : {&controls.outlineRow(), &controls.shadowRow()}) {
        EXPECT_EQ(row->values().shown, styleInk);
        EXPECT_FALSE(row->values().isCustom);
    }
    EXPECT_EQ(testing::pickerEntries(controls.weightPicker()),
              (std::vector<std::string>{"Like the Role", "Regular", "Medium", "Semibold", "Bold",
                                        "Heavy", "Black"}));
    // Filling in values is not a user's change, so setValues() in the constructor must not call
    // the owner.
    EXPECT_TRUE(recorded.labels.empty());
}

TEST(TextStyleControls, ShowFontHidesOnlyTheFontRows) {
    RecordedStyle shown(TextStyle{});
    RecordedStyle hidden(TextStyle{}, {}, false);
    for (const auto& [recorded, font] : {std::pair{&shown, true}, std::pair{&hidden, false}}) {
        TextStyleControls& controls = recorded->controls;
        EXPECT_EQ(controls.isRowVisible(&controls.fontPicker()), font);
        EXPECT_EQ(controls.isRowVisible(&controls.weightPicker()), font);
        EXPECT_TRUE(controls.isRowVisible(&controls.capitalsToggle()));
        EXPECT_TRUE(controls.isRowVisible(&controls.leanSlider()));
        EXPECT_TRUE(controls.isRowVisible(&controls.shadowRow()));
    }
}

TEST(TextStyleControls, TheFontPickerListsEachFamilyOnce) {
    struct Case {
        const char* name;
        std::optional<std::string> family;
        std::vector<std::string> fonts;
        std::vector<std::string> entries;
        std::string selected;
    };
    // Project fonts come first and are left out of the installed group, so Inter moves up in the
    // second case. A family found in neither list gets an entry at the very top, so that the
    // picker can still show what the style holds.
    const Case cases[] = {
        {"no project fonts",
         std::nullopt,
         {},
         {"Like the Role", "—", "Installed", "Inter", "Noto Sans", "Roboto"},
         "Like the Role"},
        {"a project font also installed",
         "Inter",
         {"Brand Sans", "Inter"},
         {"Like the Role", "—", "In this project", "Brand Sans", "Inter", "—", "Installed",
          "Noto Sans", "Roboto"},
         "Inter"},
        {"a family in neither list",
         "Gone Sans",
         {},
         {"Gone Sans", "Like the Role", "—", "Installed", "Inter", "Noto Sans", "Roboto"},
         "Gone Sans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedStyle recorded(TextStyle{.fontFamily = c.family}, c.fonts);
        EXPECT_EQ(testing::pickerEntries(recorded.controls.fontPicker()), c.entries);
        EXPECT_EQ(recorded.controls.fontPicker().currentText().toStdString(), c.selected);
    }
}

TEST(TextStyleControls, DefaultsRemoveTheirKeys) {
    RecordedStyle recorded(TextStyle{.fontFamily = "Inter",
                                     .weight = FontWeight::bold,
                                     .uppercase = true,
                                     .italic = true,
                                     .align = TextAlign::center});
    TextStyleControls& controls = recorded.controls;
    // The segments used here are 0 for the default, 2 for centre and 3 for right.
    EXPECT_EQ(controls.alignControl().currentIndex(), 2);
    // Five controls go back to their defaults one by one, each giving one label, and together they
    // leave no key behind.
    testing::pickValue(controls.fontPicker(), "");
    testing::pickValue(controls.weightPicker(), "");
    controls.capitalsToggle().click();
    controls.italicToggle().click();
    // Raises the control's signal directly, as if the user had chosen that segment.
    controls.alignControl().activated(0);
    EXPECT_EQ(styleJSON(recorded.style()), "{}");
    EXPECT_EQ(recorded.labels,
              (std::vector<std::string>{"Change Font", "Change Weight", "Sentence Case", "Upright",
                                        "Align Text"}));

    // The style is empty by now, so these picks have to add the fields anew; italic and uppercase
    // must stay absent.
    testing::pickValue(controls.fontPicker(), "Roboto");
    testing::pickValue(controls.weightPicker(), "semibold");
    controls.alignControl().activated(3);
    EXPECT_EQ(recorded.style(), (TextStyle{.fontFamily = "Roboto",
                                           .weight = FontWeight::semibold,
                                           .align = TextAlign::right}));
}

TEST(TextStyleControls, TogglesStoreTrueOrNothing) {
    // A stored false reads as unchecked, like a missing value. Switching on and off again removes
    // the field instead of restoring that false.
    RecordedStyle recorded(TextStyle{.uppercase = false});
    TextStyleControls& controls = recorded.controls;
    EXPECT_FALSE(controls.capitalsToggle().isChecked());
    controls.capitalsToggle().click();
    EXPECT_EQ(recorded.style().uppercase, true);
    controls.capitalsToggle().click();
    controls.italicToggle().click();
    controls.italicToggle().click();
    EXPECT_EQ(styleJSON(recorded.style()), "{}");
    EXPECT_EQ(recorded.labels,
              (std::vector<std::string>{"Capitalize", "Sentence Case", "Italicize", "Upright"}));
}

TEST(TextStyleControls, SlidersRemoveTheFieldInTheNeutralBandAndRoundOutsideIt) {
    // Magnitudes below 0.002 count as no tracking, while 0.002 itself is stored. Other values
    // round to three decimals with halves away from zero: 0.0125 is 12.5 thousandths and becomes
    // 0.013, and -0.0125 becomes -0.013.
    const std::pair<double, std::optional<double>> tracking[] = {
        {0.0019, std::nullopt}, {-0.0019, std::nullopt}, {0.002, 0.002},
        {0.12345, 0.123},       {0.0125, 0.013},         {-0.0125, -0.013},
    };
    for (const auto& [value, stored] : tracking) {
        SCOPED_TRACE(value);
        EXPECT_EQ(TextStyleControls::storedTracking(value), stored);
    }
    // Slant rounds to whole numbers, and less than 0.5 stores nothing. So 0.5 is the smallest
    // value here that is kept, as 1, and 7.5 goes up to 8.
    const std::pair<double, std::optional<double>> slant[] = {
        {0.49, std::nullopt}, {0.5, 1}, {7.4, 7}, {7.5, 8}, {15, 15},
    };
    for (const auto& [value, stored] : slant) {
        SCOPED_TRACE(value);
        EXPECT_EQ(TextStyleControls::storedSlant(value), stored);
    }
}

TEST(TextStyleControls, ASliderDragIsManyAppliesUnderOneLabel) {
    RecordedStyle recorded(TextStyle{.tracking = 0.05});
    DoubleSlider& spacing = recorded.controls.spacingSlider();
    for (double value : {0.06, 0.1, 0.12345}) {
        // The slider works in its own steps, so stepFor() translates the value first. Each step
        // reaches the owner at once, which gives three equal labels for the three values.
        spacing.setValue(spacing.stepFor(value));
    }
    EXPECT_EQ(recorded.labels, std::vector<std::string>(3, "Change Spacing"));
    // The last value, 0.12345, passes through the slider's step and then the rounding to three
    // decimals.
    EXPECT_NEAR(*recorded.style().tracking, 0.123, 1e-12);
    // Zero lies in the neutral band, so dragging back there removes the field.
    spacing.setValue(spacing.stepFor(0));
    EXPECT_FALSE(recorded.style().tracking.has_value());
}

TEST(TextStyleControls, EffectColoursKeepEachOtherAndTheLastOneTakesTheEffect) {
    RecordedStyle fresh(TextStyle{});
    fresh.controls.outlineRow().well().pick(QColor(Qt::red));
    // Picking a colour on an empty style creates the effect with that colour and nothing else.
    EXPECT_EQ(fresh.style().effect, TextEffect{.outline = outlineRed});
    EXPECT_EQ(fresh.labels, std::vector<std::string>{"Change Outline"});

    RecordedStyle both(TextStyle{.effect = TextEffect{.outline = outlineRed,
                                                      .outlineWidth = 0.04,
                                                      .shadow = shadowBlue,
                                                      .shadowX = 0.02,
                                                      .shadowY = 0.03}});
    EXPECT_TRUE(both.controls.shadowRow().values().isCustom);
    // Resetting the outline takes away its colour but leaves its width and the whole shadow.
    both.controls.outlineRow().resetButton().click();
    EXPECT_EQ(
        both.style().effect,
        (TextEffect{.outlineWidth = 0.04, .shadow = shadowBlue, .shadowX = 0.02, .shadowY = 0.03}));
    // With the second colour gone the entire effect goes, including the width of 0.04 and the
    // shadow's offsets, which would have nothing to act on.
    both.controls.shadowRow().resetButton().click();
    EXPECT_FALSE(both.style().effect.has_value());
    EXPECT_EQ(both.labels, (std::vector<std::string>{"Remove Outline", "Remove Shadow"}));
}

TEST(InstalledFamilies, ListsEachFamilyOnceSortedWithoutHiddenNames) {
    const std::vector<std::string>& families = installedFamilies();
    // Equal addresses show that both calls return the same list, not two equal ones.
    EXPECT_EQ(&families, &installedFamilies());  // made once
    // An empty list would pass the loop below without checking anything.
    ASSERT_FALSE(families.empty());
    EXPECT_NE(std::ranges::find(families, "Inter"), families.end());
    const auto lower = [](std::string name) {
        // Taking the character as unsigned matters, because std::tolower is undefined for negative
        // values, which bytes outside ASCII can be.
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
        return name;
    };
    // Neighbours are compared from the second name on. The order ignores case, so names that
    // differ only in case may stand side by side, while exact repeats may not.
    for (std::size_t index = 1; index < families.size(); ++index) {
        EXPECT_LE(lower(families[index - 1]), lower(families[index]));
        EXPECT_NE(families[index - 1], families[index]);
    }
    EXPECT_TRUE(std::ranges::none_of(
        families, [](const std::string& name) { return name.starts_with('.'); }));
}

}  // namespace
}  // namespace kelto::app
