/*
 * Checks edits to a slide element as plain values. A factory returns an ElementEdit that carries a
 * change function, a label and an optional coalescing key, and the tests apply the function
 * straight to an element, with no project model involved. Many edits unset a field instead of
 * storing its default, so an element set back to normal equals an untouched one. The later tests
 * cover text per locale and the two ways of reading the shadow fields.
 */
#include <gtest/gtest.h>

#include "KeltoApp/Document/ElementEdits.hpp"

namespace kelto::testing {
namespace {

using namespace app;

const RGBColor red(1, 0, 0, 1);
// A second colour, so that a row can tell a kept value from one the edit wrote.
const RGBColor ink(0.1, 0.1, 0.1, 1);

// An ordinary shadow is off when unset, so turning it off unsets it and its style. A device's
// shadow is on when unset, so turning it off has to store false, and turning it back on unsets the
// field. Removing a fill adds an outline in the given colour unless there is one already. Device
// and component edits leave an element without that part unchanged, yet still carry their label
// and key.
TEST(ElementEdits, EachEditStoresByItsRuleUnderItsLabelAndWord) {
    struct Case {
        std::string name;
        ElementEdit edit;
        SlideElement before;
        SlideElement after;
        std::string label;
        // Typing a symbol has the key "symbol" so that a run of changes can coalesce; picking one
        // stores the same value but has no key.
        std::optional<std::string> coalesce;
    };
    // Equality with this shows that an edit unset its field and didn't store a default value in
    // it.
    const SlideElement plain{};
    // A colour set where there is no style also brings opacity 0.6; a style already there keeps
    // its own, as the row with 0.2 shows.
    const ShadowStyle redShadow{.color = red, .opacity = 0.6};
    // Opacity is rounded to two decimals and unset only above 0.995: 0.996 clears it, 0.995 is
    // stored as 1.0 and 0.994 as 0.99. Blur is rounded to three, so 0.0025 becomes 0.003, while
    // 0.0019 is below 0.002 and clears it. Corners and height keep two decimals, 0.125 giving 0.13
    // and 1.333 giving 1.33.
    const std::vector<Case> cases = {
        {"opacity above 0.995", ElementEdits::opacity(0.996), SlideElement{.opacity = 0.5}, plain,
         "Change Opacity", "opacity"},
        {"opacity of 0.995", ElementEdits::opacity(0.995), plain, SlideElement{.opacity = 1.0},
         "Change Opacity", "opacity"},
        {"opacity of 0.994", ElementEdits::opacity(0.994), plain, SlideElement{.opacity = 0.99},
         "Change Opacity", "opacity"},
        {"blur below 0.002", ElementEdits::blur(0.0019), SlideElement{.blur = 0.1}, plain,
         "Change Blur", "blur"},
        {"blur of 0.0025", ElementEdits::blur(0.0025), plain, SlideElement{.blur = 0.003},
         "Change Blur", "blur"},
        {"corners", ElementEdits::corners(0.125), plain, SlideElement{.cornerRadius = 0.13},
         "Change Corners", "corners"},
        {"height", ElementEdits::height(1.333), plain, SlideElement{.aspect = 1.33},
         "Change Height", "aspect"},
        {"removing the fill outlines the shape", ElementEdits::removeFill(red),
         SlideElement{.fill = Fill{Fill::Solid{ink}}}, SlideElement{.stroke = red}, "Remove Fill",
         std::nullopt},
        {"removing the fill keeps an outline", ElementEdits::removeFill(red),
         SlideElement{.fill = Fill{Fill::Solid{ink}}, .stroke = ink}, SlideElement{.stroke = ink},
         "Remove Fill", std::nullopt},
        {"a shadow colour on no style", ElementEdits::shadowColor(red), plain,
         SlideElement{.shadowStyle = redShadow}, "Change Shadow", "shadowColor"},
        {"a shadow colour keeps the opacity", ElementEdits::shadowColor(ink),
         SlideElement{.shadowStyle = ShadowStyle{.opacity = 0.2}},
         SlideElement{.shadowStyle = ShadowStyle{.color = ink, .opacity = 0.2}}, "Change Shadow",
         "shadowColor"},
        {"clearing the only shadow field", ElementEdits::shadowColor(std::nullopt),
         SlideElement{.shadowStyle = ShadowStyle{.color = red}}, plain, "Change Shadow",
         "shadowColor"},
        {"a blend of normal", ElementEdits::blend(BlendMode::normal),
         SlideElement{.blend = BlendMode::multiply}, plain, "Change Blend", std::nullopt},
        {"another blend", ElementEdits::blend(BlendMode::screen), plain,
         SlideElement{.blend = BlendMode::screen}, "Change Blend", std::nullopt},
        {"a sticker", ElementEdits::sticker(red), plain,
         SlideElement{.fill = Fill{Fill::Solid{red}}}, "Change Sticker", "sticker"},
        {"no sticker", ElementEdits::sticker(std::nullopt),
         SlideElement{.fill = Fill{Fill::Solid{red}}}, plain, "Remove Sticker", std::nullopt},
        {"an outline", ElementEdits::outline(red), plain, SlideElement{.stroke = red},
         "Change Outline", "stroke"},
        {"no outline", ElementEdits::outline(std::nullopt), SlideElement{.stroke = red}, plain,
         "Remove Outline", std::nullopt},
        {"a colour", ElementEdits::color(red), plain, SlideElement{.color = red}, "Change Color",
         "color"},
        {"no colour", ElementEdits::color(std::nullopt), SlideElement{.color = red}, plain,
         "Reset Color", std::nullopt},
        {"one store", ElementEdits::stores(Platform::android), plain,
         SlideElement{.platforms = std::vector{Platform::android}}, "Change Stores", std::nullopt},
        {"both stores", ElementEdits::stores(std::nullopt),
         SlideElement{.platforms = std::vector{Platform::ios}}, plain, "Change Stores",
         std::nullopt},
        {"a shadow on", ElementEdits::shadow(true), plain, SlideElement{.shadow = true},
         "Add Shadow", std::nullopt},
        {"a shadow off, its style too", ElementEdits::shadow(false),
         SlideElement{.shadow = true, .shadowStyle = redShadow}, plain, "Remove Shadow",
         std::nullopt},
        {"a device's shadow off", ElementEdits::defaultShadow(false), plain,
         SlideElement{.shadow = false}, "Remove Shadow", std::nullopt},
        {"a device's shadow back", ElementEdits::defaultShadow(true), SlideElement{.shadow = false},
         plain, "Add Shadow", std::nullopt},
        {"a style left empty",
         ElementEdits::textStyle("Uppercase", [](TextStyle& style) { style.uppercase.reset(); }),
         SlideElement{.style = TextStyle{.uppercase = true}}, plain, "Uppercase", "Uppercase"},
        {"a style made",
         ElementEdits::textStyle("Italic", [](TextStyle& style) { style.italic = true; }), plain,
         SlideElement{.style = TextStyle{.italic = true}}, "Italic", "Italic"},
        {"device controls without a device",
         ElementEdits::device("Change Finish", [](DeviceSlot& slot) { slot.finish = "black"; }),
         plain, plain, "Change Finish", std::nullopt},
        {"component controls without a component",
         ElementEdits::component("Change Score", "value",
                                 [](ComponentSpec& spec) { spec.value = 4; }),
         plain, plain, "Change Score", "value"},
        {"a typed symbol", ElementEdits::typedSymbol("star"), plain, SlideElement{.symbol = "star"},
         "Change Icon", "symbol"},
        {"a picked symbol", ElementEdits::pickedSymbol("star"), plain,
         SlideElement{.symbol = "star"}, "Change Icon", std::nullopt},
        {"the stacking order", ElementEdits::stackOrder(2.0100001, true), plain,
         SlideElement{.z = 2.01}, "Bring Forward", std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The edit changes its argument in place, so it gets a copy and the table stays as
        // written.
        SlideElement element = testCase.before;
        testCase.edit.change(element);
        // Comparing whole elements also catches an edit that touches a field beside its own.
        EXPECT_EQ(element, testCase.after);
        EXPECT_EQ(testCase.edit.label, testCase.label);
        EXPECT_EQ(testCase.edit.coalesce, testCase.coalesce);
    }
}

// Typing replaces the text of one locale, and typing nothing removes that locale's entry. Once
// both are emptied the map has no entries, but the text field itself stays set, unlike a colour or
// outline, which is unset when cleared.
TEST(ElementEdits, TypingKeepsTheTextFieldAndOtherLocales) {
    SlideElement element{.text = LocalizedText(std::map<std::string, std::string>{
                             {"en-US", "Hi"}, {"de-DE", "Hallo"}})};
    const ElementEdit typed = ElementEdits::text("en-US", "Hello");
    typed.change(element);
    EXPECT_EQ(element.text->values,
              (std::map<std::string, std::string>{{"en-US", "Hello"}, {"de-DE", "Hallo"}}));
    EXPECT_EQ(typed.label, "Edit Text");
    EXPECT_EQ(typed.coalesce, "inline");

    ElementEdits::text("en-US", "").change(element);
    ElementEdits::text("de-DE", "").change(element);
    // Ends the test if the field was unset, since the next line dereferences it.
    ASSERT_TRUE(element.text);
    EXPECT_TRUE(element.text->values.empty());
}

// The two readings differ only where neither a shadow value nor a style is stored: hasShadow says
// no, castsDefaultShadow yes. A stored value wins over a style, so false with a style is off for
// both.
TEST(ElementEdits, TheShadowSwitchesReadWhatTheyWrite) {
    struct Case {
        std::string name;
        SlideElement element;
        bool shadow;
        bool defaultShadow;
    };
    const std::vector<Case> cases = {
        {"nothing set", SlideElement{}, false, true},
        {"a style alone", SlideElement{.shadowStyle = ShadowStyle{.blur = 0.1}}, true, true},
        {"turned on", SlideElement{.shadow = true}, true, true},
        {"turned off with a style", SlideElement{.shadow = false, .shadowStyle = ShadowStyle{}},
         false, false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(ElementEdits::hasShadow(testCase.element), testCase.shadow);
        EXPECT_EQ(ElementEdits::castsDefaultShadow(testCase.element), testCase.defaultShadow);
    }
}

}  // namespace
}  // namespace kelto::testing
