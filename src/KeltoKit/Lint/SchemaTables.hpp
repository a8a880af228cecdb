#pragma once

#include <deque>
#include <initializer_list>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "KeltoKit/Lint/SchemaCheck.hpp"

namespace kelto::SchemaCheck {

// The keys of one fill kind, told by its marker key.
struct FillKind {
    std::string_view marker;
    std::vector<std::string_view> keys;
};

// The keys every record of project.json writes, as shapes. A key added to a
// record's JSON form must be added here too; a test holds the two together.
// Made once, on first use, and never changed.
class Tables {
public:
    Tables();
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;

    Shape any{.kind = Shape::Kind::any};
    Shape fill{.kind = Shape::Kind::fill};

    Shape crop, look, device, component, mark, effect, textStyle, shadowStyle, placement,
        slideOverride, element, slide, keyframe, wave, scene, transition, motion, creative, spread,
        variant, theme, project;

    // The shape of a slide's keys, shared by slides and creatives.
    std::map<std::string_view, const Shape*> slideFields;

    // In the order a fill object's kind is looked for.
    std::vector<FillKind> fillKinds;

    // Names people and agents often use, and what to say for them.
    std::map<std::string_view, std::string_view> aliases;

    // The suggestion for a key of a fill object that names no kind.
    static constexpr std::string_view fillHint =
        "a fill: \"#RRGGBB\", {\"linear\": [\u2026]}, {\"radial\": [\u2026]} or {\"image\": "
        "\u2026}";

private:
    const Shape* wrapped(Shape::Kind kind, const Shape* element);

    // The shapes of maps, arrays and keyed lists; a deque keeps their
    // addresses.
    std::deque<Shape> wrappers_;
};

const Tables& tables();

}  // namespace kelto::SchemaCheck
