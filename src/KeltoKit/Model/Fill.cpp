/*
 * Reads fills from JSON, writes them back, and does the arithmetic for placing pictures and
 * blending gradient colours. Decoding a `Fill` picks a shape from the JSON and hands objects to
 * the picture, radial or linear reader; both gradient readers share one stop parser. Encoding
 * visits the stored variant and writes the member names that decoding looks for. Range limits are
 * applied only while decoding, so `placement` and `interpolate` may also meet values built in
 * code.
 */
#include "KeltoKit/Model/Fill.hpp"

#include <algorithm>
#include <cmath>

#include "KeltoKit/Coding/Encoder.hpp"
#include "KeltoKit/Model/StoredName.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"

namespace kelto {
namespace {

// Merges several lambdas into one callable, so `std::visit` picks the handler by the alternative's
// type. An alternative that no handler accepts fails to compile.
template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

double unitClamped(double value) {
    return std::clamp(value, 0.0, 1.0);
}

// Reads the stops under `key` in list order. `tooFew` is the message used when fewer than two
// remain.
std::vector<RGBColor> gradientColors(const Decoder& decoder, const std::string& key,
                                     const std::string& tooFew) {
    const Decoder list = decoder.member(key);
    // Every stop that is no colour is named, not only the first: one
    // refusal a try would send the agent round once per stop.
    std::vector<RGBColor> colors;
    std::vector<DecodingError> refused;
    for (const Decoder& stop : list.elements()) {
        try {
            colors.push_back(stop.decode<RGBColor>());
        } catch (const DecodingError& error) {
            refused.push_back(error);
        }
    }
    // A lone refusal is rethrown as it was caught; only several are folded into one message on the
    // list.
    if (refused.size() == 1) {
        throw refused.front();
    }
    if (refused.size() > 1) {
        std::string named;
        for (const DecodingError& error : refused) {
            named += (named.empty() ? "" : "; ") + error.summary();
        }
        list.fail(std::to_string(refused.size()) + " stops are no colour: " + named);
    }
    // Counted after the refusals, so one good and one bad stop report the bad stop, not a short
    // list.
    if (colors.size() < 2) {
        list.fail(tooFew);
    }
    return colors;
}

// `center` and `radius` sit beside "radial" in the same object. Without a `center` the struct's
// 0.5, 0.5 stays; a given one is not clamped and may lie outside the area.
Fill::Radial decodeRadial(const Decoder& decoder) {
    Fill::Radial radial{
        .colors = gradientColors(decoder, "radial", "A radial fill needs at least 2 colors.")};
    if (const auto center = decoder.optionalMember("center")) {
        const auto coordinates = center->decode<std::vector<double>>();
        if (coordinates.size() != 2) {
            center->fail("center is [x, y].");
        }
        radial.x = coordinates[0];
        radial.y = coordinates[1];
    }
    // The floor keeps the radius positive: 0 or -2 becomes 0.01.
    radial.radius = std::max(decoder.optional("radius", 0.75), 0.01);
    return radial;
}

Fill::Linear decodeLinear(const Decoder& decoder) {
    return Fill::Linear{
        .colors = gradientColors(decoder, "linear", "A linear fill needs at least 2 colors."),
        .angle = decoder.optional("angle", 180.0),
    };
}

}  // namespace

// Both sides of `imageSize` must be non-zero, since they are divisors. A 400x200 picture in a
// 100x100 rect gives scales 0.25 and 0.5: cover takes 0.5 and lands at 200x100, overhanging 50 on
// the left and right; contain takes 0.25 and lands at 100x50, leaving 25 above and below.
Rect ImageFill::placement(Size imageSize, const Rect& rect) const {
    const double sx = rect.width() / imageSize.width;
    const double sy = rect.height() / imageSize.height;
    const double scale = fit == Fit::cover ? std::max(sx, sy) : std::min(sx, sy);
    const Size placed{imageSize.width * scale, imageSize.height * scale};
    return Rect(rect.midX() - placed.width / 2, rect.midY() - placed.height / 2, placed.width,
                placed.height);
}

Fill Fill::resolved(const std::filesystem::path& root) const {
    const auto* image = std::get_if<Image>(&value);
    if (image == nullptr || image->path.starts_with('/')) {
        return *this;
    }
    // Copying the whole picture first keeps its fit, dim and blur; only the path changes.
    Image placed = *image;
    placed.path = (root / image->path).string();
    return Fill{placed};
}

RGBColor Fill::interpolate(std::span<const RGBColor> colors, double t) {
    // Decoding refuses gradients of fewer than two stops, but a fill built in
    // code may have them; the formula below would index before the start.
    if (colors.empty()) {
        return RGBColor{0, 0, 0, 1};
    }
    if (colors.size() == 1) {
        return RGBColor{colors[0].r, colors[0].g, colors[0].b, 1};
    }
    // NaN is tested first because `std::clamp` would let it through, and converting it to an index
    // is undefined.
    const double clamped = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
    const double position = clamped * static_cast<double>(colors.size() - 1);
    // With three stops, t = 0.75 gives position 1.5, so index 1 and f = 0.5, halfway between the
    // last two. At t = 1 the position is 2; capping the index at 1 makes f = 1, which yields the
    // last colour without reading past the end.
    const std::size_t index = std::min(static_cast<std::size_t>(position), colors.size() - 2);
    const double f = position - static_cast<double>(index);
    const RGBColor& from = colors[index];
    const RGBColor& to = colors[index + 1];
    return RGBColor{from.r + (to.r - from.r) * f, from.g + (to.g - from.g) * f,
                    from.b + (to.b - from.b) * f, 1};
}

ImageFill JSONCoding<ImageFill>::decode(const Decoder& decoder) {
    return ImageFill{
        .path = StoredName::decode(decoder.member("image"), StoredName::Kind::path),
        .fit = decoder.optional("fit", ImageFill::Fit::cover),
        .dim = unitClamped(decoder.optional("dim", 0.0)),
        .blur = unitClamped(decoder.optional("blur", 0.0)),
    };
}

nlohmann::json JSONCoding<ImageFill>::encode(const ImageFill& fill) {
    ObjectEncoder encoder;
    encoder.field("image", fill.path);
    encoder.unlessDefault("fit", fill.fit, ImageFill::Fit::cover);
    // Zero is left out because decoding supplies it. A negative value is dropped too, and would be
    // clamped to 0 on reading anyway.
    if (fill.dim > 0) {
        encoder.field("dim", fill.dim);
    }
    if (fill.blur > 0) {
        encoder.field("blur", fill.blur);
    }
    return std::move(encoder).json();
}

Fill JSONCoding<Fill>::decode(const Decoder& decoder) {
    // A fill of the wrong shape names every shape a fill may have: "expected
    // Object" for "#fff" would hide that a colour string is one of them.
    static const std::string shapes =
        "A fill is a colour (#RRGGBB or #RRGGBBAA), {\"linear\": [\u2026]}, {\"radial\": "
        "[\u2026]} or {\"image\": \u2026}.";
    if (decoder.json().is_string()) {
        const std::string text = decoder.string();
        if (const auto color = RGBColor::fromHex(text)) {
            return Fill{Fill::Solid{*color}};
        }
        decoder.fail("Invalid color " + echoed(text) + ". " + shapes);
    }
    if (!decoder.json().is_object()) {
        decoder.fail(shapes);
    }
    // The order decides when several shapes are named: image wins over radial, and radial over
    // linear. An object with neither of the first two is read as linear.
    if (decoder.contains("image")) {
        return Fill{decoder.decode<ImageFill>()};
    }
    if (decoder.contains("radial")) {
        return Fill{decodeRadial(decoder)};
    }
    return Fill{decodeLinear(decoder)};
}

// The handlers must share one return type for `std::visit`. Gradients write their angle, center
// and radius even at the default values, unlike a picture's `fit`.
nlohmann::json JSONCoding<Fill>::encode(const Fill& fill) {
    return std::visit(Overloaded{
                          [](const Fill::Solid& solid) { return encodeJSON(solid.color); },
                          [](const Fill::Linear& linear) {
                              ObjectEncoder encoder;
                              encoder.field("linear", linear.colors);
                              encoder.field("angle", linear.angle);
                              return std::move(encoder).json();
                          },
                          [](const Fill::Image& image) { return encodeJSON(image); },
                          [](const Fill::Radial& radial) {
                              ObjectEncoder encoder;
                              encoder.field("radial", radial.colors);
                              encoder.field("center", std::vector<double>{radial.x, radial.y});
                              encoder.field("radius", radial.radius);
                              return std::move(encoder).json();
                          },
                      },
                      fill.value);
}

}  // namespace kelto
