/*
 * Answers size and lookup questions by reading the slide's fields on each call, with nothing
 * cached. The lookups return pointers into `elements`, so a caller must drop them before that
 * vector is changed or destroyed.
 */
#include "KeltoKit/Render/Layout/ComposedSlide.hpp"

#include <algorithm>

namespace kelto {

Size ComposedSlide::canvas() const {
    return {static_cast<double>(target.width), static_cast<double>(target.height)};
}

Size ComposedSlide::boardSize() const {
    // Three slides on a 1000 by 2000 target give 3000 by 2000; an empty `slideIDs` gives width 0.
    return {static_cast<double>(target.width) * static_cast<double>(slideIDs.size()),
            static_cast<double>(target.height)};
}

int ComposedSlide::focusIndex() const {
    const auto found = std::find(slideIDs.begin(), slideIDs.end(), slideID);
    // 0 is also the first slide's index, so the result alone cannot reveal a missing `slideID`.
    return found == slideIDs.end() ? 0 : static_cast<int>(found - slideIDs.begin());
}

const ElementLayout* ComposedSlide::element(std::string_view uid) const {
    for (const auto& element : elements) {
        if (element.uid() == uid) {
            return &element;
        }
    }
    return nullptr;
}

const ElementLayout* ComposedSlide::element(std::string_view id,
                                            const std::optional<std::string>& slide) const {
    // Only an absent `slide` falls back to the focus slide; an empty string is compared as it
    // stands.
    const std::string& owner = slide ? *slide : slideID;
    for (const auto& element : elements) {
        if (element.owner.kind == ElementOwner::Kind::slide && element.owner.id == owner &&
            element.id == id) {
            return &element;
        }
    }
    return nullptr;
}

}  // namespace kelto
