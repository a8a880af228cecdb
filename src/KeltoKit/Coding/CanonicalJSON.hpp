#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "KeltoKit/Coding/Encoder.hpp"

namespace kelto {

// The one text form of every JSON file Kelto writes, so that the same value
// always gives the same bytes:
//   keys sorted by bytes at every depth, two-space indent, "key": value;
//   empty containers as {} and [];
//   integral numbers below 2^53 in magnitude as integers (1.0 -> 1, -0.0 -> 0),
//   other numbers in the shortest form that reads back to the same double;
//   "/" never escaped, non-ASCII written as it is, one trailing line feed.
// The compact layout is the same without any whitespace or final line feed,
// for one-line forms such as the lines of a log.
// Throws KeltoError::invalid for text that is not UTF-8 and for numbers that
// are not finite, neither of which JSON can carry.
enum class JSONLayout { pretty, compact };

std::string canonicalJSON(const nlohmann::json& tree, JSONLayout layout = JSONLayout::pretty);

template <typename T>
std::string encodeCanonicalJSON(const T& value, JSONLayout layout = JSONLayout::pretty) {
    return canonicalJSON(encodeJSON(value), layout);
}

// A number as the canonical writer prints it.
std::string formatJSONNumber(double value);

}  // namespace kelto
