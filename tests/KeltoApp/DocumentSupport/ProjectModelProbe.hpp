#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

// What a test sets in a model that the model fills itself otherwise, or that
// other operations of the model set.
struct ProjectModelProbe {
    // The captures a scan of captures/ would have found: each name with the
    // extension of its file.
    static void setCaptures(ProjectModel& model, const std::map<std::string, std::string>& found) {
        model.captureExtensions_ = found;
        model.captureScenes_.clear();
        for (const auto& [name, extension] : found) {
            model.captureScenes_.push_back(name);
        }
    }

    // Shows the look `id` of the base as showing a look does.
    static void showLook(ProjectModel& model, const std::string& id) {
        model.variantID_ = id;
        model.project_ = std::make_shared<const Project>(model.baseProject_.resolved(id));
        model.textOwnership_ =
            TextOwnership{.patch = model.baseProject_.variant(id).value().patch, .claims = {}};
    }
    // The agent's name as the activity log would tell it.
    static void setAgentName(ProjectModel& model, std::string name) {
        model.agentName_ = std::move(name);
        model.announce(Field::agentName);
    }
    // The agent's call in progress, as the activity log would report it.
    static void startCall(ProjectModel& model, const ActivityEvent& event) {
        model.inflight_[event.id] = event;
        model.announce(Field::inflight);
    }
    static void endCall(ProjectModel& model, const std::string& id) {
        model.inflight_.erase(id);
        model.announce(Field::inflight);
    }
    // Marks the slide as touched by an outside change at `time`, or
    // forgets the mark.
    static void markTouched(ProjectModel& model, const std::string& slideID,
                            std::optional<ActivityTime> time) {
        if (time) {
            model.agentTouched_[slideID] = *time;
        } else {
            model.agentTouched_.erase(slideID);
        }
        model.announce(Field::agentTouched);
    }

    // The agent's call in progress naming `busySlide` (none: no call), and
    // the slides it just changed, announced as the activity feed does.
    static void markAgent(ProjectModel& model, const std::optional<std::string>& busySlide,
                          const std::set<std::string>& touched) {
        model.inflight_.clear();
        if (busySlide) {
            model.inflight_["call"] = ActivityEvent{.id = "call", .slide = busySlide};
        }
        model.agentTouched_.clear();
        for (const std::string& id : touched) {
            model.agentTouched_[id] = model.runtime_.now();
        }
        model.announce(Field::inflight);
        model.announce(Field::agentTouched);
    }

    // The families a scan of the package's fonts/ folder would have found.
    static void setProjectFonts(ProjectModel& model, std::vector<std::string> families) {
        model.projectFonts_ = std::move(families);
        model.announce(Field::projectFonts);
    }
};

}  // namespace kelto::app
