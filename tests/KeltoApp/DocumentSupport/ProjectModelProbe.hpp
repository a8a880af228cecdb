#pragma once

#include <map>
#include <string>

#include "KeltoApp/Document/ProjectModel.hpp"

namespace kelto::app {

// What a test sets in a model that the model fills itself otherwise.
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
};

}  // namespace kelto::app
