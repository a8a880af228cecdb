#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "KeltoKit/Model/Issue.hpp"
#include "KeltoKit/Model/Project.hpp"

namespace kelto {

// Failures show the issue's line rather than its bytes.
inline void PrintTo(const Issue& issue, std::ostream* stream) {
    *stream << issue.description();
}

}  // namespace kelto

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

// A slide with only an id and a headline.
inline Slide slide(std::string id, LocalizedText headline = LocalizedText("Hello")) {
    Slide made;
    made.id = std::move(id);
    made.headline = std::move(headline);
    return made;
}

inline SlideElement element(const std::string& json) {
    return decodeJSON<SlideElement>(json);
}

}  // namespace kelto::testing
