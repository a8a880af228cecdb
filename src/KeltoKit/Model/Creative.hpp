#pragma once

#include <optional>
#include <string>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Model/Motion.hpp"
#include "KeltoKit/Model/Slide.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Platform/Drawing/Geometry.hpp"

namespace kelto {

// Store art that is not a screenshot: a product-page header, search-results
// art or the universal art, designed like a slide on one creative canvas and
// optionally in motion. Its identity is its slide's id.
//
// In JSON a creative is one flat object: the slide's keys beside "canvas"
// and "motion", so errors in the design read `.creatives[0].headline`.
struct Creative {
    std::string canvas;  // a canvas id; any text is accepted when read
    Slide slide;
    std::optional<Motion> motion;  // absent: a still

    const std::string& id() const { return slide.id; }

    // The canvas, when `canvas` names one.
    std::optional<StoreTarget> target() const;

    // Whether the store takes video on this canvas: the header and the search
    // results do, the universal art and unknown canvases do not.
    bool canMove() const;

    // The canvas's safe area in fractions of the canvas, from its top-left
    // corner; absent for an unknown canvas.
    std::optional<Rect> unitSafeArea() const;

    bool operator==(const Creative&) const = default;
};

// Reads "canvas", then "motion", then the slide's keys with the headline not
// required; the first failure in that order is the one reported.
template <>
struct JSONCoding<Creative> {
    static Creative decode(const Decoder& decoder);
    static nlohmann::json encode(const Creative& creative);
};

}  // namespace kelto
