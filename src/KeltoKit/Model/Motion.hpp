#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Model/DeviceSlot.hpp"
#include "KeltoKit/Model/LocalizedText.hpp"

// The records of a creative in motion: one loop of scenes, a transition
// between them, keyframe tracks and waves per element. Element ids are the
// slide's own parts ("eyebrow", "headline", "subhead", "device") or free
// element ids; nothing here checks that they exist, and no number is
// range-checked on reading.
namespace kelto {

// How elements leave and arrive when one scene hands over to the next.
enum class TransitionStyle { rise, fade, crossfade, slide, zoom, cut };

// The easing of the stretch that ends at a keyframe.
enum class Ease { linear, in, out, inOut, hold };

// What a wave moves.
enum class MotionProperty { x, y, scale, rotation, opacity };

// The values of some properties of one element at time `t`, in seconds from
// the loop start; a keyframe sets only the properties it names.
struct Keyframe {
    double t = 0;
    std::optional<double> x;  // centre, fraction of the canvas width
    std::optional<double> y;  // centre, fraction of the canvas height from the top
    std::optional<double> scale;
    std::optional<double> rotation;  // degrees
    std::optional<double> opacity;   // used clamped to 0...1
    std::optional<Ease> ease;        // absent: in-out

    bool operator==(const Keyframe&) const = default;
};

// A sine oscillation of one property in whole cycles per loop, so that it
// never breaks the loop.
struct Wave {
    MotionProperty property = MotionProperty::x;
    double amplitude = 0;
    std::optional<std::int64_t> cycles;  // absent: 1
    std::optional<double> phase;         // fraction of one cycle; absent: 0

    bool operator==(const Wave&) const = default;
};

// One stretch of the loop: the elements it shows and the texts and
// screenshots it replaces while it is on screen.
struct MotionScene {
    double duration = 0;  // seconds
    std::optional<std::vector<std::string>> show;
    std::optional<std::map<std::string, LocalizedText>> texts;
    std::optional<std::map<std::string, ScreenshotRef>> screens;

    // Whether the scene replaces any text or screenshot; empty maps do not.
    bool changesContent() const;

    bool operator==(const MotionScene&) const = default;
};

struct MotionTransition {
    std::optional<TransitionStyle> style;                            // absent: rise
    std::optional<double> duration;                                  // seconds; absent: 1.1
    std::optional<std::map<std::string, TransitionStyle>> elements;  // per element

    bool operator==(const MotionTransition&) const = default;
};

// A creative's loop. Absent and empty differ throughout: "scenes": [] is
// kept as it is through a save and is not equal to no scenes.
struct Motion {
    // The id under which tracks and waves move the whole canvas.
    static constexpr std::string_view camera = "camera";

    std::optional<double> duration;   // seconds; absent: from the scenes, else 10
    std::optional<std::int64_t> fps;  // absent: 30
    std::optional<double> poster;     // seconds from the loop start; absent: 0
    std::optional<std::vector<MotionScene>> scenes;
    std::optional<MotionTransition> transition;
    std::optional<std::map<std::string, std::vector<Keyframe>>> tracks;
    std::optional<std::map<std::string, std::vector<Wave>>> waves;

    // Every element id the motion names anywhere, "camera" included.
    std::set<std::string> mentionedIDs() const;

    bool operator==(const Motion&) const = default;
};

template <>
struct EnumNames<TransitionStyle> {
    static constexpr std::string_view typeName = "TransitionStyle";
    static constexpr std::array values = {
        std::pair{TransitionStyle::rise, std::string_view("rise")},
        std::pair{TransitionStyle::fade, std::string_view("fade")},
        std::pair{TransitionStyle::crossfade, std::string_view("crossfade")},
        std::pair{TransitionStyle::slide, std::string_view("slide")},
        std::pair{TransitionStyle::zoom, std::string_view("zoom")},
        std::pair{TransitionStyle::cut, std::string_view("cut")},
    };
};

template <>
struct EnumNames<Ease> {
    static constexpr std::string_view typeName = "Ease";
    static constexpr std::array values = {
        std::pair{Ease::linear, std::string_view("linear")},
        std::pair{Ease::in, std::string_view("in")},
        std::pair{Ease::out, std::string_view("out")},
        std::pair{Ease::inOut, std::string_view("in-out")},
        std::pair{Ease::hold, std::string_view("hold")},
    };
};

template <>
struct EnumNames<MotionProperty> {
    static constexpr std::string_view typeName = "MotionProperty";
    static constexpr std::array values = {
        std::pair{MotionProperty::x, std::string_view("x")},
        std::pair{MotionProperty::y, std::string_view("y")},
        std::pair{MotionProperty::scale, std::string_view("scale")},
        std::pair{MotionProperty::rotation, std::string_view("rotation")},
        std::pair{MotionProperty::opacity, std::string_view("opacity")},
    };
};

template <>
struct JSONCoding<Keyframe> {
    static Keyframe decode(const Decoder& decoder);
    static nlohmann::json encode(const Keyframe& keyframe);
};

template <>
struct JSONCoding<Wave> {
    static Wave decode(const Decoder& decoder);
    static nlohmann::json encode(const Wave& wave);
};

template <>
struct JSONCoding<MotionScene> {
    static MotionScene decode(const Decoder& decoder);
    static nlohmann::json encode(const MotionScene& scene);
};

template <>
struct JSONCoding<MotionTransition> {
    static MotionTransition decode(const Decoder& decoder);
    static nlohmann::json encode(const MotionTransition& transition);
};

template <>
struct JSONCoding<Motion> {
    static Motion decode(const Decoder& decoder);
    static nlohmann::json encode(const Motion& motion);
};

}  // namespace kelto
