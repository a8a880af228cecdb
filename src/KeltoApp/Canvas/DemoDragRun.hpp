#pragma once

#include <optional>

#include "KeltoKit/Render/Layout/ElementLayout.hpp"
#include "KeltoKit/Store/ActivityEvent.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Document/Runtime.hpp"

namespace kelto::app {

class EditorCanvas;

// One scripted drag of the demo driver: the element glides to the request's
// place along an eased path, one frame every 16 ms, with the snapping and
// guides of a hand drag, and is committed as "Move <label>" when it
// arrives. Progress comes from the wall clock, so late frames never slow
// the glide. Destroying a run drops it without committing: the canvas, and
// the window's model with it, may be going away.
class DemoDragRun {
public:
    DemoDragRun(EditorCanvas& canvas, Runtime& runtime, ProjectModel::DemoDrag request);

    // Selects the element and shows the first frame; false, and nothing
    // changes, when the element is not on the shown board.
    bool start();
    // Commits where the last frame left the element, now; a newer request
    // calls it before its own run starts.
    void finish();
    bool isRunning() const { return static_cast<bool>(tick_); }

private:
    void frame();

    EditorCanvas& canvas_;
    Runtime& runtime_;
    ProjectModel::DemoDrag request_;
    std::optional<ElementLayout> element_;
    int slice_ = 0;
    double width_ = 0;
    double height_ = 0;
    double k_ = 0;
    ActivityTime started_;
    PendingCallHandle tick_;
};

}  // namespace kelto::app
