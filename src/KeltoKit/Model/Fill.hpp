#pragma once

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Model/RGBColor.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"

namespace kelto {

// A picture from the package used as a fill. `dim` darkens it toward black
// and `blur` softens it, both 0..1; reading clamps them, building does not.
struct ImageFill {
    enum class Fit { cover, contain };

    std::string path;  // relative to the package folder, or absolute
    Fit fit = Fit::cover;
    double dim = 0;
    double blur = 0;

    // Where a picture of `imageSize` lands in `rect`: scaled to cover or to
    // fit inside it, centred, not rounded.
    Rect placement(Size imageSize, const Rect& rect) const;

    bool operator==(const ImageFill&) const = default;
};

template <>
struct EnumNames<ImageFill::Fit> {
    static constexpr std::string_view typeName = "Fit";
    static constexpr std::array values = {
        std::pair{ImageFill::Fit::cover, std::string_view("cover")},
        std::pair{ImageFill::Fit::contain, std::string_view("contain")},
    };
};

// How an area is painted: a flat colour, a gradient or a picture. Gradient
// stops are evenly spaced; a decoded gradient has at least two.
struct Fill {
    struct Solid {
        RGBColor color;

        bool operator==(const Solid&) const = default;
    };

    // Runs from the first colour to the last along `angle`, in degrees
    // clockwise from straight up: 0 runs upward, 180 downward.
    struct Linear {
        std::vector<RGBColor> colors;
        double angle = 180;

        bool operator==(const Linear&) const = default;
    };

    using Image = ImageFill;

    // Centred at (x, y) in fractions of the area from its top-left corner;
    // the last colour is reached at `radius` times the area's longer side.
    struct Radial {
        std::vector<RGBColor> colors;
        double x = 0.5;
        double y = 0.5;
        double radius = 0.75;

        bool operator==(const Radial&) const = default;
    };

    std::variant<Solid, Linear, Image, Radial> value;

    // The same fill with a relative image path placed under `root`. Nothing
    // is normalised and nothing is checked on disk.
    Fill resolved(const std::filesystem::path& root) const;

    // The opaque colour at t (clamped to 0..1, NaN as 0) of evenly spaced
    // stops; the stops' own opacities are ignored. One stop gives that
    // colour, none gives black.
    static RGBColor interpolate(std::span<const RGBColor> colors, double t);

    bool operator==(const Fill&) const = default;
};

template <>
struct JSONCoding<ImageFill> {
    static ImageFill decode(const Decoder& decoder);
    static nlohmann::json encode(const ImageFill& fill);
};

template <>
struct JSONCoding<Fill> {
    static Fill decode(const Decoder& decoder);
    static nlohmann::json encode(const Fill& fill);
};

}  // namespace kelto
