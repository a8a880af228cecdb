#pragma once

#include <QPointF>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kelto::app {

// The snapping guides a move shows, in board pixels: `x` holds vertical
// lines, `y` horizontal ones, each at most one.
struct CanvasGuides {
    std::vector<double> x;
    std::vector<double> y;
    bool operator==(const CanvasGuides&) const = default;
};

// A gesture on one element of the canvas: while it runs, and from its edit
// until the re-laid-out board is shown.
struct CanvasInteraction {
    struct Move {
        std::string uid;
        QPointF offset;  // canvas points
        CanvasGuides guides;
        bool operator==(const Move&) const = default;
    };
    struct Scale {
        std::string uid;
        double factor = 1;
        bool operator==(const Scale&) const = default;
    };
    struct Rotate {
        std::string uid;
        double degrees = 0;
        bool operator==(const Rotate&) const = default;
    };
    std::variant<Move, Scale, Rotate> gesture;

    const std::string& uid() const;
    bool operator==(const CanvasInteraction&) const = default;
};

// How the canvas shows an element beyond its layout: moved, scaled about its
// centre, or turned to other degrees than its own.
struct LiveTransform {
    QPointF offset;
    double scale = 1;
    std::optional<double> rotation;
    bool operator==(const LiveTransform&) const = default;

    // The transform of `uid` from the first of the gestures that is about it.
    static LiveTransform of(const std::string& uid, const std::optional<CanvasInteraction>& first,
                            const std::optional<CanvasInteraction>& second);
};

}  // namespace kelto::app
