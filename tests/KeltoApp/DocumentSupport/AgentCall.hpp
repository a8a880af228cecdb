#pragma once

#include <string>

#include "KeltoKit/Store/ActivityEvent.hpp"

#include "KeltoApp/DocumentSupport/FakeFileWatchers.hpp"
#include "KeltoApp/DocumentSupport/FixturePackage.hpp"

namespace kelto::testing {

// The agent starts call `callID` on `slide` at `time`, as an open window
// learns of it: the call's line is appended to the package's activity log,
// and the watcher reports the log.
void agentStartsCall(const FixturePackage& package, const FakeFileWatchers& watchers,
                     ActivityTime time, const std::string& callID, const std::string& slide);

}  // namespace kelto::testing
