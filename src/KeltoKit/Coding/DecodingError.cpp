/*
 * Gives a decoding failure its one-line text at the moment the exception is made. The factories
 * fix the kind and with it the meaning of the detail text, and the constructor joins detail and
 * path into a stored summary. Because the text is kept as a member, what() can hand out a pointer
 * that lives as long as the exception and never has to build a string.
 */
#include "KeltoKit/Coding/DecodingError.hpp"

#include <utility>

namespace kelto {
namespace {

std::string summaryOf(DecodingError::Kind kind, const CodingPath& path,
                      const std::string& detail) {
    std::string text;
    switch (kind) {
        case DecodingError::Kind::keyNotFound:
            text = "missing " + detail;
            break;
        case DecodingError::Kind::typeMismatch:
            text = "expected " + detail;
            break;
        case DecodingError::Kind::valueNotFound:
        case DecodingError::Kind::dataCorrupted:
            text = detail;
            break;
    }
    if (!path.empty()) {
        text += " at " + path.text();
    }
    return text;
}

}  // namespace

DecodingError::DecodingError(Kind kind, CodingPath path, std::string detail)
    : kind_(kind), path_(std::move(path)), detail_(std::move(detail)) {
    // Works from the members, because the parameters have already been moved from. The summary is
    // built once, so all three must have their final values here.
    summary_ = summaryOf(kind_, path_, detail_);
}

DecodingError DecodingError::keyNotFound(const CodingPath& object, std::string key) {
    return DecodingError(Kind::keyNotFound, object, std::move(key));
}

DecodingError DecodingError::typeMismatch(CodingPath path, std::string expectedType) {
    return DecodingError(Kind::typeMismatch, std::move(path), std::move(expectedType));
}

DecodingError DecodingError::valueNotFound(CodingPath path, const std::string& expectedType) {
    return DecodingError(Kind::valueNotFound, std::move(path),
                         "Expected " + expectedType + " value but found null instead.");
}

DecodingError DecodingError::dataCorrupted(CodingPath path, std::string description) {
    return DecodingError(Kind::dataCorrupted, std::move(path), std::move(description));
}

}  // namespace kelto
