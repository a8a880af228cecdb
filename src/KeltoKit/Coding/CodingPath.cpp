/*
 * Extends a path by copying it and adding one key or index to the copy, so that siblings can all
 * start from one parent path, and prints the result for error messages.
 */
#include "KeltoKit/Coding/CodingPath.hpp"

#include <utility>

#include "KeltoKit/Platform/Text/EchoedText.hpp"

namespace kelto {

CodingPath CodingPath::appending(std::string key) const {
    CodingPath result = *this;
    result.components_.emplace_back(std::move(key));
    return result;
}

CodingPath CodingPath::appending(std::size_t index) const {
    CodingPath result = *this;
    result.components_.emplace_back(index);
    return result;
}

// The path of the root has no components and gives an empty string.
std::string CodingPath::text() const {
    std::string result;
    for (const Component& component : components_) {
        if (const auto* key = std::get_if<std::string>(&component)) {
            result += '.';
            result += echoed(*key);
        } else {
            result += '[';
            result += std::to_string(std::get<std::size_t>(component));
            result += ']';
        }
    }
    return result;
}

}  // namespace kelto
