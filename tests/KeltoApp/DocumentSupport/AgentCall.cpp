/*
 * Plays one tool call of the agent for a test, by writing its line to the package's log and then
 * firing the watch.
 */
#include "KeltoApp/DocumentSupport/AgentCall.hpp"

#include "KeltoKit/Store/ActivityLog.hpp"

namespace kelto::testing {

void agentStartsCall(const FixturePackage& package, const FakeFileWatchers& watchers,
                     ActivityTime time, const std::string& callID, const std::string& slide) {
    ActivityLog(package.root())
        .append(ActivityEvent{.id = callID,
                              .time = time,
                              .agent = "Claude",
                              .tool = "slide_upsert",
                              .summary = "Edited " + slide,
                              .slide = slide});
    // Comes after the append, so a handler that reads the log finds the line.
    watchers.deliverRelative({".activity.jsonl"});
}

}  // namespace kelto::testing
