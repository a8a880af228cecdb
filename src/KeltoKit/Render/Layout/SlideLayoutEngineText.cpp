/*
 * Turns a text spec and a placement into a positioned text element, with a string key that stands
 * for its painted image. The size is scaled first, and that scaled spec then feeds the
 * typesetting, the bleed, the key and the element's content, so they all describe the same text.
 * The key is a fixed sequence of pieces, written with small helpers that give numbers, flags and
 * missing colours one spelling each.
 */
#include <algorithm>
#include <cmath>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutSteps.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"

namespace kelto {

namespace {

// The shortest text that reads back as the same double, whole numbers with
// ".0", so that keys read alike whatever the value's history.
std::string keyNumber(double value) {
    std::string text = shortest(value);
    // Only digits and a minus sign means a whole number: 12 becomes 12.0, while 0.5 or a text with
    // an exponent is left alone.
    if (text.find_first_not_of("-0123456789") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string boolean(bool value) {
    return value ? "true" : "false";
}

std::string hexOrDash(const std::optional<RGBColor>& color) {
    return color ? color->hex() : "-";
}

}  // namespace

namespace SlideLayoutSteps {

// A spec field that changes the painting must have a piece here, or two different images would
// share a key. Position, rotation and z are left out, so moving or turning a text keeps its key.
std::string textKey(const TextSpec& spec, double width, double opacity, bool shadow) {
    std::string key = "text";
    const auto piece = [&key](const std::string& text) {
        key += '|';
        key += text;
    };
    piece(spec.fill ? encodeCanonicalJSON(*spec.fill, JSONLayout::compact) : "-");
    piece(spec.mark ? encodeCanonicalJSON(*spec.mark, JSONLayout::compact) : "-");
    piece("i" + boolean(spec.italic));
    if (spec.effect) {
        piece(keyNumber(spec.effect->shadowX.value_or(-9.0)) + "," +
              keyNumber(spec.effect->shadowY.value_or(-9.0)));
    } else {
        piece("-");
    }
    piece(spec.text);
    piece(keyNumber(spec.size));
    piece(std::string(enumName(spec.weight)));
    piece(spec.family.value_or("-"));
    piece(spec.language.empty() ? "-" : spec.language);
    piece(spec.color.hex());
    piece(spec.emphasis.hex());
    piece(std::string(enumName(spec.alignment)));
    piece(keyNumber(spec.lineHeight));
    piece(keyNumber(spec.tracking));
    piece(boolean(spec.uppercase));
    piece(std::string(enumName(spec.emphasisStyle)));
    piece(hexOrDash(spec.block));
    piece(keyNumber(spec.slant));
    // The effect's second piece, its offsets being written near the front; without an effect both
    // places hold a dash, so the later pieces keep their positions.
    if (spec.effect) {
        piece(hexOrDash(spec.effect->outline) + "," +
              keyNumber(spec.effect->outlineWidth.value_or(0)) + "," +
              hexOrDash(spec.effect->shadow));
    } else {
        piece("-");
    }
    piece(keyNumber(width));
    piece("o" + keyNumber(opacity));
    piece("s" + boolean(shadow));
    return key;
}

ElementLayout textElement(const Typesetter& typesetter, const std::string& id,
                          const std::string& label, const ElementOwner& owner, const TextSpec& spec,
                          const Placement& placement, double z, double opacity, bool shadow,
                          double canvasWidth, double canvasHeight, const IssueSink& issue) {
    TextSpec scaled = spec;
    // Scales a copy, so the caller's spec keeps its size: 50 at a font scale of 1.2 is set at 60.
    scaled.size = spec.size * placement.fontScale.value_or(1);
    const double width = canvasWidth * placement.width;

    // A text taller than twice the board, which covers the board wherever it
    // is centred, is measured only that far and drawn down to there.
    const double tallest = std::ceil(2 * canvasHeight);
    const TextLayout::BoundedText typeset = TextLayout::typesetWithin(
        typesetter, scaled.text, TextLayout::Style::from(typesetter, scaled), {width, tallest});
    // Rounded up to whole pixels, 120.3 to 121, then capped so that the frame never exceeds the
    // height allowed for typesetting.
    const double height = std::min(std::ceil(typeset.frame.height()), tallest);
    // The finding doesn't stop the layout; the element is still returned.
    if (typeset.cutShort) {
        issue(Issue::Severity::warning, "text.cut",
              label + " \"" + echoed(id) +
                  "\" stops before the end of its box: it is too long to typeset whole. "
                  "Shorten it or split it into several texts.");
    }

    ElementLayout element;
    element.id = id;
    element.owner = owner;
    element.kind = ElementLayout::Kind::text;
    element.label = label;
    // The placement names the centre: on a canvas 1000 wide, x 0.5 and width 0.8 put the left edge
    // at 100.
    element.frame = Rect(canvasWidth * placement.x - width / 2,
                         canvasHeight * placement.y - height / 2, width, height);
    element.rotation = placement.rotation.value_or(0);
    element.opacity = opacity;
    element.shadow = shadow;
    element.z = z;
    element.isManual = true;
    element.placement = placement;
    // Follows the scaled size: at 60 it is 36 with a shadow and 18 without.
    element.bleed = scaled.size * (shadow ? 0.6 : 0.3);
    // Must come before the move below, which leaves the scaled spec's contents unspecified.
    element.contentKey = textKey(scaled, width, opacity, shadow);
    element.content = std::move(scaled);
    return element;
}

}  // namespace SlideLayoutSteps

}  // namespace kelto
