#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "KeltoKit/Coding/Decoder.hpp"

namespace kelto {

// Seconds since 1970 as a double, the form the activity log stores, so that
// an event read back compares equal to the one written.
using ActivityTime =
    std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<double>>;

// One phase of one tool call of an agent, as the editor shows it while the
// agent works on the package.
struct ActivityEvent {
    enum class Phase { started, finished, failed };

    // The summary of an overview of every look side by side; the editor
    // recognises such an event by it.
    static constexpr std::string_view comparedLooks = "Compared the looks";

    std::string id;  // the same for every event of one call
    ActivityTime time;
    std::string agent;
    std::string tool;
    Phase phase = Phase::started;
    std::string summary;
    std::optional<std::string> slide;
    std::optional<std::string> target;
    std::optional<std::string> locale;
    std::optional<std::string> error;

    bool operator==(const ActivityEvent&) const = default;
};

template <>
struct EnumNames<ActivityEvent::Phase> {
    static constexpr std::string_view typeName = "Phase";
    static constexpr std::array values = {
        std::pair{ActivityEvent::Phase::started, std::string_view("started")},
        std::pair{ActivityEvent::Phase::finished, std::string_view("finished")},
        std::pair{ActivityEvent::Phase::failed, std::string_view("failed")},
    };
};

template <>
struct JSONCoding<ActivityEvent> {
    static ActivityEvent decode(const Decoder& decoder);
    // Keys in the order of the record, for people reading the log.
    static std::string encodeLine(const ActivityEvent& event);
};

}  // namespace kelto
