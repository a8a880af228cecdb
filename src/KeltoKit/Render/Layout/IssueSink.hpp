#pragma once

#include <functional>
#include <string>

#include "KeltoKit/Model/Issue.hpp"

namespace kelto {

// Where a layout pass reports a finding. The sink stamps it with the slide,
// target and locale it stands for, so the code that finds a problem needs to
// know only what is wrong.
using IssueSink =
    std::function<void(Issue::Severity severity, const std::string& code, const std::string& message)>;

}  // namespace kelto
