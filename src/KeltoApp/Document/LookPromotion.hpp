#pragma once

#include <string>

namespace kelto::app {

class ProjectModel;

// Making a look the base rewrites what every store shows, so the project
// panel and the looks view both ask first, with the same words. Asks
// "Make <name> the base?" through the model's dialogs and promotes the look
// only when "Make Base" is chosen; true when it was.
bool confirmLookPromotion(ProjectModel& model, const std::string& id, const std::string& name);

}  // namespace kelto::app
