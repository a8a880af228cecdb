#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <system_error>
#include <thread>

#include "KeltoKit/Coding/DecodingError.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

// How the capture module asks its device tools questions and waits on them.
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

// Waits, unless `seconds` is not a finite number above 0.
inline void sleepFor(double seconds) {
    if (std::isfinite(seconds) && seconds > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

// Now plus `seconds` on the steady clock; a limit below 0, or NaN, is now.
inline std::chrono::steady_clock::time_point deadlineAfter(double seconds) {
    using Clock = std::chrono::steady_clock;
    // Held to a day first, so that the conversion is always defined.
    const double bounded =
        std::isfinite(seconds) ? std::clamp(seconds, 0.0, 86400.0) : (seconds > 0 ? 86400.0 : 0.0);
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bounded));
}

}  // namespace kelto
