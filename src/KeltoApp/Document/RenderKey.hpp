#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace kelto::app {

// Names one picture of a slide or creative for the rendering service. Views
// that need the same picture make equal keys and share one render; any change
// of what the picture depends on (the slide, its spread, the theme, a motion,
// the package's other files, the look) changes the fingerprint, so an edit
// never has to clear a cache.
struct RenderKey {
    std::string fingerprint;
    std::string slideID;  // a slide's or a creative's id
    std::string target;   // a store target's or a creative canvas's id
    std::string locale;
    double scale = 1;            // 1: the target's full pixel size
    std::optional<double> time;  // seconds into a moving creative's loop, on a frame

    bool operator==(const RenderKey&) const = default;
};

}  // namespace kelto::app

template <>
struct std::hash<kelto::app::RenderKey> {
    std::size_t operator()(const kelto::app::RenderKey& key) const noexcept;
};
