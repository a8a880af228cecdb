#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KeltoKit/Model/DeviceSlot.hpp"
#include "KeltoKit/Model/RGBColor.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"

namespace kelto {

// The way a device shown in landscape is turned: a clockwise frame is drawn
// rotated by minus a quarter turn, a counterclockwise one by plus a quarter
// turn (y up).
enum class DeviceTurn { clockwise, counterclockwise };

// The procedurally drawn body around a screen. Lengths are points of the
// device (times the frame's scale gives pixels); button positions and the fold
// are fractions of the body's side.
struct FrameSpec {
    // A pill centred horizontally, `top` below the screen's top edge.
    struct Island {
        double width = 0;
        double height = 0;
        double top = 0;
        bool operator==(const Island&) const = default;
    };
    // A round camera hole; a negative `top` puts it in the bezel above the
    // screen, an absent `x` centres it.
    struct PunchHole {
        double diameter = 0;
        double top = 0;
        std::optional<double> x;
        bool operator==(const PunchHole&) const = default;
    };
    struct Button {
        enum class Side { left, right, top };
        Side side = Side::left;
        // Fractions of the body's height (left, right; from the top) or width
        // (top; from the left).
        double start = 0;
        double length = 0;
        bool operator==(const Button&) const = default;
    };
    // A strip along one long side of a foldable, widening the body there.
    struct Hinge {
        enum class Side { left, right };
        Side side = Side::left;
        double thickness = 0;
        double screenRadius = 0;
        bool operator==(const Hinge&) const = default;
    };
    enum class Edge { polished, rounded, flat };

    double bezel = 0;
    // Zero bezel and zero band draw a bare screen.
    double band = 0;
    std::optional<Island> island;
    std::optional<PunchHole> punchHole;
    std::vector<Button> buttons;
    std::string defaultFinish;
    std::vector<std::string> finishes;
    std::optional<double> bodyRadius;
    std::optional<Edge> edge;
    std::optional<Hinge> hinge;
    // Where the fold is marked, as a fraction of the body's height from its top.
    std::optional<double> fold;
    // Absent turns counterclockwise.
    std::optional<DeviceTurn> landscape;

    // The device's own finishes, then the flat ones it does not list yet.
    std::vector<std::string> allFinishes() const;

    bool operator==(const FrameSpec&) const = default;
};

// A named colouring of a body: its lighter and darker tone.
struct Finish {
    std::string id;
    RGBColor light;
    RGBColor dark;

    // The sixteen named finishes, by id.
    static const std::map<std::string, Finish, std::less<>>& all();
    // Absent for an absent or unknown id; callers fall back to a default.
    static std::optional<Finish> named(const std::optional<std::string>& id);
    // The finishes drawn as one plain fill, without rim or shading.
    static constexpr std::array<std::string_view, 2> flat = {"flat-black", "flat-white"};

    bool isFlat() const;

    bool operator==(const Finish&) const = default;
};

// One device a capture can be shown in. Frames are never stored: they are made
// from the built-in table, the catalog or a custom frame image whenever they
// are needed, and variants for one use are derived from them.
struct DeviceFrame {
    enum class Source { xcode, builtin, custom };
    using Turn = DeviceTurn;

    // The image of a custom frame; `screenX`, `screenY` locate the screen
    // opening from the image's top-left corner, in pixels.
    struct Overlay {
        std::string path;
        int imageWidth = 0;
        int imageHeight = 0;
        int screenX = 0;
        int screenY = 0;
        bool operator==(const Overlay&) const = default;
    };

    std::string id;
    std::string name;
    Platform platform = Platform::ios;
    DeviceFamily family = DeviceFamily::phone;
    // Pixels; portrait for catalog frames, as cut out for custom frames.
    int screenWidth = 0;
    int screenHeight = 0;
    // Pixels per point.
    double scale = 1;
    // Pixels.
    double screenCornerRadius = 0;
    std::optional<std::string> maskPDFPath;
    FrameSpec spec;
    Source source = Source::builtin;
    std::optional<Overlay> overlay;
    // Only on detail variants: the part of the capture shown.
    std::optional<CropRect> crop;
    // Only on outlined variants: the ring's colour.
    std::optional<RGBColor> outline;
    std::optional<Turn> turn;

    // The reserved id of "no body at all"; no catalog frame has it.
    static constexpr std::string_view noFrame = "none";

    // True when the id names an image file (png, webp or tiff, any case)
    // rather than a catalog frame.
    static bool isCustomPath(std::string_view id);

    // The screen as it is shown: the sides swap when the device is turned.
    int shownWidth() const { return turn ? screenHeight : screenWidth; }
    int shownHeight() const { return turn ? screenWidth : screenHeight; }
    double screenAspect() const {
        return static_cast<double>(shownWidth()) / static_cast<double>(shownHeight());
    }
    // Points to pixels.
    double px(double points) const { return points * scale; }

    // The screen alone, without body, overlay, crop or ring; a turn is kept.
    DeviceFrame screenOnly() const;
    // The frame in landscape. A frame already turned, cropped or overlaid is
    // returned as it is.
    DeviceFrame turned() const;
    // A bare screen showing only `crop` of a capture of the given size. Any
    // crop is accepted: it is clamped so that the screen has at least a pixel.
    DeviceFrame detail(const CropRect& crop, int captureWidth, int captureHeight) const;
    // The frame with a ring of `color` around its bare screen.
    DeviceFrame outlined(const RGBColor& color) const;

    bool operator==(const DeviceFrame&) const = default;
};

template <>
struct EnumNames<DeviceTurn> {
    static constexpr std::string_view typeName = "Turn";
    static constexpr std::array values = {
        std::pair{DeviceTurn::clockwise, std::string_view("clockwise")},
        std::pair{DeviceTurn::counterclockwise, std::string_view("counterclockwise")},
    };
};

template <>
struct EnumNames<DeviceFrame::Source> {
    static constexpr std::string_view typeName = "Source";
    static constexpr std::array values = {
        std::pair{DeviceFrame::Source::xcode, std::string_view("xcode")},
        std::pair{DeviceFrame::Source::builtin, std::string_view("builtin")},
        std::pair{DeviceFrame::Source::custom, std::string_view("custom")},
    };
};

template <>
struct EnumNames<FrameSpec::Button::Side> {
    static constexpr std::string_view typeName = "Side";
    static constexpr std::array values = {
        std::pair{FrameSpec::Button::Side::left, std::string_view("left")},
        std::pair{FrameSpec::Button::Side::right, std::string_view("right")},
        std::pair{FrameSpec::Button::Side::top, std::string_view("top")},
    };
};

template <>
struct EnumNames<FrameSpec::Hinge::Side> {
    static constexpr std::string_view typeName = "Side";
    static constexpr std::array values = {
        std::pair{FrameSpec::Hinge::Side::left, std::string_view("left")},
        std::pair{FrameSpec::Hinge::Side::right, std::string_view("right")},
    };
};

template <>
struct EnumNames<FrameSpec::Edge> {
    static constexpr std::string_view typeName = "Edge";
    static constexpr std::array values = {
        std::pair{FrameSpec::Edge::polished, std::string_view("polished")},
        std::pair{FrameSpec::Edge::rounded, std::string_view("rounded")},
        std::pair{FrameSpec::Edge::flat, std::string_view("flat")},
    };
};

}  // namespace kelto
