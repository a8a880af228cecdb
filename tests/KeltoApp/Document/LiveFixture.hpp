#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Store/ActivityLog.hpp"

#include "KeltoApp/Document/RenderService.hpp"
#include "KeltoApp/DocumentSupport/FakeRenderFunctions.hpp"
#include "KeltoApp/DocumentSupport/ManualPool.hpp"
#include "ModelFixture.hpp"

namespace kelto::testing {

// A model whose package other programs change while it is open: the agent's
// activity log, its writes of project.json, and the watcher's reports, with
// renders that finish at once.
class LiveFixture : public ModelFixture {
protected:
    using Phase = ActivityEvent::Phase;

    explicit LiveFixture(const Project& project = FixturePackage::sampleProject())
        : ModelFixture(project),
          service(std::make_unique<InlineExecutor>(), std::make_unique<InlineExecutor>(),
                  fakes.functions()) {}

    void SetUp() override { openModel({.renderService = &service}); }

    // An event of call `id`, stamped `secondsAgo` before the fake clock's now.
    ActivityEvent event(const std::string& id, Phase phase, double secondsAgo = 0) const {
        return ActivityEvent{.id = id,
                             .time = runtime.now() - std::chrono::duration<double>(secondsAgo),
                             .agent = "Claude",
                             .tool = "slide_upsert",
                             .phase = phase,
                             .summary = "Summary of " + id};
    }

    ActivityLog log() const { return ActivityLog(package.root()); }
    void append(const ActivityEvent& event) const { log().append(event); }

    // The agent appended these and the watcher reported the log.
    void agentLogged(const std::vector<ActivityEvent>& events) const {
        for (const ActivityEvent& logged : events) {
            append(logged);
        }
        watchers.deliverRelative({".activity.jsonl"});
    }

    // The agent rewrote project.json and the watcher reported it.
    void agentWrote(const Project& project) const {
        package.writeAsAgent(project);
        watchers.deliverRelative({"project.json"});
    }

    std::string toastText() const { return model->toast() ? model->toast()->text : ""; }

    std::vector<std::string> feedIDs() const {
        std::vector<std::string> ids;
        for (const ActivityEvent& ended : model->feed()) {
            ids.push_back(ended.id);
        }
        return ids;
    }

    FakeRenderFunctions fakes;
    app::RenderService service;
};

}  // namespace kelto::testing
