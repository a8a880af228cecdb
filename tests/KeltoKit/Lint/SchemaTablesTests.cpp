/*
 * Holds the schema check's key tables to the records they describe. JSON samples, the smaller
 * spliced into the larger, are decoded into records and encoded again, and the keys that come out
 * are compared as sets with those of the matching table. The samples end in one whole project,
 * which must also pass the check without findings. A second test pins the fill kinds, their order
 * and keys, and the number of aliases. When a record gains an optional field, its sample must set
 * it too, or the comparison does not see it.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "KeltoKit/Lint/SchemaTables.hpp"
#include "KeltoKit/Model/Project.hpp"

namespace kelto::SchemaCheck {
namespace {

// Takes the top level of an object only. The look sample yields crop, finish and frame, but not
// the x, y, width and height inside its crop; those are compared in the crop row.
std::set<std::string> keysOf(const nlohmann::json& encoded) {
    std::set<std::string> keys;
    for (const auto& [key, value] : encoded.items()) {
        keys.insert(key);
    }
    return keys;
}

// Copies each key into a std::string so that both overloads return one set type and can be
// compared whole, with order playing no part.
std::set<std::string> keysOf(const Shape& shape) {
    std::set<std::string> keys;
    for (const auto& [key, value] : shape.keys) {
        keys.insert(std::string(key));
    }
    return keys;
}

// The keys a record writes when every optional field is set.
template <typename Record>
std::set<std::string> written(const std::string& json) {
    // Decoding first means the set shows what the record writes, not what the sample spells.
    return keysOf(JSONCoding<Record>::encode(decodeJSON<Record>(json)));
}

// Values of every record with every field set, nested in one another.
const std::string crop = R"({"x": 0, "y": 0, "width": 1, "height": 1})";
// Strings at namespace scope in one file are initialised from top to bottom, so each sample has to
// stand below the ones it splices in. Moved above crop, this would read a string not yet
// constructed.
const std::string look = R"({"frame": "f", "finish": "black", "crop": )" + crop + "}";
const std::string device = R"({"screenshot": "a.png", "frame": "f", "finish": "x", "width": 0.5,
    "offsetY": 0.1, "rotation": 2, "outline": "#000000", "crop": )" +
                           crop + R"(, "platforms": {"ios": )" + look + "}}";
const std::string component = R"({"type": "checklist", "style": "light", "title": "T",
    "subtitle": "S", "items": ["a"], "value": 4, "symbol": "star", "image": "a.png"})";
const std::string mark = R"({"color": "#000000", "textColor": "#FFFFFF", "paper": "#FFFFFF",
    "padding": 1, "radius": 1, "tilt": 1, "height": 1, "offset": 1, "opacity": 1})";
const std::string effect = R"({"outline": "#000000", "outlineWidth": 1, "shadow": "#000000",
    "shadowX": 1, "shadowY": 1})";
const std::string textStyle = R"({"fontFamily": "Inter", "weight": "medium", "scale": 1,
    "tracking": 0.1, "lineHeight": 1, "uppercase": true, "italic": true, "align": "left",
    "slant": 5, "emphasisStyle": "highlight", "fill": "#000000", "color": "#000000", "mark": )" +
                              mark + R"(, "effect": )" + effect + "}";
const std::string shadowStyle = R"({"color": "#000000", "opacity": 1, "blur": 1, "x": 1, "y": 1})";
const std::string placement =
    R"({"x": 0.5, "y": 0.5, "width": 0.5, "height": 0.5, "fontScale": 1, "rotation": 3})";
const std::string slideOverride = R"({"archetype": "hero", "deviceWidth": 0.5,
    "deviceOffsetY": 0.1, "headlineScale": 1, "placements": {"a": )" +
                                  placement + "}}";
// Sets fields of different kinds of element at once, such as text, image and symbol on a shape.
// The values have to decode and pass the final project check, but need not make a sensible
// picture.
const std::string element = R"({"id": "e", "kind": "shape", "text": "t", "role": "headline",
    "color": "#000000", "align": "left", "image": "a.png", "symbol": "star", "shape": "rectangle",
    "fill": "#000000", "stroke": "#000000", "strokeWidth": 0.1, "cornerRadius": 0.1, "aspect": 1,
    "opacity": 1, "shadow": true, "z": 1, "platforms": ["ios"], "targets": ["play.phone"],
    "mask": "rectangle", "blur": 0.1, "path": "M0 0", "blend": "multiply", "decorative": true,
    "device": )" + device + R"(, "component": )" +
                            component + R"(, "style": )" + textStyle + R"(, "shadowStyle": )" +
                            shadowStyle + R"(, "crop": )" + crop + "}";
// Has no outer braces, so it is not JSON by itself. A creative is one flat object holding a
// slide's keys beside its own: slide wraps these 14 keys as they are, while creative adds canvas
// and motion for 16.
const std::string slideKeys = R"("id": "s", "archetype": "hero", "eyebrow": "E", "headline": "H",
    "subhead": "S", "inverted": true, "background": "#000000", "textColors": {"headline": "#000000"},
    "emphasisStyle": "highlight", "accent": "#000000", "device": )" +
                              device + R"(, "overrides": {"ios.iphone-6.9": )" + slideOverride +
                              R"(}, "elements": [)" + element +
                              R"(], "textStyles": {"headline": )" + textStyle + "}";
const std::string slide = "{" + slideKeys + "}";
const std::string keyframe =
    R"({"t": 0, "x": 0.5, "y": 0.5, "scale": 1, "rotation": 0, "opacity": 1, "ease": "linear"})";
const std::string wave = R"({"property": "y", "amplitude": 0.1, "cycles": 1, "phase": 0.5})";
const std::string scene = R"({"duration": 3, "show": ["e"], "texts": {"headline": "A"},
    "screens": {"device": "b.png"}})";
const std::string transition = R"({"style": "fade", "duration": 1, "elements": {"e": "zoom"}})";
// Tracks and waves are keyed by e, the id in the element sample, and the scene and transition name
// it too, so the creative refers to an element it contains.
const std::string motion = R"({"duration": 6, "fps": 30, "poster": 1, "scenes": [)" + scene +
                           R"(], "transition": )" + transition + R"(, "tracks": {"e": [)" +
                           keyframe + R"(]}, "waves": {"e": [)" + wave + "]}}";
const std::string creative =
    "{" + slideKeys + R"(, "canvas": "ios.header", "motion": )" + motion + "}";
const std::string spread = R"({"id": "p", "slides": ["s", "t"], "background": "#000000",
    "elements": [)" + element +
                           R"(], "overrides": {"ios.iphone-6.9": )" + slideOverride + "}}";
const std::string variant = R"({"id": "v", "name": "V", "patch": {"appName": "B"}})";
const std::string theme = R"({"background": "#000000", "invertedBackground": "#FFFFFF",
    "foreground": "#000000", "invertedForeground": "#FFFFFF", "accent": "#FF0000",
    "muted": "#888888", "fontFamily": "Inter", "headlineWeight": "medium",
    "emphasisStyle": "color", "textStyles": {"headline": )" +
                          textStyle + "}}";
// Contains the other samples directly or through nesting: crop is reached by way of slide and
// device, keyframe by way of creative and motion. The final check therefore meets a filled example
// of each.
const std::string project = R"({"schemaVersion": 5, "appName": "A", "locales": ["en-US"],
    "targets": ["ios.iphone-6.9"], "theme": )" +
                            theme + R"(, "slides": [)" + slide + R"(], "spreads": [)" + spread +
                            R"(], "variants": [)" + variant + R"(], "creatives": [)" + creative +
                            "]}";

// A key a record learns must be learnt by its table too, or the check would
// call it unknown; and a key in a table that no record writes would hide a
// misspelling.
TEST(SchemaTables, EachTableHoldsExactlyTheKeysItsRecordWrites) {
    const Tables& shapes = tables();
    const auto sceneShape = shapes.motion.keys.at("scenes")->element;
    struct Case {
        std::string name;
        std::set<std::string> written;
        const Shape* shape;
    };
    // Record type, sample and table are matched by hand in each row. All rows are built before the
    // loop starts, so a sample that fails to decode ends the test with no table compared.
    const std::vector<Case> cases = {
        {"crop", written<CropRect>(crop), &shapes.crop},
        {"device look", written<DeviceLook>(look), &shapes.look},
        {"device", written<DeviceSlot>(device), &shapes.device},
        {"component", written<ComponentSpec>(component), &shapes.component},
        {"mark", written<MarkStyle>(mark), &shapes.mark},
        {"effect", written<TextEffect>(effect), &shapes.effect},
        {"text style", written<TextStyle>(textStyle), &shapes.textStyle},
        {"shadow style", written<ShadowStyle>(shadowStyle), &shapes.shadowStyle},
        {"placement", written<Placement>(placement), &shapes.placement},
        {"override", written<SlideOverride>(slideOverride), &shapes.slideOverride},
        {"element", written<SlideElement>(element), &shapes.element},
        {"slide", written<Slide>(slide), &shapes.slide},
        {"keyframe", written<Keyframe>(keyframe), &shapes.keyframe},
        {"wave", written<Wave>(wave), &shapes.wave},
        {"scene", written<MotionScene>(scene), &shapes.scene},
        {"transition", written<MotionTransition>(transition), &shapes.transition},
        {"motion", written<Motion>(motion), &shapes.motion},
        {"creative", written<Creative>(creative), &shapes.creative},
        {"spread", written<Spread>(spread), &shapes.spread},
        {"variant", written<Variant>(variant), &shapes.variant},
        {"theme", written<Theme>(theme), &shapes.theme},
        {"project", written<Project>(project), &shapes.project},
    };
    for (const Case& test : cases) {
        // EXPECT lets the loop go on after a mismatch, so one run names each table that is out of
        // step.
        EXPECT_EQ(test.written, keysOf(*test.shape)) << test.name;
    }
    // Compares addresses, not contents: the scenes key has to lead to the very shape compared in
    // the scene row, since a separate copy could drift from the record unnoticed.
    EXPECT_EQ(sceneShape, &shapes.scene);
    // The whole project passes its own check.
    EXPECT_TRUE(SchemaCheck::project(nlohmann::json::parse(project)).empty());
}

TEST(SchemaTables, FillKindsAndAliases) {
    const Tables& shapes = tables();
    // Asserted because the lines below index up to 2, which would read past the end of a shorter
    // list.
    ASSERT_EQ(shapes.fillKinds.size(), 3U);
    // Position matters, as the samples further down pick their kind by index.
    EXPECT_EQ(shapes.fillKinds[0].marker, "linear");
    EXPECT_EQ(shapes.fillKinds[1].marker, "radial");
    EXPECT_EQ(shapes.fillKinds[2].marker, "image");
    // Pins the count alone, so adding or removing an alias means changing this number.
    EXPECT_EQ(shapes.aliases.size(), 40U);
    // Each fill kind writes exactly its keys.
    const std::vector<std::pair<std::string, std::size_t>> fills = {
        {R"({"linear": ["#000000", "#FFFFFF"], "angle": 90})", 0},
        {R"({"radial": ["#000000", "#FFFFFF"], "center": [0.5, 0.5], "radius": 0.8})", 1},
        {R"({"image": "a.png", "fit": "contain", "dim": 0.2, "blur": 0.1})", 2},
    };
    // Each sample sets the whole of one kind. The image sample has to write exactly image, fit,
    // dim and blur, the keys at index 2; one missing on either side fails.
    for (const auto& [json, index] : fills) {
        const std::vector<std::string_view>& keys = shapes.fillKinds[index].keys;
        EXPECT_EQ(keysOf(JSONCoding<Fill>::encode(decodeJSON<Fill>(json))),
                  std::set<std::string>(keys.begin(), keys.end()))
            << json;
    }
}

}  // namespace
}  // namespace kelto::SchemaCheck
