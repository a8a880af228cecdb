#pragma once

#include <QSizeF>
#include <optional>
#include <string_view>

namespace kelto::app {

// The editor's environment variables, read by pure functions so that every
// value a user might type can be tried without a process.

// KELTO_DEMO_WINDOW: the value split at each lower-case "x", empty pieces
// and pieces that are not numbers dropped; exactly two numbers left, both
// finite and above 0, are the width and the height. Anything else, or no
// value, is no demo mode.
std::optional<QSizeF> demoWindowSize(std::optional<std::string_view> value);

// KELTO_SNAPSHOT_INTERVAL in seconds: 2.5 without a value or for one that
// is not a number. A number is kept between 0.1 s and a day, so that 0 or a
// negative value cannot spin the timer and infinity cannot overflow it.
double snapshotInterval(std::optional<std::string_view> value);

// The value of an environment variable; none when it is not set.
std::optional<std::string_view> environmentValue(const char* name);

}  // namespace kelto::app
