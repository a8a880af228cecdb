#pragma once

#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Model/Issue.hpp"

namespace kelto {

// A rectangle in fractions of one canvas (never of the whole board), origin
// top-left, y down. Not clamped: what hangs over an edge reads below 0 or
// above 1.
struct NormalizedRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const NormalizedRect&) const = default;
};

// What one render produced: the pixel size, the device frame layout chose,
// the fitted headline size, where the device and the headline landed and
// every finding of the layout. Agents read its JSON form beside the image.
struct RenderReport {
    std::string slide;
    std::string target;
    std::string locale;
    int width = 0;
    int height = 0;
    std::optional<std::string> frame;
    std::optional<double> headlineFontSize;
    std::optional<NormalizedRect> deviceRect;
    std::optional<NormalizedRect> textRect;
    std::vector<Issue> issues;

    bool operator==(const RenderReport&) const = default;
};

template <>
struct JSONCoding<NormalizedRect> {
    static NormalizedRect decode(const Decoder& decoder);
    static nlohmann::json encode(const NormalizedRect& rect);
};

template <>
struct JSONCoding<RenderReport> {
    static RenderReport decode(const Decoder& decoder);
    static nlohmann::json encode(const RenderReport& report);
};

}  // namespace kelto
