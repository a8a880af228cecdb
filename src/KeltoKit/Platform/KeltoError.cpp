/*
 * Builds each error through the function named for its kind, the constructor being private; the
 * message is moved along unchanged, ready to show.
 */
#include "KeltoKit/Platform/KeltoError.hpp"

#include <utility>

namespace kelto {

KeltoError::KeltoError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

KeltoError KeltoError::notFound(std::string message) {
    return KeltoError(Kind::notFound, std::move(message));
}

KeltoError KeltoError::invalid(std::string message) {
    return KeltoError(Kind::invalid, std::move(message));
}

KeltoError KeltoError::io(std::string message) { return KeltoError(Kind::io, std::move(message)); }

}  // namespace kelto
