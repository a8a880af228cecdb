/*
 * Builds the tables that the schema check walks: one shape per record of the project file, the
 * keys each kind of fill allows, and hints for common wrong names. Shapes point at one another, so
 * a record used in several places, such as crop or the text style, is described once. The
 * constructor fills everything in, and tables() hands out one shared read-only instance. Because
 * the pointers lead to members of the same object, the tables must stay where they were built.
 */
#include "KeltoKit/Lint/SchemaTables.hpp"

namespace kelto::SchemaCheck {
namespace {

using Fields = std::map<std::string_view, const Shape*>;

// An object whose `plain` keys hold anything and whose `nested` keys hold
// the shapes given.
Shape record(std::string_view label, const Shape& any,
             std::initializer_list<std::string_view> plain, const Fields& nested = {}) {
    // The nested keys go in first, and emplace leaves an existing key alone, so a key given in
    // both lists keeps its nested shape. The keys are views, so the text passed in has to outlive
    // the tables; the string literals used below do.
    Shape shape{.kind = Shape::Kind::object, .label = label, .keys = nested};
    for (const std::string_view key : plain) {
        shape.keys.emplace(key, &any);
    }
    return shape;
}

Fields merged(Fields fields, const Fields& more) {
    // insert skips keys that are already there, so on a clash the entry in fields wins over the
    // one in more.
    fields.insert(more.begin(), more.end());
    return fields;
}

}  // namespace

const Shape* Tables::wrapped(Shape::Kind kind, const Shape* element) {
    // The caller stores this address in other shapes, so the container must not move its entries
    // when more are added.
    return &wrappers_.emplace_back(Shape{.kind = kind, .element = element});
}

Tables::Tables() {
    // These helpers keep the address of the shape they are given, so it must be a member or
    // another wrapper and never a temporary.
    const auto mapOf = [this](const Shape& shape) { return wrapped(Shape::Kind::map, &shape); };
    const auto arrayOf = [this](const Shape& shape) { return wrapped(Shape::Kind::array, &shape); };
    const auto keyedOf = [this](const Shape& shape) { return wrapped(Shape::Kind::keyed, &shape); };

    // Nested shapes are held by address, so a shape may be referred to before it is filled in.
    // Lists of plain keys name values that the walk accepts without looking inside.
    crop = record("crop", any, {"x", "y", "width", "height"});
    look = record("device look", any, {"frame", "finish"}, {{"crop", &crop}});
    // "platforms" maps free keys to device looks, which allow only the frame, finish and crop of a
    // device.
    device = record("device", any,
                    {"screenshot", "frame", "finish", "width", "offsetY", "rotation", "outline"},
                    {{"crop", &crop}, {"platforms", mapOf(look)}});
    component = record("component", any,
                       {"type", "style", "title", "subtitle", "items", "value", "symbol", "image"});
    mark = record("mark", any,
                  {"color", "textColor", "paper", "padding", "radius", "tilt", "height", "offset",
                   "opacity"});
    effect = record("effect", any, {"outline", "outlineWidth", "shadow", "shadowX", "shadowY"});
    textStyle = record("text style", any,
                       {"fontFamily", "weight", "scale", "tracking", "lineHeight", "uppercase",
                        "italic", "align", "slant", "emphasisStyle", "color"},
                       {{"mark", &mark}, {"effect", &effect}, {"fill", &fill}});
    shadowStyle = record("shadowStyle", any, {"color", "opacity", "blur", "x", "y"});
    placement = record("placement", any, {"x", "y", "width", "height", "fontScale", "rotation"});
    slideOverride =
        record("override", any, {"archetype", "deviceWidth", "deviceOffsetY", "headlineScale"},
               {{"placements", mapOf(placement)}});
    element = record("element", any,
                     {"id",     "kind",    "text",   "role",   "color",       "align",
                      "image",  "symbol",  "shape",  "stroke", "strokeWidth", "cornerRadius",
                      "aspect", "opacity", "shadow", "z",      "platforms",   "targets",
                      "mask",   "blur",    "path",   "blend",  "decorative"},
                     {{"device", &device},
                      {"component", &component},
                      {"fill", &fill},
                      {"style", &textStyle},
                      {"shadowStyle", &shadowStyle},
                      {"crop", &crop}});

    // Only the key map is kept from this record, since slides and creatives share it. It is copied
    // by value into both, so it must be complete before either is built: a key added later would
    // reach neither.
    slideFields = record("slide", any,
                         {"id", "archetype", "eyebrow", "headline", "subhead", "inverted",
                          "textColors", "emphasisStyle", "accent"},
                         {{"device", &device},
                          {"background", &fill},
                          {"overrides", mapOf(slideOverride)},
                          {"elements", keyedOf(element)},
                          {"textStyles", mapOf(textStyle)}})
                      .keys;
    slide = Shape{.kind = Shape::Kind::object, .label = "slide", .keys = slideFields};

    keyframe = record("keyframe", any, {"t", "x", "y", "scale", "rotation", "opacity", "ease"});
    wave = record("wave", any, {"property", "amplitude", "cycles", "phase"});
    scene = record("scene", any, {"duration", "show", "texts", "screens"});
    transition = record("transition", any, {"style", "duration", "elements"});
    // Tracks and waves are maps of lists: each free key leads to an array, and the entries of that
    // array are the keyframes or waves that get checked.
    motion = record("motion", any, {"duration", "fps", "poster"},
                    {{"scenes", arrayOf(scene)},
                     {"transition", &transition},
                     {"tracks", mapOf(*arrayOf(keyframe))},
                     {"waves", mapOf(*arrayOf(wave))}});
    // A creative accepts every slide key plus canvas and motion, so a key added to slideFields is
    // known in both places.
    creative = Shape{.kind = Shape::Kind::object,
                     .label = "creative",
                     .keys = merged(slideFields, {{"canvas", &any}, {"motion", &motion}})};

    spread = record("spread", any, {"id", "slides"},
                    {{"background", &fill},
                     {"elements", keyedOf(element)},
                     {"overrides", mapOf(slideOverride)}});
    // "patch" is listed as a plain key so that the walk accepts it without going in; project()
    // walks it separately as a patch.
    variant = record("variant", any, {"id", "name", "patch"});
    theme = record(
        "theme", any,
        {"foreground", "invertedForeground", "accent", "muted", "fontFamily", "headlineWeight",
         "emphasisStyle"},
        {{"background", &fill}, {"invertedBackground", &fill}, {"textStyles", mapOf(textStyle)}});
    // Slides, spreads and creatives are keyed, so their places are named by id where there is one,
    // and a patch may list them as objects. Variants are a plain array, placed by position.
    project = record("project", any, {"schemaVersion", "appName", "locales", "targets"},
                     {{"theme", &theme},
                      {"slides", keyedOf(slide)},
                      {"spreads", keyedOf(spread)},
                      {"variants", arrayOf(variant)},
                      {"creatives", keyedOf(creative)}});

    // The marker has to appear again in its own list of keys, because the walk checks every key of
    // the object against that list, the marker included. The order matters when an object holds
    // more than one marker: the earlier kind is chosen.
    fillKinds = {
        {"linear", {"linear", "angle"}},
        {"radial", {"radial", "center", "radius"}},
        {"image", {"image", "fit", "dim", "blur"}},
    };

    // An alias is used only where the key is unknown to the record at hand, so "radius" is fine in
    // a mark but leads to "cornerRadius" on an element. The match is exact, case included. The
    // values are inserted into "Did you mean ...?", so they may be whole phrases and must read
    // well there. Fill objects do not use this list.
    aliases = {
        {"textAlign",
         "align (in a text style: textStyles.<text>.align, or an element's style.align)"},
        {"textAlignment", "align (in a text style)"},
        {"alignment", "align (in a text style)"},
        {"font", "fontFamily"},
        {"fontName", "fontFamily"},
        {"family", "fontFamily"},
        {"font-family", "fontFamily"},
        {"fontWeight", "weight"},
        {"fontSize", "scale (in a text style) or fontScale (in a placement)"},
        {"size", "scale or width"},
        {"letterSpacing", "tracking"},
        {"kerning", "tracking"},
        {"lineSpacing", "lineHeight"},
        {"leading", "lineHeight"},
        {"textTransform", "uppercase"},
        {"caps", "uppercase"},
        {"allCaps", "uppercase"},
        {"oblique", "slant (or italic for a true italic face)"},
        {"rotate", "rotation"},
        {"angle", "rotation (or angle inside a linear fill)"},
        {"bg", "background"},
        {"backgroundColor", "background"},
        {"colour", "color"},
        {"textColor", "color (on an element) or textColors / textStyles.<text>.color (on a slide)"},
        {"shadowColor", "shadowStyle.color"},
        {"dropShadow", "shadow or shadowStyle"},
        {"borderColor", "stroke or outline"},
        {"border", "stroke or outline"},
        {"radius", "cornerRadius"},
        {"borderRadius", "cornerRadius"},
        {"zIndex", "z"},
        {"blendMode", "blend"},
        {"mixBlendMode", "blend"},
        {"emphasis", "emphasisStyle"},
        {"highlight", "emphasisStyle: \"highlight\""},
        {"textPosition", "archetype (hero, device-top, text-only) or a placement"},
        {"position", "a placement in overrides.<target>.placements"},
        {"offsetX", "a placement's x"},
        {"x", "a placement in overrides.<target>.placements"},
        {"y", "a placement in overrides.<target>.placements"},
    };
}

const Tables& tables() {
    // A function-local static is built on the first call, and the language guarantees that this
    // happens once even when several threads arrive together. It is returned by reference, so the
    // addresses inside it stay valid for callers.
    static const Tables made;
    return made;
}

}  // namespace kelto::SchemaCheck
