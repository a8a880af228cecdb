#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"

namespace kelto {

// The store a target belongs to.
enum class Platform { ios, android };

// The store that is not this one's.
constexpr Platform other(Platform platform) {
    return platform == Platform::ios ? Platform::android : Platform::ios;
}

// The kind of device a target, a frame or a capture shows.
enum class DeviceFamily { phone, tablet, foldable };

// Tablets and foldables lay out alike and borrow placements from each other.
constexpr bool isWide(DeviceFamily family) {
    return family != DeviceFamily::phone;
}

// The family of a screen or image of this size, judged by shape alone: a
// short-to-long side ratio above 0.6 is a tablet, anything else (a
// degenerate size included) a phone. Never foldable.
DeviceFamily deviceFamilyOf(double width, double height);

// A width and height in whole pixels.
struct PixelSize {
    int width = 0;
    int height = 0;

    bool operator==(const PixelSize&) const = default;
};

// One exact image size a store accepts: a screenshot target of a set, or a
// creative canvas of the App Store's product page. The catalogue is fixed;
// targets are named in projects by their ids.
struct StoreTarget {
    enum class Kind { screenshot, creative };

    std::string id;
    std::string name;
    Platform platform = Platform::ios;
    int width = 0;
    int height = 0;
    DeviceFamily family = DeviceFamily::phone;
    int maxCount = 0;
    int minCount = 0;  // 0: the store does not require this target
    std::string note;
    Kind kind = Kind::screenshot;
    // For creative canvases: the part every device shows, in canvas pixels
    // with the origin at the top-left.
    std::optional<Rect> safeArea;

    // The screenshot targets and the creative canvases, each in the order
    // in which messages and pickers list them.
    static const std::vector<StoreTarget>& all();
    static const std::vector<StoreTarget>& canvases();

    static const StoreTarget& iphone69();
    static const StoreTarget& iphone65();
    static const StoreTarget& iphoneDuo();
    static const StoreTarget& ipad13();
    static const StoreTarget& playPhone();
    static const StoreTarget& playTablet7();
    static const StoreTarget& playTablet10();
    static const StoreTarget& appStoreHeader();
    static const StoreTarget& appStoreSearch();
    static const StoreTarget& appStoreUniversal();

    // Exact, case-sensitive id lookups: `named` knows only screenshot
    // targets, `canvas` only creative canvases, `any` both.
    static std::optional<StoreTarget> named(std::string_view id);
    static std::optional<StoreTarget> canvas(std::string_view id);
    static std::optional<StoreTarget> any(std::string_view id);

    bool isCreative() const { return kind == Kind::creative; }
    double aspect() const;
    // The size of the video of a creative in motion on this canvas; for
    // search results it is smaller than the canvas.
    PixelSize videoSize() const;
    // The length from which the layout sizes text on this target.
    double textUnit() const;
    // The smallest text size that still reads when the canvas is shown at
    // store size; only the search-results and universal canvases have one.
    std::optional<double> minReadableText() const;

    bool operator==(const StoreTarget&) const = default;
};

template <>
struct EnumNames<Platform> {
    static constexpr std::string_view typeName = "Platform";
    static constexpr std::array values = {
        std::pair{Platform::ios, std::string_view("ios")},
        std::pair{Platform::android, std::string_view("android")},
    };
};

template <>
struct EnumNames<DeviceFamily> {
    static constexpr std::string_view typeName = "DeviceFamily";
    static constexpr std::array values = {
        std::pair{DeviceFamily::phone, std::string_view("phone")},
        std::pair{DeviceFamily::tablet, std::string_view("tablet")},
        std::pair{DeviceFamily::foldable, std::string_view("foldable")},
    };
};

template <>
struct EnumNames<StoreTarget::Kind> {
    static constexpr std::string_view typeName = "Kind";
    static constexpr std::array values = {
        std::pair{StoreTarget::Kind::screenshot, std::string_view("screenshot")},
        std::pair{StoreTarget::Kind::creative, std::string_view("creative")},
    };
};

}  // namespace kelto

template <>
struct std::hash<kelto::StoreTarget> {
    std::size_t operator()(const kelto::StoreTarget& target) const noexcept;
};
