#pragma once

#include <optional>
#include <system_error>

#include "KeltoKit/Coding/DecodingError.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

namespace kelto {

// The answer to a question put to a device tool, or nothing when the tool
// fails in any way: missing, failing, too slow, or answering what cannot be
// read. For callers to whom a failure only means "no".
template <typename Question>
auto answerOrNothing(Question question) -> std::optional<decltype(question())> {
    try {
        return question();
    } catch (const KeltoError&) {
        return std::nullopt;
    } catch (const DecodingError&) {
        return std::nullopt;
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

}  // namespace kelto
