#pragma once

#include <string>
#include <vector>

#include "KeltoKit/Model/Issue.hpp"

namespace kelto::testing {

inline std::vector<std::string> codes(const std::vector<Issue>& issues) {
    std::vector<std::string> found;
    for (const Issue& issue : issues) {
        found.push_back(issue.code);
    }
    return found;
}

inline std::vector<std::string> messages(const std::vector<Issue>& issues) {
    std::vector<std::string> found;
    for (const Issue& issue : issues) {
        found.push_back(issue.message);
    }
    return found;
}

}  // namespace kelto::testing
