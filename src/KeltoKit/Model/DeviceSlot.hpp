#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Model/RGBColor.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"

namespace kelto {

// A region of a capture in fractions of its size, from its top-left corner.
struct CropRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // The region limited to the capture and at least 0.02 × 0.02 of it, so
    // that whatever a project holds there is something to show.
    CropRect clamped() const;

    bool operator==(const CropRect&) const = default;
};

// How the device looks on one store; each field set replaces the slot's own.
struct DeviceLook {
    std::optional<std::string> frame;
    std::optional<std::string> finish;
    std::optional<CropRect> crop;

    // Nothing set: the slot's own look shows unchanged.
    bool isEmpty() const { return !frame && !finish && !crop; }

    bool operator==(const DeviceLook&) const = default;
};

// The capture a device shows: one path for every target, or one per target
// id or platform. Paths may hold "{locale}" any number of times.
struct ScreenshotRef {
    using Path = std::string;
    using ByTarget = std::map<std::string, std::string>;

    std::variant<Path, ByTarget> source;

    ScreenshotRef() = default;
    ScreenshotRef(Path path) : source(std::move(path)) {}
    ScreenshotRef(const char* path) : source(Path(path)) {}
    explicit ScreenshotRef(ByTarget paths) : source(std::move(paths)) {}

    // The path for `target` with the locale filled in: the target's own
    // entry, then its platform's, then (for foldables only) the large
    // iPhones'. Absent when the map has none of these.
    std::optional<std::string> resolve(const StoreTarget& target, std::string_view locale) const;

    bool operator==(const ScreenshotRef&) const = default;
};

// The device of a slide: which capture, in which frame and finish, how
// large, shifted and turned, and what differs per store.
struct DeviceSlot {
    ScreenshotRef screenshot;
    // A frame id, "none" for the bare screen, or a package path of the
    // user's own frame picture; absent picks a frame by the capture's size.
    std::optional<std::string> frame;
    std::optional<std::string> finish;
    std::optional<double> width;  // fraction of the canvas width
    std::optional<double> offsetY;
    std::optional<double> rotation;  // degrees
    std::optional<CropRect> crop;
    std::optional<RGBColor> outline;  // a ring around a bare screen or a crop card
    // Keyed by platform raw text; other keys are kept but never looked up.
    std::optional<std::map<std::string, DeviceLook>> platforms;

    // The frame, finish and crop that apply on `platform`'s store.
    DeviceLook look(Platform platform) const;

    // A copy with `platform`'s look folded in and no per-store looks left.
    DeviceSlot flattened(Platform platform) const;

    bool operator==(const DeviceSlot&) const = default;
};

template <>
struct JSONCoding<CropRect> {
    static CropRect decode(const Decoder& decoder);
    static nlohmann::json encode(const CropRect& crop);
};

template <>
struct JSONCoding<DeviceLook> {
    static DeviceLook decode(const Decoder& decoder);
    static nlohmann::json encode(const DeviceLook& look);
};

// A string is a single path; anything else must be an object of strings, and
// that attempt's error is the one reported.
template <>
struct JSONCoding<ScreenshotRef> {
    static ScreenshotRef decode(const Decoder& decoder);
    static nlohmann::json encode(const ScreenshotRef& screenshot);
};

template <>
struct JSONCoding<DeviceSlot> {
    static DeviceSlot decode(const Decoder& decoder);
    static nlohmann::json encode(const DeviceSlot& slot);
};

}  // namespace kelto
