#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeltoKit/Model/Fill.hpp"
#include "KeltoKit/Model/Issue.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Render/Layout/ElementLayout.hpp"

namespace kelto {

// One slide laid out for one target and locale: the board it sits on (just
// itself, or every slide of its spread), the backgrounds, the elements in
// paint order and what the layout found.
struct ComposedSlide {
    std::string slideID;  // for a spread: the slide in focus
    StoreTarget target;
    std::string locale;
    std::vector<std::string> slideIDs;  // the board's slides, left to right
    std::optional<std::string> spreadID;
    std::vector<Fill> sliceBackgrounds;  // one per slide of the board
    std::optional<Fill> spanningBackground;
    std::vector<ElementLayout> elements;  // paint order
    std::vector<Issue> issues;
    std::optional<std::string> frameID;  // the device frame chosen for the slide
    std::optional<double> headlineFontSize;

    // The size of one slide.
    Size canvas() const;
    // The size of the whole board: one slide width per slide.
    Size boardSize() const;
    // Where `slideID` sits on the board; 0 when it is not there.
    int focusIndex() const;
    // The first element whose uid is `uid`.
    const ElementLayout* element(std::string_view uid) const;
    // The first element `id` owned by the slide `slide` (the focus slide when
    // absent); spread-owned elements never match.
    const ElementLayout* element(std::string_view id,
                                 const std::optional<std::string>& slide) const;

    bool operator==(const ComposedSlide&) const = default;
};

}  // namespace kelto
