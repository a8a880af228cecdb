/*
 * Reads a gesture's variant in two ways: for the uid, which every kind has, and for the transform
 * that shows it.
 */
#include "KeltoApp/Canvas/CanvasInteraction.hpp"

namespace kelto::app {

const std::string& CanvasInteraction::uid() const {
    return std::visit([](const auto& gesture) -> const std::string& { return gesture.uid; },
                      gesture);
}

namespace {

// Each kind sets only its own field and leaves the rest at their defaults: a scale of 1.5 gives no
// offset and no rotation.
struct TransformOf {
    LiveTransform operator()(const CanvasInteraction::Move& move) const {
        return {.offset = move.offset};
    }
    LiveTransform operator()(const CanvasInteraction::Scale& scale) const {
        return {.scale = scale.factor};
    }
    LiveTransform operator()(const CanvasInteraction::Rotate& rotate) const {
        return {.rotation = rotate.degrees};
    }
};

}  // namespace

LiveTransform LiveTransform::of(const std::string& uid,
                                const std::optional<CanvasInteraction>& first,
                                const std::optional<CanvasInteraction>& second) {
    // Transforms are not combined: if both gestures are about `uid`, the second is ignored.
    for (const std::optional<CanvasInteraction>* interaction : {&first, &second}) {
        if (*interaction && (*interaction)->uid() == uid) {
            return std::visit(TransformOf{}, (*interaction)->gesture);
        }
    }
    return {};
}

}  // namespace kelto::app
