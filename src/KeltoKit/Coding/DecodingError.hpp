#pragma once

#include <exception>
#include <string>

#include "KeltoKit/Coding/CodingPath.hpp"

namespace kelto {

// The first problem found while reading a JSON document into records. It is
// not a KeltoError: whoever reads a whole file wraps `summary()` into its own
// sentence ("project.json is invalid: …").
class DecodingError : public std::exception {
public:
    enum class Kind {
        keyNotFound,    // detail: the missing key; path: the object that lacks it
        typeMismatch,   // detail: the name of the expected type; path: the value
        valueNotFound,  // detail: a description; path: the null value
        dataCorrupted,  // detail: a description; path: the value (empty for text that is not JSON)
    };

    DecodingError(Kind kind, CodingPath path, std::string detail);

    static DecodingError keyNotFound(const CodingPath& object, std::string key);
    static DecodingError typeMismatch(CodingPath path, std::string expectedType);
    static DecodingError valueNotFound(CodingPath path, const std::string& expectedType);
    static DecodingError dataCorrupted(CodingPath path, std::string description);

    Kind kind() const noexcept { return kind_; }
    const CodingPath& path() const noexcept { return path_; }
    const std::string& detail() const noexcept { return detail_; }

    // One line: "missing <key>", "expected <Type>" or the description, then
    // " at " and the path, which is left out when the path is empty.
    const std::string& summary() const noexcept { return summary_; }
    const char* what() const noexcept override { return summary_.c_str(); }

private:
    Kind kind_;
    CodingPath path_;
    std::string detail_;
    std::string summary_;
};

}  // namespace kelto
